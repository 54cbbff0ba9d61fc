/*
 * Shows the placeholder that stands where there is no article list or no article: each
 * `configureFor…` entry turns what is selected (a smart feed, a folder, a feed, a search, a
 * loading list) into one state, and `configureForState` turns that state into texts, an image, a
 * button action and an arrangement of the pieces that have content. The view is built lazily on
 * the first `view()` call; until then only the state is stored, and `loadView` applies it again.
 * Theme changes, the window's active state and the shown feed's refresh error are observed so the
 * image, colours, overlay and error view stay current. The feed's change observer is moved by
 * `setMostRecentFeed` and removed on destruction.
 */
#include "articlelist/ZPHEmptyContentsViewController.h"

#include "articlelist/ZPHEmptyLinenBackgroundView.h"
#include "common/ZPHAppServices.h"
#include "foundation/CBPrefs.h"
#include "kit/ZPHElidingLabel.h"
#include "kit/ZPHImageAdditions.h"
#include "kit/ZPHInterfaceLog.h"
#include "kit/ZPHSimpleColorView.h"
#include "kit/ZPHWindowShouldDrawActive.h"
#include "platform/ZPHUserDefaults.h"
#include "store/accounts/CBGlobalFeed.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/tree/ZPHModel.h"
#include "themes/ZPHEmptyContentsViewButton.h"
#include "themes/ZPHTheme.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

// The user default that decides whether a selected feed with no selected article says so in words;
// it is registered as false in the constructor.
const QString ZPHEmptyContentsViewController::ShowNoArticleSelectedTextKey =
    QStringLiteral("showNoArticlerSelectedText");
const QString ZPHEmptyContentsViewController::FirstLineKey = QStringLiteral("firstLine");
const QString ZPHEmptyContentsViewController::SecondLineKey = QStringLiteral("secondLine");
const QString ZPHEmptyContentsViewController::ButtonTextKey = QStringLiteral("buttonText");

namespace {

// Gaps, in points, put between the stacked pieces by `configureConstraintsForLayoutMode`.
constexpr int ImageTextVerticalPadding = 26;
constexpr int TextFieldVerticalPadding = 10;
constexpr int ButtonVerticalPadding = 15;
// The widest the wrapped error explanation may grow.
constexpr int SecondaryTextFieldFittingWidth = 350;

// Read on every call, so texts built later follow a changed setting.
bool hideReadArticles() { return CBPrefsGetBool(ZPHHideReadArticles); }

}  // namespace

ZPHEmptyContentsViewController::ZPHEmptyContentsViewController(QObject* parent) : QObject(parent)
{
  // With the default registered, `boolForKey` gives false until the user sets the key.
  ZPHUserDefaults::standardUserDefaults().registerDefaults({{ShowNoArticleSelectedTextKey, false}});
  ZPHNotificationCenter& center = ZPHNotificationCenter::defaultCenter();
  m_themeObserver = center.addObserver(ZPHThemeChangedNotification, QVariant(), this,
                                       [this](const ZPHNotification&) { updateForChangedTheme(); });
  m_windowObserver = center.addObserver(ZPHActiveTrackingWindowShouldDrawActiveChangedNotification, QVariant(), this,
                                        [this](const ZPHNotification& notification) {
                                          // A view that is its own window, or no view at all, has
                                          // no enclosing window to follow.
                                          if (m_view == nullptr || m_view->window() == m_view)
                                            return;
                                          // Only the activity of the window that holds the view
                                          // matters; other windows' notices are ignored.
                                          if (notification.object.value<QObject*>() == m_view->window())
                                            updateForWindowStateChange();
                                        });
}

ZPHEmptyContentsViewController::~ZPHEmptyContentsViewController()
{
  // Removes the change observer of the shown feed before the controller goes.
  setMostRecentFeed(nullptr);
  if (m_view != nullptr)
    m_view->removeEventFilter(this);
  // The view has no parent, so the controller owns it; when its window already destroyed it, the
  // pointer is null and nothing is deleted.
  delete m_view.data();
}

// MARK: - Entry operations

void ZPHEmptyContentsViewController::configureForNoArticlesWithGlobalFeed(const CBGlobalFeed* globalFeed)
{
  // A null smart feed leaves the current state as it is.
  if (globalFeed == nullptr)
    return;
  switch (globalFeed->globalFeedType()) {
    case CBGlobalFeedTypeAllUnread:
      configureForState(ZPHEmptyContentsViewControllerStateNoUnreadArticles, nullptr, false);
      return;
    case CBGlobalFeedTypeToday:
      configureForState(ZPHEmptyContentsViewControllerStateNoArticlesToday, nullptr, false);
      return;
    case CBGlobalFeedTypeFlagged:
      configureForState(ZPHEmptyContentsViewControllerStateNoBookmarks, nullptr, false);
      return;
    default:
      // Other smart-feed types have no empty view; the state stays what it was.
      qCWarning(zphInterface) << "no empty view for a smart feed of type" << globalFeed->globalFeedType();
      return;
  }
}

void ZPHEmptyContentsViewController::configureForNoFeedsInFavoriteFeeds()
{
  configureForState(ZPHEmptyContentsViewControllerStateNoFavoriteFeeds, nullptr, false);
}

void ZPHEmptyContentsViewController::configureForNoArticlesInFavoriteFeeds()
{
  configureForState(ZPHEmptyContentsViewControllerStateNoFavoriteArticles, nullptr, false);
}

void ZPHEmptyContentsViewController::configureForNoArticlesSelectedWithFolder(const CBFolder* folder)
{
  // A null folder, or one with no feed anywhere below it, counts as an empty folder.
  const bool hasFeeds = folder != nullptr && !folder->allDescendantsThatAreFeeds().isEmpty();
  configureForState(
      hasFeeds ? ZPHEmptyContentsViewControllerStateNoArticlesInFolder : ZPHEmptyContentsViewControllerStateEmptyFolder,
      nullptr, false);
}

void ZPHEmptyContentsViewController::configureForNoArticleSelectedWithFeed(CBFeed* feed)
{
  configureForState(ZPHEmptyContentsViewControllerStateNoArticleSelected, feed, false);
}

void ZPHEmptyContentsViewController::configureForNoSelection()
{
  const ZPHModel* model = ZPHModel::sharedModel();
  // Without a shared model there are taken to be no sites, which shows the "No Sites" state with
  // its add button.
  const bool hasFeeds = model != nullptr && model->hasFeedsOtherThanGlobalFeeds();
  configureForState(
      hasFeeds ? ZPHEmptyContentsViewControllerStateNoSelection : ZPHEmptyContentsViewControllerStateNoFeeds, nullptr,
      false);
}

void ZPHEmptyContentsViewController::configureForSearchResultsForQuery(const QString& query)
{
  // The query fills the "%1" of the headline; the redraw is forced because the state's texts are
  // the same for every query and the comparison in `configureForState` would otherwise skip it.
  m_primaryStringFormatValue = query;
  configureForState(ZPHEmptyContentsViewControllerStateSearchResults, nullptr, true);
}

void ZPHEmptyContentsViewController::configureForEmptySearchResults()
{
  configureForState(ZPHEmptyContentsViewControllerStateNoSearchResults, nullptr, false);
}

void ZPHEmptyContentsViewController::configureForNoArticlesWithFeed(CBFeed* feed)
{
  // Any stored refresh error of the feed selects the error view instead of the plain "no articles"
  // one.
  const bool failed = !errorForFeedFolderOrGlobalFeed(feed).isNull();
  configureForState(
      failed ? ZPHEmptyContentsViewControllerStateFeedError : ZPHEmptyContentsViewControllerStateNoArticlesInFeed, feed,
      false);
}

void ZPHEmptyContentsViewController::configureForLoadingWithName(const QString& name)
{
  // The headline's text is the name: another name is shown anew.
  const QString shown = name.isEmpty() ? tr("Articles") : name;
  // Loading texts are always the same "%1", so only a changed name forces a redraw; for example,
  // going from "Tech" to "News" redraws, a second "Tech" does not.
  const bool otherName = shown != m_primaryStringFormatValue;
  m_primaryStringFormatValue = shown;
  configureForState(ZPHEmptyContentsViewControllerStateLoading, nullptr, otherName);
}

ZPHError ZPHEmptyContentsViewController::errorForFeedFolderOrGlobalFeed(const CBFeed* feed)
{
  // No feed means no error.
  return feed != nullptr ? feed->lastFeedRefreshError() : ZPHError();
}

// MARK: - The common path

void ZPHEmptyContentsViewController::configureForState(State state, CBFeed* feed, bool force)
{
  // States are taken as ordered with `NotSet` first and `Loading` last; anything outside that
  // range is rejected with a warning and changes nothing.
  if (state <= ZPHEmptyContentsViewControllerStateNotSet || state > ZPHEmptyContentsViewControllerStateLoading) {
    qCWarning(zphInterface) << "Invalid parameter not satisfying: state != ZPHEmptyContentsViewControllerStateNotSet"
                            << state;
    return;
  }
  const bool isErrorState = state == ZPHEmptyContentsViewControllerStateFeedError;
  // Only the error state carries an error; mode 1 gives the explanation its wrapped, smaller,
  // error-coloured look, mode 0 the plain one.
  const ZPHError error = isErrorState ? errorForFeedFolderOrGlobalFeed(feed) : ZPHError();
  const int mode = isErrorState ? 1 : 0;

  // The texts follow settings too (hide read): a state shown again with
  // other texts is shown anew.
  const QVariantMap texts = textDictionaryForState(state, error);
  // Nothing visible changed: same feed, same error and attempter, same state and same texts. Only
  // the feed observer and the button's enabled state are refreshed.
  if (!force && feed == m_feed && error == m_error && error.recoveryAttempter() == m_error.recoveryAttempter() &&
      state == m_state && texts == m_texts) {
    setMostRecentFeed(feed);
    updateButtonEnabled();
    return;
  }
  m_state = state;
  m_error = error;
  m_texts = texts;
  // The cached tab thumbnail belongs to the old state and is built again on demand.
  m_currentTabThumbnailImage.reset();

  // With no view yet the new state is only stored; `loadView` configures it again, forced, once
  // the pieces exist.
  if (m_viewHasLoaded) {
    updateImageForState(state);
    QString firstLine = texts.value(FirstLineKey).toString();
    // Search results and loading put the stored query or name in place of "%1".
    if (firstLine.contains(QStringLiteral("%1")))
      firstLine = firstLine.arg(m_primaryStringFormatValue);
    firstLine = firstLine.toUpper();
    const QString secondLine = texts.value(SecondLineKey).toString();
    const QString buttonText = texts.value(ButtonTextKey).toString();

    m_primaryTextField->setText(firstLine);
    m_secondaryTextField->setText(secondLine);
    // The action chosen next follows the text: the error state gets a recovery action only when
    // its texts have an explanation; when the error texts fell back to the "no articles" ones, its
    // "Show Read Articles" button toggles hiding read articles instead.
    m_button->setText(buttonText);

    // The button does what it shows.
    if (buttonText.isEmpty())
      m_buttonAction = ButtonAction::None;
    else if (state == ZPHEmptyContentsViewControllerStateNoFeeds)
      m_buttonAction = ButtonAction::AddSites;
    else if (isErrorState && texts.value(SecondLineKey).isValid())
      m_buttonAction = ButtonAction::RecoverFromError;
    else
      m_buttonAction = ButtonAction::ToggleHideReadArticles;

    // The arrangement follows which pieces have content. For example, "No Sites" has a headline
    // and an image but no explanation, giving 3 (image, headline, button); loading has all three,
    // giving 4; "No Article Selected" with the default off has only the image, giving 2.
    const bool hasHeadline = !firstLine.isEmpty();
    const bool hasExplanation = !secondLine.isEmpty();
    const bool hasImage = !m_imageView->pixmap().isNull();
    int layoutMode = 0;
    if (hasHeadline && hasExplanation && hasImage)
      layoutMode = 4;
    else if (hasHeadline && hasImage && !hasExplanation)
      layoutMode = 3;
    else if (hasImage && !hasHeadline && !hasExplanation)
      layoutMode = 2;
    else if (hasHeadline && !hasImage && !hasExplanation)
      layoutMode = 1;

    // Set before sizing, because `configureSecondaryTextFieldSizing` measures with the font and
    // mode chosen here.
    configureSecondaryTextFieldSettingsForMode(mode);
    // Combinations with no arrangement (for example a headline and explanation without an image)
    // leave the previous arrangement in place.
    if (layoutMode != 0) {
      configureConstraintsForLayoutMode(layoutMode);
      // The explanation is only part of arrangement 4, and the button only of 3 and 4.
      m_secondaryTextField->setVisible(hasExplanation && layoutMode == 4);
      if (hasExplanation)
        configureSecondaryTextFieldSizing();
      m_button->setVisible(!buttonText.isEmpty() && layoutMode >= 3);
    }
    updateButtonEnabled();
  }
  // The observer moves to the new feed after the view is set, so a later refresh error of that
  // feed reconfigures it.
  setMostRecentFeed(feed);
}

QVariantMap ZPHEmptyContentsViewController::textDictionaryForState(State state, const ZPHError& error)
{
  // Read here so a changed hide-read setting gives other texts, which the comparison in
  // `configureForState` treats as a change.
  const bool hideRead = hideReadArticles();
  const QString showRead = tr("Show Read Articles");
  switch (state) {
    case ZPHEmptyContentsViewControllerStateNotSet:
      return {};
    case ZPHEmptyContentsViewControllerStateNoUnreadArticles:
      return {{FirstLineKey, tr("No Unread Articles")}};
    case ZPHEmptyContentsViewControllerStateNoArticlesToday:
      if (hideRead)
        return {{FirstLineKey, tr("No Unread Articles Today")}, {ButtonTextKey, showRead}};
      return {{FirstLineKey, tr("No Articles Today")}};
    case ZPHEmptyContentsViewControllerStateNoBookmarks:
      return {{FirstLineKey, tr("No Bookmarks")}};
    case ZPHEmptyContentsViewControllerStateNoFavoriteFeeds:
      return {{FirstLineKey, tr("No Favorite Sites")},
              {SecondLineKey, tr("Drag any site into Favorites to add it as a favorite.")}};
    case ZPHEmptyContentsViewControllerStateNoFavoriteArticles:
      if (hideRead)
        return {{FirstLineKey, tr("No Unread Favorite Articles")}, {ButtonTextKey, showRead}};
      return {{FirstLineKey, tr("No  Favorite Articles")}};
    case ZPHEmptyContentsViewControllerStateEmptyFolder:
      return {{FirstLineKey, tr("Empty Folder")}, {SecondLineKey, tr("Move sites to this folder to read articles.")}};
    case ZPHEmptyContentsViewControllerStateNoArticlesInFolder:
      return {{FirstLineKey, tr("No Unread Articles")}};
    case ZPHEmptyContentsViewControllerStateNoArticleSelected:
      if (ZPHUserDefaults::standardUserDefaults().boolForKey(ShowNoArticleSelectedTextKey))
        return {{FirstLineKey, tr("No Article Selected")}};
      return {};
    case ZPHEmptyContentsViewControllerStateNoSelection:
      return {};
    case ZPHEmptyContentsViewControllerStateNoFeeds:
      return {{FirstLineKey, tr("No Sites")}, {ButtonTextKey, tr("Add Some Sites")}};
    case ZPHEmptyContentsViewControllerStateSearchResults:
      return {{FirstLineKey, tr("Results For \"%1\"")}};
    case ZPHEmptyContentsViewControllerStateNoSearchResults:
      return {{FirstLineKey, tr("No Search Results")}};
    case ZPHEmptyContentsViewControllerStateFeedError: {
      // A null error, or one lacking either a description or a suggestion, falls back to the "no
      // articles" texts below.
      const QString description = error.isNull() ? QString() : error.localizedDescription();
      const QString suggestion = error.isNull() ? QString() : error.localizedRecoverySuggestion();
      if (!description.isEmpty() && !suggestion.isEmpty()) {
        QVariantMap texts{{FirstLineKey, description}, {SecondLineKey, suggestion}};
        // The last recovery option is the button; without options, or
        // without anyone to carry them out, there is no button.
        const QStringList options = error.localizedRecoveryOptions();
        // The button shows the last recovery option, the same index `zph_recoverFromError` hands
        // to the attempter.
        if (!options.isEmpty() && !options.constLast().isEmpty() && error.recoveryAttempter() != nullptr)
          texts.insert(ButtonTextKey, options.constLast());
        return texts;
      }
      // The state stays the error state (its image too); only the texts are those of a feed with
      // no articles.
      return textDictionaryForState(ZPHEmptyContentsViewControllerStateNoArticlesInFeed, ZPHError());
    }
    case ZPHEmptyContentsViewControllerStateNoArticlesInFeed:
      if (hideRead)
        return {{FirstLineKey, tr("No Unread Articles")}, {ButtonTextKey, showRead}};
      return {{FirstLineKey, tr("No Articles")}};
    case ZPHEmptyContentsViewControllerStateLoading:
      // The headline is filled with the name in `configureForState` and then upper-cased there.
      return {{FirstLineKey, QStringLiteral("%1")}, {SecondLineKey, tr("Loading\u2026")}};
  }
  return {};
}

QString ZPHEmptyContentsViewController::imageNameForState(State state)
{
  switch (state) {
    case ZPHEmptyContentsViewControllerStateNoUnreadArticles:
      return QStringLiteral("emptyUnread");
    case ZPHEmptyContentsViewControllerStateNoArticlesToday:
      return QStringLiteral("emptyToday");
    case ZPHEmptyContentsViewControllerStateNoBookmarks:
      return QStringLiteral("emptyBookmarks");
    case ZPHEmptyContentsViewControllerStateNoFavoriteFeeds:
    case ZPHEmptyContentsViewControllerStateNoFavoriteArticles:
      return QStringLiteral("emptyFavorites");
    case ZPHEmptyContentsViewControllerStateEmptyFolder:
      return QStringLiteral("emptyFolder");
    case ZPHEmptyContentsViewControllerStateNoArticlesInFolder:
    case ZPHEmptyContentsViewControllerStateNoArticleSelected:
    case ZPHEmptyContentsViewControllerStateNoArticlesInFeed:
    case ZPHEmptyContentsViewControllerStateLoading:
      return QStringLiteral("emptyNoArticles");
    case ZPHEmptyContentsViewControllerStateNoSelection:
    case ZPHEmptyContentsViewControllerStateNoFeeds:
      return QStringLiteral("emptyAll");
    case ZPHEmptyContentsViewControllerStateSearchResults:
    case ZPHEmptyContentsViewControllerStateNoSearchResults:
      return QStringLiteral("emptySearch");
    case ZPHEmptyContentsViewControllerStateFeedError:
      return QStringLiteral("emptyError");
    case ZPHEmptyContentsViewControllerStateNotSet:
      break;
  }
  return QString();
}

QString ZPHEmptyContentsViewController::tabThumbnailImageNameForState(State state)
{
  // Every image name starts with the five letters "empty", which `mid(5)` drops before the
  // thumbnail prefix is added.
  const QString glyph = imageNameForState(state);
  if (glyph.isEmpty())
    return QString();
  // "emptyUnread" -> "emptyThumbUnread"
  return QStringLiteral("emptyThumb") + glyph.mid(5);
}

QImage ZPHEmptyContentsViewController::imageForState(State state, bool windowIsActive)
{
  const QString name = imageNameForState(state);
  if (name.isEmpty())
    return QImage();
  // An inactive window uses the image of the same name with "Inactive" appended, such as
  // "emptyUnreadInactive".
  const QString imageName = windowIsActive ? name : name + QStringLiteral("Inactive");
  const QImage image = ZPHTheme::currentTheme()->imageNamed(imageName);
  if (image.isNull())
    qCWarning(zphInterface) << "should have empty glyph image:" << imageName;
  return image;
}

QIcon ZPHEmptyContentsViewController::tabThumbnailImageForState(State state)
{
  const QString name = tabThumbnailImageNameForState(state);
  const QImage glyph = name.isEmpty() ? QImage() : ZPHTheme::currentTheme()->imageNamed(name);
  if (glyph.isNull())
    qCWarning(zphInterface) << "should have empty thumbnail inner image:" << name;
  // A null glyph still gives an icon of the thumbnail size, only with nothing drawn in it.
  return zph_imageByDrawingBothRepresentationsWithSize(TabThumbnailSize, [&glyph](QPainter& painter) {
    if (glyph.isNull())
      return;
    // Dividing by the device pixel ratio gives the size in points, so a high-resolution glyph is
    // not drawn twice as large.
    const QSizeF size = QSizeF(glyph.size()) / glyph.devicePixelRatio();
    // Centred on whole points, two points below the middle.
    const QRectF frame(std::round((TabThumbnailSize.width() - size.width()) / 2),
                       std::round((TabThumbnailSize.height() - size.height()) / 2) + 2, size.width(), size.height());
    painter.drawImage(frame, glyph);
  });
}

QIcon ZPHEmptyContentsViewController::tabThumbnailImageForCurrentState()
{
  // Built once per state; `configureForState` and theme changes clear the cache.
  if (!m_currentTabThumbnailImage.has_value())
    m_currentTabThumbnailImage = tabThumbnailImageForState(m_state);
  return *m_currentTabThumbnailImage;
}

// MARK: - The view

QWidget* ZPHEmptyContentsViewController::view()
{
  // Also builds again after the view was destroyed with its window, since the destroyed handler
  // clears `m_viewHasLoaded`.
  if (!m_viewHasLoaded)
    loadView();
  return m_view;
}

void ZPHEmptyContentsViewController::loadView()
{
  // Made without a parent: the controller deletes it unless a window that took it in destroys it
  // first.
  m_view = new ZPHEmptyLinenBackgroundView;
  m_view->setObjectName(QStringLiteral("emptyContentsView"));
  m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  m_containerView = new QWidget(m_view);
  m_containerLayout = new QVBoxLayout(m_containerView);
  m_containerLayout->setContentsMargins(0, 0, 0, 0);
  m_containerLayout->setSpacing(0);

  m_imageView = new QLabel(m_containerView);
  m_imageView->setAlignment(Qt::AlignCenter);
  m_imageView->setScaledContents(false);

  m_primaryTextField = new ZPHElidingLabel(m_containerView);
  m_primaryTextField->setAlignment(Qt::AlignCenter);
  QFont headline = m_primaryTextField->font();
  headline.setPixelSize(16);
  headline.setBold(true);
  m_primaryTextField->setFont(headline);

  m_secondaryTextField = new ZPHElidingLabel(m_containerView);
  m_secondaryTextField->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  configureSecondaryTextFieldSettingsForMode(0);

  m_button = new ZPHEmptyContentsViewButton(m_containerView);
  // What a click does depends on `m_buttonAction`, set with each state.
  connect(m_button, &ZPHEmptyContentsViewButton::clicked, this, &ZPHEmptyContentsViewController::zph_buttonClicked);
  // Without sites: a subscription list of another reader can come in too.
  m_importButton = new ZPHEmptyContentsViewButton(m_containerView);
  m_importButton->setObjectName(QStringLiteral("importSites"));
  m_importButton->setText(tr("Import Sites\u2026"));
  m_importButton->hide();
  // The import command is looked up on every click, so the button does nothing when the
  // application has no such command.
  connect(m_importButton, &ZPHEmptyContentsViewButton::clicked, this, [] {
    if (QAction* action = ZPHAppServices::current().commandAction(QStringLiteral("importFeedsFromOPML:")))
      action->trigger();
  });
  // Hidden pieces keep their place, so the whole stays centred the same.
  for (QWidget* piece : {static_cast<QWidget*>(m_secondaryTextField), static_cast<QWidget*>(m_button)}) {
    QSizePolicy policy = piece->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    piece->setSizePolicy(policy);
  }

  configureThemedControlColorsForSecondaryTextFieldMode(0);

  auto* centring = new QVBoxLayout(m_view);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->addStretch(1);
  centring->addWidget(m_containerView, 0, Qt::AlignHCenter);
  centring->addStretch(1);

  m_view->installEventFilter(this);
  // A view destroyed with its window takes its pieces along; the next call
  // of view() builds them again.
  connect(m_view, &QObject::destroyed, this, [this] {
    m_viewHasLoaded = false;
    m_imageView = nullptr;
    m_primaryTextField = nullptr;
    m_secondaryTextField = nullptr;
    m_button = nullptr;
    m_importButton = nullptr;
    m_containerView = nullptr;
    m_containerLayout = nullptr;
    m_layoutMode = 0;
  });
  m_viewHasLoaded = true;
  // Starts from the full arrangement; the forced configure below then picks the one the state
  // needs.
  configureConstraintsForLayoutMode(4);
  if (m_state != ZPHEmptyContentsViewControllerStateNotSet)
    configureForState(m_state, m_feed, true);
  updateInactiveOverlayViewPresence();
}

void ZPHEmptyContentsViewController::configureSecondaryTextFieldSettingsForMode(int mode)
{
  m_secondaryTextFieldMode = mode;
  if (m_secondaryTextField == nullptr)
    return;
  QFont font = m_secondaryTextField->font();
  // Mode 1 is the error explanation: several wrapped lines at 13 pixels, not bold; otherwise one
  // bold line at 14 pixels.
  if (mode == 1) {
    m_secondaryTextField->setWordWrap(true);
    font.setPixelSize(13);
    font.setBold(false);
  } else {
    m_secondaryTextField->setWordWrap(false);
    font.setPixelSize(14);
    font.setBold(true);
  }
  m_secondaryTextField->setFont(font);
  configureThemedControlColorsForSecondaryTextFieldMode(mode);
}

void ZPHEmptyContentsViewController::configureThemedControlColorsForSecondaryTextFieldMode(int mode)
{
  // Before the view is built there are no labels to colour.
  if (m_primaryTextField == nullptr)
    return;
  const ZPHTheme* theme = ZPHTheme::currentTheme();
  const QColor foreground = theme->emptyViewTextForegroundColor();
  const QColor secondary = mode == 1 ? theme->emptyViewTextErrorForegroundColor() : foreground;
  // The headline always uses the theme's text colour; the explanation uses the error colour only
  // in mode 1.
  for (auto [label, color] : {std::pair<QLabel*, QColor>(m_primaryTextField, foreground),
                              std::pair<QLabel*, QColor>(m_secondaryTextField, secondary)}) {
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
  }
}

void ZPHEmptyContentsViewController::configureConstraintsForLayoutMode(int mode)
{
  if (!m_viewHasLoaded)
    return;
  m_layoutMode = mode;
  while (QLayoutItem* item = m_containerLayout->takeAt(0)) delete item;

  // The pieces stacked, top to bottom, for each arrangement; any other mode, 4 included, stacks
  // all four.
  QList<QWidget*> fitted;
  QList<int> spacings;  // before each fitted view but the first
  switch (mode) {
    case 1:
      fitted = {m_primaryTextField};
      break;
    case 2:
      fitted = {m_imageView};
      break;
    case 3:
      fitted = {m_imageView, m_primaryTextField, m_button};
      spacings = {ImageTextVerticalPadding, ButtonVerticalPadding};
      break;
    default:
      fitted = {m_imageView, m_primaryTextField, m_secondaryTextField, m_button};
      spacings = {ImageTextVerticalPadding, TextFieldVerticalPadding, ButtonVerticalPadding};
      break;
  }
  // Pieces not part of this arrangement are hidden, so visibility set for an earlier state does
  // not linger.
  for (QWidget* piece : {static_cast<QWidget*>(m_imageView), static_cast<QWidget*>(m_primaryTextField),
                         static_cast<QWidget*>(m_secondaryTextField), static_cast<QWidget*>(m_button)}) {
    if (!fitted.contains(piece))
      piece->hide();
  }
  // Each spacing goes between two pieces: for arrangement 3 the stack is image, 26, headline, 15,
  // button.
  for (qsizetype index = 0; index < fitted.size(); ++index) {
    if (index > 0)
      m_containerLayout->addSpacing(spacings.at(index - 1));
    m_containerLayout->addWidget(fitted.at(index), 0, Qt::AlignHCenter);
  }
  // Only the "No Sites" state, and only when its button is in the stack, also offers importing, 8
  // points below.
  const bool offersImport = m_state == ZPHEmptyContentsViewControllerStateNoFeeds && fitted.contains(m_button);
  if (offersImport) {
    m_containerLayout->addSpacing(8);
    m_containerLayout->addWidget(m_importButton, 0, Qt::AlignHCenter);
  }
  m_importButton->setVisible(offersImport);
  m_imageView->setVisible(fitted.contains(m_imageView));
  m_primaryTextField->setVisible(fitted.contains(m_primaryTextField));
  // Other arrangements drop the fixed or capped size that sizing gave the explanation in
  // arrangement 4.
  if (mode != 4) {
    m_secondaryTextField->setMinimumSize(0, 0);
    m_secondaryTextField->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void ZPHEmptyContentsViewController::configureSecondaryTextFieldSizing()
{
  const QString text = m_secondaryTextField->text();
  const QFontMetrics metrics(m_secondaryTextField->font());
  // The text is measured in a 350-point-wide, very tall box: a one-line text of 500 pixels wraps
  // to two lines, and the label takes the wrapped width plus one point (at most 350) and the
  // wrapped height.
  if (m_secondaryTextFieldMode == 1) {
    // Several lines, at most 350 points wide.
    const QRect fitting = metrics.boundingRect(QRect(0, 0, SecondaryTextFieldFittingWidth, 1 << 20),
                                               int(Qt::TextWordWrap) | Qt::AlignHCenter, text);
    m_secondaryTextField->setFixedSize(std::min(SecondaryTextFieldFittingWidth, fitting.width() + 1), fitting.height());
    return;
  }
  // One line as wide as its text, cut at the tail when the view is narrower.
  m_secondaryTextField->setMinimumSize(0, 0);
  m_secondaryTextField->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QSize hint = m_secondaryTextField->sizeHint();
  // Capping the width at the hint lets the label shrink in a narrower view, where it cuts the text
  // at the tail.
  m_secondaryTextField->setMaximumSize(hint);
  m_secondaryTextField->setMinimumHeight(hint.height());
}

bool ZPHEmptyContentsViewController::windowIsActive() const
{
  // Without a view the active images are used.
  if (m_view == nullptr)
    return true;
  return zph_windowShouldDrawActive(m_view);
}

void ZPHEmptyContentsViewController::updateImageForState(State state)
{
  if (m_imageView == nullptr)
    return;
  // The image follows both the state and whether the window draws as active.
  const QImage image = imageForState(state, windowIsActive());
  m_imageView->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
  m_imageView->updateGeometry();
}

void ZPHEmptyContentsViewController::setUsesInactiveOverlay(bool usesInactiveOverlay)
{
  if (m_usesInactiveOverlay == usesInactiveOverlay)
    return;
  // Before any state is set the overlay is left alone; `loadView` settles it when the view is
  // built.
  m_usesInactiveOverlay = usesInactiveOverlay;
  if (m_state != ZPHEmptyContentsViewControllerStateNotSet)
    updateInactiveOverlayViewPresence();
}

void ZPHEmptyContentsViewController::updateForWindowStateChange()
{
  if (m_viewHasLoaded && m_state != ZPHEmptyContentsViewControllerStateNotSet)
    updateImageForState(m_state);
  updateInactiveOverlayViewPresence();
}

void ZPHEmptyContentsViewController::updateInactiveOverlayViewPresence()
{
  const QColor color = ZPHTheme::currentTheme()->detailWebViewOverlayColor();
  // Without an overlay colour from the theme, or with the overlay turned off, any existing overlay
  // is deleted.
  if (!color.isValid() || !m_usesInactiveOverlay) {
    delete m_inactiveWindowOverlayView.data();
    return;
  }
  // A view without an enclosing window gets no overlay.
  if (m_view == nullptr || m_view->window() == m_view)
    return;
  if (m_inactiveWindowOverlayView == nullptr) {
    m_inactiveWindowOverlayView = new ZPHSimpleColorView(m_view);
    // The overlay only tints; clicks go through to the pieces below.
    m_inactiveWindowOverlayView->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  m_inactiveWindowOverlayView->setBackgroundColor(color);
  m_inactiveWindowOverlayView->setShouldBeOpaque(false);
  // Shown only while the window draws as inactive, covering the whole view and raised above the
  // pieces.
  if (windowIsActive()) {
    m_inactiveWindowOverlayView->hide();
  } else {
    m_inactiveWindowOverlayView->setGeometry(m_view->rect());
    m_inactiveWindowOverlayView->raise();
    m_inactiveWindowOverlayView->show();
  }
}

bool ZPHEmptyContentsViewController::eventFilter(QObject* watched, QEvent* event)
{
  // Keeps the overlay covering the whole view as it resizes.
  if (watched == m_view && event->type() == QEvent::Resize && m_inactiveWindowOverlayView != nullptr)
    m_inactiveWindowOverlayView->setGeometry(m_view->rect());
  // The application's commands may have come since the state was set.
  if (watched == m_view && event->type() == QEvent::Show)
    updateButtonEnabled();
  return QObject::eventFilter(watched, event);
}

void ZPHEmptyContentsViewController::updateInactiveOverlayViewColors()
{
  const QColor color = ZPHTheme::currentTheme()->detailWebViewOverlayColor();
  if (!color.isValid() || !m_usesInactiveOverlay) {
    delete m_inactiveWindowOverlayView.data();
    return;
  }
  if (m_inactiveWindowOverlayView != nullptr)
    m_inactiveWindowOverlayView->setBackgroundColor(color);
}

void ZPHEmptyContentsViewController::updateForChangedTheme()
{
  // The colours follow the new theme with the explanation's mode, error or plain, that the current
  // state uses.
  configureThemedControlColorsForSecondaryTextFieldMode(m_state == ZPHEmptyContentsViewControllerStateFeedError ? 1
                                                                                                                : 0);
  updateInactiveOverlayViewColors();
  // The state's image is taken again from the new theme.
  if (m_viewHasLoaded && m_state != ZPHEmptyContentsViewControllerStateNotSet)
    updateImageForState(m_state);
  // The cached thumbnail was drawn from the old theme.
  m_currentTabThumbnailImage.reset();
}

// MARK: - The feed shown

void ZPHEmptyContentsViewController::setMostRecentFeed(CBFeed* feed)
{
  // The same feed keeps its observer; otherwise the old one is removed first, and -1 marks that
  // none is held.
  if (feed == m_feed)
    return;
  if (m_feed != nullptr && m_feedObserver >= 0)
    m_feed->removeChangeObserver(m_feedObserver);
  m_feedObserver = -1;
  m_feed = feed;
  if (m_feed != nullptr) {
    // The guarded pointer keeps a change that arrives after the controller is gone from calling
    // into it.
    QPointer<ZPHEmptyContentsViewController> self(this);
    m_feedObserver = m_feed->addChangeObserver([self](ZPHManagedObject*, const QString& key) {
      if (self != nullptr)
        self->feedDidChange(key);
    });
  }
}

void ZPHEmptyContentsViewController::feedDidChange(const QString& key)
{
  // Only changes of the last refresh error matter, and only while a feed is shown.
  if (key != CBFeedLastFeedRefreshErrorKey || m_feed == nullptr)
    return;
  // A failing refresh turns the placeholder into the error view, a
  // successful one turns it back.
  if (m_state == ZPHEmptyContentsViewControllerStateNoArticlesInFeed ||
      m_state == ZPHEmptyContentsViewControllerStateFeedError)
    configureForNoArticlesWithFeed(m_feed);
}

// MARK: - The button

QString ZPHEmptyContentsViewController::commandForButtonAction(ButtonAction action)
{
  // Recovery and no action have no application command, so they give an empty name.
  switch (action) {
    case ButtonAction::AddSites:
      return QStringLiteral("addPopularSites:");
    case ButtonAction::ToggleHideReadArticles:
      return QStringLiteral("toggleHideReadArticles:");
    case ButtonAction::RecoverFromError:
    case ButtonAction::None:
      break;
  }
  return {};
}

void ZPHEmptyContentsViewController::updateButtonEnabled()
{
  // A button whose command the application does not have is off.
  if (m_button == nullptr)
    return;
  const QString command = commandForButtonAction(m_buttonAction);
  // The button is on when there is no command to check, when there is no application, or when the
  // application has that command enabled.
  m_button->setEnabled(command.isEmpty() || !ZPHAppServices::hasApplication() ||
                       ZPHAppServices::enabledCommandAction(command) != nullptr);
}

void ZPHEmptyContentsViewController::zph_buttonClicked()
{
  // The application's enabled command for the action, when there is one, runs first; each action's
  // own signal or recovery follows.
  if (QAction* command = ZPHAppServices::hasApplication()
                             ? ZPHAppServices::enabledCommandAction(commandForButtonAction(m_buttonAction))
                             : nullptr)
    command->trigger();
  switch (m_buttonAction) {
    case ButtonAction::AddSites:
      // The application's Add Site window, on its popular sites.
      if (QAction* action = ZPHAppServices::current().commandAction(QStringLiteral("addPopularSites:")))
        action->trigger();
      Q_EMIT addPopularSitesRequested();
      return;
    case ButtonAction::ToggleHideReadArticles:
      Q_EMIT toggleHideReadArticlesRequested();
      return;
    case ButtonAction::RecoverFromError:
      zph_recoverFromError();
      return;
    case ButtonAction::None:
      qCWarning(zphInterface) << "Button clicked in invalid state:" << m_state;
      return;
  }
}

void ZPHEmptyContentsViewController::zph_recoverFromError()
{
  // Nothing happens without a stored error and a shown feed.
  if (m_error.isNull() || m_feed == nullptr)
    return;
  // No attempter or no options leaves the click without effect.
  const std::shared_ptr<ZPHErrorRecoveryAttempter> attempter = m_error.recoveryAttempter();
  const QStringList options = m_error.localizedRecoveryOptions();
  if (attempter == nullptr || options.isEmpty())
    return;
  // The option the button shows: the last one.
  attempter->attemptRecovery(m_error, static_cast<int>(options.size() - 1));
}

/*
 * Runs the "Address" pane of the add-site flow: the user types a site address, a ZPHFeedFinder
 * searches it for feeds, and the pane shows an error or a list of found feeds to subscribe to.
 * Widgets are built lazily by loadView, and configureForState switches between six integer states,
 * each mapped by layoutForState to fixed widget visibility. The flow is 1 or 3 (editable) to 2 or
 * 4 (searching) to 3 (error) or 5 (list), then 6 while subscribing, with Escape and cancel paths
 * back. Size changes go through the delegate, and finder callbacks are accepted only from the
 * finder currently stored in m_feedFinder.
 */
#include "subscriptions/ZPHAddSiteAddressContentViewController.h"

#include "kit/CBSolidColorView.h"
#include "kit/ZPHBottomBorderView.h"
#include "kit/ZPHIndeterminateProgressIndicator.h"
#include "kit/ZPHInnerGlowClipView.h"
#include "kit/ZPHNamedImage.h"
#include "kit/ZPHPlainTextToolTip.h"
#include "store/accounts/CBDataAccount.h"
#include "subscribe/ZPHFeedFinder.h"
#include "subscribe/ZPHURLAdditions.h"
#include "subscriptions/ZPHAddSiteAddressSubscriptionListViewController.h"
#include "subscriptions/ZPHAddSiteOrFolderTextView.h"
#include "subscriptions/ZPHAddSitesSubscriptionErrorViewController.h"
#include "subscriptions/ZPHSubscriptionsLog.h"
#include "themes/ZPHTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// File-scope hook shared by every instance of this controller; clearFeedFinder calls it only while
// a finder is active.
std::function<void()> g_cancelCurrentCredentialsRequest;

constexpr int MinimumTextHeight = 28;
constexpr int MaximumTextHeight = 250;
constexpr int ErrorRowHeight = 16;

}  // namespace

// Maps a state to its fixed visibility flags; states 5 and 6 share one layout, and any unknown
// state gets all flags false. States 1 and 3 differ only in the third flag, as do 2 and 4.
ZPHAddSiteAddressContentViewController::StateLayout ZPHAddSiteAddressContentViewController::layoutForState(int state)
{
  switch (state) {
    case 1:
      return {true, true, false, false, false};
    case 2:
      return {true, false, false, true, false};
    case 3:
      return {true, true, true, false, false};
    case 4:
      return {true, false, true, true, false};
    case 5:
    case 6:
      return {false, false, false, false, true};
    default:
      return {};
  }
}

// Only the idle states 1 and 3 (needing a non-blank address) and the list state 5 (needing a
// checked request) can add; the busy states 2, 4 and 6 always return false.
bool ZPHAddSiteAddressContentViewController::allowsAddSitesInState(int state, const QString& address,
                                                                   bool listHasCheckedRequest)
{
  switch (state) {
    case 1:
    case 3:
      return !address.trimmed().isEmpty();
    case 5:
      return listHasCheckedRequest;
    default:
      return false;
  }
}

void ZPHAddSiteAddressContentViewController::setCancelCurrentCredentialsRequest(std::function<void()> cancel)
{
  // Replaces the hook for all instances at once, since it is stored in a single global.
  g_cancelCurrentCredentialsRequest = std::move(cancel);
}

QString ZPHAddSiteAddressContentViewController::generalFeedFinderErrorString()
{
  return tr("There was a problem accessing the site.");
}

QString ZPHAddSiteAddressContentViewController::invalidAddressErrorString()
{
  return tr("The site address you entered is not valid.");
}

ZPHAddSiteAddressContentViewController::ZPHAddSiteAddressContentViewController(QObject* parent)
    : ZPHAddSiteContentViewController(parent)
{
  // The observer updates colours on theme changes; themeChanged returns early until the view
  // exists.
  m_themeObserver = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHThemeChangedNotification, QVariant(), this, [this](const ZPHNotification&) { themeChanged(); },
      ZPHNotificationCenter::Delivery::MainThread);
  m_list = new ZPHAddSiteAddressSubscriptionListViewController(this);
  // Forwards the list's checked-request changes so the add button state also updates while the
  // list is shown.
  connect(m_list, &ZPHAddSiteAddressSubscriptionListViewController::hasValidRequestsToSubscribeChanged, this,
          &ZPHAddSiteContentViewController::allowsAddSitesChanged);
}

ZPHAddSiteAddressContentViewController::ZPHAddSiteAddressContentViewController(
    std::shared_ptr<ZPHSubscribeRequest> request, bool searchImmediately, QObject* parent)
    : ZPHAddSiteAddressContentViewController(parent)
{
  m_initialSubscribeRequest = std::move(request);
  m_searchImmediately = searchImmediately;
  if (m_initialSubscribeRequest == nullptr)
    return;
  // Runs once, on the first measure, because viewWillMeasureWithTargetSize clears the block before
  // calling it; it loads the view and puts the request's URL into the text field.
  m_viewWillMeasureBlock = [this](const QSize&) {
    view();
    setSiteURLString(m_initialSubscribeRequest->feedURL().toString(QUrl::FullyEncoded));
  };
  // Runs once on first appearance, either starting the search straight away or selecting the
  // prefilled address so typing replaces it.
  m_viewDidAppearBlock = [this] {
    if (m_searchImmediately)
      startFindingFeeds();
    else if (!m_siteURLString.isEmpty())
      m_urlStringTextView->selectAll();
  };
}

ZPHAddSiteAddressContentViewController::~ZPHAddSiteAddressContentViewController()
{
  // Cancels any running search and removes the application-wide event filter before the view is
  // deleted.
  invalidate();
  // The root view is created without a parent in loadView, so it is deleted here explicitly.
  delete m_view.data();
}

QString ZPHAddSiteAddressContentViewController::titleForToolbarItem() const { return tr("Address"); }

QImage ZPHAddSiteAddressContentViewController::templateImageForToolbarItem() const
{
  return ZPHNamedImage(QStringLiteral("AddressToolbarTemplate"));
}

QWidget* ZPHAddSiteAddressContentViewController::view()
{
  if (m_view == nullptr)
    loadView();
  return m_view;
}

QWidget* ZPHAddSiteAddressContentViewController::viewIfLoaded() const { return m_view; }

void ZPHAddSiteAddressContentViewController::loadView()
{
  // m_view is assigned before any other widget is built, so the view() calls made from
  // configureForState and themeChanged at the end of this method do not re-enter loadView.
  auto* root = new CBSolidColorView;
  root->setObjectName(QStringLiteral("addressPane"));
  m_view = root;
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_bottomBorderView = new ZPHBottomBorderView(root);
  auto* textRow = new QHBoxLayout(m_bottomBorderView);
  textRow->setContentsMargins(0, 0, 8, 1);
  textRow->setSpacing(4);
  // The text view lives inside a glow backdrop returned through m_textBackdrop; the backdrop, not
  // the text view, is what goes into the row.
  m_urlStringTextView = ZPHAddSiteOrFolderTextView::makeInBackdrop(m_bottomBorderView, &m_textBackdrop);
  m_urlStringTextView->setObjectName(QStringLiteral("address"));
  m_urlStringTextView->setRefusesLineBreaks(true);
  m_urlStringTextView->setCustomPlaceholderString(tr("Web site address, such as \u201cwww.example.com\u201d"));
  textRow->addWidget(m_textBackdrop, 1);
  m_progressIndicatorView = new ZPHIndeterminateProgressIndicator(m_bottomBorderView);
  m_progressIndicatorView->setFixedSize(16, 16);
  m_progressIndicatorView->hide();
  textRow->addWidget(m_progressIndicatorView, 0, Qt::AlignVCenter);
  layout->addWidget(m_bottomBorderView);

  m_errorContainerView = new QWidget(root);
  auto* errorRow = new QHBoxLayout(m_errorContainerView);
  errorRow->setContentsMargins(8, 12, 8, 6);
  errorRow->setSpacing(12);
  // The stretches on both sides centre the error icon and message horizontally.
  errorRow->addStretch(1);
  m_errorImageView = new QLabel(m_errorContainerView);
  m_errorImageView->setPixmap(QPixmap::fromImage(ZPHNamedImage(QStringLiteral("Error"))));
  errorRow->addWidget(m_errorImageView);
  m_errorStringTextField = new QLabel(m_errorContainerView);
  m_errorStringTextField->setObjectName(QStringLiteral("error"));
  m_errorStringTextField->setTextFormat(Qt::PlainText);
  m_errorStringTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont errorFont = m_errorStringTextField->font();
  errorFont.setPixelSize(12);
  m_errorStringTextField->setFont(errorFont);
  errorRow->addWidget(m_errorStringTextField);
  errorRow->addStretch(1);
  m_errorContainerView->hide();
  layout->addWidget(m_errorContainerView);

  // The list controller's view is reparented into this pane and stays hidden until state 5.
  QWidget* list = m_list->view();
  list->setParent(root);
  list->hide();
  layout->addWidget(list, 1);
  layout->addStretch(0);

  connect(m_urlStringTextView, &QPlainTextEdit::textChanged, this,
          &ZPHAddSiteAddressContentViewController::textDidChange);
  // Return either adds (which in states 1 and 3 starts a search) or beeps when nothing can be
  // added in the current state.
  connect(m_urlStringTextView, &ZPHAddSiteOrFolderTextView::returnPressed, this, [this] {
    if (allowsAddSites())
      addSitesAction();
    else
      QApplication::beep();
  });
  themeChanged();
  // Forced, so the state-1 layout is applied even if m_state already holds 1.
  configureForState(1, true);
}

void ZPHAddSiteAddressContentViewController::themeChanged()
{
  if (m_view == nullptr)
    return;
  ZPHTheme* theme = ZPHTheme::currentTheme();
  m_view->setBackgroundColor(theme->addSiteOrFolderContainerBackgroundColor());
  m_bottomBorderView->setBorderColor(theme->addSiteOrFolderBorderColor());
  m_bottomBorderView->setBorderHeight(1.0);
  m_textBackdrop->setInnerGlowColor(theme->addSiteOrFolderTextViewBlueGlowColor());
  QPalette colors = m_errorStringTextField->palette();
  colors.setColor(QPalette::WindowText, theme->addSiteErrorTextColor());
  m_errorStringTextField->setPalette(colors);
  m_view->update();
}

void ZPHAddSiteAddressContentViewController::setSiteURLString(const QString& address)
{
  view();
  // The comparison avoids resetting the text and cursor, and avoids emitting textChanged, when the
  // text already matches.
  if (m_urlStringTextView->toPlainText() != address)
    m_urlStringTextView->setPlainText(address);
  m_siteURLString = address;
}

bool ZPHAddSiteAddressContentViewController::allowsAddSites() const
{
  return allowsAddSitesInState(m_state, m_siteURLString, m_list->hasValidRequestsToSubscribe());
}

QWidget* ZPHAddSiteAddressContentViewController::initialKeyView()
{
  // isVisibleTo checks visibility up to the root view, so in states 5 and 6, where the text row is
  // hidden, no initial key view is offered.
  return m_urlStringTextView != nullptr && m_textBackdrop->isVisibleTo(m_view) ? m_urlStringTextView : nullptr;
}

// ------------------------------------------------------------------ states

void ZPHAddSiteAddressContentViewController::configureForState(int state, bool force)
{
  view();
  // force lets loadView apply a layout even when the state number has not changed.
  if (state == m_state && !force)
    return;
  const int previous = m_state;
  m_state = state;
  // Moving between 5 and 6 keeps the same layout, so widget visibility and focus are left alone;
  // allowsAddSitesChanged is still emitted below.
  const bool keepsListLayout = (previous == 5 && state == 6) || (previous == 6 && state == 5);
  if (!keepsListLayout) {
    const StateLayout layout = layoutForState(state);
    m_bottomBorderView->setVisible(layout.textShown);
    m_urlStringTextView->setReadOnly(!layout.textEditable);
    m_urlStringTextView->viewport()->update();
    m_errorContainerView->setVisible(layout.errorShown);
    m_progressIndicatorView->setVisible(layout.spinnerShown);
    if (layout.spinnerShown)
      m_progressIndicatorView->startProgressAnimation();
    else
      m_progressIndicatorView->stopProgressAnimation();
    m_list->view()->setVisible(layout.listShown);
    // Focus goes to the text field only when it can be edited, so read-only searching states don't
    // take keyboard input.
    if (layout.textShown && layout.textEditable)
      m_urlStringTextView->setFocus();
  }
  Q_EMIT allowsAddSitesChanged();
}

int ZPHAddSiteAddressContentViewController::idealTextHeight() const
{
  // For example, a measured height of 10 becomes 28, and 400 is capped at 250.
  return std::clamp(m_urlStringTextView->textHeightForWidth(TextWidth), MinimumTextHeight, MaximumTextHeight);
}

QSize ZPHAddSiteAddressContentViewController::idealContentSizeForState(int state) const
{
  const StateLayout layout = layoutForState(state);
  QSize size(0, 0);
  if (layout.textShown) {
    // The extra 1 is the bottom border line under the text row.
    size.rheight() += idealTextHeight() + 1;
    size.setWidth(TextWidth);
  }
  if (layout.errorShown) {
    const int rowHeight = std::max(ErrorRowHeight, m_errorStringTextField->sizeHint().height());
    // The 18 matches the error row's top and bottom margins (12 + 6). For example, with a 28-pixel
    // text row and a 15-pixel label hint, the state-3 height is 29 + 16 + 18 = 63.
    size.rheight() += rowHeight + 18;
    // The error can widen the pane to the label width plus 60, but never past ListWidth + 120.
    size.setWidth(std::max(size.width(), std::min(ListWidth + 120, m_errorStringTextField->sizeHint().width() + 60)));
  }
  if (layout.listShown) {
    // The list forces its own width, overriding any width set by the text or error rows.
    size.setWidth(ListWidth);
    size.rheight() += m_list->fittingHeight() + 1;
  }
  return size;
}

QSize ZPHAddSiteAddressContentViewController::contentSize()
{
  view();
  return idealContentSizeForState(m_state);
}

// ------------------------------------------------------------------ typing

void ZPHAddSiteAddressContentViewController::textDidChange()
{
  m_siteURLString = m_urlStringTextView->toPlainText();
  Q_EMIT allowsAddSitesChanged();
  // Resizes with animation only while the pane is on screen, so the text area grows or shrinks as
  // lines are typed.
  if (delegate() != nullptr && m_view != nullptr && m_view->isVisible())
    delegate()->addSiteViewControllerResizeToSize(this, contentSize(), true, [](bool) {});
}

// ------------------------------------------------------------- appearance

void ZPHAddSiteAddressContentViewController::viewWillMeasureWithTargetSize(const QSize& size)
{
  // std::exchange empties the block before it runs, so the deferred setup happens at most once.
  if (std::function<void(const QSize&)> block = std::exchange(m_viewWillMeasureBlock, nullptr))
    block(QSize(m_state == 5 ? ListWidth : TextWidth, size.height()));
}

void ZPHAddSiteAddressContentViewController::viewWillAppear() { view(); }

void ZPHAddSiteAddressContentViewController::viewDidAppear()
{
  installEscapeMonitor();
  if (std::function<void()> block = std::exchange(m_viewDidAppearBlock, nullptr))
    block();
}

void ZPHAddSiteAddressContentViewController::invalidate()
{
  clearFeedFinder();
  removeEscapeMonitor();
}

void ZPHAddSiteAddressContentViewController::installEscapeMonitor()
{
  // The filter is installed on the application object, so every key press in the process passes
  // through eventFilter; the flag stops a second install.
  if (m_escapeMonitorInstalled || QCoreApplication::instance() == nullptr)
    return;
  QCoreApplication::instance()->installEventFilter(this);
  m_escapeMonitorInstalled = true;
}

void ZPHAddSiteAddressContentViewController::removeEscapeMonitor()
{
  if (!m_escapeMonitorInstalled)
    return;
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
  m_escapeMonitorInstalled = false;
}

bool ZPHAddSiteAddressContentViewController::eventFilter(QObject* watched, QEvent* event)
{
  // Only Escape key presses are handled, and only once the view exists; every other event passes
  // through untouched.
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || m_view == nullptr)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* window = m_view->window();
  // Ignores Escape aimed at other windows, or when this pane's window is not the active one.
  if (widget == nullptr || widget->window() != window || !window->isActiveWindow())
    return false;
  // Escape stops a search only in state 2; in every other state except 6 the event passes through.
  if (m_state == 2) {
    cancelFindingFeeds();
    return true;
  }
  if (m_state == 6) {
    QDialog* sheet = ZPHAddSitesSubscriptionErrorViewController::currentSheet();
    // While an error sheet for this window is showing, Escape is left to the sheet instead of
    // cancelling the subscribe.
    if (sheet == nullptr || !sheet->isVisible() || sheet->parentWidget() != window) {
      cancelAddingFeeds();
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------------ adding

void ZPHAddSiteAddressContentViewController::addSitesAction()
{
  if (m_state == 1 || m_state == 3) {
    startFindingFeeds();
    return;
  }
  if (m_state != 5 || !m_list->hasValidRequestsToSubscribe())
    return;
  // Taking focus to the window moves it out of the list and text field before subscribing.
  if (QWidget* window = m_view->window())
    window->setFocus();
  configureForState(6, false);
  QPointer<ZPHAddSiteAddressContentViewController> self(this);
  // The QPointer guard makes the completion do nothing if this controller was destroyed while
  // subscribing.
  m_list->subscribeWithCompletionHandler([self](const QList<CBFeed*>& feeds) {
    if (self == nullptr)
      return;
    // An empty result is treated as a cancel, returning to the list in state 5.
    if (feeds.isEmpty()) {
      self->cancelAddingFeeds();
      return;
    }
    if (self->delegate() != nullptr)
      self->delegate()->addSiteViewControllerDidFinishByAddingFeeds(self, feeds);
  });
}

void ZPHAddSiteAddressContentViewController::cancelAddingFeeds()
{
  // Returns to the list, stops the delegate's subscriber and puts focus back on the add button.
  configureForState(5, false);
  if (delegate() != nullptr) {
    delegate()->cancelCurrentSubscriber();
    delegate()->makeAddSiteButtonFirstResponder();
  }
}

// ------------------------------------------------------------ finding feeds

void ZPHAddSiteAddressContentViewController::startFindingFeeds()
{
  // Searching starts only from the idle states with a non-blank address.
  if ((m_state != 1 && m_state != 3) || m_siteURLString.trimmed().isEmpty())
    return;
  const QUrl url = zph_cleanedUpURLWithUserInputString(m_siteURLString.trimmed());
  // Rejects anything that does not clean up to an HTTP or HTTPS URL with a host, showing the
  // invalid-address error in state 3.
  if (!url.isValid() || url.isEmpty() || !zph_urlIsHTTPOrHTTPS(url) || url.host().isEmpty()) {
    configureForErrorWithErrorString(invalidAddressErrorString());
    return;
  }
  QString address = url.toString(QUrl::FullyEncoded);
  while (address.startsWith(QLatin1Char('/'))) address.remove(0, 1);
  while (address.endsWith(QLatin1Char('/'))) address.chop(1);
  setSiteURLString(address);
  // The argument is computed from the old state, so a search started from the error state goes to
  // 4 (keeping the error row) and one started from state 1 goes to 2.
  configureForState(m_state == 3 ? 4 : 2, false);

  m_feedFinder = ZPHFeedFinder::finderWithURL(url, this);
  // The single-shot timer is created once and restarted for each search; clearFeedFinder stops it.
  if (m_feedFinderTimer == nullptr) {
    m_feedFinderTimer = new QTimer(this);
    m_feedFinderTimer->setSingleShot(true);
    connect(m_feedFinderTimer, &QTimer::timeout, this, &ZPHAddSiteAddressContentViewController::feedFinderTimedOut);
  }
  m_feedFinderTimer->start(m_feedFinderTimeoutMs);
  if (QWidget* window = m_view->window())
    window->setFocus();
  // The local copy keeps the finder alive even if the failure path below clears m_feedFinder.
  const std::shared_ptr<ZPHFeedFinder> finder = m_feedFinder;
  // A finder that cannot start is reported as a failure with a null error, which becomes the
  // general message.
  if (!finder->findFeed())
    feedFinderDidFailWithError(finder.get(), ZPHError());
}

void ZPHAddSiteAddressContentViewController::feedFinderTimedOut()
{
  qCInfo(zphSubscriptions) << "the search for feeds took too long";
  clearFeedFinder();
  configureForErrorWithErrorString(generalFeedFinderErrorString());
}

void ZPHAddSiteAddressContentViewController::clearFeedFinder()
{
  // The credentials hook runs only while a finder is active, so clearing an idle pane does not
  // cancel another request.
  if (g_cancelCurrentCredentialsRequest && m_feedFinder != nullptr)
    g_cancelCurrentCredentialsRequest();
  if (m_feedFinderTimer != nullptr)
    m_feedFinderTimer->stop();
  // The finder is detached from m_feedFinder before being cancelled and losing its delegate; any
  // late callback then fails the pointer check in the delegate methods.
  if (std::shared_ptr<ZPHFeedFinder> finder = std::exchange(m_feedFinder, nullptr)) {
    finder->cancel();
    finder->setDelegate(nullptr);
  }
}

void ZPHAddSiteAddressContentViewController::cancelFindingFeeds()
{
  clearFeedFinder();
  configureForState(1, false);
}

void ZPHAddSiteAddressContentViewController::feedFinderDidFailWithError(ZPHFeedFinder* finder, const ZPHError& error)
{
  // Ignores callbacks from a finder that was already cleared or replaced.
  if (finder != m_feedFinder.get())
    return;
  QString text = error.isNull() ? QString() : error.localizedDescription();
  // Fills the finder's feed-name placeholders with "this site" or "This site" to match case.
  text.replace(ZPHFeedFinderFeedNameUncapitalizedPlaceholder, tr("this site"));
  text.replace(ZPHFeedFinderFeedNameCaptializedPlaceholder, tr("This site"));
  // The fallback keeps the string non-empty, which configureForErrorWithErrorString asserts.
  if (text.isEmpty())
    text = generalFeedFinderErrorString();
  clearFeedFinder();
  configureForErrorWithErrorString(text);
}

void ZPHAddSiteAddressContentViewController::configureForErrorWithErrorString(const QString& error)
{
  Q_ASSERT(!error.isEmpty());
  QApplication::beep();
  m_errorString = error;
  m_errorStringTextField->setText(error);
  // The tooltip carries the full message in case the label is too narrow to show all of it.
  m_errorStringTextField->setToolTip(ZPHPlainTextToolTip(error));
  configureForState(3, false);
  // Resizes to the state-3 size computed from the new message.
  if (delegate() != nullptr)
    delegate()->addSiteViewControllerResizeToSize(this, idealContentSizeForState(3), true, [](bool) {});
}

ZPHSubscribeRequests ZPHAddSiteAddressContentViewController::subscribeRequestsForResults(
    const QList<ZPHFeedResult>& results) const
{
  // Without an initial request, requests keep the append index and no position is set on them.
  qint64 index = ZPHSubscribeRequest::AppendIndex;
  if (m_initialSubscribeRequest != nullptr)
    index = m_initialSubscribeRequest->targetIndexInParentFolder();
  const ZPHFolderTarget target = delegate() != nullptr ? delegate()->defaultFolderOrAccountForAddSiteViewController(
                                                             const_cast<ZPHAddSiteAddressContentViewController*>(this))
                                                       : ZPHFolderTarget{CBDataAccount::localAccount(), nullptr};
  ZPHSubscribeRequests requests;
  for (const ZPHFeedResult& result : results) {
    auto request = std::make_shared<ZPHSubscribeRequest>(result.URL());
    request->setTitle(result.foundTitle().isEmpty() ? result.URL().host() : result.foundTitle());
    if (target.folder != nullptr) {
      // A folder target always uses the local account; only an account-only target uses the
      // delegate's account.
      request->setAccount(CBDataAccount::localAccount());
      request->setParentFolder(target.folder);
    } else {
      request->setAccount(target.account);
    }
    if (m_initialSubscribeRequest != nullptr && m_initialSubscribeRequest->markAsFavorite())
      request->setMarkAsFavorite(true);
    if (index != ZPHSubscribeRequest::AppendIndex)
      request->setTargetIndexInParentFolder(index++);
    requests.append(request);
  }
  return requests;
}

void ZPHAddSiteAddressContentViewController::feedFinderDidFindFeedsWithResults(ZPHFeedFinder* finder,
                                                                               const QList<ZPHFeedResult>& results)
{
  if (finder != m_feedFinder.get())
    return;
  // The base site info is read before clearFeedFinder cancels and releases the finder.
  const std::optional<ZPHFeedResult> base = finder->baseSiteURLAndTitle();
  clearFeedFinder();
  // When the pane is hidden or nothing was found, this returns after clearing the finder without
  // changing the state.
  if (m_view == nullptr || !m_view->isVisible() || results.isEmpty())
    return;
  QString title = base.has_value() ? base->foundTitle() : QString();
  // With several results and no site title, the host of the last result is used as the list
  // heading; a single result keeps an empty heading.
  if (results.size() > 1 && title.isEmpty())
    title = results.constLast().URL().host();
  if (delegate() != nullptr) {
    m_list->setFolderMenu(delegate()->folderMenuForAddSiteViewController(this));
    m_list->setDefaultFolderOrAccount(delegate()->defaultFolderOrAccountForAddSiteViewController(this));
    m_list->setSubscriber(delegate());
  }
  m_list->setCategoryTitle(title);
  m_list->setAllSubscribeRequests(subscribeRequestsForResults(results));
  configureForState(5, false);
  if (delegate() != nullptr) {
    QPointer<ZPHAddSiteAddressContentViewController> self(this);
    const bool one = results.size() == 1;
    // After the resize, a single valid result puts focus on the add button so Return subscribes at
    // once; the QPointer guards against the controller being destroyed during the animation.
    delegate()->addSiteViewControllerResizeToSize(this, idealContentSizeForState(5), true, [self, one](bool) {
      if (self == nullptr || self->delegate() == nullptr)
        return;
      if (one && self->m_list->hasValidRequestsToSubscribe())
        self->delegate()->makeAddSiteButtonFirstResponder();
    });
  }
}

/*
 * Turns a source-list selection or a search result into rows in the article list pane, keeps the
 * selected articles, and shows either the reading layout or an overall empty-contents view in one
 * stacked widget. A selection reaches setFeeds, which calls
 * updateArticlesShowingEmptyViewsIfNeeded to hand the feeds to the article list controller. The
 * controller answers through the delegate callbacks (first articles, updated, removed, changed
 * states), and the closure kept in m_afterUpdate turns its rows into model entries and restores
 * the selection. Observers of user defaults and of notification-center posts start full reloads,
 * sort changes, layout switches and recoloring. The flag
 * m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions is raised around
 * selections the code makes itself, so markCurrentArticleAsRead leaves those articles unread.
 * setUp has to run before a layout switch does anything, and while a search result set is shown
 * most reload paths return early.
 */
#include "articlelist/ZPHArticleListDelegate.h"

#include "articlelist/ZPHArticleListSettings.h"
#include "articlelist/ZPHClassicLayoutViewController.h"
#include "articlelist/ZPHEmptyContentsViewController.h"
#include "articlelist/ZPHSearchOperation.h"
#include "articlelist/ZPHSearchWindowController.h"
#include "articlelist/ZPHStandardLayoutViewController.h"
#include "articleview/ZPHArticleDetailPaneView.h"
#include "common/ZPHApplicationNotifications.h"
#include "foundation/CBDateManager.h"
#include "foundation/CBEventThrottler.h"
#include "foundation/CBMimeTypes.h"
#include "foundation/CBPrefs.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "kit/ZPHWindowShouldDrawActive.h"
#include "platform/ZPHUserDefaults.h"
#include "store/CBDataController.h"
#include "store/ZPHDeferrableStoreWork.h"
#include "store/ZPHFeedIngestionInterface.h"
#include "store/accounts/CBGlobalFeed.h"
#include "store/accounts/ZPHGlobalFavoritesGroup.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/operations/ZPHBatchDeletionOperation.h"
#include "store/tree/ZPHModel.h"
#include "themes/ZPHTheme.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedWidget>

#include <algorithm>
#include <utility>

namespace {

// Defaults key for the style sheet; a change to it only reloads the detail view of the current
// layout.
const QString StyleSheetNameKey = QStringLiteral("styleSheetName");

// Function-local static, built on first use. Because it is a QPointer, it becomes null when the
// delegate is destroyed, so sharedArticleListDelegate then returns null rather than a dangling
// pointer.
QPointer<ZPHArticleListDelegate>& sharedDelegate()
{
  static QPointer<ZPHArticleListDelegate> shared;
  return shared;
}

}  // namespace

ZPHArticleListDelegate::ZPHArticleListDelegate(QObject* parent) : QObject(parent)
{
  // The most recently constructed delegate becomes the shared one.
  sharedDelegate() = this;
  // The model is built on the controller so it can read the controller's rows, and the controller
  // reports back to this delegate through setDelegate.
  m_articleListController = std::make_unique<ZPHArticleListController>();
  m_articleListController->setDelegate(this);
  m_model = std::make_unique<ZPHArticleListModel>(m_articleListController.get());
  // Feed refreshes that reach the list only through a folder, the global feed or the favorites
  // group trigger this throttler instead of reloading at once, so a burst of such notices ends in
  // throttled full reloads spaced by FullReloadDelay.
  m_fullArticleRefreshEventThrottler = std::make_unique<CBEventThrottler>(
      this, [this](const QVariantList&) { reloadArticlesFully(); }, FullReloadDelay);
  // Single shot: it is started once per selection request and decides when the loading state may
  // appear, so an answer that comes within LoadingStateDelay never shows it.
  m_loadingStateTimer = new QTimer(this);
  m_loadingStateTimer->setSingleShot(true);
  m_loadingStateTimer->setInterval(LoadingStateDelay);
  connect(m_loadingStateTimer, &QTimer::timeout, this, &ZPHArticleListDelegate::showLoadingStateIfStillLoading);

  ZPHUserDefaults& defaults = ZPHUserDefaults::standardUserDefaults();
  defaults.observe(StyleSheetNameKey, this, [this](const QVariant&) {
    if (m_currentLayoutViewController)
      m_currentLayoutViewController->reloadDetailView();
  });
  defaults.observe(ZPHSortArticlesOldestAtTopKey, this, [this](const QVariant&) { updateSortOrder(); });
  // switchToLayoutMode treats every value other than 1 as 0.
  defaults.observe(ZPHContentLayoutMode, this,
                   [this](const QVariant& value) { switchToLayoutMode(value.toLongLong()); });
  defaults.observe(ZPHHideReadArticles, this, [this](const QVariant&) { reloadArticlesFully(); });

  ZPHNotificationCenter& center = ZPHNotificationCenter::defaultCenter();
  using D = ZPHNotificationCenter::Delivery;
  // Every handler is delivered on the main thread, and its token is kept in m_observers, which the
  // destructor clears.
  const auto observe = [&](const QString& name, std::function<void(const ZPHNotification&)> handler) {
    m_observers.push_back(center.addObserver(name, QVariant(), this, std::move(handler), D::MainThread));
  };
  observe(ZPHFeedRefreshArticlesUpdatedNotification, [this](const ZPHNotification& notification) {
    // The URL under CBURLKey is matched against the current selection by refreshDidUpdateFeed.
    refreshDidUpdateFeed(notification.userInfo.value(CBURLKey).toUrl());
  });
  observe(ZPHArticleListPrefsDidChangeNotification,
          [this](const ZPHNotification&) { articleListDisplayPreferencesDidChange(); });
  observe(ZPHThemeChangedNotification, [this](const ZPHNotification&) {
    recolor();
    if (m_currentLayoutViewController)
      m_currentLayoutViewController->updateForChangedTheme();
  });
  observe(ZPHActiveTrackingWindowShouldDrawActiveChangedNotification, [this](const ZPHNotification&) {
    recolor();
    if (m_currentLayoutViewController)
      m_currentLayoutViewController->updateWindowForActiveStateChange();
  });
  observe(CBDataDidDeleteArticlesNotification,
          [this](const ZPHNotification&) { updateArticlesShowingEmptyViewsIfNeeded(); });
  // Articles that turn unread (an undone Mark All Read, another device's
  // states) may belong in the list although a reload left them out while
  // they were read.
  observe(CBMultipleArticlesDidChangeReadStatusNotification, [this](const ZPHNotification& notification) {
    // A valid state that is true means the articles were marked read, which can only take rows
    // away, so nothing reloads here; a missing key or a false state goes on to the check.
    const QVariant state = notification.userInfo.value(CBDataArticleReadKey);
    if (state.isValid() && state.toBool())
      return;
    const QVariantList articles = notification.userInfo.value(ZPHArticlesKey).toList();
    // A reload is queued only when at least one article in the notice has no row; an empty list of
    // articles queues nothing.
    const bool unlisted = std::any_of(articles.cbegin(), articles.cend(), [this](const QVariant& value) {
      return !m_articleListController->articleIsInList(value.value<ZPHManagedObjectID>());
    });
    if (unlisted)
      reloadForArticlesTurnedUnread();
  });
  observe(CBDataArticleReadStatusDidChangeNotification, [this](const ZPHNotification& notification) {
    // The single-article notice: only a live, unread article that is missing from the list asks
    // for the reload.
    const auto* article = dynamic_cast<const CBDataArticle*>(notification.object.value<ZPHManagedObject*>());
    if (ZPHManagedObject::isLive(article) && !article->read() &&
        !m_articleListController->articleIsInList(article->objectID()))
      reloadForArticlesTurnedUnread();
  });
  // Group headings are built with the date manager, so a date change rebuilds the whole list.
  observe(CBDatesDidChangeNotification, [this](const ZPHNotification&) { reloadArticlesFully(); });
}

ZPHArticleListDelegate::~ZPHArticleListDelegate()
{
  // The flag observer registered in setSelectedArticles captures this, so it is removed before the
  // delegate goes away.
  if (m_observedArticle != nullptr && m_flaggedObserver != 0)
    m_observedArticle->removeChangeObserver(m_flaggedObserver);
  m_observers.clear();
  // The layout is invalidated before the unique_ptr releases it.
  if (m_currentLayoutViewController)
    m_currentLayoutViewController->invalidate();
  m_currentLayoutViewController.reset();
  // The stack is deleted here only while it has no parent widget; once it is embedded, the parent
  // widget owns it.
  if (m_contentView && m_contentView->parent() == nullptr)
    delete m_contentView;
  // Detaches the delegate from the controller before the members are destroyed.
  m_articleListController->setDelegate(nullptr);
}

ZPHArticleListDelegate* ZPHArticleListDelegate::sharedArticleListDelegate() { return sharedDelegate().data(); }

void ZPHArticleListDelegate::setDateManager(const CBDateManager* dateManager)
{
  m_dateManager = dateManager;
  m_model->setDateManager(dateManager);
}

const CBDateManager* ZPHArticleListDelegate::dateManager() const
{
  // Falls back to the shared manager when no date manager was set; setDateManager also passes the
  // one it is given to the model for grouping.
  return m_dateManager ? m_dateManager : CBDateManager::sharedManager();
}

// ------------------------------------------------------------------ set-up

void ZPHArticleListDelegate::setSourceListSelectionProvider(std::function<QList<ZPHRepresentedObject>()> provider)
{
  m_sourceListSelectionProvider = std::move(provider);
}

void ZPHArticleListDelegate::deleteFeed(CBFeed* feed)
{
  // A null feed or a missing remover makes this do nothing.
  if (feed != nullptr && m_feedRemover)
    m_feedRemover(feed);
}

void ZPHArticleListDelegate::setSearchWindowController(ZPHSearchWindowController* controller)
{
  m_searchWindowController = controller;
}

ZPHSearchWindowController* ZPHArticleListDelegate::searchWindowController() const
{
  return m_searchWindowController.data();
}

QList<ZPHRepresentedObject> ZPHArticleListDelegate::sourceListSelection() const
{
  // Without a provider the selection is an empty list.
  return m_sourceListSelectionProvider ? m_sourceListSelectionProvider() : QList<ZPHRepresentedObject>();
}

void ZPHArticleListDelegate::setUp()
{
  // Runs once; later calls return at once, and switchToLayoutMode ignores mode changes until this
  // has run.
  if (m_setUp)
    return;
  m_setUp = true;
  // The stack holds both the layout's view and the overall empty view; m_contentView points at the
  // same widget and stays without a parent until it is embedded elsewhere.
  m_contentStack = new QStackedWidget;
  m_contentView = m_contentStack;

  // Only a stored 1 selects the classic layout; any other stored value means the standard layout,
  // so m_layoutMode is always 0 or 1.
  m_layoutMode = ZPHUserDefaults::standardUserDefaults().integerForKey(ZPHContentLayoutMode) == 1 ? 1 : 0;
  installLayout(makeLayoutController(m_layoutMode));

  m_sortAscending = ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHSortArticlesOldestAtTopKey);
  if (ZPHModel* model = ZPHModel::sharedModel()) {
    // The empty-contents decision depends on whether non-global feeds and favorite feeds exist, so
    // a change to either reruns it.
    connect(model, &ZPHModel::hasFeedsOtherThanGlobalFeedsChanged, this,
            &ZPHArticleListDelegate::showOrHideOverallEmptyContentsViewAsNeeded);
    connect(model, &ZPHModel::hasFavoriteFeedsChanged, this,
            &ZPHArticleListDelegate::showOrHideOverallEmptyContentsViewAsNeeded);
  }
  m_overallEmptyContentsViewController = std::make_unique<ZPHEmptyContentsViewController>();
  m_overallEmptyContentsViewController->setUsesInactiveOverlay(true);
  m_overallEmptyContentsViewController->configureForNoSelection();
  // Added after the layout view that installLayout made current, so the layout view stays on top
  // until showOrHideOverallEmptyContentsViewAsNeeded decides.
  m_contentStack->addWidget(m_overallEmptyContentsViewController->view());
  m_overallEmptyContentsViewController->updateForWindowStateChange();
  recolor();
  showOrHideOverallEmptyContentsViewAsNeeded();
}

// Mode 1 gives the classic layout and anything else the standard one; the delegate serves as both
// its delegate and its data source.
std::unique_ptr<ZPHReadingLayoutViewController> ZPHArticleListDelegate::makeLayoutController(qint64 mode)
{
  std::unique_ptr<ZPHReadingLayoutViewController> layout;
  if (mode == 1)
    layout = std::make_unique<ZPHClassicLayoutViewController>();
  else
    layout = std::make_unique<ZPHStandardLayoutViewController>();
  layout->setDelegate(this);
  layout->setDataSource(this);
  return layout;
}

void ZPHArticleListDelegate::installLayout(std::unique_ptr<ZPHReadingLayoutViewController> layout)
{
  QWidget* view = layout->view();
  // Only the classic layout's request to move focus to the source list is forwarded from this
  // delegate.
  if (auto* classic = qobject_cast<ZPHClassicLayoutViewController*>(layout.get()))
    connect(classic, &ZPHClassicLayoutViewController::moveFocusToSourceListRequested, this,
            &ZPHArticleListDelegate::moveFocusToSourceListRequested);
  // The new view is added and made current before the old one is removed, so the stack always has
  // a current widget during the swap.
  m_contentStack->addWidget(view);
  m_contentStack->setCurrentWidget(view);
  followMouseInDetailArea();
  if (m_currentLayoutViewController) {
    // An old layout whose view was never loaded has nothing in the stack to remove.
    QWidget* old = m_currentLayoutViewController->isViewLoaded() ? m_currentLayoutViewController->view() : nullptr;
    m_currentLayoutViewController->invalidate();
    if (old != nullptr) {
      m_contentStack->removeWidget(old);
      // deleteLater defers the deletion to the event loop, so the old view is not destroyed while
      // a call on the stack may still be using it.
      old->deleteLater();
    }
  }
  // Replacing the unique_ptr destroys the old controller after it has been invalidated.
  m_currentLayoutViewController = std::move(layout);
}

void ZPHArticleListDelegate::recolor()
{
  if (m_overallEmptyContentsViewController)
    m_overallEmptyContentsViewController->updateForWindowStateChange();
  if (m_currentLayoutViewController && m_currentLayoutViewController->isViewLoaded())
    m_currentLayoutViewController->updateViewColors();
}

// ------------------------------------------------------------- the list

bool ZPHArticleListDelegate::showingMultipleFeeds() const
{
  // Two or more selected items always count as several feeds.
  if (m_feeds.size() >= 2)
    return true;
  if (!m_feeds.isEmpty()) {
    const ZPHRepresentedObject& first = m_feeds.first();
    // A single folder, the global feed or the global favorites group each stand for several feeds.
    if (const auto* node = std::get_if<CBNode*>(&first)) {
      if (*node != nullptr && (*node)->isFolder())
        return true;
    } else if (const auto* object = std::get_if<CBTreeNodeRepresentedObject*>(&first)) {
      if (dynamic_cast<const CBGlobalFeed*>(*object) || dynamic_cast<const ZPHGlobalFavoritesGroup*>(*object))
        return true;
    }
  }
  // Reached only with no selection or a single plain feed. An unconstrained search spans every
  // feed, while a constrained one counts as several only with more than one selected feed.
  if (m_showingSearchResultSet && m_currentSearchOperation) {
    if (!m_currentSearchOperation->isConstrainedToSelectedFeeds())
      return true;
    return m_currentSearchOperation->selectedFeeds().size() > 1;
  }
  return false;
}

void ZPHArticleListDelegate::setFeeds(const QList<ZPHRepresentedObject>& feeds)
{
  // A queued navigation belongs to the selection it was asked for, so a different selection drops
  // it.
  if (feeds != m_navigationFeeds)
    m_navigationAfterUpdate = {};
  m_feeds = feeds;
  // Emitted on every call, even when the feeds are unchanged.
  Q_EMIT showingMultipleFeedsChanged();
  updateArticlesShowingEmptyViewsIfNeeded();
}

QList<ZPHArticleListModel::Entry> ZPHArticleListDelegate::entriesForControllerArticles() const
{
  // The standard layout (mode 0) gets entries grouped under date headings; the classic layout gets
  // one entry per article, built from the count alone.
  if (m_layoutMode == 0)
    return ZPHArticleListModel::groupedEntries(m_articleListController->articles(), dateManager());
  return ZPHArticleListModel::entriesForArticles(m_articleListController->count());
}

void ZPHArticleListDelegate::setEntries(const QList<ZPHArticleListModel::Entry>& entries, bool notify)
{
  // With notify false the caller reloads the layout itself, for instance with its own scrolling.
  m_model->setEntries(entries);
  if (notify && m_currentLayoutViewController)
    m_currentLayoutViewController->reloadDataWithScrollingToTop(false);
  Q_EMIT articlesChanged();
}

QList<ZPHManagedObjectID> ZPHArticleListDelegate::selectedObjectIDs() const
{
  QList<ZPHManagedObjectID> objectIDs;
  // Null pointers in the selection give no ID.
  for (const CBDataArticle* article : m_selectedArticles) {
    if (article != nullptr)
      objectIDs.append(article->objectID());
  }
  return objectIDs;
}

// Keeps only the selected articles that are still live and still have a model row.
// setSelectedArticles runs only when something was dropped, so the flag observer and the signal
// are left alone otherwise.
void ZPHArticleListDelegate::keepSelectionIntersectingRows()
{
  QList<CBDataArticle*> kept;
  for (CBDataArticle* article : std::as_const(m_selectedArticles)) {
    if (ZPHManagedObject::isLive(article) && m_model->rowForObjectID(article->objectID()) >= 0)
      kept.append(article);
  }
  if (kept != m_selectedArticles)
    setSelectedArticles(kept);
}

void ZPHArticleListDelegate::showControllerRows()
{
  // The flag is raised only after the entries are set, and it covers every selection change below,
  // so re-selecting a surviving row never marks it read.
  setEntries(entriesForControllerArticles());
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
  keepSelectionIntersectingRows();
  // A surviving selection is scrolled to and selected again; with none, the layout shows no
  // selection and scrolls to the top.
  if (!m_selectedArticles.isEmpty()) {
    navigateToSelectedArticleInCurrentList();
  } else if (m_currentLayoutViewController) {
    m_currentLayoutViewController->selectRow(-1);
    m_currentLayoutViewController->reloadDataWithScrollingToTop(true);
  }
  if (m_currentLayoutViewController)
    m_currentLayoutViewController->reloadDetailView();
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = false;
  showOrHideOverallEmptyContentsViewAsNeeded();
}

void ZPHArticleListDelegate::updateArticlesShowingEmptyViewsIfNeeded()
{
  // Sends the sort order and the selection to the controller before anything else reads its state.
  Q_EMIT showingMultipleFeedsChanged();
  m_articleListController->setSortAscending(m_sortAscending);
  m_articleListController->setFeedsAndFolders(m_feeds);
  if (m_showingSearchResultSet) {
    showOrHideOverallEmptyContentsViewAsNeeded();
    announceSelectedArticles();
    return;
  }
  // Runs when the controller has finished answering: the rows are shown and the selection is
  // announced.
  m_afterUpdate = [this] {
    showControllerRows();
    announceSelectedArticles();
  };
  // Lets articleListControllerDidReceiveFirstArticles show the first batch before the whole list
  // is in.
  m_showsFirstRows = true;
  m_articleListController->updateArticles();
  // When the controller already lists the selection after the request, there is no loading state
  // to arrange and articlesChanged is not emitted here.
  if (m_articleListController->listsFeedsAndFolders())
    return;
  // The rows shown are another selection's: the commands stop acting on
  // them, and, when the answer takes a while (store work ahead of it), the
  // list says it is reading this one's.
  if (m_showsLoadingState) {
    // Already in the loading state: the empty view is set up again, so it names the new selection.
    showOrHideOverallEmptyContentsViewAsNeeded();
  } else if (overallEmptyContentsViewShown()) {
    // Another view's empty state is on screen: it gives way at once.
    showLoadingStateIfStillLoading();
  } else if (!m_loadingStateTimer->isActive()) {
    // Counted from the first request for the selection: reloads that come
    // meanwhile (a refresh's merges) do not put the loading state off.
    m_loadingStateTimer->start();
  }
  // Lets the commands re-evaluate against rows that no longer belong to the selection.
  Q_EMIT articlesChanged();
}

void ZPHArticleListDelegate::showLoadingStateIfStillLoading()
{
  ZPHArticleListController* controller = m_articleListController.get();
  // Runs from the timer or straight from updateArticlesShowingEmptyViewsIfNeeded. Nothing happens
  // when the loading state is already on, a search is shown, the controller has stopped updating,
  // or it already lists the selection.
  if (m_showsLoadingState || m_showingSearchResultSet || !controller->isUpdating() ||
      controller->listsFeedsAndFolders())
    return;
  m_showsLoadingState = true;
  // The last selection's rows and selection go; nothing is marked read by it.
  const bool wasChanging = m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions;
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
  // Controller rows and model entries are emptied together, so no lookup finds a row of the old
  // selection.
  controller->clearArticles();
  setEntries({});
  if (m_currentLayoutViewController)
    m_currentLayoutViewController->selectRow(-1);
  setSelectedArticles({});
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = wasChanging;
  showOrHideOverallEmptyContentsViewAsNeeded();
  announceSelectedArticles();
}

bool ZPHArticleListDelegate::endLoadingState()
{
  m_loadingStateTimer->stop();
  // Stops a pending timer and returns whether the loading state was on, turning it off; callers
  // use the result to refresh the empty view once.
  return std::exchange(m_showsLoadingState, false);
}

QString ZPHArticleListDelegate::namesOfFeeds() const
{
  QStringList names;
  // Dead nodes are skipped. For example, a live feed named A followed by a folder named B gives
  // "A, B"; the string names the selection in the loading view.
  for (const ZPHRepresentedObject& item : std::as_const(m_feeds)) {
    if (const auto* node = std::get_if<CBNode*>(&item)) {
      if (!ZPHManagedObject::isLive(*node))
        continue;
      names.append((*node)->isFolder() ? static_cast<const CBFolder*>(*node)->nameForDisplay()
                                       : static_cast<const CBFeed*>(*node)->nameForDisplay());
    } else if (const auto* object = std::get_if<CBTreeNodeRepresentedObject*>(&item); *object != nullptr) {
      names.append((*object)->nameForDisplay());
    }
  }
  return names.join(QStringLiteral(", "));
}

void ZPHArticleListDelegate::articleListControllerDidReceiveFirstArticles(ZPHArticleListController*)
{
  // Only a new selection's first batch is shown early; a full reload sets m_showsFirstRows to
  // false, so its old rows stay until the whole list is in.
  if (m_showsFirstRows && !m_showingSearchResultSet) {
    endLoadingState();
    showControllerRows();
  }
}

void ZPHArticleListDelegate::articleListControllerDidUpdateArticles(ZPHArticleListController*)
{
  // Later batches of the same request are no longer shown early.
  m_showsFirstRows = false;
  const bool wasLoading = endLoadingState();
  // The closure is taken out before it runs, so a closure that starts another update can arm a new
  // m_afterUpdate without that one being cleared afterwards.
  std::function<void()> next = std::move(m_afterUpdate);
  m_afterUpdate = {};
  if (next)
    next();
  // The empty view may still show the loading text, so it is refreshed once the loading state
  // ends.
  if (wasLoading)
    showOrHideOverallEmptyContentsViewAsNeeded();
  // Whatever request answered last (a reload may have replaced the one the
  // navigation was asked with), the list is now the selection's.
  std::function<void()> navigation = std::exchange(m_navigationAfterUpdate, {});
  if (navigation && m_feeds == m_navigationFeeds && !m_showingSearchResultSet)
    navigation();
}

bool ZPHArticleListDelegate::rowsEqual(const QList<ZPHArticleListModel::Entry>& a,
                                       const QList<ZPHArticleListRow>& rowsA,
                                       const QList<ZPHArticleListModel::Entry>& b,
                                       const QList<ZPHArticleListRow>& rowsB) const
{
  // Lists of different lengths are never equal.
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const ZPHArticleListModel::Entry& x = a.at(i);
    const ZPHArticleListModel::Entry& y = b.at(i);
    // A heading and an article at the same position make the lists differ.
    if (x.isGroup() != y.isGroup())
      return false;
    // Headings compare by their group value; article entries compare by the object ID of the row
    // they index. For example, [heading, article 3] and [heading, article 0] are equal when
    // rowsA[3] and rowsB[0] hold the same object.
    if (x.isGroup() ? x.group != y.group : rowsA.at(x.article).objectID != rowsB.at(y.article).objectID)
      return false;
  }
  return true;
}

void ZPHArticleListDelegate::reloadArticlesFully()
{
  // With nothing selected, or while a search is shown, there is no list of the selection to
  // reload.
  if (m_feeds.isEmpty() || m_showingSearchResultSet)
    return;
  if (!m_articleListController->listsFeedsAndFolders()) {
    // The selection's articles have not come yet: there is nothing of it to
    // keep in place, and they come as a new selection's do.
    updateArticlesShowingEmptyViewsIfNeeded();
    return;
  }
  // Snapshots of what is on screen, taken before the request, so the closure can compare the
  // answer against them.
  const QList<CBDataArticle*> previous = m_selectedArticles;
  const QList<ZPHArticleListModel::Entry> oldEntries = m_model->entries();
  const QList<ZPHArticleListRow> oldRows = m_articleListController->articles();
  m_articleListController->setSortAscending(m_sortAscending);
  m_articleListController->setFeedsAndFolders(m_feeds);
  m_showsFirstRows = false;  // the rows shown stay until the whole list is there
  // Three outcomes: identical rows are only redrawn, rows that can move in place keep their place,
  // and anything else is rebuilt with the first surviving selected article selected again.
  m_afterUpdate = [this, previous, oldEntries, oldRows] {
    const QList<ZPHArticleListModel::Entry> entries = entriesForControllerArticles();
    if (rowsEqual(entries, m_articleListController->articles(), oldEntries, oldRows)) {
      // The same rows: only their states may have changed.
      m_model->allRowsChanged();
      return;
    }
    // The same source: the rows that stay keep their place, with the
    // selection and the scroll position.
    if (moveRowsInPlace(entries)) {
      showOrHideOverallEmptyContentsViewAsNeeded();
      return;
    }
    // With no earlier selection, setEntries reloads the layout itself.
    if (previous.isEmpty()) {
      setEntries(entries);
    } else {
      setEntries(entries, false);
      // The row of the first earlier-selected article that is still live and listed, or -1 when
      // none of them is.
      int row = -1;
      for (const CBDataArticle* article : previous) {
        if (ZPHManagedObject::isLive(article))
          row = m_model->rowForObjectID(article->objectID());
        if (row >= 0)
          break;
      }
      // The selection is restored by the program, so the article it lands on is not marked read.
      m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
      if (m_currentLayoutViewController) {
        m_currentLayoutViewController->reloadDataWithScrollingToTop(true);
        // A selected article that is gone takes the selection with it.
        m_currentLayoutViewController->selectRow(row, true);
      }
      // When no selected article survived, the stored selection is emptied along with the
      // layout's.
      if (row < 0)
        setSelectedArticles({});
      m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = false;
    }
    showOrHideOverallEmptyContentsViewAsNeeded();
  };
  // The request carries the object IDs of the current selection.
  m_articleListController->updateArticles(selectedObjectIDs());
}

void ZPHArticleListDelegate::refreshDidUpdateFeed(const QUrl& feedURL)
{
  // Search results do not follow feed refreshes.
  if (m_showingSearchResultSet)
    return;
  // The first matching item ends the scan; an item that matches nothing is passed over.
  for (const ZPHRepresentedObject& item : std::as_const(m_feeds)) {
    if (const auto* node = std::get_if<CBNode*>(&item)) {
      if (!ZPHManagedObject::isLive(*node))
        continue;
      if (!(*node)->isFolder()) {
        // A selected feed that was itself refreshed reloads at once.
        if (static_cast<const CBFeed*>(*node)->URL() == feedURL) {
          reloadArticlesFully();
          return;
        }
      } else if (static_cast<const CBFolder*>(*node)->containsFeedWithURL(feedURL)) {
        // A folder that holds the feed reloads through the throttler.
        m_fullArticleRefreshEventThrottler->setEventTriggered(true);
        return;
      }
      continue;
    }
    const auto* object = std::get_if<CBTreeNodeRepresentedObject*>(&item);
    if (object == nullptr || *object == nullptr)
      continue;
    // The global feed matches any refreshed feed, since no URL is checked.
    if (dynamic_cast<const CBGlobalFeed*>(*object) != nullptr) {
      m_fullArticleRefreshEventThrottler->setEventTriggered(true);
      return;
    }
    if (const auto* favorites = dynamic_cast<const ZPHGlobalFavoritesGroup*>(*object);
        favorites != nullptr && favorites->containsFeedWithURL(feedURL)) {
      m_fullArticleRefreshEventThrottler->setEventTriggered(true);
      return;
    }
  }
}

bool ZPHArticleListDelegate::isFullReloadScheduled() const
{
  // True while a throttled reload is pending or a reload for articles that turned unread is
  // queued.
  return !m_fullArticleRefreshEventThrottler->isIdle() || m_reloadForUnreadQueued;
}

void ZPHArticleListDelegate::reloadForArticlesTurnedUnread()
{
  // The notices of one change (an undo posts one for each article) reload
  // once, on the next turn.
  if (std::exchange(m_reloadForUnreadQueued, true))
    return;
  // std::exchange returns the old value, so only the first notice of a change queues the call. The
  // queued call clears the flag before reloading, so a notice that comes during that reload queues
  // another.
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_reloadForUnreadQueued = false;
        reloadArticlesFully();
      },
      Qt::QueuedConnection);
}

void ZPHArticleListDelegate::updateSortOrder()
{
  // Taken before the new order is applied, so it is the article that was selected in the old
  // order.
  CBDataArticle* kept = selectedArticle();
  m_sortAscending = ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHSortArticlesOldestAtTopKey);
  updateArticlesShowingEmptyViewsIfNeeded();
  // With nothing selected, or when the controller answered at once, showControllerRows has already
  // restored the selection.
  if (kept == nullptr || !m_articleListController->isUpdating())
    return;
  // Runs once the new order is listed, and checks the article is still live at that point.
  navigateOnceListed([this, kept] {
    if (ZPHManagedObject::isLive(kept)) {
      m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
      navigateToArticleInCurrentList(kept);
      m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = false;
    }
  });
}

void ZPHArticleListDelegate::articleListDisplayPreferencesDidChange()
{
  if (!m_currentLayoutViewController)
    return;
  // Rows are redrawn in place; the selection is then revealed again without marking it read.
  m_currentLayoutViewController->reloadDataWithScrollingToTop(false);
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
  navigateToSelectedArticleInCurrentList();
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = false;
}

void ZPHArticleListDelegate::articleListControllerDidRemoveArticles(ZPHArticleListController*,
                                                                    const QList<ZPHManagedObjectID>& removed)
{
  // An empty removal changes nothing.
  if (removed.isEmpty())
    return;
  // The controller's rows are already gone; the model is rebuilt from the count, the selection is
  // emptied, and the search ends, which lists the source-list selection again.
  if (m_showingSearchResultSet) {
    // The rows go at once; the list of the selection follows.
    setEntries(ZPHArticleListModel::entriesForArticles(m_articleListController->count()));
    setSelectedArticles({});
    searchCanceledUpdatingArticles(true, true, true);
    return;
  }
  // Falls back to rebuilding every row when the model cannot move its rows in place.
  if (moveRowsInPlace(entriesForControllerArticles())) {
    showOrHideOverallEmptyContentsViewAsNeeded();
    return;
  }
  showControllerRows();
}

bool ZPHArticleListDelegate::moveRowsInPlace(const QList<ZPHArticleListModel::Entry>& entries)
{
  // The layout is told before and after the model moves its rows.
  ZPHReadingLayoutViewController* layout = m_currentLayoutViewController.get();
  if (layout != nullptr)
    layout->rowsWillMoveInPlace();
  // A selected row that goes takes itself out of the selection; what stays
  // selected is not marked read again.
  const bool wasChanging = m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions;
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
  // Holds the indexes of the moved rows when the model could update in place, and nothing
  // otherwise.
  const std::optional<std::vector<int>> moved = m_model->updateEntries(entries);
  // Returns whether the rows moved; callers rebuild the list themselves when they did not.
  if (moved.has_value()) {
    if (layout != nullptr)
      layout->rowsDidMoveInPlace(*moved);
    keepSelectionIntersectingRows();
    Q_EMIT articlesChanged();
  }
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = wasChanging;
  return moved.has_value();
}

void ZPHArticleListDelegate::articleListControllerDidChangeStates(ZPHArticleListController*,
                                                                  const QList<qsizetype>& indexes)
{
  // Only the rows at these controller indexes are redrawn.
  m_model->articleStatesChanged(indexes);
}

// ------------------------------------------------------------ selection

void ZPHArticleListDelegate::setSelectedArticles(const QList<CBDataArticle*>& articles)
{
  // Only the first selected article is observed, for its flagged key, so the detail pane's flag
  // follows it; an observer ID of 0 means there is no observer to remove.
  if (m_observedArticle != nullptr && m_flaggedObserver != 0)
    m_observedArticle->removeChangeObserver(m_flaggedObserver);
  m_observedArticle = nullptr;
  m_flaggedObserver = 0;
  m_selectedArticles = articles;
  // A selection that is empty or whose first article is dead leaves nothing observed.
  if (CBDataArticle* first = selectedArticle(); ZPHManagedObject::isLive(first)) {
    m_observedArticle = first;
    m_flaggedObserver = first->addChangeObserver([this](ZPHManagedObject*, const QString& key) {
      if (key == CBDataArticleFlaggedKey && m_currentLayoutViewController &&
          m_currentLayoutViewController->detailViewController())
        m_currentLayoutViewController->detailViewController()->updateArticleFlaggedState();
    });
  }
  Q_EMIT selectedArticlesChanged();
}

void ZPHArticleListDelegate::updateForSelectionChange()
{
  if (!m_currentLayoutViewController)
    return;
  // Reads the layout's selected rows. When the first row lies beyond the model's row count, the
  // layout is ahead of the model and the stored selection is kept; dead articles are skipped.
  const QList<int> rows = m_currentLayoutViewController->selectedRowIndexes();
  // An empty list of rows empties the selection.
  if (rows.isEmpty() || rows.first() < m_model->rowCount()) {
    QList<CBDataArticle*> articles;
    for (const int row : rows) {
      if (CBDataArticle* article = m_model->articleAtRow(row); ZPHManagedObject::isLive(article))
        articles.append(article);
    }
    if (articles != m_selectedArticles)
      setSelectedArticles(articles);
  }
  announceSelectedArticles();
  Q_EMIT layoutSelectionChanged();
}

void ZPHArticleListDelegate::announceSelectedArticles()
{
  // With no application delegate or data controller, the selection is not handed on, but the
  // signal is still emitted.
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  if (CBDataController* data = delegate ? delegate->dataController() : nullptr)
    data->setCurrentArticles(m_selectedArticles);
  Q_EMIT presentedArticleChanged();
}

bool ZPHArticleListDelegate::mouseInDetailViewArea() const
{
  return m_currentLayoutViewController && m_currentLayoutViewController->mouseInArticleDetailArea();
}

void ZPHArticleListDelegate::markCurrentArticleAsRead()
{
  CBDataArticle* article = selectedArticle();
  // Only a live, unread article selected by the user is marked read; a selection made by the
  // program never marks it.
  if (ZPHManagedObject::isLive(article) && !article->read() &&
      !m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions)
    article->markAsRead(true);
  // Sharing: the current article is the item the share commands act on.
  Q_EMIT presentedArticleChanged();
}

void ZPHArticleListDelegate::hideEmptyContentsView() { hideOverallEmptyContentsView(); }

// ----------------------------------------------------------- navigation

void ZPHArticleListDelegate::navigateToArticleInCurrentList(CBDataArticle* article)
{
  // Does nothing without a layout or for a dead article.
  if (!m_currentLayoutViewController || !ZPHManagedObject::isLive(article))
    return;
  // Loading in the detail pane stops even when the article turns out to have no row.
  if (ZPHArticleDetailPane* pane = m_currentLayoutViewController->detailViewController())
    pane->stopLoading();
  const int row = m_model->rowForObjectID(article->objectID());
  if (row < 0)
    return;
  // Which selectRow call is made depends on whether the row had to be scrolled to the middle.
  if (m_currentLayoutViewController->scrollRowToMiddleIfNotVisible(row))
    m_currentLayoutViewController->selectRow(row);
  else
    m_currentLayoutViewController->selectRow(row, true);
}

void ZPHArticleListDelegate::navigateToSelectedArticleInCurrentList()
{
  if (!m_currentLayoutViewController)
    return;
  // Every selected article that is still listed (the first leads).
  QList<int> rows;
  // Selected rows are collected in selection order and unlisted articles are skipped, so the first
  // listed article leads.
  for (const CBDataArticle* article : std::as_const(m_selectedArticles)) {
    const int row = ZPHManagedObject::isLive(article) ? m_model->rowForObjectID(article->objectID()) : -1;
    if (row >= 0)
      rows.append(row);
  }
  // With one row or none it navigates to the first selected article, which does nothing when that
  // article is unlisted.
  if (rows.size() <= 1) {
    navigateToArticleInCurrentList(selectedArticle());
    return;
  }
  // For example, rows 4 and 9 are both selected, with row 4 leading.
  m_currentLayoutViewController->selectRowIndexes(rows, false, rows.first());
}

void ZPHArticleListDelegate::navigateOnceListed(std::function<void()> navigation)
{
  // When the controller is idle, the list already holds the selection and the navigation runs now.
  if (!m_articleListController->isUpdating()) {
    navigation();
    return;
  }
  // Replaces any earlier queued navigation. It runs only if the selection is still this one when
  // the update ends, and setFeeds drops it when the selection changes.
  m_navigationAfterUpdate = std::move(navigation);
  m_navigationFeeds = m_feeds;
}

void ZPHArticleListDelegate::navigateToFirstUnreadArticle(std::function<void()> thenShown)
{
  // thenShown runs even when there is no unread article to show.
  navigateOnceListed([this, thenShown = std::move(thenShown)] {
    if (CBDataArticle* article = m_articleListController->firstUnreadArticle())
      navigateToArticleInCurrentList(article);
    if (thenShown)
      thenShown();
  });
}

void ZPHArticleListDelegate::makeArticleListFirstResponder()
{
  if (m_currentLayoutViewController && m_currentLayoutViewController->controlView())
    m_currentLayoutViewController->controlView()->setFocus(Qt::OtherFocusReason);
}

// --------------------------------------------------------------- layouts

void ZPHArticleListDelegate::switchToLayoutMode(qint64 mode)
{
  // Any value other than 1 becomes 0, matching what setUp reads.
  mode = mode == 1 ? 1 : 0;
  if (mode == m_layoutMode || !m_setUp)
    return;
  m_layoutMode = mode;
  std::unique_ptr<ZPHReadingLayoutViewController> layout = makeLayoutController(mode);
  // Focus counts as in the list when the list itself is focused or when the focus widget is
  // anywhere inside the old layout's view, so the new layout can take focus over.
  bool hadFocus = false;
  if (m_currentLayoutViewController) {
    hadFocus = m_currentLayoutViewController->isArticleListFocused();
    if (!hadFocus && m_currentLayoutViewController->isViewLoaded()) {
      const QWidget* focus = QApplication::focusWidget();
      hadFocus = focus != nullptr && m_currentLayoutViewController->view()->isAncestorOf(focus);
    }
  }
  // The selection is taken before installLayout, because the new layout starts with no selected
  // row.
  CBDataArticle* kept = selectedArticle();
  const QList<CBDataArticle*> keptSelection = m_selectedArticles;
  // Everything the switch selects and loads is the program's: nothing is
  // marked read by it.
  const bool wasChanging = m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions;
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
  // The selection flag stays raised through the install, the rebuild and the row selection below.
  installLayout(std::move(layout));
  if (m_showingSearchResultSet)
    buildListForSearch();
  else
    setEntries(entriesForControllerArticles());
  // The kept article's row in the new entries, or NoRow when it is dead or unlisted.
  const int row = ZPHManagedObject::isLive(kept) ? m_model->rowForObjectID(kept->objectID()) : -1;
  m_layoutSwapSelectedArticleIndex = row >= 0 ? row : NoRow;
  // The news-items tab counts as selected: the layout's view is in place.
  if (m_showingSearchResultSet && m_currentSearchOperation)
    m_currentLayoutViewController->configureForSearchResults(m_currentSearchOperation->queryString());
  m_currentLayoutViewController->reloadDataWithScrollingToTop(true);
  // Assigned directly rather than through setSelectedArticles, so no signal fires and the flag
  // observer stays on the same article.
  m_selectedArticles = keptSelection;
  completeLayoutSwitchWithSelection(m_layoutSwapSelectedArticleIndex);
  // The new layout takes the focus only if the old one had it.
  if (hadFocus)
    m_currentLayoutViewController->moveFocusToArticleListAndSelectTopRowIfNeeded();
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = wasChanging;
  showOrHideOverallEmptyContentsViewAsNeeded();
}

void ZPHArticleListDelegate::completeLayoutSwitchWithSelection(qint64 index)
{
  // With NoRow there is nothing to select again; the selection is then emptied only if the layout
  // has no selected row either.
  recolor();
  // Selecting the row again does not mark it read.
  if (index != NoRow) {
    const bool wasChanging = m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions;
    m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
    m_currentLayoutViewController->selectRow(int(index), true);
    m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = wasChanging;
    m_layoutSwapSelectedArticleIndex = NoRow;
  } else if (m_currentLayoutViewController->selectedRow() < 0) {
    // With no row to select, the detail area shows its empty contents.
    setSelectedArticles({});
    m_currentLayoutViewController->showEmptyDetailContentView();
  }
}

// -------------------------------------------------------- empty contents

bool ZPHArticleListDelegate::overallEmptyContentsViewShown() const
{
  // True only when the stack's current widget is the overall empty view.
  return m_overallEmptyContentsViewController && m_contentStack &&
         m_contentStack->currentWidget() == m_overallEmptyContentsViewController->view();
}

void ZPHArticleListDelegate::showOrHideOverallEmptyContentsViewAsNeeded()
{
  if (!m_overallEmptyContentsViewController)
    return;
  ZPHEmptyContentsViewController* empty = m_overallEmptyContentsViewController.get();
  // The cases are checked in order and the first match wins. For example, a selected feed with 0
  // rows outside the loading state ends as configureForNoArticlesWithFeed, while the same feed
  // with 5 rows hides the empty view.
  const int n = m_model->rowCount();
  const ZPHRepresentedObject* first = m_feeds.isEmpty() ? nullptr : &m_feeds.first();
  CBNode* node = first ? (std::get_if<CBNode*>(first) ? *std::get_if<CBNode*>(first) : nullptr) : nullptr;
  CBTreeNodeRepresentedObject* object =
      first ? (std::get_if<CBTreeNodeRepresentedObject*>(first) ? *std::get_if<CBTreeNodeRepresentedObject*>(first)
                                                                : nullptr)
            : nullptr;
  const auto* smartFeed = dynamic_cast<const CBGlobalFeed*>(object);
  const auto* favorites = dynamic_cast<const ZPHGlobalFavoritesGroup*>(object);
  ZPHModel* model = ZPHModel::sharedModel();
  // NOLINTNEXTLINE(bugprone-branch-clone): no selection is said twice, before and after the smart feeds' cases
  if (model != nullptr && !model->hasFeedsOtherThanGlobalFeeds()) {
    empty->configureForNoSelection();
  } else if (m_showsLoadingState && first != nullptr) {
    empty->configureForLoadingWithName(namesOfFeeds());
  } else if (n == 0 && smartFeed != nullptr) {
    empty->configureForNoArticlesWithGlobalFeed(smartFeed);
  } else if (n == 0 && favorites != nullptr) {
    if (model != nullptr && model->hasFavoriteFeeds())
      empty->configureForNoArticlesInFavoriteFeeds();
    else
      empty->configureForNoFeedsInFavoriteFeeds();
  } else if (first == nullptr) {
    empty->configureForNoSelection();
  } else if (n == 0 && node != nullptr && ZPHManagedObject::isLive(node) && node->isFolder()) {
    empty->configureForNoArticlesSelectedWithFolder(static_cast<const CBFolder*>(node));
  } else if (n == 0 && node != nullptr && ZPHManagedObject::isLive(node)) {
    empty->configureForNoArticlesWithFeed(static_cast<CBFeed*>(node));
  } else {
    hideOverallEmptyContentsView();
    return;
  }
  showOverallEmptyContentsView();
}

void ZPHArticleListDelegate::showOverallEmptyContentsView()
{
  // Does nothing before setUp has built the stack and the empty view.
  if (!m_contentStack || !m_overallEmptyContentsViewController)
    return;
  m_overallEmptyContentsViewController->updateForWindowStateChange();
  // Focus inside the layout view would be left on a hidden widget, so in that case the source list
  // is asked to take it.
  const bool hadFocus = m_currentLayoutViewController && m_currentLayoutViewController->isViewLoaded() &&
                        QApplication::focusWidget() != nullptr &&
                        m_currentLayoutViewController->view()->isAncestorOf(QApplication::focusWidget());
  m_contentStack->setCurrentWidget(m_overallEmptyContentsViewController->view());
  if (hadFocus)
    Q_EMIT moveFocusToSourceListRequested();
}

void ZPHArticleListDelegate::hideOverallEmptyContentsView()
{
  // Shows the layout's view again.
  if (m_contentStack && m_currentLayoutViewController)
    m_contentStack->setCurrentWidget(m_currentLayoutViewController->view());
}

// --------------------------------------------------------- source list

void ZPHArticleListDelegate::sourcelistSelectionDidChange(const QList<ZPHRepresentedObject>& items)
{
  // The focus widget is captured before anything changes, so it can be given back below.
  QWidget* focus = QApplication::focusWidget();
  Q_EMIT articleListShowRequested(false);
  // Any search ends without reloading, because setFeeds reloads next.
  searchCanceledUpdatingArticles(false, false, true);
  QList<ZPHRepresentedObject> feeds;
  for (const ZPHRepresentedObject& item : items) {
    // Items holding a null pointer are dropped, whichever pointer type they hold.
    const bool empty = std::visit([](auto* pointer) { return pointer == nullptr; }, item);
    if (!empty)
      feeds.append(item);
  }
  setFeeds(feeds);
  if (m_searchWindowController)
    m_searchWindowController->setSelectedFeeds(m_feeds);
  invalidateUnreadCountsOfFeeds();
  // Focus is restored only within the content view's window, and only when it moved away during
  // the change.
  if (focus != nullptr && m_contentView && focus->window() == m_contentView->window() &&
      focus != QApplication::focusWidget())
    focus->setFocus(Qt::OtherFocusReason);
}

void ZPHArticleListDelegate::invalidateUnreadCountsOfFeeds()
{
  // Only live nodes are collected; represented objects such as the global feed are skipped.
  QList<ZPHManagedObjectID> objectIDs;
  for (const ZPHRepresentedObject& item : std::as_const(m_feeds)) {
    if (const auto* node = std::get_if<CBNode*>(&item); node != nullptr && ZPHManagedObject::isLive(*node))
      objectIDs.append((*node)->objectID());
  }
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  if (objectIDs.isEmpty() || delegate == nullptr)
    return;
  // Deferrable: the list's fetch queued next goes ahead of it.
  zph_addDeferrableMainThreadStoreBlock([objectIDs] {
    // Runs later, so objects are found again by ID in the main-thread context; nodes deleted
    // meanwhile are skipped.
    ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
    ZPHManagedObjectContext* main = delegate ? delegate->mainThreadManagedObjectContext() : nullptr;
    if (main == nullptr)
      return;
    for (ZPHManagedObject* object : main->existingObjectsWithIDs(objectIDs)) {
      if (auto* node = dynamic_cast<CBNode*>(object); node != nullptr && !node->isDeleted())
        node->setUnreadCountIsValid(false);
    }
  });
}

// ---------------------------------------------------------------- search

void ZPHArticleListDelegate::setCurrentSearchOperation(std::shared_ptr<ZPHSearchOperation> operation)
{
  // Shared ownership; searchCanceledUpdatingArticles releases it.
  m_currentSearchOperation = std::move(operation);
}

QString ZPHArticleListDelegate::highlightedSearchTerm() const
{
  return m_currentSearchOperation ? m_currentSearchOperation->queryString() : QString();
}

void ZPHArticleListDelegate::searchTypeChosen(int type)
{
  if (m_searchWindowController)
    m_searchWindowController->executeSearchWithType(type);
}

void ZPHArticleListDelegate::buildListForSearch()
{
  // The controller stops listing feeds and takes the search rows as they are; with no operation
  // the list is empty.
  m_articleListController->setFeedsAndFolders({});
  m_articleListController->setArticles(m_currentSearchOperation ? m_currentSearchOperation->searchResultRows()
                                                                : QList<ZPHArticleListRow>());
  const qsizetype count = m_articleListController->count();
  // Layouts with group headers put every result under one "Search:" heading; the others get one
  // entry per result.
  if (m_currentLayoutViewController && m_currentLayoutViewController->supportsGroupHeaders())
    setEntries(ZPHArticleListModel::entriesUnderHeader(count, tr("Search:")));
  else
    setEntries(ZPHArticleListModel::entriesForArticles(count));
  // An unconstrained search hides the source-list selection, since it does not limit the results.
  const bool constrained = m_currentSearchOperation && m_currentSearchOperation->isConstrainedToSelectedFeeds();
  Q_EMIT sourceListSelectionHiddenChanged(!constrained);
}

void ZPHArticleListDelegate::searchResultsObtained(std::shared_ptr<ZPHSearchOperation> operation)
{
  // A null operation, or no layout yet, leaves the list unchanged.
  if (!operation || !m_currentLayoutViewController)
    return;
  setCurrentSearchOperation(operation);
  m_showingSearchResultSet = true;
  // A navigation queued for the source-list selection does not apply to the results.
  m_navigationAfterUpdate = {};
  endLoadingState();
  Q_EMIT showingMultipleFeedsChanged();
  // Clearing the selection is the program's doing and marks nothing read.
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = true;
  buildListForSearch();
  m_currentLayoutViewController->selectRow(-1);
  setSelectedArticles({});
  m_changingSelectedArticlesProgrammaticallyAndShouldIgnoreMarkAsReadActions = false;
  m_currentLayoutViewController->configureForSearchResults(operation->queryString());
  hideOverallEmptyContentsView();
  announceSelectedArticles();
  Q_EMIT articleListShowRequested(true);
}

void ZPHArticleListDelegate::searchCanceledUpdatingArticles(bool updateArticles, bool changeFirstResponder,
                                                            bool clearingSearchField)
{
  // updateArticles reads the selection from the provider again and reloads it;
  // changeFirstResponder is passed on to the layout; clearingSearchField empties the search field
  // quietly.
  const bool wasSearching = m_showingSearchResultSet;
  m_showingSearchResultSet = false;
  m_currentSearchOperation.reset();
  if (clearingSearchField && m_searchWindowController)
    m_searchWindowController->clearSearchFieldQuietly();
  if (updateArticles) {
    if (m_sourceListSelectionProvider)
      m_feeds = sourceListSelection();
    updateArticlesShowingEmptyViewsIfNeeded();
  }
  // The source-list selection is shown again only if a search was being shown.
  if (wasSearching)
    Q_EMIT sourceListSelectionHiddenChanged(false);
  // The layout hears of the cancel only when a search was shown or the list is reloaded.
  if (m_currentLayoutViewController && (wasSearching || updateArticles))
    m_currentLayoutViewController->searchCanceled(changeFirstResponder);
}

// ------------------------------------------------------ the detail area

void ZPHArticleListDelegate::followMouseInDetailArea()
{
  // Qt::UniqueConnection keeps repeated calls, one for each installLayout, from connecting the
  // same pane twice.
  if (!m_currentLayoutViewController)
    return;
  // The detail pane reports the mouse over it.
  if (auto* pane = qobject_cast<ZPHArticleDetailPaneView*>(m_currentLayoutViewController->detailView()))
    connect(pane, &ZPHArticleDetailPaneView::mouseInViewChanged, this,
            &ZPHArticleListDelegate::mouseInDetailViewAreaChanged, Qt::UniqueConnection);
}

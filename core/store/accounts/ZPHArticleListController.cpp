/*
 * Builds the article list of a source-list selection on the store queue and keeps it current on
 * the main thread. updateArticles() captures the selection and settings into a Request, cancels
 * the older waiting operation and queues a high-priority block that runs Request::run in a
 * temporary context. The answer, and sometimes its first rows ahead of it, come back through
 * queued calls to requestDidFinish() and requestDidDeliverFirstRows(), which drop any answer whose
 * number is not m_pendingRequest. replaceRows() keeps m_rows, m_loaded and m_indexByID parallel.
 * Notification handlers patch read and bookmark states or remove deleted rows, and m_doomed keeps
 * deleted articles out of answers read before the deletion.
 */
#include "store/accounts/ZPHArticleListController.h"

#include "foundation/CBPrefs.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHLog.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHOperation.h"
#include "platform/ZPHOperationQueue.h"
#include "platform/ZPHUserDefaults.h"
#include "store/CBDataController.h"
#include "store/ZPHDeferrableStoreWork.h"
#include "store/accounts/CBGlobalFeed.h"
#include "store/accounts/ZPHGlobalFavoritesGroup.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHManagedObjectModel.h"
#include "store/operations/ZPHBatchDeletionOperation.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <optional>

// This is the same key that fetchRows() and sortRows() treat as the display date, so the default
// sort fetches no sortValue column.
const QString ZPHArticleListController::DefaultSortKey = QStringLiteral("dateForDisplay");

ZPHArticleListControllerDelegate::~ZPHArticleListControllerDelegate() = default;

namespace {

const QString DateForDisplayKey = QStringLiteral("dateForDisplay");
const QString MetadataReadKeyPath = QStringLiteral("metadata.read");
const QString MetadataFlaggedKeyPath = QStringLiteral("metadata.flagged");

// One entry per selected smart item; updateArticles() also maps every global feed type other than
// All Unread, Today and Favorites to Flagged.
enum class SmartKind { AllUnread, Today, Flagged, Favorites, FavoritesGroup };

// Answers a feed only when the item holds a CBNode pointer that is live and not a folder; the
// other variant alternatives and folders give nullptr.
CBFeed* liveFeed(const ZPHRepresentedObject& item)
{
  if (const auto* node = std::get_if<CBNode*>(&item)) {
    if (ZPHManagedObject::isLive(*node) && !(*node)->isFolder())
      return static_cast<CBFeed*>(*node);
  }
  return nullptr;
}

// The folder counterpart of liveFeed(): a live CBNode for which isFolder() is true.
CBFolder* liveFolder(const ZPHRepresentedObject& item)
{
  if (const auto* node = std::get_if<CBNode*>(&item)) {
    if (ZPHManagedObject::isLive(*node) && (*node)->isFolder())
      return static_cast<CBFolder*>(*node);
  }
  return nullptr;
}

// The store work a list fetch goes ahead of: a refresh's article savers and
// other deferrable work (zph_storeWorkMayWaitForTheUser()) and the recounts,
// queued below the normal priority. Everything else queued before it (the
// user's marks, deletions and moves above all) runs first, so the fetch reads
// what it wrote.
bool listFetchMayOvertake(const ZPHOperation& operation)
{
  // Operations below Normal priority may be overtaken even when they are not deferrable store
  // work.
  return zph_storeWorkMayWaitForTheUser(operation) || operation.queuePriority() < ZPHOperationQueuePriority::Normal;
}

// The sort value of a row, comparable.
QVariant sortValueOf(const ZPHArticleListRow& row, bool byDate)
{
  // Picks the same field that fetchRows() filled: dateForDisplay under the date key, sortValue
  // under any other key.
  return ZPHComparableValue(byDate ? QVariant(row.dateForDisplay) : row.sortValue);
}

void sortRows(QList<ZPHArticleListRow>* rows, const QString& sortKey, bool ascending)
{
  const bool byDate = sortKey == DateForDisplayKey;
  // A stable sort keeps the fetch order among equal values. The direction picks c < 0 or c > 0, so
  // two rows that compare equal (c == 0) are never swapped.
  std::stable_sort(rows->begin(), rows->end(), [&](const ZPHArticleListRow& a, const ZPHArticleListRow& b) {
    const int c = ZPHCompareValues(sortValueOf(a, byDate), sortValueOf(b, byDate));
    return ascending ? c < 0 : c > 0;
  });
}

}  // namespace

// What the main thread captured for one request.
struct ZPHArticleListController::Request {
  // Taken from m_lastRequest when the request is made; the answers carry it back so that the main
  // thread can drop superseded ones.
  quint64 number = 0;
  QString sortKey;
  bool ascending = false;
  bool hideRead = false;
  // Both favourites flags are true when their setting's integer is 0. Like hideRead, they are read
  // on the main thread when the request is made.
  bool allUnreadFavoritesOnly = false;
  bool todayFavoritesOnly = false;
  // URLs of the directly selected feeds. folderURLs holds the feeds found only inside selected
  // folders, and run() always reads those with the unread-only predicate.
  QStringList directURLs;
  QList<SmartKind> smart;
  QStringList folderURLs;
  // Articles to list even where no part matches them; run() adds them after the parts and
  // re-sorts.
  QList<ZPHManagedObjectID> kept;

  // All Unread ignores hideRead. Today combines both of its settings into four predicates. Flagged
  // and Favorites ignore hideRead, and the Favorites group honours it.
  ZPHPredicate smartPredicate(SmartKind kind, ZPHManagedObjectContext* context) const
  {
    switch (kind) {
      case SmartKind::AllUnread:
        return allUnreadFavoritesOnly ? CBDataArticle::predicateForUnreadArticlesInFavoriteFeedsWithMoc(context)
                                      : CBDataArticle::predicateForUnreadArticlesWithMoc(context);
      case SmartKind::Today: {
        std::optional<ZPHPredicate> predicate;
        if (todayFavoritesOnly)
          predicate = hideRead ? CBDataArticle::predicateForUnreadArticlesPublishedTodayInFavoriteFeedsWithMoc(context)
                               : CBDataArticle::predicateForArticlesPublishedTodayInFavoriteFeedsWithMoc(context);
        else
          predicate = hideRead ? CBDataArticle::predicateForUnreadArticlesPublishedTodayWithMoc(context)
                               : CBDataArticle::predicateForArticlesPublishedTodayWithMoc(context);
        return predicate.value_or(ZPHPredicate::falsePredicate());
      }
      case SmartKind::Flagged:
        return CBDataArticle::predicateForArticlesFlaggedWithMoc(context);
      case SmartKind::Favorites:
        return CBDataArticle::predicateForArticlesInFavoriteFeedsWithMoc(context);
      case SmartKind::FavoritesGroup:
        return hideRead ? CBDataArticle::predicateForUnreadArticlesInFavoriteFeedsWithMoc(context)
                        : CBDataArticle::predicateForArticlesInFavoriteFeedsWithMoc(context);
    }
    return ZPHPredicate::falsePredicate();
  }

  // Runs one statement sorted by this request's key and direction. run() passes a limit only for
  // the early first rows. An error is logged and the rows fetchRows() answered are still returned,
  // so the merge goes on.
  QList<ZPHArticleListRow> fetch(const ZPHPredicate& predicate, ZPHManagedObjectContext* context, int limit = 0) const
  {
    ZPHFetchRequest request(CBDataEntityNameArticle, predicate);
    request.sortDescriptors = {{sortKey, ascending}};
    request.fetchLimit = limit;
    ZPHError error;
    QList<ZPHArticleListRow> rows = ZPHArticleListController::fetchRows(context, request, &error);
    if (!error.isNull())
      qCWarning(zphStore) << "the article list could not be read:" << error.toString();
    return rows;
  }

  // Steps of the merge, on the store queue. When the first part holds more
  // than FirstRows articles (and nothing kept is added), its first rows go
  // to `firstRows` before the whole list is read: they are the list's first
  // rows whatever follows.
  QList<ZPHArticleListRow> run(ZPHManagedObjectContext* context,
                               const std::function<void(QList<ZPHArticleListRow>)>& firstRows = {}) const
  {
    // Parts come in a fixed order: direct feeds, then the smart kinds in selection order, then
    // folder feeds. Rows are concatenated part by part, each part sorted within itself. The whole
    // list is re-sorted only when kept articles are appended.
    std::vector<ZPHPredicate> parts;
    if (!directURLs.isEmpty()) {
      parts.push_back(hideRead ? CBDataArticle::predicateForUnreadArticlesForFeedsWithURLs(directURLs, context)
                               : CBDataArticle::predicateForArticlesForFeedsWithURLs(directURLs, context));
    }
    for (const SmartKind kind : smart) parts.push_back(smartPredicate(kind, context));
    if (!folderURLs.isEmpty())
      parts.push_back(CBDataArticle::predicateForUnreadArticlesForFeedsWithURLs(folderURLs, context));
    // Kept articles could sort in anywhere, so nothing goes early when there are any. Asking for
    // FirstRows + 1 = 201 rows shows whether the first part is longer than 200: with 201 rows the
    // first 200 go out; with 150, nothing is sent early.
    if (firstRows && !parts.empty() && kept.isEmpty()) {
      QList<ZPHArticleListRow> first = fetch(parts.front(), context, FirstRows + 1);
      if (first.size() > FirstRows) {
        first.resize(FirstRows);
        firstRows(std::move(first));
      }
    }

    QList<ZPHArticleListRow> rows;
    QSet<ZPHManagedObjectID> listed;
    const auto append = [&](QList<ZPHArticleListRow> part) {
      // One part needs no weeding (a fetch names each article once).
      if (parts.size() == 1 && kept.isEmpty()) {
        // Taken whole, so listed stays empty. That is harmless because this path needs kept to be
        // empty, and kept is the only later reader of listed.
        rows = std::move(part);
        return;
      }
      for (const ZPHArticleListRow& row : part) {
        if (!listed.contains(row.objectID)) {
          listed.insert(row.objectID);
          rows.append(row);
        }
      }
    };
    // The merge keeps an article's first occurrence, so an article in several parts sits where its
    // earliest part puts it.
    for (const ZPHPredicate& part : parts) append(fetch(part, context));

    // The kept articles that no part listed are loaded in the temporary context.
    QList<ZPHManagedObjectID> missing;
    for (const ZPHManagedObjectID& objectID : kept) {
      if (!listed.contains(objectID))
        missing.append(objectID);
    }
    if (missing.isEmpty())
      return rows;
    bool appended = false;
    const ZPHEntityDescription* article = context->persistentStore()->model()->entity(CBDataEntityNameArticle);
    for (ZPHManagedObject* object : context->existingObjectsWithIDs(missing)) {
      // Skips deleted objects, objects whose entity is not the article entity or a kind of it, and
      // identifiers named twice in kept.
      if (object->isDeleted() || !object->entity()->isKindOfEntity(article) || listed.contains(object->objectID()))
        continue;
      const auto* found = static_cast<const CBDataArticle*>(object);
      ZPHArticleListRow row;
      row.objectID = found->objectID();
      row.dateForDisplay = found->dateForDisplay();
      row.read = found->read();
      row.flagged = found->flagged();
      // Filled only for a non-date key, as fetchRows() does, so sortRows() compares like with
      // like.
      if (sortKey != DateForDisplayKey)
        row.sortValue = found->valueForKeyPath(sortKey);
      listed.insert(row.objectID);
      rows.append(std::move(row));
      appended = true;
    }
    // Puts the appended kept rows in their place. For example, when sorting descending by date, a
    // kept article older than every listed one ends up last.
    if (appended)
      sortRows(&rows, sortKey, ascending);
    return rows;
  }
};

// Starts with the default sort key and observes four notifications delivered on the main thread.
// The tokens are held in m_observers for the controller's lifetime.
ZPHArticleListController::ZPHArticleListController(QObject* parent) : QObject(parent), m_sortKey(DefaultSortKey)
{
  ZPHNotificationCenter& center = ZPHNotificationCenter::defaultCenter();
  using D = ZPHNotificationCenter::Delivery;
  m_observers.push_back(center.addObserver(
      ZPHWillDeleteCoreDataObjectsInBackgroundNotification, QVariant(), this,
      [this](const ZPHNotification& notification) {
        willDeleteCoreDataObjectsInBackground(
            notification.userInfo.value(ZPHManagedObjectObjectIDsKey).value<QList<ZPHManagedObjectID>>());
      },
      D::MainThread));
  m_observers.push_back(center.addObserver(
      CBDataArticleReadStatusDidChangeNotification, QVariant(), this,
      [this](const ZPHNotification& notification) { readStateDidChange(notification); }, D::MainThread));
  m_observers.push_back(center.addObserver(
      CBMultipleArticlesDidChangeReadStatusNotification, QVariant(), this,
      [this](const ZPHNotification& notification) { multipleReadStatesDidChange(notification); }, D::MainThread));
  m_observers.push_back(center.addObserver(
      CBDataArticleFlaggedStatusDidChangeNotification, QVariant(), this,
      [this](const ZPHNotification& notification) { flaggedStateDidChange(notification); }, D::MainThread));
}

// Cancels a request that has not started. An answer already posted is dropped by the QPointer
// checks in the queued calls.
ZPHArticleListController::~ZPHArticleListController() { cancelPendingOperation(); }

void ZPHArticleListController::cancelPendingOperation()
{
  // A superseded request that has not started would only be thrown away.
  if (const std::shared_ptr<ZPHOperation> superseded = m_pendingOperation.lock())
    superseded->cancel();
  // Reset even when the operation has finished, so a later cancel never reaches it.
  m_pendingOperation.reset();
}

// Null when there is no shared delegate; loadArticles() and refreshStatesFromArticles() then do
// nothing.
ZPHManagedObjectContext* ZPHArticleListController::mainContext() const
{
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  return delegate ? delegate->mainThreadManagedObjectContext() : nullptr;
}

// Keeps every item that is not a node (smart feeds, groups) and every non-null node that is not a
// folder. Liveness is not checked here.
QList<ZPHRepresentedObject> ZPHArticleListController::addFeedsToArray(
    const QList<ZPHRepresentedObject>& feedsAndFolders)
{
  QList<ZPHRepresentedObject> items;
  for (const ZPHRepresentedObject& item : feedsAndFolders) {
    const auto* node = std::get_if<CBNode*>(&item);
    if (node == nullptr || (*node != nullptr && !(*node)->isFolder()))
      items.append(item);
  }
  return items;
}

// Flattens only live folders; feeds and other items add nothing.
QList<CBFeed*> ZPHArticleListController::addFeedsFromFoldersToArray(const QList<ZPHRepresentedObject>& feedsAndFolders)
{
  QList<CBFeed*> feeds;
  for (const ZPHRepresentedObject& item : feedsAndFolders) {
    if (CBFolder* folder = liveFolder(item))
      feeds.append(folder->allDescendantsThatAreFeeds());
  }
  return feeds;
}

// Works in item order: a live feed adds itself and a live folder adds its descendant feeds.
// Duplicates stay; updateArticles() weeds them with its handled set.
QList<CBFeed*> ZPHArticleListController::addAllFeedsFromFeedsAndFolders(
    const QList<ZPHRepresentedObject>& feedsAndFolders)
{
  QList<CBFeed*> feeds;
  for (const ZPHRepresentedObject& item : feedsAndFolders) {
    if (CBFeed* feed = liveFeed(item))
      feeds.append(feed);
    else if (CBFolder* folder = liveFolder(item))
      feeds.append(folder->allDescendantsThatAreFeeds());
  }
  return feeds;
}

QList<ZPHArticleListRow> ZPHArticleListController::fetchRows(ZPHManagedObjectContext* context,
                                                             const ZPHFetchRequest& request, ZPHError* error)
{
  // fetchRows() reads columns 0 to 2 in this order. A non-date sort key such as "title" becomes a
  // fourth column, read as column 3.
  QStringList keyPaths{DateForDisplayKey, MetadataReadKeyPath, MetadataFlaggedKeyPath};
  // A request without sort descriptors is treated as sorted by the display date.
  const QString sortKey =
      request.sortDescriptors.isEmpty() ? DateForDisplayKey : request.sortDescriptors.first().keyPath;
  const bool byDate = sortKey == DateForDisplayKey;
  if (!byDate)
    keyPaths.append(sortKey);
  const ZPHObjectIDsWithValues found = context->executeFetchRequestForObjectIDsWithValues(request, keyPaths, error);
  QList<ZPHArticleListRow> rows;
  rows.reserve(found.objectIDs.size());
  for (qsizetype i = 0; i < found.objectIDs.size(); ++i) {
    ZPHArticleListRow row;
    row.objectID = found.objectIDs.at(i);
    row.dateForDisplay = found.value(i, 0).toDateTime();
    row.read = found.value(i, 1).toBool();
    row.flagged = found.value(i, 2).toBool();
    if (!byDate)
      row.sortValue = found.value(i, 3);
    rows.append(std::move(row));
  }
  return rows;
}

QList<ZPHManagedObjectID> ZPHArticleListController::objectIDsOfRows(const QList<ZPHArticleListRow>& rows)
{
  QList<ZPHManagedObjectID> objectIDs;
  objectIDs.reserve(rows.size());
  for (const ZPHArticleListRow& row : rows) objectIDs.append(row.objectID);
  return objectIDs;
}

void ZPHArticleListController::updateArticles(const QList<ZPHManagedObjectID>& articlesToKeep)
{
  ZPH_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<Request>();
  // Pre-increment makes the first request 1, so m_pendingRequest can use 0 for "none awaited".
  request->number = ++m_lastRequest;
  request->sortKey = m_sortKey;
  request->ascending = m_sortAscending;
  ZPHUserDefaults& defaults = ZPHUserDefaults::standardUserDefaults();
  request->hideRead = defaults.boolForKey(ZPHHideReadArticles);
  request->allUnreadFavoritesOnly = defaults.integerForKey(ZPHAllUnreadFeedsSelection) == 0;
  request->todayFavoritesOnly = defaults.integerForKey(ZPHTodayFeedSelection) == 0;
  request->kept = articlesToKeep;

  // Steps 1 to 3 as the main thread sees the selection: direct feeds, the
  // smart feeds and the Favorites group, then the feeds inside folders that
  // were not handled already.
  QSet<const CBFeed*> handled;
  // Feeds with an empty URL are skipped. The handled set stops a feed selected twice, or again
  // inside a selected folder, from being read twice.
  for (const ZPHRepresentedObject& item : std::as_const(m_feedsAndFolders)) {
    if (CBFeed* feed = liveFeed(item)) {
      const QString url = feed->url();
      if (!url.isEmpty() && !handled.contains(feed)) {
        handled.insert(feed);
        request->directURLs.append(url);
      }
    }
  }
  // Nodes are skipped here because only CBTreeNodeRepresentedObject items can be smart feeds or
  // the Favorites group.
  for (const ZPHRepresentedObject& item : std::as_const(m_feedsAndFolders)) {
    const auto* object = std::get_if<CBTreeNodeRepresentedObject*>(&item);
    if (object == nullptr || *object == nullptr)
      continue;
    if (const auto* smartFeed = dynamic_cast<const CBGlobalFeed*>(*object)) {
      switch (smartFeed->globalFeedType()) {
        case CBGlobalFeedTypeAllUnread:
          request->smart.append(SmartKind::AllUnread);
          break;
        case CBGlobalFeedTypeToday:
          request->smart.append(SmartKind::Today);
          break;
        case CBGlobalFeedTypeFavorites:
          request->smart.append(SmartKind::Favorites);
          break;
        default:
          request->smart.append(SmartKind::Flagged);
          break;
      }
    } else if (dynamic_cast<const ZPHGlobalFavoritesGroup*>(*object) != nullptr) {
      request->smart.append(SmartKind::FavoritesGroup);
    }
  }
  // Skips folder feeds that are dead or already handled. The handled insert also weeds a feed that
  // lies in two selected folders.
  for (CBFeed* feed : addFeedsFromFoldersToArray(m_feedsAndFolders)) {
    if (!ZPHManagedObject::isLive(feed) || handled.contains(feed))
      continue;
    handled.insert(feed);
    if (!feed->url().isEmpty())
      request->folderURLs.append(feed->url());
  }

  // The old operation is cancelled before the new number becomes the awaited one.
  // m_pendingFeedsAndFolders is what m_rowsFeedsAndFolders becomes when rows of this request
  // arrive.
  cancelPendingOperation();
  m_pendingRequest = request->number;
  m_pendingFeedsAndFolders = m_feedsAndFolders;

  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  // With no delegate, or nothing to read, an empty answer is posted. The delegate hears of it
  // after updateArticles() returns, and the number check in requestDidFinish() still applies.
  if (delegate == nullptr || (request->directURLs.isEmpty() && request->smart.isEmpty() &&
                              request->folderURLs.isEmpty() && request->kept.isEmpty())) {
    // Nothing to look for: the answer is the empty list, on a later turn as
    // any other.
    QMetaObject::invokeMethod(
        this, [this, number = request->number] { requestDidFinish(number, {}); }, Qt::QueuedConnection);
    return;
  }
  QPointer<ZPHArticleListController> self(this);
  // The shared Request lives as long as the block, and the controller is reached only through the
  // QPointer.
  auto operation = std::make_shared<ZPHBlockOperation>([self, request] {
    ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
    // A fresh temporary context per run, released before the answer is posted. Without one, the
    // empty rows are still answered, which ends the wait.
    std::shared_ptr<ZPHManagedObjectContext> context = delegate ? delegate->temporaryManagedObjectContext() : nullptr;
    QList<ZPHArticleListRow> rows;
    // Posts the early rows to the main thread. The QPointer is checked both before posting and
    // when the call runs.
    const auto firstRows = [self, number = request->number](QList<ZPHArticleListRow> first) {
      if (ZPHArticleListController* target = self.data()) {
        QMetaObject::invokeMethod(
            target,
            [self, number, first = std::move(first)]() mutable {
              if (self)
                self->requestDidDeliverFirstRows(number, std::move(first));
            },
            Qt::QueuedConnection);
      }
    };
    if (context != nullptr)
      rows = request->run(context.get(), firstRows);
    context.reset();
    // The controller may be gone by now; the answer is then dropped.
    ZPHArticleListController* target = self.data();
    if (target == nullptr)
      return;
    QMetaObject::invokeMethod(
        target,
        [self, number = request->number, rows = std::move(rows)]() mutable {
          if (self)
            self->requestDidFinish(number, std::move(rows));
        },
        Qt::QueuedConnection);
  });
  // High priority among queued work, plus the overtaking rule below, lets the fetch go ahead of
  // the deferrable work.
  operation->setQueuePriority(ZPHOperationQueuePriority::High);
  m_pendingOperation = operation;
  // Without a data controller the operation is queued plainly and overtakes nothing.
  if (CBDataController* data = delegate->dataController())
    data->addCoreDataQueueOperationOvertaking(std::move(operation), listFetchMayOvertake);
  else
    delegate->addCoreDataQueueOperation(std::move(operation));
}

void ZPHArticleListController::clearArticles()
{
  ZPH_ASSERT_MAIN_THREAD();
  // The awaited request stays pending. Resetting the optional makes listsFeedsAndFolders() false
  // until rows arrive again.
  replaceRows({});
  m_rowsFeedsAndFolders.reset();
}

void ZPHArticleListController::requestDidFinish(quint64 request, QList<ZPHArticleListRow> rows)
{
  // Zero, or any number below the newest, means the answer was superseded.
  if (request != m_pendingRequest)
    return;  // superseded
  m_pendingRequest = 0;
  m_pendingOperation.reset();
  m_rowsFeedsAndFolders = m_pendingFeedsAndFolders;
  if (!m_doomed.isEmpty()) {
    // Only answers of requests made up to the deletion's notice are filtered. For example, a
    // deletion arriving with requests up to 7 made filters answer 7, while answer 8 was asked for
    // afterwards, so it clears the set.
    if (request <= m_doomedUntilRequest) {
      rows.removeIf([this](const ZPHArticleListRow& row) { return m_doomed.contains(row.objectID); });
    } else {
      m_doomed.clear();
    }
  }
  replaceRows(std::move(rows));
  if (m_delegate)
    m_delegate->articleListControllerDidUpdateArticles(this);
}

void ZPHArticleListController::requestDidDeliverFirstRows(quint64 request, QList<ZPHArticleListRow> rows)
{
  // Keeps the request pending; requestDidFinish() still delivers the whole list under the same
  // number.
  if (request != m_pendingRequest || !m_doomed.isEmpty())
    return;  // superseded, or rows may be on their way out: the whole list tells
  replaceRows(std::move(rows));
  m_rowsFeedsAndFolders = m_pendingFeedsAndFolders;
  if (m_delegate)
    m_delegate->articleListControllerDidReceiveFirstArticles(this);
}

void ZPHArticleListController::setArticles(const QList<ZPHArticleListRow>& rows)
{
  // Setting the number to 0 makes any answer already posted count as superseded.
  cancelPendingOperation();
  m_pendingRequest = 0;
  replaceRows(rows);
  m_rowsFeedsAndFolders = m_feedsAndFolders;
}

// The rows can be in any order: loaded articles carry over by identifier, not by index. For
// example, an article loaded at row 3 that lands at row 0 stays loaded.
void ZPHArticleListController::replaceRows(QList<ZPHArticleListRow> rows)
{
  // Articles already loaded stay loaded.
  QHash<ZPHManagedObjectID, CBDataArticle*> loaded;
  for (size_t i = 0; i < m_loaded.size(); ++i) {
    if (m_loaded[i] != nullptr)
      loaded.insert(m_rows.at(qsizetype(i)).objectID, m_loaded[i]);
  }
  m_rows = std::move(rows);
  // m_loaded must stay as long as m_rows; every other method indexes both with the same index.
  m_loaded.assign(size_t(m_rows.size()), nullptr);
  if (!loaded.isEmpty()) {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
      CBDataArticle* article = loaded.value(m_rows.at(i).objectID);
      // Articles that are no longer live are dropped and reload on demand.
      if (ZPHManagedObject::isLive(article))
        m_loaded[size_t(i)] = article;
    }
  }
  rebuildIndex();
}

// Must run after every change to m_rows. If an identifier appears twice, the later index wins
// because insert overwrites.
void ZPHArticleListController::rebuildIndex()
{
  m_indexByID.clear();
  m_indexByID.reserve(m_rows.size());
  for (qsizetype i = 0; i < m_rows.size(); ++i) m_indexByID.insert(m_rows.at(i).objectID, i);
}

qsizetype ZPHArticleListController::indexOfFirstUnreadArticle() const
{
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    const CBDataArticle* article = m_loaded[size_t(i)];
    // Prefers the loaded article's current state; otherwise uses the state fetched with the row.
    if (ZPHManagedObject::isLive(article) ? !article->read() : !m_rows.at(i).read)
      return i;
  }
  return -1;
}

CBDataArticle* ZPHArticleListController::firstUnreadArticle()
{
  const qsizetype index = indexOfFirstUnreadArticle();
  // May load that row's article in the main context.
  return index < 0 ? nullptr : articleAtIndex(index);
}

void ZPHArticleListController::loadArticles(qsizetype from, qsizetype to)
{
  // The range is clamped to the list, so from >= to loads nothing. Deleted objects are skipped
  // below and their rows stay unloaded.
  from = qMax<qsizetype>(0, from);
  to = qMin(to, m_rows.size());
  QList<ZPHManagedObjectID> wanted;
  for (qsizetype i = from; i < to; ++i) {
    if (m_loaded[size_t(i)] == nullptr)
      wanted.append(m_rows.at(i).objectID);
  }
  ZPHManagedObjectContext* context = mainContext();
  if (wanted.isEmpty() || context == nullptr)
    return;
  QHash<ZPHManagedObjectID, CBDataArticle*> found;
  QList<ZPHManagedObjectID> metadata;
  for (ZPHManagedObject* object : context->existingObjectsWithIDs(wanted)) {
    if (object->isDeleted())
      continue;
    auto* article = static_cast<CBDataArticle*>(object);
    found.insert(article->objectID(), article);
    const ZPHManagedObjectID metadataID = article->metadataObjectID();
    if (!metadataID.isNull())
      metadata.append(metadataID);
  }
  // The read and bookmark records in one more statement.
  if (!metadata.isEmpty())
    context->existingObjectsWithIDs(metadata);
  // Only newly loaded rows take their read and bookmark states from the article; rows loaded
  // earlier are left as they are.
  for (qsizetype i = from; i < to; ++i) {
    if (m_loaded[size_t(i)] != nullptr)
      continue;
    CBDataArticle* article = found.value(m_rows.at(i).objectID);
    if (article == nullptr)
      continue;
    m_loaded[size_t(i)] = article;
    ZPHArticleListRow& row = m_rows[i];
    row.read = article->read();
    row.flagged = article->flagged();
  }
}

CBDataArticle* ZPHArticleListController::articleAtIndex(qsizetype index)
{
  if (index < 0 || index >= m_rows.size())
    return nullptr;
  // Loads only this one row when it is missing.
  if (m_loaded[size_t(index)] == nullptr)
    loadArticles(index, index + 1);
  CBDataArticle* article = m_loaded[size_t(index)];
  return ZPHManagedObject::isLive(article) ? article : nullptr;
}

CBDataArticle* ZPHArticleListController::loadedArticleAtIndex(qsizetype index) const
{
  if (index < 0 || index >= m_rows.size())
    return nullptr;
  CBDataArticle* article = m_loaded[size_t(index)];
  return ZPHManagedObject::isLive(article) ? article : nullptr;
}

void ZPHArticleListController::willDeleteCoreDataObjectsInBackground(const QList<ZPHManagedObjectID>& objectIDs)
{
  ZPH_ASSERT_MAIN_THREAD();
  if (objectIDs.isEmpty())
    return;
  // Answers of requests made until now may have been read before the
  // deletion: they leave these out.
  if (m_pendingRequest != 0) {
    // Only while a request is awaited. Every request made so far may have been read before the
    // deletion, so m_doomedUntilRequest covers up to m_lastRequest.
    for (const ZPHManagedObjectID& objectID : objectIDs) m_doomed.insert(objectID);
    m_doomedUntilRequest = m_lastRequest;
  }
  // Only the identifiers that are listed now matter; others return without telling the delegate.
  QSet<ZPHManagedObjectID> doomed;
  for (const ZPHManagedObjectID& objectID : objectIDs) {
    if (m_indexByID.contains(objectID))
      doomed.insert(objectID);
  }
  if (doomed.isEmpty())
    return;
  QList<ZPHArticleListRow> rows;
  std::vector<CBDataArticle*> loaded;
  rows.reserve(m_rows.size() - doomed.size());
  loaded.reserve(size_t(m_rows.size() - doomed.size()));
  QList<ZPHManagedObjectID> removed;
  // Rebuilds rows and m_loaded together, keeping order, so the two stay parallel before
  // rebuildIndex().
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    if (doomed.contains(m_rows.at(i).objectID)) {
      removed.append(m_rows.at(i).objectID);
      continue;
    }
    rows.append(m_rows.at(i));
    loaded.push_back(m_loaded[size_t(i)]);
  }
  m_rows = std::move(rows);
  m_loaded = std::move(loaded);
  rebuildIndex();
  if (m_delegate)
    m_delegate->articleListControllerDidRemoveArticles(this, removed);
}

void ZPHArticleListController::readStateDidChange(const ZPHNotification& notification)
{
  // Here the notification's object is a managed object, and a dead one counts as unread.
  const ZPHManagedObject* object = notification.object.value<ZPHManagedObject*>();
  if (object == nullptr)
    return;
  const qsizetype index = indexOfArticle(object->objectID());
  if (index < 0)
    return;
  const bool read = ZPHManagedObject::isLive(object) && static_cast<const CBDataArticle*>(object)->read();
  if (m_rows.at(index).read != read) {
    m_rows[index].read = read;
    tellStatesChanged({index});
  } else if (m_loaded[size_t(index)] != nullptr) {
    tellStatesChanged({index});  // the loaded article changed already
  }
}

void ZPHArticleListController::multipleReadStatesDidChange(const ZPHNotification& notification)
{
  QList<qsizetype> indexes;
  for (const QVariant& value : notification.userInfo.value(ZPHArticlesKey).toList()) {
    const qsizetype index = indexOfArticle(value.value<ZPHManagedObjectID>());
    if (index >= 0)
      indexes.append(index);
  }
  if (indexes.isEmpty())
    return;
  const QVariant state = notification.userInfo.value(CBDataArticleReadKey);
  // A state in userInfo applies to every listed row at once; without one, each row is reloaded
  // from its article.
  if (state.isValid()) {
    const bool read = state.toBool();
    for (const qsizetype index : std::as_const(indexes)) m_rows[index].read = read;
    tellStatesChanged(indexes);
    return;
  }
  tellStatesChanged(refreshStatesFromArticles(indexes));
}

void ZPHArticleListController::flaggedStateDidChange(const ZPHNotification& notification)
{
  // Here the notification's object is an identifier, not a managed object as with the read state.
  const qsizetype index = indexOfArticle(notification.object.value<ZPHManagedObjectID>());
  if (index < 0)
    return;
  const QVariant state = notification.userInfo.value(CBDataArticleFlaggedKey);
  if (state.isValid()) {
    m_rows[index].flagged = state.toBool();
    tellStatesChanged({index});
    return;
  }
  tellStatesChanged(refreshStatesFromArticles({index}));
}

// Loads the missing articles, and their metadata records, in two statements. Each index whose
// article is live is answered after its row's states are copied from the article.
QList<qsizetype> ZPHArticleListController::refreshStatesFromArticles(const QList<qsizetype>& indexes)
{
  ZPHManagedObjectContext* context = mainContext();
  if (context == nullptr)
    return {};
  QList<ZPHManagedObjectID> wanted;
  for (const qsizetype index : indexes) {
    if (m_loaded[size_t(index)] == nullptr)
      wanted.append(m_rows.at(index).objectID);
  }
  QHash<ZPHManagedObjectID, CBDataArticle*> found;
  if (!wanted.isEmpty()) {
    QList<ZPHManagedObjectID> metadata;
    for (ZPHManagedObject* object : context->existingObjectsWithIDs(wanted)) {
      auto* article = static_cast<CBDataArticle*>(object);
      found.insert(article->objectID(), article);
      if (!article->metadataObjectID().isNull())
        metadata.append(article->metadataObjectID());
    }
    if (!metadata.isEmpty())
      context->existingObjectsWithIDs(metadata);
  }
  QList<qsizetype> changed;
  for (const qsizetype index : indexes) {
    CBDataArticle* article = m_loaded[size_t(index)];
    if (article == nullptr) {
      article = found.value(m_rows.at(index).objectID);
      m_loaded[size_t(index)] = article;
    }
    if (!ZPHManagedObject::isLive(article))
      continue;
    ZPHArticleListRow& row = m_rows[index];
    row.read = article->read();
    row.flagged = article->flagged();
    changed.append(index);
  }
  return changed;
}

void ZPHArticleListController::tellStatesChanged(QList<qsizetype> indexes)
{
  if (indexes.isEmpty() || m_delegate == nullptr)
    return;
  // Sorting and removing duplicates give the delegate ascending, unique indexes; for example {5,
  // 2, 5} becomes {2, 5}.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  m_delegate->articleListControllerDidChangeStates(this, indexes);
}

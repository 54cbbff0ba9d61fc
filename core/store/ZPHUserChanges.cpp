#include "store/ZPHUserChanges.h"

#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHLog.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/CBCoreDataUtilities.h"
#include "store/CBDataController.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataArticleContent.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBNode.h"
#include "store/graph/ZPHFetchRequest.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHPersistentStore.h"
#include "store/operations/ZPHBatchDeletionOperation.h"
#include "store/operations/ZPHDeleteMarkedArticlesOperation.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStorageInfo>

#include <algorithm>

const QString ZPHUserChangesWrittenNotification = QStringLiteral("ZPHUserChangesWrittenNotification");

namespace {

// The user's changes context, asked on its own thread (the only one that
// sets it): marked so in its user info.
bool isMine(ZPHManagedObjectContext* context)
{
  return !context->isMainContext() && CBContextKeepsUnsavedChanges(context);
}

ZPHManagedObjectContext* mainContextOnMainThread()
{
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  return delegate ? delegate->mainThreadManagedObjectContext() : nullptr;
}

}  // namespace

ZPHUserChanges::ZPHUserChanges(CBDataController* controller) : m_controller(controller)
{
  m_checkTimer.setSingleShot(true);
  connect(&m_checkTimer, &QTimer::timeout, this, [this] {
    if (hasWaitingChanges())
      m_controller->addCoreDataQueueBlock([this] { checkOnStoreQueue(false); }, {});
  });
}

ZPHUserChanges::~ZPHUserChanges()
{
  m_checkTimer.stop();
  m_context.reset();
}

ZPHManagedObjectContext* ZPHUserChanges::context()
{
  if (!m_context) {
    m_context = m_controller->temporaryManagedObjectContext();
    if (m_context)
      m_context->userInfo().insert(CBContextKeepsUnsavedChangesKey, true);
  }
  Q_ASSERT_X(!m_context || m_context->isOnOwningThread(), Q_FUNC_INFO,
             "the user's changes are made on the store queue");
  return m_context.get();
}

void ZPHUserChanges::perform(const std::function<void(ZPHManagedObjectContext*)>& change,
                             const std::function<void()>& whenRefused)
{
  ZPHManagedObjectContext* changes = context();
  if (changes == nullptr)
    return;
  // Nothing waits: a fresh start, with nothing read before by an earlier
  // change (nor a page noted for changes written or undone since).
  const bool outermost = changes->openChangeRecord() == 0;
  if (!changes->hasChanges()) {
    changes->reset();
    m_whenRefused.clear();
    m_pagesOfDeletedArticles.clear();
    m_tookArticlesAlong = false;
  } else if (outermost) {
    completeWaitingRemovals();  // this change may write what waits
  }
  // A change of its own, undone alone if the store refuses it.
  if (outermost) {
    const ZPHManagedObjectContext::ChangeRecordID record = changes->beginChangeRecord();
    if (whenRefused)
      m_whenRefused.insert(record, whenRefused);
  }
  change(changes);
  if (outermost)
    changes->endChangeRecord();
  if (changes->hasChanges()) {
    m_storeQueueWaits = true;  // not saved: it waits like a change the disk did not take
    notePagesOfDeletedArticles();
  } else if (outermost) {
    changes->resetDestroyingObjectsInBackground();
    m_whenRefused.clear();
  }
}

ZPHUserChanges::Outcome ZPHUserChanges::save()
{
  ZPHManagedObjectContext* changes = context();
  if (changes == nullptr || !changes->hasChanges())
    return Outcome::Written;
  if (CBSaveManagedObjectContext(changes))
    return Outcome::Written;
  // The change being made was refused (and undone), whatever became of the
  // others.
  if (changes->openChangeRecordWasUndone())
    return Outcome::Refused;
  return changes->hasChanges() ? Outcome::Kept : Outcome::Refused;
}

void ZPHUserChanges::keepAndShow()
{
  if (!m_context || !m_context->hasChanges())
    return;
  m_storeQueueWaits = true;
  showInMainContext();
}

bool ZPHUserChanges::writeWaitingChanges()
{
  if (!m_context || !m_context->hasChanges()) {
    m_storeQueueWaits = false;
    return true;
  }
  const bool tookArticlesAlong = completeWaitingRemovals();
  m_writingAgain = true;
  const Outcome outcome = save();
  m_writingAgain = false;
  if (outcome == Outcome::Written) {
    qCInfo(zphStore) << "the user's changes that waited for the disk are written";
    m_context->resetDestroyingObjectsInBackground();
  } else if (outcome == Outcome::Kept && tookArticlesAlong) {
    showInMainContext();  // the articles taken along show as gone too
  }
  return outcome != Outcome::Kept;
}

void ZPHUserChanges::saveWentThrough(ZPHManagedObjectContext* context)
{
  const bool mine = isMine(context);
  if (!mine && !context->isMainContext())
    return;
  // Written: the main context has merged it (before what follows) and shows
  // the store again.
  bool waitedAndWritten = false;
  if (mine && !context->hasChanges() && m_storeQueueWaits.exchange(false)) {
    stopShowingInMainContext();
    purgeNotedPages();
    waitedAndWritten = true;
  }
  if (context->isMainContext() && !context->hasChanges() && m_mainContextWaits.exchange(false))
    waitedAndWritten = true;
  if (waitedAndWritten)
    recountOnMainThread();
  {
    QMutexLocker locker(&m_paceMutex);
    m_pauseMs = RetryCheckMs;
    m_freeBytesAtFailure = -1;
  }
  if (m_failedSinceUsersSave.exchange(false))
    ZPHNotificationCenter::defaultCenter().postOnMainThread(ZPHUserChangesWrittenNotification);
  // The disk took this write: what else waits goes now.
  if (hasWaitingChanges())
    writeSoon();
}

void ZPHUserChanges::saveDidNotGoThrough(ZPHManagedObjectContext* context, const ZPHError& error)
{
  m_failedSinceUsersSave = true;
  const bool mine = isMine(context);
  if (!mine && !context->isMainContext())
    return;  // the program's own write: made again later
  if (mine)
    m_storeQueueWaits = true;
  else
    m_mainContextWaits = true;
  // Measured off the main thread only (a disk that does not answer must not
  // hold the window); otherwise the room measured before stands (the check
  // that tried this write measured it), or the next check measures it.
  const qint64 free = ZPHMainThread::isMainThread() ? -1 : freeBytesOfTheStoresDisk();
  {
    QMutexLocker locker(&m_paceMutex);
    m_diskWasFull = error.domain() == ZPHObjectGraphErrorDomain && error.code() == ZPHObjectGraphDiskFullError;
    if (free >= 0)
      m_freeBytesAtFailure = free;
    m_sinceAttempt.start();
  }
  // (The user's changes context is saved on the store queue only, which
  // alone reads m_writingAgain.)
  if (mine && !m_writingAgain)
    showInMainContext();
  scheduleCheck();
}

void ZPHUserChanges::willRollBack(ZPHManagedObjectContext* context)
{
  if (context->isMainContext()) {
    m_mainContextWaits = false;
    return;
  }
  if (!isMine(context))
    return;
  m_storeQueueWaits = false;
  // Every change in it is undone: no article it deleted goes.
  m_pagesOfDeletedArticles.clear();
  m_tookArticlesAlong = false;
  const QHash<ZPHManagedObjectContext::ChangeRecordID, std::function<void()>> refused = std::move(m_whenRefused);
  m_whenRefused.clear();
  for (const std::function<void()>& whenRefused : refused) whenRefused();
  if (!m_shownInMainContext)
    return;
  stopShowingInMainContext();
  // The rows of the articles show their states as stored again.
  QVariantList articles;
  for (const ZPHManagedObject* object : context->updatedObjects()) {
    if (dynamic_cast<const CBDataArticle*>(object) != nullptr)
      articles.append(QVariant::fromValue(object->objectID()));
  }
  if (!articles.isEmpty())
    ZPHNotificationCenter::defaultCenter().postOnMainThread(CBMultipleArticlesDidChangeReadStatusNotification,
                                                            QVariant(), {{ZPHArticlesKey, articles}});
}

void ZPHUserChanges::changeUndone(ZPHManagedObjectContext* context, ZPHManagedObjectContext::ChangeRecordID record,
                                  const ZPHManagedObjectContext::UndoneChanges& undone)
{
  if (!isMine(context))
    return;
  if (const std::function<void()> whenRefused = m_whenRefused.take(record))
    whenRefused();
  // Articles whose deletion is undone keep their cached images.
  for (const ZPHManagedObject* object : undone.deleted) m_pagesOfDeletedArticles.remove(object->objectID());
  const bool shown = m_shownInMainContext;
  // The main context shows what still waits, and reads the store again for
  // the rest.
  if (!context->hasChanges()) {
    m_storeQueueWaits = false;
    if (shown)
      stopShowingInMainContext();
  } else if (shown) {
    showInMainContext();
  }
  QVariantList articles;
  QVariantList nodes;
  for (const auto& [object, keys] : undone.updated) {
    if (dynamic_cast<const CBDataArticle*>(object) != nullptr)
      articles.append(QVariant::fromValue(object->objectID()));
  }
  for (const ZPHManagedObject* object : undone.deleted) {
    if (dynamic_cast<const CBNode*>(object) != nullptr)
      nodes.append(QVariant::fromValue(object->objectID()));
  }
  // The rows of the articles show their states as stored again.
  if (shown && !articles.isEmpty())
    ZPHNotificationCenter::defaultCenter().postOnMainThread(CBMultipleArticlesDidChangeReadStatusNotification,
                                                            QVariant(), {{ZPHArticlesKey, articles}});
  // Sites and folders whose removal is undone are still stored: the source
  // list shows them again.
  if (!nodes.isEmpty())
    ZPHNotificationCenter::defaultCenter().postOnMainThread(CBUsersChangesUndoneNotification, QVariant(),
                                                            {{CBRestoredNodesKey, nodes}});
}

void ZPHUserChanges::changeRefused(ZPHManagedObjectContext* context)
{
  if (!isMine(context) || context->openChangeRecord() == 0)
    return;
  if (const std::function<void()> whenRefused = m_whenRefused.take(context->openChangeRecord()))
    whenRefused();
}

void ZPHUserChanges::writeWaitingChangesBeforeTheQuit()
{
  if (!m_storeQueueWaits)
    return;
  qCInfo(zphStore) << "the user's changes that wait for the disk are written before the quit";
  m_controller->addCoreDataQueueBlock([this] { writeWaitingChanges(); }, {}, true);
}

void ZPHUserChanges::scheduleCheck()
{
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!m_checkTimer.isActive())
          m_checkTimer.start(RetryCheckMs);
      },
      Qt::QueuedConnection);
}

void ZPHUserChanges::writeSoon()
{
  if (m_writeQueued.exchange(true))
    return;
  m_controller->addCoreDataQueueBlock(
      [this] {
        m_writeQueued = false;
        checkOnStoreQueue(true);
      },
      {});
}

void ZPHUserChanges::checkOnStoreQueue(bool now)
{
  if (!hasWaitingChanges())
    return;
  bool attempt = now;
  if (!attempt) {
    const qint64 free = freeBytesOfTheStoresDisk();
    QMutexLocker locker(&m_paceMutex);
    // Once the disk has gained room since the last failure, or after the
    // pause; the next try, if this one fails too, waits twice as long (what
    // waits on the store queue and what the main context kept alike).
    // The checks come every RetryCheckMs, give or take the timer's slack: a
    // pause counts as over a little early, so it is not a check longer.
    const bool gainedRoom = m_diskWasFull && m_freeBytesAtFailure >= 0 && free > m_freeBytesAtFailure;
    attempt = gainedRoom || !m_sinceAttempt.isValid() || m_sinceAttempt.hasExpired(m_pauseMs - RetryCheckMs / 4);
    if (m_freeBytesAtFailure < 0)
      m_freeBytesAtFailure = free;
    if (attempt) {
      m_pauseMs = std::min(m_pauseMs * 2, int(LongestRetryPauseMs));
      m_sinceAttempt.start();
      // A try that fails waits for more room than there is now.
      if (free >= 0)
        m_freeBytesAtFailure = free;
    }
  }
  if (attempt) {
    if (m_storeQueueWaits)
      writeWaitingChanges();
    if (!m_storeQueueWaits && m_mainContextWaits) {
      QPointer<ZPHUserChanges> self(this);
      ZPHMainThread::async([self] {
        if (self == nullptr)
          return;
        ZPHManagedObjectContext* main = self->m_controller->mainThreadManagedObjectContext();
        if (main != nullptr && main->hasChanges())
          CBSaveManagedObjectContext(main);
        else
          self->m_mainContextWaits = false;
      });
    }
  }
  if (hasWaitingChanges())
    scheduleCheck();
}

void ZPHUserChanges::showInMainContext()
{
  QHash<ZPHManagedObjectID, QVariantMap> values;
  for (const ZPHManagedObject* object : m_context->updatedObjects()) {
    QVariantMap changed = object->changedValues();
    // A link to a new object of this context names nothing the main
    // context can find before it is stored.
    for (auto value = changed.begin(); value != changed.end();) {
      if (value->typeId() == qMetaTypeId<ZPHManagedObjectID>() && value->value<ZPHManagedObjectID>().isTemporaryID())
        value = changed.erase(value);
      else
        ++value;
    }
    if (!changed.isEmpty())
      values.insert(object->objectID(), changed);
  }
  ZPHStoreChanges deletions;
  for (const ZPHManagedObject* object : m_context->deletedObjects()) deletions.deleted.append(object->objectID());
  m_shownInMainContext = true;
  // In order with the merges of this thread's saves, before what it posts
  // afterwards (the changes' notifications).
  ZPHMainThread::post([values = std::move(values), deletions = std::move(deletions)] {
    ZPHManagedObjectContext* main = mainContextOnMainThread();
    if (main == nullptr)
      return;
    main->setShownValues(values);
    if (!deletions.isEmpty())
      main->mergeChanges(deletions);
  });
}

void ZPHUserChanges::stopShowingInMainContext()
{
  m_shownInMainContext = false;
  ZPHMainThread::post([] {
    if (ZPHManagedObjectContext* main = mainContextOnMainThread())
      main->setShownValues({});
  });
}

qint64 ZPHUserChanges::freeBytesOfTheStoresDisk() const
{
  const ZPHPersistentStore* store = m_controller->persistentStore();
  if (store == nullptr)
    return -1;
  const QStorageInfo disk(QFileInfo(store->path()).absolutePath());  // reads the disk's figures as it is made
  return disk.isValid() ? disk.bytesAvailable() : -1;
}

bool ZPHUserChanges::completeWaitingRemovals()
{
  ZPHManagedObjectContext* changes = m_context.get();
  QStringList addresses;
  for (const ZPHManagedObject* object : changes->deletedObjects()) {
    const auto* site = dynamic_cast<const CBFeed*>(object);
    if (site != nullptr && !site->url().isEmpty() && !addresses.contains(site->url()))
      addresses.append(site->url());
  }
  // Articles are tied to their site by its address: those of a site that
  // has it now (in the store, or new in the context) are that site's.
  if (!addresses.isEmpty()) {
    for (const CBFeed* site : CBFeed::feedsWithURLs(addresses, changes)) addresses.removeAll(site->url());
  }
  bool tookArticlesAlong = false;
  if (!addresses.isEmpty()) {
    const QVariantList values(addresses.cbegin(), addresses.cend());
    ZPHError error;
    // The context's pending deletions are left out: what is found was
    // stored since.
    const QList<ZPHManagedObjectID> found = changes->executeFetchRequestForObjectIDs(
        ZPHFetchRequest(CBDataEntityNameArticle, ZPHPredicate::in(CBDataArticleFeedURLKey, values)), &error);
    if (!error.isNull())
      qCCritical(zphStore) << "cannot find the articles stored since their sites were removed:" << error.toString();
    QList<CBDataArticle*> articles;
    for (ZPHManagedObject* object : changes->existingObjectsWithIDs(found)) {
      if (auto* article = dynamic_cast<CBDataArticle*>(object); article != nullptr && !article->isDeleted())
        articles.append(article);
    }
    if (!articles.isEmpty()) {
      qCInfo(zphStore) << articles.size() << "articles stored since their sites were removed go with them";
      const qsizetype before = changes->deletedObjects().size();
      CBDataArticle::deleteArticles(articles, true, changes);  // bookmarked metadata stays
      // Their holders on the main thread let go of them, as of the rest of
      // the removal (the deletions are listed in the order they were made).
      QList<ZPHManagedObjectID> deleted;
      for (const ZPHManagedObject* object : changes->deletedObjects().mid(before)) deleted.append(object->objectID());
      ZPHNotificationCenter::defaultCenter().post(ZPHWillDeleteCoreDataObjectsInBackgroundNotification,
                                                  QVariant::fromValue(static_cast<void*>(this)),
                                                  {{ZPHManagedObjectObjectIDsKey, QVariant::fromValue(deleted)}});
      tookArticlesAlong = true;
      m_tookArticlesAlong = true;
    }
  }
  notePagesOfDeletedArticles();
  return tookArticlesAlong;
}

void ZPHUserChanges::notePagesOfDeletedArticles()
{
  for (ZPHManagedObject* object : m_context->deletedObjects()) {
    auto* article = dynamic_cast<CBDataArticle*>(object);
    if (article == nullptr || m_pagesOfDeletedArticles.contains(article->objectID()))
      continue;
    const CBDataArticleContent* content = article->content();
    const QString html = content != nullptr ? content->htmlText() : QString();
    const QUrl baseURL = html.isEmpty() ? QUrl() : article->baseURLWithMOC(m_context.get());
    // An article without a page is noted too, so it is looked at once.
    m_pagesOfDeletedArticles.insert(article->objectID(), {html, baseURL});
  }
}

void ZPHUserChanges::purgeNotedPages()
{
  QHash<ZPHManagedObjectID, std::pair<QString, QUrl>> noted;
  noted.swap(m_pagesOfDeletedArticles);
  if (std::exchange(m_tookArticlesAlong, false))
    ZPHNotificationCenter::defaultCenter().post(CBDataDidDeleteArticlesNotification);
  const ZPHDeleteMarkedArticlesOperation::CachedImagesPurge purge =
      ZPHDeleteMarkedArticlesOperation::cachedImagesPurge();
  if (!purge)
    return;
  // A few hundred pages a turn of the main thread, so its turns stay short
  // however many articles the removal deleted.
  constexpr qsizetype PagesPerTurn = 200;
  QList<std::pair<QString, QUrl>> pages;
  const auto handOver = [&] {
    ZPHMainThread::async([purge, pages = std::move(pages)] {
      for (const auto& [html, baseURL] : pages) purge(html, baseURL);
    });
    pages = {};
  };
  for (const std::pair<QString, QUrl>& page : std::as_const(noted)) {
    if (page.first.isEmpty() || page.second.isEmpty())
      continue;
    pages.append(page);
    if (pages.size() == PagesPerTurn)
      handOver();
  }
  if (!pages.isEmpty())
    handOver();
}

void ZPHUserChanges::recountOnMainThread()
{
  QPointer<ZPHUserChanges> self(this);
  ZPHMainThread::async([self] {
    if (self != nullptr)
      self->m_controller->updateAllUnreadCountsOnMainThread();
  });
}

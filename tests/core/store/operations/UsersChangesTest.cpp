// The user's own changes on the store queue when the disk does not take
// them (here: no file of the process may grow, as on a full disk): they wait,
// show as done in the main context, and are written once the disk takes
// writes again, in the order the user made them; a change the store refuses
// is undone, told by name and not announced.

#include "platform/ZPHMainThread.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/CBCoreDataUtilities.h"
#include "store/CBDataController.h"
#include "store/ZPHUserChanges.h"
#include "store/accounts/CBDataAccount.h"
#include "store/entities/ArticleMetadata.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataArticleContent.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHPersistentStore.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/operations/ZPHBatchDeletionOperation.h"
#include "store/operations/ZPHDeleteMarkedArticlesOperation.h"
#include "store/operations/ZPHDeletionOperation.h"
#include "store/operations/ZPHMarkAllAsReadOperation.h"
#include "store/operations/ZPHMarkAsFlaggedOperation.h"
#include "store/operations/ZPHMarkAsReadOperation.h"
#include "store/tree/CBTreeNode.h"
#include "support/ZPHTestApplicationDelegate.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr char FeedURL[] = "http://127.0.0.1:9/site.xml";

// A real store with its store queue and the local account; the articles of
// one feed, unread and not bookmarked.
class UsersChangesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    delegate.useDataController(&controller);
    ZPHError error;
    ASSERT_TRUE(controller.setupCoreDataStackWithClass({}, false, &error)) << error.toString().toStdString();
    main = controller.mainThreadManagedObjectContext();
    controller.completeSetup();
    feed = CBFeed::insertFeedWithURL(QUrl(QString::fromLatin1(FeedURL)), main);
    ASSERT_NE(controller.localAccount()->addFeed(feed), nullptr);
    for (int i = 0; i < 30; ++i) {
      const QString link = QStringLiteral("http://127.0.0.1:9/item/%1").arg(i);
      CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(feed->URL(), main);
      article->setGuid(link);
      article->setLink(link);
      article->setTitle(QStringLiteral("Item %1").arg(i));
      article->setPlainTextTitle(QStringLiteral("Item %1").arg(i));
      ArticleMetadata* metadata = ArticleMetadata::insertArticleMetadataForGUID(link, main);
      metadata->setRead(false);
      article->setMetadata(metadata);
      articles.append(article);
    }
    ASSERT_TRUE(main->save());
    for (const CBDataArticle* article : std::as_const(articles)) articleIDs.append(article->objectID());
    settle();
  }

  void TearDown() override
  {
    disk.reset();
    settle();
  }

  // Serves the main thread until the store queue ran dry and what it handed
  // the main thread has run.
  void settle()
  {
    ASSERT_TRUE(ZPHTestWaitUntilQuiet([&] { return controller.coreDataQueueHasOperations(); }));
  }

  void fillTheDisk()
  {
    disk = std::make_unique<ZPHTestFileSizeLimit>(0);
    ASSERT_TRUE(disk->applied());
  }
  void freeTheDisk() { disk.reset(); }

  // The states as the store file holds them, read past every context.
  QList<bool> stored(const QString& key)
  {
    ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    QList<bool> states;
    for (CBDataArticle* article : CBDataArticle::articlesWithManagedObjectIDs(articleIDs, &reader))
      states.append(key == CBDataArticleReadKey ? article->read() : article->flagged());
    return states;
  }
  // The states the main context shows.
  QList<bool> shown(const QString& key)
  {
    QList<bool> states;
    for (const CBDataArticle* article : std::as_const(articles))
      states.append(key == CBDataArticleReadKey ? article->read() : article->flagged());
    return states;
  }
  static QList<bool> all(bool state) { return QList<bool>(30, state); }

  bool waits() { return controller.userChanges()->hasWaitingChanges(); }

  // Another stored site, with `count` unread articles titled "<name> <i>"
  // whose addresses start with the site's; answers their identifiers.
  QList<ZPHManagedObjectID> addSite(const QString& url, const QString& name, int count)
  {
    CBFeed* site = CBFeed::insertFeedWithURL(QUrl(url), main);
    site->setUserSpecifiedName(name);
    EXPECT_NE(controller.localAccount()->addFeed(site), nullptr);
    QList<CBDataArticle*> made;
    for (int i = 0; i < count; ++i) {
      const QString link = url + QStringLiteral("/%1").arg(i);
      CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(site->URL(), main);
      article->setGuid(link);
      article->setLink(link);
      article->setPlainTextTitle(QStringLiteral("%1 %2").arg(name).arg(i));
      ArticleMetadata* metadata = ArticleMetadata::insertArticleMetadataForGUID(link, main);
      metadata->setRead(false);
      article->setMetadata(metadata);
      made.append(article);
    }
    EXPECT_TRUE(main->save());
    QList<ZPHManagedObjectID> ids;
    for (const CBDataArticle* article : std::as_const(made)) ids.append(article->objectID());
    settle();
    return ids;
  }

  // The read states as the store file holds them, and as the main context
  // shows them.
  QList<bool> storedRead(const QList<ZPHManagedObjectID>& ids)
  {
    ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    QList<bool> states;
    for (CBDataArticle* article : CBDataArticle::articlesWithManagedObjectIDs(ids, &reader))
      states.append(article->read());
    return states;
  }
  QList<bool> shownRead(const QList<ZPHManagedObjectID>& ids)
  {
    QList<bool> states;
    for (CBDataArticle* article : CBDataArticle::articlesWithManagedObjectIDs(ids, main))
      states.append(article->read());
    return states;
  }
  QStringList storedSites()
  {
    ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    QStringList urls;
    for (CBFeed* site : CBFeed::feedsWithMOC(&reader)) urls.append(site->url());
    return urls;
  }

  // A rule of the store, as a trigger that refuses what `when` matches.
  void refuse(const QString& trigger)
  {
    std::unique_ptr<ZPHSQLiteConnection> raw =
        ZPHSQLiteConnection::open(controller.persistentStore()->path(), false, nullptr);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec(trigger.toUtf8()));
  }

  // As the source list removes a site: its rows go, then the site.
  void removeSite(const QString& url)
  {
    CBDataAccount* account = controller.localAccount();
    CBFeed* site = account->feedWithURL(QUrl(url));
    ASSERT_NE(site, nullptr);
    for (const CBTreeNode::Pointer& row :
         account->accountTreeNode()->treeNodesForRepresentedObject(static_cast<CBNode*>(site)))
      row->detachFromParentInvalidatingRecursively(false);
    account->deleteNodes({site});
  }

  // The refusals told since the first `from` failures.
  QList<ZPHError> refusalsSince(qsizetype from)
  {
    QList<ZPHError> refusals;
    const QList<ZPHError> failures = delegate.coreDataFailures();
    for (qsizetype i = from; i < failures.size(); ++i) {
      if (!ZPHObjectGraphErrorIsTheDisks(failures[i]))
        refusals.append(failures[i]);
    }
    return refusals;
  }

  ZPHTestApplicationDelegate delegate;
  CBDataController controller;
  ZPHManagedObjectContext* main = nullptr;
  CBFeed* feed = nullptr;
  QList<CBDataArticle*> articles;
  QList<ZPHManagedObjectID> articleIDs;
  std::unique_ptr<ZPHTestFileSizeLimit> disk;
};

struct MarkCase {
  const char* name;
  QString key;
  std::function<std::shared_ptr<ZPHUndoableOperation>(const QList<ZPHManagedObjectID>&, bool)> make;
};

const QList<MarkCase>& markCases()
{
  static const QList<MarkCase> cases{
      {"mark as read", CBDataArticleReadKey,
       [](const QList<ZPHManagedObjectID>& ids, bool state) {
         return ZPHMarkAsReadOperation::operationWithArticleManagedObjectIds(ids, state);
       }},
      {"mark all as read", CBDataArticleReadKey,
       [](const QList<ZPHManagedObjectID>& ids, bool state) {
         return ZPHMarkAllAsReadOperation::operationWithArticleManagedObjectIds(ids, state);
       }},
      {"bookmark", CBDataArticleFlaggedKey,
       [](const QList<ZPHManagedObjectID>& ids, bool state) {
         return ZPHMarkAsFlaggedOperation::operationWithArticleManagedObjectIds(ids, state);
       }},
  };
  return cases;
}

}  // namespace

// A mark the disk does not take waits: the store keeps the old state, the
// main context (the window) shows the new one, and later marks join it in
// order. Once the disk takes writes again, it is written without a new
// change, and the store ends in the state the user asked for last.
TEST_F(UsersChangesTest, MarksWaitForTheDiskShowAsDoneAndEndInTheUsersLastState)
{
  for (const MarkCase& mark : markCases()) {
    SCOPED_TRACE(mark.name);
    const bool before = stored(mark.key).first();
    fillTheDisk();
    delegate.performUndoableOperation(mark.make(articleIDs, !before));
    settle();
    EXPECT_EQ(stored(mark.key), all(before));
    EXPECT_EQ(shown(mark.key), all(!before));
    EXPECT_TRUE(waits());
    // The counts show it too, the feed's in the main context and the total.
    const quint64 unread = mark.key != CBDataArticleReadKey || before ? 30 : 0;
    EXPECT_TRUE(ZPHTestWaitUntil([&] { return controller.localAccount()->unreadCount() == unread; }, 10000))
        << controller.localAccount()->unreadCount();
    EXPECT_EQ(feed->unreadCount(), unread);
    ASSERT_FALSE(delegate.coreDataFailures().isEmpty());
    EXPECT_EQ(delegate.coreDataFailures().last().code(), ZPHObjectGraphDiskFullError);
    EXPECT_TRUE(ZPHObjectGraphErrorIsTheDisks(delegate.coreDataFailures().last()));
    // Its opposite and the mark again, on the full disk: the last one counts.
    delegate.undo();
    settle();
    EXPECT_EQ(shown(mark.key), all(before));
    delegate.redo();
    settle();
    EXPECT_EQ(shown(mark.key), all(!before));
    EXPECT_EQ(stored(mark.key), all(before));

    freeTheDisk();
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return stored(mark.key) == all(!before); }, 30000));
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !waits(); }, 30000));
    settle();
    EXPECT_EQ(shown(mark.key), all(!before));
  }
}

// A mark that waits, then its opposite once the disk has room again: the
// store ends in the opposite, never in the earlier mark written late.
TEST_F(UsersChangesTest, AMarkThenItsOppositeAcrossAFreedDiskEndsInTheOpposite)
{
  for (const MarkCase& mark : markCases()) {
    SCOPED_TRACE(mark.name);
    const bool before = stored(mark.key).first();
    fillTheDisk();
    delegate.performUndoableOperation(mark.make(articleIDs.mid(0, 3), !before));
    settle();
    EXPECT_EQ(shown(mark.key).mid(0, 3), QList<bool>(3, !before));
    freeTheDisk();
    delegate.performUndoableOperation(mark.make(articleIDs.mid(0, 3), before));
    settle();
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !waits(); }, 30000));
    settle();
    EXPECT_EQ(stored(mark.key), all(before));
    EXPECT_EQ(shown(mark.key), all(before));
  }
}

// A site removed while the disk does not take the deletion leaves the main
// context at once and is deleted from the store once the disk has room.
TEST_F(UsersChangesTest, ARemovedSiteWaitsForTheDiskAndIsDeletedOnceItHasRoom)
{
  const auto storedFeeds = [&] {
    ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    return CBFeed::feedsWithMOC(&reader).size();
  };
  fillTheDisk();
  // As the source list does: the row goes, then the site.
  for (const CBTreeNode::Pointer& row :
       controller.localAccount()->accountTreeNode()->treeNodesForRepresentedObject(static_cast<CBNode*>(feed)))
    row->detachFromParentInvalidatingRecursively(false);
  controller.localAccount()->deleteNodes({feed});
  settle();
  EXPECT_EQ(storedFeeds(), 1);
  EXPECT_FALSE(ZPHManagedObject::isLive(feed));
  EXPECT_EQ(controller.localAccount()->feedWithURL(QUrl(QString::fromLatin1(FeedURL))), nullptr);
  EXPECT_TRUE(waits());

  freeTheDisk();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return storedFeeds() == 0; }, 30000));
  settle();
  ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
  EXPECT_EQ(reader.countForFetchRequest(ZPHFetchRequest(CBDataEntityNameArticle)), 0);
}

// How a removal that waited for the disk comes to be written, and whether
// its site was added again (as an import adds one) before that.
struct WaitingRemovalCase {
  const char* name;
  bool writtenWithTheNextMark;  // else by the check of what waits
  bool siteAddedAgain;
};

void PrintTo(const WaitingRemovalCase& removal, std::ostream* os) { *os << removal.name; }

class WaitingRemovalTest : public UsersChangesTest, public ::testing::WithParamInterface<WaitingRemovalCase> {
protected:
  // The rows the store file holds, read past every context.
  int storedCount(const QString& entity, const ZPHPredicate& predicate)
  {
    ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    return int(reader.countForFetchRequest(ZPHFetchRequest(entity, predicate)));
  }
};

// The site is removed while the disk is full. Once there is room, a refresh
// stores new articles of the site before what waits is written (its saver
// still finds the site in the store). The write-back takes those articles
// with the site, but not those of a site with the same address added again
// meanwhile, and purges the cached images of every article it deleted.
TEST_P(WaitingRemovalTest, ArticlesStoredMeanwhileGoWithTheSiteAndTheirImagesArePurged)
{
  const WaitingRemovalCase& removal = GetParam();
  const QString url = QString::fromLatin1(FeedURL);
  const auto page = [](const QString& link) { return QStringLiteral("<p><img src=\"%1.png\"></p>").arg(link); };
  QSet<QUrl> listed;
  for (CBDataArticle* article : std::as_const(articles)) {
    article->insertArticleContentWithMOC(main)->setHtmlText(page(article->link()));
    listed.insert(QUrl(article->link()));
  }
  // Another site, whose article the user marks.
  CBFeed* other = CBFeed::insertFeedWithURL(QUrl(QStringLiteral("http://127.0.0.1:9/other.xml")), main);
  ASSERT_NE(controller.localAccount()->addFeed(other), nullptr);
  CBDataArticle* kept = CBDataArticle::insertArticleWithFeedURL(other->URL(), main);
  kept->setGuid(QStringLiteral("http://127.0.0.1:9/other/1"));
  kept->setLink(kept->guid());
  ASSERT_TRUE(main->save());
  const ZPHManagedObjectID keptID = kept->objectID();
  settle();

  QMutex mutex;
  QSet<QUrl> purged;
  bool purgedOffMainThread = false;
  ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge([&](const QString& html, const QUrl& baseURL) {
    QMutexLocker locker(&mutex);
    purgedOffMainThread |= !ZPHMainThread::isMainThread() || html != page(baseURL.toString());
    purged.insert(baseURL);
  });

  // What holders of articles on the main thread are told to let go of.
  QSet<ZPHManagedObjectID> announced;
  ZPHObserverToken token = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHWillDeleteCoreDataObjectsInBackgroundNotification, QVariant(), [&](const ZPHNotification& notification) {
        QMutexLocker locker(&mutex);
        for (const ZPHManagedObjectID& objectID :
             notification.userInfo.value(ZPHManagedObjectObjectIDsKey).value<QList<ZPHManagedObjectID>>())
          announced.insert(objectID);
      });

  fillTheDisk();
  for (const CBTreeNode::Pointer& row :
       controller.localAccount()->accountTreeNode()->treeNodesForRepresentedObject(static_cast<CBNode*>(feed)))
    row->detachFromParentInvalidatingRecursively(false);
  controller.localAccount()->deleteNodes({feed});
  settle();
  ASSERT_TRUE(waits());

  // The refresh's saver, once there is room: the disk is freed on the store
  // queue, so that no write of what waits comes before the saver.
  QSet<QUrl> stored;
  QList<CBDataArticle*> storedArticles;
  QSet<ZPHManagedObjectID> storedIDs;
  bool siteFound = false;
  bool saved = false;
  controller.addCoreDataQueueBlock(
      [&] {
        freeTheDisk();
        std::shared_ptr<ZPHManagedObjectContext> context = controller.temporaryManagedObjectContext();
        if (removal.siteAddedAgain)
          CBFeed::insertFeedWithURL(QUrl(url), context.get());
        CBFeed* site = CBFeed::feedWithURL(url, context.get());
        siteFound = site != nullptr;
        if (site == nullptr)
          return;
        for (int i = 0; i < 5; ++i) {
          const QString link = QStringLiteral("http://127.0.0.1:9/new/%1").arg(i);
          CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(QUrl(url), context.get());
          article->setGuid(link);
          article->setLink(link);
          article->insertArticleContentWithMOC(context.get())->setHtmlText(page(link));
          ArticleMetadata* metadata = ArticleMetadata::insertArticleMetadataForGUID(link, context.get());
          metadata->setRead(false);
          article->setMetadata(metadata);
          stored.insert(QUrl(link));
          storedArticles.append(article);
        }
        site->setUnreadCountIsValid(false);
        saved = CBSaveManagedObjectContext(context.get());
        for (const CBDataArticle* article : std::as_const(storedArticles)) storedIDs.insert(article->objectID());
      },
      {});
  if (removal.writtenWithTheNextMark)
    delegate.performUndoableOperation(ZPHMarkAsReadOperation::operationWithArticleManagedObjectIds({keptID}, true));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !waits(); }, 30000));
  settle();
  ASSERT_TRUE(siteFound);
  ASSERT_TRUE(saved);

  const ZPHPredicate ofTheSite = ZPHPredicate::equal(CBDataArticleFeedURLKey, url);
  EXPECT_EQ(storedCount(CBDataEntityNameFeed, ZPHPredicate::equal(QStringLiteral("url"), url)),
            removal.siteAddedAgain ? 1 : 0);
  EXPECT_EQ(storedCount(CBDataEntityNameArticle, ofTheSite), removal.siteAddedAgain ? 5 : 0);
  EXPECT_EQ(storedCount(CBDataEntityNameArticle, ZPHPredicate()), removal.siteAddedAgain ? 6 : 1);
  const QSet<QUrl> expected = removal.siteAddedAgain ? listed : listed + stored;
  const auto links = [](const QSet<QUrl>& urls) {
    QStringList sorted;
    for (const QUrl& url : urls) sorted.append(url.toString());
    sorted.sort();
    return sorted.join(QLatin1Char(' ')).toStdString();
  };
  EXPECT_TRUE(ZPHTestWaitUntil([&] {
    QMutexLocker locker(&mutex);
    return purged == expected;
  }));
  settle();
  ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge({});
  QMutexLocker locker(&mutex);
  EXPECT_EQ(links(purged), links(expected));
  EXPECT_FALSE(purgedOffMainThread);
  EXPECT_EQ(announced.contains(storedIDs), !removal.siteAddedAgain);
  EXPECT_EQ(announced.intersects(storedIDs), !removal.siteAddedAgain);
}

INSTANTIATE_TEST_SUITE_P(UsersChanges, WaitingRemovalTest,
                         ::testing::Values(WaitingRemovalCase{"WrittenByTheCheck", false, false},
                                           WaitingRemovalCase{"WrittenWithTheNextMark", true, false},
                                           WaitingRemovalCase{"SiteAddedAgainMeanwhile", false, true}),
                         [](const ::testing::TestParamInfo<WaitingRemovalCase>& info) {
                           return std::string(info.param.name);
                         });

// A removal larger than one batch whose first batch the disk refuses goes on
// in the same context; when its last save goes through (the disk has room
// again), the cached images of all its articles are purged, the first
// batch's too.
TEST_F(UsersChangesTest, ARemovalWhoseFirstBatchWaitedPurgesTheImagesOfAllItsArticles)
{
  CBFeed* site = CBFeed::insertFeedWithURL(QUrl(QStringLiteral("http://127.0.0.1:9/large.xml")), main);
  ASSERT_NE(controller.localAccount()->addFeed(site), nullptr);
  const QString siteURL = site->url();
  const int count = ZPHDeletionOperation::ArticleBatchSize + 100;
  QSet<QUrl> links;
  for (int i = 0; i < count; ++i) {
    const QString link = QStringLiteral("http://127.0.0.1:9/large/%1").arg(i);
    CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(site->URL(), main);
    article->setGuid(link);
    article->setLink(link);
    article->insertArticleContentWithMOC(main)->setHtmlText(QStringLiteral("<img src=\"%1.png\">").arg(link));
    links.insert(QUrl(link));
  }
  ASSERT_TRUE(main->save());
  settle();
  QMutex mutex;
  QSet<QUrl> purged;
  ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge([&](const QString&, const QUrl& baseURL) {
    QMutexLocker locker(&mutex);
    purged.insert(baseURL);
  });
  // The disk has room again just before the deletion's second save (its
  // last: the batches after a refused one are saved at once).
  int saves = 0;
  ZPHObserverToken token = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHWillDeleteCoreDataObjectsInBackgroundNotification, QVariant(), [&](const ZPHNotification&) {
        if (++saves == 2)
          freeTheDisk();
      });

  fillTheDisk();
  for (const CBTreeNode::Pointer& row :
       controller.localAccount()->accountTreeNode()->treeNodesForRepresentedObject(static_cast<CBNode*>(site)))
    row->detachFromParentInvalidatingRecursively(false);
  controller.localAccount()->deleteNodes({site});
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !waits(); }, 30000));
  settle();
  EXPECT_EQ(saves, 2);
  {
    ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    EXPECT_EQ(reader.countForFetchRequest(
                  ZPHFetchRequest(CBDataEntityNameArticle, ZPHPredicate::equal(CBDataArticleFeedURLKey, siteURL))),
              0);
  }
  EXPECT_TRUE(ZPHTestWaitUntil([&] {
    QMutexLocker locker(&mutex);
    return purged.size() == links.size();
  })) << purged.size();
  ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge({});
  QMutexLocker locker(&mutex);
  EXPECT_EQ(purged, links);
}

// A site moved to another folder while the disk is full (the main context
// keeps the move): once the move is written, the folders show the counts of
// the tree the store now holds.
TEST_F(UsersChangesTest, FolderCountsFollowAMoveOnceItIsWritten)
{
  CBDataAccount* account = controller.localAccount();
  CBFolder* from = account->addFolderWithName(QStringLiteral("From"));
  CBFolder* to = account->addFolderWithName(QStringLiteral("To"));
  const auto addSite = [&](const QString& name, CBFolder* folder, int unread) {
    CBFeed* site = CBFeed::insertFeedWithURL(QUrl(QStringLiteral("http://127.0.0.1:9/%1.xml").arg(name)), main);
    account->addFeedAtEndOfFolder(site, folder);
    for (int i = 0; i < unread; ++i) {
      const QString link = QStringLiteral("http://127.0.0.1:9/%1/%2").arg(name).arg(i);
      CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(site->URL(), main);
      article->setGuid(link);
      article->setLink(link);
      ArticleMetadata* metadata = ArticleMetadata::insertArticleMetadataForGUID(link, main);
      metadata->setRead(false);
      article->setMetadata(metadata);
    }
    return site;
  };
  CBFeed* moved = addSite(QStringLiteral("moved"), from, 10);
  addSite(QStringLiteral("stays"), to, 4);
  ASSERT_TRUE(main->save());
  account->markAllUnreadCountsAsInvalid();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return from->unreadCount() == 10 && to->unreadCount() == 4; }, 10000));
  settle();

  // As the source list moves a row: the tree, the main context's save, a
  // recount, and the application's answer to the reorganisation.
  fillTheDisk();
  const CBTreeNode::Pointer fromRow = account->treeNodeForFolderWithGUID(from->guid());
  const CBTreeNode::Pointer toRow = account->treeNodeForFolderWithGUID(to->guid());
  ASSERT_TRUE(fromRow && toRow);
  const CBTreeNode::List rows = fromRow->treeNodesForRepresentedObject(static_cast<CBNode*>(moved));
  ASSERT_EQ(rows.size(), 1);
  toRow->moveChild(rows.first());
  fromRow->sweepChildIndices(true);
  toRow->sweepChildIndices(true);
  delegate.saveManagedObjectContext(main);
  controller.updateAllUnreadCountsOnMainThread();
  account->markAllUnreadCountsAsInvalid();
  settle();
  ASSERT_TRUE(waits());

  freeTheDisk();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !waits(); }, 30000));
  const auto storedCounts = [&] {
    ZPHManagedObjectContext reader(controller.persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    QList<quint64> counts;
    for (const CBFolder* folder : {from, to})
      counts.append(static_cast<CBFolder*>(reader.existingObjectWithID(folder->objectID()))->unreadCount());
    return counts;
  };
  const QList<quint64> expected{0, 14};
  EXPECT_TRUE(ZPHTestWaitUntil(
      [&] {
        return QList<quint64>{from->unreadCount(), to->unreadCount()} == expected;
      },
      10000))
      << from->unreadCount() << " / " << to->unreadCount();
  settle();
  EXPECT_EQ(storedCounts(), expected);
  EXPECT_EQ((QList<quint64>{from->unreadCount(), to->unreadCount()}), expected);
}

// A mark the store itself refuses is undone (not kept for a later write, as
// it would fail again), told once by the article's name, and not announced;
// the next mark goes through.
TEST_F(UsersChangesTest, AMarkTheStoreRefusesIsUndoneToldByNameAndNotAnnounced)
{
  {
    std::unique_ptr<ZPHSQLiteConnection> raw =
        ZPHSQLiteConnection::open(controller.persistentStore()->path(), false, nullptr);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(
        raw->exec("CREATE TRIGGER refuse BEFORE UPDATE OF \"read\" ON \"ArticleMetadata\" "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  QMutex mutex;
  QList<ZPHManagedObjectID> announced;
  ZPHObserverToken token = ZPHNotificationCenter::defaultCenter().addObserver(
      CBDataArticleReadStatusDidChangeNotification, QVariant(), [&](const ZPHNotification& notification) {
        QMutexLocker locker(&mutex);
        announced.append(notification.object.value<ZPHManagedObject*>()->objectID());
      });
  const qsizetype failures = delegate.coreDataFailures().size();
  articles.first()->markAsRead(true);
  settle();
  EXPECT_TRUE(announced.isEmpty());
  EXPECT_FALSE(waits());
  EXPECT_EQ(stored(CBDataArticleReadKey), all(false));
  EXPECT_EQ(shown(CBDataArticleReadKey), all(false));
  ASSERT_EQ(delegate.coreDataFailures().size(), failures + 1);
  const ZPHError refused = delegate.coreDataFailures().last();
  EXPECT_FALSE(ZPHObjectGraphErrorIsTheDisks(refused));
  EXPECT_EQ(refused.code(), ZPHObjectGraphConstraintError);
  EXPECT_EQ(refused.value(CBUndoneChangesKey).toStringList(), QStringList{QStringLiteral("the article “Item 0”")});
  EXPECT_TRUE(refused.value(CBUsersChangesKey).toBool());

  {
    std::unique_ptr<ZPHSQLiteConnection> raw =
        ZPHSQLiteConnection::open(controller.persistentStore()->path(), false, nullptr);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec("DROP TRIGGER refuse"));
  }
  delegate.performUndoableOperation(
      ZPHMarkAsReadOperation::operationWithArticleManagedObjectIds({articleIDs[0]}, true));
  settle();
  EXPECT_EQ(announced, QList<ZPHManagedObjectID>{articleIDs[0]});
  EXPECT_TRUE(stored(CBDataArticleReadKey).first());
  EXPECT_EQ(delegate.coreDataFailures().size(), failures + 1);
}

// While the disk is full, Mark All Read of one site waits and a removal of
// another waits; then Mark All Read of a third site, which the store
// refuses, joins them. Only that one is undone and told by its articles'
// names: the others stay shown as done and are written once there is room.
TEST_F(UsersChangesTest, ARefusedChangeIsUndoneAloneAndTheChangesThatWaitStay)
{
  const QString b = QStringLiteral("http://127.0.0.1:9/b");
  const QString c = QStringLiteral("http://127.0.0.1:9/c");
  const QList<ZPHManagedObjectID> ofB = addSite(b, QStringLiteral("B"), 5);
  addSite(c, QStringLiteral("C"), 3);
  refuse(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"ArticleMetadata\" WHEN OLD.\"guid\" LIKE '%1/%' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(b));
  fillTheDisk();
  delegate.performUndoableOperation(ZPHMarkAllAsReadOperation::operationWithArticleManagedObjectIds(articleIDs, true));
  removeSite(c);
  settle();
  ASSERT_TRUE(waits());
  ASSERT_EQ(shown(CBDataArticleReadKey), all(true));
  ASSERT_EQ(controller.localAccount()->feedWithURL(QUrl(c)), nullptr);

  const qsizetype failures = delegate.coreDataFailures().size();
  delegate.performUndoableOperation(ZPHMarkAllAsReadOperation::operationWithArticleManagedObjectIds(ofB, true));
  settle();
  const QList<ZPHError> refusals = refusalsSince(failures);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_EQ(refusals[0].code(), ZPHObjectGraphConstraintError);
  EXPECT_TRUE(refusals[0].value(CBUsersChangesKey).toBool());
  EXPECT_EQ(refusals[0].value(CBUndoneChangesKey).toStringList(),
            (QStringList{QStringLiteral("the article “B 0”"), QStringLiteral("the article “B 1”"),
                         QStringLiteral("the article “B 2”")}));
  EXPECT_EQ(refusals[0].value(CBUndoneChangeCountKey).toInt(), 5);
  // The changes that waited for the disk still wait, shown as done.
  EXPECT_TRUE(waits());
  EXPECT_EQ(shown(CBDataArticleReadKey), all(true));
  EXPECT_EQ(shownRead(ofB), QList<bool>(5, false));
  EXPECT_EQ(controller.localAccount()->feedWithURL(QUrl(c)), nullptr);
  EXPECT_EQ(stored(CBDataArticleReadKey), all(false));
  EXPECT_TRUE(storedSites().contains(c));

  // Room again: they are written, the refused one is not, and nothing more
  // is refused.
  freeTheDisk();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !waits(); }, 30000));
  settle();
  EXPECT_EQ(stored(CBDataArticleReadKey), all(true));
  EXPECT_FALSE(storedSites().contains(c));
  EXPECT_EQ(storedRead(ofB), QList<bool>(5, false));
  EXPECT_EQ(controller.localAccount()->feedWithURL(QUrl(c)), nullptr);
  EXPECT_EQ(refusalsSince(failures).size(), 1);
}

// A removal waits for the disk, then Mark All Read waits after it; once
// there is room, the store refuses the removal (a rule made meanwhile). The
// change that touched the refused row is undone, not the newest: the site
// comes back to the source list with its articles, told by its name, and
// the mark is written.
TEST_F(UsersChangesTest, ARemovalTheStoreRefusesOnceThereIsRoomBringsItsSiteBack)
{
  const QString c = QStringLiteral("http://127.0.0.1:9/c");
  const QList<ZPHManagedObjectID> ofC = addSite(c, QStringLiteral("C"), 3);
  // C's articles have pages with images, which stay cached.
  for (CBDataArticle* article : CBDataArticle::articlesWithManagedObjectIDs(ofC, main))
    article->insertArticleContentWithMOC(main)->setHtmlText(
        QStringLiteral("<img src=\"%1.png\">").arg(article->link()));
  ASSERT_TRUE(main->save());
  QMutex mutex;
  QSet<QUrl> purged;
  ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge([&](const QString&, const QUrl& baseURL) {
    QMutexLocker locker(&mutex);
    purged.insert(baseURL);
  });
  const auto purgeAtEnd = qScopeGuard([] { ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge({}); });
  fillTheDisk();
  removeSite(c);
  delegate.performUndoableOperation(ZPHMarkAllAsReadOperation::operationWithArticleManagedObjectIds(articleIDs, true));
  settle();
  ASSERT_TRUE(waits());
  ASSERT_EQ(controller.localAccount()->feedWithURL(QUrl(c)), nullptr);
  ASSERT_EQ(shown(CBDataArticleReadKey), all(true));

  // Room again, and the rule, at one step of the store queue: no write of
  // what waits comes between them.
  const qsizetype failures = delegate.coreDataFailures().size();
  std::atomic<bool> ruled{false};
  controller.addCoreDataQueueBlock(
      [&] {
        freeTheDisk();
        refuse(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON \"Node\" WHEN OLD.\"url\" = '%1' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(c));
        ruled = true;
      },
      {});
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return ruled.load(); }, 30000));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !waits(); }, 30000));
  settle();
  EXPECT_EQ(stored(CBDataArticleReadKey), all(true));
  EXPECT_TRUE(storedSites().contains(c));
  EXPECT_EQ(storedRead(ofC), QList<bool>(3, false));
  const QList<ZPHError> refusals = refusalsSince(failures);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_EQ(refusals[0].value(CBUndoneChangesKey).toStringList(), QStringList{QStringLiteral("the site “C”")});
  // Back in the source list, and its articles show again.
  CBFeed* back = controller.localAccount()->feedWithURL(QUrl(c));
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(controller.localAccount()
                   ->accountTreeNode()
                   ->treeNodesForRepresentedObject(static_cast<CBNode*>(back))
                   .isEmpty());
  EXPECT_EQ(shownRead(ofC), QList<bool>(3, false));
  settle();
  QMutexLocker locker(&mutex);
  EXPECT_TRUE(purged.isEmpty()) << purged.size();
}

// Mark All Read writes the states straight into the store; when the store
// refuses that write, the user is told which articles the mark was for, as
// for any change of the user's the store refuses, and nothing waits.
TEST_F(UsersChangesTest, AMarkAllReadTheStoreRefusesIsToldByName)
{
  refuse(
      QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF \"read\" ON \"ArticleMetadata\" "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const qsizetype failures = delegate.coreDataFailures().size();
  delegate.performUndoableOperation(ZPHMarkAllAsReadOperation::operationWithArticleManagedObjectIds(articleIDs, true));
  settle();
  const QList<ZPHError> refusals = refusalsSince(failures);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].value(CBUsersChangesKey).toBool());
  EXPECT_EQ(refusals[0].value(CBUndoneChangesKey).toStringList(),
            (QStringList{QStringLiteral("the article “Item 0”"), QStringLiteral("the article “Item 1”"),
                         QStringLiteral("the article “Item 2”")}));
  EXPECT_EQ(refusals[0].value(CBUndoneChangeCountKey).toInt(), 30);
  EXPECT_FALSE(waits());
  EXPECT_EQ(stored(CBDataArticleReadKey), all(false));
  EXPECT_EQ(shown(CBDataArticleReadKey), all(false));
}

// A rename the store refuses is undone: the user is told of the site by the
// name it has again, and why (a rule of the store, not a missing link).
TEST_F(UsersChangesTest, ARefusedRenameIsToldByTheNameTheSiteHasAgain)
{
  feed->setUserSpecifiedName(QStringLiteral("Old"));
  ASSERT_TRUE(CBSaveManagedObjectContext(main));
  refuse(
      QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"Node\" WHEN NEW.\"userSpecifiedName\" = 'Refused' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const qsizetype failures = delegate.coreDataFailures().size();
  feed->setUserSpecifiedName(QStringLiteral("Refused"));
  EXPECT_FALSE(CBSaveManagedObjectContext(main));
  const QList<ZPHError> refusals = refusalsSince(failures);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_EQ(refusals[0].value(CBUndoneChangesKey).toStringList(), QStringList{QStringLiteral("the site “Old”")});
  EXPECT_EQ(refusals[0].localizedDescription(), QStringLiteral("The changes break a rule of the store."));
  EXPECT_EQ(feed->nameForDisplay(), QStringLiteral("Old"));
}

namespace {

constexpr char SmallDiskVariable[] = "ZPH_USERS_CHANGES_DISK";

}  // namespace

// Runs on a small disk of its own, started by the test below (on a disk
// shared with other programs, the room the others free would count as room
// gained): a change of the main context's that the full disk does not take
// is saved again at a pace that slows down as for the store queue's
// changes, each pause twice the one before, and at once when the disk has
// room again.
TEST(UsersChangesOnAFullDisk, ChildTriesTheMainContextLessAndLessOften)
{
  const QString disk = qEnvironmentVariable(SmallDiskVariable);
  if (disk.isEmpty())
    GTEST_SKIP() << "runs only as the child of UsersChangesOnAFullDisk.TheMainContextsTriesComeLessAndLessOften";
  ZPHTestApplicationDelegate delegate;
  const QString dataFolder = QDir(disk).filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(dataFolder));
  delegate.setDataFolder(dataFolder);
  CBDataController controller;
  delegate.useDataController(&controller);
  ZPHError error;
  ASSERT_TRUE(controller.setupCoreDataStackWithClass({}, false, &error)) << error.toString().toStdString();
  ZPHManagedObjectContext* main = controller.mainThreadManagedObjectContext();
  controller.completeSetup();
  CBFeed* feed = CBFeed::insertFeedWithURL(QUrl(QString::fromLatin1(FeedURL)), main);
  ASSERT_NE(controller.localAccount()->addFeed(feed), nullptr);
  ASSERT_TRUE(main->save());
  const auto settle = [&] {
    ASSERT_TRUE(ZPHTestWaitUntilQuiet([&] { return controller.coreDataQueueHasOperations(); }));
  };
  settle();
  ZPHUserChanges* users = controller.userChanges();

  // The disk full to the last byte, and a name longer than the store's log.
  ASSERT_EQ(ZPHTestFillDisk(disk), 0);
  const qint64 log = QFileInfo(controller.persistentStore()->path() + QStringLiteral("-wal")).size();
  feed->setUserSpecifiedName(QString(int(std::max<qint64>(log, 0) + 256 * 1024), QLatin1Char('n')));
  const qsizetype failures = delegate.coreDataFailures().size();
  ASSERT_FALSE(CBSaveManagedObjectContext(main));
  ASSERT_TRUE(users->hasWaitingChanges());
  // Each failed try is handed to the delegate.
  QElapsedTimer clock;
  clock.start();
  QList<qint64> tries;
  const auto nextTry = [&] {
    const qsizetype seen = failures + 1 + tries.size();
    if (!ZPHTestWaitUntil([&] { return delegate.coreDataFailures().size() > seen; }, 30000))
      return false;
    tries.append(clock.elapsed());
    return true;
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(nextTry());
  // The pauses: about 4 s, then about 8 s (the checks come every 2 s).
  const qint64 first = tries[1] - tries[0];
  const qint64 second = tries[2] - tries[1];
  EXPECT_GE(first, qint64(ZPHUserChanges::RetryCheckMs) * 2 - 500) << first;
  EXPECT_GE(second, qint64(ZPHUserChanges::RetryCheckMs) * 4 - 1000) << second;
  EXPECT_GE(second, first * 3 / 2) << first << " " << second;
  EXPECT_TRUE(main->hasChanges());

  // Room again: saved at the next check, not after the pause.
  ASSERT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler"))));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !users->hasWaitingChanges(); }, ZPHUserChanges::RetryCheckMs * 6));
  EXPECT_FALSE(main->hasChanges());
  settle();
  std::fputs("tried the main context less and less often\n", stdout);
}

TEST(UsersChangesOnAFullDisk, TheMainContextsTriesComeLessAndLessOften)
{
  const ZPHTestSmallDiskRun child = ZPHTestRunOnASmallDisk(
      SmallDiskVariable, QStringLiteral("UsersChangesOnAFullDisk.ChildTriesTheMainContextLessAndLessOften"), 16);
  if (!child.ran)
    GTEST_SKIP() << "no mount namespace with a tmpfs here: " << child.output.toStdString();
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("tried the main context less and less often")) << child.output.toStdString();
}

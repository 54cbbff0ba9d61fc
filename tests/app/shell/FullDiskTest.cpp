// A save the disk does not take (full, read-only, failing) leaves the store
// where it is: the user is told once and chooses to go on or to quit, what
// was saved before is all there at the next start, and the user's changes
// (the main context's and the store queue's) are saved once there is room.
// A change the store itself refuses is undone and told.

#include "app/shell/AppHarness.h"
#include "shell/ZPHMacCoreDataStack.h"
#include "store/CBCoreDataUtilities.h"
#include "store/entities/ArticleMetadata.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHPersistentStore.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/operations/ZPHMarkAllAsReadOperation.h"
#include "store/tree/CBTreeNode.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr char FullDiskVariable[] = "ZPH_FULL_DISK_FOLDER";

QStringList storeFiles(const QString& dataFolder)
{
  return QDir(dataFolder).entryList({QStringLiteral("Articles*")}, QDir::Files | QDir::Dirs, QDir::Name);
}

// The addresses of the feeds in the store of `dataFolder`, opened afresh
// with its integrity check.
QStringList storedFeedURLs(const QString& dataFolder)
{
  ZPHPersistentStore store(CBDataManagedObjectModel(), QDir(dataFolder).filePath(QStringLiteral("Articles")));
  ZPHError error;
  EXPECT_TRUE(store.open(true, &error)) << error.toString().toStdString();
  ZPHManagedObjectContext context(&store, ZPHManagedObjectContext::ConfinementConcurrencyType);
  QStringList urls;
  for (CBFeed* feed : CBFeed::feedsWithMOC(&context)) urls.append(feed->url());
  return urls;
}

// A name longer than the store's log: a change carrying it makes the log
// grow, whatever room the log already has for frames written again.
QString nameLongerThanTheLog(const QString& dataFolder)
{
  const qint64 log = QFileInfo(QDir(dataFolder).filePath(QStringLiteral("Articles-wal"))).size();
  return QString(int(std::max<qint64>(log, 0) + 256 * 1024), QLatin1Char('n'));
}

class FullDisk : public ::testing::Test {
protected:
  void SetUp() override
  {
    disk = qEnvironmentVariable(FullDiskVariable);
    if (disk.isEmpty())
      GTEST_SKIP() << "runs only as the child of StoreOnAFullDisk.KeepsTheStoreAndTheUserGoesOnOrQuits";
    ZPHResetApplicationSettings();
    dataFolder = QDir(disk).filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dataFolder));
  }

  QString disk;
  QString dataFolder;
};

}  // namespace

// Runs on a small disk of its own, started by the test below: a store of a
// few hundred sites, the disk filled to the last byte, then a site added
// (a save of the main context) and a change on the store queue.
TEST_F(FullDisk, ChildSavesOnAFullDisk)
{
  QList<QUrl> urls;
  for (int i = 0; i < 300; ++i) urls.append(QUrl(QStringLiteral("http://127.0.0.1:9/site%1.xml").arg(i)));
  ASSERT_NO_FATAL_FAILURE(ZPHSeedStoreWithFeeds(dataFolder, urls));
  const QUrl added(QStringLiteral("http://127.0.0.1:9/added.xml"));
  const QUrl queued(QStringLiteral("http://127.0.0.1:9/queued.xml"));
  {
    AppHarness app(dataFolder);
    app.connected = false;
    bool quitAtTheNextAlert = false;
    app.answerAlert = [&](const ZPHAlert&) { return quitAtTheNextAlert ? 1 : 0; };
    app.start();
    ASSERT_TRUE(app.delegate->startupSequenceEnded());
    app.settle();
    ZPHManagedObjectContext* main = app.delegate->mainThreadManagedObjectContext();
    const QString longName = nameLongerThanTheLog(dataFolder);
    ASSERT_EQ(ZPHTestFillDisk(disk), 0);

    // The user adds a site: the save fails, the store stays, the user is
    // told what failed and what to do, and goes on.
    CBFeed* feed = CBFeed::insertFeedWithURL(added, main);
    feed->setUserSpecifiedName(longName);
    ASSERT_NE(app.data()->localAccount()->addFeed(feed), nullptr);
    EXPECT_FALSE(CBSaveManagedObjectContext(main));
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.alerts.size() == 1; }, 30000));
    const ZPHAlert told = app.alerts[0];
    EXPECT_EQ(told.messageText, QStringLiteral("Zephlin couldn’t save your latest changes."));
    EXPECT_TRUE(told.informativeText.startsWith(QLatin1String("The disk is full. Free some space on it.")))
        << told.informativeText.toStdString();
    EXPECT_TRUE(told.informativeText.contains(QLatin1String("Nothing Zephlin saved before is lost")));
    EXPECT_EQ(told.buttons, (QStringList{QStringLiteral("Continue"), QStringLiteral("Quit Zephlin")}));
    EXPECT_FALSE(app.exitStatus.has_value());
    EXPECT_NE(app.delegate->dataController(), nullptr);
    EXPECT_TRUE(main->hasChanges());  // kept for a save once there is room

    // A change on the store queue fails the same way, told already.
    std::atomic<int> queuedSave{-1};
    app.delegate->addCoreDataQueueBlock(
        [&] {
          std::shared_ptr<ZPHManagedObjectContext> context =
              ZPHCoreApplicationDelegate::sharedDelegate()->temporaryManagedObjectContext();
          CBFeed::insertFeedWithURL(queued, context.get())->setUserSpecifiedName(longName);
          queuedSave = CBSaveManagedObjectContext(context.get()) ? 1 : 0;
        },
        {});
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return queuedSave >= 0; }, 30000));
    EXPECT_EQ(queuedSave, 0);
    app.settle();
    EXPECT_EQ(app.alerts.size(), 1);
    EXPECT_EQ(storeFiles(dataFolder).filter(QStringLiteral("Corrupted")), QStringList());

    // A refresh stores a site's count while the disk has room for a moment,
    // and the main context merges it once the disk is full again: the run of
    // failures the user was told of goes on (no save of the user's went
    // through), and the next failure of the site added is not told again.
    // The main thread waits for that save without serving its event loop,
    // so nothing of the user's is written meanwhile.
    ASSERT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler"))));
    std::atomic<int> countSaved{-1};
    app.delegate->addCoreDataQueueBlock(
        [&] {
          std::shared_ptr<ZPHManagedObjectContext> context =
              ZPHCoreApplicationDelegate::sharedDelegate()->temporaryManagedObjectContext();
          CBFeed::feedWithURL(urls[0].toString(), context.get())->setUnreadCount(7);
          countSaved = CBSaveManagedObjectContext(context.get()) ? 1 : 0;
        },
        {});
    QElapsedTimer waited;
    waited.start();
    while (countSaved < 0 && !waited.hasExpired(30000)) QThread::msleep(5);
    ASSERT_EQ(countSaved, 1);
    ASSERT_EQ(ZPHTestFillDisk(disk), 0);
    app.settle();
    EXPECT_EQ(CBFeed::feedWithURL(urls[0].toString(), main)->unreadCount(), 7u);
    EXPECT_FALSE(CBSaveManagedObjectContext(main));
    app.settle();
    EXPECT_EQ(app.alerts.size(), 1);

    // Room again: the site the user added is saved with the next save.
    ASSERT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler"))));
    EXPECT_TRUE(CBSaveManagedObjectContext(main));
    EXPECT_FALSE(main->hasChanges());

    // The disk fills again: a save after that good one is told again, and
    // the user quits, on the full disk.
    ASSERT_EQ(ZPHTestFillDisk(disk), 0);
    quitAtTheNextAlert = true;
    main->objectWithID(feed->objectID())->setValue(QStringLiteral("userSpecifiedName"), longName + "2");
    EXPECT_FALSE(CBSaveManagedObjectContext(main));
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.alerts.size(), 2);
    EXPECT_EQ(app.exitStatus, 0);
  }
  // The store is where it was, whole: every site, the one added once there
  // was room, not the change the store queue could not save.
  EXPECT_EQ(storeFiles(dataFolder).filter(QStringLiteral("Corrupted")), QStringList());
  ASSERT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler"))));
  const QStringList stored = storedFeedURLs(dataFolder);
  EXPECT_EQ(stored.size(), 301);
  EXPECT_TRUE(stored.contains(added.toString()));
  EXPECT_FALSE(stored.contains(queued.toString()));

  // And the next start opens it with every site.
  AppHarness next(dataFolder);
  next.connected = false;
  next.start();
  ASSERT_TRUE(next.delegate->startupSequenceEnded());
  EXPECT_TRUE(next.alerts.isEmpty());
  EXPECT_EQ(CBFeed::feedsWithMOC(next.delegate->mainThreadManagedObjectContext()).size(), 301);
  next.stop();
  std::fputs("kept the store on a full disk\n", stdout);
}

TEST(StoreOnAFullDisk, KeepsTheStoreAndTheUserGoesOnOrQuits)
{
  const ZPHTestSmallDiskRun child =
      ZPHTestRunOnASmallDisk(FullDiskVariable, QStringLiteral("FullDisk.ChildSavesOnAFullDisk"), 16);
  if (!child.ran)
    GTEST_SKIP() << "no mount namespace with a tmpfs here: " << child.output.toStdString();
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("kept the store on a full disk")) << child.output.toStdString();
}

namespace {

// Sites "a" (300 unread articles), "b" (10) and "c" (none) in a store as an
// earlier run left it.
void seedSitesWithArticles(const QString& dataFolder, const QList<QUrl>& sites)
{
  ZPHSeedStore(dataFolder, [&](CBDataController& controller) {
    ZPHManagedObjectContext* main = controller.mainThreadManagedObjectContext();
    const QList<int> articles{300, 10, 0};
    for (qsizetype site = 0; site < sites.size(); ++site) {
      CBFeed* feed = CBFeed::insertFeedWithURL(sites[site], main);
      ASSERT_NE(controller.localAccount()->addFeed(feed), nullptr);
      for (int i = 0; i < articles[site]; ++i) {
        const QString link = sites[site].toString() + QStringLiteral("/item/%1").arg(i);
        CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(sites[site], main);
        article->setGuid(link);
        article->setLink(link);
        ArticleMetadata* metadata = ArticleMetadata::insertArticleMetadataForGUID(link, main);
        metadata->setRead(false);
        article->setMetadata(metadata);
      }
    }
  });
}

// A number from the store file itself, through a connection of its own.
qint64 storedUnread(const QString& dataFolder, const QUrl& site)
{
  return ZPHCountInStoredStore(
      dataFolder,
      "SELECT count(*) FROM \"Article\" a JOIN \"ArticleMetadata\" m ON a.\"metadata_id\" = m.id "
      "WHERE a.\"feedURL\" = ? AND m.\"read\" = 0",
      site.toString());
}

qint64 storedSites(const QString& dataFolder, const QUrl& site)
{
  return ZPHCountInStoredStore(dataFolder, "SELECT count(*) FROM \"Node\" WHERE \"url\" = ?", site.toString());
}

// The disk filled to the last byte, with the store's log written back and
// emptied first: no write of the store goes through.
void fillTheDiskUnderTheStore(const QString& disk, const QString& dataFolder)
{
  const QString store = QDir(dataFolder).filePath(QStringLiteral("Articles"));
  {
    std::unique_ptr<ZPHSQLiteConnection> connection = ZPHSQLiteConnection::open(store, false, nullptr);
    ASSERT_TRUE(connection);
    ZPHSQLiteStatement checkpoint = connection->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(checkpoint.step(), SQLITE_ROW);
    ASSERT_EQ(checkpoint.columnInt64(0), 0) << "the log could not be emptied";
  }
  ASSERT_EQ(QFileInfo(store + QStringLiteral("-wal")).size(), 0);
  ASSERT_EQ(ZPHTestFillDisk(disk), 0);
}

}  // namespace

// Runs on a small disk of its own, started by the test below: the user's
// marks and a removal on the store queue while the disk is full wait, show as
// done, and are written once there is room, by the running program or by
// its quit.
TEST_F(FullDisk, ChildKeepsTheUsersChangesUntilThereIsRoom)
{
  const QList<QUrl> sites{QUrl(QStringLiteral("http://127.0.0.1:9/a.xml")),
                          QUrl(QStringLiteral("http://127.0.0.1:9/b.xml")),
                          QUrl(QStringLiteral("http://127.0.0.1:9/c.xml"))};
  ASSERT_NO_FATAL_FAILURE(seedSitesWithArticles(dataFolder, sites));
  const QString filler = QDir(disk).filePath(QStringLiteral("filler"));
  {
    AppHarness app(dataFolder);
    app.connected = false;
    app.start();
    ASSERT_TRUE(app.delegate->startupSequenceEnded());
    app.settle();
    CBDataAccount* account = app.data()->localAccount();
    ZPHManagedObjectContext* main = app.delegate->mainThreadManagedObjectContext();
    CBFeed* a = account->feedWithURL(sites[0]);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return account->unreadCount() == 310; }, 30000));

    // Mark All Read on "a" while the disk is full: the user is told, and the
    // window shows the articles read and the counts without them, while
    // the store still has them unread.
    ASSERT_NO_FATAL_FAILURE(fillTheDiskUnderTheStore(disk, dataFolder));
    app.delegate->performUndoableOperation(
        ZPHMarkAllAsReadOperation::operationWithTreeNodeRepresentedObjects({static_cast<CBNode*>(a)}, true));
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.alerts.size() == 1; }, 30000));
    EXPECT_TRUE(app.alerts[0].informativeText.startsWith(QLatin1String("The disk is full.")))
        << app.alerts[0].informativeText.toStdString();
    app.settle();
    const QList<CBDataArticle*> articlesOfA = CBDataArticle::articlesForFeedWithURL(sites[0], main);
    ASSERT_EQ(articlesOfA.size(), 300);
    EXPECT_TRUE(std::all_of(articlesOfA.begin(), articlesOfA.end(),
                            [](const CBDataArticle* article) { return article->read(); }));
    EXPECT_TRUE(ZPHTestWaitUntil([&] { return account->unreadCount() == 10 && a->unreadCount() == 0; }, 30000))
        << account->unreadCount() << " " << a->unreadCount();
    EXPECT_EQ(storedUnread(dataFolder, sites[0]), 300);

    // Room again: the mark is written while the program runs.
    ASSERT_TRUE(QFile::remove(filler));
    EXPECT_TRUE(ZPHTestWaitUntil([&] { return storedUnread(dataFolder, sites[0]) == 0; }, 60000));

    // Full again: "b" is removed and an article of "a" marked unread; the
    // source list and the article show it at once.
    ASSERT_NO_FATAL_FAILURE(fillTheDiskUnderTheStore(disk, dataFolder));
    CBFeed* b = account->feedWithURL(sites[1]);
    ASSERT_NE(b, nullptr);
    for (const CBTreeNode::Pointer& row :
         account->accountTreeNode()->treeNodesForRepresentedObject(static_cast<CBNode*>(b)))
      row->detachFromParentInvalidatingRecursively(false);
    account->deleteNodes({b});
    articlesOfA.first()->markAsRead(false);
    app.settle();
    EXPECT_EQ(account->feedWithURL(sites[1]), nullptr);
    EXPECT_FALSE(articlesOfA.first()->read());
    EXPECT_EQ(storedSites(dataFolder, sites[1]), 1);
    EXPECT_EQ(storedUnread(dataFolder, sites[0]), 0);
    EXPECT_EQ(app.alerts.size(), 2);  // a new run of failures, after the write that went through

    // Room again, and the user quits at once: the quit writes them.
    ASSERT_TRUE(QFile::remove(filler));
    app.stop();
    EXPECT_EQ(app.exitStatus, 0);
  }
  EXPECT_EQ(storedSites(dataFolder, sites[1]), 0);
  EXPECT_EQ(
      ZPHCountInStoredStore(dataFolder, "SELECT count(*) FROM \"Article\" WHERE \"feedURL\" = ?", sites[1].toString()),
      0);
  EXPECT_EQ(storedUnread(dataFolder, sites[0]), 1);

  // The next start has "b" removed and the one article of "a" unread.
  AppHarness next(dataFolder);
  next.connected = false;
  next.start();
  ASSERT_TRUE(next.delegate->startupSequenceEnded());
  EXPECT_TRUE(next.alerts.isEmpty());
  EXPECT_EQ(next.data()->localAccount()->feedWithURL(sites[1]), nullptr);
  EXPECT_NE(next.data()->localAccount()->feedWithURL(sites[0]), nullptr);
  EXPECT_TRUE(ZPHTestWaitUntil([&] { return next.data()->localAccount()->unreadCount() == 1; }, 30000));
  next.stop();
  std::fputs("kept the user's changes until there was room\n", stdout);
}

TEST(StoreOnAFullDisk, TheUsersChangesWaitForRoomAndAreWrittenThenOrAtTheQuit)
{
  const ZPHTestSmallDiskRun child = ZPHTestRunOnASmallDisk(
      FullDiskVariable, QStringLiteral("FullDisk.ChildKeepsTheUsersChangesUntilThereIsRoom"), 16);
  if (!child.ran)
    GTEST_SKIP() << "no mount namespace with a tmpfs here: " << child.output.toStdString();
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("kept the user's changes until there was room")) << child.output.toStdString();
}

// A change the store itself refuses (here a rule of the store that no site
// may be named "Refused") is undone in the main context, so that the next
// save goes through; the user is told once which change was not made, and
// its row leaves the source list.
TEST(StoreRefusesAChange, TheChangeIsUndoneToldOnceByNameAndLaterSavesGoThrough)
{
  ZPHResetApplicationSettings();
  ZPHTestTempDir dir;
  const QString dataFolder = dir.filePath(QStringLiteral("data"));
  const QUrl site(QStringLiteral("http://127.0.0.1:9/site.xml"));
  ASSERT_NO_FATAL_FAILURE(ZPHSeedStoreWithFeeds(dataFolder, {site}));
  {
    std::unique_ptr<ZPHSQLiteConnection> raw =
        ZPHSQLiteConnection::open(QDir(dataFolder).filePath(QStringLiteral("Articles")), false, nullptr);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(
        raw->exec("CREATE TRIGGER refuse BEFORE INSERT ON \"Node\" WHEN NEW.\"userSpecifiedName\" = "
                  "'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  AppHarness app(dataFolder);
  app.connected = false;
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  app.settle();
  CBDataAccount* account = app.data()->localAccount();
  ZPHManagedObjectContext* main = app.delegate->mainThreadManagedObjectContext();

  const QUrl refusedURL(QStringLiteral("http://127.0.0.1:9/refused.xml"));
  CBFeed* refused = CBFeed::insertFeedWithURL(refusedURL, main);
  refused->setUserSpecifiedName(QStringLiteral("Refused"));
  ASSERT_NE(account->addFeed(refused), nullptr);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.alerts.size() == 1; }, 30000));
  EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Zephlin couldn’t save your latest changes."));
  EXPECT_TRUE(app.alerts[0].informativeText.startsWith(
      QStringLiteral("The change to the site “Refused” was not made: the store refused it.")))
      << app.alerts[0].informativeText.toStdString();
  EXPECT_FALSE(app.alerts[0].informativeText.contains(QLatin1String("once Zephlin can write again")));
  EXPECT_FALSE(main->hasChanges());
  EXPECT_EQ(account->feedWithURL(refusedURL), nullptr);

  // The next change is saved; nothing more is told.
  const QUrl fine(QStringLiteral("http://127.0.0.1:9/fine.xml"));
  ASSERT_NE(account->addFeed(CBFeed::insertFeedWithURL(fine, main)), nullptr);
  EXPECT_FALSE(main->hasChanges());
  app.settle();
  EXPECT_EQ(app.alerts.size(), 1);
  app.stop();
  QStringList stored = storedFeedURLs(dataFolder);
  stored.sort();
  EXPECT_EQ(stored, (QStringList{fine.toString(), site.toString()}));
}

// A store that can't be opened for a reason of the disk or the folder (here
// a folder where the store file should be) stays as it is: the user is
// told, and the program quits.
TEST(StoreNotOpened, AStoreTheDiskCannotOpenStaysAndTheProgramQuits)
{
  ZPHResetApplicationSettings();
  ZPHTestTempDir dir;
  const QString dataFolder = dir.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(QDir(dataFolder).filePath(QStringLiteral("Articles/inside"))));
  AppHarness app(dataFolder);
  app.connected = false;
  app.start();
  ASSERT_TRUE(app.waitForExit());
  EXPECT_EQ(app.exitStatus, 1);
  ASSERT_EQ(app.alerts.size(), 1);
  EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Zephlin can’t open your sites and articles."));
  EXPECT_EQ(app.alerts[0].buttons, QStringList{QStringLiteral("Quit")});
  EXPECT_TRUE(app.openedURLs.isEmpty());  // no support mail
  EXPECT_EQ(storeFiles(dataFolder), QStringList{QStringLiteral("Articles")});
  EXPECT_TRUE(QFileInfo(QDir(dataFolder).filePath(QStringLiteral("Articles/inside"))).isDir());
}

// Deleting feeds and folders in the running application: what is left in the
// store file, what a bookmark does, and a quit while a deletion runs.

#include "app/shell/AppHarness.h"
#include "store/entities/ArticleMetadata.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataArticleContent.h"
#include "store/entities/CBFolder.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/operations/ZPHDeleteMarkedArticlesOperation.h"

#include <sqlite3.h>

#include <atomic>

namespace {

// The fixture behind these tests: a loopback server that answers /feed.xml with a feed of five
// items, a fresh data folder, and a count of feed-or-folder deletion notices that deleteFolder
// waits on.
class DeletionTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Runs before the server starts and before any harness exists, so each test opens its store
    // with the same settings.
    ZPHResetApplicationSettings();
    ASSERT_TRUE(server.start());
    // The feed is built on each request from the server's own url; the tests expect five articles
    // and find them again by link(item).
    server.route(QStringLiteral("/feed.xml"), [this](const ZPHTestHTTPRequest&) {
      ZPHTestHTTPResponse response;
      response.headers = {{"Content-Type", "application/rss+xml"}};
      response.body = ZPHTestFeed(server.url(), 5);
      return response;
    });
    // Every deletion notice bumps the counter, whichever deletion sent it; the token is a member,
    // so the observer stays registered for the whole test.
    deletedToken = ZPHNotificationCenter::defaultCenter().addObserver(ZPHFeedsOrFoldersDeletedNotification, QVariant(),
                                                                      [this](const ZPHNotification&) { ++deletions; });
  }

  QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }
  QUrl feedURL() const { return server.url(QStringLiteral("/feed.xml")); }
  QString link(int item) const { return server.url(QStringLiteral("/item/%1").arg(item)).toString(); }

  // A number from the store file itself, read through a connection of its own.
  qint64 countInStoreFile(const QByteArray& sql, const QString& text = QString())
  {
    // A change still held only in a context is not counted here. When text is given, it is the
    // value for the statement's one ? placeholder.
    return ZPHCountInStoredStore(dataFolder(), sql, text);
  }

  // Starts the application; its local account and main context.
  void start(AppHarness& app)
  {
    app.start();
    // A failed assertion here only leaves this helper, so callers wrap start() in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_TRUE(app.delegate->startupSequenceEnded());
    account = app.data()->localAccount();
    main = app.delegate->mainThreadManagedObjectContext();
  }

  void deleteFolder(CBDataAccount* account, CBFolder* folder)
  {
    // Taking the count first means the wait ends on this deletion's notice, not on one sent
    // earlier.
    const int before = deletions;
    // The folder's row leaves the source tree before the account deletes the folder; the quit test
    // below follows the same order.
    account->treeNodeForFolderWithGUID(folder->guid())->detachFromParentInvalidatingRecursively(false);
    account->deleteNodes({folder});
    // The wait allows up to two minutes for the notice.
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return deletions > before; }, 120000));
  }

  ZPHTestTempDir dir;
  ZPHTestHTTPServer server;
  int deletions = 0;
  ZPHObserverToken deletedToken;
  // Both are null until start() sets them; the quit test uses locals of the same names instead.
  CBDataAccount* account = nullptr;
  ZPHManagedObjectContext* main = nullptr;
};

}  // namespace

TEST_F(DeletionTest, ABookmarkOutlivesItsDeletedFolderAndComesBackWithTheFeed)
{
  // Waiting on a finished session as well as on five articles means the refresh has ended, not
  // just begun inserting.
  RefreshSessionCounter sessions;
  AppHarness app(dataFolder());
  ASSERT_NO_FATAL_FAILURE(start(app));

  // A folder with the loopback feed, refreshed; one article bookmarked.
  CBFolder* folder = account->addFolderWithName(QStringLiteral("News"));
  account->addFeedAtEndOfFolder(CBFeed::insertFeedWithURL(feedURL(), main), folder);
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] { return CBDataArticle::articlesForFeedWithURL(feedURL(), main).size() == 5 && sessions.finished > 0; },
      60000));
  app.settle();
  CBDataArticle* bookmarked = CBDataArticle::fetchArticleWithBestLink(link(2), main);
  ASSERT_NE(bookmarked, nullptr);
  // The flag lives on the article's metadata, which is why it can outlive the article.
  bookmarked->findOrInsertMetadata()->setFlagged(true);
  app.data()->saveMainThreadManagedObjectContext();
  app.settle();
  // All five articles are in the file before the deletion, so the zeros below come from the
  // deletion itself.
  ASSERT_EQ(countInStoreFile("SELECT count(*) FROM \"Article\" WHERE feedURL = ?", feedURL().toString()), 5);

  // Removed: the file holds no feed, folder or article of it any more, only
  // the bookmark's metadata.
  deleteFolder(account, folder);
  app.settle();
  // Zero nodes means both the folder and its feed are gone from the file.
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"Node\""), 0);
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"Article\""), 0);
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"ArticleContent\""), 0);
  // The kept metadata is keyed by the article's link, here link(2).
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"ArticleMetadata\" WHERE flagged = 1 AND guid = ?", link(2)), 1);
  // No unflagged metadata is left: of the five articles' metadata, only the bookmarked one
  // survives.
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"ArticleMetadata\" WHERE flagged = 0"), 0);

  // Added again and refreshed from the server: the bookmark is back on its
  // article, and only there.
  const int sessionsBefore = sessions.finished;
  account->addFeed(CBFeed::insertFeedWithURL(feedURL(), main));
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] {
        return sessions.finished > sessionsBefore && CBDataArticle::articlesForFeedWithURL(feedURL(), main).size() == 5;
      },
      60000));
  app.settle();
  int flagged = 0;
  for (CBDataArticle* article : CBDataArticle::articlesForFeedWithURL(feedURL(), main))
    flagged += article->flagged() ? 1 : 0;
  // Exactly one flagged article shows the bookmark went back to one article only.
  EXPECT_EQ(flagged, 1);
  ASSERT_NE(CBDataArticle::fetchArticleWithBestLink(link(2), main), nullptr);
  EXPECT_TRUE(CBDataArticle::fetchArticleWithBestLink(link(2), main)->flagged());
}

TEST_F(DeletionTest, TheCleanUpOfMarkedArticlesIsAnnouncedAndTheCountsFollow)
{
  RefreshSessionCounter sessions;
  AppHarness app(dataFolder());
  ASSERT_NO_FATAL_FAILURE(start(app));
  account->addFeed(CBFeed::insertFeedWithURL(feedURL(), main));
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] { return CBDataArticle::articlesForFeedWithURL(feedURL(), main).size() == 5 && sessions.finished > 0; },
      60000));
  app.settle();
  // All five fetched articles must count as unread before any are marked.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.delegate->unreadCount() == 5; }, 30000));

  // Two unread articles the feed no longer lists, marked for deletion: the
  // clean-up removes them and says so to the main thread's observers (the
  // accounts' counts, the article list).
  int announced = 0;
  // Delivery on the main thread is what the count below relies on; the lambda captures announced
  // by reference, and the token keeps the observer alive to the end of the test.
  const ZPHObserverToken token = ZPHNotificationCenter::defaultCenter().addObserver(
      CBDataDidDeleteArticlesNotification, QVariant(), [&](const ZPHNotification&) { ++announced; },
      ZPHNotificationCenter::Delivery::MainThread);
  // Items 1 and 2 are both unread, so removing them takes the unread count from 5 to 3.
  for (int item : {1, 2}) CBDataArticle::fetchArticleWithBestLink(link(item), main)->setMarkedForDeletion(true);
  app.data()->saveMainThreadManagedObjectContext();
  app.settle();
  ZPHDeleteMarkedArticlesOperation::asynchronouslyDeleteArticlesMarkedForDeletion();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return announced > 0; }, 60000));
  app.settle();
  // Both marked articles go in one notice, not one notice each.
  EXPECT_EQ(announced, 1);  // one batch
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"Article\""), 3);
  // On failure the message shows the unread count the delegate reports.
  EXPECT_TRUE(ZPHTestWaitUntil([&] { return app.delegate->unreadCount() == 3; }, 30000)) << app.delegate->unreadCount();
}

TEST_F(DeletionTest, AQuitWhileALargeDeletionRunsLetsItEndWithTheStoreWhole)
{
  // Two feeds of 3000 articles, each with 400 characters of content, give 6000 rows to delete, a
  // deletion large enough to still be running when stop() is called.
  constexpr int ArticlesPerFeed = 3000;
  AppHarness app(dataFolder());
  app.connected = false;  // no refresh touches the articles
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  CBDataAccount* account = app.data()->localAccount();
  ZPHManagedObjectContext* main = app.delegate->mainThreadManagedObjectContext();

  CBFolder* folder = account->addFolderWithName(QStringLiteral("Big"));
  // Inner sits inside Big, so deleting Big removes both folders and both of their feeds.
  CBFolder* inner = account->addFolderWithName(QStringLiteral("Inner"), folder);
  CBFeed* kept = CBFeed::insertFeedWithURL(QUrl(QStringLiteral("https://kept.example/feed")), main);
  account->addFeed(kept);
  for (const QString& url : {QStringLiteral("https://one.example/feed"), QStringLiteral("https://two.example/feed")}) {
    CBFeed* feed = CBFeed::insertFeedWithURL(QUrl(url), main);
    // Feed one goes into Big and feed two into Inner.
    account->addFeedAtEndOfFolder(feed, url.contains(QLatin1String("one")) ? folder : inner);
    for (int i = 0; i < ArticlesPerFeed; ++i) {
      CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(feed->URL(), main);
      article->setGuid(url + QString::number(i));
      article->setLink(url + QStringLiteral("/") + QString::number(i));
      article->insertArticleContentWithMOC(main)->setHtmlText(QString(400, QLatin1Char('x')));
    }
  }
  // The kept feed's one article has no content row. After the deletion this leaves one node, one
  // article and no content in the file.
  CBDataArticle::insertArticleWithFeedURL(kept->URL(), main)->setGuid(QStringLiteral("kept"));
  app.data()->saveMainThreadManagedObjectContext();
  app.settle();

  // Removed and quit at once. The user's deletion is not dropped at the
  // store queue's bound: it ends before the quit writes back.
  account->treeNodeForFolderWithGUID(folder->guid())->detachFromParentInvalidatingRecursively(false);
  account->deleteNodes({folder});
  // The capture starts before stop(), so it records the lines the quit logs.
  ZPHTestLogCapture log;
  app.stop();
  EXPECT_EQ(app.exitStatus, 0);
  EXPECT_TRUE(log.linesContaining(QStringLiteral("the user's changes on the store queue did not end")).isEmpty());

  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"Node\""), 1);
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"Article\""), 1);
  EXPECT_EQ(countInStoreFile("SELECT count(*) FROM \"ArticleContent\""), 0);
  std::unique_ptr<ZPHSQLiteConnection> connection =
      ZPHSQLiteConnection::open(dataFolder() + QStringLiteral("/Articles"), false, nullptr);
  ASSERT_NE(connection, nullptr);
  ZPHSQLiteStatement check = connection->prepare("PRAGMA integrity_check");
  // On a sound file, integrity_check returns a single row reading "ok".
  ASSERT_EQ(check.step(), SQLITE_ROW);
  EXPECT_EQ(check.columnText(0), QStringLiteral("ok"));
}

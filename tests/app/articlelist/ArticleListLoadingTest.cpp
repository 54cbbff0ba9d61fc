#include "app/articlelist/ArticleListFixture.h"
#include "articlelist/ZPHEmptyContentsViewController.h"
#include "feeds/parsers/CBParsedNewsItem.h"
#include "feeds/refresh/ZPHCoreDataArticleSaverOperation.h"
#include "kit/ZPHElidingLabel.h"
#include "store/ZPHDeferrableStoreWork.h"
#include "store/ZPHFeedIngestionInterface.h"
#include "support/ZPHTestStoreQueueHold.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtGui/QUndoStack>

#include <atomic>
#include <functional>

namespace {

using ArticleListLoadingTest = ArticleListFixture;

// A refresh's saver of one new article for the feed.
std::shared_ptr<ZPHCoreDataArticleSaverOperation> saverOfOneArticle(const QUrl& feedURL, const QString& title)
{
  auto item = std::make_shared<CBParsedNewsItem>();
  item->setGuid(title);
  item->setTitle(title);
  item->setLink(feedURL.resolved(QUrl(QStringLiteral("/new"))).toString());
  item->setPubDate(QDateTime(QDate(2026, 3, 8), QTime(13, 0), Qt::UTC));
  item->setContent(QStringLiteral("<p>new</p>"));
  return std::make_shared<ZPHCoreDataArticleSaverOperation>(QList<std::shared_ptr<CBParsedNewsItem>>{item}, feedURL);
}

}  // namespace

TEST_F(ArticleListLoadingTest, AClickedSiteIsReadAheadOfTheRefreshsSaversButAfterTheUsersChangesAndSaysItIsLoading)
{
  start();
  CBFeed* alpha = feed(QStringLiteral("/alpha.xml"));
  select(alpha);
  QAction* markAllAsRead = controller->commandAction(QStringLiteral("markAllAsRead:"));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return markAllAsRead->isEnabled(); }, 20000));

  // What comes to the main thread, in order: the savers' notices and the
  // list's answers.
  QStringList events;
  const ZPHObserverToken saved = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHFeedRefreshArticlesUpdatedNotification, QVariant(), list,
      [&](const ZPHNotification& notification) {
        events.append(QStringLiteral("saved ") + notification.userInfo.value(CBURLKey).toUrl().path());
      },
      ZPHNotificationCenter::Delivery::MainThread);
  QObject::connect(list, &ZPHArticleListDelegate::articlesChanged, list, [&] {
    if (!list->articleListController()->isUpdating())
      events.append(QStringLiteral("listed"));
  });

  // The store queue busy with a long saver's work; behind it a saver, the
  // user's Mark All Read of Alpha (it goes ahead of that saver), and another
  // saver.
  ZPHTestStoreQueueHold held(app.data());
  ASSERT_TRUE(held.waitUntilHeld());
  app.data()->addCoreDataQueueOperation(
      saverOfOneArticle(server.url(QStringLiteral("/hostile.xml")), QStringLiteral("Hostile new")));
  markAllAsRead->trigger();
  app.data()->addCoreDataQueueOperation(
      saverOfOneArticle(server.url(QStringLiteral("/search.xml")), QStringLiteral("Search new")));

  // The click on the folder: the rows of Alpha are not the folder's, so
  // Mark All Read stops acting on them, and soon the list says it reads the
  // folder's, not another view's empty state.
  sourceList->selectRepresentedObject(ZPHRepresentedObject(folder(QStringLiteral("News"))), true);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !markAllAsRead->isEnabled(); }, 20000));
  ZPHEmptyContentsViewController* empty = list->overallEmptyContentsViewController();
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] {
        return list->overallEmptyContentsViewShown() && empty->primaryTextField()->text() == QStringLiteral("NEWS");
      },
      20000));
  EXPECT_EQ(empty->secondaryTextField()->text(), QStringLiteral("Loading\u2026"));
  EXPECT_EQ(list->articleListModel()->rowCount(), 0);
  EXPECT_FALSE(markAllAsRead->isEnabled());
  EXPECT_TRUE(events.isEmpty());

  // Once the held work ends: the user's change (it went ahead of the
  // savers), then the list (it reads the change: Alpha's articles are read,
  // and the folder lists unread ones), and only then the savers.
  held.release();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return events.size() >= 3; }, 30000));
  EXPECT_EQ(events, (QStringList{"listed", "saved /hostile.xml", "saved /search.xml"}));
  EXPECT_FALSE(list->overallEmptyContentsViewShown());
  EXPECT_EQ(rows(),
            (QStringList{"[Future]", "Beta future", "[Today]", "Beta today", "[February 2026]", "Beta february"}));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return markAllAsRead->isEnabled(); }, 20000));
}

// While the refresh's savers and bookkeeping wait on the store queue, a
// change the user makes to one site goes ahead of them, and so does the list
// of the site clicked next, also once the change has run and what it queued
// itself waits behind the savers: the rows come before the savers run, not
// after the whole refresh.
TEST_F(ArticleListLoadingTest, ASiteClickedAfterAChangeToAnotherSiteIsListedAheadOfTheWaitingSavers)
{
  start();
  CBFeed* alpha = feed(QStringLiteral("/alpha.xml"));
  CBFeed* beta = feed(QStringLiteral("/beta.xml"));
  QUndoStack* undo = controller->undoManager();
  QAction* markAllAsRead = controller->commandAction(QStringLiteral("markAllAsRead:"));
  const struct {
    const char* change;
    std::function<void()> make;
    std::function<bool()> made;
  } changes[] = {
      {"reading an article", [&] { click(rowOf(QStringLiteral("Alpha today"))); },
       [&] { return article(QStringLiteral("Alpha today"))->read(); }},
      {"bookmarking an article",
       [&] { CBDataArticle::markArticlesAsFlagged({article(QStringLiteral("Alpha yesterday"))}, true); },
       [&] { return article(QStringLiteral("Alpha yesterday"))->flagged(); }},
      {"marking the site all read", [&] { markAllAsRead->trigger(); }, [&] { return alpha->unreadCount() == 0; }},
  };
  int round = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    const QString suffix = QString::number(++round);
    select(alpha);
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return markAllAsRead->isEnabled(); }, 20000));

    ZPHTestStoreQueueHold held(app.data());
    ASSERT_TRUE(held.waitUntilHeld());
    app.data()->addCoreDataQueueOperation(
        saverOfOneArticle(server.url(QStringLiteral("/hostile.xml")), QStringLiteral("Hostile new ") + suffix));
    // What the account does once a saver has saved: it queues a block that
    // writes the count reported, here behind the waiting saver.
    ZPHNotificationCenter::defaultCenter().post(ZPHFeedRefreshArticlesUpdatedNotification, QVariant(),
                                                {{CBURLKey, server.url(QStringLiteral("/search.xml"))}});
    const int steps = undo->count();
    change.make();
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return undo->count() == steps + 1; }, 20000));
    app.data()->addCoreDataQueueOperation(
        saverOfOneArticle(server.url(QStringLiteral("/search.xml")), QStringLiteral("Search new ") + suffix));
    // The change runs (it went ahead of the savers), and what it queues
    // itself (an announcement of the states it wrote) waits behind them;
    // then the queue is held again, the savers still waiting.
    std::atomic<bool> enteredAgain{false};
    std::atomic<bool> releaseAgain{false};
    const auto releaseAgainAtEnd = qScopeGuard([&] { releaseAgain = true; });
    app.data()->addCoreDataQueueOperationOvertaking(std::make_shared<ZPHBlockOperation>([&] {
                                                      enteredAgain = true;
                                                      while (!releaseAgain.load()) QThread::msleep(5);
                                                    }),
                                                    zph_storeWorkMayWaitForTheUser);
    held.release();
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return enteredAgain.load(); }, 20000));

    QStringList events;
    QObject observing;
    const ZPHObserverToken saved = ZPHNotificationCenter::defaultCenter().addObserver(
        ZPHFeedRefreshArticlesUpdatedNotification, QVariant(), &observing,
        [&](const ZPHNotification& notification) {
          events.append(QStringLiteral("saved ") + notification.userInfo.value(CBURLKey).toUrl().path());
        },
        ZPHNotificationCenter::Delivery::MainThread);
    QObject::connect(list, &ZPHArticleListDelegate::articlesChanged, &observing, [&] {
      if (!list->articleListController()->isUpdating())
        events.append(QStringLiteral("listed"));
    });

    // The click on Beta: the list says it reads Beta.
    sourceList->selectRepresentedObject(ZPHRepresentedObject(static_cast<CBNode*>(beta)), true);
    ZPHEmptyContentsViewController* empty = list->overallEmptyContentsViewController();
    ASSERT_TRUE(ZPHTestWaitUntil(
        [&] {
          return list->overallEmptyContentsViewShown() && empty->primaryTextField()->text() == QStringLiteral("BETA") &&
                 empty->secondaryTextField()->text() == QStringLiteral("Loading\u2026");
        },
        20000));
    EXPECT_TRUE(events.isEmpty());
    releaseAgain = true;
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return events.size() >= 3; }, 30000));
    EXPECT_EQ(events, (QStringList{"listed", "saved /hostile.xml", "saved /search.xml"}));
    EXPECT_EQ(rows(),
              (QStringList{"[Future]", "Beta future", "[Today]", "Beta today", "[February 2026]", "Beta february"}));
    EXPECT_TRUE(ZPHTestWaitUntil(change.made, 20000));
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !app.data()->coreDataQueueHasOperations(); }, 30000));
  }
}

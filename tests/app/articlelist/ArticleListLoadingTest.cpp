#include "app/articlelist/ArticleListFixture.h"
#include "articlelist/ZPHEmptyContentsViewController.h"
#include "feeds/parsers/CBParsedNewsItem.h"
#include "feeds/refresh/ZPHCoreDataArticleSaverOperation.h"
#include "kit/ZPHElidingLabel.h"
#include "store/ZPHFeedIngestionInterface.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QThread>

#include <atomic>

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
  // user's Mark All Read of Alpha, and another saver.
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  const auto releaseAtEnd = qScopeGuard([&] { release = true; });
  app.data()->addCoreDataQueueBlock(
      [&] {
        entered = true;
        while (!release.load()) QThread::msleep(5);
      },
      {});
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return entered.load(); }, 20000));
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

  // Once the held work ends: the saver ahead of the user's change, the
  // change, then the list (it reads the change: Alpha's articles are read,
  // and the folder lists unread ones), and only then the other saver.
  release = true;
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return events.size() >= 3; }, 30000));
  EXPECT_EQ(events, (QStringList{"saved /hostile.xml", "listed", "saved /search.xml"}));
  EXPECT_FALSE(list->overallEmptyContentsViewShown());
  EXPECT_EQ(rows(),
            (QStringList{"[Future]", "Beta future", "[Today]", "Beta today", "[February 2026]", "Beta february"}));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return markAllAsRead->isEnabled(); }, 20000));
}

// What the list shows when reloads come between the user's steps: rows an
// undo makes unread come back, and a selection whose rows are on their way
// says so, whatever the last view showed and whatever reloads come
// meanwhile.

#include "app/articlelist/ArticleListFixture.h"
#include "articlelist/ZPHEmptyContentsViewController.h"
#include "feeds/refresh/ZPHRefreshController.h"
#include "kit/ZPHElidingLabel.h"
#include "support/ZPHTestStoreQueueHold.h"

#include <QtCore/QTimer>
#include <QtGui/QUndoStack>

namespace {

using ArticleListReloadsTest = ArticleListFixture;

}  // namespace

TEST_F(ArticleListReloadsTest, AnUndoneMarkAllReadBringsBackEveryRowThoughARefreshReloadedTheListBetween)
{
  start();
  select({app.data()->globalAccount()->allUnreadFeed()});
  const QStringList unread = rows();
  ASSERT_EQ(unread.size(), 21);
  QAction* markAllAsRead = controller->commandAction(QStringLiteral("markAllAsRead:"));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return markAllAsRead->isEnabled(); }, 20000));

  markAllAsRead->trigger();
  CBFeed* alpha = feed(QStringLiteral("/alpha.xml"));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return alpha->unreadCount() == 0; }, 20000));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !markAllAsRead->isEnabled(); }, 20000));
  // A refresh brings a new article; its reload of the list leaves out the
  // read ones.
  const QString site = server.url(QStringLiteral("/")).toString();
  serve(QStringLiteral("/alpha.xml"), QStringLiteral("Alpha"),
        {{QStringLiteral("Alpha today"), site + QStringLiteral("a/1"), at(3, 8, 9), {}, QStringLiteral("First")},
         {QStringLiteral("Alpha yesterday"), site + QStringLiteral("a/2"), at(3, 7), {}, QStringLiteral("Second")},
         {QStringLiteral("Alpha february"), site + QStringLiteral("a/3"), at(2, 10), {}, QStringLiteral("Third")},
         {QStringLiteral("Alpha january"), site + QStringLiteral("a/4"), at(1, 5), {}, QStringLiteral("Fourth")},
         {QStringLiteral("Alpha new"), site + QStringLiteral("a/5"), at(3, 8, 13), {}, QStringLiteral("Fifth")}});
  RefreshSessionCounter sessions;
  app.delegate->refreshController()->refreshOneFeed(alpha);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return sessions.finished >= 1 && alpha->unreadCount() == 1; }, 60000));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return rows() == QStringList{"[Today]", "Alpha new"}; }, 20000));
  waitForSettledList();

  // The undo: every article it marks unread is listed again, the new one
  // with them, and Mark All Read acts on them.
  controller->undoManager()->undo();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return alpha->unreadCount() == 5; }, 20000));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return rows().size() == unread.size() + 1; }, 20000)) << rows().size();
  QStringList expected = unread + QStringList{"Alpha new"};
  QStringList shown = rows();
  expected.sort();
  shown.sort();
  EXPECT_TRUE(shown == expected);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return markAllAsRead->isEnabled(); }, 20000));
}

TEST_F(ArticleListReloadsTest, ASelectionWhoseRowsAreOnTheirWaySaysItIsLoadingNeverAnotherViewsEmptyState)
{
  start();
  ZPHEmptyContentsViewController* empty = list->overallEmptyContentsViewController();
  const auto loading = [&](const QString& name) {
    return list->overallEmptyContentsViewShown() && empty->state() == ZPHEmptyContentsViewControllerStateLoading &&
           empty->primaryTextField()->text() == name;
  };

  // From Bookmarks' "No Bookmarks" to a site: its loading state at once.
  select({app.data()->globalAccount()->flaggedFeed()});
  ASSERT_TRUE(list->overallEmptyContentsViewShown());
  ASSERT_EQ(empty->state(), ZPHEmptyContentsViewControllerStateNoBookmarks);
  {
    ZPHTestStoreQueueHold hold(app.data());
    ASSERT_TRUE(hold.waitUntilHeld());
    sourceList->selectRepresentedObject(ZPHRepresentedObject(feed(QStringLiteral("/alpha.xml"))), true);
    EXPECT_TRUE(loading(QStringLiteral("ALPHA"))) << empty->primaryTextField()->text().toStdString();
    // A reload meanwhile (the refresh's merge) keeps it.
    list->reloadArticlesFully();
    EXPECT_TRUE(loading(QStringLiteral("ALPHA")));
  }
  waitForList();
  EXPECT_FALSE(list->overallEmptyContentsViewShown());
  EXPECT_EQ(rows().size(), 8);

  // From a list with rows: they stay a moment, and reloads coming faster
  // than that moment do not put the loading state off.
  ZPHTestStoreQueueHold hold(app.data());
  ASSERT_TRUE(hold.waitUntilHeld());
  sourceList->selectRepresentedObject(ZPHRepresentedObject(feed(QStringLiteral("/beta.xml"))), true);
  QTimer reloads;
  QObject::connect(&reloads, &QTimer::timeout, list, [this] { list->reloadArticlesFully(); });
  reloads.start(ZPHArticleListDelegate::LoadingStateDelay / 3);
  EXPECT_TRUE(ZPHTestWaitUntil([&] { return loading(QStringLiteral("BETA")); }, 20000))
      << empty->primaryTextField()->text().toStdString();
  reloads.stop();
  hold.release();
  waitForList();
  EXPECT_FALSE(list->overallEmptyContentsViewShown());
  EXPECT_EQ(rows(),
            (QStringList{"[Future]", "Beta future", "[Today]", "Beta today", "[February 2026]", "Beta february"}));
}

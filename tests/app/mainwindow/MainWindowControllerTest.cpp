// The main window controller in the running application: undo and redo
// through the application's undoable operations, the status items the
// application keeps and hands over, subscription and import bezels, the
// unread mirrors, live resize, plain texts in the status area and the
// bezel; and the right pane's view changes.

#include "app/shell/AppHarness.h"
#include "common/ZPHApplicationNotifications.h"
#include "common/ZPHLiveResizeNotifications.h"
#include "feeds/refresh/ZPHDeterminateProgressStatusItem.h"
#include "feeds/refresh/ZPHStatusItem.h"
#include "foundation/CBPrefs.h"
#include "mainwindow/ZPHDockMenuController.h"
#include "mainwindow/ZPHMainWindowController.h"
#include "mainwindow/ZPHRightPaneContainerView.h"
#include "mainwindow/bezel/ZPHNotificationBezelTextField.h"
#include "mainwindow/bezel/ZPHNotificationBezelWindow.h"
#include "mainwindow/bezel/ZPHNotificationBezelWindowController.h"
#include "mainwindow/status/ZPHStatusViewController.h"
#include "mainwindow/status/ZPHStatusViewTextField.h"
#include "sourcelist/ZPHSourceListView.h"
#include "sourcelist/ZPHSourceListViewController.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataModel.h"
#include "store/graph/ZPHFetchRequest.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/operations/ZPHMarkAllAsReadOperation.h"
#include "store/operations/ZPHMarkAsReadOperation.h"
#include "subscribe/ZPHSubscribeRequest.h"
#include "subscribe/ZPHSubscriber.h"

#include <QtCore/QDir>
#include <QtGui/QUndoStack>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QMainWindow>

#include <thread>

namespace {

// Fixture for the tests that run the whole application. Members are built in declaration order, so
// dir exists before app's initializer calls dataFolder(), and every test gets its own data folder
// and its own HTTP server.
class MainWindowControllerTest : public ::testing::Test {
protected:
  // The app is not started here. Tests can seed the store or set hooks such as beforeLaunch first,
  // and then call start().
  void SetUp() override
  {
    ZPHResetApplicationSettings();
    ASSERT_TRUE(server.start());
    server.route(QStringLiteral("/feed.xml"), [this](const ZPHTestHTTPRequest&) {
      ZPHTestHTTPResponse response;
      response.headers = {{"Content-Type", "application/rss+xml"}};
      // The body is built against the server's own URL. Its three items are the three articles,
      // and the unread count of 3, that the tests wait for.
      response.body = ZPHTestFeed(server.url(), 3);
      return response;
    });
  }
  // Runs after every test, including those that stopped early on a failed ASSERT or already asked
  // the app to terminate.
  void TearDown() override { app.stop(); }

  QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }

  // Brings the app up and requires a finished startup sequence and a main window controller. A
  // slide duration of 0 lets status items become current without waiting for an animation.
  void start()
  {
    app.start();
    ASSERT_TRUE(app.delegate->startupSequenceEnded());
    controller = app.delegate->mainWindowController();
    ASSERT_NE(controller, nullptr);
    controller->statusViewController()->setSlideDuration(0);
  }

  // Looks the object up again on each call, so the waits below see the store's current state. A
  // missing object, or one that is not an article, counts as unread.
  static bool isRead(ZPHManagedObjectContext* context, const ZPHManagedObjectID& id)
  {
    auto* article = dynamic_cast<CBDataArticle*>(context->existingObjectWithID(id));
    return article != nullptr && article->read();
  }

  ZPHTestTempDir dir;
  ZPHTestHTTPServer server;
  AppHarness app{dataFolder()};
  ZPHMainWindowController* controller = nullptr;
};

// Builds an indeterminate-progress status item. The identifier is what
// removeAnyStatusItemWithIdentifier and the identifier checks match on later.
std::shared_ptr<ZPHStatusItem> item(const QString& text, const QString& identifier)
{
  return ZPHStatusItem::statusItemWithLocalizedDescription(text, identifier, ZPHStatusItemTypeIndeterminateProgress);
}

}  // namespace

TEST_F(MainWindowControllerTest, UndoAndRedoAReadMarkThroughTheApplication)
{
  // The store holds one feed pointing at the server before launch, so the refresh that follows
  // startup fetches its three articles.
  ZPHSeedStoreWithFeed(dataFolder(), server.url(QStringLiteral("/feed.xml")));
  RefreshSessionCounter sessions;
  start();
  // Exactly one finished refresh session means the startup refresh is over before the count is
  // checked.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return sessions.finished == 1; }, 30000));
  app.settle();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.delegate->unreadCount() == 3; }, 20000));
  // The mirrors follow the application's totals.
  EXPECT_EQ(controller->unreadCount(), 3u);

  ZPHManagedObjectContext* main = app.data()->mainThreadManagedObjectContext();
  const QList<ZPHManagedObjectID> articles =
      main->executeFetchRequestForObjectIDs(ZPHFetchRequest(CBDataEntityNameArticle));
  ASSERT_EQ(articles.size(), 3);
  const ZPHManagedObjectID first = articles.constFirst();
  // Made only after the count reached 3, so any signal it records comes from the mark below.
  QSignalSpy unread(controller, &ZPHMainWindowController::unreadCountChanged);

  QUndoStack* undo = controller->undoManager();
  // The operation goes through the delegate, yet lands on the controller's undo stack as one
  // command named by the operation.
  app.delegate->performUndoableOperation(ZPHMarkAsReadOperation::operationWithArticleManagedObjectIds({first}, true));
  EXPECT_EQ(undo->count(), 1);
  EXPECT_EQ(undo->undoText(), QStringLiteral("Mark As Read"));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return isRead(main, first); }, 20000));
  // The mirror follows the store, here from 3 to 2 after one article of three is read.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return controller->unreadCount() == 2; }, 20000));
  EXPECT_FALSE(unread.isEmpty());

  // Undo clears the read flag and brings the count back to 3. The same name is then offered for
  // redo.
  undo->undo();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !isRead(main, first); }, 20000));
  EXPECT_EQ(undo->redoText(), QStringLiteral("Mark As Read"));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return controller->unreadCount() == 3; }, 20000));

  // Redo moves the stack's index rather than adding a command, so the count stays 1.
  undo->redo();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return isRead(main, first); }, 20000));
  EXPECT_EQ(undo->undoText(), QStringLiteral("Mark As Read"));
  EXPECT_EQ(undo->count(), 1);
}

// A Mark All Read that the store refuses (a rule of the store's) was not
// made: the user is told which articles it was for, and Undo does not offer
// to take it back.
TEST_F(MainWindowControllerTest, AMarkAllReadTheStoreRefusesIsToldAndNotOfferedToUndo)
{
  ZPHSeedStoreWithFeed(dataFolder(), server.url(QStringLiteral("/feed.xml")));
  RefreshSessionCounter sessions;
  start();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return sessions.finished == 1; }, 30000));
  app.settle();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.delegate->unreadCount() == 3; }, 20000));
  {
    // A second connection straight to the Articles database. The block closes it before the
    // operation runs, while the trigger stays in the file.
    std::unique_ptr<ZPHSQLiteConnection> raw =
        ZPHSQLiteConnection::open(QDir(dataFolder()).filePath(QStringLiteral("Articles")), false, nullptr);
    ASSERT_TRUE(raw);
    // The trigger aborts any update of that column on Node rows. The store's save of the mark-all
    // therefore fails, while other writes still go through.
    ASSERT_TRUE(
        raw->exec("CREATE TRIGGER refuse BEFORE UPDATE OF \"markAllAsReadLastArticleDate\" ON \"Node\" "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  ZPHManagedObjectContext* main = app.data()->mainThreadManagedObjectContext();
  const QList<ZPHManagedObjectID> articles =
      main->executeFetchRequestForObjectIDs(ZPHFetchRequest(CBDataEntityNameArticle));
  ASSERT_EQ(articles.size(), 3);

  QUndoStack* undo = controller->undoManager();
  app.delegate->performUndoableOperation(
      ZPHMarkAllAsReadOperation::operationWithArticleManagedObjectIds(articles, true));
  // The undo text is there right after the call, before the failure has come back from the store.
  EXPECT_EQ(undo->undoText(), QStringLiteral("Mark All As Read"));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.alerts.size() == 1; }, 20000));
  // One alert, and its informative text names the article the change was for.
  const QString told = app.alerts[0].informativeText;
  EXPECT_TRUE(told.startsWith(QStringLiteral("The change to the article “"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QLatin1String("was not made: the store refused it."))) << told.toStdString();
  // Once the failure is handled the command is taken off the stack, so neither undo nor redo is
  // offered.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !undo->canUndo(); }, 20000));
  EXPECT_EQ(undo->count(), 0);
  EXPECT_FALSE(undo->canRedo());
  app.settle();
  // Nothing was marked: the total stays 3, and each of the three articles is still unread.
  EXPECT_EQ(app.delegate->unreadCount(), 3u);
  for (const ZPHManagedObjectID& article : articles) EXPECT_FALSE(isRead(main, article));
}

TEST_F(MainWindowControllerTest, StatusItemsGoToTheAreaOnceItExistsAndEndWithIt)
{
  // Kept before the window exists, handed over in order when it comes.
  const auto early = item(QStringLiteral("Early"), QStringLiteral("early"));
  const auto later = item(QStringLiteral("Later"), QStringLiteral("later"));
  int added = 0;
  // Runs before the main window exists, so the delegate keeps both items until the status area can
  // take them.
  app.beforeLaunch = [&](ZPHAppDelegate* delegate) {
    delegate->addStatusItem(early, [&] { ++added; });
    delegate->addStatusItem(later, {});
  };
  start();
  // Only early has a handler, and it ran once on handover. later was given an empty one.
  EXPECT_EQ(added, 1);
  // After the handover the delegate keeps none of the items itself.
  EXPECT_TRUE(app.delegate->statusItems().isEmpty());
  ZPHStatusViewController* area = controller->statusViewController();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return area->currentStatusItem() == early; }));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return area->orderedStatusItems().contains(later); }, 20000));
  EXPECT_LT(area->orderedStatusItems().indexOf(early), area->orderedStatusItems().indexOf(later));

  // Calls from another thread reach the area too.
  const auto threaded = item(QStringLiteral("From a thread"), QStringLiteral("thread"));
  // Joined before waiting, so the add has been called. The wait below gives it time to reach the
  // area.
  std::thread worker([&] { app.delegate->addStatusItem(threaded, {}); });
  worker.join();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return area->orderedStatusItems().contains(threaded); }));

  // A text with markup shows as it is.
  const QString markup = QStringLiteral("<b>x</b><img src=x>");
  // The three earlier items go first, so the markup item becomes the current one.
  app.delegate->removeAnyStatusItemWithIdentifier(QStringLiteral("early"));
  app.delegate->removeAnyStatusItemWithIdentifier(QStringLiteral("later"));
  app.delegate->removeAnyStatusItemWithIdentifier(QStringLiteral("thread"));
  app.delegate->addStatusItem(item(markup, QStringLiteral("markup")), {});
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] {
        return area->currentStatusItem() != nullptr &&
               area->currentStatusItem()->identifier() == QLatin1String("markup");
      },
      20000));
  // The field holds the raw string in PlainText format, so the tags are shown rather than rendered
  // and the img is never loaded.
  const QList<ZPHStatusViewTextField*> fields = area->currentStatusItemView()->findChildren<ZPHStatusViewTextField*>();
  ASSERT_FALSE(fields.isEmpty());
  EXPECT_EQ(fields.constFirst()->text(), markup);
  EXPECT_EQ(fields.constFirst()->textFormat(), Qt::PlainText);

  // When the area goes, removals still waiting run their handlers; after
  // it, handlers run at once.
  bool pendingRemoved = false;
  // The removal is asked for while the area still exists. Its handler has to wait until the area
  // is gone.
  app.delegate->removeStatusItem(area->currentStatusItem(), [&] { pendingRemoved = true; });
  bool closed = false;
  // Closing the store takes the main window down. The wait holds until the close's own completion
  // ran.
  app.delegate->closeStoreThen([&] { closed = true; });
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return closed; }, 30000));
  EXPECT_TRUE(pendingRemoved);
  EXPECT_EQ(app.delegate->mainWindow(), nullptr);
  int handled = 0;
  const auto afterwards = item(QStringLiteral("After"), QStringLiteral("after"));
  // With no window left, both handlers run inside the calls themselves: handled is 2 with no wait.
  app.delegate->addStatusItem(afterwards, [&] { ++handled; });
  app.delegate->removeStatusItem(afterwards, [&] { ++handled; });
  EXPECT_EQ(handled, 2);
  // The app is asked to quit here. TearDown's stop then runs on an app that has already exited.
  app.delegate->requestTermination();
  EXPECT_TRUE(app.waitForExit());
}

TEST_F(MainWindowControllerTest, AShortStatusTextFitsBesideItsProgressBarInTheFirstWindow)
{
  start();
  ZPHStatusViewController* area = controller->statusViewController();
  // The short text with a progress bar is the case the test title names. It must fit in the first
  // window without truncation.
  const auto import = ZPHDeterminateProgressStatusItem::determinateProgressStatusItemWithLocalizedDescription(
      QStringLiteral("Importing OPML…"), QStringLiteral("import"));
  app.delegate->addStatusItem(import, {});
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return area->currentStatusItem() == import; }, 20000));
  const QList<ZPHStatusViewTextField*> fields = area->currentStatusItemView()->findChildren<ZPHStatusViewTextField*>();
  ASSERT_FALSE(fields.isEmpty());
  // The field has width 0 until it is laid out. Checking truncation before that would say nothing.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return fields.constFirst()->width() > 0; }));
  // On failure, the text as actually displayed is printed.
  EXPECT_FALSE(fields.constFirst()->isTruncated()) << fields.constFirst()->displayedText().toStdString();
  app.delegate->requestTermination();
  EXPECT_TRUE(app.waitForExit());
}

TEST_F(MainWindowControllerTest, SubscribingShowsItsStatusItemThenItsBezel)
{
  start();
  ZPHStatusViewController* area = controller->statusViewController();
  // Matches by identifier in the area's own order, so it also sees items that are queued but not
  // yet current.
  const auto showing = [&](const QString& identifier) {
    const QList<std::shared_ptr<ZPHStatusItem>> items = area->orderedStatusItems();
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const auto& each) { return each->identifier() == identifier; });
  };
  auto request = std::make_shared<ZPHSubscribeRequest>();
  request->setFeedURL(server.url(QStringLiteral("/feed.xml")));
  // One request gives the singular text. subscribe() must accept it before anything shows.
  std::shared_ptr<ZPHSubscriber> subscriber = ZPHSubscriber::subscriberWithSubscribeRequests({request});
  ASSERT_TRUE(subscriber->subscribe());
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return showing(ZPHMainWindowController::AddingFeedsStatusItemIdentifier); }));
  bool sawText = false;
  for (const auto& each : area->orderedStatusItems())
    sawText |= each->localizedDescription() == QStringLiteral("Adding Site…");
  EXPECT_TRUE(sawText);
  ZPHNotificationBezelWindowController* bezel = nullptr;
  // The bezel controller may not exist until the first bezel. It is fetched again on each try.
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] {
        bezel = controller->notificationBezelWindowController();
        return bezel != nullptr && bezel->isShowingBezel();
      },
      30000));
  EXPECT_EQ(bezel->text(), QStringLiteral("Site Added"));
  EXPECT_FALSE(bezel->image().isNull());
  // The status item goes away once the bezel has shown.
  EXPECT_TRUE(
      ZPHTestWaitUntil([&] { return !showing(ZPHMainWindowController::AddingFeedsStatusItemIdentifier); }, 20000));

  // Two requests read "Adding Sites…"; none shows nothing.
  ZPHNotificationCenter& center = ZPHNotificationCenter::defaultCenter();
  // Posting the start notification directly stands for a batch of two requests. The item then
  // reads in the plural.
  center.post(ZPHBatchSubscribeWillStartNotification, {},
              {{ZPHBatchSubscribeNotificationSubscribeRequestsKey,
                QVariant::fromValue(ZPHSubscribeRequests{request, std::make_shared<ZPHSubscribeRequest>()})}});
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return showing(ZPHMainWindowController::AddingFeedsStatusItemIdentifier); }));
  bool plural = false;
  for (const auto& each : area->orderedStatusItems())
    plural |= each->localizedDescription() == QStringLiteral("Adding Sites…");
  EXPECT_TRUE(plural);
  // An empty request list is posted too. The check after the finish shows that the item does not
  // stay.
  center.post(ZPHBatchSubscribeWillStartNotification, {},
              {{ZPHBatchSubscribeNotificationSubscribeRequestsKey, QVariant::fromValue(ZPHSubscribeRequests{})}});
  // A finished batch without new feeds takes the item away, no bezel.
  center.post(ZPHBatchSubscribeDidFinishNotification);
  EXPECT_TRUE(
      ZPHTestWaitUntil([&] { return !showing(ZPHMainWindowController::AddingFeedsStatusItemIdentifier); }, 20000));
}

// Text and image are chosen from the sizes of the imported and duplicate lists, with singular
// forms for 1. For example, "both" has 3 and 2, which gives "Imported 3 Sites, 2 Duplicates" with
// the sites-added image.
TEST(MainWindowBezels, ImportBezelsByTheirCounts)
{
  const QVariantList three{1, 2, 3};
  const QVariantList two{1, 2};
  const struct {
    const char* name;
    QVariantMap userInfo;
    QString text;
    QString image;
  } cases[] = {
      {"no user info", {}, QStringLiteral("Sites Imported"), QStringLiteral("BezelNotificationNoSitesAdded")},
      {"nothing",
       {{ZPHImportedFeedsKey, QVariantList()}, {ZPHDuplicateFeedsKey, QVariantList()}},
       QStringLiteral("No Sites Found"),
       QStringLiteral("BezelNotificationNoSitesAdded")},
      {"three imported",
       {{ZPHImportedFeedsKey, three}},
       QStringLiteral("Imported 3 Sites"),
       QStringLiteral("BezelNotificationSitesAdded")},
      {"two duplicates",
       {{ZPHImportedFeedsKey, QVariantList()}, {ZPHDuplicateFeedsKey, two}},
       QStringLiteral("Import Finished. 2 Duplicates"),
       QStringLiteral("BezelNotificationSitesAdded")},
      {"both",
       {{ZPHImportedFeedsKey, three}, {ZPHDuplicateFeedsKey, two}},
       QStringLiteral("Imported 3 Sites, 2 Duplicates"),
       QStringLiteral("BezelNotificationSitesAdded")},
      {"one imported",
       {{ZPHImportedFeedsKey, QVariantList{1}}},
       QStringLiteral("Imported 1 Site"),
       QStringLiteral("BezelNotificationSitesAdded")},
      {"one of each",
       {{ZPHImportedFeedsKey, QVariantList{1}}, {ZPHDuplicateFeedsKey, QVariantList{2}}},
       QStringLiteral("Imported 1 Site, 1 Duplicate"),
       QStringLiteral("BezelNotificationSitesAdded")},
      {"one duplicate",
       {{ZPHImportedFeedsKey, QVariantList()}, {ZPHDuplicateFeedsKey, QVariantList{2}}},
       QStringLiteral("Import Finished. 1 Duplicate"),
       QStringLiteral("BezelNotificationSitesAdded")},
      {"no bezel asked", {{ZPHImportedFeedsKey, three}, {ZPHShouldShowBezelKey, false}}, QString(), QString()},
  };
  for (const auto& c : cases) {
    // The case's name is streamed with each check, so a failure names its row.
    const auto [text, image] = ZPHMainWindowController::importBezelTextAndImageName(c.userInfo);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(image, c.image) << c.name;
  }
}

TEST_F(MainWindowControllerTest, BezelsShowTheirTextsAsTextAndResizingIsALiveResize)
{
  start();
  const QString markup = QStringLiteral("<b>x</b><img src=x>");
  // A null image is allowed. The text is checked as it reaches the bezel's field.
  controller->showNotificationBezelWithText(markup, QImage());
  ZPHNotificationBezelWindowController* bezel = controller->notificationBezelWindowController();
  ASSERT_NE(bezel, nullptr);
  const QList<ZPHNotificationBezelTextField*> fields = bezel->window()->findChildren<ZPHNotificationBezelTextField*>();
  ASSERT_FALSE(fields.isEmpty());
  EXPECT_EQ(fields.constFirst()->text(), markup);
  EXPECT_EQ(fields.constFirst()->textFormat(), Qt::PlainText);
  // A read-later failure shows the service's words, plain.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !bezel->isShowingBezel(); }, 10000));
  ZPHError failure(QStringLiteral("instapaper"), 1, {{ZPHLocalizedDescriptionKey, markup}});
  ZPHNotificationCenter::defaultCenter().post(ZPHSendToInstapaperClientDidFailNotification, {},
                                              {{ZPHUnderlyingErrorKey, QVariant::fromValue(failure)}});
  // Checked right after posting, with no wait, so the failure's bezel text is set while the post
  // is handled. The text is the error's localized description, kept plain.
  EXPECT_EQ(bezel->text(), markup);

  // From the first resize until 200 ms after the last.
  int started = 0;
  int ended = 0;
  // Counts start and end notifications. The tokens live to the end of the test.
  ZPHObserverToken startToken = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHSourceListLiveResizeStartedNotification, QVariant(), [&](const ZPHNotification&) { ++started; });
  ZPHObserverToken endToken = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHSourceListLiveResizeEndedNotification, QVariant(), [&](const ZPHNotification&) { ++ended; });
  // What the window's showing resized has come to rest first.
  ZPHSourceListView* sourceList = controller->sourceListViewController()->sourceListOutlineView();
  // Opening the window can itself cause a live resize. The wait needs the list to be out of one
  // and to stay out before counting.
  ASSERT_TRUE(ZPHTestWaitUntilSettled([&] { return !sourceList->isInLiveResize(); }, 20000));
  started = ended = 0;
  QMainWindow* window = controller->window();
  // One resize after the other, however slow the machine: each is
  // delivered, and no timer runs in between.
  for (int step = 1; step <= 4; ++step) {
    window->resize(1000 + 10 * step, 600 + 10 * step);
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
  }
  EXPECT_EQ(started, 1);
  EXPECT_EQ(ended, 0);
  // The end comes only once events run with timers again. A second start never comes.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return ended == 1; }, 20000));
  EXPECT_EQ(started, 1);
}

TEST_F(MainWindowControllerTest, TheDockMenuChecksTheStoredChoice)
{
  start();
  ZPHDockMenuController* menu = controller->dockMenuController();
  ASSERT_NE(menu, nullptr);
  const auto checked = [menu] {
    return QList<bool>{menu->useFavoritesCount()->isChecked(), menu->useTotalCount()->isChecked(),
                       menu->useNoCount()->isChecked()};
  };
  // With a stored choice of 5, only the no-count item is checked.
  ZPHUserDefaults::standardUserDefaults().setInteger(ZPHUnreadCountSelection, 5);
  menu->updateMenuItems();
  EXPECT_EQ(checked(), (QList<bool>{false, false, true}));
  // Triggering an item stores its value (1 for the total count) and moves the check to it alone.
  menu->useTotalCount()->trigger();
  EXPECT_EQ(checked(), (QList<bool>{false, true, false}));
  EXPECT_EQ(ZPHUserDefaults::standardUserDefaults().integerForKey(ZPHUnreadCountSelection), 1);
  menu->useFavoritesCount()->trigger();
  EXPECT_EQ(checked(), (QList<bool>{true, false, false}));
  // The stored choice is removed so that later code reads no value from this test.
  ZPHUserDefaults::standardUserDefaults().removeObject(ZPHUnreadCountSelection);
}

TEST(RightPaneContainer, ViewChangesFadeOnlyWhenNothingElseIsFading)
{
  // Shown so the views placed in it get real geometry.
  ZPHRightPaneContainerView container;
  container.resize(400, 300);
  container.show();
  auto* first = new QWidget;
  auto* second = new QWidget;
  auto* third = new QWidget;
  QList<QObject*> popped;
  int completed = 0;
  // Records the view named in each pop notification.
  ZPHObserverToken poppedToken = ZPHNotificationCenter::defaultCenter().addObserver(
      CBOverlayViewWasPoppedNotification, QVariant(), [&](const ZPHNotification& notification) {
        popped.append(notification.userInfo.value(QStringLiteral("view")).value<QObject*>());
      });

  // The first view never fades, and completes at once.
  bool firstDone = false;
  // With no current view there is nothing to fade from. The completion runs inside the call with
  // true, and the view fills the container.
  container.transitionToView(first, true, {}, [&](bool finished) { firstDone = finished; });
  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(container.doingAnimatedViewTransition());
  EXPECT_EQ(container.currentView(), first);
  EXPECT_EQ(first->geometry(), container.rect());

  // A fade, then another change while it runs: that one happens at once,
  // and the first change's completion never comes.
  bool secondDone = false;
  // Replacing a view starts a fade.
  container.transitionToView(second, true, {}, [&](bool) { secondDone = true; });
  EXPECT_TRUE(container.doingAnimatedViewTransition());
  // A change during a fade takes effect at once, and its completion runs once. The interrupted
  // change's completion never runs.
  container.transitionToView(third, true, {}, [&](bool) { ++completed; });
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(container.doingAnimatedViewTransition());
  EXPECT_EQ(container.currentView(), third);
  // Waits past the fade's length to show that nothing of the cut-short fade arrives late, neither
  // its completion nor a pop.
  ZPHTestSpinEventLoop(ZPHRightPaneContainerView::FadeDuration + 150);
  EXPECT_FALSE(secondDone);
  EXPECT_TRUE(popped.isEmpty());

  // A fade left alone ends with the replaced view announced.
  container.transitionToView(first, true, {}, [&](bool) { ++completed; });
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return completed == 2; }, 3000));
  ASSERT_EQ(popped.size(), 1);
  EXPECT_EQ(popped.constFirst(), third);
  EXPECT_FALSE(container.screenshotViewForAnimation()->isVisible());
}

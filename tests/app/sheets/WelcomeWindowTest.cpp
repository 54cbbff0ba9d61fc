// The welcome window: its first step by type, the slides between steps (a
// close waits for the slide), the previous version's import through the
// application's importer, the mailing-list sign-up against a loopback
// service, and the first run and the reminder in the running application.

#include "app/shell/AppHarness.h"
#include "common/ZPHApplicationNotifications.h"
#include "common/ZPHBuildInfo.h"
#include "foundation/CBPrefs.h"
#include "sheets/CSAPI.h"
#include "sheets/ZPHWelcomeEmailTextField.h"
#include "sheets/ZPHWelcomeIntroViewController.h"
#include "sheets/ZPHWelcomeStayInformedViewController.h"
#include "sheets/ZPHWelcomeWindow.h"
#include "sheets/ZPHWelcomeWindowController.h"
#include "sheets/ZPHWelcomeWindowProgressOverlayView.h"
#include "sheets/ZPHWelcomeZephlin3ImportViewController.h"
#include "shell/ZPHApplicationCommands.h"
#include "store/graph/ZPHObjectGraphErrors.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

// Every test reads and writes the process-wide standard defaults, so a key set by one test stays
// for the next unless it is removed; SetUp and TearDown clear the keys these tests depend on.
ZPHUserDefaults& defaults() { return ZPHUserDefaults::standardUserDefaults(); }

// An importer the test steers.
struct Importer {
  // The answer to whether there is anything to import. The controller reads it when it picks the
  // first step and again when the import button is pressed, so a test can change it between those
  // two moments.
  bool possible = true;
  // Counts the calls to the import half of the seam. Tests wait on this count to know that the
  // controller has started an import, because that start can come after a turn of the event loop.
  int imports = 0;
  // Keeps the last completion that was handed over. The test calls it later to end the import with
  // lists and an error of its choosing, so it can watch the controller react to each result one at
  // a time.
  ZPHWelcomeImporter::Completion pending;
  // Builds the two-callback seam the controller uses: the first callback reports possible, and the
  // second records the completion instead of importing. Both capture this, so the Importer must
  // outlive every controller made from it, as the fixture member does.
  ZPHWelcomeImporter seam()
  {
    return {[this] { return possible; },
            [this](ZPHWelcomeImporter::Completion completion) {
              ++imports;
              pending = std::move(completion);
            }};
  }
};

// Each test gets a new fixture, so the importer's count, the loopback service's routes and
// requests, and the finished list all start empty.
class WelcomeWindowTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The stored newsletter answer decides what No Thanks stores, so each test starts with no
    // answer stored.
    defaults().removeObject(ZPHHasSubscribedToNewsletter);
    // The import step's shortcuts check box writes this key. Clearing it first lets the later
    // check prove that the click is what wrote it.
    defaults().removeObject(ZPHKeyMapSetName);
    // Records each import-finished notification's userInfo in order. Tests check the bezel flag
    // and the feed count on it, and use an empty list to show that a failure shown as an alert
    // posts nothing.
    imports = ZPHNotificationCenter::defaultCenter().addObserver(
        ZPHImportDidFinishNotification, QVariant(), [this](const ZPHNotification& n) { finished.append(n.userInfo); });
  }
  // Only the newsletter answer is cleared here; the key map name is cleared by the next SetUp.
  void TearDown() override { defaults().removeObject(ZPHHasSubscribedToNewsletter); }

  // Builds a controller for a window type with the steered importer, a fixed full name, a fixed
  // mailing-list answer and a client aimed at the loopback service, then shows it. The first step
  // is chosen at this point: with type 0, possible true gives state 1 and possible false gives
  // state 3.
  std::unique_ptr<ZPHWelcomeWindowController> make(unsigned type, bool mailingList = false)
  {
    ZPHWelcomeWindowController::Environment environment;
    environment.importer = importer.seam();
    environment.userFullName = [] { return QStringLiteral("Ada Reader"); };
    environment.hasMailingList = [mailingList] { return mailingList; };
    // The client is made with the parent the controller supplies and points at the service's
    // /api/v3/ base, so a sign-up only reaches the loopback server. That server must be started
    // before a sign-up is sent.
    environment.makeMailingListClient = [this](QObject* parent) {
      return new CSAPI(QStringLiteral("key"), service.url(QStringLiteral("/api/v3/")), QStringLiteral("pw"), parent);
    };
    auto controller = std::make_unique<ZPHWelcomeWindowController>(type, std::move(environment));
    controller->showWindow();
    return controller;
  }
  // Waits up to 20 s for the slide between steps to end. It returns false on timeout, so callers
  // wrap it in ASSERT_TRUE and stop rather than inspect a step that is only half switched.
  static bool slideEnds(ZPHWelcomeWindowController& controller)
  {
    return ZPHTestWaitUntil([&] { return !controller.currentlyAnimatingTransition(); }, 20000);
  }

  Importer importer;
  // Started only by the tests that sign up. Its routes answer the client, and requests() counts
  // what arrived.
  ZPHTestHTTPServer service;
  QList<QVariantMap> finished;
  ZPHObserverToken imports;
};

TEST_F(WelcomeWindowTest, TheFirstStepByTypeAndTitle)
{
  struct Case {
    const char* name;
    unsigned type;
    bool possible;
    // The controller's state right after make. These tests use 1 for the intro, 2 for the import
    // step and 3 for the stay-informed step.
    unsigned state;
    QString title;
  };
  const QList<Case> cases = {
      {"first run with the old version's sites", 0, true, 1, QStringLiteral("Welcome to Zephlin")},
      {"first run without them", 0, false, 3, QStringLiteral("Welcome to Zephlin")},
      {"the import command", 1, true, 2, QStringLiteral("Zephlin 3 Import")},
      {"the reminder", 2, true, 3, QStringLiteral("Welcome to Zephlin")},
  };
  // Each case makes a new controller, and the previous one is destroyed when its iteration ends.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // This is set before make because the first step is chosen while the controller is built.
    importer.possible = test.possible;
    std::unique_ptr<ZPHWelcomeWindowController> controller = make(test.type, true);
    EXPECT_EQ(controller->currentState(), test.state);
    EXPECT_EQ(controller->window()->windowTitle(), test.title);
    // Only the cases that start at the stay-informed step (the second and the fourth) reach these
    // checks. The first case starts at the intro and checks neither block.
    if (auto* informed = qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController())) {
      // The first step says so, and offers "No Thanks".
      EXPECT_EQ(informed->detailStringValue(), QStringLiteral("Keep up to date with Zephlin."));
      EXPECT_TRUE(informed->noThanksButtonVisible());
    }
    if (auto* import = qobject_cast<ZPHWelcomeImportViewController*>(controller->currentViewController())) {
      // In this table only the import-command case reaches this line, so the expected value works
      // out to false: that window offers no skip.
      EXPECT_EQ(import->showSkipButton(), test.type == 0);
    }
  }
}

TEST_F(WelcomeWindowTest, AFirstRunImportsThenStaysInformedAndACloseWaitsForTheSlide)
{
  std::unique_ptr<ZPHWelcomeWindowController> controller = make(0);
  auto* intro = qobject_cast<ZPHWelcomeIntroViewController*>(controller->currentViewController());
  ASSERT_NE(intro, nullptr);
  // The click goes through the button's signal. The slide has already begun when it returns, and
  // the state already reads 2 while the slide runs.
  QTest::mouseClick(intro->nextButton(), Qt::LeftButton);
  EXPECT_TRUE(controller->currentlyAnimatingTransition());
  EXPECT_EQ(controller->currentState(), 2u);
  // The close button during the slide: the window stays until it ends.
  controller->window()->close();
  // A close during the slide is held back: the window is still visible right after close() and is
  // hidden only once the slide ends.
  EXPECT_TRUE(controller->window()->isVisible());
  ASSERT_TRUE(slideEnds(*controller));
  EXPECT_FALSE(controller->window()->isVisible());

  // Again, and import this time.
  controller = make(0);
  // Calls next() directly; the static_cast relies on the intro being the first step with these
  // settings, as the first half showed.
  static_cast<ZPHWelcomeIntroViewController*>(controller->currentViewController())->next();
  ASSERT_TRUE(slideEnds(*controller));
  auto* import = qobject_cast<ZPHWelcomeZephlin3ImportViewController*>(controller->currentViewController());
  ASSERT_NE(import, nullptr);
  import->shortcutsCheckBox()->click();
  // Checking the box stores the key map name at once, before any import has run.
  EXPECT_EQ(defaults().stringForKey(ZPHKeyMapSetName), QStringLiteral("Zephlin 3"));
  QTest::mouseClick(import->importButton(), Qt::LeftButton);
  // Pressing import hides the skip button and shows the progress overlay before the importer has
  // even been called.
  EXPECT_TRUE(import->importInProgress());
  EXPECT_FALSE(import->skipButton()->isVisible());
  EXPECT_TRUE(controller->isProgressOverlayShown());
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return importer.imports == 1; }));
  // No closing while the import runs.
  controller->window()->close();
  // The close is refused while the completion is pending.
  EXPECT_TRUE(controller->window()->isVisible());

  // The success text is read now because the import step is replaced after the slide, and the new
  // step's detail must equal it.
  const QString success = import->successText();  // the step goes after the slide
  // Ends the import with two imported items, one item in the second list and no error. The
  // notification has been posted by the time this returns, since the size is checked on the next
  // line.
  importer.pending(QVariantList{1, 2}, QVariantList{3}, ZPHError());
  ASSERT_EQ(finished.size(), 1);
  EXPECT_FALSE(finished[0].value(ZPHShouldShowBezelKey).toBool());  // a first run shows no bezel
  EXPECT_EQ(finished[0].value(ZPHImportedFeedsKey).toList().size(), 2);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return controller->currentState() == 3; }));
  ASSERT_TRUE(slideEnds(*controller));
  auto* informed = qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController());
  ASSERT_NE(informed, nullptr);
  EXPECT_EQ(informed->detailStringValue(), success);
  // Reached after an import, the stay-informed step hides No Thanks; reached as the first step, it
  // shows it.
  EXPECT_FALSE(informed->noThanksButtonVisible());
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller->isProgressOverlayShown(); }));
}

TEST_F(WelcomeWindowTest, ReturnPressesTheStepsDefaultButtonWhereverTheFocusIs)
{
  // The intro: Return is "Next".
  std::unique_ptr<ZPHWelcomeWindowController> controller = make(0);
  // keyClick goes to the window that has focus, so the window must be active first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
  ASSERT_NE(qobject_cast<ZPHWelcomeIntroViewController*>(controller->currentViewController()), nullptr);
  // The key is sent to the window, not to a widget, and Return acts as the step's default button.
  QTest::keyClick(controller->window()->windowHandle(), Qt::Key_Return);
  EXPECT_EQ(controller->currentState(), 2u);
  ASSERT_TRUE(slideEnds(*controller));

  // A first run without the old version's sites and without a mailing
  // list: Return (or Enter) is "Continue", also with the focus on the
  // website link, and closes the window once.
  importer.possible = false;
  // Return and Enter are both expected to act as the default button.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    controller = make(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    auto* informed = qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController());
    ASSERT_NE(informed, nullptr);
    auto* website = controller->window()->findChild<QPushButton*>(QStringLiteral("profileButton"));
    ASSERT_NE(website, nullptr);
    // The focus is put on a push button, which could take Return itself; the test expects the
    // step's default action anyway.
    website->setFocus(Qt::TabFocusReason);
    QTest::keyClick(controller->window()->windowHandle(), key);
    EXPECT_TRUE(ZPHTestWaitUntil([&] { return !controller->window()->isVisible(); }, 5000));
  }

  // With a mailing list, Return in the address field signs up once.
  ASSERT_TRUE(service.start());
  // The route is the client's base path plus subscribers/<list ID>.json, and it answers a plain
  // 200 with "ok".
  service.route(QStringLiteral("/api/v3/subscribers/") + ZPHBuildInfo::mailingListID() + QStringLiteral(".json"),
                [](const ZPHTestHTTPRequest&) {
                  ZPHTestHTTPResponse response;
                  response.headers = {{"Content-Type", "application/json"}};
                  response.body = "\"ok\"";
                  return response;
                });
  // Type 2 is the reminder; with a mailing list it opens at the stay-informed step.
  controller = make(2, true);
  ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
  auto* informed = qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController());
  ASSERT_NE(informed, nullptr);
  informed->emailAddressTextField()->setFocus(Qt::TabFocusReason);
  informed->emailAddressTextField()->setText(QStringLiteral("ada@example.com"));
  QTest::keyClick(controller->window()->windowHandle(), Qt::Key_Return);
  // The sign-up has started by the time keyClick returns.
  EXPECT_TRUE(informed->isSigningUp());
  EXPECT_TRUE(ZPHTestWaitUntil([&] { return !controller->window()->isVisible(); }, 30000));
  // Exactly one request arrives: the Return in the field did not also fire the default button a
  // second time.
  EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(WelcomeWindowTest, TheImportButtonChecksAgainAndTheImportWindowClosesByItself)
{
  // Possible when the step showed, gone when the button is pressed.
  std::unique_ptr<ZPHWelcomeWindowController> controller = make(1);
  auto* import = qobject_cast<ZPHWelcomeZephlin3ImportViewController*>(controller->currentViewController());
  ASSERT_NE(import, nullptr);
  // The import-command window never shows a skip button.
  EXPECT_FALSE(import->skipButton()->isVisible());
  // This is changed after the step has appeared, so only the re-check in import() can see it.
  importer.possible = false;
  import->import();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return finished.size() == 1; }));
  // When nothing can be imported, the seam is never called, but a finished notification is still
  // posted, without a bezel.
  EXPECT_EQ(importer.imports, 0);
  EXPECT_FALSE(finished[0].value(ZPHShouldShowBezelKey).toBool());
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller->window()->isVisible(); }));

  // A successful import of the import window asks for the bezel. It ends
  // while the progress overlay still fades in, as on a busy machine: the
  // window closes once the overlay has faded out.
  importer.possible = true;
  controller = make(1);
  qobject_cast<ZPHWelcomeImportViewController*>(controller->currentViewController())->import();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return importer.imports == 1; }));
  // Waits until the overlay has started fading in before finishing the import, to recreate the
  // race described above.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return controller->progressOverlayView()->alpha() > 0; }));
  // Empty lists with no error still count as a success.
  importer.pending({}, {}, ZPHError());
  ASSERT_EQ(finished.size(), 2);
  EXPECT_TRUE(finished[1].value(ZPHShouldShowBezelKey).toBool());
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller->window()->isVisible(); }));
}

TEST_F(WelcomeWindowTest, AFailedImportIsShownThenTheFirstRunMovesOnWithTheFailureText)
{
  std::unique_ptr<ZPHWelcomeWindowController> controller = make(0);
  // Jumps straight to the import step instead of clicking through the intro.
  controller->transitionToState(2);
  ASSERT_TRUE(slideEnds(*controller));
  auto* import = qobject_cast<ZPHWelcomeZephlin3ImportViewController*>(controller->currentViewController());
  ASSERT_NE(import, nullptr);
  import->import();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return importer.imports == 1; }));
  // The general failure text is read before the step is replaced.
  const QString failure = import->failureText();
  importer.pending({}, {}, ZPHError(QStringLiteral("Import"), 3));
  QMessageBox* alert = nullptr;
  // The alert appears later as a child QMessageBox of the window, so the wait needs it both to
  // exist and to be visible.
  ASSERT_TRUE(ZPHTestWaitUntil([&] {
    alert = controller->window()->findChild<QMessageBox*>();
    return alert != nullptr && alert->isVisible();
  }));
  EXPECT_EQ(alert->text(), QStringLiteral("There was a problem importing your sites from Zephlin 3."));
  // A failed import posts no finished notification, unlike a success or the nothing-to-import
  // case.
  EXPECT_TRUE(finished.isEmpty());
  alert->accept();
  // Only after the alert is accepted does the first run move on to state 3.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return controller->currentState() == 3; }));
  ASSERT_TRUE(slideEnds(*controller));
  EXPECT_EQ(
      qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController())->detailStringValue(),
      failure);
}

TEST_F(WelcomeWindowTest, TheFailedImportsAlertGivesTheReasonAndWhetherAnySiteCameOver)
{
  struct Case {
    const char* what;
    ZPHError error;
    QVariantList imported;
    const char* text;
  };
  // An error's localized description, when present, begins the alert's informative text.
  const ZPHError diskFull(QStringLiteral("Import"), 1,
                          {{ZPHLocalizedDescriptionKey, QStringLiteral("The disk is full.")}});
  const QVariantList oneSite{QStringLiteral("a site")};
  // The informative text is the description, if any, followed by a sentence chosen by the imported
  // list: "None of the sites were transferred." when it is empty, "Only some of the sites may have
  // been transferred." otherwise.
  const Case cases[] = {
      {"none stored", diskFull, {}, "The disk is full. None of the sites were transferred."},
      {"some stored", diskFull, oneSite, "The disk is full. Only some of the sites may have been transferred."},
      {"no reason given", ZPHError(QStringLiteral("Import"), 3), {}, "None of the sites were transferred."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ZPHWelcomeWindowController> controller = make(1);
    auto* import = qobject_cast<ZPHWelcomeZephlin3ImportViewController*>(controller->currentViewController());
    ASSERT_NE(import, nullptr);
    // The Importer outlives the loop, so the count is taken as a snapshot before each import.
    const int imports = importer.imports;
    import->import();
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return importer.imports == imports + 1; }));
    importer.pending(c.imported, {}, c.error);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(ZPHTestWaitUntil([&] {
      alert = controller->window()->findChild<QMessageBox*>();
      return alert != nullptr && alert->isVisible();
    }));
    EXPECT_EQ(alert->informativeText(), QString::fromLatin1(c.text));
    alert->accept();
    // The import window (type 1) closes after the alert instead of moving on to another step.
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller->window()->isVisible(); }));
  }
}

// After an import the disk stopped, the first run's next step gives the
// disk's reason and how many sites came over; any other failure keeps the
// general text.
TEST_F(WelcomeWindowTest, AFirstRunAfterAnImportTheDiskStoppedSaysWhyAndHowManySitesCameOver)
{
  struct Case {
    const char* what;
    ZPHError error;
    int imported;
    // A null text means the general failure text, as opposed to an empty one.
    QString text;  // null: the general failure text
  };
  const ZPHError full = ZPHObjectGraphError(ZPHObjectGraphDiskFullError, QStringLiteral("The disk is full."));
  const ZPHError failing =
      ZPHObjectGraphError(ZPHObjectGraphIOError, QStringLiteral("The disk could not read or write the store."));
  // Disk errors give "The import of your sites stopped. " plus the description, a newline, then a
  // count sentence: 0 gives "None of the sites were transferred.", 1 gives "1 site was
  // transferred.", 3 gives "3 sites were transferred.". An error from the "Import" domain falls
  // back to the general text even when it has a description.
  const Case cases[] = {
      {"full, none stored", full, 0,
       QStringLiteral("The import of your sites stopped. The disk is full.\nNone of the sites were transferred.")},
      {"full, one stored", full, 1,
       QStringLiteral("The import of your sites stopped. The disk is full.\n1 site was transferred.")},
      {"failing, three stored", failing, 3,
       QStringLiteral("The import of your sites stopped. The disk could not read or write the store.\n3 sites were "
                      "transferred.")},
      {"a file that is not the disk's",
       ZPHError(QStringLiteral("Import"), 3,
                {{ZPHLocalizedDescriptionKey, QStringLiteral("The property list nests too deep.")}}),
       1, QString()},
      {"no reason given", ZPHError(QStringLiteral("Import"), 3), 0, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ZPHWelcomeWindowController> controller = make(0);
    controller->transitionToState(2);
    ASSERT_TRUE(slideEnds(*controller));
    auto* import = qobject_cast<ZPHWelcomeZephlin3ImportViewController*>(controller->currentViewController());
    ASSERT_NE(import, nullptr);
    const QString general = import->failureText();
    const int imports = importer.imports;
    import->import();
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return importer.imports == imports + 1; }));
    QVariantList imported;
    // Only the number of entries matters; their strings are placeholders.
    for (int i = 0; i < c.imported; ++i) imported.append(QStringLiteral("site %1").arg(i));
    importer.pending(imported, {}, c.error);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(ZPHTestWaitUntil([&] {
      alert = controller->window()->findChild<QMessageBox*>();
      return alert != nullptr && alert->isVisible();
    }));
    alert->accept();
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return controller->currentState() == 3; }));
    ASSERT_TRUE(slideEnds(*controller));
    EXPECT_EQ(
        qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController())->detailStringValue(),
        c.text.isNull() ? general : c.text);
  }
}

TEST_F(WelcomeWindowTest, SigningUpStoresYesOnlyWhenTheServiceAgrees)
{
  ASSERT_TRUE(service.start());
  // Captured by reference, so assigning a new status changes the next response. It starts at 500
  // so the first sign-up is refused.
  int status = 500;
  service.route(QStringLiteral("/api/v3/subscribers/") + ZPHBuildInfo::mailingListID() + QStringLiteral(".json"),
                [&status](const ZPHTestHTTPRequest&) {
                  ZPHTestHTTPResponse response;
                  response.status = status;
                  response.headers = {{"Content-Type", "application/json"}};
                  response.body = status == 200 ? QByteArray("\"ok\"") : QByteArray(R"({"Code":1,"Message":"Nope"})");
                  return response;
                });
  std::unique_ptr<ZPHWelcomeWindowController> controller = make(2, true);
  auto* informed = qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController());
  ASSERT_NE(informed, nullptr);
  // The name comes from the login when the e-mail field is first entered,
  // and never replaces what the user typed.
  informed->emailAddressTextField()->setFocus();
  // The name is filled in later, after the field gains focus, hence the wait.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return informed->name() == QStringLiteral("Ada Reader"); }));
  informed->nameTextField()->setText(QStringLiteral("Ada"));
  // Calling the focus hook again after the user has edited the name leaves the edit in place.
  informed->emailTextFieldWillBecomeFirstResponder();
  EXPECT_EQ(informed->name(), QStringLiteral("Ada"));

  informed->emailAddressTextField()->setText(QStringLiteral("ada@example.com"));
  QTest::mouseClick(informed->nextButton(), Qt::LeftButton);
  // Next stays disabled while the request is in flight and is enabled again once the failure has
  // come back.
  EXPECT_FALSE(informed->nextButton()->isEnabled());
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return informed->nextButton()->isEnabled(); }, 30000));
  // A refused sign-up stores neither yes nor no.
  EXPECT_FALSE(defaults().hasStoredValue(ZPHHasSubscribedToNewsletter));
  EXPECT_TRUE(controller->window()->isVisible());
  auto* alert = controller->window()->findChild<QMessageBox*>(QStringLiteral("signUpErrorAlert"));
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->informativeText(), QStringLiteral("Nope"));
  alert->accept();

  status = 200;
  QTest::mouseClick(informed->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller->window()->isVisible(); }, 30000));
  EXPECT_TRUE(defaults().boolForKey(ZPHHasSubscribedToNewsletter));
  // Two requests in total: the refused one and the accepted one.
  EXPECT_EQ(service.requests().size(), 2);

  // "No Thanks" after that keeps the yes; without an answer stored, it
  // stores no.
  controller = make(2, true);
  qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController())->noThanks();
  // No Thanks after a yes leaves the yes stored.
  EXPECT_TRUE(defaults().boolForKey(ZPHHasSubscribedToNewsletter));
  defaults().removeObject(ZPHHasSubscribedToNewsletter);
  controller = make(2, true);
  qobject_cast<ZPHWelcomeStayInformedViewController*>(controller->currentViewController())->noThanks();
  // With no answer stored, No Thanks stores an explicit false, which hasStoredValue tells apart
  // from an absent key.
  EXPECT_TRUE(defaults().hasStoredValue(ZPHHasSubscribedToNewsletter));
  EXPECT_FALSE(defaults().boolForKey(ZPHHasSubscribedToNewsletter));
}

// The first run and the reminder in the running application.
class WelcomeInTheApplicationTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Clears the first-run date and the launch count, among other keys, so start() runs as a first
    // run.
    ZPHResetApplicationSettings();
    for (const QString& key : {ZPHHasSubscribedToNewsletter, ZPHHasAskedToSignUpToNewsletterKey})
      defaults().removeObject(key);
    // The harness leaves first-run windows off by default; turning them on lets the delegate show
    // the welcome window and the reminder.
    app.presentsFirstRunWindows = true;
  }
  // stop() returns at once when no delegate is left, so tests that stopped the application
  // themselves are fine here.
  void TearDown() override { app.stop(); }

  ZPHWelcomeWindowController* welcome() const { return app.delegate->applicationCommands()->welcomeWindowController(); }

  ZPHTestTempDir dir;
  // dir is declared first, so it is built before app and its filePath is valid in this
  // initializer.
  AppHarness app{dir.filePath(QStringLiteral("data"))};
};

TEST_F(WelcomeInTheApplicationTest, AFirstRunShowsTheWelcomeWindowAndThenTheMainWindow)
{
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  ASSERT_NE(welcome(), nullptr);
  // Without the previous version's sites: "stay informed".
  EXPECT_EQ(welcome()->currentState(), 3u);
  EXPECT_TRUE(welcome()->window()->isVisible());
  // The main window stays hidden until the welcome window is closed.
  EXPECT_FALSE(app.delegate->mainWindow()->isVisible());
  welcome()->closeWindow();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.delegate->mainWindow()->isVisible(); }));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return welcome() == nullptr; }));
}

TEST_F(WelcomeInTheApplicationTest, TheReminderComesOnceAtTheTenthLaunch)
{
  // A stored first-run date makes the next starts ordinary launches rather than a first run.
  defaults().setObject(ZPHFirstRunDateKey, QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
  defaults().setBool(ZPHHasSubscribedToNewsletter, false);  // declined on the first run
  // With 8 launches stored, the next start is the ninth launch and the one after that is the
  // tenth.
  defaults().setInteger(ZPHNumberOfLaunchesKey, 8);
  app.start();
  EXPECT_EQ(welcome(), nullptr);  // the ninth
  app.stop();
  app.start();
  ASSERT_NE(welcome(), nullptr);  // the tenth
  EXPECT_EQ(welcome()->welcomeWindowType(), 2u);
  // The delegate stores that it asked, and that is what keeps the reminder from coming again at
  // the next start.
  EXPECT_TRUE(defaults().boolForKey(ZPHHasAskedToSignUpToNewsletterKey));
  app.stop();
  app.start();
  EXPECT_EQ(welcome(), nullptr);  // once

  // Without an answer stored (never asked), no reminder either.
  app.stop();
  defaults().removeObject(ZPHHasAskedToSignUpToNewsletterKey);
  defaults().removeObject(ZPHHasSubscribedToNewsletter);
  app.start();
  // Even with the launch count past ten, no stored newsletter answer means no reminder.
  EXPECT_EQ(welcome(), nullptr);
}

TEST_F(WelcomeInTheApplicationTest, TheImportCommandIsOnlyEnabledWhenThereIsSomethingToImport)
{
  // A stored first-run date keeps the welcome window from opening at start even though first-run
  // windows are on.
  defaults().setObject(ZPHFirstRunDateKey, QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
  app.start();
  QAction* command = app.delegate->commandAction(QStringLiteral("importFeedsFromZPH3:"));
  // With no importer seam set, validation says there is nothing to import.
  EXPECT_FALSE(app.delegate->validateUserInterfaceItem(command));
  EXPECT_FALSE(command->isEnabled());
  // Run all the same while its item still shows enabled: a beep, nothing opens.
  command->setEnabled(true);
  const int beeps = app.beeps;
  // Triggering the action while it is forced enabled re-checks, beeps once and opens nothing.
  command->trigger();
  EXPECT_EQ(app.beeps, beeps + 1);
  EXPECT_EQ(welcome(), nullptr);
  // With the importer's answer, the import window opens.
  Importer importer;
  app.delegate->seams().zephlin3Importer = importer.seam();
  // The installed seam answers possible (true by default), so validation now enables the command.
  EXPECT_TRUE(app.delegate->validateUserInterfaceItem(command));
  EXPECT_TRUE(command->isEnabled());
  command->trigger();
  ASSERT_NE(welcome(), nullptr);
  EXPECT_EQ(welcome()->currentState(), 2u);
  // The seam captures the local Importer, which is destroyed at the end of the test body, before
  // TearDown quits the application.
  app.delegate->seams().zephlin3Importer = {};
}

}  // namespace

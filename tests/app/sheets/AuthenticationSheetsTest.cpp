// The login and certificate questions of the core library answered with
// sheets on the running application's main window: a refresh of a feed
// behind Basic authentication, a search of the feed finder, one prompt at a
// time, and exactly one answer for every question.

#include "app/shell/AppHarness.h"
#include "feeds/refresh/ZPHRefreshFeedOperation.h"
#include "foundation/CBMimeTypes.h"
#include "platform/CBOperationController.h"
#include "platform/ZPHFilePasswordStore.h"
#include "sheets/ZPHAuthenticationController.h"
#include "sheets/ZPHCredentialsWindowController.h"
#include "sheets/ZPHTrustSelfSignedCertWindowController.h"
#include "subscribe/ZPHFeedFinder.h"
#include "subscribe/ZPHFeedFinderHTTPOperation.h"
#include "support/ZPHTestFeedSearch.h"

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

namespace {

// The only credentials the server accepts. Every route compares the request's Authorization header
// with them.
const QByteArray User = "reader";
const QByteArray Password = "s3cret-Pa55";

using Search = ZPHTestFeedSearch;

class AuthenticationSheetsTest : public ::testing::Test {
protected:
  // The app is started here, unlike the main window tests. Each test begins with the window shown
  // and the startup refresh over.
  void SetUp() override
  {
    ZPHResetApplicationSettings();
    // No secret service: passwords go to a file.
    ZPHPasswordStore::setDefaultStore(
        std::make_shared<ZPHFilePasswordStore>(dir.filePath(QStringLiteral("passwords"))));
    ASSERT_TRUE(server.start());
    for (const QString& path : {QStringLiteral("/members.xml"), QStringLiteral("/a.xml"), QStringLiteral("/b.xml")}) {
      // The same handler serves all three paths. A request without the right header gets a Basic
      // challenge; one with it gets a feed of two items.
      server.route(path, [this](const ZPHTestHTTPRequest& request) {
        if (request.header("Authorization") != ZPHTestHTTPResponse::basicAuthorization(User, Password))
          return ZPHTestHTTPResponse::basicChallenge();
        ZPHTestHTTPResponse response;
        response.headers = {{"Content-Type", "application/rss+xml"}};
        response.body = ZPHTestFeed(server.url(), 2);
        return response;
      });
    }
    app.start();
    ASSERT_TRUE(app.delegate->startupSequenceEnded());
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return app.delegate->mainWindow()->isVisible(); }));
    // The refresh of everything that follows the start is over before a
    // test subscribes, so the only refresh of a test's feed is its own.
    ASSERT_TRUE(ZPHTestWaitUntil(
        [&] { return app.delegate->initialRefreshDone() && !app.delegate->refreshInProgress(); }, 30000));
    authentication = app.delegate->authenticationController();
    ASSERT_NE(authentication, nullptr);
  }
  // The file store points into this test's temp folder, so it is cleared only after the app has
  // stopped.
  void TearDown() override
  {
    app.stop();
    ZPHPasswordStore::setDefaultStore(nullptr);
  }

  // Inserts the feed on the main context and adds it to the local account. The caller then
  // refreshes it directly.
  CBFeed* subscribe(const QString& path)
  {
    ZPHManagedObjectContext* main = app.delegate->mainThreadManagedObjectContext();
    CBFeed* feed = CBFeed::insertFeedWithURL(server.url(path), main);
    app.data()->localAccount()->addFeed(feed);
    return feed;
  }

  // Returns null when no sheet comes within 30 seconds, rather than failing here. Callers assert
  // on the result.
  ZPHCredentialsWindowController* waitForSheet()
  {
    ZPHTestWaitUntil([&] { return authentication->credentialsSheet() != nullptr; }, 30000);
    return authentication->credentialsSheet();
  }

  // Counts the requests to a path that carried the accepted header. It is above 0 only once the
  // typed password reached the server.
  int authorizedRequests(const QString& path) const
  {
    int count = 0;
    for (const ZPHTestHTTPRequest& request : server.requests())
      if (request.path == path &&
          request.header("Authorization") == ZPHTestHTTPResponse::basicAuthorization(User, Password))
        ++count;
    return count;
  }

  ZPHTestTempDir dir;
  ZPHTestHTTPServer server;
  AppHarness app{dir.filePath(QStringLiteral("data"))};
  ZPHAuthenticationController* authentication = nullptr;
};

TEST_F(AuthenticationSheetsTest, ARefreshsLoginIsAskedOnTheWindowAndKeptOnTheFeed)
{
  CBFeed* feed = subscribe(QStringLiteral("/members.xml"));
  app.delegate->refreshController()->refreshFeeds({feed});
  ZPHCredentialsWindowController* sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(app.delegate->runningModalSheet());
  EXPECT_EQ(sheet->sheetWindow()->parentWidget(), app.delegate->mainWindow());
  EXPECT_TRUE(sheet->sheetWindow()->isVisible());
  // A window-modal sheet on the main window. OK stays disabled until a username is typed, even
  // before any password.
  EXPECT_EQ(sheet->sheetWindow()->windowModality(), Qt::WindowModal);
  EXPECT_FALSE(sheet->createAccountButton()->isVisible());
  EXPECT_FALSE(sheet->okButton()->isEnabled());
  // The note says where the password goes: no keyring answered.
  const auto* note = sheet->sheetWindow()->findChild<QLabel*>(QStringLiteral("keychainMessageTextField"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QStringLiteral("Your password is kept in a file only you can read."));

  QTest::keyClicks(sheet->usernameTextField(), QString::fromLatin1(User));
  EXPECT_TRUE(sheet->okButton()->isEnabled());
  QTest::keyClicks(sheet->passwordTextField(), QString::fromLatin1(Password));
  // Clicking OK ends the modal sheet at once. The refresh then retries with the login.
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  EXPECT_FALSE(app.delegate->runningModalSheet());

  ASSERT_TRUE(ZPHTestWaitUntil([&] { return authorizedRequests(QStringLiteral("/members.xml")) > 0; }, 30000));
  // The retry succeeds: no error, two unread items, and the login is kept on the feed.
  ASSERT_TRUE(
      ZPHTestWaitUntil([&] { return feed->lastFeedRefreshError().isNull() && feed->unreadCount() == 2; }, 30000));
  EXPECT_EQ(feed->username(), QString::fromLatin1(User));
  EXPECT_EQ(feed->password(), QString::fromLatin1(Password));
}

TEST_F(AuthenticationSheetsTest, CancellingKeepsTheStoredNameAndAFeedNobodyHasIsAnsweredAtOnce)
{
  CBFeed* feed = subscribe(QStringLiteral("/members.xml"));
  feed->setUsername(QStringLiteral("stored-name"));
  // The display name holds markup, to check that the sheet's message shows it plainly.
  feed->setNameForDisplay(QStringLiteral("<b>x</b>"));
  QList<ZPHNotification> answers;
  ZPHObserverToken listener = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHFeedRefreshChallengeCredentialsReadyNotification, QVariant(),
      [&](const ZPHNotification& answer) { answers.append(answer); });
  app.delegate->refreshController()->refreshFeeds({feed});
  ZPHCredentialsWindowController* sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  // The feed's name shows as typed, never as markup; the stored name is
  // there, and the password field has the focus.
  EXPECT_EQ(sheet->messageTextField()->textFormat(), Qt::PlainText);
  EXPECT_EQ(sheet->message(), QStringLiteral("Enter username and password for \u201c<b>x</b>.\u201d"));
  EXPECT_EQ(sheet->usernameTextField()->text(), QStringLiteral("stored-name"));
  // Escape in the password field cancels. The answer comes before the call returns: one answer,
  // marked cancelled, with no password.
  QTest::keyClick(sheet->passwordTextField(), Qt::Key_Escape);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_TRUE(answers[0].userInfo.value(ZPHAuthenticationUserCancelKey).toBool());
  EXPECT_FALSE(answers[0].userInfo.contains(ZPHAuthenticationPasswordKey));
  EXPECT_EQ(feed->username(), QStringLiteral("stored-name"));
  // The stored name is kept, and the server never saw a login.
  EXPECT_EQ(authorizedRequests(QStringLiteral("/members.xml")), 0);
  // The refresh ends with the login still missing (the feed hears of it
  // after the refresh's operation has left the queue).
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] {
        return app.delegate->refreshController()->refreshOperationController()->numberOfOperations() == 0 &&
               feed->lastFeedRefreshError().code() == ZPHRefreshFeedOperationErrorLoginRequired;
      },
      30000));

  // A question about a feed no account has: cancelled, at once, carrying
  // the question's token.
  answers.clear();
  const QUrl unknown = server.url(QStringLiteral("/nobody.xml"));
  // A question for a URL no feed has. It is answered during the post, with the URL as object and
  // the same token, and no sheet opens.
  ZPHNotificationCenter::defaultCenter().post(
      ZPHFeedRefreshChallengeReceivedNotification, unknown,
      {{CBURLKey, unknown}, {ZPHFeedRefreshChallengeTokenKey, QStringLiteral("token-1")}});
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0].object.toUrl(), unknown);
  EXPECT_TRUE(answers[0].userInfo.value(ZPHAuthenticationUserCancelKey).toBool());
  EXPECT_EQ(answers[0].userInfo.value(ZPHFeedRefreshChallengeTokenKey).toString(), QStringLiteral("token-1"));
  EXPECT_EQ(authentication->credentialsSheet(), nullptr);
}

TEST_F(AuthenticationSheetsTest, OfTwoSearchesAtOnceOnlyTheFirstGetsThePassword)
{
  Search first;
  Search second;
  // Both searches start at once. Which one gets the sheet depends on timing, so the roles are
  // worked out from which search was answered first.
  first.start(server.url(QStringLiteral("/a.xml")));
  second.start(server.url(QStringLiteral("/b.xml")));
  ZPHCredentialsWindowController* sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(authentication->currentCredentialsWindowController(), sheet);
  // The second question was answered as cancelled while the sheet was up.
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return first.calls + second.calls == 1; }, 30000));
  Search& cancelled = first.calls == 1 ? first : second;
  Search& asking = first.calls == 1 ? second : first;
  EXPECT_FALSE(cancelled.error.isNull());
  const QString askingPath = &asking == &first ? QStringLiteral("/a.xml") : QStringLiteral("/b.xml");
  const QString cancelledPath = &asking == &first ? QStringLiteral("/b.xml") : QStringLiteral("/a.xml");
  EXPECT_TRUE(sheet->message().contains(askingPath));

  // The fields are set directly and ok() is called, instead of typing and clicking.
  sheet->usernameTextField()->setText(QString::fromLatin1(User));
  sheet->passwordTextField()->setText(QString::fromLatin1(Password));
  sheet->ok();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return asking.calls == 1; }, 30000));
  ASSERT_EQ(asking.results.size(), 1);
  EXPECT_GT(authorizedRequests(askingPath), 0);
  // The server never saw the password for the other search.
  EXPECT_EQ(authorizedRequests(cancelledPath), 0);
  // The other path was asked only without any Authorization header.
  for (const ZPHTestHTTPRequest& request : server.requests())
    if (request.path == cancelledPath) {
      EXPECT_TRUE(request.header("Authorization").isEmpty());
    }
}

TEST_F(AuthenticationSheetsTest, ALoginAskedByTheAddSiteSearchGoesOverTheAddSiteSheet)
{
  // The Add Site window, a sheet on the main window.
  auto* addSite = new QDialog();
  addSite->setAttribute(Qt::WA_DeleteOnClose);
  ASSERT_TRUE(app.delegate->runModalSheet(addSite, {}));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return addSite->isVisible(); }));
  Search search;
  search.start(server.url(QStringLiteral("/a.xml")));
  ZPHCredentialsWindowController* sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  // The login sheet goes on the Add Site dialog, the topmost sheet, not on the main window.
  EXPECT_EQ(sheet->sheetWindow()->parentWidget(), addSite);
  // Stopping the search (the Add Site window's Stop) answers it as
  // cancelled.
  authentication->cancelCurrentCredentialsRequest();
  EXPECT_EQ(authentication->credentialsSheet(), nullptr);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return search.calls == 1; }, 30000));
  EXPECT_FALSE(search.error.isNull());
  // The Add Site sheet still runs.
  EXPECT_TRUE(app.delegate->runningModalSheet());
  addSite->close();
}

TEST_F(AuthenticationSheetsTest, CertificateQuestionsComeOneAtATimeAndQuittingAnswersAnOpenOne)
{
  QList<std::pair<QString, bool>> answers;
  // Records each answer as its token and the yes or no carried in the notification's object.
  ZPHObserverToken listener = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHFeedFinderDidAuthenticateSelfSignedCertNotification, QVariant(), [&](const ZPHNotification& answer) {
        answers.append({answer.userInfo.value(ZPHFeedFinderAuthenticationTokenKey).toString(), answer.object.toBool()});
      });
  // Posts a question with the token as both object and user info, and a summary holding markup.
  const auto ask = [](const QString& token) {
    ZPHNotificationCenter::defaultCenter().post(
        ZPHFeedFinderShouldAuthenticateSelfSignedCertNotification, token,
        {{ZPHFeedFinderAuthenticationTokenKey, token},
         {ZPHFeedFinderSelfSignedCertSummaryKey, QStringLiteral("<i>host</i>")}});
  };
  ask(QStringLiteral("one"));
  // The sheet is there right after the post, with no wait.
  ZPHTrustSelfSignedCertWindowController* sheet = authentication->currentTrustWindowController();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->warningTextField()->text().contains(QStringLiteral("\u201c<i>host</i>\u201d")));
  EXPECT_EQ(sheet->warningTextField()->textFormat(), Qt::PlainText);
  // A second question while one is open is refused at once: the answer is two, false.
  ask(QStringLiteral("two"));
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0], std::make_pair(QStringLiteral("two"), false));
  // Continue answers the open question, one, with true.
  QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers[1], std::make_pair(QStringLiteral("one"), true));

  // The quit answers a question still open.
  ask(QStringLiteral("three"));
  ASSERT_NE(authentication->currentTrustWindowController(), nullptr);
  // Stopping the app answers the open question, three, with false before stop returns. TearDown's
  // stop then runs again.
  app.stop();
  ASSERT_EQ(answers.size(), 3);
  EXPECT_EQ(answers[2], std::make_pair(QStringLiteral("three"), false));
}

}  // namespace

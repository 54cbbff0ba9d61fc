// Addresses and files from outside, and where links go (what an incoming
// address subscribes to and the clipboard: tests/app/common/).

#include "app/shell/AppHarness.h"
#include "common/ZPHApplicationNotifications.h"
#include "foundation/CBPrefs.h"
#include "mainwindow/ZPHMainWindowController.h"
#include "shell/CBDesktopApplications.h"
#include "shell/ZPHLaunchArguments.h"
#include "shell/ZPHLinkRouting.h"
#include "sourcelist/ZPHSourceListViewController.h"
#include "subscriptions/ZPHAddSiteAddressContentViewController.h"
#include "subscriptions/ZPHAddSiteWindowController.h"
#include "subscriptions/ZPHSubscriptionCommands.h"

#include <QtCore/QProcess>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace {

// Receives what the desktop would open, by scheme.
class URLReceiver : public QObject {
  Q_OBJECT

public:
  explicit URLReceiver(const QStringList& schemes) : m_schemes(schemes)
  {
    for (const QString& scheme : m_schemes) QDesktopServices::setUrlHandler(scheme, this, "handle");
  }
  ~URLReceiver() override
  {
    for (const QString& scheme : m_schemes) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> received;

public Q_SLOTS:
  void handle(const QUrl& url) { received.append(url); }

private:
  QStringList m_schemes;
};

const QStringList HostileSchemes{"javascript", "file", "data", "ftp", "mailto", "vbscript", "smb", "zephlin", "feed"};

}  // namespace

TEST(LaunchArgumentsTest, AddressesAndFiles)
{
  using Kind = ZPHLaunchRequest::Kind;
  ZPHTestTempDir dir;
  const QString opml = dir.writeFile(QStringLiteral("subs.opml"), "<opml/>");
  const QString colon = dir.writeFile(QStringLiteral("notes:x.opml"), "<opml/>");
  QDir(dir.path()).mkdir(QStringLiteral("folder"));
  struct Case {
    QString argument;
    QString workingDirectory;
    QList<ZPHLaunchRequest> requests;
  };
  const Case cases[] = {
      {"feed://example.com/rss", dir.path(), {{Kind::GetURL, "feed://example.com/rss"}}},
      {"zephlin://add/http://example.com/x", dir.path(), {{Kind::GetURL, "zephlin://add/http://example.com/x"}}},
      {"https://example.com/feed", dir.path(), {{Kind::AddFeedURL, "https://example.com/feed"}}},
      {"subs.opml", dir.path(), {{Kind::OpenFile, opml}}},
      {"./folder/../subs.opml", dir.path(), {{Kind::OpenFile, opml}}},
      {opml, QString(), {{Kind::OpenFile, opml}}},
      {QUrl::fromLocalFile(opml).toString(), QString(), {{Kind::OpenFile, opml}}},
      {"notes:x.opml", dir.path(), {{Kind::OpenFile, colon}}},
      {"subs.opml", QString(), {}},  // relative without a folder
      {"subs.opml", QStringLiteral("relative/folder"), {}},
      {"missing.opml", dir.path(), {}},
      {"folder", dir.path(), {}},
      {"file:///no/such/file.opml", dir.path(), {}},
      {"file://otherhost" + opml, dir.path(), {}},
      {"javascript:alert(1)", dir.path(), {}},
      {"mailto:a@example.com", dir.path(), {}},
      {"", dir.path(), {}},
      {QString(ZPHLaunchArguments::LongestArgument + 1, QLatin1Char('x')), dir.path(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.left(80).toStdString());
    EXPECT_EQ(ZPHLaunchArguments::requestsForArguments({c.argument}, c.workingDirectory), c.requests);
  }
  QStringList many;
  for (int i = 0; i < 70; ++i) many.append(QStringLiteral("feed://example.com/%1").arg(i));
  EXPECT_EQ(ZPHLaunchArguments::requestsForArguments(many, dir.path()).size(), ZPHLaunchArguments::MostArguments);
}

TEST(LinkRoutingTest, TwoPreferencesAndTwoKeys)
{
  using Route = ZPHLinkRouting::Route;
  struct Case {
    const char* what;
    bool openLinksInBrowser, openInBackground, respectingPreferences, respectingShortcuts;
    Qt::KeyboardModifiers modifiers;
    Route route;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, alt = Qt::AltModifier, ctrl = Qt::ControlModifier;
  const Case cases[] = {
      {"defaults: a tab in front", false, false, true, true, none, {false, false}},
      {"the browser preference", true, false, true, true, none, {true, false}},
      {"the background preference", false, true, true, true, none, {false, true}},
      {"Alt turns the browser on", false, false, true, true, alt, {true, false}},
      {"Alt turns the browser off", true, false, true, true, alt, {false, false}},
      {"Ctrl turns behind on", true, false, true, true, ctrl, {true, true}},
      {"Ctrl turns behind off", true, true, true, true, ctrl, {true, false}},
      {"both keys", true, true, true, true, alt | ctrl, {false, false}},
      {"Shift and Meta do nothing", true, true, true, true, Qt::ShiftModifier | Qt::MetaModifier, {true, true}},
      {"preferences ignored", true, true, false, true, none, {false, false}},
      {"preferences ignored, keys count", true, true, false, true, alt | ctrl, {true, true}},
      {"keys ignored", true, false, true, false, alt | ctrl, {true, false}},
      {"nothing counts", true, true, false, false, alt | ctrl, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZPHLinkRouting::route(c.openLinksInBrowser, c.openInBackground, c.respectingPreferences,
                                    c.respectingShortcuts, c.modifiers),
              c.route);
  }
}

TEST(LinkOpeningTest, TheWebBrowserGetsCleanedHTTPAddressesOnly)
{
  struct Case {
    QString url;
    QString sent;  // empty: nothing
  };
  const Case cases[] = {
      {"http://example.com/a b", "http://example.com/a%20b"},
      {"https://example.com/?a=1&amp;b=2&#38;c=3", "https://example.com/?a=1&b=2&c=3"},
      {"http://example.com/x^y", "http://example.com/x%5Ey"},
      {"HTTPS://Example.com/", "https://example.com/"},
      {"javascript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"data:text/html,<script>x</script>", ""},
      {"mailto:a@example.com", ""},
      {"ftp://example.com/x", ""},
      {"feed://example.com/rss", ""},
      {"http:///nohost", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    QList<QUrl> opened;
    const bool sent = CBOpenURLInDefaultBrowser(QUrl(c.url), false, [&](const QUrl& url) {
      opened.append(url);
      return true;
    });
    EXPECT_EQ(sent, !c.sent.isEmpty());
    EXPECT_EQ(opened, c.sent.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.sent)});
  }
}

TEST(LinkOpeningTest, OnlyMailAddressesAreTheDesktopsToOpen)
{
  const std::pair<const char*, bool> cases[] = {
      {"mailto:someone@example.com", true},
      {"MAILTO:someone@example.com?subject=x", true},
      {"mailto:", false},
      {"http://example.com/", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"tel:+123", false},
      {"itms-apps://apps.example.com/app", false},
      {"javascript:alert(1)", false},
      {"smb://server/share", false},
      {"not a url at all", false},
      {"", false},
  };
  for (const auto& [string, expected] : cases)
    EXPECT_EQ(ZPHAppDelegate::systemShouldOpenURLString(QString::fromUtf8(string)), expected) << string;
}

// The running application: where links go, what a get-URL does.
class LinkOpeningAppTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ZPHResetApplicationSettings();
    ZPHUserDefaults::standardUserDefaults().removeObject(ZPHBrowserOpenLinksInZephlin);
    ZPHUserDefaults::standardUserDefaults().removeObject(ZPHOpenInBrowserInBackgroundDefaultsKey);
  }
  void TearDown() override
  {
    ZPHUserDefaults::standardUserDefaults().removeObject(ZPHBrowserOpenLinksInZephlin);
    ZPHUserDefaults::standardUserDefaults().removeObject(ZPHOpenInBrowserInBackgroundDefaultsKey);
  }
  QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }

  ZPHTestTempDir dir;
};

TEST_F(LinkOpeningAppTest, TheRoutingTruthTableThroughTheDesktopsHandlers)
{
  URLReceiver receiver({QStringLiteral("http"), QStringLiteral("https")});
  AppHarness app(dataFolder());
  app.useDesktopServices = true;
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  ZPHAppDelegate* delegate = app.delegate.get();
  QList<std::pair<QUrl, bool>> tabs;
  int openedNotifications = 0;
  ZPHObserverToken token = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHAppDelegateDidOpenURLInExternalWebBrowserNotification, QVariant(),
      [&](const ZPHNotification&) { ++openedNotifications; });

  constexpr ZPHAppServices::LinkOutcome External = ZPHAppServices::LinkOutcome::External;
  constexpr ZPHAppServices::LinkOutcome Internal = ZPHAppServices::LinkOutcome::Internal;
  struct Case {
    bool openLinksInBrowser, openInBackground;
    Qt::KeyboardModifiers modifiers;
    ZPHAppServices::LinkOutcome destination;
    bool selected;  // for a tab
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, alt = Qt::AltModifier, ctrl = Qt::ControlModifier;
  const Case cases[] = {
      {false, false, none, Internal, true},  {false, false, alt, External, true},
      {false, false, ctrl, Internal, false}, {false, true, none, Internal, false},
      {false, true, ctrl, Internal, true},   {false, true, alt | ctrl, External, true},
      {true, false, none, External, true},   {true, false, alt, Internal, true},
      {true, true, alt, Internal, false},    {true, true, alt | ctrl, Internal, true},
      {true, true, ctrl, External, true},    {true, true, none, External, true},
  };
  for (const bool withTabs : {false, true}) {
    // Without tabs (the browser tabs stood in for by the test, or none).
    if (withTabs)
      delegate->seams().openURLInInternalBrowser = [&](const QUrl& url, bool select) { tabs.append({url, select}); };
    else
      delegate->seams().openURLInInternalBrowser = {};
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(n) + (withTabs ? " with tabs" : " without tabs"));
      ZPHUserDefaults::standardUserDefaults().setBool(ZPHBrowserOpenLinksInZephlin, c.openLinksInBrowser);
      ZPHUserDefaults::standardUserDefaults().setBool(ZPHOpenInBrowserInBackgroundDefaultsKey, c.openInBackground);
      app.modifiers = c.modifiers;
      const QUrl url(QStringLiteral("https://example.com/%1").arg(n++));
      receiver.received.clear();
      tabs.clear();
      EXPECT_EQ(delegate->openLink(url), c.destination);
      ZPHTestSpinEventLoop(10);
      if (c.destination == Internal && withTabs) {
        EXPECT_TRUE(receiver.received.isEmpty());
        EXPECT_EQ(tabs, (QList<std::pair<QUrl, bool>>{{url, c.selected}}));
      } else {
        // Without tabs the web browser takes the internal route too.
        EXPECT_EQ(receiver.received, QList<QUrl>{url});
        EXPECT_TRUE(tabs.isEmpty());
      }
    }
  }
  EXPECT_GT(openedNotifications, 0);
  EXPECT_EQ(app.beeps, 0);
}

TEST_F(LinkOpeningAppTest, HostileLinksOpenNothingAndBeep)
{
  URLReceiver receiver(QStringList{QStringLiteral("http"), QStringLiteral("https")} + HostileSchemes);
  AppHarness app(dataFolder());
  app.useDesktopServices = true;
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  ZPHAppDelegate* delegate = app.delegate.get();
  bool tabOpened = false;
  delegate->seams().openURLInInternalBrowser = [&](const QUrl&, bool) { tabOpened = true; };

  const QStringList hostile{"javascript:alert(document.cookie)",
                            "file:///etc/passwd",
                            "data:text/html,<script>alert(1)</script>",
                            "ftp://example.com/x",
                            "smb://server/share",
                            "vbscript:msgbox(1)",
                            "zephlin://add/http://example.com/",
                            "feed://example.com/rss",
                            "mailto:someone@example.com"};
  int expectedBeeps = 0;
  for (const QString& link : hostile) {
    SCOPED_TRACE(link.toStdString());
    const QUrl url(link);
    for (const bool external : {false, true}) {
      ZPHUserDefaults::standardUserDefaults().setBool(ZPHBrowserOpenLinksInZephlin, external);
      EXPECT_EQ(delegate->openLink(url), ZPHAppServices::LinkOutcome::Refused);
      ++expectedBeeps;
    }
    EXPECT_EQ(delegate->openLink(url, ZPHAppServices::LinkPlace::ExternalBrowser),
              ZPHAppServices::LinkOutcome::Refused);
    EXPECT_FALSE(delegate->openURLInDefaultWebBrowser(url));
    delegate->openAssociatedURL(link);
    EXPECT_EQ(delegate->openLink(url, ZPHAppServices::LinkPlace::NewTab), ZPHAppServices::LinkOutcome::Refused);
    expectedBeeps += 4;
  }
  ZPHTestSpinEventLoop(20);
  EXPECT_TRUE(receiver.received.isEmpty()) << receiver.received.first().toString().toStdString();
  EXPECT_FALSE(tabOpened);
  EXPECT_EQ(app.beeps, expectedBeeps);
}

TEST_F(LinkOpeningAppTest, AGetURLSelectsASubscribedFeedOrAsksTheAddSiteWindow)
{
  AppHarness app(dataFolder());
  app.connected = false;
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  ZPHAppDelegate* delegate = app.delegate.get();
  QList<std::tuple<QString, bool, bool>> addSite;

  // Not subscribed: the Add Site window opens on the address, searching.
  delegate->getURL(QStringLiteral("feed://example.com/rss"));
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return delegate->subscriptionCommands()->addSiteWindowController() != nullptr; }));
  EXPECT_EQ(app.beeps, 0);
  ZPHAddSiteWindowController* window = delegate->subscriptionCommands()->addSiteWindowController();
  EXPECT_EQ(window->addressContentViewController()->siteURLString(), "http://example.com/rss");
  window->cancel();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !delegate->runningModalSheet(); }));

  delegate->seams().addSite = [&](const QString& address, bool search, bool selected) {
    addSite.append({address, search, selected});
  };
  delegate->getURL(QStringLiteral("feed://example.com/rss"));
  delegate->getURL(QStringLiteral("zephlin://add/file:///etc/passwd"));
  delegate->getURL(QStringLiteral("zephlin://add/http//example.org/feed"));
  delegate->addFeedURLScript(QStringLiteral("https://example.net/atom"));
  delegate->addFeedURLScript(QStringLiteral("javascript:alert(1)"));
  EXPECT_TRUE(addSite.isEmpty());  // on the next turn of the event loop
  ZPHTestSpinEventLoop(20);
  EXPECT_EQ(addSite, (QList<std::tuple<QString, bool, bool>>{{"http://example.com/rss", true, false},
                                                             {"http://example.org/feed", true, false},
                                                             {"https://example.net/atom", true, false}}));

  // A feed the account has is selected instead.
  CBDataAccount* account = app.data()->localAccount();
  CBFeed* feed = CBFeed::insertFeedWithURL(QUrl(QStringLiteral("https://example.com/subscribed")),
                                           app.delegate->mainThreadManagedObjectContext());
  ASSERT_NE(account->addFeed(feed), nullptr);
  addSite.clear();
  delegate->getURL(QStringLiteral("feed:https://example.com/subscribed"));
  ZPHSourceListViewController* sourceList = delegate->mainWindowController()->sourceListViewController();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return sourceList->selectedFeedIfOnlyOne() == feed; }));
  EXPECT_TRUE(addSite.isEmpty());

  // A sheet running takes no Add Site window.
  delegate->setRunningModalSheet(true);
  delegate->getURL(QStringLiteral("feed://example.com/other"));
  ZPHTestSpinEventLoop(20);
  EXPECT_TRUE(addSite.isEmpty());
  delegate->setRunningModalSheet(false);
}

TEST_F(LinkOpeningAppTest, LaunchArgumentsWaitForTheEndOfStartUp)
{
  ZPHTestTempDir files;
  const QString opml = files.writeFile(QStringLiteral("subs.opml"), "<opml/>");
  files.writeFile(QStringLiteral("notes.txt"), "text");
  AppHarness app(dataFolder());
  app.connected = false;
  app.launchArguments = {QStringLiteral("feed://example.com/rss"), QStringLiteral("subs.opml"),
                         QStringLiteral("notes.txt"), QStringLiteral("javascript:alert(1)"),
                         QStringLiteral("https://example.com/atom")};
  app.workingDirectory = files.path();
  QStringList imported;
  QStringList added;
  bool takenBeforeTheEnd = false;
  app.beforeLaunch = [&](ZPHAppDelegate* delegate) {
    delegate->seams().addSite = [&, delegate](const QString& address, bool, bool) {
      takenBeforeTheEnd |= !delegate->startupSequenceEnded();
      added.append(address);
    };
    delegate->seams().importOPMLFile = [&, delegate](const QString& path) {
      takenBeforeTheEnd |= !delegate->startupSequenceEnded();
      imported.append(path);
    };
  };
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  ZPHTestSpinEventLoop(20);
  EXPECT_FALSE(takenBeforeTheEnd);
  EXPECT_EQ(imported, QStringList{opml});
  EXPECT_EQ(added, (QStringList{"http://example.com/rss", "https://example.com/atom"}));
}

TEST_F(LinkOpeningAppTest, NoPasswordOfAnAddressFromOutsideReachesTheLog)
{
  AppHarness app(dataFolder());
  app.connected = false;
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  ZPHTestLogCapture log;
  app.delegate->handleLaunchArguments(
      {QStringLiteral("zephlin://add/http://user:secret@example.com/x.xml"),
       QStringLiteral("feed://user:secret@example.com/rss"), QStringLiteral("https://user:secret@example.com/atom"),
       QStringLiteral("zephlin://add/ftp://user:secret@example.com/x"),
       QStringLiteral("gopher://user:secret@example.com/")},
      QStringLiteral("/"));
  ZPHTestSpinEventLoop(50);
  const QStringList lines = log.lines();
  EXPECT_EQ(log.linesContaining(QStringLiteral("asked to subscribe to http://example.com/x.xml")).size(), 1)
      << lines.join('\n').toStdString();
  // Each address is logged at least once, the ignored ones too.
  EXPECT_GE(log.linesContaining(QStringLiteral("example.com")).size(), 5) << lines.join('\n').toStdString();
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(QLatin1String("secret"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1String("user:"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1String("user@"))) << line.toStdString();
  }
}

TEST_F(LinkOpeningAppTest, LaunchesHandedOverBeforeTheEndOfStartUpAreBounded)
{
  AppHarness app(dataFolder());
  app.connected = false;
  app.launchArguments = {QStringLiteral("feed://example.com/own")};
  QStringList added;
  app.beforeLaunch = [&](ZPHAppDelegate* delegate) {
    delegate->seams().addSite = [&](const QString& address, bool, bool) { added.append(address); };
    // Many launches hand their addresses over while start-up runs.
    for (int i = 0; i < 3 * ZPHAppDelegate::MaxPendingLaunches; ++i)
      delegate->handleLaunchArguments({QStringLiteral("feed://example.com/%1").arg(i)}, QStringLiteral("/"));
  };
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  ZPHTestSpinEventLoop(50);
  // The first ones are kept, and this launch's own command line.
  ASSERT_EQ(added.size(), ZPHAppDelegate::MaxPendingLaunches + 1);
  EXPECT_EQ(added.first(), QStringLiteral("http://example.com/0"));
  EXPECT_TRUE(added.contains(QStringLiteral("http://example.com/own")));
  EXPECT_FALSE(added.contains(QStringLiteral("http://example.com/%1").arg(ZPHAppDelegate::MaxPendingLaunches)));
}

TEST(DesktopApplicationsTest, TheDefaultBrowserComesFromTheDesktopEntries)
{
  ZPHTestTempDir dir;
  const QByteArray savedData = qgetenv("XDG_DATA_HOME");
  const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
  const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
  const QByteArray savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
  const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
  QDir(dir.path()).mkpath(QStringLiteral("data/applications/vendor"));
  QDir(dir.path()).mkpath(QStringLiteral("config"));
  dir.writeFile(QStringLiteral("data/applications/testbrowser.desktop"),
                "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=/bin/true %u\n"
                "[Desktop Action New]\nName=Other\nExec=other\n");
  dir.writeFile(QStringLiteral("data/applications/vendor/reader.desktop"),
                "[Desktop Entry]\nType=Application\nName=Feed Reader\nExec=true %U\n");
  dir.writeFile(QStringLiteral("data/applications/quoted.desktop"),
                "[Desktop Entry]\nName=Quoted\nExec=\"/bin/true\" --new-window %u\n");
  dir.writeFile(QStringLiteral("data/applications/gone.desktop"),
                "[Desktop Entry]\nType=Application\nName=Gone\nExec=true\nHidden=true\n");
  dir.writeFile(QStringLiteral("config/mimeapps.list"),
                "[Default Applications]\nx-scheme-handler/http=testbrowser.desktop\n"
                "x-scheme-handler/feed=vendor-reader.desktop\n");
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("none")).toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("none")).toUtf8());
  qunsetenv("XDG_CURRENT_DESKTOP");

  QObject context;
  std::optional<CBDesktopApplication> browser, reader, none, bad;
  CBDefaultBrowser(&context, [&](const CBDesktopApplication& application) { browser = application; });
  CBDefaultApplicationForScheme(QStringLiteral("feed:"), &context,
                                [&](const CBDesktopApplication& application) { reader = application; });
  CBDefaultApplicationForScheme(QStringLiteral("gopher"), &context,
                                [&](const CBDesktopApplication& application) { none = application; });
  CBDefaultApplicationForScheme(QStringLiteral("x;rm -rf"), &context,
                                [&](const CBDesktopApplication& application) { bad = application; });
  const bool answered = ZPHTestWaitUntil([&] { return browser && reader && none && bad; }, 20000);

  EXPECT_TRUE(CBApplicationIsInstalled(QStringLiteral("testbrowser")));
  EXPECT_TRUE(CBApplicationIsInstalled(QStringLiteral("true")));
  EXPECT_FALSE(CBApplicationIsInstalled(QStringLiteral("gone")));
  EXPECT_FALSE(CBApplicationIsInstalled(QStringLiteral("no-such-program-here")));
  EXPECT_FALSE(CBApplicationIsInstalled(QStringLiteral("../data/applications/testbrowser")));
  EXPECT_TRUE(CBDesktopApplicationWithID(QStringLiteral("gone.desktop")).isNull());
  EXPECT_EQ(CBDesktopApplicationWithID(QStringLiteral("quoted.desktop")).programPath, QStringLiteral("/bin/true"));
  EXPECT_TRUE(CBDesktopApplicationWithID(QStringLiteral("../config/mimeapps.list")).isNull());
  EXPECT_EQ(CBLaunchApplicationAtPath(dir.filePath(QStringLiteral("nothing"))), -43);
  EXPECT_EQ(CBLaunchApplicationAtPath(QStringLiteral("/bin/true")), 0);

  qputenv("XDG_DATA_HOME", savedData);
  qputenv("XDG_DATA_DIRS", savedDirs);
  qputenv("XDG_CONFIG_HOME", savedConfig);
  qputenv("XDG_CONFIG_DIRS", savedConfigDirs);
  if (!savedDesktop.isEmpty())
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);

  ASSERT_TRUE(answered);
  EXPECT_EQ(browser->desktopFileID, QStringLiteral("testbrowser.desktop"));
  EXPECT_EQ(browser->name, QStringLiteral("Test Browser"));
  EXPECT_EQ(browser->programPath, QStringLiteral("/bin/true"));
  EXPECT_EQ(reader->name, QStringLiteral("Feed Reader"));
  EXPECT_FALSE(reader->programPath.isEmpty());
  EXPECT_TRUE(none->isNull());
  EXPECT_TRUE(bad->isNull());
}

TEST(DesktopEntryTest, DeclaresTheSchemesAndOPMLAndValidates)
{
  const QString path = QStringLiteral(ZPH_DATA_DIR "/" ZEPHLIN_APP_ID ".desktop");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("Exec=zephlin %U")));
  EXPECT_TRUE(
      lines.contains(QStringLiteral("MimeType=x-scheme-handler/feed;x-scheme-handler/zephlin;text/x-opml+xml;")));
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start(QStringLiteral("desktop-file-validate"), {path});
  ASSERT_TRUE(validate.waitForStarted()) << "desktop-file-validate is missing (scripts/deps.sh installs it)";
  ASSERT_TRUE(validate.waitForFinished(30000));
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
  EXPECT_TRUE(validate.readAll().trimmed().isEmpty());
}

#include "IncomingAddressesTest.moc"

// The real zephlin program on a real X11 display: Xvfb with the openbox
// window manager, both started here, a store of 1,000 feeds of the loopback
// feed farm (built once for the whole program) and one site that answers
// only after 25 seconds. Quits during the refresh, relaunches, the first
// article's page and the window it is drawn in; the first run's windows in
// the middle of the screen and Return in the welcome window; a quit after
// a site was added; with a tray (trayer), closing the window hides it and
// the tray icon brings it back. Every ordinary quit ends by itself, within
// its deadline and a generous bound of time.

#include "feeds/metadata/CBLocalAccountFeedMetadataCache.h"
#include "feeds/refresh/ZPHRefreshController.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/CBDataController.h"
#include "store/accounts/CBDataAccount.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/graph/ZPHFetchRequest.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "support/ZPHTestApplicationDelegate.h"
#include "support/ZPHTestHTTPServer.h"
#include "support/ZPHTestSupport.h"
#include "support/ZPHTestX11.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QtEndian>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>

namespace {

using namespace ZPHTestX11;

constexpr int FeedCount = 1000;
constexpr int Runs = 20;

// The pixels of a window, from xwd's dump (ZPixmap, 24 or 32 bits).
struct Pixels {
  int width = 0;
  int height = 0;
  QList<quint32> rgb;  // 0xRRGGBB, row by row

  quint32 at(int x, int y) const { return rgb.at(y * width + x); }

  // How many pixels of the rectangle (fractions of the window) are dark,
  // as text is.
  int darkPixelsIn(double left, double top, double right, double bottom) const
  {
    int dark = 0;
    for (int y = int(top * height); y < int(bottom * height); ++y) {
      for (int x = int(left * width); x < int(right * width); ++x) {
        const quint32 p = at(x, y);
        const int luminance = (int((p >> 16) & 0xff) * 3 + int((p >> 8) & 0xff) * 6 + int(p & 0xff)) / 10;
        dark += luminance < 90 ? 1 : 0;
      }
    }
    return dark;
  }

  static std::optional<Pixels> ofWindow(const QString& display, const QString& window)
  {
    const std::optional<QByteArray> dump = runTool(display, "xwd", {"-silent", "-id", window});
    if (!dump || dump->size() < 100)
      return std::nullopt;
    const auto field = [&](int index) { return qFromBigEndian<quint32>(dump->constData() + 4 * index); };
    const quint32 headerSize = field(0);
    const quint32 format = field(2);
    Pixels pixels;
    pixels.width = int(field(4));
    pixels.height = int(field(5));
    const quint32 byteOrder = field(7);
    const quint32 bitsPerPixel = field(11);
    const quint32 bytesPerLine = field(12);
    const quint32 masks[3] = {field(14), field(15), field(16)};
    const quint32 colors = field(19);
    const qsizetype start = qsizetype(headerSize) + qsizetype(colors) * 12;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) ||
        dump->size() < start + qsizetype(bytesPerLine) * pixels.height)
      return std::nullopt;
    const auto shift = [](quint32 mask) { return mask == 0 ? 0 : qCountTrailingZeroBits(mask); };
    pixels.rgb.reserve(pixels.width * pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
      const uchar* row = reinterpret_cast<const uchar*>(dump->constData()) + start + qsizetype(y) * bytesPerLine;
      for (int x = 0; x < pixels.width; ++x) {
        const uchar* p = row + x * int(bitsPerPixel / 8);
        quint32 value = 0;
        for (int b = 0; b < int(bitsPerPixel / 8); ++b)
          value |= quint32(p[b]) << (byteOrder == 0 ? 8 * b : 8 * (int(bitsPerPixel / 8) - 1 - b));
        quint32 color = 0;
        for (int c = 0; c < 3; ++c) color = (color << 8) | (((value & masks[c]) >> shift(masks[c])) & 0xff);
        pixels.rgb.append(color);
      }
    }
    return pixels;
  }
};

// Everything the runs share, made once.
struct Stage {
  ZPHTestTempDir temp;
  Display display;
  QProcess farm;
  QString farmBase;
  ZPHTestHTTPServer slowSite;
  QString baseFolder;  // DIR for --data-dir: DIR/data, DIR/cache
  qint64 baseArticles = 0;

  QString runtimeFolder() const { return temp.filePath(QStringLiteral("runtime")); }
};

Stage* g_stage = nullptr;

qint64 storeCount(const QString& dataFolder, const QByteArray& sql, QString* text = nullptr)
{
  std::unique_ptr<ZPHSQLiteConnection> connection =
      ZPHSQLiteConnection::open(dataFolder + QStringLiteral("/Articles"), false, nullptr);
  if (!connection)
    return -1;
  ZPHSQLiteStatement statement = connection->prepare(sql);
  if (statement.step() != SQLITE_ROW)
    return -1;
  if (text != nullptr)
    *text = statement.columnText(0);
  return statement.columnInt64(0);
}

QByteArray httpGet(const QString& url)
{
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
  ZPHTestWaitUntil([&] { return reply->isFinished(); }, 30000);
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  return body;
}

// Every feed address of a farm.
QList<QUrl> farmURLs(const QString& farmBase)
{
  QList<QUrl> urls;
  for (const QByteArray& line : httpGet(farmBase + QStringLiteral("/urls.txt")).split('\n')) {
    if (!line.trimmed().isEmpty())
      urls.append(QUrl(QString::fromUtf8(line.trimmed())));
  }
  return urls;
}

// Subscribes a store to the feeds `refreshed` and refreshes it once, as an
// earlier run would have left it; then adds the feeds `addedAfter`, never
// refreshed. With `rememberingRefresh`, what the refresh remembers of each
// feed goes with it (possible once per test program: the feed metadata
// cache lives in the cache folder of the first store's delegate).
void buildStore(const QString& baseFolder, const QList<QUrl>& refreshed, const QList<QUrl>& addedAfter,
                bool rememberingRefresh = true)
{
  const QString dataFolder = baseFolder + QStringLiteral("/data");
  ASSERT_TRUE(QDir().mkpath(dataFolder));
  ASSERT_TRUE(QDir().mkpath(baseFolder + QStringLiteral("/cache")));

  ZPHTestApplicationDelegate delegate;
  delegate.setDataFolder(dataFolder);
  CBDataController controller;
  delegate.useDataController(&controller);
  ZPHError error;
  ASSERT_TRUE(controller.setupCoreDataStackWithClass({}, false, &error)) << error.toString().toStdString();
  controller.completeSetup();
  CBDataAccount* account = controller.localAccount();
  ZPHManagedObjectContext* main = controller.mainThreadManagedObjectContext();
  for (const QUrl& url : refreshed) ASSERT_NE(account->addFeed(CBFeed::insertFeedWithURL(url, main)), nullptr);
  controller.saveMainThreadManagedObjectContext();
  ZPHTestSpinEventLoop(100);

  int ended = 0;
  ZPHObserverToken sessionEnd = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHRefreshSessionDidEndNotification, QVariant(), [&](const ZPHNotification&) { ++ended; });
  {
    ZPHRefreshController refresh;
    delegate.scriptedRefreshController = &refresh;
    refresh.refreshAllInAccounts({account});
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return ended > 0; }, 300000));
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller.coreDataQueueHasOperations(); }, 120000));
    delegate.scriptedRefreshController = nullptr;
  }
  // What the refresh remembers of each feed (its validators and digest) goes
  // with the store, with the date that keeps it from being thrown away: an
  // unchanged farm then answers "not modified" and nothing is saved.
  if (rememberingRefresh) {
    std::shared_ptr<CBLocalAccountFeedMetadataCache> metadata = CBLocalAccountFeedMetadataCache::sharedCache();
    ASSERT_TRUE(metadata);
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !metadata->hasOperations(); }, 60000));
    ASSERT_TRUE(QFile::copy(metadata->databaseFilePath(), baseFolder + QStringLiteral("/cache/") +
                                                              CBLocalAccountFeedMetadataCache::DatabaseFileName));
  }
  {
    QSettings settings(baseFolder + QStringLiteral("/Fernhollow/Zephlin.conf"), QSettings::IniFormat);
    settings.setValue(CBLocalAccountFeedMetadataCacheDateLastDeletedKey, QDateTime::currentDateTimeUtc());
    // Past its first run (no welcome window) and not asking to become the
    // default feed reader: the main window is the first to show.
    settings.setValue(QStringLiteral("FirstRunDate"), QDateTime::currentDateTimeUtc());
    settings.setValue(QStringLiteral("suppressDefaultAggregatorPrompt"), true);
  }
  for (const QUrl& url : addedAfter) ASSERT_NE(account->addFeed(CBFeed::insertFeedWithURL(url, main)), nullptr);
  controller.saveMainThreadManagedObjectContext();
  ZPHTestSpinEventLoop(100);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller.coreDataQueueHasOperations(); }, 60000));
  delegate.useDataController(nullptr);
}

// Starts the feed farm with these options; its address.
QString startFarm(QProcess& farm, const QString& portFile, const QStringList& options)
{
  farm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  endsWithThisProgram(farm);
  farm.start(tool("python3"),
             QStringList{QStringLiteral(ZPH_FEEDFARM_SCRIPT), "--port", "0", "--port-file", portFile} + options);
  if (!farm.waitForStarted(10000) || !ZPHTestWaitUntil([&] { return QFile(portFile).size() > 0; }, 30000))
    return QString();
  QFile port(portFile);
  if (!port.open(QIODevice::ReadOnly))
    return QString();
  return QStringLiteral("http://127.0.0.1:%1").arg(QString::fromUtf8(port.readAll()).trimmed());
}

class ZephlinOnX11Environment : public ::testing::Environment {
public:
  void SetUp() override
  {
    auto stage = std::make_unique<Stage>();
    ASSERT_TRUE(stage->display.start()) << "Xvfb, openbox, xdotool, xprop and xwd are needed (scripts/deps.sh)";
    ASSERT_TRUE(QDir().mkpath(stage->runtimeFolder()));
    QFile::setPermissions(stage->runtimeFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    stage->farmBase =
        startFarm(stage->farm, stage->temp.filePath(QStringLiteral("farm.port")),
                  {"--feeds", QString::number(FeedCount), "--items", "10", "--churn", "1", "--max-seconds", "3000"});
    ASSERT_FALSE(stage->farmBase.isEmpty());

    ASSERT_TRUE(stage->slowSite.start());
    ZPHTestHTTPServer* slowSite = &stage->slowSite;
    stage->slowSite.route(QStringLiteral("/slow.xml"), [slowSite](const ZPHTestHTTPRequest&) {
      ZPHTestHTTPResponse response;
      response.headers = {{"Content-Type", "application/rss+xml"}};
      response.body =
          "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Slow</title><item><title>Late"
          "</title><guid>late</guid><link>" +
          slowSite->url(QStringLiteral("/late")).toString().toUtf8() + "</link></item></channel></rss>";
      response.delayBeforeBodyMs = 25000;
      return response;
    });

    stage->baseFolder = stage->temp.filePath(QStringLiteral("base"));
    const QList<QUrl> urls = farmURLs(stage->farmBase);
    ASSERT_EQ(urls.size(), FeedCount);
    buildStore(stage->baseFolder, urls, {stage->slowSite.url(QStringLiteral("/slow.xml"))});
    if (::testing::Test::HasFatalFailure())
      return;
    stage->baseArticles = storeCount(stage->baseFolder + QStringLiteral("/data"), "SELECT count(*) FROM \"Article\"");
    ASSERT_GE(stage->baseArticles, FeedCount * 10);
    g_stage = stage.release();
  }

  void TearDown() override
  {
    if (g_stage != nullptr && g_stage->farm.state() != QProcess::NotRunning) {
      g_stage->farm.kill();
      g_stage->farm.waitForFinished(5000);
    }
    delete g_stage;
    g_stage = nullptr;
  }
};
[[maybe_unused]] ::testing::Environment* const zephlinOnX11Environment =
    ::testing::AddGlobalTestEnvironment(new ZephlinOnX11Environment);

// One run of zephlin on its own copy of the base store, on the display.
class ProgramRun {
public:
  // `sandboxVariable`: the environment turns the web engine's sandbox off,
  // as for every test program; without it the program decides for itself.
  // `base`: the store the run starts on a copy of (the stage's when empty).
  explicit ProgramRun(const QString& folder, bool fresh = true, bool sandboxVariable = true,
                      const QString& base = QString())
      : m_folder(folder)
  {
    if (fresh) {
      QDir(folder).removeRecursively();
      QProcess copy;
      copy.start(tool("cp"), {"-a", base.isEmpty() ? g_stage->baseFolder : base, folder});
      copy.waitForFinished(120000);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), g_stage->display.name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (sandboxVariable)
      environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    else
      environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), g_stage->runtimeFolder());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), g_stage->temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), g_stage->temp.filePath(QStringLiteral("xdg-cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), g_stage->temp.filePath(QStringLiteral("xdg-data")));
    // No session bus: the secret service is not asked (the file store is).
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.remove(QStringLiteral("ZEPHLIN_DATA_DIR"));
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    // Leaks are the in-process tests' to find; the libraries of a real
    // display keep some until the end. Debian's web engine frees some of
    // its objects through a base of another size, which is not ours either.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0:new_delete_type_mismatch=0"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    endsWithThisProgram(m_process);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_log += m_process.readAll(); });
    m_process.start(QStringLiteral(ZPH_ZEPHLIN_PROGRAM), {QStringLiteral("--data-dir"), folder});
  }
  ~ProgramRun()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(10000);
    }
  }

  QString dataFolder() const { return m_folder + QStringLiteral("/data"); }
  QString display() const { return g_stage->display.name; }
  QString pid() const { return QString::number(m_process.processId()); }
  QByteArray log() const { return m_log; }
  std::string logText() const { return m_log.toStdString(); }

  // The program's main window (its X id), as shown now; empty when none.
  QString currentWindow() { return shownWindow({"--name", "^Zephlin$"}); }

  // The first shown window of the program that matches any of the criteria
  // (or all of them, after "--all").
  QString shownWindow(const QStringList& criteria)
  {
    const std::optional<QByteArray> found =
        runTool(display(), "xdotool",
                QStringList{"search", "--onlyvisible", "--pid", QString::number(m_process.processId())} + criteria,
                20000, false);
    return found && !found->trimmed().isEmpty() ? QString::fromLatin1(found->trimmed().split('\n').first()) : QString();
  }

  // The shown window of that exact title, once it shows (empty when it did
  // not within `timeoutMs`).
  QString waitForWindowNamed(const QString& title, int timeoutMs)
  {
    QString window;
    ZPHTestWaitUntil(
        [&] {
          return !(window = shownWindow({"--all", "--name", "^" + title + "$"})).isEmpty();
        },
        timeoutMs);
    return window;
  }

  // Whether no window of that exact title shows any more within `timeoutMs`.
  bool waitUntilNoWindowNamed(const QString& title, int timeoutMs)
  {
    return ZPHTestWaitUntil([&] { return shownWindow({"--all", "--name", "^" + title + "$"}).isEmpty(); }, timeoutMs);
  }

  // The main window once it is shown and settled (the same for half a
  // second).
  QString waitForWindow(int timeoutMs = 120000)
  {
    QString window;
    int same = 0;
    ZPHTestWaitUntil(
        [&] {
          const QString now = currentWindow();
          same = !now.isEmpty() && now == window ? same + 1 : 0;
          window = now;
          if (same < 2 && m_process.state() != QProcess::NotRunning)
            ZPHTestSpinEventLoop(250);
          return same >= 2 || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return same >= 2 ? window : QString();
  }

  void signal(int number)
  {
    m_clock.start();
    ::kill(pid_t(m_process.processId()), number);
  }
  void startClock() { m_clock.start(); }
  bool waitForExit(int timeoutMs = 60000)
  {
    const bool ended = ZPHTestWaitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    m_quitMs = m_clock.isValid() ? m_clock.elapsed() : -1;
    return ended;
  }
  qint64 quitMs() const { return m_quitMs; }
  bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
  int exitCode() const { return m_process.exitCode(); }
  bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
  QString m_folder;
  QProcess m_process;
  QByteArray m_log;
  QElapsedTimer m_clock;
  qint64 m_quitMs = -1;
};

// However busy the machine, an ordinary quit (of the user's changes, a
// refresh, the libraries' teardown) ends well within this, from the key or
// the signal to the end of the process.
constexpr qint64 QuitWallClockBoundMs = 30000;

// What every quit must leave: status 0 by itself (not by the deadline), a
// whole store with no article lost, no lock (unless a later launch holds it).
void expectCleanQuit(ProgramRun& run, bool folderTakenOver = false, qint64 articlesAtLeast = -1)
{
  ASSERT_TRUE(run.waitForExit()) << run.logText();
  EXPECT_FALSE(run.crashed()) << run.logText();
  EXPECT_EQ(run.exitCode(), 0) << run.logText();
  EXPECT_TRUE(run.log().contains("quit complete")) << run.logText();
  // Within its bound, as the program counts it: neither its deadline (1.9 s,
  // held only while the user's changes run) nor, once the quit completed,
  // the libraries' bound ended it. The time the quit took on this machine is not judged
  // against that (a busy machine stretches it, the deadline does not move),
  // only against a generous bound of its own: a quit that waits for
  // something below the deadline (held while the user's changes run, so
  // not reached) still fails.
  EXPECT_FALSE(run.log().contains("did not end within its deadline")) << run.logText();
  EXPECT_FALSE(run.log().contains("did not finish within")) << run.logText();
  EXPECT_GE(run.quitMs(), 0) << "the quit's clock was not started";
  EXPECT_LT(run.quitMs(), QuitWallClockBoundMs) << run.logText();
  QString integrity;
  storeCount(run.dataFolder(), "PRAGMA integrity_check", &integrity);
  EXPECT_EQ(integrity, QStringLiteral("ok"));
  EXPECT_GE(storeCount(run.dataFolder(), "SELECT count(*) FROM \"Article\""),
            articlesAtLeast >= 0 ? articlesAtLeast : g_stage->baseArticles);
  if (!folderTakenOver) {
    EXPECT_FALSE(QFileInfo::exists(run.dataFolder() + QStringLiteral("/Zephlin.lock")));
  }
}

// From now on every feed has one article more than the store: every refresh
// saves. The article test runs before, on a list no refresh changes.
void bumpTheFarmOnce()
{
  static bool bumped = false;
  if (!std::exchange(bumped, true))
    httpGet(g_stage->farmBase + QStringLiteral("/bump"));
}

}  // namespace

TEST(ZephlinOnX11, AnArticlesPageIsDrawnInTheSameWindowAndTheQuitDoesNotCrash)
{
  ASSERT_NE(g_stage, nullptr);
  int firstPageMissed = 0;
  qint64 longestDraw = 0;
  for (int i = 0; i < Runs; ++i) {
    SCOPED_TRACE(i);
    // The first run is started as a user would, with nothing said of the web
    // engine's sandbox. As root the engine would end the program at the
    // first page; the program runs its pages without the sandbox instead.
    const bool sandboxVariable = i != 0;
    ProgramRun run(g_stage->temp.filePath(QStringLiteral("article")), true, sandboxVariable);
    const QString window = run.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << run.logText();
    EXPECT_EQ(run.log().contains("running as root: web pages are shown without"), !sandboxVariable && ::geteuid() == 0)
        << run.logText();
    // The first feed in the source list, then its first article, clicked
    // with the mouse as a user would (the window keeps its default size).
    const auto click = [&](double x, double y) {
      return runTool(run.display(), "xdotool",
                     {"mousemove", "--window", window, QString::number(int(1100 * x)), QString::number(int(700 * y)),
                      "click", "1"})
          .has_value();
    };
    const auto listShows = [&] {
      const std::optional<Pixels> pixels = Pixels::ofWindow(run.display(), window);
      return pixels && pixels->darkPixelsIn(0.23, 0.1, 0.5, 0.3) > 200;
    };
    bool listed = false;
    for (int attempt = 0; attempt < 5 && !listed; ++attempt) {
      ASSERT_TRUE(click(0.1, 0.309));  // "Farm feed 0", under the menu bar
      listed = ZPHTestWaitUntil(listShows, 10000);
    }
    ASSERT_TRUE(listed) << "the article list did not show the feed's articles\n" << run.logText();
    const std::optional<Pixels> before = Pixels::ofWindow(run.display(), window);
    ASSERT_TRUE(before.has_value());
    EXPECT_LT(before->darkPixelsIn(0.55, 0.2, 0.97, 0.95), 50);  // nothing in the article pane yet
    ASSERT_TRUE(click(0.36, 0.19));                              // the first article

    // Its page: text drawn in the pane, in the same native window, every
    // time. Should it be missed, whether the next article's page is drawn
    // tells a first page's fault from a pane that draws nothing.
    const auto pageDrawn = [&] {
      const std::optional<Pixels> pixels = Pixels::ofWindow(run.display(), window);
      return pixels && pixels->darkPixelsIn(0.55, 0.2, 0.97, 0.95) > 500;
    };
    QElapsedTimer drawing;
    drawing.start();
    // Waited for as long as a busy machine takes to draw it; a page that is
    // never drawn still fails.
    if (ZPHTestWaitUntil(pageDrawn, 120000)) {
      longestDraw = std::max(longestDraw, drawing.elapsed());
    } else {
      ++firstPageMissed;
      ADD_FAILURE() << "the first article's page was not drawn\n" << run.logText();
      ASSERT_TRUE(click(0.36, 0.31));  // the second article
      EXPECT_TRUE(ZPHTestWaitUntil(pageDrawn, 60000)) << "no article's page was drawn\n" << run.logText();
    }
    EXPECT_EQ(run.currentWindow(), window) << "the main window was made again";

    // Quit: Ctrl+Q and SIGTERM in turn.
    if (i % 2 == 0) {
      run.startClock();
      // As typed: to the window with the focus, which the clicks gave it.
      ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", window}).has_value());
      ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "--clearmodifiers", "ctrl+q"}).has_value());
    } else {
      run.signal(SIGTERM);
    }
    expectCleanQuit(run);
    if (HasFatalFailure())
      return;
  }
  std::printf("first pages drawn: %d of %d (the longest after %lld ms)\n", Runs - firstPageMissed, Runs,
              static_cast<long long>(longestDraw));
}

TEST(ZephlinOnX11, QuitsDuringTheRefreshWithinItsBoundsEveryTime)
{
  ASSERT_NE(g_stage, nullptr);
  bumpTheFarmOnce();
  qint64 longest = 0;
  for (int i = 0; i < Runs; ++i) {
    // From half a second to three after the window shows: before, during
    // and late in the refresh of every feed (each has a new article), with
    // the slow site still unanswered.
    const int delayMs = 500 + (i * 2500) / (Runs - 1);
    SCOPED_TRACE(QStringLiteral("run %1, SIGTERM %2 ms after the window showed").arg(i).arg(delayMs).toStdString());
    ProgramRun run(g_stage->temp.filePath(QStringLiteral("run")));
    ASSERT_FALSE(run.waitForWindow().isEmpty()) << run.logText();
    ZPHTestSpinEventLoop(delayMs);
    run.signal(SIGTERM);
    expectCleanQuit(run);
    longest = std::max(longest, run.quitMs());
    if (HasFatalFailure())
      return;
  }
  std::printf("longest quit after SIGTERM: %lld ms\n", static_cast<long long>(longest));
}

// Mark All Read on a feed and Ctrl+Q right after it, during the first
// refresh of feeds of a thousand articles each: the marks are kept, also
// when the refresh's savers hold the store queue past its bound.
TEST(ZephlinOnX11, MarkAllReadJustBeforeAQuitDuringTheFirstRefreshIsKept)
{
  ASSERT_NE(g_stage, nullptr);
  constexpr int BigFeeds = 100;
  QProcess farm;
  const QString farmBase =
      startFarm(farm, g_stage->temp.filePath(QStringLiteral("big-farm.port")),
                {"--feeds", QString::number(BigFeeds), "--items", "1000", "--max-seconds", "3000"});
  ASSERT_FALSE(farmBase.isEmpty());
  const QList<QUrl> urls = farmURLs(farmBase);
  ASSERT_EQ(urls.size(), BigFeeds);
  // The first feed saved by a refresh; the others never refreshed.
  const QString base = g_stage->temp.filePath(QStringLiteral("marks-base"));
  buildStore(base, {urls.first()}, urls.mid(1), false);
  if (HasFatalFailure())
    return;
  const auto unreadOfFirstFeed = [&](const QString& dataFolder) {
    return storeCount(dataFolder,
                      "SELECT count(*) FROM \"Article\" a JOIN \"ArticleMetadata\" m ON m.id = a.\"metadata_id\" "
                      "WHERE m.\"read\" = 0 AND a.\"markedForDeletion\" = 0 AND a.\"feedURL\" = '" +
                          urls.first().toString().toUtf8() + "'");
  };
  ASSERT_EQ(unreadOfFirstFeed(base + QStringLiteral("/data")), 1000);

  ProgramRun run(g_stage->temp.filePath(QStringLiteral("marks")), true, true, base);
  const QString window = run.waitForWindow();
  ASSERT_FALSE(window.isEmpty()) << run.logText();
  // The first feed, shown in the article list (clicked as in the first test).
  const auto listShows = [&] {
    const std::optional<Pixels> pixels = Pixels::ofWindow(run.display(), window);
    return pixels && pixels->darkPixelsIn(0.23, 0.1, 0.5, 0.3) > 200;
  };
  bool listed = false;
  for (int attempt = 0; attempt < 5 && !listed; ++attempt) {
    ASSERT_TRUE(runTool(run.display(), "xdotool",
                        {"mousemove", "--window", window, QString::number(int(1100 * 0.1)),
                         QString::number(int(700 * 0.309)), "click", "1"})
                    .has_value());
    listed = ZPHTestWaitUntil(listShows, 60000);
  }
  ASSERT_TRUE(listed) << "the article list did not show the feed's articles\n" << run.logText();
  // The other feeds' articles arrive: their first refresh is under way.
  ASSERT_TRUE(
      ZPHTestWaitUntil([&] { return storeCount(run.dataFolder(), "SELECT count(*) FROM \"Article\"") > 1000; }, 120000))
      << run.logText();
  // Mark All Read (Ctrl+Shift+K), and at once Ctrl+Q.
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", window}).has_value());
  run.startClock();
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "--clearmodifiers", "ctrl+shift+k", "ctrl+q"}).has_value());
  expectCleanQuit(run, false, 1000);
  // Whether the savers still held the store queue at its bound depends on
  // how far the refresh had come (on a busy machine the farm, not the store,
  // is the slow side); the test of the quit sequence holds the queue for
  // sure. The marks are kept either way.
  std::printf("the savers held the store queue past its bound: %s\n",
              run.log().contains("quit: the store queue did not end within its bound") ? "yes" : "no");
  EXPECT_EQ(unreadOfFirstFeed(run.dataFolder()), 0) << run.logText();
}

TEST(ZephlinOnX11, ALaunchDuringOrJustAfterAQuitShowsItsWindow)
{
  ASSERT_NE(g_stage, nullptr);
  bumpTheFarmOnce();
  // 0.2 s after the signal the first is still quitting: the newcomer waits
  // for the lock; 1 s after, it has gone.
  for (const int afterMs : {200, 1000}) {
    SCOPED_TRACE(afterMs);
    const QString folder = g_stage->temp.filePath(QStringLiteral("relaunch"));
    auto first = std::make_unique<ProgramRun>(folder);
    ASSERT_FALSE(first->waitForWindow().isEmpty()) << first->logText();
    ZPHTestSpinEventLoop(1500);  // into the refresh
    first->signal(SIGTERM);
    ZPHTestSpinEventLoop(afterMs);
    ProgramRun second(folder, false);
    EXPECT_FALSE(second.waitForWindow().isEmpty()) << second.logText();
    expectCleanQuit(*first, true);
    EXPECT_TRUE(second.running()) << second.logText();
    EXPECT_FALSE(second.log().contains("came forward")) << second.logText();
    second.signal(SIGTERM);
    expectCleanQuit(second);
  }
}

namespace {

// Where the window manager has a window: "X", "Y", "WIDTH", "HEIGHT".
QMap<QString, int> windowGeometry(const QString& display, const QString& window)
{
  QMap<QString, int> values;
  const std::optional<QByteArray> shell = runTool(display, "xdotool", {"getwindowgeometry", "--shell", window});
  for (const QByteArray& line : shell.value_or(QByteArray()).split('\n'))
    if (const qsizetype equals = line.indexOf('='); equals > 0)
      values.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toInt());
  return values;
}

// The program's shown window named so.
QString programWindow(ProgramRun& run, const QString& name)
{
  const std::optional<QByteArray> found = runTool(
      run.display(), "xdotool", {"search", "--onlyvisible", "--all", "--pid", run.pid(), "--name", name}, 20000, false);
  const QByteArray first = found.value_or(QByteArray()).split('\n').value(0).trimmed();
  return QString::fromLatin1(first);
}

// Where on the screen the program's tray icon is, from the tree of windows:
// a window of class "zephlin" no larger than an icon, inside the tray.
std::optional<QPoint> trayIconCenter(const QString& display)
{
  const std::optional<QByteArray> tree = runTool(display, "xwininfo", {"-root", "-tree"}, 20000, false);
  static const QRegularExpression line(
      QStringLiteral(R"(\("zephlin" "Zephlin"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
  for (const QByteArray& text : tree.value_or(QByteArray()).split('\n')) {
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
    if (!match.hasMatch())
      continue;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width > 1 && width <= 64 && height > 1 && height <= 64)
      return QPoint(match.captured(3).toInt() + width / 2, match.captured(4).toInt() + height / 2);
  }
  return std::nullopt;
}

}  // namespace

TEST(ZephlinOnX11, TheAddSiteWindowStaysWhereItIsWhileItsPanesChange)
{
  ASSERT_NE(g_stage, nullptr);
  ProgramRun run(g_stage->temp.filePath(QStringLiteral("add-site")));
  const QString window = run.waitForWindow();
  ASSERT_FALSE(window.isEmpty()) << run.logText();
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", window}).has_value());
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "--clearmodifiers", "ctrl+n"}).has_value());
  const QString addSite = run.waitForWindowNamed(QStringLiteral("Add Site"), 30000);
  ASSERT_FALSE(addSite.isEmpty()) << run.logText();
  const auto geometry = [&] { return windowGeometry(run.display(), addSite); };
  // The same in two readings 0.2 s apart: a resize and the move that keeps
  // the window in its place reach the window manager one after the other.
  const auto settledGeometry = [&] {
    QMap<QString, int> last = geometry();
    for (int i = 0; i < 50; ++i) {
      ZPHTestSpinEventLoop(200);
      const QMap<QString, int> now = geometry();
      if (now == last)
        break;
      last = now;
    }
    return last;
  };
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", addSite}).has_value());
  const QMap<QString, int> before = settledGeometry();
  // Typed in its address field (each key resizes the pane), then the
  // feeds found: the window grows where it is.
  ASSERT_TRUE(
      runTool(run.display(), "xdotool", {"type", "--delay", "20", g_stage->farmBase + QStringLiteral("/feed/0.xml")})
          .has_value());
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "Return"}).has_value());
  QMap<QString, int> after;
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] { return (after = geometry()).value(QStringLiteral("HEIGHT")) > before.value(QStringLiteral("HEIGHT")); },
      60000))
      << before.value(QStringLiteral("HEIGHT")) << " " << after.value(QStringLiteral("HEIGHT")) << "\n"
      << run.logText();
  after = settledGeometry();
  EXPECT_EQ(after.value(QStringLiteral("Y")), before.value(QStringLiteral("Y")));
  EXPECT_NEAR(after.value(QStringLiteral("X")) + after.value(QStringLiteral("WIDTH")) / 2,
              before.value(QStringLiteral("X")) + before.value(QStringLiteral("WIDTH")) / 2, 2);
  run.signal(SIGTERM);
  expectCleanQuit(run);
}

TEST(ZephlinOnX11, TheFirstRunsWindowsOpenInTheMiddleOfTheScreenAndReturnContinues)
{
  ASSERT_NE(g_stage, nullptr);
  // An empty folder: a first run, with its welcome window.
  const QString folder = g_stage->temp.filePath(QStringLiteral("first-run"));
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  ProgramRun run(folder, false);
  // Within a title bar of the middle of the 1,280 by 900 screen.
  const auto inTheMiddle = [&](const QString& window) {
    const QMap<QString, int> geometry = windowGeometry(run.display(), window);
    const int x = geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) / 2;
    const int y = geometry.value(QStringLiteral("Y")) + geometry.value(QStringLiteral("HEIGHT")) / 2;
    return std::abs(x - 640) <= 40 && std::abs(y - 450) <= 50 && geometry.value(QStringLiteral("WIDTH")) > 0;
  };
  const QString welcome = run.waitForWindowNamed(QStringLiteral("Welcome to Zephlin"), 120000);
  ASSERT_FALSE(welcome.isEmpty()) << run.logText();
  EXPECT_TRUE(inTheMiddle(welcome)) << windowGeometry(run.display(), welcome).value(QStringLiteral("X")) << ","
                                    << windowGeometry(run.display(), welcome).value(QStringLiteral("Y"));
  // Return presses Continue, the button drawn as the default.
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", welcome}).has_value());
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "Return"}).has_value());
  ASSERT_TRUE(run.waitUntilNoWindowNamed(QStringLiteral("Welcome to Zephlin"), 30000)) << "Return did not continue\n"
                                                                                       << run.logText();
  const QString window = run.waitForWindow();
  ASSERT_FALSE(window.isEmpty()) << run.logText();
  EXPECT_TRUE(inTheMiddle(window)) << windowGeometry(run.display(), window).value(QStringLiteral("X")) << ","
                                   << windowGeometry(run.display(), window).value(QStringLiteral("Y"));
  run.signal(SIGTERM);
  ASSERT_TRUE(run.waitForExit()) << run.logText();
  EXPECT_EQ(run.exitCode(), 0) << run.logText();
  EXPECT_LT(run.quitMs(), QuitWallClockBoundMs) << run.logText();
}

// A first run, a site added in the Add Site window as a user adds one (its
// address typed, Return to find its feed, Return to add it), then Ctrl+Q
// half a second or eight seconds later: the quit leaves nothing behind that
// the process waits for at its end, and the site is kept.
TEST(ZephlinOnX11, AQuitAfterAddingASiteEndsWithoutWaitingAtTheEnd)
{
  ASSERT_NE(g_stage, nullptr);
  const QString address = g_stage->farmBase + QStringLiteral("/feed/0.xml");
  for (const int afterMs : {500, 8000}) {
    SCOPED_TRACE(QStringLiteral("Ctrl+Q %1 ms after the site was added").arg(afterMs).toStdString());
    const QString folder = g_stage->temp.filePath(QStringLiteral("add-then-quit"));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    ProgramRun run(folder, false);
    const QString welcome = run.waitForWindowNamed(QStringLiteral("Welcome to Zephlin"), 120000);
    ASSERT_FALSE(welcome.isEmpty()) << run.logText();
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", welcome}).has_value());
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "Return"}).has_value());
    ASSERT_TRUE(run.waitUntilNoWindowNamed(QStringLiteral("Welcome to Zephlin"), 30000)) << run.logText();
    const QString window = run.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << run.logText();

    ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", window}).has_value());
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "--clearmodifiers", "ctrl+n"}).has_value());
    const QString addSite = run.waitForWindowNamed(QStringLiteral("Add Site"), 30000);
    ASSERT_FALSE(addSite.isEmpty()) << run.logText();
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", addSite}).has_value());
    const int heightBefore = windowGeometry(run.display(), addSite).value(QStringLiteral("HEIGHT"));
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"type", "--delay", "20", address}).has_value());
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "Return"}).has_value());
    // The feed found: its row grows the window, and Add is the default.
    ASSERT_TRUE(ZPHTestWaitUntil(
        [&] { return windowGeometry(run.display(), addSite).value(QStringLiteral("HEIGHT")) > heightBefore; }, 60000))
        << run.logText();
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "Return"}).has_value());
    ASSERT_TRUE(run.waitUntilNoWindowNamed(QStringLiteral("Add Site"), 60000)) << "Return did not add the site\n"
                                                                               << run.logText();

    ZPHTestSpinEventLoop(afterMs);
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", window}).has_value());
    run.startClock();
    ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "--clearmodifiers", "ctrl+q"}).has_value());
    expectCleanQuit(run, false, 0);
    EXPECT_EQ(storeCount(run.dataFolder(), "SELECT count(*) FROM \"Node\" WHERE \"url\" = '" + address.toUtf8() + "'"),
              1)
        << run.logText();
    std::printf("quit %d ms after adding a site: %lld ms\n", afterMs, static_cast<long long>(run.quitMs()));
    if (HasFatalFailure())
      return;
  }
}

TEST(ZephlinOnX11, WithATrayClosingTheWindowHidesItAndTheTrayIconBringsItBack)
{
  ASSERT_NE(g_stage, nullptr);
  // A panel with a system tray on the display, for this run only.
  QProcess tray;
  endsWithThisProgram(tray);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), g_stage->display.name);
  tray.setProcessEnvironment(environment);
  tray.start(tool("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100", "--height",
                              "24", "--SetDockType", "true"});
  ASSERT_TRUE(tray.waitForStarted(10000)) << "trayer is needed (scripts/deps.sh)";
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] {
        const std::optional<QByteArray> panel =
            runTool(g_stage->display.name, "xdotool", {"search", "--onlyvisible", "--name", "^panel$"}, 20000, false);
        return panel && !panel->trimmed().isEmpty();
      },
      30000));

  ProgramRun run(g_stage->temp.filePath(QStringLiteral("tray")));
  const QString window = run.waitForWindow();
  ASSERT_FALSE(window.isEmpty()) << run.logText();
  std::optional<QPoint> icon;
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return (icon = trayIconCenter(run.display())).has_value(); }, 60000))
      << "no tray icon\n"
      << run.logText();
  // Ctrl+W on the news items closes the window: it hides, the program goes on.
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"windowactivate", "--sync", window}).has_value());
  ASSERT_TRUE(runTool(run.display(), "xdotool", {"key", "--clearmodifiers", "ctrl+w"}).has_value());
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return programWindow(run, QStringLiteral("^Zephlin")).isEmpty(); }, 30000))
      << run.logText();
  // A click on the tray icon brings it back.
  ASSERT_TRUE(runTool(run.display(), "xdotool",
                      {"mousemove", QString::number(icon->x()), QString::number(icon->y()), "click", "1"})
                  .has_value());
  EXPECT_TRUE(ZPHTestWaitUntil([&] { return !programWindow(run, QStringLiteral("^Zephlin")).isEmpty(); }, 30000))
      << run.logText();
  EXPECT_FALSE(run.log().contains("quitting")) << run.logText();
  run.signal(SIGTERM);
  expectCleanQuit(run);
  tray.terminate();
  tray.waitForFinished(10000);
}

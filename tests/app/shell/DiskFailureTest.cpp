// A disk that fails under the store (its reads fail, or end early, as an
// unplugged or dead disk's do) is told as the disk's failure and leaves the
// store where it is, whatever SQLite makes of the reads: at the start's
// integrity check and at a save while the program runs. A file that is
// damaged still goes aside.

#include "app/shell/AppHarness.h"
#include "shell/ZPHMacCoreDataStack.h"
#include "store/CBCoreDataUtilities.h"
#include "store/entities/CBFeed.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHPersistentStore.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/graph/ZPHStoreIntegrityCheck.h"
#include "support/ZPHTestFailingDisk.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sqlite3.h>

#include <cerrno>

namespace {

QByteArray readFile(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DiskFailureTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ZPHResetApplicationSettings();
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
  }
  void TearDown() override { ZPHStoreIntegrityCheck::setWillCheckHook({}); }

  QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }
  QString storePath() const { return QDir(dataFolder()).filePath(QStringLiteral("Articles")); }
  QStringList storeFiles() const
  {
    return QDir(dataFolder()).entryList({QStringLiteral("Articles*")}, QDir::Files | QDir::Dirs, QDir::Name);
  }

  // A store of `feeds` sites whose integrity check is due at the next start.
  void seedStoreToCheck(int feeds)
  {
    QList<QUrl> urls;
    for (int i = 0; i < feeds; ++i) urls.append(QUrl(QStringLiteral("http://127.0.0.1:9/site%1.xml").arg(i)));
    ASSERT_NO_FATAL_FAILURE(ZPHSeedStoreWithFeeds(dataFolder(), urls));
    ZPHUserDefaults::standardUserDefaults().setBool(ZPHStoreIntegrityCheckDueKey, true);
  }

  // Overwrites the start of every table's root page but the metadata's.
  void damageTheStore()
  {
    QList<qint64> roots;
    {
      std::unique_ptr<ZPHSQLiteConnection> raw = ZPHSQLiteConnection::open(storePath(), false, nullptr);
      ASSERT_TRUE(raw);
      ASSERT_TRUE(raw->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
      ZPHSQLiteStatement tables = raw->prepare(
          "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name NOT IN ('zph_metadata', "
          "'sqlite_sequence')");
      while (tables.step() == SQLITE_ROW) roots.append(tables.columnInt64(0));
    }
    ASSERT_FALSE(roots.isEmpty());
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    for (qint64 root : std::as_const(roots)) {
      ASSERT_TRUE(file.seek((root - 1) * 8192));
      file.write(QByteArray(64, '\xa5'));
    }
  }

  ZPHTestTempDir dir;
  ZPHTestFailingDisk disk;
};

}  // namespace

// The start's integrity check on a disk that fails its reads finds nothing
// either way: the store stays where it is, untouched, the user is told the
// disk failed and the program quits with status 1. A damaged file still
// goes aside.
TEST_F(DiskFailureTest, TheCheckAtStartSetsAsideOnlyAStoreItFindsDamaged)
{
  struct Case {
    const char* what;
    int failure;  // of the disk's reads once the check begins; 0: the file is damaged
    int goodReadsFirst;
  };
  const Case cases[] = {
      {"reads fail with EIO once the check has opened the file", EIO, 3},
      {"reads end early inside the file", ZPHSQLiteLogVFSReadEndsEarly, 0},
      {"the file is damaged", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(dataFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    ZPHResetApplicationSettings();
    ASSERT_NO_FATAL_FAILURE(seedStoreToCheck(20));
    if (c.failure == 0)
      ASSERT_NO_FATAL_FAILURE(damageTheStore());
    const QByteArray before = readFile(storePath());
    const Case armed = c;
    ZPHStoreIntegrityCheck::setWillCheckHook([this, armed] {
      disk.goodReadsFirst = armed.goodReadsFirst;
      disk.failure = armed.failure;
    });
    AppHarness app(dataFolder());
    app.connected = false;
    app.start();
    ASSERT_TRUE(app.waitForExit());
    disk.failure = 0;
    EXPECT_EQ(app.exitStatus, 1);
    ASSERT_EQ(app.alerts.size(), 1);
    EXPECT_EQ(app.delegate->dataController(), nullptr);
    const QStringList setAside = storeFiles().filter(QStringLiteral("Corrupted"));
    if (c.failure != 0) {
      EXPECT_GT(disk.failed.load(), 0);
      EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Zephlin can’t open your sites and articles."));
      EXPECT_TRUE(app.alerts[0].informativeText.contains(QLatin1String("Check the disk")))
          << app.alerts[0].informativeText.toStdString();
      EXPECT_EQ(app.alerts[0].buttons, QStringList{QStringLiteral("Quit")});
      EXPECT_TRUE(app.openedURLs.isEmpty());  // no support mail
      EXPECT_EQ(setAside, QStringList());
      EXPECT_EQ(readFile(storePath()), before);
      // Still due: the disk reads again at the next start, which checks the
      // store and opens it whole.
      EXPECT_TRUE(ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHStoreIntegrityCheckDueKey));
      app.delegate.reset();
      bool checked = false;
      ZPHStoreIntegrityCheck::setWillCheckHook([&checked] { checked = true; });
      AppHarness next(dataFolder());
      next.connected = false;
      next.start();
      ASSERT_TRUE(next.delegate->startupSequenceEnded());
      EXPECT_TRUE(checked);
      EXPECT_TRUE(next.alerts.isEmpty());
      EXPECT_EQ(CBFeed::feedsWithMOC(next.delegate->mainThreadManagedObjectContext()).size(), 20);
      EXPECT_FALSE(ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHStoreIntegrityCheckDueKey));
    } else {
      EXPECT_EQ(app.alerts[0].buttons, QStringList{QStringLiteral("Quit and Contact Support")});
      EXPECT_FALSE(setAside.isEmpty());
      EXPECT_FALSE(QFileInfo::exists(storePath()));
    }
  }
}

// Add Site twice on a disk that fails every read the store makes: one alert
// tells that the disk failed, the store stays where it is and the program
// runs on; once the disk reads again, both sites are saved.
TEST_F(DiskFailureTest, AddingSitesOnAFailingDiskLeavesTheStoreWhereItIs)
{
  AppHarness app(dataFolder());
  app.connected = false;
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  app.settle();
  ZPHManagedObjectContext* main = app.delegate->mainThreadManagedObjectContext();
  // Everything is in the store file, and the main thread's connection reads
  // it afresh.
  ZPHSQLiteConnection* connection = app.data()->persistentStore()->connection();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA shrink_memory"));

  disk.failure = ZPHSQLiteLogVFSReadEndsEarly;
  const QList<QUrl> added = {QUrl(QStringLiteral("http://127.0.0.1:9/one.xml")),
                             QUrl(QStringLiteral("http://127.0.0.1:9/two.xml"))};
  for (const QUrl& url : added) {
    ASSERT_NE(app.data()->localAccount()->addFeed(CBFeed::insertFeedWithURL(url, main)), nullptr);
    EXPECT_FALSE(CBSaveManagedObjectContext(main));
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !app.alerts.isEmpty(); }, 30000));
    app.settle();
    // Not on the way out with the store set aside.
    ASSERT_FALSE(app.exitStatus.has_value());
    ASSERT_NE(app.data(), nullptr);
  }
  EXPECT_GT(disk.failed.load(), 0);
  ASSERT_EQ(app.alerts.size(), 1);
  EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Zephlin couldn’t save your latest changes."));
  EXPECT_TRUE(app.alerts[0].informativeText.contains(QLatin1String("Check the disk")))
      << app.alerts[0].informativeText.toStdString();
  EXPECT_EQ(storeFiles().filter(QStringLiteral("Corrupted")), QStringList());

  disk.failure = 0;
  EXPECT_TRUE(CBSaveManagedObjectContext(main));
  app.stop();
  EXPECT_EQ(storeFiles().filter(QStringLiteral("Corrupted")), QStringList());
  ZPHReadStoredStore(dataFolder(), [&](CBDataController& controller) {
    QStringList urls;
    for (CBFeed* feed : CBFeed::feedsWithMOC(controller.mainThreadManagedObjectContext())) urls.append(feed->url());
    for (const QUrl& url : added) EXPECT_TRUE(urls.contains(url.toString())) << url.toString().toStdString();
  });
}

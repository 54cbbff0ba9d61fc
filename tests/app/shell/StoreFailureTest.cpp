/*
 * Drives the program through AppHarness against a store that can't be used: a file where the data
 * folder should be, low free space, an unreadable or damaged store, a save that fails while
 * running or while quitting, a migration cancelled or continued, an integrity check after an
 * unclean end or a due flag, and a disk whose reads fail. StoreFailureTest gives each test a fresh
 * temporary folder with the settings reset. It also supplies helpers that seed stores, leave a
 * stale lock and read the check's window. The `held` promise, installed through setWillCheckHook,
 * blocks the integrity check before it reads anything; a 1 ms timer polls for the window on
 * screen, acts as the user and then sets the promise. DiskFailureTest adds a ZPHTestFailingDisk
 * whose `failure` and `goodReadsFirst` are armed from inside that hook, and whose `failed` count
 * shows that reads really failed. The tests assert the exit status, the alerts, which files moved
 * aside under the backup name, and what the next start does.
 */
#include "app/shell/AppHarness.h"
#include "shell/ZPHCoreDataMigrationWindowController.h"
#include "shell/ZPHMacCoreDataStack.h"
#include "shell/ZPHQuittingWindowController.h"
#include "store/CBCoreDataUtilities.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHManagedObjectModel.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHPersistentStore.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/graph/ZPHStoreIntegrityCheck.h"
#include "support/ZPHTestFailingDisk.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <future>

namespace {

// Bytes that are no SQLite database; tests write them as the store and later compare the backup
// with them to show the file moved unchanged.
const QByteArray Garbage = "This is not a database, whatever the name says.";

// ASSERT_TRUE inside this void helper returns only from the helper, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE where a failed write must stop the test; QFile's destructor closes and
// flushes the file before the caller reads it.
void writeFile(const QString& path, const QByteArray& bytes)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class StoreFailureTest : public ::testing::Test {
protected:
  // Resetting settings first keeps a due-check flag or other preference left by an earlier test
  // from changing this start.
  void SetUp() override
  {
    ZPHResetApplicationSettings();
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
  }
  // The hook set by seedStoreToCheck captures `this` and waits on the member `held`, so it must be
  // cleared before the fixture is destroyed, or a later check would call into a dead fixture.
  void TearDown() override { ZPHStoreIntegrityCheck::setWillCheckHook({}); }

  QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }
  // The store is one file named Articles; its write-ahead log and index are the same path with
  // -wal and -shm appended.
  QString storePath() const { return dataFolder() + QStringLiteral("/Articles"); }
  // Builds the name the way the program does for a given time, so passing app.clock finds the
  // backup made during that run.
  QString backupPath(const QDateTime& when) const
  {
    return dataFolder() + QLatin1Char('/') + ZPHMacCoreDataStack::backupFileNameForDate("Articles", when);
  }
  // The migration's window, or the integrity check's, while it is on
  // screen.
  static ZPHCoreDataMigrationWindowController* windowOnScreen(bool integrityCheck = false)
  {
    // The stack instance can be null before a start has created it; then no window counts as on
    // screen.
    ZPHMacCoreDataStack* stack = ZPHMacCoreDataStack::instance();
    ZPHCoreDataMigrationWindowController* window = nullptr;
    if (stack != nullptr)
      window = integrityCheck ? stack->integrityCheckWindowController() : stack->migrationWindowController();
    // A controller whose window is hidden also yields nullptr, so timer callbacks act only once
    // the window is actually shown.
    return window != nullptr && window->window()->isVisible() ? window : nullptr;
  }

  // Why the store of seedStoreToCheck() is checked.
  enum class CheckCause { Due, UncleanEnd };

  // A store with `feeds` feeds whose integrity check is due, or that the
  // last run left without quitting; the next check waits before it reads
  // anything until `held` is set.
  void seedStoreToCheck(int feeds, CheckCause cause = CheckCause::Due)
  {
    QList<QUrl> urls;
    for (int i = 0; i < feeds; ++i) urls.append(QUrl(QStringLiteral("http://127.0.0.1:9/%1.xml").arg(i)));
    ASSERT_NO_FATAL_FAILURE(ZPHSeedStoreWithFeeds(dataFolder(), urls));
    // An unclean end is staged through a stale lock file; a due check is staged through the
    // settings flag that a finished check clears.
    if (cause == CheckCause::UncleanEnd)
      ASSERT_NO_FATAL_FAILURE(leaveTheLockOfARunThatDidNotQuit());
    else
      ZPHUserDefaults::standardUserDefaults().setBool(ZPHStoreIntegrityCheckDueKey, true);
    // The hook blocks the checking thread until the test calls held.set_value(). A std::promise
    // allows get_future and set_value only once each, so this hook serves a single check.
    ZPHStoreIntegrityCheck::setWillCheckHook([this] { held.get_future().wait(); });
  }

  // The lock file of a run whose process ended without quitting.
  void leaveTheLockOfARunThatDidNotQuit()
  {
    // /bin/true exits immediately, so once waitForFinished returns, the recorded pid belongs to a
    // process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    ASSERT_NO_FATAL_FAILURE(
        writeFile(dataFolder() + QStringLiteral("/Zephlin.lock"), QByteArray::number(pid) + "\nzephlin\n\n"));
  }

  // The message of the check's window.
  static QString messageOf(ZPHCoreDataMigrationWindowController* window)
  {
    return window->window()->findChildren<QLabel*>().value(1)->text();
  }

  // The start after a stopped check checks again; its window and the log
  // say why, and claim no unclean end.
  void expectTheNextStartToCheckAgainAsTheCheckWasStopped()
  {
    // Capture starts before the harness exists, so it records the start's log lines.
    ZPHTestLogCapture log;
    AppHarness next(dataFolder());
    next.connected = false;
    std::atomic<bool> checked{false};
    std::promise<void> nextHeld;
    // Replaces the fixture's hook for this start. It records that a check began and holds that
    // check until the timer has read the message, so the message is read while the check runs.
    // `checked` is atomic because the hook runs off the main thread.
    ZPHStoreIntegrityCheck::setWillCheckHook([&] {
      checked = true;
      nextHeld.get_future().wait();
    });
    QTimer user;
    QString message;
    QObject::connect(&user, &QTimer::timeout, [&] {
      ZPHCoreDataMigrationWindowController* window = windowOnScreen(true);
      // Once the message is read, later ticks do nothing; a second set_value on nextHeld would
      // throw.
      if (!message.isEmpty() || window == nullptr)
        return;
      message = messageOf(window);
      nextHeld.set_value();
    });
    // start() returns only after start-up, and the timer's ticks are handled meanwhile; that is
    // how the window is read during the start.
    user.start(1);
    next.start();
    user.stop();
    EXPECT_TRUE(checked.load());
    EXPECT_EQ(message, QStringLiteral("Zephlin’s last check of your articles and sites was stopped before it "
                                      "finished, so it checks them again before it opens them. This can take a "
                                      "while."));
    ASSERT_TRUE(next.delegate->startupSequenceEnded());
    // A stopped check is reported as such, not as an unclean end, in both the delegate and the
    // log.
    EXPECT_FALSE(next.delegate->previousRunEndedUncleanly());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("did not end")).isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(log.linesContaining(QStringLiteral("the previous run ended cleanly")).isEmpty())
        << log.lines().join('\n').toStdString();
    // The check of this start ran to the end, so the due flag is cleared.
    EXPECT_FALSE(ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHStoreIntegrityCheckDueKey));
  }

  QStringList storeFiles() const
  {
    return QDir(dataFolder()).entryList({QStringLiteral("Articles*")}, QDir::Files | QDir::Dirs, QDir::Name);
  }

  // A store as version 12 of the program left it, with `articles` articles.
  void makeVersion12Store(int articles)
  {
    // Built with the version 12 model, so the next start must migrate the store.
    ZPHPersistentStore store(CBDataManagedObjectModelForVersion(12), storePath());
    ZPHError error;
    ASSERT_TRUE(store.open(false, &error)) << error.toString().toStdString();
    {
      ZPHManagedObjectContext context(&store, ZPHManagedObjectContext::ConfinementConcurrencyType);
      ZPHManagedObject* feed = context.insertNewObject(CBDataEntityNameFeed);
      feed->setValue(QStringLiteral("guid"), QStringLiteral("feed"));
      feed->setValue(QStringLiteral("url"), QStringLiteral("https://example.com/feed"));
      for (int i = 0; i < articles; ++i) {
        ZPHManagedObject* article = context.insertNewObject(CBDataEntityNameArticle);
        article->setValue(QStringLiteral("link"), QStringLiteral("https://example.com/a/%1").arg(i));
        article->setValue(QStringLiteral("feedURL"), QStringLiteral("https://example.com/feed"));
        // Even-numbered articles are marked read, odd ones unread.
        article->setValue(QStringLiteral("read"), i % 2 == 0);
        ZPHManagedObject* content = context.insertNewObject(CBDataEntityNameArticleContent);
        content->setValue(QStringLiteral("htmlText"), QStringLiteral("<p>Article %1 of the old version</p>").arg(i));
        article->setValue(QStringLiteral("content"), QVariant::fromValue(content));
      }
      ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
    }
    // Checkpointing before close puts everything into the main file, which the tests compare byte
    // for byte.
    ASSERT_TRUE(store.checkpointAndClose(&error));
  }

  ZPHTestTempDir dir;
  std::promise<void> held;
};

// A disk that fails under the store (its reads fail, or end early, as an
// unplugged or dead disk's do) is told as the disk's failure and leaves the
// store where it is, whatever SQLite makes of the reads: at the start's
// integrity check and at a save while the program runs. A file that is
// damaged still goes aside.
class DiskFailureTest : public StoreFailureTest {
protected:
  // Overwrites the start of every table's root page but the metadata's.
  void damageTheStore()
  {
    // Root pages of every table except zph_metadata and sqlite_sequence, read before the file is
    // touched.
    QList<qint64> roots;
    {
      // A connection of its own, closed at the end of the block before the file is rewritten under
      // it.
      std::unique_ptr<ZPHSQLiteConnection> raw = ZPHSQLiteConnection::open(storePath(), false, nullptr);
      ASSERT_TRUE(raw);
      // Truncating the log moves every page into the main file, so writes at file offsets hit the
      // pages SQLite will read.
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
      // Pages number from 1 and the offset assumes 8192-byte pages; for example, root page 3
      // starts at (3 − 1) × 8192 = 16384.
      ASSERT_TRUE(file.seek((root - 1) * 8192));
      file.write(QByteArray(64, '\xa5'));
    }
  }

  // Armed by each test through `failure` and `goodReadsFirst`; `failed` counts the reads it made
  // fail.
  ZPHTestFailingDisk disk;
};

}  // namespace

TEST_F(StoreFailureTest, AFileWhereTheDataFolderShouldBeStopsStartUp)
{
  // A regular file sits at the data folder's path.
  const QString inTheWay = dir.filePath(QStringLiteral("in-the-way"));
  writeFile(inTheWay, "a file");
  AppHarness app(inTheWay);
  app.start();
  ASSERT_TRUE(app.waitForExit());
  EXPECT_EQ(app.exitStatus, 1);
  ASSERT_EQ(app.alerts.size(), 1);
  EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Zephlin can’t use its data folder."));
  EXPECT_TRUE(app.alerts[0].informativeText.contains(inTheWay));
  EXPECT_FALSE(app.delegate->startupSequenceEnded());
  EXPECT_EQ(app.delegate->dataController(), nullptr);
  EXPECT_EQ(app.delegate->mainWindow(), nullptr);
  EXPECT_EQ(app.delegate->instanceLock(), nullptr);
  // The failed start leaves the file in the way exactly as it was.
  EXPECT_EQ(ZPHTestReadFile(inTheWay), QByteArray("a file"));
}

TEST_F(StoreFailureTest, LowDiskSpaceStopsStartUpAndQuits)
{
  AppHarness app(dataFolder());
  // 100 × 1024 × 1024 − 1 = 104857599 bytes, one byte below the threshold.
  app.freeBytes = 100 * 1024 * 1024 - 1;
  app.start();
  ASSERT_TRUE(app.waitForExit());
  EXPECT_EQ(app.exitStatus, 1);
  ASSERT_EQ(app.alerts.size(), 1);
  EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Low on Disk Space!"));
  EXPECT_EQ(app.alerts[0].buttons, QStringList{QStringLiteral("Quit")});
  EXPECT_FALSE(app.delegate->startupSequenceEnded());
  EXPECT_EQ(app.delegate->refreshController(), nullptr);
  EXPECT_EQ(app.delegate->mainWindow(), nullptr);
  EXPECT_TRUE(app.delegate->appIsShuttingDown());

  // Exactly 100 MiB is enough; an unreadable size is not low.
  for (const std::optional<qint64>& free : {std::optional<qint64>(100 * 1024 * 1024), std::optional<qint64>()}) {
    // The first run's delegate is destroyed before each new harness starts.
    app.delegate.reset();
    AppHarness enough(dataFolder());
    enough.freeBytes = free;
    enough.start();
    EXPECT_TRUE(enough.delegate->startupSequenceEnded());
    EXPECT_TRUE(enough.alerts.isEmpty());
  }
}

// In each case below the ISO week-based year differs from the calendar year. 2024-12-31 falls in
// week 1 of 2025, and 2021-01-01 in week 53 of 2020. 2027-01-01 falls in week 53 of 2026.
TEST_F(StoreFailureTest, BackupNamesUseTheCalendarYear)
{
  struct Case {
    QDate date;
    QTime time;
    const char* name;
  };
  const Case cases[] = {
      {QDate(2026, 3, 8), QTime(15, 5, 9), "Articles Corrupted 2026-03-08 at 3.05.09 PM"},
      // Week-based years differ from calendar years around New Year.
      {QDate(2024, 12, 31), QTime(23, 59, 59), "Articles Corrupted 2024-12-31 at 11.59.59 PM"},
      {QDate(2021, 1, 1), QTime(0, 0, 1), "Articles Corrupted 2021-01-01 at 12.00.01 AM"},
      {QDate(2027, 1, 1), QTime(12, 30, 0), "Articles Corrupted 2027-01-01 at 12.30.00 PM"},
  };
  // Hours use a 12-hour clock: 15 gives 3 PM, 0 gives 12 AM and 12 gives 12 PM.
  for (const Case& c : cases)
    EXPECT_EQ(ZPHMacCoreDataStack::backupFileNameForDate("Articles", QDateTime(c.date, c.time)), c.name);
}

TEST_F(StoreFailureTest, AnUnreadableStoreIsSetAsideAfterOneAlertAndTheNextStartIsEmpty)
{
  writeFile(storePath(), Garbage);
  AppHarness app(dataFolder());
  app.start();
  // The failed start never creates a data controller.
  EXPECT_EQ(app.delegate->dataController(), nullptr);
  // A second report of the same run is ignored.
  app.delegate->handleCoreDataFailureWithError(ZPHError(ZPHCocoaErrorDomain, 11, {}));
  ASSERT_TRUE(app.waitForExit());
  EXPECT_EQ(app.exitStatus, 1);
  ASSERT_EQ(app.alerts.size(), 1);
  EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Well, this is embarrasing."));
  EXPECT_EQ(app.alerts[0].buttons, QStringList{QStringLiteral("Quit and Contact Support")});
  EXPECT_TRUE(app.alerts[0].informativeText.contains(QLatin1String("a folder window")));
  EXPECT_EQ(app.delegate->mainWindow(), nullptr);

  // Moved aside under the backup name, nothing lost.
  const QString backup = backupPath(app.clock);
  EXPECT_EQ(ZPHTestReadFile(backup), Garbage);
  EXPECT_FALSE(QFileInfo::exists(storePath()));

  // The support mail, every field percent-encoded in full.
  ASSERT_EQ(app.openedURLs.size(), 1);
  const QUrl mail = app.openedURLs[0];
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  const QUrlQuery query(mail);
  // Values are compared fully decoded, so any percent-encoding must round-trip to the exact text.
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Zephlin Saved Data Problem"));
  const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
  EXPECT_TRUE(body.startsWith(QLatin1String("Zephlin encountered a saved data problem.")));
  EXPECT_TRUE(body.contains(QLatin1String("+++++++++ Core Data Error +++++++++")));
  EXPECT_TRUE(body.contains(QLatin1String("The store file is not a database.")));
  EXPECT_TRUE(body.contains(QLatin1String("+++++++++ Call Stack +++++++++")));
  app.delegate.reset();

  // With the store gone, the next start begins empty without an alert and leaves the backup alone.
  AppHarness next(dataFolder());
  next.start();
  EXPECT_TRUE(next.delegate->startupSequenceEnded());
  EXPECT_TRUE(next.alerts.isEmpty());
  EXPECT_EQ(ZPHTestReadFile(backup), Garbage);
}

// The log and its index found beside an unreadable store go aside with it:
// nothing opened them before the failure path moved them.
TEST_F(StoreFailureTest, AnUnreadableStoreGoesAsideWithItsLogAndIndex)
{
  // The phrase is 17 bytes, so the log holds 17 × 64 = 1088 bytes, compared exactly in the
  // backup's -wal.
  const QByteArray log = QByteArray("the log's frames ").repeated(64);
  writeFile(storePath(), Garbage);
  writeFile(storePath() + "-wal", log);
  writeFile(storePath() + "-shm", QByteArray("the log's index ").repeated(64));
  AppHarness app(dataFolder());
  app.start();
  ASSERT_TRUE(app.waitForExit());
  EXPECT_EQ(app.exitStatus, 1);
  EXPECT_EQ(app.alerts.size(), 1);
  const QString backup = backupPath(app.clock);
  EXPECT_EQ(ZPHTestReadFile(backup), Garbage);
  EXPECT_EQ(ZPHTestReadFile(backup + "-wal"), log);
  // Only the index's presence is checked, not its bytes.
  EXPECT_TRUE(QFileInfo::exists(backup + "-shm"));
  // The anchored pattern matches only the original three names, so the backups that start with
  // Articles don't count.
  EXPECT_TRUE(storeFiles().filter(QRegularExpression("^Articles(-wal|-shm)?$")).isEmpty());
}

TEST_F(StoreFailureTest, TheStoreFilesMoveAsideAllTogetherOrNotAtAll)
{
  const QDateTime when(QDate(2024, 12, 31), QTime(23, 59, 59));
  const QString backup = backupPath(when);
  auto writeStoreFiles = [&] {
    writeFile(storePath(), Garbage);
    writeFile(storePath() + "-wal", "wal bytes");
    writeFile(storePath() + "-shm", "shm bytes");
  };

  // Something in the way of the second file's backup name: its rename fails
  // (for any user) after the first one's succeeded, and the first comes back.
  writeStoreFiles();
  // Renaming a file onto a non-empty directory fails for any user, root included; here the -wal
  // rename fails after the main file has already moved.
  ASSERT_TRUE(QDir().mkpath(backup + "-wal/occupied"));
  // The failure returns false and the moved main file is moved back, so the three files remain
  // together at their original names.
  EXPECT_FALSE(ZPHMacCoreDataStack::backupAndDeleteCoreDataStore(dataFolder(), when));
  EXPECT_EQ(ZPHTestReadFile(storePath()), Garbage);
  EXPECT_EQ(ZPHTestReadFile(storePath() + "-wal"), QByteArray("wal bytes"));
  EXPECT_EQ(ZPHTestReadFile(storePath() + "-shm"), QByteArray("shm bytes"));
  EXPECT_FALSE(QFileInfo::exists(backup));
  EXPECT_FALSE(QFileInfo::exists(backup + "-shm"));

  // With the obstruction gone, the same call moves all three files.
  ASSERT_TRUE(QDir(backup + "-wal").removeRecursively());
  EXPECT_TRUE(ZPHMacCoreDataStack::backupAndDeleteCoreDataStore(dataFolder(), when));
  EXPECT_EQ(ZPHTestReadFile(backup), Garbage);
  EXPECT_EQ(ZPHTestReadFile(backup + "-wal"), QByteArray("wal bytes"));
  EXPECT_EQ(ZPHTestReadFile(backup + "-shm"), QByteArray("shm bytes"));
  EXPECT_TRUE(storeFiles().filter(QRegularExpression("^Articles(-wal|-shm)?$")).isEmpty());

  // A second failure in the same second finds the name taken: nothing moves.
  writeFile(storePath(), "newer");
  // The same `when` gives the same backup name, which now exists, so the call fails before moving
  // anything.
  EXPECT_FALSE(ZPHMacCoreDataStack::backupAndDeleteCoreDataStore(dataFolder(), when));
  EXPECT_EQ(ZPHTestReadFile(storePath()), QByteArray("newer"));
  EXPECT_EQ(ZPHTestReadFile(backup), Garbage);
}

TEST_F(StoreFailureTest, InAReadOnlyFolderNothingIsLost)
{
  // Root bypasses directory permissions, so the rename would succeed and the test would prove
  // nothing.
  if (geteuid() == 0)
    GTEST_SKIP() << "permissions do not hold for root; the blocked rename above covers the same path";
  writeFile(storePath(), Garbage);
  // Read and search only: no entry in the folder can be renamed or created.
  ASSERT_TRUE(QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  AppHarness app(dataFolder());
  app.start();
  ASSERT_TRUE(app.waitForExit());
  // Write permission returns before the checks, so the temporary folder can be removed afterwards.
  QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(app.exitStatus, 1);
  EXPECT_EQ(ZPHTestReadFile(storePath()), Garbage);
  // Neither a backup nor a -wal or -shm file appeared.
  EXPECT_EQ(storeFiles(), QStringList{QStringLiteral("Articles")});
}

TEST_F(StoreFailureTest, AFailedSaveWhileRunningClosesTheStoreBeforeMovingIt)
{
  AppHarness app(dataFolder());
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  app.settle();
  ZPHAppDelegate* delegate = app.delegate.get();
  CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(QUrl("https://example.com/feed"),
                                                                   delegate->mainThreadManagedObjectContext());
  article->setGuid(QStringLiteral("kept"));
  ASSERT_TRUE(delegate->mainThreadManagedObjectContext()->save());

  // The store queue reports a save that found the store damaged, as the
  // save routine does.
  std::atomic<bool> reported{false};
  // The report is made from the store queue's thread, the way a failing save would make it.
  delegate->addCoreDataQueueBlock(
      [&] {
        ZPHCoreApplicationDelegate::sharedDelegate()->handleCoreDataFailureWithError(
            ZPHObjectGraphError(ZPHObjectGraphIntegrityCheckError, QStringLiteral("The store file is damaged.")));
        reported = true;
      },
      {});
  // The report alone drives the program to exit with status 1.
  ASSERT_TRUE(app.waitForExit());
  EXPECT_TRUE(reported);
  EXPECT_EQ(app.exitStatus, 1);
  EXPECT_EQ(app.alerts.size(), 1);
  EXPECT_EQ(delegate->dataController(), nullptr);
  EXPECT_EQ(delegate->mainWindow(), nullptr);
  const QString body = QUrlQuery(app.openedURLs.value(0)).queryItemValue("body", QUrl::FullyDecoded);
  EXPECT_TRUE(body.contains(QLatin1String("The store file is damaged.")));

  // Every connection was closed before the move: the backup is a whole
  // store, with nothing left in a write-ahead log beside it.
  const QString backup = backupPath(app.clock);
  // No -wal file at either name: connections closed, and the log checkpointed, before the move.
  EXPECT_FALSE(QFileInfo::exists(storePath()));
  EXPECT_FALSE(QFileInfo::exists(storePath() + "-wal"));
  EXPECT_FALSE(QFileInfo::exists(backup + "-wal"));
  // Reopening the backup with the current model shows it is a usable store.
  ZPHPersistentStore store(CBDataManagedObjectModel(), backup);
  ZPHError error;
  ASSERT_TRUE(store.open(true, &error)) << error.toString().toStdString();
  ZPHManagedObjectContext context(&store, ZPHManagedObjectContext::ConfinementConcurrencyType);
  EXPECT_EQ(context.countForFetchRequest(ZPHFetchRequest(CBDataEntityNameArticle)), 1);
}

TEST_F(StoreFailureTest, AFailureDuringTheQuitSetsTheStoreAsideAndEndsTheProgramOnce)
{
  AppHarness app(dataFolder());
  app.start();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  app.settle();
  ZPHAppDelegate* delegate = app.delegate.get();
  std::atomic<bool> release{false};
  delegate->addCoreDataQueueBlock(
      [&] {
        // The block spins in 5 ms steps for up to 60000 ms until `release`, so the failure lands
        // while the quit is under way.
        for (int waited = 0; !release && waited < 60000; waited += 5) QThread::msleep(5);
        ZPHCoreApplicationDelegate::sharedDelegate()->handleCoreDataFailureWithError(
            ZPHObjectGraphError(ZPHObjectGraphNotADatabaseError, QStringLiteral("The store file is not a database.")));
      },
      {});
  delegate->requestTermination();
  // Spins for 100 ms so the quit can show its window.
  ZPHTestSpinEventLoop(100);
  EXPECT_TRUE(delegate->quittingWindowController()->window()->isVisible());
  release = true;
  ASSERT_TRUE(app.waitForExit());
  // Spins 300 ms more after the exit, so a second exit would be counted before the check on the
  // next line.
  ZPHTestSpinEventLoop(300);
  EXPECT_EQ(app.exits, 1);
  EXPECT_EQ(app.exitStatus, 1);
  EXPECT_EQ(app.alerts.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(backupPath(app.clock)));
  EXPECT_FALSE(QFileInfo::exists(storePath()));
  // The quitting window went with the main window.
  EXPECT_EQ(delegate->quittingWindowController(), nullptr);
}

TEST_F(StoreFailureTest, ACancelledMigrationQuitsAndLeavesTheStoreByteIdentical)
{
  // Version 12 store, so the start must migrate it before opening.
  makeVersion12Store(4000);
  const QByteArray original = ZPHTestReadFile(storePath());
  AppHarness app(dataFolder());
  // As soon as the migration window shows: Cancel, then "Quit Zephlin".
  QTimer user;
  bool cancelled = false;
  QObject::connect(&user, &QTimer::timeout, [&] {
    ZPHCoreDataMigrationWindowController* window = windowOnScreen();
    if (cancelled || window == nullptr)
      return;
    window->cancelButton()->click();
    ASSERT_TRUE(window->showingConfirmationSheet());
    EXPECT_EQ(window->confirmationSheet()->text(), QStringLiteral("Cancel Migration?"));
    for (QAbstractButton* button : window->confirmationSheet()->buttons()) {
      if (button->text() == QLatin1String("Quit Zephlin"))
        button->click();
    }
    cancelled = true;
  });
  user.start(1);
  app.start();
  ASSERT_TRUE(app.waitForExit());
  EXPECT_TRUE(cancelled);
  // A cancelled migration quits with status 0, with no alert and no support mail.
  EXPECT_EQ(app.exitStatus, 0);
  EXPECT_TRUE(app.alerts.isEmpty());
  EXPECT_TRUE(app.openedURLs.isEmpty());
  EXPECT_EQ(app.delegate->dataController(), nullptr);
  EXPECT_EQ(ZPHTestReadFile(storePath()), original);
  // Only the original file remains: no log, no index, no backup.
  EXPECT_EQ(storeFiles(), QStringList{QStringLiteral("Articles")});
}

TEST_F(StoreFailureTest, ContinueUpdatingLetsTheMigrationFinishWithItsProgressShown)
{
  makeVersion12Store(1500);
  AppHarness app(dataFolder());
  QTimer user;
  bool askedAndContinued = false;
  double shownProgress = 0;
  QObject::connect(&user, &QTimer::timeout, [&] {
    ZPHMacCoreDataStack* stack = ZPHMacCoreDataStack::instance();
    ZPHCoreDataMigrationWindowController* window = stack ? stack->migrationWindowController() : nullptr;
    if (window == nullptr)
      return;
    // The highest progress is recorded on every tick, even while the window is hidden.
    shownProgress = std::max(shownProgress, window->migrationProgress());
    if (askedAndContinued || !window->window()->isVisible())
      return;
    window->cancelButton()->click();
    for (QAbstractButton* button : window->confirmationSheet()->buttons()) {
      if (button->text() == QLatin1String("Continue Updating"))
        button->click();
    }
    askedAndContinued = true;
  });
  user.start(1);
  app.start();
  user.stop();
  EXPECT_TRUE(askedAndContinued);
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  // Progress lies above 0 and at most 100, so it is shown in percent.
  EXPECT_GT(shownProgress, 0.0);
  EXPECT_LE(shownProgress, 100.0);
  // After Continue Updating, the store is at the current model version with all 1500 articles.
  EXPECT_EQ(ZPHPersistentStore::modelVersionOfStoreAtPath(storePath(), nullptr), CBDataModelCurrentVersion);
  EXPECT_EQ(
      app.delegate->mainThreadManagedObjectContext()->countForFetchRequest(ZPHFetchRequest(CBDataEntityNameArticle)),
      1500);
}

// After a run that did not end normally, the store is checked before it
// opens: its window shows, with the progress, while the check runs off the
// main thread, and the window answers the user meanwhile.
TEST_F(StoreFailureTest, TheCheckAfterAnUncleanEndShowsItsWindowWhileTheProgramAnswers)
{
  ASSERT_NO_FATAL_FAILURE(seedStoreToCheck(2, CheckCause::UncleanEnd));
  ZPHTestLogCapture log;
  AppHarness app(dataFolder());
  app.connected = false;
  QTimer user;
  int turnsWhileShown = 0;
  bool askedAndContinued = false;
  QString title;
  QString message;
  QObject::connect(&user, &QTimer::timeout, [&] {
    ZPHCoreDataMigrationWindowController* window = windowOnScreen(true);
    if (askedAndContinued || window == nullptr)
      return;
    EXPECT_TRUE(ZPHMacCoreDataStack::instance()->integrityCheckIsRunning());
    EXPECT_EQ(app.delegate->dataController(), nullptr);
    // Waits for three ticks with the window shown, each confirming the check is still running and
    // no data controller exists. The main thread handles timer events while the check is held.
    if (++turnsWhileShown < 3)
      return;
    title = window->window()->findChildren<QLabel*>().value(0)->text();
    message = messageOf(window);
    // Cancel asks first; the check goes on.
    window->cancelButton()->click();
    ASSERT_TRUE(window->showingConfirmationSheet());
    EXPECT_EQ(window->confirmationSheet()->text(), QStringLiteral("Stop the Check?"));
    for (QAbstractButton* button : window->confirmationSheet()->buttons()) {
      if (button->text() == QLatin1String("Continue Checking"))
        button->click();
    }
    EXPECT_FALSE(window->showingConfirmationSheet());
    askedAndContinued = true;
    // Releases the check only after the sheet was answered, so the answer comes while the check
    // runs.
    held.set_value();
  });
  user.start(1);
  app.start();
  user.stop();
  EXPECT_TRUE(askedAndContinued);
  EXPECT_EQ(title, QStringLiteral("Checking Zephlin’s Database"));
  EXPECT_EQ(message, QStringLiteral("Zephlin did not quit normally the last time, so it checks that your articles "
                                    "and sites are intact before it opens them. This can take a while."));
  EXPECT_FALSE(log.linesContaining(QStringLiteral("the previous run did not end cleanly")).isEmpty())
      << log.lines().join('\n').toStdString();
  ASSERT_TRUE(app.delegate->startupSequenceEnded());
  EXPECT_TRUE(app.delegate->previousRunEndedUncleanly());
  EXPECT_NE(app.delegate->mainWindow(), nullptr);
  EXPECT_TRUE(app.alerts.isEmpty());
  // The check passed and the store opened with both seeded feeds.
  EXPECT_EQ(CBFeed::feedsWithMOC(app.delegate->mainThreadManagedObjectContext()).size(), 2);
  EXPECT_FALSE(ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHStoreIntegrityCheckDueKey));
}

// A quit during the check (a signal, the session's end) stops it: nothing
// opens the store, which stays as it was, and the next start checks again.
TEST_F(StoreFailureTest, AQuitDuringTheCheckOpensNothingAndTheNextStartChecksAgain)
{
  ASSERT_NO_FATAL_FAILURE(seedStoreToCheck(1));
  const QByteArray original = ZPHTestReadFile(storePath());
  {
    AppHarness app(dataFolder());
    app.connected = false;
    QTimer user;
    bool quit = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (quit || windowOnScreen(true) == nullptr)
        return;
      quit = true;
      // The quit is requested while the check is held, and only then is the check released.
      app.delegate->requestTermination();
      held.set_value();
    });
    user.start(1);
    app.start();
    user.stop();
    EXPECT_TRUE(quit);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus, 0);
    EXPECT_EQ(app.exits, 1);
    EXPECT_TRUE(app.alerts.isEmpty());
    EXPECT_EQ(app.delegate->dataController(), nullptr);
    EXPECT_EQ(app.delegate->mainWindow(), nullptr);
  }
  // The store file is byte-identical, and the due flag stays set, so the next start checks again.
  EXPECT_EQ(ZPHTestReadFile(storePath()), original);
  EXPECT_TRUE(ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHStoreIntegrityCheckDueKey));
  expectTheNextStartToCheckAgainAsTheCheckWasStopped();
}

// The user stops the check after an unclean end ("Quit Zephlin"): the
// program quits cleanly, and the next start tells that it checks again
// because the check was stopped, not because of an unclean end.
TEST_F(StoreFailureTest, AfterTheUserStopsTheCheckTheNextStartSaysTheCheckWasStopped)
{
  ASSERT_NO_FATAL_FAILURE(seedStoreToCheck(1, CheckCause::UncleanEnd));
  {
    AppHarness app(dataFolder());
    app.connected = false;
    QTimer user;
    bool stopped = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
      ZPHCoreDataMigrationWindowController* window = windowOnScreen(true);
      if (stopped || window == nullptr)
        return;
      EXPECT_TRUE(messageOf(window).contains(QStringLiteral("did not quit normally")));
      window->cancelButton()->click();
      ASSERT_TRUE(window->showingConfirmationSheet());
      for (QAbstractButton* button : window->confirmationSheet()->buttons()) {
        if (button->text() == QLatin1String("Quit Zephlin"))
          button->click();
      }
      stopped = true;
      held.set_value();
    });
    user.start(1);
    app.start();
    user.stop();
    EXPECT_TRUE(stopped);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus, 0);
    EXPECT_TRUE(app.alerts.isEmpty());
    EXPECT_EQ(app.delegate->dataController(), nullptr);
  }
  // No lock file is left behind: the quit after stopping the check was clean.
  EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/Zephlin.lock")));
  EXPECT_TRUE(ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHStoreIntegrityCheckDueKey));
  expectTheNextStartToCheckAgainAsTheCheckWasStopped();
}

TEST(MigrationWindow, ProgressIsShownInPercent)
{
  struct NoDelegate : ZPHCoreDataMigrationWindowController::Delegate {
    void coreDataMigrationWindowControllerUserDidRequestCancel(ZPHCoreDataMigrationWindowController*) override
    {
      ++cancels;
    }
    int cancels = 0;
  } delegate;
  ZPHCoreDataMigrationWindowController window(&delegate);
  // 0.25 × 100 = 25, kept as given, so the window stores percent values.
  window.setMigrationProgress(0.25 * 100.0);
  EXPECT_EQ(window.migrationProgress(), 25.0);
  // Closing the window asks to cancel rather than closing it.
  window.window()->show();
  // close() returns false: the window stays and shows the sheet, without calling the delegate yet.
  EXPECT_FALSE(window.window()->close());
  EXPECT_TRUE(window.showingConfirmationSheet());
  EXPECT_EQ(delegate.cancels, 0);
  // Ending the UI hides the sheet.
  window.endMigrationUIUserInitiated(false);
  EXPECT_FALSE(window.showingConfirmationSheet());
}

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
  // Each case starts from a fresh folder, fresh settings and a fresh 20-feed store.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(dataFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    ZPHResetApplicationSettings();
    ASSERT_NO_FATAL_FAILURE(seedStoreToCheck(20));
    // Only the damaged case writes over the file; the disk cases leave a sound store.
    if (c.failure == 0)
      ASSERT_NO_FATAL_FAILURE(damageTheStore());
    const QByteArray before = ZPHTestReadFile(storePath());
    const Case armed = c;
    // The disk is armed inside the hook, so seeding and the start up to the check read normally.
    // The case is copied because the hook outlives the loop's reference.
    ZPHStoreIntegrityCheck::setWillCheckHook([this, armed] {
      disk.goodReadsFirst = armed.goodReadsFirst;
      disk.failure = armed.failure;
    });
    AppHarness app(dataFolder());
    app.connected = false;
    app.start();
    ASSERT_TRUE(app.waitForExit());
    // Disarmed before the test reads files itself.
    disk.failure = 0;
    EXPECT_EQ(app.exitStatus, 1);
    ASSERT_EQ(app.alerts.size(), 1);
    EXPECT_EQ(app.delegate->dataController(), nullptr);
    // Backups carry "Corrupted" in their names.
    const QStringList setAside = storeFiles().filter(QStringLiteral("Corrupted"));
    if (c.failure != 0) {
      EXPECT_GT(disk.failed.load(), 0);
      EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Zephlin can’t open your sites and articles."));
      EXPECT_TRUE(app.alerts[0].informativeText.contains(QLatin1String("Check the disk")))
          << app.alerts[0].informativeText.toStdString();
      EXPECT_EQ(app.alerts[0].buttons, QStringList{QStringLiteral("Quit")});
      EXPECT_TRUE(app.openedURLs.isEmpty());  // no support mail
      EXPECT_EQ(setAside, QStringList());
      EXPECT_EQ(ZPHTestReadFile(storePath()), before);
      // Still due: the disk reads again at the next start, which checks the
      // store and opens it whole.
      EXPECT_TRUE(ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHStoreIntegrityCheckDueKey));
      // The next start reads a working disk with a hook that only records, so the check runs and
      // opens the whole store.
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

  // Every read the store makes now ends early.
  disk.failure = ZPHSQLiteLogVFSReadEndsEarly;
  const QList<QUrl> added = {QUrl(QStringLiteral("http://127.0.0.1:9/one.xml")),
                             QUrl(QStringLiteral("http://127.0.0.1:9/two.xml"))};
  for (const QUrl& url : added) {
    ASSERT_NE(app.data()->localAccount()->addFeed(CBFeed::insertFeedWithURL(url, main)), nullptr);
    // The save fails, and the inserted feed stays pending in the context.
    EXPECT_FALSE(CBSaveManagedObjectContext(main));
    // Waits up to 30000 ms for the alert; on the second pass the first alert is already there, so
    // it returns at once.
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !app.alerts.isEmpty(); }, 30000));
    app.settle();
    // Not on the way out with the store set aside.
    ASSERT_FALSE(app.exitStatus.has_value());
    ASSERT_NE(app.data(), nullptr);
  }
  EXPECT_GT(disk.failed.load(), 0);
  // The second failed save adds no second alert.
  ASSERT_EQ(app.alerts.size(), 1);
  EXPECT_EQ(app.alerts[0].messageText, QStringLiteral("Zephlin couldn’t save your latest changes."));
  EXPECT_TRUE(app.alerts[0].informativeText.contains(QLatin1String("Check the disk")))
      << app.alerts[0].informativeText.toStdString();
  EXPECT_EQ(storeFiles().filter(QStringLiteral("Corrupted")), QStringList());

  disk.failure = 0;
  // With the disk working again, one save stores both pending feeds.
  EXPECT_TRUE(CBSaveManagedObjectContext(main));
  app.stop();
  EXPECT_EQ(storeFiles().filter(QStringLiteral("Corrupted")), QStringList());
  // The store is read fresh after the stop, to confirm both sites reached the file.
  ZPHReadStoredStore(dataFolder(), [&](CBDataController& controller) {
    QStringList urls;
    for (CBFeed* feed : CBFeed::feedsWithMOC(controller.mainThreadManagedObjectContext())) urls.append(feed->url());
    for (const QUrl& url : added) EXPECT_TRUE(urls.contains(url.toString())) << url.toString().toStdString();
  });
}

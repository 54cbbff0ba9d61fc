// The store's connections gather the pages of a transaction before writing
// them to the write-ahead log. Other connections must still read every
// commit whole as soon as it is visible, and a transaction that rolled back
// must leave nothing behind that could land on the log later.

#include "platform/ZPHOperation.h"
#include "platform/ZPHOperationQueue.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/graph/ZPHSQLiteLogVFS.h"
#include "support/ZPHTestFailingDisk.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class StoreLogTest : public ::testing::Test {
protected:
  QTemporaryDir folder;
  QString path() const { return folder.filePath(QStringLiteral("Log.sqlite")); }

  std::unique_ptr<ZPHSQLiteConnection> open()
  {
    ZPHError error;
    std::unique_ptr<ZPHSQLiteConnection> connection = ZPHSQLiteConnection::open(path(), true, &error);
    EXPECT_NE(connection, nullptr) << error.localizedDescription().toStdString();
    return connection;
  }

  static qint64 single(ZPHSQLiteConnection& connection, const char* sql)
  {
    ZPHSQLiteStatement statement = connection.prepare(sql);
    EXPECT_TRUE(statement.isValid()) << sql;
    if (!statement.isValid() || statement.step() != SQLITE_ROW) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(connection.handle());
      return -1;
    }
    return statement.columnInt64(0);
  }

  static void expectIntact(ZPHSQLiteConnection& connection)
  {
    ZPHSQLiteStatement check = connection.prepare("PRAGMA integrity_check");
    ASSERT_EQ(check.step(), SQLITE_ROW);
    EXPECT_EQ(check.columnText(0), QStringLiteral("ok"));
  }

  // Inserts `rows` rows of `size` letters each, and counts them in `tally`,
  // in one transaction.
  static bool writeBatch(ZPHSQLiteConnection& connection, int rows, int size, bool commit = true)
  {
    if (!connection.exec("BEGIN IMMEDIATE"))
      return false;
    ZPHSQLiteStatement insert = connection.prepare("INSERT INTO t(payload) VALUES (?)");
    const QString payload(size, QLatin1Char('x'));
    for (int i = 0; i < rows; ++i) {
      insert.bindText(1, payload);
      if (!insert.execute())
        return false;
      insert.reset();
    }
    ZPHSQLiteStatement tally = connection.prepare("UPDATE tally SET rows = rows + ?, letters = letters + ?");
    tally.bindInt64(1, rows);
    tally.bindInt64(2, qint64(rows) * size);
    if (!tally.execute())
      return false;
    return connection.exec(commit ? "COMMIT" : "ROLLBACK");
  }

  void createTables()
  {
    std::unique_ptr<ZPHSQLiteConnection> connection = open();
    ASSERT_TRUE(
        connection->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, payload TEXT);"
                         "CREATE INDEX t_payload ON t(payload);"
                         "CREATE TABLE tally(rows INTEGER, letters INTEGER);"
                         "INSERT INTO tally VALUES (0, 0);"));
  }
};

// Commits of every size (one page, several writes of the log, more than is
// ever gathered at once) against readers that check each snapshot whole.
TEST_F(StoreLogTest, ReadersOnOtherConnectionsSeeEveryCommitWhole)
{
  createTables();
  std::atomic<bool> writing{true};
  std::atomic<int> snapshots{0};
  std::atomic<int> faults{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      std::unique_ptr<ZPHSQLiteConnection> connection = open();
      while (writing.load()) {
        if (!connection->exec("BEGIN"))
          ++faults;
        {
          ZPHSQLiteStatement check = connection->prepare(
              "SELECT (SELECT rows FROM tally) = count(*), (SELECT letters FROM tally) = "
              "coalesce(sum(length(payload)), 0), count(*) FILTER (WHERE payload GLOB '*[^x]*') FROM t");
          if (!check.isValid() || check.step() != SQLITE_ROW || check.columnInt64(0) != 1 ||
              check.columnInt64(1) != 1 || check.columnInt64(2) != 0)
            ++faults;
        }
        if (!connection->exec("COMMIT"))
          ++faults;
        ++snapshots;
      }
    });
  }
  std::unique_ptr<ZPHSQLiteConnection> writer = open();
  const int sizes[][2] = {{1, 10}, {40, 3000}, {400, 3000}, {5, 100000}, {2, 10}};
  for (int round = 0; round < 30; ++round) {
    for (const auto& size : sizes) ASSERT_TRUE(writeBatch(*writer, size[0], size[1]));
  }
  // Readers took their snapshots while commits came.
  while (snapshots.load() < 20) std::this_thread::yield();
  writing = false;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(single(*writer, "SELECT count(*) FROM t"), 30 * (1 + 40 + 400 + 5 + 2));
  expectIntact(*writer);
}

// A transaction large enough to spill pages into the log before it ends,
// rolled back; then another connection commits at the log's end, and the
// first one commits again. Nothing of the rolled-back pages may overwrite
// the other's, and the file reopened holds exactly the commits.
TEST_F(StoreLogTest, ARolledBackTransactionLeavesNothingToWriteLater)
{
  createTables();
  {
    std::unique_ptr<ZPHSQLiteConnection> first = open();
    std::unique_ptr<ZPHSQLiteConnection> second = open();
    ASSERT_TRUE(first->exec("PRAGMA cache_size = 20"));  // spills within the transaction
    ASSERT_TRUE(writeBatch(*first, 2000, 2000, false));
    ASSERT_TRUE(writeBatch(*second, 300, 1000));
    ASSERT_TRUE(writeBatch(*first, 10, 50));
    ASSERT_TRUE(writeBatch(*second, 1, 10));
  }
  std::unique_ptr<ZPHSQLiteConnection> reopened = open();
  EXPECT_EQ(single(*reopened, "SELECT count(*) FROM t"), 311);
  EXPECT_EQ(single(*reopened, "SELECT sum(length(payload)) FROM t"), 300 * 1000 + 10 * 50 + 10);
  EXPECT_EQ(single(*reopened, "SELECT rows FROM tally"), 311);
  expectIntact(*reopened);
}

// A commit whose frames cannot all be written (the file size limit stands
// in for a full disk) fails, publishes nothing, and leaves the store as it
// was for every connection; once room is back, commits go on.
TEST_F(StoreLogTest, ACommitThatCannotBeWrittenFailsAndLeavesTheStoreAsItWas)
{
  createTables();
  std::unique_ptr<ZPHSQLiteConnection> writer = open();
  std::unique_ptr<ZPHSQLiteConnection> reader = open();
  ASSERT_TRUE(writeBatch(*writer, 10, 100));
  ASSERT_EQ(single(*reader, "SELECT count(*) FROM t"), 10);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = rlim_t(QFileInfo(path() + QStringLiteral("-wal")).size() + 200 * 1024);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Larger than what is gathered at once, and smaller than that.
  const bool large = writeBatch(*writer, 400, 3000);
  writer->exec("ROLLBACK");
  const bool small = writeBatch(*writer, 40, 3000);
  writer->exec("ROLLBACK");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(large);
  EXPECT_FALSE(small);

  EXPECT_EQ(single(*reader, "SELECT count(*) FROM t"), 10);
  EXPECT_EQ(single(*reader, "SELECT rows FROM tally"), 10);
  ASSERT_TRUE(writeBatch(*writer, 5, 100));
  EXPECT_EQ(single(*reader, "SELECT count(*) FROM t"), 15);
  writer.reset();
  reader.reset();
  std::unique_ptr<ZPHSQLiteConnection> reopened = open();
  EXPECT_EQ(single(*reopened, "SELECT count(*) FROM t"), 15);
  expectIntact(*reopened);
}

// A long transaction's pages are counted as they reach the log, before it
// commits (what the quit watches of a save it cannot stop); writing the log
// back into the store file counts none, though it writes.
TEST_F(StoreLogTest, PagesWrittenToTheLogAreCountedAsTheyAreWritten)
{
  createTables();
  std::unique_ptr<ZPHSQLiteConnection> writer = open();
  ASSERT_TRUE(writer->exec("PRAGMA cache_size = 20"));  // spills within the transaction
  const long long before = ZPHSQLiteLogVFSPagesWrittenToLogs();
  ASSERT_TRUE(writer->exec("BEGIN IMMEDIATE"));
  ZPHSQLiteStatement insert = writer->prepare("INSERT INTO t(payload) VALUES (?)");
  const QString payload(3000, QLatin1Char('x'));
  for (int i = 0; i < 2000; ++i) {
    insert.bindText(1, payload);
    ASSERT_TRUE(insert.execute());
    insert.reset();
  }
  const long long spilled = ZPHSQLiteLogVFSPagesWrittenToLogs();
  // 2000 rows of 3000 letters, each in the table and its index: over 1400
  // pages of 8 KiB, all but the cache's written already.
  EXPECT_GT(spilled - before, 1000);
  ASSERT_TRUE(writer->exec("COMMIT"));
  const long long committed = ZPHSQLiteLogVFSPagesWrittenToLogs();
  EXPECT_GT(committed, spilled);

  // The write-back of the log: the store file is written, the log is not.
  struct CountWrites : ZPHSQLiteLogVFSWriteHook {
    std::atomic<long long> bytes{0};
    void willWrite(long long amount) override { bytes += amount; }
  } hook;
  ZPHSQLiteLogVFSSetWriteHook(&hook);
  const bool checkpointed = writer->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  ZPHSQLiteLogVFSSetWriteHook(nullptr);
  ASSERT_TRUE(checkpointed);
  EXPECT_GT(hook.bytes.load(), 1000LL * 8192);
  EXPECT_EQ(ZPHSQLiteLogVFSPagesWrittenToLogs(), committed);
}

// The pages an operation of a queue reads of the store file and of its log
// are counted as they are read, while its statement still runs (what the
// quit watches of an operation that reads long before it writes anything);
// reads on a thread of no queue are not counted, nor reads the disk failed.
TEST_F(StoreLogTest, PagesReadInOperationsAreCountedAsTheyAreRead)
{
  createTables();
  // 2000 rows of 3000 letters: two to a page, the first half written back
  // into the store file, the second half in the log, which the writer keeps.
  std::unique_ptr<ZPHSQLiteConnection> writer = open();
  ASSERT_TRUE(writeBatch(*writer, 1000, 3000));
  ASSERT_TRUE(writer->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  ASSERT_TRUE(writeBatch(*writer, 1000, 3000));
  ASSERT_EQ(single(*writer, "SELECT count(*) FROM t"), 2000);

  struct Case {
    const char* what;
    const char* rows;
    bool inAnOperation;
    int failure;  // of every read, once the statement is prepared
    bool counted;
  };
  const Case cases[] = {
      {"the store file, in an operation", "SELECT length(payload) FROM t WHERE id <= 1000", true, 0, true},
      {"the log, in an operation", "SELECT length(payload) FROM t WHERE id > 1000", true, 0, true},
      {"on a thread of no queue", "SELECT length(payload) FROM t", false, 0, false},
      {"a disk that fails the reads", "SELECT length(payload) FROM t", true, EIO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    long long midway = -1;
    long long total = -1;
    int rowsRead = 0;
    // A connection of its own: nothing of the table is in its cache.
    auto scan = [&] {
      ZPHTestFailingDisk disk;
      std::unique_ptr<ZPHSQLiteConnection> reader = open();
      ZPHSQLiteStatement rows = reader->prepare(c.rows);
      ASSERT_TRUE(rows.isValid());
      disk.failure = c.failure;
      const long long before = ZPHSQLiteLogVFSPagesReadInOperations();
      while (rows.step() == SQLITE_ROW) {
        if (++rowsRead == 500)
          midway = ZPHSQLiteLogVFSPagesReadInOperations() - before;
      }
      total = ZPHSQLiteLogVFSPagesReadInOperations() - before;
      disk.failure = 0;
    };
    if (c.inAnOperation) {
      ZPHOperationQueue queue;
      queue.setMaxConcurrentOperationCount(1);
      queue.addOperation(std::make_shared<ZPHBlockOperation>(scan));
      queue.waitUntilAllOperationsAreFinished();
    } else {
      scan();
    }
    if (c.counted) {
      EXPECT_EQ(rowsRead, c.failure == 0 ? 1000 : 0);
      // About 500 pages; half of them by the 500th row.
      EXPECT_GT(midway, 100);
      EXPECT_GT(total, midway + 100);
    } else {
      EXPECT_EQ(rowsRead, c.failure == 0 ? 2000 : 0);
      EXPECT_EQ(total, 0);
    }
  }
}

}  // namespace

// A disk that fails (every read gets EIO, or ends early inside the file)
// makes SQLite report the store damaged; the store takes that for the
// disk's failure, never for damage, and is whole once the disk reads again.
// A file that is damaged is still found so.

#include "core/store/graph/StoreTestModel.h"

#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHSQLiteConnection.h"
#include "store/graph/ZPHSQLiteLogVFS.h"
#include "store/graph/ZPHStoreIntegrityCheck.h"
#include "support/ZPHTestFailingDisk.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>

namespace {

constexpr int Articles = 1500;

class StoreDiskFailureTest : public ::testing::Test, public StoreTestFixture {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(open());
    insertArticles(*main, Articles, QStringLiteral("a"));
    ASSERT_TRUE(main->save());
  }

  void insertArticles(ZPHManagedObjectContext& context, int count, const QString& prefix)
  {
    const QString text(400, QLatin1Char('t'));
    for (int i = 0; i < count; ++i) {
      ZPHManagedObject* article = context.insertNewObject(QStringLiteral("Article"));
      article->setValue(QStringLiteral("guid"), prefix + QString::number(i));
      article->setValue(QStringLiteral("title"), text);
    }
  }

  // What the log holds goes into the store file, and the main context's
  // connection forgets what it read: its next statements read the file.
  void forgetWhatWasRead()
  {
    ASSERT_TRUE(store->connection()->exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA shrink_memory"));
  }

  ZPHError fetchAll(qint64* found = nullptr)
  {
    ZPHError error;
    const QList<ZPHManagedObject*> articles =
        main->executeFetchRequest(ZPHFetchRequest(QStringLiteral("Article")), &error);
    if (found != nullptr)
      *found = articles.size();
    return error;
  }

  ZPHError checkTheStore()
  {
    ZPHError result;
    bool done = false;
    ZPHStoreIntegrityCheck check(path(), [&](const ZPHError& error) {
      result = error;
      done = true;
    });
    EXPECT_TRUE(ZPHTestWaitUntil([&] { return done; }, 60000));
    return result;
  }

  QByteArray storeFiles() const
  {
    QByteArray all;
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
      QFile file(path() + suffix);
      all += suffix.toUtf8() + ':' + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return all;
  }

  void TearDown() override { ZPHStoreIntegrityCheck::setWillCheckHook({}); }

  ZPHTestFailingDisk disk;
};

std::string describe(const ZPHError& error) { return error.toString().toStdString(); }

}  // namespace

// A fetch and a save that meet the failing disk fail with an I/O error, also
// where SQLite reports the file corrupt after the reads that failed; the
// save keeps its changes, and once the disk reads again the store is whole
// and takes them.
TEST_F(StoreDiskFailureTest, AReportOfDamageAfterAFailedReadIsTheDisksFailure)
{
  struct Case {
    const char* what;
    int failure;
    bool everyOther;
  };
  const Case cases[] = {
      {"reads fail with EIO", EIO, false},
      {"reads end early inside the file", ZPHSQLiteLogVFSReadEndsEarly, false},
      {"every other read ends early", ZPHSQLiteLogVFSReadEndsEarly, true},
  };
  int saved = Articles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk.everyOther = c.everyOther;
    ASSERT_NO_FATAL_FAILURE(forgetWhatWasRead());
    disk.failure = c.failure;
    const ZPHError fetchError = fetchAll();
    EXPECT_EQ(fetchError.domain(), ZPHObjectGraphErrorDomain);
    EXPECT_EQ(fetchError.code(), ZPHObjectGraphIOError) << describe(fetchError);
    EXPECT_FALSE(ZPHObjectGraphErrorSaysStoreIsDamaged(fetchError));

    insertArticles(*main, 200, QString::fromLatin1(c.what));
    disk.failure = 0;
    ASSERT_NO_FATAL_FAILURE(forgetWhatWasRead());
    disk.failure = c.failure;
    ZPHError saveError;
    EXPECT_FALSE(main->save(&saveError));
    EXPECT_EQ(saveError.code(), ZPHObjectGraphIOError) << describe(saveError);
    EXPECT_FALSE(ZPHObjectGraphErrorSaysStoreIsDamaged(saveError));
    EXPECT_TRUE(main->hasChanges());
    EXPECT_GT(disk.failed.load(), 0);

    // The disk reads again: what was read while it failed is not met again.
    disk.failure = 0;
    qint64 found = 0;
    const ZPHError again = fetchAll(&found);
    EXPECT_TRUE(again.isNull()) << describe(again);
    EXPECT_EQ(found, saved + 200);  // the ones not saved yet too
    ZPHError saveAgain;
    EXPECT_TRUE(main->save(&saveAgain)) << describe(saveAgain);
    saved += 200;
  }
  close();
  ASSERT_TRUE(open());  // with its integrity check
  EXPECT_EQ(main->countForFetchRequest(ZPHFetchRequest(QStringLiteral("Article"))), saved);
}

// Once the disk reads again, a file that is damaged is found so again.
TEST_F(StoreDiskFailureTest, ADamagedFileIsFoundSoOnceTheDiskReadsAgain)
{
  ASSERT_NO_FATAL_FAILURE(forgetWhatWasRead());
  disk.failure = EIO;
  EXPECT_EQ(fetchAll().code(), ZPHObjectGraphIOError);
  disk.failure = 0;
  ASSERT_NO_FATAL_FAILURE(forgetWhatWasRead());
  ASSERT_NO_FATAL_FAILURE(damageRootPageOf("Article"));
  const ZPHError error = fetchAll();
  EXPECT_TRUE(ZPHObjectGraphErrorSaysStoreIsDamaged(error)) << describe(error);
}

// A check the disk fails (a read of the file fails or ends early), or that
// runs out of memory, finds nothing either way: it never says the file is
// damaged, and leaves the files as they were; with the disk whole it passes.
TEST_F(StoreDiskFailureTest, ACheckThatCannotReadTheWholeFileIsNoVerdict)
{
  close();
  const QByteArray before = storeFiles();
  struct Case {
    const char* what;
    int failure;
    int goodReadsFirst;
    bool everyOther;
    long long memory;  // what SQLite may allocate once the check begins, 0 for no bound
    ZPHObjectGraphErrorCode code;
  };
  const Case cases[] = {
      {"the disk fails the first read", EIO, 0, false, 0, ZPHObjectGraphIOError},
      {"the disk fails once the check reads the file", EIO, 20, false, 0, ZPHObjectGraphIOError},
      {"reads end early inside the file", ZPHSQLiteLogVFSReadEndsEarly, 20, false, 0, ZPHObjectGraphIOError},
      {"every other read ends early", ZPHSQLiteLogVFSReadEndsEarly, 0, true, 0, ZPHObjectGraphIOError},
      {"the check runs out of memory", 0, 0, false, 64 * 1024, ZPHObjectGraphCheckNotFinishedError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk.goodReadsFirst = c.goodReadsFirst;
    disk.everyOther = c.everyOther;
    disk.failure = c.failure;
    const long long memory = c.memory;
    ZPHStoreIntegrityCheck::setWillCheckHook([memory] {
      if (memory > 0)
        sqlite3_hard_heap_limit64(sqlite3_memory_used() + memory);
    });
    const ZPHError error = checkTheStore();
    sqlite3_hard_heap_limit64(0);
    disk.failure = 0;
    EXPECT_EQ(error.domain(), ZPHObjectGraphErrorDomain);
    EXPECT_EQ(error.code(), c.code) << describe(error);
    EXPECT_FALSE(ZPHObjectGraphErrorSaysStoreIsDamaged(error));
    EXPECT_EQ(storeFiles(), before);
  }
  ZPHStoreIntegrityCheck::setWillCheckHook({});
  const ZPHError whole = checkTheStore();
  EXPECT_TRUE(whole.isNull()) << describe(whole);
}

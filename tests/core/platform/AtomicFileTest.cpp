// The writer of files replaced by a rename: a write the disk does not take
// (full, over a size limit) leaves the old
// file whole and no temporary file behind, and says why.

#include "platform/ZPHAtomicFile.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

namespace {

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

struct Payload {
  const char* name;
  QByteArray bytes;
};

// Below and above the buffers of a buffered file, and above a page.
const QList<Payload>& payloads()
{
  static const QList<Payload> list{{"a few bytes", QByteArray("new contents")},
                                   {"a megabyte", QByteArray(1024 * 1024, 'n')}};
  return list;
}

// Each payload over an old file and where there was none, on a disk that
// takes no more bytes: no write goes through, every old file is as it was,
// no other file is left, and the reason is `expectedReason`. Then, with
// `makeRoom`, each write goes through.
void expectWritesKeepTheOldFiles(const QString& folder, const std::function<void()>& fill,
                                 const std::function<void()>& makeRoom, const QString& expectedReason)
{
  const QString old = QDir(folder).filePath(QStringLiteral("old"));
  const QString none = QDir(folder).filePath(QStringLiteral("none"));
  ASSERT_TRUE(ZPHAtomicFile::write(old, "old contents"));
  const QStringList before = filesIn(folder);
  fill();
  for (const Payload& payload : payloads()) {
    for (const QString& path : {old, none}) {
      QString reason;
      EXPECT_FALSE(ZPHAtomicFile::write(path, payload.bytes, &reason)) << payload.name;
      EXPECT_EQ(reason, expectedReason) << payload.name;
    }
    EXPECT_EQ(ZPHTestReadFile(old), QByteArray("old contents")) << payload.name;
    EXPECT_FALSE(QFileInfo::exists(none)) << payload.name;
    EXPECT_EQ(filesIn(folder), before) << payload.name;
  }
  makeRoom();
  for (const Payload& payload : payloads()) {
    for (const QString& path : {old, none}) {
      QString reason;
      EXPECT_TRUE(ZPHAtomicFile::write(path, payload.bytes, &reason)) << payload.name << reason.toStdString();
      EXPECT_EQ(ZPHTestReadFile(path), payload.bytes) << payload.name;
    }
  }
}

constexpr char SmallDiskVariable[] = "ZPH_ATOMIC_FILE_SMALL_DISK";

}  // namespace

// Runs on a small disk of its own, started by the test below.
TEST(AtomicFileOnASmallDisk, ChildWritesOnAFullDisk)
{
  const QString disk = qEnvironmentVariable(SmallDiskVariable);
  if (disk.isEmpty())
    GTEST_SKIP() << "runs only as the child of AtomicFile.AWriteOnAFullDiskKeepsTheOldFile";
  const QString folder = QDir(disk).filePath(QStringLiteral("files"));
  ASSERT_TRUE(QDir().mkpath(folder));
  expectWritesKeepTheOldFiles(
      folder, [&] { EXPECT_EQ(ZPHTestFillDisk(disk), 0); },
      [&] { EXPECT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler")))); }, qt_error_string(ENOSPC));
  std::fputs("kept the files on a full disk\n", stdout);
}

TEST(AtomicFile, AWriteOnAFullDiskKeepsTheOldFile)
{
  const ZPHTestSmallDiskRun child =
      ZPHTestRunOnASmallDisk(SmallDiskVariable, QStringLiteral("AtomicFileOnASmallDisk.ChildWritesOnAFullDisk"), 4);
  if (!child.ran)
    GTEST_SKIP() << "no mount namespace with a tmpfs here: " << child.output.toStdString();
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("kept the files on a full disk")) << child.output.toStdString();
}

TEST(AtomicFile, AWriteOverTheFileSizeLimitKeepsTheOldFile)
{
  ZPHTestTempDir dir;
  std::unique_ptr<ZPHTestFileSizeLimit> limit;
  expectWritesKeepTheOldFiles(
      dir.path(),
      [&] {
        limit = std::make_unique<ZPHTestFileSizeLimit>(4);
        EXPECT_TRUE(limit->applied());
      },
      [&] { limit.reset(); }, qt_error_string(EFBIG));
}

// The replaced file keeps its permissions, a new one gets those of a new
// file, a private one is the owner's alone; a symbolic link stays and the
// file it names is replaced.
TEST(AtomicFile, PermissionsAndLinksStay)
{
  ZPHTestTempDir dir;
  const QString path = dir.filePath(QStringLiteral("file"));
  auto mode = [](const QString& file) {
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
  };

  const mode_t mask = ::umask(022);
  ASSERT_TRUE(ZPHAtomicFile::write(path, "1"));
  EXPECT_EQ(mode(path), 0644);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  ASSERT_TRUE(ZPHAtomicFile::write(path, "2"));
  EXPECT_EQ(mode(path), 0640);
  ASSERT_TRUE(ZPHAtomicFile::write(path, "3", nullptr, {.ownerOnly = true}));
  EXPECT_EQ(mode(path), 0600);
  const QString secret = dir.filePath(QStringLiteral("secret"));
  ASSERT_TRUE(ZPHAtomicFile::write(secret, "s", nullptr, {.ownerOnly = true}));
  EXPECT_EQ(mode(secret), 0600);
  ::umask(mask);

  const QString link = dir.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QFile::link(path, link));
  ASSERT_TRUE(ZPHAtomicFile::write(link, "through the link"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ZPHTestReadFile(path), QByteArray("through the link"));
}

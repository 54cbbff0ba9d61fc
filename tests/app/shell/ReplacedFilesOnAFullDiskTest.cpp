// Files replaced whole by a rename (the settings, Passwords.json, the side
// files of the feeds and the sync, the OPML backups, tab pictures, the
// desktop entry) on a full disk: a write that fails leaves the old file as
// it was, and once there is room the next write stores the new contents.

#include "app/shell/AppHarness.h"
#include "browser/ZPHTabThumbnailCache.h"
#include "common/ZPHDesktopEntries.h"
#include "feeds/images/CBImageFolderCache.h"
#include "feeds/refresh/ZPHRefreshController.h"
#include "foundation/CBCollections.h"
#include "platform/ZPHFilePasswordStore.h"
#include "subscriptions/ZPHOPMLExporter.h"
#include "sync/ZPHSyncDeletedNodeLog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QImage>

#include <cstdio>

namespace {

constexpr char SettingsDiskVariable[] = "ZPH_SETTINGS_FULL_DISK";
constexpr char FilesDiskVariable[] = "ZPH_REPLACED_FILES_FULL_DISK";

// A setting in the file as the next start reads it (through a copy off the
// small disk, as QSettings keeps what it read of a path for the process).
QVariant storedSetting(const QString& file, const QString& key)
{
  static int copies = 0;
  const ZPHTestTempDir dir;
  const QString copy = dir.filePath(QStringLiteral("Zephlin%1.conf").arg(++copies));
  if (!QFile::copy(file, copy))
    return {};
  return QSettings(copy, QSettings::IniFormat).value(key);
}

// One writer of a file replaced by a rename: where it writes in `folder`,
// and a write of contents that differ with `version`, answering whether the
// writer said it went through (nullopt for one that does not say).
struct ReplacedFile {
  const char* name;
  std::function<QString(const QString& folder)> path;
  std::function<std::optional<bool>(const QString& folder, int version)> write;
};

QList<ReplacedFile> replacedFiles()
{
  const ZPHPasswordItem key = ZPHPasswordItem::genericKey(QStringLiteral("Zephlin Sync"), QStringLiteral("reader"));
  const QUrl tab(QStringLiteral("https://example.com/page"));
  return {
      {"Passwords.json", [](const QString& folder) { return ZPHFilePasswordStore(folder).filePath(); },
       [key](const QString& folder, int version) -> std::optional<bool> {
         ZPHFilePasswordStore store(folder);
         const QByteArray password = "secret " + QByteArray::number(version);
         ZPHPasswordItem item = key;
         item.password = password;
         return (version == 1 ? store.addItem(item) : store.updatePassword(key, password)) == ZPHPasswordStore::Success;
       }},
      {"a JSON side file", [](const QString& folder) { return QDir(folder).filePath(QStringLiteral("side.json")); },
       [](const QString& folder, int version) -> std::optional<bool> {
         return cb_writeToFile(QVariantMap{{QStringLiteral("version"), version}},
                               QDir(folder).filePath(QStringLiteral("side.json")), false);
       }},
      {"SyncDeletions.json",
       [](const QString& folder) { return QDir(folder).filePath(QStringLiteral("SyncDeletions.json")); },
       [](const QString& folder, int version) -> std::optional<bool> {
         ZPHSyncDeletedNodeLog(folder).record(QJsonObject{{QStringLiteral("guid"), QStringLiteral("feed-1")},
                                                          {QStringLiteral("isDeleted"), true},
                                                          {QStringLiteral("modDate"), version}});
         return std::nullopt;
       }},
      {"an image of the image cache",
       [](const QString& folder) { return QDir(folder).filePath(QStringLiteral("favicon.ico")); },
       [](const QString& folder, int version) -> std::optional<bool> {
         return CBImageFolderCache(folder).saveImageData("icon " + QByteArray::number(version),
                                                         QStringLiteral("favicon.ico"));
       }},
      {"an OPML backup", [](const QString& folder) { return QDir(folder).filePath(QStringLiteral("Sites.opml")); },
       [](const QString& folder, int version) -> std::optional<bool> {
         QString reason;
         return ZPHOPMLExporter::writeData("<opml version=\"" + QByteArray::number(version) + "\"/>",
                                           QDir(folder).filePath(QStringLiteral("Sites.opml")), &reason);
       }},
      {"a tab picture",
       [tab](const QString& folder) { return QDir(folder).filePath(ZPHTabThumbnailCache::filenameForURL(tab)); },
       [tab](const QString& folder, int version) -> std::optional<bool> {
         ZPHTabThumbnailCache cache(folder);
         QImage picture(4, 4, QImage::Format_RGB32);
         picture.fill(QColor::fromRgb(version * 40, 0, 0));
         cache.setImageForURL(picture, tab);
         cache.waitUntilIdle();
         return std::nullopt;
       }},
      {"the desktop entry",
       [](const QString& folder) {
         return QDir(folder).filePath(QStringLiteral("applications/") + ZPHDesktopEntries::ownDesktopFileID());
       },
       [](const QString& folder, int version) -> std::optional<bool> {
         qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
         return ZPHDesktopEntries::installOwnEntryForUser(QStringLiteral("/opt/zephlin-%1/zephlin").arg(version));
       }},
  };
}

}  // namespace

// Runs on a small disk of its own, started by the test below: each writer
// writes its file; each writes again on the disk filled to the last byte
// (fails, old file whole, nothing left beside it); the disk has room again,
// each writes once more (the new contents).
TEST(ReplacedFilesOnAFullDisk, ChildWritesEachFile)
{
  const QString disk = qEnvironmentVariable(FilesDiskVariable);
  if (disk.isEmpty())
    GTEST_SKIP() << "runs only as the child of ReplacedFiles.AWriteOnAFullDiskKeepsEachOldFile";
  const QList<ReplacedFile> files = replacedFiles();
  QList<QByteArray> old;
  QList<QStringList> listed;
  for (const ReplacedFile& file : files) {
    const QString folder = QDir(disk).filePath(QString::fromUtf8(file.name));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_NE(file.write(folder, 1), std::optional<bool>(false)) << file.name;
    old.append(ZPHTestReadFile(file.path(folder)));
    EXPECT_FALSE(old.last().isEmpty()) << file.name;
    listed.append(QDir(QFileInfo(file.path(folder)).path()).entryList(QDir::Files | QDir::Hidden));
  }
  for (qsizetype i = 0; i < files.size(); ++i) {
    // Full for each: a writer that failed the old way would make room for
    // the next.
    EXPECT_EQ(ZPHTestFillDisk(disk), 0);
    const QString folder = QDir(disk).filePath(QString::fromUtf8(files[i].name));
    EXPECT_NE(files[i].write(folder, 2), std::optional<bool>(true)) << files[i].name;
    EXPECT_EQ(ZPHTestReadFile(files[i].path(folder)), old[i]) << files[i].name;
    EXPECT_EQ(QDir(QFileInfo(files[i].path(folder)).path()).entryList(QDir::Files | QDir::Hidden), listed[i])
        << files[i].name;
  }
  ASSERT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler"))));
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString folder = QDir(disk).filePath(QString::fromUtf8(files[i].name));
    EXPECT_NE(files[i].write(folder, 3), std::optional<bool>(false)) << files[i].name;
    const QByteArray now = ZPHTestReadFile(files[i].path(folder));
    EXPECT_FALSE(now.isEmpty()) << files[i].name;
    EXPECT_NE(now, old[i]) << files[i].name;
  }
  std::fputs("kept each replaced file on a full disk\n", stdout);
}

TEST(ReplacedFiles, AWriteOnAFullDiskKeepsEachOldFile)
{
  const ZPHTestSmallDiskRun child =
      ZPHTestRunOnASmallDisk(FilesDiskVariable, QStringLiteral("ReplacedFilesOnAFullDisk.ChildWritesEachFile"), 4);
  if (!child.ran)
    GTEST_SKIP() << "no mount namespace with a tmpfs here: " << child.output.toStdString();
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("kept each replaced file on a full disk")) << child.output.toStdString();
}

// Runs on a small disk of its own, started by the test below: the
// settings and the data folder on that disk, as with --data-dir, a first
// run, the disk filled, a preference changed and the program quit.
TEST(SettingsOnAFullDisk, ChildQuitsOnAFullDisk)
{
  const QString disk = qEnvironmentVariable(SettingsDiskVariable);
  if (disk.isEmpty())
    GTEST_SKIP() << "runs only as the child of SettingsOnAFullDisk.AQuitKeepsTheSettingsFile";
  // As main() does with --data-dir, before anything reads the settings.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir(disk).filePath(QStringLiteral("settings")));
  const QString settingsFile = QDir(disk).filePath(QStringLiteral("settings/Fernhollow/Zephlin.conf"));
  const QString dataFolder = QDir(disk).filePath(QStringLiteral("data"));
  QList<QUrl> urls;
  for (int i = 0; i < 100; ++i) urls.append(QUrl(QStringLiteral("http://127.0.0.1:9/site%1.xml").arg(i)));
  ASSERT_NO_FATAL_FAILURE(ZPHSeedStoreWithFeeds(dataFolder, urls));

  ZPHUserDefaults& defaults = ZPHUserDefaults::standardUserDefaults();
  QByteArray old;
  QVariant firstRunDate;
  {
    AppHarness app(dataFolder);
    app.connected = false;
    app.start();
    ASSERT_TRUE(app.delegate->startupSequenceEnded());
    app.settle();
    ASSERT_TRUE(defaults.synchronize());
    old = ZPHTestReadFile(settingsFile);
    firstRunDate = storedSetting(settingsFile, ZPHFirstRunDateKey);
    ASSERT_TRUE(firstRunDate.isValid()) << old.toStdString();

    EXPECT_EQ(ZPHTestFillDisk(disk), 0);
    defaults.setInteger(ZPHRefreshFeedsIntervalKey, 240);
    app.stop();
    EXPECT_EQ(app.exitStatus, 0);
  }
  // The quit's write of the settings (main() has it at the end) fails and
  // the file stays as it was: the next start is no first run. (What the
  // store's close gave back is taken again first.)
  EXPECT_EQ(ZPHTestFillDisk(disk), 0);
  EXPECT_FALSE(defaults.synchronize());
  EXPECT_EQ(ZPHTestReadFile(settingsFile), old);
  EXPECT_EQ(storedSetting(settingsFile, ZPHFirstRunDateKey), firstRunDate);

  // Room again: the next write stores the change.
  ASSERT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler"))));
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(storedSetting(settingsFile, ZPHRefreshFeedsIntervalKey).toInt(), 240);
  EXPECT_EQ(storedSetting(settingsFile, ZPHFirstRunDateKey), firstRunDate);
  std::fputs("kept the settings at a quit on a full disk\n", stdout);
}

TEST(SettingsOnAFullDisk, AQuitKeepsTheSettingsFile)
{
  const ZPHTestSmallDiskRun child =
      ZPHTestRunOnASmallDisk(SettingsDiskVariable, QStringLiteral("SettingsOnAFullDisk.ChildQuitsOnAFullDisk"), 16);
  if (!child.ran)
    GTEST_SKIP() << "no mount namespace with a tmpfs here: " << child.output.toStdString();
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("kept the settings at a quit on a full disk")) << child.output.toStdString();
}

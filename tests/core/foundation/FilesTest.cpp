/*
 * Tests the file helpers from CBFiles.h against real folders made by ZPHTestTempDir: app identity
 * and data paths, name stripping, existence and folder creation, listings, deletion, copying,
 * permissions, the PNG check and the per-user temp folder. Each test builds its own tree, calls
 * the helper, then checks the result through Qt or POSIX calls rather than only through the
 * helpers under test. Two process-wide settings are swapped and then put back around calls: the Qt
 * message handler, to capture log lines, and the TMPDIR variable, through ScopedTempLocation.
 */
#include "foundation/CBFiles.h"
#include "platform/ZPHLog.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so a symlink's own mode is read, not its target's, and masks with 07777 so the
// file-type bits drop out and a regular file made 0600 compares equal to 0600u; a path that cannot
// be stat'ed gives 0.
mode_t modeOf(const QString& path)
{
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
    return 0;
  return status.st_mode & 07777;
}

// Points the temporary location at `path` for one test.
class ScopedTempLocation {
public:
  // Saves TMPDIR before overwriting it and the destructor writes the saved bytes back, so one
  // test's location does not reach later tests; copying is deleted so two objects cannot both
  // restore.
  explicit ScopedTempLocation(const QString& path) : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toUtf8()); }
  ~ScopedTempLocation() { qputenv("TMPDIR", m_old); }
  ScopedTempLocation(const ScopedTempLocation&) = delete;
  ScopedTempLocation& operator=(const ScopedTempLocation&) = delete;

private:
  // The TMPDIR value seen at construction, written back by the destructor.
  QByteArray m_old;
};

}  // namespace

TEST(Files, ApplicationIdentityAndDataFolder)
{
  EXPECT_EQ(CBAppIdentifier(), "com.fernhollow.zephlin");
  EXPECT_EQ(CBAppName(), "Zephlin");
  // The app name is settable global state, so it is set back right away for the checks below and
  // for later tests.
  CBSetAppName("Other");
  EXPECT_EQ(CBAppName(), "Other");
  CBSetAppName("Zephlin");

  const QString folder = CBAppSupportFolderPath();
  // The support folder must equal Qt's AppDataLocation, already exist as a directory, and carry
  // the app name only once at its end, so the name is not appended to a location that already ends
  // in it.
  EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  EXPECT_TRUE(folder.endsWith("/Zephlin"));
  EXPECT_FALSE(folder.contains("Zephlin/Zephlin"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(CBAppSupportFilePath("Articles"), folder + "/Articles");
  // Only the first standard location is expected, not the whole list.
  EXPECT_EQ(CBUserDirectoryPath(QStandardPaths::GenericDataLocation),
            QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).first());
}

TEST(Files, Names)
{
  // Stripping is case-sensitive ("Zephlin.APP" stays), a bare ".app" strips to an empty string,
  // and "app" with no dot is left alone.
  const struct {
    const char* input;
    const char* stripped;
  } cases[] = {{"Zephlin.app", "Zephlin"}, {"Zephlin.APP", "Zephlin.APP"}, {".app", ""}, {"app", "app"}};
  for (const auto& c : cases) EXPECT_EQ(CBAppNameWithAppSuffixStripped(c.input), c.stripped) << c.input;

  // The bool chooses whether the .app suffix is dropped; a trailing slash is ignored, the root
  // shows as "/", and a null path gives a null string.
  EXPECT_EQ(CBFileDisplayNameAtPath("/opt/Zephlin.app", true), "Zephlin");
  EXPECT_EQ(CBFileDisplayNameAtPath("/opt/Zephlin.app/", false), "Zephlin.app");
  EXPECT_EQ(CBFileDisplayNameAtPath("/", false), "/");
  EXPECT_TRUE(CBFileDisplayNameAtPath(QString(), false).isNull());
  // A missing resource and a null name both give a null string, not just an empty one.
  EXPECT_TRUE(cb_pathForResourceWithSuffix("no-such-resource.html").isNull());
  EXPECT_TRUE(cb_pathForResourceWithSuffix(QString()).isNull());
}

TEST(Files, ExistenceAndFolders)
{
  ZPHTestTempDir dir;
  const QString file = dir.writeFile("file.txt", "x");
  const QString folder = dir.filePath("folder");

  EXPECT_FALSE(CBFileExists(QString()));
  EXPECT_TRUE(CBFileExists(file));
  EXPECT_TRUE(CBFileExistsAndIsNotFolder(file));
  EXPECT_FALSE(CBFileIsFolder(file));

  // CBSureFolder succeeds when the folder was made or already exists, and CBFolderCreate also
  // accepts a folder that already exists.
  EXPECT_TRUE(CBSureFolder(folder));
  EXPECT_TRUE(CBFileIsFolder(folder));
  EXPECT_FALSE(CBFileExistsAndIsNotFolder(folder));
  EXPECT_TRUE(CBFolderCreate(folder));

  // A file in the way counts for CBSureFolder, not for CBFolderCreate.
  EXPECT_TRUE(CBSureFolder(file));
  EXPECT_TRUE(CBFileExistsAndIsNotFolder(file));
  EXPECT_FALSE(CBFolderCreate(file));

  // No parent folders are made.
  EXPECT_FALSE(CBSureFolder(dir.filePath("a/b")));
  // Checking "a" shows that the failed call left no intermediate folder behind.
  EXPECT_FALSE(CBFileExists(dir.filePath("a")));
  EXPECT_FALSE(CBSureFolder(QString()));

  // With false the path is only joined and nothing is made; with true the folder is created too. A
  // trailing slash on the parent gives no doubled separator, and a null parent gives a null result
  // even when creation is asked for.
  EXPECT_EQ(CBSubFolderInFolder(dir.path(), "sub", false), dir.path() + "/sub");
  EXPECT_FALSE(CBFileExists(dir.filePath("sub")));
  EXPECT_EQ(CBSubFolderInFolder(dir.path() + "/", "sub", true), dir.path() + "/sub");
  EXPECT_TRUE(CBFileIsFolder(dir.filePath("sub")));
  EXPECT_TRUE(CBSubFolderInFolder(QString(), "sub", true).isNull());

  // A missing path reports size 0, so 0 alone cannot tell an empty file from a missing one.
  EXPECT_EQ(CBFileSize(file), 1);
  EXPECT_EQ(CBFileSize(dir.filePath("missing")), 0);
}

TEST(Files, Listings)
{
  ZPHTestTempDir dir;
  dir.writeFile("b.txt", "b");
  dir.writeFile("a.txt", "a");
  dir.writeFile(".hidden", "h");
  QDir(dir.path()).mkdir("folder");
  QDir(dir.path()).mkdir(".git");

  // The name listing holds every entry, hidden ones and folders included, sorted by name with dot
  // names first. The path listing skips hidden entries, and with false skips folders as well.
  EXPECT_EQ(CBFilenameArrayForFolder(dir.path()), (QStringList{".git", ".hidden", "a.txt", "b.txt", "folder"}));
  EXPECT_EQ(CBFilePathArrayForFolder(dir.path(), false), (QStringList{dir.filePath("a.txt"), dir.filePath("b.txt")}));
  EXPECT_EQ(CBFilePathArrayForFolder(dir.path(), true),
            (QStringList{dir.filePath("a.txt"), dir.filePath("b.txt"), dir.filePath("folder")}));
  // Both listings return an optional: no value for a missing path or a plain file, but an empty
  // list for an empty folder.
  EXPECT_FALSE(CBFilenameArrayForFolder(dir.filePath("missing")).has_value());
  EXPECT_FALSE(CBFilePathArrayForFolder(dir.filePath("a.txt"), true).has_value());
  EXPECT_EQ(CBFilenameArrayForFolder(dir.filePath("folder")), QStringList());

  // hiddenOnly starts with dot entries only, so the answer is false; adding the empty folder
  // "empty" turns it true, so a visible folder counts even with nothing inside.
  EXPECT_TRUE(CBFolderHasAtLeastOneVisibleFile(dir.path()));
  ZPHTestTempDir hiddenOnly;
  hiddenOnly.writeFile(".git/config", "x");
  hiddenOnly.writeFile(".DS_Store", "x");
  EXPECT_FALSE(CBFolderHasAtLeastOneVisibleFile(hiddenOnly.path()));
  QDir(hiddenOnly.path()).mkdir("empty");
  EXPECT_TRUE(CBFolderHasAtLeastOneVisibleFile(hiddenOnly.path()));
  EXPECT_FALSE(CBFolderHasAtLeastOneVisibleFile(dir.filePath("missing")));
}

TEST(Files, DeleteRemovesLinksNotTheirTargets)
{
  ZPHTestTempDir dir;
  // A null or missing path counts as deleted, so callers can delete without checking first.
  EXPECT_TRUE(CBFileDelete(QString()));
  EXPECT_TRUE(CBFileDelete(dir.filePath("missing")));

  const QString kept = dir.writeFile("target/kept.txt", "k");
  ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("link")));
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
  // Deleting a link to a folder removes only the link, as kept.txt in the target survives. The
  // dangling link is checked with isSymLink because an existence check would follow the link and
  // say false even if it were still there.
  EXPECT_TRUE(CBFileDelete(dir.filePath("link")));
  EXPECT_TRUE(CBFileDelete(dir.filePath("dangling")));
  EXPECT_FALSE(QFileInfo(dir.filePath("dangling")).isSymLink());
  EXPECT_TRUE(QFile::exists(kept));

  dir.writeFile("tree/a/b/c.txt", "c");
  // A nested tree is removed whole.
  EXPECT_TRUE(CBFileDelete(dir.filePath("tree")));
  EXPECT_FALSE(CBFileExists(dir.filePath("tree")));
}

TEST(Files, CopyReplacesTheDestinationOnlyWhenTheCopyWorked)
{
  ZPHTestTempDir dir;
  const QString source = dir.writeFile("source.txt", "new");
  const QString destination = dir.writeFile("out/destination.txt", "old");
  // The source gets mode 0700 so the later check can see that the mode carries over to the
  // destination.
  QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // A null source, a null destination and a missing source all fail and leave "old" in the
  // destination.
  EXPECT_FALSE(CBFileCopy(QString(), destination));
  EXPECT_FALSE(CBFileCopy(source, QString()));
  EXPECT_FALSE(CBFileCopy(dir.filePath("missing"), destination));
  EXPECT_EQ(ZPHTestReadFile(destination), "old");

  ASSERT_TRUE(CBFileCopy(source, destination));
  EXPECT_EQ(ZPHTestReadFile(destination), "new");
  EXPECT_EQ(modeOf(destination), 0700u);

  // A folder, deep, with hidden entries and a link kept as a link, over an
  // existing folder and over a file.
  dir.writeFile("tree/.hidden", "h");
  dir.writeFile("tree/sub/leaf.txt", "leaf");
  ASSERT_TRUE(QFile::link("sub/leaf.txt", dir.filePath("tree/link")));
  dir.writeFile("out/tree/stale.txt", "stale");
  // Copying a folder over an existing folder replaces it (stale.txt is gone), takes hidden entries
  // along, and keeps the relative link as a link, so it resolves inside out/tree rather than back
  // into tree.
  ASSERT_TRUE(CBFileCopy(dir.filePath("tree"), dir.filePath("out/tree")));
  EXPECT_EQ(ZPHTestReadFile(dir.filePath("out/tree/sub/leaf.txt")), "leaf");
  EXPECT_EQ(ZPHTestReadFile(dir.filePath("out/tree/.hidden")), "h");
  EXPECT_EQ(QFileInfo(dir.filePath("out/tree/link")).symLinkTarget(), dir.filePath("out/tree/sub/leaf.txt"));
  EXPECT_FALSE(CBFileExists(dir.filePath("out/tree/stale.txt")));
  // A folder may also replace a plain file at the destination.
  ASSERT_TRUE(CBFileCopy(dir.filePath("tree"), destination));
  EXPECT_TRUE(CBFileIsFolder(destination));

  // A folder holding something that cannot be copied (a pipe) fails, and
  // the earlier destination stays whole.
  dir.writeFile("broken/a.txt", "a");
  // The named pipe in the source tree cannot be copied; the checks after it show that neither a
  // file nor a folder destination was touched, and that a missing parent folder makes a file copy
  // fail.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("broken/pipe")).constData(), 0600), 0);
  const QString oldFile = dir.writeFile("out/kept.txt", "old");
  EXPECT_FALSE(CBFileCopy(dir.filePath("broken"), oldFile));
  EXPECT_EQ(ZPHTestReadFile(oldFile), "old");
  EXPECT_FALSE(CBFileCopy(dir.filePath("broken"), dir.filePath("out/tree")));
  EXPECT_EQ(ZPHTestReadFile(dir.filePath("out/tree/sub/leaf.txt")), "leaf");
  EXPECT_FALSE(CBFileCopy(source, dir.filePath("no-such-folder/x.txt")));

  // Nothing staged is left behind.
  EXPECT_EQ(CBFilenameArrayForFolder(dir.filePath("out")), (QStringList{"destination.txt", "kept.txt", "tree"}));
}

TEST(Files, CopyFilesInFolder)
{
  ZPHTestTempDir dir;
  dir.writeFile("from/a.txt", "a");
  dir.writeFile("from/.hidden", "h");
  dir.writeFile("from/sub/b.txt", "b");
  QDir(dir.path()).mkdir("to");
  dir.writeFile("to/a.txt", "old");

  // The destination must already exist and the source must be a folder. Afterwards "to" holds only
  // a.txt, overwritten with "a", and sub, so the top-level .hidden is not copied; an empty source
  // folder still succeeds.
  EXPECT_FALSE(CBFileCopyFilesInFolder(dir.filePath("from"), dir.filePath("missing")));
  EXPECT_FALSE(CBFileCopyFilesInFolder(dir.filePath("from/a.txt"), dir.filePath("to")));
  ASSERT_TRUE(CBFileCopyFilesInFolder(dir.filePath("from"), dir.filePath("to")));
  EXPECT_EQ(CBFilenameArrayForFolder(dir.filePath("to")), (QStringList{"a.txt", "sub"}));
  EXPECT_EQ(ZPHTestReadFile(dir.filePath("to/a.txt")), "a");
  EXPECT_EQ(ZPHTestReadFile(dir.filePath("to/sub/b.txt")), "b");

  QDir(dir.path()).mkdir("empty");
  EXPECT_TRUE(CBFileCopyFilesInFolder(dir.filePath("empty"), dir.filePath("to")));
}

TEST(Files, PermissionsAndPNG)
{
  ZPHTestTempDir dir;
  const QString secret = dir.writeFile("secret", "s");
  // Other-read is added first so the narrowing has a bit to remove; the result is 0600, and a
  // missing file fails.
  ASSERT_TRUE(QFile::setPermissions(secret, QFile::permissions(secret) | QFileDevice::ReadOther));
  ASSERT_TRUE(CBFileSetPermissionsToOwnerReadAndWriteOnly(secret));
  EXPECT_EQ(modeOf(secret), 0600u);
  EXPECT_FALSE(CBFileSetPermissionsToOwnerReadAndWriteOnly(dir.filePath("missing")));

  // The size is passed explicitly so the embedded zero bytes stay in the buffer. The 4-byte prefix
  // alone fails, so the check needs more than four bytes; text content and a folder fail as well.
  EXPECT_TRUE(CBFileIsPNG(dir.writeFile("image.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))));
  EXPECT_FALSE(CBFileIsPNG(dir.writeFile("short.png", QByteArray("\x89PNG", 4))));
  EXPECT_FALSE(CBFileIsPNG(dir.writeFile("text.png", "<html></html>")));
  EXPECT_FALSE(CBFileIsPNG(dir.filePath("missing.png")));
  EXPECT_FALSE(CBFileIsPNG(dir.path()));
}

namespace {
// The lines as the program's log handler writes them: the function's name,
// then the message.
QStringList g_logLines;
// Builds each line from the short function name plus the message, giving for example "CBFileIsPNG:
// error reading " followed by the path, as compared below.
void recordLogLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
  g_logLines.append(QString::fromUtf8(ZPHShortFunctionName(context.function)) + QStringLiteral(": ") + message);
}
}  // namespace

TEST(Files, AFileThatCannotBeReadForThePNGTestIsLogged)
{
  ZPHTestTempDir dir;
  const QString folder = dir.filePath("folder.png");
  ASSERT_TRUE(QDir().mkpath(folder));
  g_logLines.clear();
  // Both results are kept in locals so the previous handler is back in place before any
  // expectation runs.
  const QtMessageHandler previous = qInstallMessageHandler(&recordLogLine);
  const bool folderIsPNG = CBFileIsPNG(folder);
  const bool missingIsPNG = CBFileIsPNG(dir.filePath("missing.png"));
  qInstallMessageHandler(previous);
  EXPECT_FALSE(folderIsPNG);
  EXPECT_FALSE(missingIsPNG);
  // The folder could not be read; a missing file is simply no PNG.
  EXPECT_EQ(g_logLines, QStringList{QStringLiteral("CBFileIsPNG: error reading ") + folder});
}

TEST(Files, TempDirectoryIsPrivateToTheUser)
{
  ZPHTestTempDir dir;
  // TMPDIR points at the test folder, so the temp folder is the app-named entry inside it, created
  // with mode 0700.
  ScopedTempLocation location(dir.path());
  const QString expected = dir.filePath("Zephlin");

  ASSERT_EQ(CBTempDirectory(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);
  EXPECT_EQ(CBTempFilePathWithFilename("thumb.tiff"), expected + "/thumb.tiff");

  // A folder of ours with a wider mode is narrowed again.
  ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
  // After the folder is widened to 0755, a second call returns the same path and narrows the mode
  // back to 0700.
  EXPECT_EQ(CBTempDirectory(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);

  // A folder of another user is refused.
  if (::geteuid() == 0) {
    // Only root can give the folder to a different owner; after that, both the folder and the
    // file-path call give a null string.
    ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 65534, 65534), 0);
    EXPECT_TRUE(CBTempDirectory().isNull());
    EXPECT_TRUE(CBTempFilePathWithFilename("x").isNull());
  }

  // So are a link to a folder and a plain file under the name.
  ASSERT_TRUE(QDir(expected).removeRecursively());
  QDir(dir.path()).mkdir("elsewhere");
  ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("elsewhere")).constData(), 0755), 0);
  // A link named like the temp folder that points at a 0755 folder is refused, and the target's
  // mode stays 0755, so nothing is narrowed through the link. A plain file under that name is
  // refused as well.
  ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), expected));
  EXPECT_TRUE(CBTempDirectory().isNull());
  EXPECT_EQ(modeOf(dir.filePath("elsewhere")), 0755u);
  ASSERT_TRUE(QFile::remove(expected));
  dir.writeFile("Zephlin", "not a folder");
  EXPECT_TRUE(CBTempDirectory().isNull());
}

TEST(Files, DeleteHandlerStopsAtTheFirstError)
{
  // The static handler returns false after an error, so a delete stops at the first one; the
  // message text here is only a sample.
  EXPECT_FALSE(CBFileManagerDeleteHandler::fileManagerShouldProcessAfterError(QStringLiteral("permission denied")));
}

/*
 * Keeps downloaded web objects as files in one folder under the application's cache folder. Each
 * file is named by an MD5 hash of the encoded URL plus an extension taken from the URL path. One
 * process-wide mutex guards stores, reads and removals, and the folder is made lazily on the first
 * store. Every lookup returns empty data when there is no cache folder or the file cannot be
 * opened.
 */
#include "feeds/images/CBWebCacheController.h"

#include "feeds/images/CBImageDecoding.h"

#include "foundation/CBString.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QSet>

namespace {

constexpr qsizetype kMaximumExtensionLength = 16;

// One lock for every web cache: reads, writes and folder creation.
QMutex& webCacheLock()
{
  // Function-local statics are built on first call, and C++ makes that initialisation thread-safe.
  static QMutex lock;
  return lock;
}

// Folders made so far in this process (lock held).
QSet<QString>& createdFolders()
{
  // Entries are never removed, so mkpath runs at most once per path per process.
  static QSet<QString> folders;
  return folders;
}

bool isPlainExtension(const QString& extension)
{
  if (extension.isEmpty() || extension.size() > kMaximumExtensionLength)
    return false;
  for (const QChar c : extension) {
    // Accepts only ASCII letters and digits. For example, "jpg" passes, while "php?x" or an empty
    // string falls back to png.
    if (c.unicode() > 0x7f || !c.isLetterOrNumber())
      return false;
  }
  return true;
}

bool isPlainFilename(const QString& name)
{
  // Rejects names that could reach outside the folder: separators, dot entries and NUL.
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
         !name.contains(u'\\') && !name.contains(QChar(0));
}

}  // namespace

CBWebCacheController::CBWebCacheController() = default;
CBWebCacheController::~CBWebCacheController() = default;

CBWebCacheController* CBWebCacheController::sharedController()
{
  // Allocated once and never deleted, so it outlives every caller.
  static CBWebCacheController* shared = new CBWebCacheController;
  return shared;
}

QString CBWebCacheController::cacheFolderPath() const
{
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  const QString cacheFolder = delegate ? delegate->pathToCacheFolder() : QString();
  // With no delegate or no cache path, every call below returns empty, which turns the cache off.
  if (cacheFolder.isEmpty())
    return {};
  return QDir(cacheFolder).filePath(QStringLiteral("CBWebCache.noindex"));
}

QString CBWebCacheController::cacheKeyForURL(const QUrl& url)
{
  // Path "/a/photo.tar.JPG" gives "photo.tar.JPG", where the last dot is at 9, so the extension is
  // "JPG" with its case kept. dot > 0 excludes ".hidden" (0) and names without a dot (-1).
  const QString lastComponent = url.path().section(u'/', -1);
  const qsizetype dot = lastComponent.lastIndexOf(u'.');
  QString extension = dot > 0 ? lastComponent.mid(dot + 1) : QString();
  if (!isPlainExtension(extension))
    extension = QStringLiteral("png");
  // The whole encoded URL, query included, is hashed, so URLs that differ only in their query get
  // different files.
  return cb_md5HashString(QString::fromUtf8(url.toEncoded())) + u'.' + extension;
}

QString CBWebCacheController::pathForObjectAtURL(const QUrl& url) const
{
  const QString folder = cacheFolderPath();
  if (folder.isEmpty())
    return {};
  return QDir(folder).filePath(cacheKeyForURL(url));
}

QString CBWebCacheController::preparedFolder() const
{
  const QString folder = cacheFolderPath();
  if (folder.isEmpty())
    return {};
  // Callers must hold webCacheLock, since createdFolders has no guard of its own.
  if (!createdFolders().contains(folder)) {
    if (!QDir().mkpath(folder)) {
      qCWarning(zphFeeds).noquote() << QStringLiteral("Error creating web cache: %1 %2")
                                           .arg(folder, QStringLiteral("the folder could not be made"));
      return {};
    }
    createdFolders().insert(folder);
  }
  return folder;
}

void CBWebCacheController::storeObject(const QByteArray& data, const QUrl& url)
{
  if (data.isEmpty() || url.isEmpty())
    return;
  // Taken before preparedFolder so folder creation and the write happen under one hold.
  QMutexLocker locker(&webCacheLock());
  const QString folder = preparedFolder();
  if (folder.isEmpty())
    return;
  QString reason;
  if (!ZPHAtomicFile::write(QDir(folder).filePath(cacheKeyForURL(url)), data, &reason))
    qCWarning(zphFeeds).noquote() << QStringLiteral("Error storing object in web data cache: %1").arg(reason);
}

QByteArray CBWebCacheController::readFile(const QString& path) const
{
  QMutexLocker locker(&webCacheLock());
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QByteArray bytes = file.readAll();
  if (bytes.isNull())
    bytes = QByteArray("");  // an empty file still counts as found
  return bytes;
}

QByteArray CBWebCacheController::cachedObjectAtURL(const QUrl& url) const
{
  if (url.isEmpty())
    return {};
  const QString path = pathForObjectAtURL(url);
  return path.isEmpty() ? QByteArray() : readFile(path);
}

QByteArray CBWebCacheController::cachedObjectWithKey(const QString& key) const
{
  // "/abc.png" becomes "abc.png". A key with inner separators or a dot entry is then refused.
  QString name = key;
  while (name.startsWith(u'/')) name.remove(0, 1);
  const QString folder = cacheFolderPath();
  if (folder.isEmpty() || !isPlainFilename(name))
    return {};
  return readFile(QDir(folder).filePath(name));
}

QImage CBWebCacheController::cachedImageAtURL(const QUrl& url) const
{
  const QByteArray data = cachedObjectAtURL(url);
  // A missing file and an empty file both give a null image here.
  if (data.isEmpty())
    return {};
  // Cached bytes came from the web: decode within the size bounds.
  return CBCGImageFromData(data);
}

bool CBWebCacheController::isObjectAtURLCached(const QUrl& url) const
{
  if (url.isEmpty())
    return false;
  const QString path = pathForObjectAtURL(url);
  // Checked without the lock, so the file may be gone before a later read.
  return !path.isEmpty() && QFileInfo::exists(path);
}

QUrl CBWebCacheController::fileURLForCachedObjectAtURL(const QUrl& url) const
{
  if (!isObjectAtURLCached(url))
    return {};
  return QUrl::fromLocalFile(pathForObjectAtURL(url));
}

void CBWebCacheController::purgeCachedObjectAtURL(const QUrl& url)
{
  if (url.isEmpty())
    return;
  const QString path = pathForObjectAtURL(url);
  if (path.isEmpty())
    return;
  QMutexLocker locker(&webCacheLock());
  // Only files and links are removed; a directory at that path is left alone.
  if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
    QFile::remove(path);
}

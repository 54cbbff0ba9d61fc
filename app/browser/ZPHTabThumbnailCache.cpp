/*
 * Caches page thumbnails as TIFF files in one folder, one file per URL, named by filenameForURL.
 * All disk work runs as operations on a private queue limited to one at a time, so reads, writes,
 * removals and the startup cleanup happen in the order they were added; the destructor and
 * waitUntilIdle block until that queue drains. Reads hand their image back on the main thread.
 * With an empty folder every method that would touch the disk returns without queuing work.
 */
#include "browser/ZPHTabThumbnailCache.h"

#include "common/ZPHWebLog.h"
#include "foundation/CBString.h"
#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHOperation.h"
#include "platform/ZPHOperationQueue.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

namespace {

// Names of 255 characters or more are cut to their first 218 and followed by the hash of the full
// name, so a long URL still yields a bounded name that depends on all of it.
constexpr qsizetype kLongestName = 255;
constexpr qsizetype kKeptPrefix = 218;
// A thumbnail is small; a file much larger is no thumbnail of ours.
constexpr qint64 kLargestFile = 4 * 1024 * 1024;

void add(ZPHOperationQueue* queue, std::function<void()> work)
{
  queue->addOperation(std::make_shared<ZPHBlockOperation>(std::move(work)));
}

// Removes what `path` names without following a link: a link or a file
// goes as it is, a folder with everything inside it.
void removeWithoutFollowing(const QFileInfo& item)
{
  // A link is removed as a link, so a link to a folder never empties that folder.
  if (item.isSymLink() || !item.isDir()) {
    if (!QFile::remove(item.filePath()))
      qCWarning(zphWeb).noquote() << "ZPHTabThumbnailCache: Error deleting" << item.filePath();
    return;
  }
  const QDir folder(item.filePath());
  for (const QFileInfo& child :
       folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    removeWithoutFollowing(child);
  if (!QDir().rmdir(item.filePath()))
    qCWarning(zphWeb).noquote() << "ZPHTabThumbnailCache: Error deleting" << item.filePath();
}

// Deletes every item below `folder` whose name is not valid; valid files
// inside subfolders stay, the subfolders with them.
void clean(const QString& folder, const QSet<QString>& validNames)
{
  const QDir dir(folder);
  for (const QFileInfo& item :
       dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    // A folder whose name is valid is kept and cleaned inside; any other folder goes with its
    // contents.
    if (item.isDir() && !item.isSymLink()) {
      if (validNames.contains(item.fileName()))
        clean(item.filePath(), validNames);
      else
        removeWithoutFollowing(item);
      continue;
    }
    if (!validNames.contains(item.fileName()))
      removeWithoutFollowing(item);
  }
}

}  // namespace

ZPHTabThumbnailCache::ZPHTabThumbnailCache(const QString& folder)
    : m_folder(folder),
      m_queue(std::make_unique<ZPHOperationQueue>(QStringLiteral("com.fernhollow.zephlin.queues.tabThumbnailCache")))
{
  // One operation at a time keeps a write and a later read or removal of the same file from
  // overlapping.
  m_queue->setMaxConcurrentOperationCount(1);
  // A folder that cannot be made is only logged; later reads find no file and writes fail and log.
  if (!m_folder.isEmpty() && !QDir().mkpath(m_folder))
    qCWarning(zphWeb).noquote() << "cannot make the tab thumbnails' folder" << m_folder;
}

ZPHTabThumbnailCache::~ZPHTabThumbnailCache() { m_queue->waitUntilAllOperationsAreFinished(); }

void ZPHTabThumbnailCache::waitUntilIdle() { m_queue->waitUntilAllOperationsAreFinished(); }

QString ZPHTabThumbnailCache::filenameForURL(const QUrl& url)
{
  QString name = url.toString(QUrl::FullyEncoded);
  if (name.size() > 7 && name.startsWith(QLatin1String("http://")))
    name.remove(0, 7);
  if (name.size() > 8 && name.startsWith(QLatin1String("https://")))
    name.remove(0, 8);
  if (name.size() > 7 && name.startsWith(QLatin1String("file://")))
    name.remove(0, 7);
  for (const QChar c : {u'/', u'.', u':', u' ', u'#'}) name.replace(c, u'_');
  name += QLatin1String(".tiff");
  if (name.size() >= kLongestName)
    name = name.left(kKeptPrefix) + cb_md5HashString(name) + QLatin1String(".tiff");
  return name;
}

QString ZPHTabThumbnailCache::pathForURL(const QUrl& url) const { return QDir(m_folder).filePath(filenameForURL(url)); }

void ZPHTabThumbnailCache::imageForURL(const QUrl& url, QObject* context, std::function<void(const QImage&)> done)
{
  Q_ASSERT_X(url.isValid() && done, Q_FUNC_INFO, "Invalid parameter not satisfying: url && done");
  if (m_folder.isEmpty())
    return;
  const QString path = pathForURL(url);
  // Weak reference: if the context is destroyed before the read finishes, or was null from the
  // start, done is never called.
  QPointer<QObject> guard(context);
  add(m_queue.get(), [path, guard, done = std::move(done)] {
    QImage image;
    const QFileInfo info(path);
    // Only a regular file up to 4 MiB is read; a missing, linked or larger file gives a null
    // image, which done still receives.
    if (info.isFile() && !info.isSymLink() && info.size() <= kLargestFile) {
      QImageReader reader(path, "tiff");
      // Qt counts this limit in megabytes, so it caps the memory of the decoded image, not just
      // the file.
      reader.setAllocationLimit(16);
      image = reader.read();
    }
    ZPHMainThread::async([guard, done, image] {
      if (guard)
        done(image);
    });
  });
}

void ZPHTabThumbnailCache::setImageForURL(const QImage& image, const QUrl& url)
{
  Q_ASSERT_X(url.isValid() && !image.isNull(), Q_FUNC_INFO, "Invalid parameter not satisfying: url && image");
  if (m_folder.isEmpty())
    return;
  const QString path = pathForURL(url);
  // A deep copy, so the caller may change or free its image while the write waits in the queue.
  const QImage copy = image.copy();
  add(m_queue.get(), [path, copy] {
    QByteArray data;
    QBuffer buffer(&data);
    // Encoding to memory first means a failed encode never touches the existing file.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    QString reason;
    if (!writer.write(copy))
      reason = writer.errorString();
    else
      ZPHAtomicFile::write(path, data, &reason);
    if (!reason.isEmpty())
      qCWarning(zphWeb).noquote() << "ZPHTabThumbnailCache: Failed to write the thumbnail to" << path << reason;
  });
}

void ZPHTabThumbnailCache::asynchronouslyClearCacheForURL(const QUrl& url, const QSet<QString>& keptNames)
{
  if (!url.isValid() || url.isEmpty() || m_folder.isEmpty())
    return;
  const QString name = filenameForURL(url);
  // Names in keptNames are left on disk.
  if (keptNames.contains(name))
    return;
  const QString path = pathForURL(url);
  add(m_queue.get(), [path] {
    const QFileInfo item(path);
    // exists() is false for a dangling link, so the link check lets such links be removed too.
    if (item.exists() || item.isSymLink())
      removeWithoutFollowing(item);
  });
}

void ZPHTabThumbnailCache::startupAndCleanCacheAsynchronously(const QSet<QString>& validNames)
{
  // The folder and names are copied into the operation, so it does not reach back into the cache
  // object.
  const QString folder = m_folder;
  if (folder.isEmpty())
    return;
  add(m_queue.get(), [folder, validNames] { clean(folder, validNames); });
}

/*
 * Stores images as files in one folder, keyed by filename, with in-memory caches in front for
 * decoded images and PNG bytes. Reads check the cache first, then read the file under a mutex,
 * decode it with CBCGImageFromData, and fill the cache only on success. Writes update the cache
 * and then write the file atomically, with failures reported through an optional ZPHError. The
 * file mutex serialises this object's file reads and writes.
 */
#include "feeds/images/CBImageFolderCache.h"

#include "feeds/images/CBImageDecoding.h"
#include "foundation/CBCache.h"
#include "foundation/CBData.h"
#include "foundation/CBFiles.h"
#include "foundation/CBString.h"
#include "foundation/ZPHErrors.h"
#include "platform/ZPHAtomicFile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutexLocker>

#include <algorithm>

namespace {

// Encodes in memory. An empty result means Qt could not save the image, and callers test isEmpty()
// for that.
QByteArray encodedPNG(const QImage& image)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG"))
    return {};
  return bytes;
}

}  // namespace

CBImageFolderCache::CBImageFolderCache(const QString& folderPath)
    : m_folderPath(folderPath),
      m_cgImageCache(CBCache::cache()),
      m_nsImageCache(CBCache::cache()),
      m_pngDataCache(CBCache::cache())
{
}

CBImageFolderCache::~CBImageFolderCache() = default;

QString CBImageFolderCache::filenameForURLString(const QString& urlString)
{
  // The suffix is always .png, whatever bytes are later saved under the name.
  return cb_URLStringSafeForFileSystem(urlString) + QStringLiteral(".png");
}

unsigned CBImageFolderCache::inMemoryCacheCountLimit() const
{
  // Reports the larger of two limits. The setter puts one value on all three caches, so the two
  // normally agree.
  return std::max(m_cgImageCache->countLimit(), m_pngDataCache->countLimit());
}

void CBImageFolderCache::setInMemoryCacheCountLimit(unsigned limit)
{
  m_cgImageCache->setCountLimit(limit);
  m_nsImageCache->setCountLimit(limit);
  m_pngDataCache->setCountLimit(limit);
}

QString CBImageFolderCache::pathWithFilename(const QString& filename) const
{
  return QDir(m_folderPath).filePath(filename);
}

QUrl CBImageFolderCache::URLWithFilename(const QString& filename) const
{
  return QUrl::fromLocalFile(pathWithFilename(filename));
}

QByteArray CBImageFolderCache::dataForFilename(const QString& filename) const
{
  // An empty name yields empty data without touching the disk.
  if (filename.isEmpty())
    return {};
  // Held across open and readAll, so a writeFile on this object cannot run in the middle of the
  // read.
  QMutexLocker locker(&m_fileMutex);
  QFile file(pathWithFilename(filename));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

QImage CBImageFolderCache::cgImageForFilename(const QString& filename) const
{
  QImage image = cachedCGImageForFilename(filename);
  if (!image.isNull())
    return image;
  // Files may hold downloaded bytes as they came: decoded within the bounds.
  image = CBCGImageFromData(dataForFilename(filename));
  // Failed decodes are not cached, so every later call for that name reads and decodes the file
  // again.
  if (!image.isNull())
    m_cgImageCache->setObject(image, filename);
  return image;
}

QImage CBImageFolderCache::cachedCGImageForFilename(const QString& filename) const
{
  return m_cgImageCache->objectForKey(filename).value<QImage>();
}

QImage CBImageFolderCache::cachedNSImageForFilename(const QString& filename) const
{
  return m_nsImageCache->objectForKey(filename).value<QImage>();
}

QByteArray CBImageFolderCache::pngDataForFilename(const QString& filename) const
{
  QByteArray png = m_pngDataCache->objectForKey(filename).toByteArray();
  if (!png.isEmpty())
    return png;
  const QByteArray bytes = dataForFilename(filename);
  // PNG bytes are cached as they are; other formats are decoded and re-encoded. A missing file
  // gives empty bytes, then a null image, then empty PNG, and the call returns empty.
  if (dataIsPNG(bytes))
    png = bytes;
  else
    png = encodedPNG(CBCGImageFromData(bytes));
  if (png.isEmpty())
    return {};
  m_pngDataCache->setObject(png, filename);
  return png;
}

bool CBImageFolderCache::saveCGImage(const QImage& image, const QString& filename, ZPHError* error)
{
  // Returns false without touching error for these two inputs.
  if (image.isNull() || filename.isEmpty())
    return false;
  // Cached before encoding and writing, so later reads can see this image even if the write fails.
  m_cgImageCache->setObject(image, filename);
  const QByteArray png = encodedPNG(image);
  if (png.isEmpty()) {
    if (error)
      *error = ZPHErrors::errorWithCode(QFileDevice::WriteError, QStringLiteral("The image could not be encoded."));
    return false;
  }
  return writeFile(png, filename, error);
}

bool CBImageFolderCache::saveImageData(const QByteArray& data, const QString& filename, ZPHError* error)
{
  if (filename.isEmpty())
    return false;
  // Only PNG input is cached here. Other formats are converted on the first pngDataForFilename
  // call.
  if (dataIsPNG(data))
    m_pngDataCache->setObject(data, filename);
  return writeFile(data, filename, error);
}

bool CBImageFolderCache::writeFile(const QByteArray& bytes, const QString& filename, ZPHError* error)
{
  QMutexLocker locker(&m_fileMutex);
  QString reason;
  // The reason text from the atomic write becomes the error message.
  if (ZPHAtomicFile::write(pathWithFilename(filename), bytes, &reason))
    return true;
  if (error)
    *error = ZPHErrors::errorWithCode(QFileDevice::WriteError, reason);
  return false;
}

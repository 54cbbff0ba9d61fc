#include "platform/ZPHAtomicFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

// The file a path names once symbolic links are followed (a bounded number
// of them; a loop leaves the path as it is, and the write then fails or
// replaces the link, as the system decides).
QString finalPath(const QString& path)
{
  QFileInfo info(path);
  for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) info.setFile(info.symLinkTarget());
  return info.isSymLink() ? path : info.filePath();
}

bool fail(QString* reason, int error)
{
  // Never an empty reason: a caller may tell the failure by it.
  if (reason != nullptr)
    *reason = qt_error_string(error != 0 ? error : EIO);
  return false;
}

// A new file beside `target` under a name nobody has, open for writing;
// -1 with errno set when none could be made.
int createSibling(const QByteArray& target, mode_t mode, QByteArray* name)
{
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray candidate = target + '.';
    for (int i = 0; i < 6; ++i) candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    int fd = -1;
    do fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      *name = candidate;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

bool writeAll(int fd, QByteArrayView contents)
{
  const char* data = contents.data();
  qsizetype left = contents.size();
  while (left > 0) {
    const ssize_t wrote = ::write(fd, data, size_t(left));
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote < 0)
      return false;
    if (wrote == 0) {  // a regular file takes at least one byte or says why not
      errno = EIO;
      return false;
    }
    data += wrote;
    left -= wrote;
  }
  return true;
}

}  // namespace

bool ZPHAtomicFile::write(const QString& path, QByteArrayView contents, QString* reason, const Options& options)
{
  if (path.isEmpty())
    return fail(reason, ENOENT);
  const QByteArray target = QFile::encodeName(finalPath(path));
  struct stat existing {};
  const bool exists = ::stat(target.constData(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode))
    return fail(reason, EISDIR);
  // A file made read-only (by the user, to keep it as it is) is not
  // replaced, though its folder would allow the rename.
  if (exists && ::access(target.constData(), W_OK) != 0)
    return fail(reason, errno);

  // A file that replaces another is made private and given the other's
  // permissions before its first byte, so nobody reads what the old file
  // kept from them.
  QByteArray temporary;
  const int fd = createSibling(target, exists || options.ownerOnly ? 0600 : 0666, &temporary);
  if (fd < 0)
    return fail(reason, errno);
  auto discard = [&](int error) {
    ::unlink(temporary.constData());
    return fail(reason, error);
  };
  // A step before the close failed, with errno set.
  auto closeAndDiscard = [&] {
    const int error = errno;
    ::close(fd);
    return discard(error);
  };

  if (options.ownerOnly) {
    if (::fchmod(fd, 0600) != 0)  // against a umask that takes the owner's rights
      return closeAndDiscard();
  } else if (exists) {
    // Permissions the file system does not keep are no reason to fail.
    (void)::fchmod(fd, existing.st_mode & 07777);
  }
  if (!writeAll(fd, contents))
    return closeAndDiscard();
  // The bytes must be on the disk before the name points at them: a full
  // disk or an I/O error may show only here (file systems that cannot sync
  // say EINVAL, which is no error of the write).
  if (::fsync(fd) != 0 && errno != EINVAL)
    return closeAndDiscard();
  // Network file systems may report a failed write only at the close.
  if (::close(fd) != 0)
    return discard(errno);
  if (::rename(temporary.constData(), target.constData()) != 0)
    return discard(errno);
  return true;
}

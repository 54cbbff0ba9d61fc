#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

// Writes a whole file so that a write that fails never replaces a good
// file: the bytes go to a new file beside the target (its name and a
// random suffix), every write is checked, the new file is synced to disk
// and closed, and only when all of that succeeded is it renamed over the
// target. On any failure the new file is removed and whatever was at the
// path before stays as it was.
//
// A symbolic link at the path is followed (the file it names is replaced,
// the link stays). A file that is there but not writable is not replaced.
// A file that was there keeps its permissions; a new one
// gets the usual permissions of a new file (0666 less the umask), or
// owner-only permissions when asked. The folder must exist.
//
// Safe from any thread; two writes of the same path at once leave one of
// the two contents whole.
namespace ZPHAtomicFile {

struct Options {
  // Owner read and write only, from the first byte on (a password file).
  bool ownerOnly = false;
};

// True when the new contents are in place. Otherwise false, with the
// reason (the system's words for the error, e.g. "No space left on
// device"; never empty) in `reason` when given.
bool write(const QString& path, QByteArrayView contents, QString* reason = nullptr, const Options& options = {});

}  // namespace ZPHAtomicFile

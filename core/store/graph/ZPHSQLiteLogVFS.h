#pragma once

// The name of a SQLite file layer of our own, over the default one, for the
// store's connections. It changes one thing: the frames a transaction
// appends to the write-ahead log are gathered and handed to the kernel in a
// few large writes, rather than in two system calls per page.
//
// What is gathered is written before anything could read it or rely on it:
// - with the last frame of a commit, before that frame's write returns, so
//   that an error fails the commit as it would without this layer, and a
//   commit is never published in the log's shared index before its frames
//   are in the file;
// - before any read, size query, sync, truncation or close of the log;
// - at the shared index's memory barrier and before any of its locks is let
//   go (so nothing stays gathered once a transaction ended, committed or
//   rolled back).
// Frames written again in place, and single-frame commits, are not
// gathered. A process killed while frames are gathered loses only a
// transaction that had not committed.
//
// It also counts, when asked, the bytes a connection reads of the store file
// and its log (see ZPHSQLiteLogVFSCountReads), measures how long its writes
// take (see ZPHSQLiteLogVFSMillisecondsPerPageWritten()), counts the pages
// written to the logs (see ZPHSQLiteLogVFSPagesWrittenToLogs()) and those
// that queued work reads (see ZPHSQLiteLogVFSPagesReadInOperations()), keeps
// whether a read or write of them failed since the last read that went
// through (see ZPHSQLiteLogVFSFailures), and hands every write and every read
// to hooks that tests set (see ZPHSQLiteLogVFSSetWriteHook()).
//
// Registered with SQLite on the first call; safe to call from any thread.
const char* ZPHSQLiteLogVFSName();

// The system's error number (errno) of the last write through this layer
// that failed on the calling thread (ENOSPC for a disk SQLite found full),
// then 0 until the next one fails: SQLite itself keeps only that it failed.
int ZPHSQLiteLogVFSTakeFailedWriteErrno();

// A file control of this layer: sqlite3_file_control(db, "main",
// ZPHSQLiteLogVFSCountReads, counter) has every byte the connection reads
// from then on, of the store file and of its log, added to `counter` (a
// std::atomic<long long>*; nullptr stops the counting). The counter must
// outlive the counting: until the connection closes or counts elsewhere.
constexpr int ZPHSQLiteLogVFSCountReads = 0x5a504801;

// What a connection's store file and its log met of a disk that fails: a
// read, write, sync or truncation the disk failed (a write of a full disk
// included), or a read that the disk ended early inside the file. SQLite
// takes such a read for one past the end, and the zeros it then reads make
// it report the file damaged (corrupt, not a database): that report says
// nothing of the file while the disk fails.
struct ZPHSQLiteLogVFSFailures {
  long long count = 0;             // since the file opened
  bool sinceLastGoodRead = false;  // one failed after the last read that went through
  int error = 0;                   // the system's error number of the last one (EIO for a read ended early)
};
// A file control of this layer: sqlite3_file_control(db, "main",
// ZPHSQLiteLogVFSGetFailures, failures) fills a ZPHSQLiteLogVFSFailures.
constexpr int ZPHSQLiteLogVFSGetFailures = 0x5a504810;

// How long a write of a page (8 KiB; a smaller write counts as one) to a
// store file or its log lately took, in milliseconds: an average over the
// last writes of every file of this layer, whichever thread wrote. 0 before
// the first write. A long writer sizes what it writes at once by it (see
// ZPHManagedObjectContext::save()).
double ZPHSQLiteLogVFSMillisecondsPerPageWritten();

// How many pages (8 KiB; a smaller write counts as one) the process has
// written to the logs of its stores so far, through any connection: only
// saves write there (a write-back of a log into its store file writes the
// file, not the log), so a save that is still writing, however long its
// transaction, keeps this growing. The quit watches it. Any thread.
long long ZPHSQLiteLogVFSPagesWrittenToLogs();

// How many pages (8 KiB; a smaller read counts as one) the process has read
// of its stores' files and logs so far, through any connection, in the
// operations of operation queues (ZPHOperationQueue::currentQueue(): the
// store queue's operations and the private-queue contexts they use): a long
// operation that reads much before it writes anything, such as a large mark
// fetching its articles, keeps this growing. Reads of the main thread and of
// threads of their own (a write-back of a log, the integrity check) are not
// counted, nor reads that failed. The quit watches it. Any thread.
long long ZPHSQLiteLogVFSPagesReadInOperations();

// For tests: called on the writing thread before every write this layer
// hands down to a store file or its log, with the bytes about to be
// written; it may sleep (a slow disk) or wait for the test. nullptr for
// none (the default). The hook must outlive every write that may call it:
// until the stores that wrote through it are closed.
class ZPHSQLiteLogVFSWriteHook {
public:
  virtual ~ZPHSQLiteLogVFSWriteHook() = default;
  virtual void willWrite(long long bytes) = 0;
};
void ZPHSQLiteLogVFSSetWriteHook(ZPHSQLiteLogVFSWriteHook* hook);

// For tests: called on the reading thread before every read this layer
// hands down to a store file or its log, with the bytes asked for. Answers
// 0 to read them, or how the read fails, as a failing disk's does: an errno
// (EIO) fails it, or ZPHSQLiteLogVFSReadEndsEarly ends it before its first
// byte as though the file ended there. nullptr for none (the default). The
// hook must outlive every read that may call it.
class ZPHSQLiteLogVFSReadHook {
public:
  virtual ~ZPHSQLiteLogVFSReadHook() = default;
  virtual int willRead(long long bytes) = 0;
};
constexpr int ZPHSQLiteLogVFSReadEndsEarly = -1;
void ZPHSQLiteLogVFSSetReadHook(ZPHSQLiteLogVFSReadHook* hook);

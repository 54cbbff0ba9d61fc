#pragma once

#include "store/graph/ZPHSQLiteLogVFS.h"

#include <atomic>

// The disk under every store while the object lives: its reads go through
// until `failure` is set, then fail as it says (see ZPHSQLiteLogVFSReadHook:
// an errno such as EIO, or ZPHSQLiteLogVFSReadEndsEarly), as a disk that
// died or was unplugged does.
class ZPHTestFailingDisk : public ZPHSQLiteLogVFSReadHook {
public:
  ZPHTestFailingDisk() { ZPHSQLiteLogVFSSetReadHook(this); }
  ~ZPHTestFailingDisk() override { ZPHSQLiteLogVFSSetReadHook(nullptr); }
  ZPHTestFailingDisk(const ZPHTestFailingDisk&) = delete;
  ZPHTestFailingDisk& operator=(const ZPHTestFailingDisk&) = delete;

  int willRead(long long) override
  {
    const int fails = failure.load();
    if (fails == 0 || goodReadsFirst.fetch_sub(1) > 0 || (everyOther.load() && ++reads % 2 == 1))
      return 0;
    ++failed;
    return fails;
  }

  std::atomic<int> failure{0};
  // Reads that still go through once `failure` is set, before it holds.
  std::atomic<long long> goodReadsFirst{0};
  // Only every other read fails: the disk answers some from a cache of its
  // own.
  std::atomic<bool> everyOther{false};
  // The reads that failed.
  std::atomic<int> failed{0};

private:
  std::atomic<long long> reads{0};
};

#pragma once

#include "platform/ZPHOperation.h"

#include <functional>

// Store-queue work that may wait for the store work the user waits for (a
// list's fetch, a change of the user's), which goes ahead of it
// (zph_storeWorkMayWaitForTheUser()): a refresh's bookkeeping blocks, which
// write what its savers reported (the feeds' counts), what its parsers
// found (the feeds' titles and addresses) and how the refreshes ended; what
// follows a change of the user's once it ran (the announcement of the read
// states it wrote, the counts it made invalid) and a selection's count
// invalidation; and the subscription list's automatic backup. Such work is queued behind the waiting savers (during a
// refresh one bookkeeping block of each kind again as soon as it ran), so a
// fetch that stayed behind it would wait for nearly every saver queued
// before it.
class ZPHDeferrableStoreOperation : public ZPHBlockOperation {
public:
  using ZPHBlockOperation::ZPHBlockOperation;
};

// Whether store work the user waits for may go ahead of `waiting`, an
// operation queued before it that has not started: a refresh's article
// savers (ZPHOperation::mayBeDroppedAtQuit()) and the deferrable work above.
bool zph_storeWorkMayWaitForTheUser(const ZPHOperation& waiting);

// Deferrable work on the store queue (with the handler after it, on the
// queue's thread), and work that runs on the main thread in queue order (as
// CBDataController::addMainThreadCoreDataQueueBlock(); with
// `ignoringTermination` also once the application has begun to quit).
// Through the shared application delegate: its data controller queues them
// as ZPHDeferrableStoreOperation; without one, the delegate's own block
// methods take them.
void zph_addDeferrableStoreBlock(std::function<void()> block, std::function<void()> completionHandler);
void zph_addDeferrableMainThreadStoreBlock(std::function<void()> block, bool ignoringTermination = false);

#pragma once

#include "platform/ZPHOperation.h"

#include <functional>

// The store-queue work of a refresh besides its article savers: the blocks
// that write what the savers reported (the feeds' counts), what the parsers
// found (the feeds' titles and addresses) and how the refreshes ended. Like
// the savers, such a block may wait for the store work the user waits for:
// a list's fetch and the user's changes go ahead of it
// (zph_storeWorkMayWaitForTheUser()). During a refresh one of each is
// queued again behind the savers as soon as it ran, so a fetch that stayed
// behind them would wait for nearly every saver queued before it.
class ZPHRefreshBookkeepingOperation : public ZPHBlockOperation {
public:
  using ZPHBlockOperation::ZPHBlockOperation;
};

// Whether store work the user waits for may go ahead of `waiting`, an
// operation queued before it that has not started: a refresh's article
// savers (ZPHOperation::mayBeDroppedAtQuit()) and its bookkeeping blocks.
bool zph_storeWorkMayWaitForTheUser(const ZPHOperation& waiting);

// A refresh's bookkeeping block on the store queue (with the handler after
// it, on the queue's thread), and one that runs on the main thread in queue
// order (as CBDataController::addMainThreadCoreDataQueueBlock()). Through the
// shared application delegate: its data controller queues them as
// ZPHRefreshBookkeepingOperation; without one, the delegate's own
// addCoreDataQueueBlock() and addMainThreadCoreDataQueueBlock() take them.
void zph_addRefreshBookkeepingBlock(std::function<void()> block, std::function<void()> completionHandler);
void zph_addMainThreadRefreshBookkeepingBlock(std::function<void()> block);

#pragma once

#include "store/CBDataController.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QThread>

#include <atomic>
#include <memory>

// Holds the store queue from inside: a block of its own runs there until
// the test lets it go (release(), or the hold goes), so that the work queued
// meanwhile waits behind it, in the order the queue gives it.
class ZPHTestStoreQueueHold {
public:
  explicit ZPHTestStoreQueueHold(CBDataController* data) : m_state(std::make_shared<State>())
  {
    data->addCoreDataQueueBlock(
        [state = m_state] {
          state->entered = true;
          while (!state->released.load()) QThread::msleep(5);
        },
        {});
  }
  ~ZPHTestStoreQueueHold() { release(); }
  ZPHTestStoreQueueHold(const ZPHTestStoreQueueHold&) = delete;
  ZPHTestStoreQueueHold& operator=(const ZPHTestStoreQueueHold&) = delete;

  // Whether the block runs: the queue is held.
  bool waitUntilHeld(int timeoutMs = 20000) const
  {
    return ZPHTestWaitUntil([state = m_state] { return state->entered.load(); }, timeoutMs);
  }
  void release() { m_state->released = true; }

private:
  struct State {
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
  };
  std::shared_ptr<State> m_state;
};

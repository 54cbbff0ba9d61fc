#pragma once

#include "platform/ZPHOperation.h"
#include "store/ZPHUserChanges.h"

#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>

class ZPHManagedObjectContext;

// Posted on the main thread when the store refused an undoable operation's
// change (now, or later while it waited for the disk): it was not made, and
// the step that would undo it has nothing to undo. No object.
extern const QString ZPHUndoableOperationRefusedNotification;  // "ZPHUndoableOperationRefusedNotification"

// A store-queue operation that the user can undo: it names itself for the
// Edit menu and builds the operation that undoes it. The application
// registers the inverse with its undo stack under the action name and then
// queues the operation (ZPHCoreApplicationDelegate::performUndoableOperation)
// ahead of the waiting work it may go ahead of (mayGoAheadOf(),
// CBDataController::addUndoableCoreDataQueueOperation()).
//
// Abstract: subclasses answer both members; the answers here are assertion
// failures that give nothing.
//
// Use it rather than another operation base only for a change the user made
// and may take back; it runs on the store queue like any other operation.
class ZPHUndoableOperation : public ZPHOperation {
public:
  // The name of the undo step ("Mark All As Read").
  virtual QString actionName() const;
  // A new operation that undoes this one.
  virtual std::shared_ptr<ZPHUndoableOperation> inverseOperation() const;
  // Whether, queued by the user, it may start before `waiting`, an
  // operation queued before it that has not started: a refresh's article
  // savers and other deferrable work (zph_storeWorkMayWaitForTheUser())
  // and work of a lower priority (recounts). Never another change of the
  // user's, nor anything else: the user's changes keep their order. Asked
  // with the queue's lock held (see ZPHOperationQueue::addOperationOvertaking()).
  virtual bool mayGoAheadOf(const ZPHOperation& waiting) const;

  // Any thread: whether the store refused the change (it was not made).
  bool wasRefused() const { return m_refused.load(); }
  // Marks it refused and posts ZPHUndoableOperationRefusedNotification.
  void noteRefused();
  // Any thread: the undoable operation running on this thread, if any.
  static ZPHUndoableOperation* running();

  void start() override;

protected:
  ZPHUndoableOperation() = default;

private:
  std::atomic<bool> m_refused{false};
};

// How a change of the user's on the store queue went.
using ZPHUsersChangeOutcome = ZPHUserChanges::Outcome;

// Runs `change` in the context of the user's changes (over any changes that
// wait for the disk there) and saves it: written, kept for a later write
// while the disk does not take it (shown as done), or refused by the store
// (undone). A refusal, now or while the change waits, marks the undoable
// operation running it refused (ZPHUndoableOperation::noteRefused()).
// Without a data controller, in a new temporary context of the delegate,
// whose failed save is let go of (answered Refused); nothing without a
// delegate. The mark, bookmark and favourite operations do their work this
// way on the store queue.
ZPHUsersChangeOutcome zph_changeUsersStoreAndSave(const std::function<void(ZPHManagedObjectContext*)>& change);

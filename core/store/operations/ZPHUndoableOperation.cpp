/*
 * Supplies the undoable-operation base and the helper that runs a user's change. start() publishes
 * the operation in a thread-local slot while it runs, so zph_changeUsersStoreAndSave can find it.
 * The helper ties a later refusal to it through a weak pointer, and noteRefused() flags the
 * operation once and notifies the main thread.
 */
#include "store/operations/ZPHUndoableOperation.h"

#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/CBCoreDataUtilities.h"
#include "store/ZPHDeferrableStoreWork.h"
#include "store/graph/ZPHManagedObjectContext.h"

const QString ZPHUndoableOperationRefusedNotification = QStringLiteral("ZPHUndoableOperationRefusedNotification");

namespace {

// The innermost undoable operation running on this thread; start() saves and restores the outer
// value, so nested runs unwind to the right one.
thread_local ZPHUndoableOperation* t_running = nullptr;

}  // namespace

QString ZPHUndoableOperation::actionName() const
{
  Q_ASSERT_X(false, Q_FUNC_INFO, "ZPHUndoableOperation subclass must override -actionName");
  return QString();
}

std::shared_ptr<ZPHUndoableOperation> ZPHUndoableOperation::inverseOperation() const
{
  Q_ASSERT_X(false, Q_FUNC_INFO, "ZPHUndoableOperation subclass must override -inverseOperation");
  return nullptr;
}

void ZPHUndoableOperation::noteRefused()
{
  // Only the first call posts; later calls, from any thread, find the flag already set and return.
  if (m_refused.exchange(true))
    return;
  ZPHNotificationCenter::defaultCenter().postOnMainThread(ZPHUndoableOperationRefusedNotification);
}

ZPHUndoableOperation* ZPHUndoableOperation::running() { return t_running; }

void ZPHUndoableOperation::start()
{
  ZPHUndoableOperation* outer = t_running;
  t_running = this;
  ZPHOperation::start();
  t_running = outer;
}

bool ZPHUndoableOperation::mayGoAheadOf(const ZPHOperation& waiting) const
{
  // True when the waiting work is deferrable, or when its priority is strictly lower; work of
  // equal or higher priority that is not deferrable keeps its place ahead.
  return zph_storeWorkMayWaitForTheUser(waiting) || waiting.queuePriority() < queuePriority();
}

ZPHUsersChangeOutcome zph_changeUsersStoreAndSave(const std::function<void(ZPHManagedObjectContext*)>& change)
{
  if (ZPHUserChanges* users = CBUsersChanges()) {
    // The operation hears of a refusal also once it has ended (its change
    // waited for the disk): while the undo stack holds it.
    std::function<void()> whenRefused;
    if (ZPHUndoableOperation* operation = ZPHUndoableOperation::running()) {
      // Weak, so the callback, which may run after the operation has ended, does not keep it
      // alive; if it is gone by then, lock fails and nothing is noted.
      whenRefused = [weak = std::weak_ptr<ZPHOperation>(operation->weak_from_this())] {
        if (const std::shared_ptr<ZPHOperation> refused = weak.lock())
          static_cast<ZPHUndoableOperation*>(refused.get())->noteRefused();
      };
    }
    ZPHUsersChangeOutcome outcome = ZPHUsersChangeOutcome::Written;
    users->perform(
        [&](ZPHManagedObjectContext* context) {
          change(context);
          // The save's outcome is carried out through the captured reference and answered after
          // perform returns.
          outcome = users->save();
        },
        whenRefused);
    return outcome;
  }
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  std::shared_ptr<ZPHManagedObjectContext> context = delegate ? delegate->temporaryManagedObjectContext() : nullptr;
  // With no delegate or no temporary context, nothing is changed and the change counts as refused.
  if (context == nullptr)
    return ZPHUsersChangeOutcome::Refused;
  change(context.get());
  return CBSaveManagedObjectContext(context.get()) ? ZPHUsersChangeOutcome::Written : ZPHUsersChangeOutcome::Refused;
}

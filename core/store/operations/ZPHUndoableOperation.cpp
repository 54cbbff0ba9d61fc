#include "store/operations/ZPHUndoableOperation.h"

#include "foundation/ZPHCoreApplicationDelegate.h"
#include "store/CBCoreDataUtilities.h"
#include "store/ZPHDeferrableStoreWork.h"
#include "store/graph/ZPHManagedObjectContext.h"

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

bool ZPHUndoableOperation::mayGoAheadOf(const ZPHOperation& waiting) const
{
  return zph_storeWorkMayWaitForTheUser(waiting) || waiting.queuePriority() < queuePriority();
}

ZPHUsersChangeOutcome zph_changeUsersStoreAndSave(const std::function<void(ZPHManagedObjectContext*)>& change)
{
  if (ZPHUserChanges* users = CBUsersChanges()) {
    ZPHUsersChangeOutcome outcome = ZPHUsersChangeOutcome::Written;
    users->perform([&](ZPHManagedObjectContext* context) {
      change(context);
      outcome = users->save();
    });
    return outcome;
  }
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  std::shared_ptr<ZPHManagedObjectContext> context = delegate ? delegate->temporaryManagedObjectContext() : nullptr;
  if (context == nullptr)
    return ZPHUsersChangeOutcome::Refused;
  change(context.get());
  return CBSaveManagedObjectContext(context.get()) ? ZPHUsersChangeOutcome::Written : ZPHUsersChangeOutcome::Refused;
}

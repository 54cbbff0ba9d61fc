#pragma once

#include "store/operations/ZPHUndoableStateOperation.h"

// Bookmarks articles or removes their bookmarks, in one save; each changed
// article is marked for sync and, once saved (or kept for a later write
// while the disk does not take it), announced
// (CBDataArticleFlaggedStatusDidChangeNotification); a change the store
// refused is not. "Bookmark" or "Unbookmark".
class ZPHMarkAsFlaggedOperation : public ZPHUndoableStateOperation {
public:
  using ZPHUndoableStateOperation::ZPHUndoableStateOperation;

  static std::shared_ptr<ZPHMarkAsFlaggedOperation> operationWithArticleManagedObjectIds(
      const QList<ZPHManagedObjectID>& managedObjectIds, bool targetState)
  {
    return std::make_shared<ZPHMarkAsFlaggedOperation>(managedObjectIds, targetState);
  }

  QString actionName() const override;
  std::shared_ptr<ZPHUndoableOperation> inverseOperation() const override;

protected:
  void main() override;
};

#pragma once

#include "store/operations/ZPHUndoableStateOperation.h"

// Marks articles read or unread one by one, in one save: each changed
// article is marked for sync and each of their feeds recounts; once saved (or kept for
// a later write while the disk does not take it) each is announced on the
// main thread (CBDataArticleReadStatusDidChangeNotification); a mark the
// store refused is not. "Mark As Read" or "Mark As Unread".
class ZPHMarkAsReadOperation : public ZPHUndoableStateOperation {
public:
  using ZPHUndoableStateOperation::ZPHUndoableStateOperation;

  static std::shared_ptr<ZPHMarkAsReadOperation> operationWithArticleManagedObjectIds(
      const QList<ZPHManagedObjectID>& managedObjectIds, bool targetState)
  {
    return std::make_shared<ZPHMarkAsReadOperation>(managedObjectIds, targetState);
  }

  QString actionName() const override;
  std::shared_ptr<ZPHUndoableOperation> inverseOperation() const override;

protected:
  void main() override;
};

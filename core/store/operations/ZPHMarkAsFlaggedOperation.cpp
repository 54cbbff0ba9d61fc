/*
 * Carries out a bookmark change on the store queue. main() sets each resolved article's flag
 * through changeEachArticle and collects the articles whose flag really changed. After the save,
 * it announces each of them unless the store refused the change. The inverse is the same class
 * with the opposite target state.
 */
#include "store/operations/ZPHMarkAsFlaggedOperation.h"

#include "store/entities/CBDataArticle.h"

#include <QtCore/QCoreApplication>

QString ZPHMarkAsFlaggedOperation::actionName() const
{
  return originalTargetState() ? QCoreApplication::translate("ZPHMarkAsFlaggedOperation", "Bookmark")
                               : QCoreApplication::translate("ZPHMarkAsFlaggedOperation", "Unbookmark");
}

std::shared_ptr<ZPHUndoableOperation> ZPHMarkAsFlaggedOperation::inverseOperation() const
{
  return std::make_shared<ZPHMarkAsFlaggedOperation>(managedObjectIds(), !targetState(), originalTargetState());
}

void ZPHMarkAsFlaggedOperation::main()
{
  const bool flagged = targetState();
  QList<ZPHManagedObjectID> changed;
  const ZPHUsersChangeOutcome outcome = changeEachArticle([flagged, &changed](CBDataArticle* article) {
    // An article whose flag did not change is neither marked for sync nor announced.
    if (!article->operation_only_setFlagged(flagged))
      return;
    article->setNeedsSync(true);
    changed.append(article->objectID());
  });
  if (outcome == ZPHUsersChangeOutcome::Refused)
    return;  // rolled back: not announced
  for (const ZPHManagedObjectID& articleID : std::as_const(changed))
    CBDataArticle::operation_only_announceFlaggedStatusChange(articleID, flagged);
}

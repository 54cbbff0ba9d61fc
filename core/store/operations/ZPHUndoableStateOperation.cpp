/*
 * Holds the article identifiers and the two states shared by the read and bookmark operations. It
 * also gives subclasses changeEachArticle, which resolves the identifiers in the user's-changes
 * context and applies a per-article change before one save.
 */
#include "store/operations/ZPHUndoableStateOperation.h"

#include "store/entities/CBDataArticle.h"
#include "store/graph/ZPHManagedObjectContext.h"

// Passing the target as the original too makes a first operation name itself by its own target.
ZPHUndoableStateOperation::ZPHUndoableStateOperation(const QList<ZPHManagedObjectID>& managedObjectIds,
                                                     bool targetState)
    : ZPHUndoableStateOperation(managedObjectIds, targetState, targetState)
{
}

ZPHUndoableStateOperation::ZPHUndoableStateOperation(const QList<ZPHManagedObjectID>& managedObjectIds,
                                                     bool targetState, bool originalTargetState)
    : m_managedObjectIds(managedObjectIds), m_targetState(targetState), m_originalTargetState(originalTargetState)
{
}

ZPHUsersChangeOutcome ZPHUndoableStateOperation::changeEachArticle(
    const std::function<void(CBDataArticle*)>& change) const
{
  return zph_changeUsersStoreAndSave([&](ZPHManagedObjectContext* context) {
    for (CBDataArticle* article : CBDataArticle::articlesWithManagedObjectIDs(m_managedObjectIds, context))
      change(article);
  });
}

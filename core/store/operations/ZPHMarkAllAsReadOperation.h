#pragma once

#include "store/operations/ZPHUndoableStateOperation.h"
#include "store/tree/ZPHTreeNodeRepresentedObjects.h"

#include <QtCore/QMutex>
#include <QtCore/QStringList>

// Marks many articles read or unread in one save
// (CBDataArticle::operation_only_markArticlesWithIDs, in the context of the
// user's changes: when the disk does not take it, the mark waits there,
// shown as done, and is written once the disk does): all marked for sync,
// the feeds' mark-all-read dates raised, one
// CBMultipleArticlesDidChangeReadStatusNotification. An article listed
// twice is marked once. "Mark All As Read" or "Mark All As Unread".
//
// A "Mark All As Read" of feeds and folders marks their feeds whole: its
// list is read on the main thread, but a refresh may save more of a feed's
// articles before the operation runs (a large save commits in slices, and
// the main thread lists what the slices before brought). So when it runs it
// also marks the feeds' stored unread articles that are no newer than the
// newest listed article of their feed (the date it sets), and its inverse
// marks those unread again as well.
class ZPHMarkAllAsReadOperation : public ZPHUndoableStateOperation {
public:
  using ZPHUndoableStateOperation::ZPHUndoableStateOperation;
  // `wholeFeedURLs`: the feeds it marks whole (see above; marking read
  // only). `alsoMarksFoundBy`: the operation whose articles found on the
  // store queue this one marks too (it has run by the time this one does).
  ZPHMarkAllAsReadOperation(const QList<ZPHManagedObjectID>& managedObjectIds, bool targetState,
                            bool originalTargetState, QStringList wholeFeedURLs,
                            std::shared_ptr<const ZPHMarkAllAsReadOperation> alsoMarksFoundBy);

  static std::shared_ptr<ZPHMarkAllAsReadOperation> operationWithArticleManagedObjectIds(
      const QList<ZPHManagedObjectID>& managedObjectIds, bool targetState)
  {
    return std::make_shared<ZPHMarkAllAsReadOperation>(managedObjectIds, targetState);
  }
  // Main thread: over the unread articles of the feeds, folders and other
  // objects of the source list (as they are now; the inverse marks the same
  // articles back). Marking read, the feeds given and those below the
  // folders given are marked whole.
  static std::shared_ptr<ZPHMarkAllAsReadOperation> operationWithTreeNodeRepresentedObjects(
      const QList<ZPHRepresentedObject>& objects, bool targetState);

  const QStringList& wholeFeedURLs() const { return m_wholeFeedURLs; }
  // The unlisted articles it found and marked when it ran (none before).
  QList<ZPHManagedObjectID> foundArticleIDs() const;

  QString actionName() const override;
  // Over the listed articles and those this one (or the mark it undoes or
  // does again) found when it ran.
  std::shared_ptr<ZPHUndoableOperation> inverseOperation() const override;
  // Not ahead of a waiting saver of a feed it marks whole: that saver's
  // articles come first, so that it finds them (and its inverse marks them
  // back), instead of their arriving read because of the date it set.
  bool mayGoAheadOf(const ZPHOperation& waiting) const override;

protected:
  void main() override;

private:
  QStringList m_wholeFeedURLs;
  std::shared_ptr<const ZPHMarkAllAsReadOperation> m_alsoMarksFoundBy;
  mutable QMutex m_foundMutex;
  QList<ZPHManagedObjectID> m_found;
};

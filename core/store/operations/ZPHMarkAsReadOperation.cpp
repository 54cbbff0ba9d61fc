#include "store/operations/ZPHMarkAsReadOperation.h"

#include "store/entities/CBDataArticle.h"
#include "store/entities/CBFeed.h"
#include "store/graph/ZPHManagedObjectContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

QString ZPHMarkAsReadOperation::actionName() const
{
  return originalTargetState() ? QCoreApplication::translate("ZPHMarkAsReadOperation", "Mark As Read")
                               : QCoreApplication::translate("ZPHMarkAsReadOperation", "Mark As Unread");
}

std::shared_ptr<ZPHUndoableOperation> ZPHMarkAsReadOperation::inverseOperation() const
{
  return std::make_shared<ZPHMarkAsReadOperation>(managedObjectIds(), !targetState(), originalTargetState());
}

void ZPHMarkAsReadOperation::main()
{
  const bool read = targetState();
  QList<ZPHManagedObjectID> changed;
  const ZPHUsersChangeOutcome outcome = zph_changeUsersStoreAndSave([&](ZPHManagedObjectContext* context) {
    QSet<QString> feedURLs;
    for (CBDataArticle* article : CBDataArticle::articlesWithManagedObjectIDs(managedObjectIds(), context)) {
      if (article->read() == read)
        continue;
      article->operation_only_markAsRead(read, false, false, false);
      if (article->read() != read)
        continue;  // no best link, no state
      article->setNeedsSync(true);
      changed.append(article->objectID());
      if (!article->feedURL().isEmpty())
        feedURLs.insert(article->feedURL());
    }
    // Each feed recounts once, with all its articles marked.
    for (CBFeed* feed : CBFeed::feedsWithURLs(QStringList(feedURLs.begin(), feedURLs.end()), context))
      feed->updateUnreadCount();
  });
  // Stored, or waiting for the disk (and shown meanwhile); a change the
  // store refused was rolled back and is not announced.
  if (outcome != ZPHUsersChangeOutcome::Refused)
    CBDataArticle::operation_only_announceReadStatusChanges(changed);
}

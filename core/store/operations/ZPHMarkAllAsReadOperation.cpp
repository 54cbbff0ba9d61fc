#include "store/operations/ZPHMarkAllAsReadOperation.h"

#include "platform/ZPHLog.h"
#include "store/ZPHFeedIngestionInterface.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataModel.h"
#include "store/graph/ZPHFetchRequest.h"
#include "store/graph/ZPHManagedObjectContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMutexLocker>
#include <QtCore/QSet>

namespace {

// The stored unread articles of the feeds that the list does not name and
// that are no newer than the newest listed article of their feed (the date
// the mark raises the feed's last mark-all-read to). A feed with no listed
// article has none.
QList<ZPHManagedObjectID> unlistedUnreadArticlesUpToTheListsDates(const QList<ZPHManagedObjectID>& listed,
                                                                  const QStringList& feedURLs,
                                                                  ZPHManagedObjectContext* context)
{
  const QStringList columns{CBDataArticleFeedURLKey, QStringLiteral("dateForDisplay")};
  enum Column { FeedURL, DateForDisplay };
  ZPHError error;
  const ZPHObjectIDsWithValues unread = context->executeFetchRequestForObjectIDsWithValues(
      ZPHFetchRequest(CBDataEntityNameArticle,
                      CBDataArticle::predicateForUnreadArticlesForFeedsWithURLs(feedURLs, context)),
      columns, &error);
  if (!error.isNull()) {
    qCWarning(zphStore) << "the unread articles of the feeds marked read could not be read:" << error.toString();
    return {};
  }

  QHash<QString, QDateTime> newestByFeed;
  const auto note = [&newestByFeed](const QString& feed, const QDateTime& date) {
    if (!date.isValid())
      return;
    const auto found = newestByFeed.find(feed);
    if (found == newestByFeed.end())
      newestByFeed.insert(feed, date);
    else if (date > *found)
      *found = date;
  };
  const QSet<ZPHManagedObjectID> listedSet(listed.cbegin(), listed.cend());
  QSet<ZPHManagedObjectID> listedAndUnread;
  for (qsizetype row = 0; row < unread.objectIDs.size(); ++row) {
    if (listedSet.contains(unread.objectIDs.at(row))) {
      listedAndUnread.insert(unread.objectIDs.at(row));
      note(unread.value(row, FeedURL).toString(), unread.value(row, DateForDisplay).toDateTime());
    }
  }
  // The listed ones that are read by now (or of other feeds) count for the
  // date as well.
  QVariantList others;
  for (const ZPHManagedObjectID& objectID : listed) {
    if (!listedAndUnread.contains(objectID))
      others.append(QVariant::fromValue(objectID));
  }
  if (!others.isEmpty()) {
    QVariantList feeds;
    for (const QString& feedURL : feedURLs) feeds.append(feedURL);
    const ZPHObjectIDsWithValues rest = context->executeFetchRequestForObjectIDsWithValues(
        ZPHFetchRequest(CBDataEntityNameArticle,
                        ZPHPredicate::andPredicate({ZPHPredicate::in(QStringLiteral("self"), others),
                                                    ZPHPredicate::in(CBDataArticleFeedURLKey, feeds)})),
        columns, &error);
    if (!error.isNull()) {
      qCWarning(zphStore) << "the articles marked read could not be read:" << error.toString();
      return {};
    }
    for (qsizetype row = 0; row < rest.objectIDs.size(); ++row)
      note(rest.value(row, FeedURL).toString(), rest.value(row, DateForDisplay).toDateTime());
  }

  QList<ZPHManagedObjectID> found;
  for (qsizetype row = 0; row < unread.objectIDs.size(); ++row) {
    if (listedSet.contains(unread.objectIDs.at(row)))
      continue;
    const QDateTime date = unread.value(row, DateForDisplay).toDateTime();
    const auto newest = newestByFeed.constFind(unread.value(row, FeedURL).toString());
    if (date.isValid() && newest != newestByFeed.constEnd() && date <= *newest)
      found.append(unread.objectIDs.at(row));
  }
  return found;
}

}  // namespace

ZPHMarkAllAsReadOperation::ZPHMarkAllAsReadOperation(const QList<ZPHManagedObjectID>& managedObjectIds,
                                                     bool targetState, bool originalTargetState,
                                                     QStringList wholeFeedURLs,
                                                     std::shared_ptr<const ZPHMarkAllAsReadOperation> alsoMarksFoundBy)
    : ZPHUndoableStateOperation(managedObjectIds, targetState, originalTargetState),
      m_wholeFeedURLs(targetState ? std::move(wholeFeedURLs) : QStringList()),
      m_alsoMarksFoundBy(std::move(alsoMarksFoundBy))
{
}

std::shared_ptr<ZPHMarkAllAsReadOperation> ZPHMarkAllAsReadOperation::operationWithTreeNodeRepresentedObjects(
    const QList<ZPHRepresentedObject>& objects, bool targetState)
{
  QStringList wholeFeedURLs;
  const QList<ZPHManagedObjectID> objectIDs =
      zph_managedObjectIDsOfUnreadArticlesInTreeNodeRepresentedObjects(objects, targetState ? &wholeFeedURLs : nullptr);
  return std::make_shared<ZPHMarkAllAsReadOperation>(objectIDs, targetState, targetState, std::move(wholeFeedURLs),
                                                     nullptr);
}

QList<ZPHManagedObjectID> ZPHMarkAllAsReadOperation::foundArticleIDs() const
{
  QMutexLocker locker(&m_foundMutex);
  return m_found;
}

QString ZPHMarkAllAsReadOperation::actionName() const
{
  return originalTargetState() ? QCoreApplication::translate("ZPHMarkAllAsReadOperation", "Mark All As Read")
                               : QCoreApplication::translate("ZPHMarkAllAsReadOperation", "Mark All As Unread");
}

std::shared_ptr<ZPHUndoableOperation> ZPHMarkAllAsReadOperation::inverseOperation() const
{
  // The one that finds articles is the first mark; its inverse and the
  // marks that do it again take what it found once it has run.
  std::shared_ptr<const ZPHMarkAllAsReadOperation> finder = m_alsoMarksFoundBy;
  if (!m_wholeFeedURLs.isEmpty())
    finder = std::static_pointer_cast<const ZPHMarkAllAsReadOperation>(weak_from_this().lock());
  return std::make_shared<ZPHMarkAllAsReadOperation>(managedObjectIds(), !targetState(), originalTargetState(),
                                                     QStringList(), std::move(finder));
}

bool ZPHMarkAllAsReadOperation::mayGoAheadOf(const ZPHOperation& waiting) const
{
  if (!ZPHUndoableStateOperation::mayGoAheadOf(waiting))
    return false;
  const auto* saver = dynamic_cast<const ZPHFeedArticlesSaving*>(&waiting);
  return saver == nullptr || !m_wholeFeedURLs.contains(saver->feedURL().toString(QUrl::FullyEncoded));
}

void ZPHMarkAllAsReadOperation::main()
{
  // A smart feed and a feed of the same selection may both name an article.
  QList<ZPHManagedObjectID> objectIDs;
  QSet<ZPHManagedObjectID> seen;
  const auto add = [&](const QList<ZPHManagedObjectID>& more) {
    for (const ZPHManagedObjectID& objectID : more) {
      if (!seen.contains(objectID)) {
        seen.insert(objectID);
        objectIDs.append(objectID);
      }
    }
  };
  add(managedObjectIds());
  if (m_alsoMarksFoundBy != nullptr)
    add(m_alsoMarksFoundBy->foundArticleIDs());

  // The states are written in the store directly: a "Mark All As Read" may
  // cover tens of thousands of articles, none of which needs loading.
  zph_changeUsersStoreAndSave([&](ZPHManagedObjectContext* context) {
    if (!m_wholeFeedURLs.isEmpty()) {
      const QList<ZPHManagedObjectID> found =
          unlistedUnreadArticlesUpToTheListsDates(objectIDs, m_wholeFeedURLs, context);
      {
        QMutexLocker locker(&m_foundMutex);
        m_found = found;
      }
      objectIDs.append(found);
    }
    CBDataArticle::operation_only_markArticlesWithIDs(objectIDs, targetState(), context);
  });
}

#include "store/operations/ZPHAccountCalculateUnreadCountsOperation.h"

#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHLog.h"
#include "platform/ZPHMainThread.h"
#include "store/CBDataController.h"
#include "store/ZPHUserChanges.h"
#include "store/accounts/CBDataAccount.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/graph/ZPHFetchRequest.h"
#include "store/graph/ZPHManagedObjectContext.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <exception>

ZPHAccountCalculateUnreadCountsOperation::ZPHAccountCalculateUnreadCountsOperation(QObject* delegate, Callback callback,
                                                                                   const QString& accountID,
                                                                                   quint64 generation)
    : ZPHTerminationCancelingOperation(delegate, std::move(callback)), m_accountID(accountID), m_generation(generation)
{
  setOperationType(OperationType);
}

QHash<QString, qint64> ZPHAccountCalculateUnreadCountsOperation::feedUnreadCounts(ZPHManagedObjectContext* context)
{
  return CBFeed::feedUnreadCountsWithMOC(context);
}

namespace {

// The store's counts (`counts`, by feed address) as they will be once the
// read states that wait in the context (the user's changes the disk did not
// take yet) are written.
void countWaitingReadStates(ZPHManagedObjectContext* context, QHash<QString, qint64>* counts)
{
  QList<CBDataArticle*> articles;
  QVariantList records;
  for (ZPHManagedObject* object : context->updatedObjects()) {
    auto* article = dynamic_cast<CBDataArticle*>(object);
    if (article == nullptr)
      continue;
    articles.append(article);
    const ZPHManagedObjectID record = article->metadataObjectID();
    if (!record.isNull() && !record.isTemporaryID())
      records.append(QVariant::fromValue(record));
  }
  if (articles.isEmpty())
    return;
  // The stored states of their records, read past the context's own changes.
  QHash<ZPHManagedObjectID, bool> storedRead;
  if (!records.isEmpty()) {
    ZPHManagedObjectContext reader(context->persistentStore(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    ZPHError error;
    const ZPHObjectIDsWithValues rows = reader.executeFetchRequestForObjectIDsWithValues(
        ZPHFetchRequest(CBDataEntityNameArticleMetadata, ZPHPredicate::in(QStringLiteral("self"), records)),
        {CBDataArticleReadKey}, &error);
    for (qsizetype row = 0; row < rows.objectIDs.size(); ++row)
      storedRead.insert(rows.objectIDs.at(row), rows.value(row, 0).toBool());
  }
  for (const CBDataArticle* article : std::as_const(articles)) {
    // An article without a stored record counts as unread.
    const ZPHManagedObjectID record = article->metadataObjectID();
    const bool linkChanged = article->changedValues().contains(CBDataArticleMetadataKey);
    const bool stored = !linkChanged && storedRead.value(record, false);
    if (article->read() != stored)
      (*counts)[article->feedURL()] += article->read() ? -1 : 1;
  }
}

}  // namespace

void ZPHAccountCalculateUnreadCountsOperation::main()
{
  if (isCancelled()) {
    CBOperation::main();
    return;
  }
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  CBDataController* controller = delegate ? delegate->dataController() : nullptr;
  if (controller == nullptr)
    return;
  CBDataAccount* account = m_accountID.isNull() ? controller->localAccount() : controller->accountWithID(m_accountID);
  Q_ASSERT_X(account != nullptr, Q_FUNC_INFO, "no data account for the recount");
  if (account == nullptr || account->lastUnreadCountOperationGeneration() != m_generation)
    return;

  try {
    // While the user's changes wait for the disk, the counts are those the
    // store will have once they are written: counted in their context, they
    // wait with them and show meanwhile (no write is tried for them).
    ZPHUserChanges* users = controller->userChanges();
    bool counted = false;
    if (users != nullptr && users->storeQueueChangesWait()) {
      users->perform([&](ZPHManagedObjectContext* context) {
        counted = countIn(context, true);
        if (counted)
          users->keepAndShow();
      });
    } else {
      std::shared_ptr<ZPHManagedObjectContext> context = delegate->temporaryManagedObjectContext();
      counted = context != nullptr && countIn(context.get(), false);
      if (counted)
        delegate->saveManagedObjectContext(context.get());
    }
    if (!counted)
      return;
  } catch (const std::exception& exception) {
    qCCritical(zphStore) << "Exception in unread count operation!" << exception.what();
    // Partial counts would look real: report nothing and count again.
    QPointer<CBDataAccount> guard(account);
    ZPHMainThread::async([guard] {
      if (guard)
        guard->updateUnreadCountsOnMainThread();
    });
    return;
  }
  CBOperation::main();
}

bool ZPHAccountCalculateUnreadCountsOperation::countIn(ZPHManagedObjectContext* context, bool waitingChanges)
{
  const QList<CBFolder*> folders = CBFolder::foldersWithMOC(context);
  if (isCancelled())
    return false;
  const QList<CBFeed*> feeds = CBFeed::feedsWithMOC(context);
  if (isCancelled())
    return false;
  QHash<QString, qint64> counts = feedUnreadCounts(context);
  if (waitingChanges)
    countWaitingReadStates(context, &counts);
  if (isCancelled())
    return false;

  quint64 total = 0;
  quint64 favorites = 0;
  for (CBFeed* feed : feeds) {
    const qint64 found = counts.value(feed->URL().toString(), counts.value(feed->url(), 0));
    const quint64 count = quint64(std::max<qint64>(found, 0));
    if (feed->unreadCount() != count)
      feed->setUnreadCount(count);
    if (!feed->unreadCountIsValid())
      feed->setUnreadCountIsValid(true);
    total += count;
    if (feed->favorite())
      favorites += count;
  }

  // Deepest folders first, so each sum reads children that are already right.
  auto depth = [](const CBFolder* folder) {
    int d = 0;
    for (const CBNode* n = folder->parent(); n != nullptr && d < 1000; n = n->parent()) ++d;
    return d;
  };
  QList<QPair<int, CBFolder*>> byDepth;
  for (CBFolder* folder : folders) byDepth.append({depth(folder), folder});
  std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& entry : byDepth) {
    if (!entry.second->unreadCountIsValid())
      entry.second->updateUnreadCount();
  }

  m_unreadCount.store(total);
  m_favoritesUnreadCount.store(favorites);
  return !isCancelled();
}

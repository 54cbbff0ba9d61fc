/*
 * Imports feeds into the store through its operation queue. A ZPHImportOperation holds the queue's
 * place; when started, it hops to the main thread, which gets a temporary private-queue context
 * and runs the import body there through a Run. The body reports progress and ends with one of the
 * finish calls. Those pass feed GUIDs back to the main thread, which refetches the feeds in the
 * main context a slice per event-loop turn, places them in the local account's tree, posts a
 * feeds-added notification and calls the completion. The flags m_finishRequested and m_completed
 * make each end happen once, and the queue is freed only after the temporary context has been
 * released.
 */
#include "subscriptions/ZPHImporter.h"

#include "foundation/CBString.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/FHLConcurrentOperation.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/CBDataController.h"
#include "store/ZPHCoreDataStack.h"
#include "store/accounts/CBDataAccount.h"
#include "store/entities/CBDataModel.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/graph/ZPHFetchRequest.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHPredicate.h"
#include "subscriptions/ZPHSubscriptionsLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QVariantList>

#include <algorithm>
#include <exception>

// This is the user-info key under which finishCompletion() posts the added feeds.
const QString ZPHFeedsKey = QStringLiteral("feeds");

// The import's place on the store queue: taken when the queue starts it,
// given back once the completion has run on the main thread.
class ZPHImportOperation final : public FHLConcurrentOperation {
public:
  // The operation keeps the importer alive from queueing until end(), even if the caller drops its
  // own reference.
  explicit ZPHImportOperation(std::shared_ptr<ZPHImporter> importer) : m_importer(std::move(importer)) {}

  // A cancelled operation still goes through the main thread, so the importer's completion runs
  // with the generic error before the queue is freed.
  void start() override
  {
    if (isFinished())
      return;
    markAsRunning();
    std::shared_ptr<ZPHImportOperation> self =
        std::static_pointer_cast<ZPHImportOperation>(std::shared_ptr<ZPHOperation>(shared_from_this()));
    std::shared_ptr<ZPHImporter> importer = m_importer;
    if (isCancelled()) {
      ZPHMainThread::async([self, importer] {
        importer->finishImportOnMainThreadWithError(ZPHImporter::genericImportError());
        self->end();
      });
      return;
    }
    // The operation stays running after start() returns; finishCompletion() ends it once the
    // import has completed.
    ZPHMainThread::async([self, importer] { importer->runImportOnMainThreadQueue(self); });
  }

  // Any thread: frees the queue.
  void end()
  {
    // Dropping the importer releases the operation's reference to it before the queue is told the
    // operation is complete.
    m_importer.reset();
    markAsComplete();
  }

private:
  std::shared_ptr<ZPHImporter> m_importer;
};

// One run of the work on the import queue. Whatever way the work ends, the
// import ends: when the run goes away (the work returned, threw, or was
// never started) without a finishing call, it ends it with the generic error.
struct ZPHImporter::Run {
  explicit Run(std::shared_ptr<ZPHImporter> importer) : importer(std::move(importer)) {}
  ~Run()
  {
    if (!importer->m_finishRequested.load()) {
      qCWarning(zphSubscriptions) << "an import ended without finishing; it ends with the generic error";
      importer->finishOnImportQueue(genericImportError(), {}, {});
    }
  }
  void work(ZPHManagedObjectContext* context)
  {
    // Exceptions from the import body are logged and swallowed. If no finish was requested before
    // one was thrown, the Run's destructor then ends the import with the generic error.
    try {
      importer->runImportOnImportQueueWithTemporaryImportMOC(context);
    } catch (const std::exception& exception) {
      qCCritical(zphSubscriptions).noquote()
          << QStringLiteral("Exception during import: %1.").arg(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
      qCCritical(zphSubscriptions) << "Exception during import.";
    }
  }
  std::shared_ptr<ZPHImporter> importer;
};

ZPHImporter::ZPHImporter() = default;
ZPHImporter::~ZPHImporter() = default;

// This is error code 0 in the Cocoa error domain, used whenever an import fails without a more
// specific error.
ZPHError ZPHImporter::genericImportError() { return ZPHError(ZPHCocoaErrorDomain, 0); }

// The address is stripped and trimmed, and feed-scheme URLs are turned into their web form. Empty
// or invalid text gives an empty string. User info is removed and dot segments are normalised
// before the fully encoded string is returned.
QString ZPHImporter::webFormOfAddress(const QString& address)
{
  // As the feed stubs read it: "<address>" stands for the address.
  QString text = cb_stringStrippedForItsURL(address.trimmed()).trimmed();
  if (CBURLIsFeedURL(text))
    text = CBURLWithFeedURL(text);
  if (text.isEmpty())
    return {};
  const QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid())
    return {};
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

// A negative stored value means no progress has been reported, or that the final 100 has already
// been handed out.
std::optional<double> ZPHImporter::progressValue() const
{
  const double value = m_progressValue.load();
  return value < 0 ? std::nullopt : std::optional<double>(value);
}

// This must run on the main thread, and only once per importer. Without a store, or during
// shutdown, the completion still arrives later with the generic error rather than being called
// before this returns.
void ZPHImporter::importWithCompletionHandler(CompletionHandler completionHandler, ProgressHandler progressHandler)
{
  ZPH_ASSERT_MAIN_THREAD();
  Q_ASSERT_X(!m_started, Q_FUNC_INFO, "an importer runs once");
  if (m_started)
    return;
  m_started = true;
  m_completionHandler = std::move(completionHandler);
  m_progressHandler = std::move(progressHandler);

  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  std::shared_ptr<ZPHImporter> self = shared_from_this();
  if (delegate == nullptr || delegate->dataController() == nullptr || delegate->appIsShuttingDown()) {
    qCWarning(zphSubscriptions) << "no store to import into";
    ZPHMainThread::async([self] { self->finishImportOnMainThreadWithError(genericImportError()); });
    return;
  }
  m_operation = std::make_shared<ZPHImportOperation>(self);
  delegate->addCoreDataQueueOperation(m_operation);
}

// The operation is stored again here, and finishCompletion() takes it to free the queue. Without a
// temporary context, the import completes at once with the generic error.
void ZPHImporter::runImportOnMainThreadQueue(const std::shared_ptr<ZPHImportOperation>& operation)
{
  ZPH_ASSERT_MAIN_THREAD();
  m_operation = operation;
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  m_context = delegate != nullptr ? delegate->temporaryManagedObjectContextOnPrivateQueue() : nullptr;
  if (m_context == nullptr) {
    qCWarning(zphSubscriptions) << "no context to import in";
    finishImportOnMainThreadWithError(genericImportError());
    return;
  }
  // The Run holds a strong reference, so the importer outlives the import body.
  auto run = std::make_shared<Run>(shared_from_this());
  ZPHManagedObjectContext* context = m_context.get();
  // The run goes with the block, run or not.
  m_context->performBlock([run, context]() mutable {
    run->work(context);
    // Resetting here makes the Run's destructor, and any fallback finish it makes, happen on the
    // import queue right after the work.
    run.reset();
  });
}

// Values are clamped to 0–100, and the compare-and-swap loop only ever raises the stored value.
// For example, stored 40 with a new 55 stores 55 and posts; a new 30 leaves 40 and returns. A
// first 0 replaces the negative start, and because previous stays negative after the swap, it
// still posts.
void ZPHImporter::reportProgressOnImportQueueWithProgressValue(double value)
{
  Q_ASSERT_X(!ZPHMainThread::isMainThread(), Q_FUNC_INFO, "progress is reported on the import queue");
  value = std::clamp(value, 0.0, 100.0);
  double previous = m_progressValue.load();
  while (value > previous && !m_progressValue.compare_exchange_weak(previous, value)) {
  }
  if (value <= previous && previous >= 0)
    return;
  // While a post is pending, further values only raise the stored number, and the pending post
  // hands out whatever is newest when it runs.
  if (m_progressPostPending.exchange(true))
    return;
  std::weak_ptr<ZPHImporter> weak = weak_from_this();
  ZPHMainThread::async([weak] {
    std::shared_ptr<ZPHImporter> self = weak.lock();
    if (self == nullptr)
      return;
    // The flag is cleared before the value is read, so a value stored after this point schedules a
    // new post.
    self->m_progressPostPending = false;
    if (self->m_completed || !self->m_progressHandler)
      return;
    const double newest = self->m_progressValue.load();
    // The final 100 belongs to the completion. A value that came while
    // the last post ran was handed out by it already.
    if (newest >= 0 && newest < 100.0 && newest > self->m_progressHandedOut) {
      self->m_progressHandedOut = newest;
      self->m_progressHandler(newest);
    }
  });
}

void ZPHImporter::finishImportSuccessfullyOnImportQueueWithImportedFeeds(const QList<CBFeed*>& imported,
                                                                         const QList<CBFeed*>& duplicates)
{
  finishOnImportQueue(ZPHError(), imported, duplicates);
}

// error must not be null because it is dereferenced on failure. `lost` names what the failed save
// loses, in the log. A damaged store is also handed to the application delegate, and false is
// returned either way.
bool ZPHImporter::saveImportContext(ZPHManagedObjectContext* context, ZPHError* error, const char* lost)
{
  if (context->save(error))
    return true;
  qCWarning(zphSubscriptions).noquote() << "the import could not be saved;" << lost << error->toString();
  if (ZPHObjectGraphErrorSaysStoreIsDamaged(*error)) {
    if (ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate())
      delegate->handleCoreDataFailureWithError(*error);
  }
  return false;
}

// A null error is replaced with the generic one, so this path never reports success.
void ZPHImporter::finishImportOnImportQueueWithError(const ZPHError& error, const QList<CBFeed*>& imported,
                                                     const QList<CBFeed*>& duplicates)
{
  finishOnImportQueue(error.isNull() ? genericImportError() : error, imported, duplicates);
}

// This is an empty hook, called on the import queue once per import, before the feeds are turned
// into GUIDs.
void ZPHImporter::importWillFinishOnImportQueue(const QList<CBFeed*>&, const QList<CBFeed*>&, const ZPHError&) {}

// Feeds cross to the main thread as GUIDs, which continueCompletion() refetches in the main
// context. Null feeds and empty GUIDs are dropped.
QStringList ZPHImporter::guidsOfFeeds(const QList<CBFeed*>& feeds)
{
  QStringList guids;
  guids.reserve(feeds.size());
  for (const CBFeed* feed : feeds) {
    if (feed != nullptr && !feed->guid().isEmpty())
      guids.append(feed->guid());
  }
  return guids;
}

void ZPHImporter::finishOnImportQueue(const ZPHError& error, const QList<CBFeed*>& imported,
                                      const QList<CBFeed*>& duplicates)
{
  // The first finish wins; later ones, including the Run's fallback, are logged and dropped.
  if (m_finishRequested.exchange(true)) {
    qCWarning(zphSubscriptions) << "an import finished twice; the second end is ignored";
    return;
  }
  importWillFinishOnImportQueue(imported, duplicates, error);
  const QStringList importedGUIDs = guidsOfFeeds(imported);
  const QStringList duplicateGUIDs = guidsOfFeeds(duplicates);
  std::shared_ptr<ZPHImporter> self = shared_from_this();
  ZPHMainThread::async([self, importedGUIDs, duplicateGUIDs, error] {
    self->completeImportOnMainThread(importedGUIDs, duplicateGUIDs, error);
  });
}

// Setting the flag keeps a Run that is still alive from finishing the import a second time.
void ZPHImporter::finishImportOnMainThreadWithError(const ZPHError& error)
{
  ZPH_ASSERT_MAIN_THREAD();
  m_finishRequested = true;
  completeImportOnMainThread({}, {}, error.isNull() ? genericImportError() : error);
}

void ZPHImporter::completeImportOnMainThread(const QStringList& importedGUIDs, const QStringList& duplicateGUIDs,
                                             const ZPHError& error)
{
  ZPH_ASSERT_MAIN_THREAD();
  // Several paths can reach this method, and only the first one completes the import.
  if (m_completed)
    return;
  m_completed = true;
  finishImportCommonOnMainThread();
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  ZPHManagedObjectContext* main = delegate != nullptr ? delegate->mainThreadManagedObjectContext() : nullptr;
  if (main != nullptr)
    delegate->saveManagedObjectContext(main);
  // The Completion object carries the fetch and placement positions across timer turns until
  // finishCompletion() runs.
  auto completion = std::make_shared<Completion>();
  completion->importedGUIDs = importedGUIDs;
  completion->duplicateGUIDs = duplicateGUIDs;
  completion->error = error;
  continueCompletion(completion);
}

// Each call does one step and reschedules itself. It fetches a slice of imported feeds, or else of
// duplicates. It then sorts the imported feeds into file order and adds the stored folders, then
// places a slice of feeds per turn, and finally sweeps child indices and finishes. For example,
// with a slice size of 100, 250 imported GUIDs take three fetching turns.
void ZPHImporter::continueCompletion(const std::shared_ptr<Completion>& completion)
{
  ZPH_ASSERT_MAIN_THREAD();
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  ZPHManagedObjectContext* main = delegate != nullptr ? delegate->mainThreadManagedObjectContext() : nullptr;
  // The feeds are fetched, then placed in the account's tree, a slice at a
  // time, one slice a turn of the event loop, so a large import keeps the
  // main thread answering.
  const auto fetchSlice = [main](const QStringList& guids, qsizetype* next, QList<CBFeed*>* into) {
    if (main == nullptr || *next >= guids.size())
      return true;
    const qsizetype count = std::min<qsizetype>(CompletionSliceSize, guids.size() - *next);
    into->append(CBFeed::feedsForGUIDs(guids.mid(*next, count), main));
    *next += count;
    return *next >= guids.size();
  };
  const auto continueLater = [this, completion] {
    // A timer, not a posted event: the window's own timers and input get
    // their turns in between.
    std::shared_ptr<ZPHImporter> self = shared_from_this();
    QTimer::singleShot(0, QCoreApplication::instance(), [self, completion] { self->continueCompletion(completion); });
  };
  // Because of the short-circuit, duplicates are fetched only after every imported slice has been
  // fetched.
  if (!fetchSlice(completion->importedGUIDs, &completion->nextImported, &completion->imported) ||
      !fetchSlice(completion->duplicateGUIDs, &completion->nextDuplicate, &completion->duplicates))
    return continueLater();

  QList<CBFeed*>& imported = completion->imported;
  if (imported.isEmpty())
    return finishCompletion(completion);
  CBDataAccount* account = CBDataAccount::localAccount();
  if (!completion->inFileOrder) {
    // The feeds in their file order: each folder's rows come in that order.
    QHash<QString, qsizetype> order;
    order.reserve(completion->importedGUIDs.size());
    for (qsizetype i = 0; i < completion->importedGUIDs.size(); ++i) order.insert(completion->importedGUIDs.at(i), i);
    QList<std::pair<qsizetype, CBFeed*>> ordered;
    ordered.reserve(imported.size());
    // Feeds were fetched by these GUIDs, so each should be found; a missing one would sort with
    // position 0.
    for (CBFeed* feed : std::as_const(imported)) ordered.append({order.value(feed->guid()), feed});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < ordered.size(); ++i) imported[i] = ordered.at(i).second;
    completion->inFileOrder = true;
    if (account == nullptr)
      return finishCompletion(completion);
    // The folders first, those left empty too, as a reload would show them.
    account->addStoredFolders();
    return continueLater();
  }
  if (account == nullptr)
    return finishCompletion(completion);
  // The ordering step above set inFileOrder and returned, so placement starts on a later turn with
  // nextPlaced at 0.
  const qsizetype count = std::min<qsizetype>(CompletionSliceSize, imported.size() - completion->nextPlaced);
  account->addStoredFeeds(imported.mid(completion->nextPlaced, count));
  completion->nextPlaced += count;
  if (completion->nextPlaced < imported.size())
    return continueLater();
  // The sweep runs once, after every slice has been placed.
  account->sweepChildIndicesOfAllRows();
  finishCompletion(completion);
}

// The EndOperation destructor runs as this method returns, after the notification and the
// completion, or while an exception unwinds.
void ZPHImporter::finishCompletion(const std::shared_ptr<Completion>& state)
{
  // Whatever happens below, the store queue goes on once this has run and
  // the import's context is gone. A context that holds every object of a
  // large import takes a while to go: that happens on a worker thread,
  // and the store queue waits for it (the data controller must outlive it).
  struct EndOperation {
    ZPHImporter* importer;
    ~EndOperation()
    {
      std::shared_ptr<ZPHManagedObjectContext> context = std::exchange(importer->m_context, nullptr);
      std::shared_ptr<ZPHImportOperation> operation = std::exchange(importer->m_operation, nullptr);
      // Without a context there is nothing slow to release, so the queue is freed straight away.
      if (context == nullptr) {
        if (operation != nullptr)
          operation->end();
        return;
      }
      QThreadPool::globalInstance()->start([context = std::move(context), operation = std::move(operation)]() mutable {
        context.reset();
        if (operation != nullptr)
          operation->end();
      });
    }
  } endOperation{this};
  std::shared_ptr<ZPHImporter> keepAlive = shared_from_this();

  QList<CBFeed*>& imported = state->imported;
  if (!imported.isEmpty()) {
    QVariantList feeds;
    feeds.reserve(imported.size());
    for (CBFeed* feed : std::as_const(imported))
      feeds.append(QVariant::fromValue(static_cast<ZPHManagedObject*>(feed)));
    // The notification's object is this importer's pointer, and the feeds travel as managed-object
    // variants under ZPHFeedsKey. Nothing is posted when no feeds were imported.
    ZPHNotificationCenter::defaultCenter().post(ZPHFeedsAddedNotification,
                                                QVariant::fromValue(static_cast<void*>(this)), {{ZPHFeedsKey, feeds}});
  }

  // Taking both handlers out ensures each runs at most once and releases what they captured.
  CompletionHandler completion = std::exchange(m_completionHandler, nullptr);
  ProgressHandler progress = std::exchange(m_progressHandler, nullptr);
  if (completion) {
    // The final 100 goes out only if some progress was ever recorded, and only when there is a
    // completion to follow it. Resetting the value to −1 makes any progress post still pending
    // skip it.
    if (m_progressValue.load() >= 0) {
      m_progressValue = -1.0;
      if (progress)
        progress(100.0);
    }
    completion(imported, state->duplicates, state->error);
  }
}

// The next free child index is cached per parent. The top level is counted once from a fetch of
// non-deleted nodes without a parent, and a folder is counted once from its non-deleted children;
// each is the highest childindex plus 1, or 0 if there are none. For example, children at 0, 3 and
// 5 make the first call return 6 and the next 7.
int ZPHImporter::proposedChildIndexForNextItemInFolderAndIncrement(CBFolder* folder, ZPHManagedObjectContext* context)
{
  if (folder == nullptr) {
    if (!m_nextTopLevelIndex.has_value()) {
      ZPHFetchRequest request(CBDataEntityNameNode, ZPHPredicate::equal(QStringLiteral("deleted"), 0) &&
                                                        ZPHPredicate::equal(QStringLiteral("parentguid"), QVariant()));
      ZPHError error;
      int next = 0;
      for (ZPHManagedObject* object : context->executeFetchRequest(request, &error)) {
        if (auto* node = dynamic_cast<CBNode*>(object))
          next = std::max(next, node->childindex() + 1);
      }
      m_nextTopLevelIndex = next;
    }
    return (*m_nextTopLevelIndex)++;
  }
  auto it = m_nextChildIndex.find(folder);
  if (it == m_nextChildIndex.end()) {
    int next = 0;
    for (const CBNode* child : folder->children()) {
      if (child != nullptr && !child->deleted())
        next = std::max(next, child->childindex() + 1);
    }
    it = m_nextChildIndex.insert(folder, next);
  }
  return (*it)++;
}

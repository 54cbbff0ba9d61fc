/*
 * Keeps the objects of one store per context, registered by identifier, and answers fetches from
 * SQLite while folding in this context's unsaved inserts, updates and deletes. Objects start as
 * faults from objectWithID and get their values through loadRow, one at a time in fulfillFault or
 * in bulk through loadObjects and registerRows. A fetch first asks pendingView which saved rows
 * unsaved changes could alter and which objects must be judged in memory; fetchIDs then leaves
 * those rows out of its SQL and merges the in-memory matches in by sort order. Other threads hand
 * over store changes through the locked inbox, which most entry points drain on the owning thread
 * before mergeChanges applies them.
 */
#include "store/graph/ZPHManagedObjectContext.h"

#include "platform/ZPHLog.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHOperation.h"
#include "platform/ZPHOperationQueue.h"
#include "store/graph/ZPHManagedObjectModel.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHQueryBuilder.h"
#include "store/graph/ZPHSQLiteConnection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtCore/QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

// The objects of a pending-change list that `keep` accepts.
template <typename Keep>
QList<ZPHManagedObject*> pendingObjects(const std::vector<ZPHManagedObject*>& list, Keep keep)
{
  // Keeps the list's order.
  QList<ZPHManagedObject*> objects;
  for (ZPHManagedObject* object : list) {
    if (keep(object))
      objects.append(object);
  }
  return objects;
}

}  // namespace

using namespace ZPHObjectGraphSQL;

// ------------------------------------------------------------------ context

namespace {
// Counts the mergeChanges calls running on this thread, nested ones included, so
// isMergingChanges() tells an observer whether it runs inside a merge; being per thread, contexts
// on other threads do not see it.
thread_local int t_mergeDepth = 0;
}  // namespace

ZPHManagedObjectContext::ZPHManagedObjectContext(ZPHPersistentStore* store, ConcurrencyType type)
    : m_store(store), m_type(type), m_thread(QThread::currentThread())
{
  Q_ASSERT_X(type != MainQueueConcurrencyType || QThread::currentThread() == QCoreApplication::instance()->thread(),
             Q_FUNC_INFO, "the main context is made on the main thread");
  // One operation at a time makes the queue act as this context's thread: blocks run in the order
  // they were added and never overlap.
  if (type == PrivateQueueConcurrencyType) {
    m_privateQueue = std::make_unique<ZPHOperationQueue>(QStringLiteral("com.fernhollow.zephlin.privateQueueContext"));
    m_privateQueue->setMaxConcurrentOperationCount(1);
  }
  // From here until the destructor the store knows this context.
  m_store->registerContext(this);
}

ZPHManagedObjectContext::~ZPHManagedObjectContext()
{
  // Queued blocks finish before the store forgets this context, so none runs while the context is
  // torn down.
  if (m_privateQueue)
    m_privateQueue->waitUntilAllOperationsAreFinished();
  m_store->unregisterContext(this);
}

bool ZPHManagedObjectContext::isOnOwningThread() const
{
  // A private-queue context belongs to its queue, not to a thread, because the queue's operations
  // may run on different threads.
  if (m_privateQueue)
    return ZPHOperationQueue::currentQueue() == m_privateQueue.get();
  return QThread::currentThread() == m_thread;
}

void ZPHManagedObjectContext::performBlockAndWait(const std::function<void()>& block)
{
  Q_ASSERT_X(m_privateQueue, Q_FUNC_INFO, "performBlockAndWait needs a private-queue context");
  // On its own queue the block runs inline: queuing it and waiting would never return, as the
  // queue runs one operation at a time.
  if (!m_privateQueue || isOnOwningThread()) {
    block();
    return;
  }
  // The block is taken by reference; the wait at the end keeps it alive until the operation has
  // run.
  auto operation = std::make_shared<ZPHBlockOperation>([this, &block] {
    block();
    // A save or merge of another thread may have queued changes meanwhile.
    drainInbox();
  });
  if (ZPHMainThread::isMainThread()) {
    // A save in the block merges into the main context on the main thread:
    // that merge (and any other work the block hands to the main thread) is
    // served while the main thread waits; nothing else of its event loop
    // runs meanwhile.
    operation->setCompletionBlock([] { ZPHMainThread::wakeWaiter(); });
    // The completion block wakes the waiting main thread so waitServingSync re-checks isFinished()
    // at once.
    m_privateQueue->addOperation(operation);
    ZPHMainThread::waitServingSync([&] { return operation->isFinished(); });
  } else {
    m_privateQueue->addOperation(operation);
  }
  // In both branches the call returns only after the operation, drain included, has finished.
  operation->waitUntilFinished();
}

void ZPHManagedObjectContext::performBlock(std::function<void()> block)
{
  Q_ASSERT_X(m_privateQueue, Q_FUNC_INFO, "performBlock needs a private-queue context");
  if (!m_privateQueue)
    return;
  // Unlike performBlockAndWait, nothing drains the inbox after the block.
  m_privateQueue->addOperation(std::make_shared<ZPHBlockOperation>(std::move(block)));
}

bool ZPHManagedObjectContext::isMergingChanges() { return t_mergeDepth > 0; }

void ZPHManagedObjectContext::enqueueChanges(const ZPHStoreChanges& changes)
{
  // Any thread may call this; the context merges nothing here, it only queues.
  QMutexLocker locker(&m_inboxMutex);
  m_inbox.append(changes);
}

void ZPHManagedObjectContext::drainInbox()
{
  QList<ZPHStoreChanges> pending;
  {
    QMutexLocker locker(&m_inboxMutex);
    if (m_inbox.isEmpty())
      return;
    // Swapped out under the lock and merged after it, so threads that enqueue meanwhile never wait
    // for a merge; what they queue waits for the next drain.
    pending.swap(m_inbox);
  }
  for (const ZPHStoreChanges& changes : std::as_const(pending)) mergeChanges(changes);
}

ZPHManagedObject* ZPHManagedObjectContext::makeObject(const ZPHEntityDescription* entity,
                                                      const ZPHManagedObjectID& objectID, bool inserted)
{
  // The entity's factory makes the subclass; without one the base class is used. Ownership passes
  // to m_registered below.
  std::unique_ptr<ZPHManagedObject> object(entity->factory() ? entity->factory()() : new ZPHManagedObject);
  object->m_context = this;
  object->m_entity = entity;
  object->m_objectID = objectID;
  // An inserted object starts with the entity's values for new objects; a saved one starts with
  // invalid slots that a load fills.
  if (inserted)
    object->m_values = entity->insertedValues();
  else
    object->m_values.resize(size_t(entity->propertyCount()));
  // One 64-bit word per 64 properties, rounded up: 64 properties take one word, 65 take two; all
  // bits start clear.
  object->m_changed.resize((entity->propertyCount() + 63) / 64);
  std::fill(object->m_changed.begin(), object->m_changed.end(), 0);
  ZPHManagedObject* raw = object.get();
  // Registering replaces, and so destroys, any object already held under the same identifier;
  // callers look the identifier up first.
  m_registered.insert_or_assign(objectID, std::move(object));
  return raw;
}

ZPHManagedObject* ZPHManagedObjectContext::insertNewObject(const QString& entityName)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  // Pending merges are applied before this context changes anything.
  drainInbox();
  const ZPHEntityDescription* entity = m_store->model()->entity(entityName);
  Q_ASSERT_X(entity && !entity->isAbstract(), Q_FUNC_INFO, "unknown or abstract entity");
  if (entity == nullptr || entity->isAbstract())
    return nullptr;
  // The object carries a temporary identifier until a save gives it a row.
  ZPHManagedObject* object = makeObject(entity, m_store->newTemporaryID(entity), true);
  object->m_inserted = true;
  // Insert order counts from 1 and keeps rising; the text indexes and insertedWithTexts use it to
  // tell which objects they have taken in and to sort.
  object->m_insertOrder = ++m_insertCount;
  m_inserted.push_back(object);
  // awakeFromInsert runs after the object is listed as inserted, so changes it makes count as part
  // of the insert and do not list it as updated.
  noteWillChange(object, InsertionMark);
  object->awakeFromInsert();
  return object;
}

// markChanged calls this once per saved object between saves, so the list holds each object once.
void ZPHManagedObjectContext::noteUpdated(ZPHManagedObject* object) { m_updated.push_back(object); }

void ZPHManagedObjectContext::deleteObject(ZPHManagedObject* object)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  Q_ASSERT_X(object == nullptr || object->m_context == this, Q_FUNC_INFO, "object of another context");
  if (object == nullptr || object->m_context != this)
    return;
  deleteObject(object, 0);
}

void ZPHManagedObjectContext::deleteObject(ZPHManagedObject* object, int depth)
{
  // Already deleted objects stop cycles of cascade rules; past 64 nested cascades nothing more is
  // deleted.
  if (object == nullptr || object->m_deleted || depth > 64)
    return;
  // The object's links are read below, so its values are loaded first.
  object->ensureLoaded();
  // The change record notes the deletion before the flag is set.
  noteWillChange(object, DeletionMark);
  object->m_deleted = true;
  m_deleted.push_back(object);
  const ZPHEntityDescription* entity = object->m_entity;
  // Relationships follow attributes in property order, so the indices from attributeCount() up to
  // propertyCount() are the relationships.
  for (int index = entity->attributeCount(); index < entity->propertyCount(); ++index) {
    const ZPHRelationshipDescription& relationship = entity->relationship(index);
    if (relationship.deleteRule == ZPHDeleteRule::NoAction)
      continue;
    const int inverse = entity->inverseIndex(index);
    const bool inverseToOne = !entity->destination(index)->relationship(inverse).toMany;
    QList<ZPHManagedObject*> related;
    // A to-many relationship is answered by a fetch for the objects whose inverse names this one.
    if (relationship.toMany) {
      related = objectsRelatedTo(object, index);
    } else if (ZPHManagedObject* target = object->relatedObject(index)) {
      related.append(target);
    }
    for (ZPHManagedObject* target : std::as_const(related)) {
      if (target->m_deleted)
        continue;
      // Under Cascade the related object is deleted in turn; under any other rule but NoAction,
      // which was skipped above, a to-one inverse is cleared, and only while it still names the
      // deleted object. A to-many inverse has no slot on the related object to clear.
      if (relationship.deleteRule == ZPHDeleteRule::Cascade) {
        deleteObject(target, depth + 1);
      } else if (inverseToOne && target->primitiveValue(inverse).value<ZPHManagedObjectID>() == object->m_objectID) {
        // The cleared link gets the same record, change bit and notification a setter would give
        // it, so the next save writes it.
        noteWillChange(target, inverse);
        target->m_values[size_t(inverse)] = QVariant();
        target->markChanged(inverse);
        target->notifyChange(target->m_entity->propertyName(inverse));
      }
    }
  }
}

ZPHManagedObject* ZPHManagedObjectContext::registeredObject(const ZPHManagedObjectID& objectID) const
{
  auto it = m_registered.find(objectID);
  return it == m_registered.end() ? nullptr : it->second.get();
}

bool ZPHManagedObjectContext::storeHasObjectWithID(const ZPHManagedObjectID& objectID)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  // Temporary identifiers have no row yet and identifiers of another store are not looked up, so
  // both answer false without a query.
  if (objectID.isNull() || objectID.isTemporaryID() || objectID.persistentStore() != m_store)
    return false;
  ZPHSQLiteConnection* db = m_store->connection();
  if (db == nullptr)
    return false;
  ZPHSQLiteStatement statement = db->prepare("SELECT 1 FROM " + objectID.entity()->quotedTableName() + " WHERE id = ?");
  if (!statement.isValid())
    return false;
  statement.bindInt64(1, objectID.rowID());
  return statement.step() == SQLITE_ROW;
}

const ZPHEntityDescription* ZPHManagedObjectContext::exactEntity(const ZPHManagedObjectID& objectID, bool* exists)
{
  // `*exists` turns false only when the query ran and found no row; a missing connection or a
  // failed statement leaves it true and answers the entity the identifier names.
  const ZPHEntityDescription* entity = objectID.entity();
  *exists = true;
  // Only entities that share a table with others store an entity code in `_entity`; for them the
  // row's code can name a subentity of the identifier's entity, and that subentity's factory must
  // make the object.
  if (!entity->hasHierarchy() || objectID.isTemporaryID())
    return entity;
  ZPHSQLiteConnection* db = m_store->connection();
  if (db == nullptr)
    return entity;
  ZPHSQLiteStatement statement =
      db->prepare("SELECT _entity FROM " + ZPHQuotedIdentifier(entity->tableName()) + " WHERE id = ?");
  if (!statement.isValid())
    return entity;
  statement.bindInt64(1, objectID.rowID());
  if (statement.step() != SQLITE_ROW) {
    *exists = false;
    return entity;
  }
  const ZPHEntityDescription* exact = m_store->model()->entityForCode(int(statement.columnInt64(0)));
  // A code no entity has, or one outside the identifier's hierarchy, falls back to the
  // identifier's own entity.
  return exact && exact->isKindOfEntity(entity->rootEntity()) ? exact : entity;
}

ZPHManagedObject* ZPHManagedObjectContext::objectWithID(const ZPHManagedObjectID& objectID)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  // A null identifier or one of another store answers null at once.
  if (objectID.isNull() || objectID.persistentStore() != m_store)
    return nullptr;
  if (ZPHManagedObject* object = registeredObject(objectID))
    return object;
  if (objectID.isTemporaryID())
    return nullptr;  // inserted in another context and never saved
  bool exists = true;
  const ZPHEntityDescription* entity = exactEntity(objectID, &exists);
  if (!exists)
    return nullptr;
  // The object is registered under an identifier that names the row's exact entity and starts as a
  // fault: its first read loads it through ensureLoaded and fulfillFault.
  ZPHManagedObject* object = makeObject(entity, ZPHManagedObjectID(m_store, entity, objectID.rowID()));
  object->m_fault = true;
  return object;
}

void ZPHManagedObjectContext::loadRow(ZPHManagedObject* object, ZPHSQLiteStatement& row, int firstColumn)
{
  const ZPHEntityDescription* entity = object->m_entity;
  // `firstColumn` is where the property columns start: column 0 holds the row id and, for a
  // hierarchy, column 1 the entity code, so it is 1 or 2.
  for (int i = 0; i < entity->propertyCount(); ++i) {
    const int position = entity->columnPosition(i);
    // A property without a column keeps its slot, except a to-one link stored on the other side,
    // which gets the unresolved marker and is looked up on first read.
    if (position < 0) {
      if (entity->isUnstoredToOne(i))
        object->m_values[size_t(i)] = ZPHManagedObject::unresolvedLink();
      continue;
    }
    const int column = firstColumn + position;
    QVariant& slot = object->m_values[size_t(i)];
    // SQL NULL becomes an invalid QVariant, which reads as no value or no link.
    if (row.isNull(column)) {
      slot = QVariant();
      continue;
    }
    if (entity->isRelationship(i)) {
      // A link column holds the related row's id; the identifier names the relationship's
      // destination entity, not the related row's exact subentity.
      slot = QVariant::fromValue(ZPHManagedObjectID(m_store, entity->destination(i), row.columnInt64(column)));
      continue;
    }
    slot = attributeValue(row, column, entity->attribute(i).type);
  }
  object->m_fault = false;
  // Shown values are laid over the loaded ones, so an object that loads late shows what was set
  // while it was a fault.
  if (!m_shownValues.isEmpty()) {
    const auto shown = m_shownValues.constFind(object->m_objectID);
    if (shown != m_shownValues.constEnd())
      showValues(object, shown.value());
  }
}

QStringList ZPHManagedObjectContext::showValues(ZPHManagedObject* object, const QVariantMap& values)
{
  // Unknown keys and properties this context changed are skipped; only keys whose slot really
  // changed are answered, so callers notify just those. The slots change without a change bit, so
  // shown values never appear in changedValues().
  QStringList shown;
  const ZPHEntityDescription* entity = object->m_entity;
  for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
    const int index = entity->indexOfProperty(value.key());
    if (index < 0 || object->isChanged(index))
      continue;
    QVariant& slot = object->m_values[size_t(index)];
    if (slot.isValid() == value.value().isValid() && slot == value.value())
      continue;
    slot = value.value();
    shown.append(value.key());
  }
  return shown;
}

// Two passes. The first re-faults every loaded, unchanged, saved object whose shown map was
// dropped or differs, so its stored values reload on next use; inserted or changed objects are
// skipped because a reload would lose their values. The second lays the new maps over loaded
// objects; faults take them in loadRow. For example, a loaded object shown with {title: "a"} and
// now {title: "b"} is re-faulted in the first pass, skipped in the second, and reported once.
void ZPHManagedObjectContext::setShownValues(const QHash<ZPHManagedObjectID, QVariantMap>& values)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  QList<ZPHManagedObjectID> updatedIDs;
  QSet<ZPHManagedObjectID> readAgain;
  // What is no longer shown (or shown otherwise) is read from the store
  // again, on next use.
  for (auto it = m_shownValues.constBegin(); it != m_shownValues.constEnd(); ++it) {
    const auto now = values.constFind(it.key());
    if (now != values.constEnd() && now.value() == it.value())
      continue;
    ZPHManagedObject* object = registeredObject(it.key());
    if (object == nullptr || object->m_fault || object->hasChanges() || object->m_objectID.isTemporaryID())
      continue;
    object->m_fault = true;
    // An empty key tells observers that every value may have changed.
    object->notifyChange(QString());
    updatedIDs.append(it.key());
    readAgain.insert(it.key());
  }
  m_shownValues = values;
  for (auto it = m_shownValues.constBegin(); it != m_shownValues.constEnd(); ++it) {
    ZPHManagedObject* object = registeredObject(it.key());
    if (object == nullptr || object->m_fault)
      continue;  // takes them when it loads
    const QStringList keys = showValues(object, it.value());
    for (const QString& key : keys) object->notifyChange(key);
    if (!keys.isEmpty() && !readAgain.contains(it.key()))
      updatedIDs.append(it.key());
  }
  // One signal reports every object whose values changed here, with no inserts or deletes.
  if (!updatedIDs.isEmpty())
    Q_EMIT objectsDidChange({}, updatedIDs, {});
}

void ZPHManagedObjectContext::fulfillFault(ZPHManagedObject* object)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  // Already loaded objects are left untouched.
  if (!object->m_fault)
    return;
  object->m_fault = false;  // also when the row is gone: the object then reads as defaults
  ZPHSQLiteConnection* db = m_store->connection();
  if (db == nullptr)
    return;
  const ZPHEntityDescription* entity = object->m_entity;
  // The column list starts with the row id and, for a hierarchy, the entity code, so loadRow
  // starts reading at column 2 or 1.
  ZPHSQLiteStatement row = db->prepare("SELECT " + entity->rowColumns() + " FROM " +
                                       ZPHQuotedIdentifier(entity->tableName()) + " t0 WHERE t0.id = ?");
  if (!row.isValid())
    return;
  row.bindInt64(1, object->m_objectID.rowID());
  if (row.step() != SQLITE_ROW) {
    qCWarning(zphStore) << "object" << object->m_objectID.URIRepresentation() << "is gone from the store";
    return;
  }
  loadRow(object, row, entity->hasHierarchy() ? 2 : 1);
}

// Looks for the row of the destination table whose inverse column holds this object's row id. The
// slot is cleared first, so a temporary object, a failed query or no such row leaves "no link" and
// later reads ask no more; with several such rows, the first SQLite returns wins.
void ZPHManagedObjectContext::resolveUnstoredLink(ZPHManagedObject* object, int relationshipIndex)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  QVariant& slot = object->m_values[size_t(relationshipIndex)];
  slot = QVariant();
  if (object->m_objectID.isTemporaryID())
    return;
  ZPHSQLiteConnection* db = m_store->connection();
  if (db == nullptr)
    return;
  const ZPHEntityDescription* entity = object->m_entity;
  const ZPHEntityDescription* destination = entity->destination(relationshipIndex);
  const int inverse = entity->inverseIndex(relationshipIndex);
  const bool hierarchy = destination->hasHierarchy();
  ZPHSQLiteStatement statement =
      db->prepare(QByteArray("SELECT id") + (hierarchy ? ", _entity" : "") + " FROM " + destination->quotedTableName() +
                  " WHERE " + destination->quotedColumn(inverse) + " = ? LIMIT 1");
  if (!statement.isValid())
    return;
  statement.bindInt64(1, object->m_objectID.rowID());
  if (statement.step() != SQLITE_ROW)
    return;
  // For a hierarchy the row's own entity code picks the identifier's entity; an unknown code
  // leaves the link empty.
  const ZPHEntityDescription* rowEntity =
      hierarchy ? m_store->model()->entityForCode(int(statement.columnInt64(1))) : destination;
  if (rowEntity != nullptr)
    slot = QVariant::fromValue(ZPHManagedObjectID(m_store, rowEntity, statement.columnInt64(0)));
}

// Unlike objectWithID, this checks that the row still exists and loads it at once. A loaded
// registered object answers directly; a fault, registered or new, is read now; a missing row
// unregisters the fault and answers null with ZPHObjectGraphObjectNotFoundError, as does an
// identifier objectWithID cannot place. A failing connection answers null with the error
// connection() reported, a failing statement with the connection's last error.
ZPHManagedObject* ZPHManagedObjectContext::existingObjectWithID(const ZPHManagedObjectID& objectID, ZPHError* error)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  drainInbox();
  ZPHManagedObject* object = registeredObject(objectID);
  if (object != nullptr && !object->m_fault)
    return object;
  if (object == nullptr)
    object = objectWithID(objectID);
  if (object != nullptr && object->m_fault) {
    ZPHSQLiteConnection* db = m_store->connection(error);
    if (db == nullptr)
      return nullptr;
    const ZPHEntityDescription* entity = object->m_entity;
    ZPHSQLiteStatement row = db->prepare("SELECT " + entity->rowColumns() + " FROM " +
                                         ZPHQuotedIdentifier(entity->tableName()) + " t0 WHERE t0.id = ?");
    if (!row.isValid()) {
      ZPHSetError(error, db->lastError());
      return nullptr;
    }
    row.bindInt64(1, objectID.rowID());
    if (row.step() == SQLITE_ROW) {
      loadRow(object, row, entity->hasHierarchy() ? 2 : 1);
      return object;
    }
    // The object leaves the registry but stays alive in m_forgotten, so pointers others hold still
    // reach it, now without a context.
    forget(object);
    object = nullptr;
  }
  if (object == nullptr) {
    ZPHSetError(error, ZPHObjectGraphError(ZPHObjectGraphObjectNotFoundError,
                                           QStringLiteral("The object is no longer in the store.")));
  }
  return object;
}

// Answers the loaded objects in the order of `objectIDs`, leaving out null and foreign identifiers
// and rows that are gone. When loading failed, faults are only left out, not forgotten, since a
// failure does not show that their rows are gone.
QList<ZPHManagedObject*> ZPHManagedObjectContext::existingObjectsWithIDs(const QList<ZPHManagedObjectID>& objectIDs)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  drainInbox();
  // Every saved object that is not loaded yet, in one statement per table.
  const bool loaded = loadObjects(objectIDs);
  QList<ZPHManagedObject*> objects;
  objects.reserve(objectIDs.size());
  for (const ZPHManagedObjectID& objectID : objectIDs) {
    if (objectID.isNull() || objectID.persistentStore() != m_store)
      continue;
    ZPHManagedObject* object = registeredObject(objectID);
    if (object == nullptr)
      continue;
    if (!object->m_fault) {
      objects.append(object);
    } else if (loaded) {
      forget(object);  // gone from the store
    }
  }
  return objects;
}

// Loads every saved, unloaded object of `objectIDs` with one statement per table: the row ids go
// in as one JSON array text, such as [4,9], that json_each unfolds. Rows that are not found
// register nothing. Answers false when the connection or any statement failed; the other tables
// are still loaded.
bool ZPHManagedObjectContext::loadObjects(const QList<ZPHManagedObjectID>& objectIDs)
{
  // Row -> the entity the identifier names, per table.
  QHash<const ZPHEntityDescription*, QHash<qint64, const ZPHEntityDescription*>> wanted;
  for (const ZPHManagedObjectID& objectID : objectIDs) {
    if (objectID.isNull() || objectID.isTemporaryID() || objectID.persistentStore() != m_store)
      continue;
    const ZPHManagedObject* object = registeredObject(objectID);
    if (object != nullptr && !object->m_fault)
      continue;
    // Grouped by root entity, as an entity and its subentities share one table; each row remembers
    // the entity a registered fault already has, else the identifier's.
    wanted[objectID.entity()->rootEntity()].insert(objectID.rowID(), object ? object->m_entity : objectID.entity());
  }
  if (wanted.isEmpty())
    return true;
  ZPHSQLiteConnection* db = m_store->connection();
  if (db == nullptr)
    return false;
  bool ok = true;
  for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
    const ZPHEntityDescription* root = it.key();
    QByteArray rows = "[";
    for (auto row = it.value().constBegin(); row != it.value().constEnd(); ++row) {
      if (rows.size() > 1)
        rows += ',';
      rows += QByteArray::number(row.key());
    }
    rows += ']';
    ZPHSQLiteStatement statement = db->prepare("SELECT " + root->rowColumns() + " FROM " + root->quotedTableName() +
                                               " t0 WHERE t0.id IN (SELECT value FROM json_each(?))");
    if (!statement.isValid()) {
      ok = false;
      continue;
    }
    statement.bindText(1, QString::fromLatin1(rows));
    // registerRows runs first, so a failure of an earlier table does not skip this one.
    ok = registerRows(statement, root, it.value(), nullptr) && ok;
  }
  if (!ok)
    qCWarning(zphStore) << "loading objects failed:" << db->lastError().toString();
  return ok;
}

// Each row's entity is the one `entityByRow` names for its id, else the root; for a hierarchy the
// row's own entity code wins when it belongs to the root's hierarchy. `onObject` sees each row's
// object after registration. The answer is true only when stepping ended with SQLITE_DONE.
bool ZPHManagedObjectContext::registerRows(ZPHSQLiteStatement& statement, const ZPHEntityDescription* root,
                                           const QHash<qint64, const ZPHEntityDescription*>& entityByRow,
                                           const std::function<void(ZPHManagedObject*)>& onObject)
{
  const bool hierarchy = root->hasHierarchy();
  const int firstColumn = hierarchy ? 2 : 1;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const qint64 rowID = statement.columnInt64(0);
    const ZPHEntityDescription* entity = entityByRow.value(rowID, root);
    if (hierarchy) {
      // As objectWithID() does: the row's own entity when it is one of the
      // table's.
      const ZPHEntityDescription* exact = m_store->model()->entityForCode(int(statement.columnInt64(1)));
      if (exact != nullptr && exact->isKindOfEntity(root))
        entity = exact;
    }
    ZPHManagedObject* object = registerFetched(entity, rowID, statement, firstColumn);
    if (onObject)
      onObject(object);
  }
  return rc == SQLITE_DONE;
}

ZPHManagedObject* ZPHManagedObjectContext::registerFetched(const ZPHEntityDescription* entity, qint64 rowID,
                                                           ZPHSQLiteStatement& row, int firstColumn)
{
  const ZPHManagedObjectID objectID(m_store, entity, rowID);
  // A registered object that is loaded keeps its memory values, unsaved changes included; only new
  // objects and faults take the row's values.
  ZPHManagedObject* object = registeredObject(objectID);
  if (object == nullptr) {
    object = makeObject(entity, objectID);
    loadRow(object, row, firstColumn);
  } else if (object->m_fault) {
    loadRow(object, row, firstColumn);
  }
  return object;
}

// Works out how unsaved changes bend the request's answer. With `active` false the store answers
// alone; with `everything` set every candidate is judged in memory; otherwise `rows` lists saved
// rows of the entity's table that the SQL must leave out, and `candidates` the objects to judge in
// memory instead. Answers false, with an error, only when a query or the connection failed.
bool ZPHManagedObjectContext::pendingView(const ZPHEntityDescription* entity, const ZPHFetchRequest& request,
                                          PendingView* view, ZPHError* error)
{
  view->active = false;
  // Without any unsaved change the store answers alone.
  if (m_inserted.empty() && m_updated.empty() && m_deleted.empty())
    return true;
  const ZPHEntityDescription* root = entity->rootEntity();

  // The relationships the request reads through: a change on their other
  // side may change what it finds.
  struct Hop {
    const ZPHEntityDescription* owner;
    int index;
  };
  std::vector<Hop> hops;
  QStringList keyPaths;
  collectKeyPaths(request.predicate, &keyPaths);
  for (const ZPHSortDescriptor& sort : request.sortDescriptors) keyPaths.append(sort.keyPath);
  for (const QString& keyPath : std::as_const(keyPaths)) {
    const QStringList parts = keyPath.split(u'.');
    // Attributes and unknown names are skipped: a changed attribute belongs to an object of the
    // entity's own table, which is judged below anyway.
    auto [owner, index] = findProperty(entity, parts[0]);
    if (owner == nullptr || !owner->isRelationship(index))
      continue;
    if (parts.size() == 1 && owner->isStored(index))
      continue;  // the link's own column
    if (parts.size() == 2) {
      auto [target, targetIndex] = findProperty(owner->destination(index), parts[1]);
      if (target != nullptr && target->isUnstoredToOne(targetIndex)) {
        view->active = true;  // two tables away: judge every object in memory
        view->everything = true;
        return true;
      }
    }
    // A hop remains for a one-segment link stored on the other side, or for a path that reads a
    // value of the related table.
    hops.push_back({owner, index});
  }

  // The unsaved objects of the tables the request reads, each once: an
  // object is listed as inserted or as updated, and again as deleted when
  // it was deleted since.
  QVarLengthArray<const ZPHEntityDescription*, 4> readRoots{root};
  for (const Hop& hop : hops) {
    const ZPHEntityDescription* destinationRoot = hop.owner->destination(hop.index)->rootEntity();
    if (!readRoots.contains(destinationRoot))
      readRoots.append(destinationRoot);
  }
  struct Pending {
    const std::vector<ZPHManagedObject*>* inserted;
    const std::vector<ZPHManagedObject*>* updated;
    std::vector<ZPHManagedObject*> deleted;  // the saved ones, unchanged before
    bool isEmpty() const { return inserted->empty() && updated->empty() && deleted.empty(); }
  };
  QVarLengthArray<Pending, 4> pendingByRoot;
  bool anyPending = false;
  for (const ZPHEntityDescription* readRoot : readRoots) {
    Pending pending{&pendingOfRoot(m_inserted, &m_insertedByRoot, readRoot),
                    &pendingOfRoot(m_updated, &m_updatedByRoot, readRoot),
                    {}};
    // An object that was inserted or updated before its deletion is already in one of those lists,
    // where its deleted flag keeps it from matching.
    for (ZPHManagedObject* object : pendingOfRoot(m_deleted, &m_deletedByRoot, readRoot)) {
      if (!object->m_inserted && !object->m_updated)
        pending.deleted.push_back(object);
    }
    anyPending = anyPending || !pending.isEmpty();
    pendingByRoot.append(std::move(pending));
  }
  if (!anyPending)
    return true;  // nothing unsaved that the request reads
  // Inserted, then updated, then deleted objects.
  const auto forEachPending = [](const Pending& pending, const auto& body) {
    for (ZPHManagedObject* object : *pending.inserted) body(object);
    for (ZPHManagedObject* object : *pending.updated) body(object);
    for (ZPHManagedObject* object : pending.deleted) body(object);
  };

  view->active = true;
  ZPHSQLiteConnection* db = m_store->connection(error);
  if (db == nullptr)
    return false;
  QSet<qint64> rows;  // saved rows of the table whose answer may differ
  const Pending& own = pendingByRoot[0];
  // Inserted objects are the temporary ones. Where every match holds one
  // of a few texts, only the objects that hold one are candidates.
  QString textKey;
  QList<QString> texts;
  // With more than 64 inserted objects in the table and a predicate whose matches must each hold
  // one of a few texts on one key, the text index picks the inserted candidates; with 64 or fewer
  // all of them are judged.
  constexpr size_t ScannedAtMost = 64;
  // A saved object's row is left out of the SQL and the object judged in memory later; an inserted
  // object that is not deleted and is of the requested entity or a subentity is a candidate at
  // once.
  const auto judge = [&](ZPHManagedObject* object) {
    if (!object->m_objectID.isTemporaryID())
      rows.insert(object->m_objectID.rowID());
    else if (!object->m_deleted && object->m_entity->isKindOfEntity(entity))
      view->candidates.push_back(object);
  };
  if (own.inserted->size() > ScannedAtMost && request.predicate.requiredTexts(&textKey, &texts)) {
    // Updated and deleted objects are judged in full; only inserted ones are narrowed.
    for (ZPHManagedObject* object : insertedWithTexts(root, textKey, texts)) judge(object);
    for (ZPHManagedObject* object : *own.updated) judge(object);
    for (ZPHManagedObject* object : own.deleted) judge(object);
  } else {
    forEachPending(own, judge);
  }
  // For each hop whose other table has unsaved objects, the rows of this table whose answer they
  // may alter are added to `rows`.
  for (const Hop& hop : hops) {
    const ZPHEntityDescription* destination = hop.owner->destination(hop.index);
    const qsizetype at = readRoots.indexOf(destination->rootEntity());
    // A hop to a table without unsaved objects cannot change the answer.
    if (at < 0 || pendingByRoot[at].isEmpty())
      continue;
    const Pending& pending = pendingByRoot[at];
    QSet<qint64> partners;
    // Partners are the saved rows among the other table's unsaved objects.
    forEachPending(pending, [&](ZPHManagedObject* object) {
      if (!object->m_objectID.isTemporaryID())
        partners.insert(object->m_objectID.rowID());
    });
    const int inverse = hop.owner->inverseIndex(hop.index);
    QByteArray sql;
    // The link is stored in this table: the rows that point at one of the changed partners.
    if (hop.owner->isStored(hop.index)) {
      sql = "SELECT id FROM " + root->quotedTableName() + " WHERE " + hop.owner->quotedColumn(hop.index) +
            " IN (SELECT value FROM json_each(?))";
    } else {
      // The link is stored in the partner's table: the rows that the partners' stored values point
      // at. With the memory values below this covers a moved link: a saved partner re-linked from
      // row 3 to row 5 gives 3 from the store and 5 from memory.
      sql = "SELECT " + destination->quotedColumn(inverse) + " FROM " + destination->quotedTableName() +
            " WHERE id IN (SELECT value FROM json_each(?)) AND " + destination->quotedColumn(inverse) + " IS NOT NULL";
      // And the partners the unsaved objects name now.
      forEachPending(pending, [&](ZPHManagedObject* object) {
        // Faults hold their stored values, which the query already covers; objects whose entity
        // lacks this link, or whose link leads to another table, are skipped.
        if (object->m_fault || !object->m_entity->isRelationship(inverse) ||
            object->m_entity->destination(inverse)->rootEntity() != root)
          return;
        const QVariant& link = object->m_values[size_t(inverse)];
        if (link.isValid() && link.typeId() == qMetaTypeId<ZPHManagedObjectID>()) {
          const ZPHManagedObjectID partner = link.value<ZPHManagedObjectID>();
          if (!partner.isNull() && !partner.isTemporaryID())
            rows.insert(partner.rowID());
        }
      });
    }
    // With only temporary partners there is nothing to ask the store; their memory links were
    // added above.
    if (partners.isEmpty())
      continue;
    ZPHSQLiteStatement statement = db->prepare(sql);
    // Any failing query fails the whole fetch.
    if (!statement.isValid())
      return ZPHSetError(error, db->lastError());
    statement.bindText(1, jsonRowList(partners));
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) rows.insert(statement.columnInt64(0));
    if (rc != SQLITE_DONE)
      return ZPHSetError(error, db->lastError());
  }
  if (rows.isEmpty() && view->candidates.empty()) {
    // Nothing unsaved can match or change a saved row's answer: the store
    // answers alone.
    view->active = false;
    return true;
  }
  // These rows are what fetchIDs leaves out of its statement with NOT IN.
  view->rows = rows;
  // The saved ones are judged by their values in memory.
  QList<ZPHManagedObjectID> objectIDs;
  objectIDs.reserve(rows.size());
  for (const qint64 row : std::as_const(rows)) {
    objectIDs.append(ZPHManagedObjectID(m_store, root, row));
    // Objects registered only for this judgement are remembered so releaseJudgedObjects can drop
    // them again.
    if (registeredObject(objectIDs.constLast()) == nullptr)
      view->loadedHere.push_back(objectIDs.constLast());
  }
  // Rows that are gone stay faults or unregistered and drop out below.
  loadObjects(objectIDs);
  for (const ZPHManagedObjectID& objectID : std::as_const(objectIDs)) {
    ZPHManagedObject* object = registeredObject(objectID);
    // Deleted objects, and objects of a sibling entity sharing the table, are not candidates; a
    // deleted saved row thus vanishes from the answer, since the SQL leaves it out too.
    if (object != nullptr && !object->m_fault && !object->m_deleted && object->m_entity->isKindOfEntity(entity))
      view->candidates.push_back(object);
  }
  return true;
}

// Keeps, per list, a map from root entity to that root's pending objects. When the list's epoch
// differs from the one the map was built at, the map starts again from the first entry; otherwise
// only entries added since the last call, from `consumed` on, are sorted in. A root without
// pending objects answers a shared empty vector.
const std::vector<ZPHManagedObject*>& ZPHManagedObjectContext::pendingOfRoot(const ZPHPendingList& list,
                                                                             PendingByRoot* index,
                                                                             const ZPHEntityDescription* root)
{
  if (index->epoch != list.epoch()) {
    index->objects.clear();
    index->consumed = 0;
    index->epoch = list.epoch();
  }
  for (; index->consumed < list.size(); ++index->consumed) {
    ZPHManagedObject* object = list[index->consumed];
    index->objects[object->m_entity->rootEntity()].push_back(object);
  }
  static const std::vector<ZPHManagedObject*> none;
  const auto found = index->objects.find(root);
  return found == index->objects.end() ? none : found->second;
}

// Caches per entity the index of `key` when it names a String attribute there, else -1, since
// subentities in one table may differ.
int ZPHManagedObjectContext::TextIndex::keyIndex(const ZPHEntityDescription* entity)
{
  auto found = indexOfKey.constFind(entity);
  if (found == indexOfKey.constEnd()) {
    const int index = entity->indexOfProperty(key);
    const bool text = entity->isAttribute(index) && entity->attribute(index).type == ZPHAttributeType::String;
    found = indexOfKey.insert(entity, text ? index : -1);
  }
  return found.value();
}

// Objects are filed by qHash of their text, so a lookup can also yield an object with another text
// of equal hash; the predicate judges each candidate later. Null and non-string values are not
// filed.
void ZPHManagedObjectContext::TextIndex::add(ZPHManagedObject* object, int index)
{
  const QVariant& value = object->m_values[size_t(index)];
  if (value.typeId() == QMetaType::QString && !value.isNull())
    objects.emplace(qHash(*static_cast<const QString*>(value.constData())), object);
}

// Files an inserted object's value at `index` in each index of its table that was built at the
// current epoch, has already taken this object in and keys on that property. Entries filed before
// are not removed; a stale entry at most adds a candidate that the predicate rejects.
void ZPHManagedObjectContext::noteInsertedText(ZPHManagedObject* object, int index)
{
  const ZPHEntityDescription* root = object->m_entity->rootEntity();
  for (TextIndex& texts : m_textIndexes) {
    // Objects not taken in yet are read as they are when they are.
    if (texts.root != root || texts.epoch != m_inserted.epoch() || object->m_insertOrder > texts.lastOrder)
      continue;
    if (texts.keyIndex(object->m_entity) == index)
      texts.add(object, index);
  }
}

// Answers the inserted objects of `root` whose `key` text hashes like one of `texts`. The index
// for (root, key) is made on first use, rebuilt when the inserted list's epoch moved, and
// otherwise only takes in objects inserted since the last call.
std::vector<ZPHManagedObject*> ZPHManagedObjectContext::insertedWithTexts(const ZPHEntityDescription* root,
                                                                          const QString& key,
                                                                          const QList<QString>& texts)
{
  const std::vector<ZPHManagedObject*>& inserted = pendingOfRoot(m_inserted, &m_insertedByRoot, root);
  auto index = std::find_if(m_textIndexes.begin(), m_textIndexes.end(),
                            [&](const TextIndex& candidate) { return candidate.root == root && candidate.key == key; });
  if (index == m_textIndexes.end()) {
    index = m_textIndexes.insert(m_textIndexes.end(), TextIndex());
    index->root = root;
    index->key = key;
  }
  if (index->epoch != m_inserted.epoch()) {
    index->objects.clear();
    index->consumed = 0;
    index->lastOrder = 0;
    index->epoch = m_inserted.epoch();
  }
  for (; index->consumed < inserted.size(); ++index->consumed) {
    ZPHManagedObject* object = inserted[index->consumed];
    const int keyIndex = index->keyIndex(object->m_entity);
    if (keyIndex >= 0)
      index->add(object, keyIndex);
    // lastOrder marks the newest object taken in, which noteInsertedText compares against.
    index->lastOrder = object->m_insertOrder;
  }
  std::vector<ZPHManagedObject*> found;
  for (const QString& text : texts) {
    const auto [from, to] = index->objects.equal_range(qHash(text));
    for (auto listed = from; listed != to; ++listed) found.push_back(listed->second);
  }
  const auto byOrder = [](const ZPHManagedObject* a, const ZPHManagedObject* b) {
    return a->m_insertOrder < b->m_insertOrder;
  };
  // Sorted by insert order, the inserted list's own order, and de-duplicated, since one object can
  // be listed under several texts or filed more than once.
  std::sort(found.begin(), found.end(), byOrder);
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void ZPHManagedObjectContext::releaseJudgedObjects(const PendingView& view, const QSet<ZPHManagedObjectID>& kept)
{
  // Objects loaded only to be judged, which no caller received and nobody
  // changed or observes, do not stay registered.
  for (const ZPHManagedObjectID& objectID : view.loadedHere) {
    if (kept.contains(objectID))
      continue;
    auto it = m_registered.find(objectID);
    // Erasing destroys the object; one that was changed or is observed stays registered.
    if (it != m_registered.end() && !it->second->hasChanges() && !it->second->m_observers)
      m_registered.erase(it);
  }
}

// With an active view the answer is built from the identifiers fetchIDs merges, then turned into
// objects, and objects registered only for judging and not answered are dropped again; otherwise
// one statement reads whole rows and registers them directly.
QList<ZPHManagedObject*> ZPHManagedObjectContext::executeFetchRequest(const ZPHFetchRequest& request, ZPHError* error)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  drainInbox();
  const ZPHEntityDescription* entity = m_store->model()->entity(request.entityName);
  if (entity == nullptr) {
    ZPHSetError(error, ZPHObjectGraphError(ZPHObjectGraphSQLiteError,
                                           QStringLiteral("No entity named %1.").arg(request.entityName)));
    return {};
  }
  PendingView view;
  if (!pendingView(entity, request, &view, error))
    return {};
  if (view.active) {
    ZPHError fetchError;
    const QList<ZPHManagedObjectID> objectIDs = fetchIDs(request, &view, &fetchError);
    if (!fetchError.isNull()) {
      ZPHSetError(error, fetchError);
      return {};
    }
    loadObjects(objectIDs);  // the faults among them, in one statement per table
    QList<ZPHManagedObject*> objects;
    for (const ZPHManagedObjectID& objectID : objectIDs) {
      if (ZPHManagedObject* object = objectWithID(objectID))
        objects.append(object);
    }
    releaseJudgedObjects(view, QSet<ZPHManagedObjectID>(objectIDs.begin(), objectIDs.end()));
    prefetchRelationships(objects, request.relationshipKeyPathsForPrefetching);
    return objects;
  }
  ZPHSQLiteConnection* db = m_store->connection(error);
  if (db == nullptr)
    return {};
  QueryBuilder builder(entity);
  if (!builder.build(request, true, error))
    return {};
  ZPHSQLiteStatement statement =
      db->prepare("SELECT " + entity->rowColumns() + builder.from() + builder.where() + builder.tail());
  if (!statement.isValid()) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  builder.bind(statement);
  const bool hierarchy = entity->hasHierarchy();
  const int firstColumn = hierarchy ? 2 : 1;
  QList<ZPHManagedObject*> objects;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const ZPHEntityDescription* rowEntity = entity;
    if (hierarchy) {
      rowEntity = m_store->model()->entityForCode(int(statement.columnInt64(1)));
      // Rows whose entity code names no entity are left out.
      if (rowEntity == nullptr)
        continue;
    }
    objects.append(registerFetched(rowEntity, statement.columnInt64(0), statement, firstColumn));
  }
  if (rc != SQLITE_DONE) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  // The statement is released before prefetching prepares statements of its own.
  statement = ZPHSQLiteStatement();
  prefetchRelationships(objects, request.relationshipKeyPathsForPrefetching);
  return objects;
}

// Prefetches to-one links named by single property names. Links this side stores have their
// targets loaded with one call to loadObjects; links the other side stores, still unresolved on
// saved objects, are found with one query per key path on the destination table by its inverse
// column. Faults, and objects whose entity lacks the relationship, are skipped; a to-many key path
// ends all prefetching with a warning.
void ZPHManagedObjectContext::prefetchRelationships(const QList<ZPHManagedObject*>& objects,
                                                    const QStringList& keyPaths)
{
  if (objects.isEmpty())
    return;
  for (const QString& keyPath : keyPaths) {
    // Links this side stores: the objects they name.
    QList<ZPHManagedObjectID> targets;
    // Links the other side stores: the rows that point at these objects.
    QHash<qint64, QList<ZPHManagedObject*>> holders;
    const ZPHEntityDescription* destination = nullptr;
    int inverse = -1;
    for (ZPHManagedObject* object : objects) {
      const ZPHEntityDescription* entity = object->m_entity;
      const int index = entity->indexOfProperty(keyPath);
      if (!entity->isRelationship(index) || object->m_fault)
        continue;  // (objects of a subentity without the relationship)
      if (entity->relationship(index).toMany) {
        qCWarning(zphStore) << "only to-one relationships prefetch, not" << keyPath << "of" << entity->name();
        return;
      }
      const QVariant& link = object->m_values[size_t(index)];
      if (entity->isStored(index)) {
        if (link.isValid())
          targets.append(link.value<ZPHManagedObjectID>());
      } else if (ZPHManagedObject::isUnresolvedLink(link) && !object->m_objectID.isTemporaryID()) {
        destination = entity->destination(index);
        inverse = entity->inverseIndex(index);
        holders[object->m_objectID.rowID()].append(object);
      }
    }
    if (!targets.isEmpty())
      loadObjects(targets);
    if (holders.isEmpty())
      continue;
    ZPHSQLiteConnection* db = m_store->connection();
    if (db == nullptr)
      return;
    const ZPHEntityDescription* root = destination->rootEntity();
    QByteArray rows = "[";
    for (auto it = holders.constBegin(); it != holders.constEnd(); ++it) {
      if (rows.size() > 1)
        rows += ',';
      rows += QByteArray::number(it.key());
    }
    rows += ']';
    const QByteArray inverseColumn = destination->quotedColumn(inverse);
    ZPHSQLiteStatement statement =
        db->prepare("SELECT " + root->rowColumns() + " FROM " + root->quotedTableName() + " t0 WHERE t0." +
                    inverseColumn + " IN (SELECT value FROM json_each(?))");
    if (!statement.isValid())
      continue;
    statement.bindText(1, QString::fromLatin1(rows));
    // The inverse link's column in the row layout: after the id and, for a hierarchy, the entity
    // code, at the inverse property's position.
    const int holderColumn = (root->hasHierarchy() ? 2 : 1) + destination->columnPosition(inverse);
    QHash<qint64, ZPHManagedObjectID> found;  // holder row -> the first row pointing at it, as a lookup finds
    const bool ok = registerRows(statement, root, {}, [&](ZPHManagedObject* object) {
      const qint64 holder = statement.columnInt64(holderColumn);
      if (!found.contains(holder))
        found.insert(holder, object->m_objectID);
    });
    if (!ok)
      continue;  // each link is looked up on use, as without prefetching
    for (auto it = holders.constBegin(); it != holders.constEnd(); ++it) {
      const auto target = found.constFind(it.key());
      for (ZPHManagedObject* object : it.value()) {
        const int index = object->m_entity->indexOfProperty(keyPath);
        QVariant& slot = object->m_values[size_t(index)];
        // Only slots still unresolved are written; a holder no row points at gets an invalid
        // QVariant, so its first read asks no more.
        if (ZPHManagedObject::isUnresolvedLink(slot))
          slot = target == found.constEnd() ? QVariant() : QVariant::fromValue(target.value());
      }
    }
  }
}

// Answers identifiers only, with unsaved changes folded in as in executeFetchRequest. For an
// unknown entity pendingView is skipped, and fetchIDs reports the error before it reads the view.
QList<ZPHManagedObjectID> ZPHManagedObjectContext::executeFetchRequestForObjectIDs(const ZPHFetchRequest& request,
                                                                                   ZPHError* error)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  drainInbox();
  const ZPHEntityDescription* entity = m_store->model()->entity(request.entityName);
  PendingView view;
  if (entity != nullptr && !pendingView(entity, request, &view, error))
    return {};
  const QList<ZPHManagedObjectID> objectIDs = fetchIDs(request, &view, error);
  // Callers receive no objects, so every object loaded only for judging may be dropped.
  releaseJudgedObjects(view, {});
  return objectIDs;
}

ZPHObjectIDsWithValues ZPHManagedObjectContext::executeFetchRequestForObjectIDsWithValues(
    const ZPHFetchRequest& request, const QStringList& keyPaths, ZPHError* error)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  drainInbox();
  ZPHObjectIDsWithValues result;
  // Values come row after row: row r's value k sits at r × valueCount + k, so with two key paths
  // the second row's first value is at 2.
  result.valueCount = int(keyPaths.size());
  const ZPHEntityDescription* entity = m_store->model()->entity(request.entityName);
  PendingView view;
  if (entity != nullptr && !pendingView(entity, request, &view, error))
    return result;
  ZPHError fetchError;
  result.objectIDs = fetchIDs(request, &view, &fetchError, keyPaths, &result.values);
  releaseJudgedObjects(view, {});
  if (!fetchError.isNull()) {
    ZPHSetError(error, fetchError);
    // On failure both lists are emptied so they never disagree in length.
    result.objectIDs.clear();
    result.values.clear();
  }
  return result;
}

// Answers matching identifiers and, when `values` is given, one value per key path per row.
// Without an active view the statement's rows are the answer; with one, the statement leaves out
// `view->rows` and its rows are merged with the candidates that match now; with `everything`,
// fetchIDsJudgingEverything answers.
QList<ZPHManagedObjectID> ZPHManagedObjectContext::fetchIDs(const ZPHFetchRequest& request, const PendingView* view,
                                                            ZPHError* error, const QStringList& valueKeyPaths,
                                                            QVariantList* values)
{
  const ZPHEntityDescription* entity = m_store->model()->entity(request.entityName);
  if (entity == nullptr) {
    ZPHSetError(error, ZPHObjectGraphError(ZPHObjectGraphSQLiteError,
                                           QStringLiteral("No entity named %1.").arg(request.entityName)));
    return {};
  }
  ZPHSQLiteConnection* db = m_store->connection(error);
  if (db == nullptr)
    return {};
  // The values of an object in memory, row after row (a link as the
  // related object's identifier, as the store gives it).
  const auto appendMemoryValues = [&](const ZPHManagedObject* object) {
    for (const QString& keyPath : valueKeyPaths) {
      QVariant value = object->valueForKeyPath(keyPath);
      if (value.typeId() == qMetaTypeId<ZPHManagedObject*>()) {
        const ZPHManagedObject* related = value.value<ZPHManagedObject*>();
        value = related != nullptr ? QVariant::fromValue(related->objectID()) : QVariant();
      }
      // A null value is stored as an invalid QVariant, the form NULL columns take from the store.
      values->append(value.isNull() ? QVariant() : value);
    }
  };
  if (view->active && view->everything) {
    QList<ZPHManagedObjectID> objectIDs = fetchIDsJudgingEverything(request, entity, error);
    if (values != nullptr) {
      for (const ZPHManagedObjectID& objectID : std::as_const(objectIDs)) {
        if (const ZPHManagedObject* object = objectWithID(objectID))
          appendMemoryValues(object);
      }
    }
    return objectIDs;
  }
  QueryBuilder builder(entity);
  if (!builder.build(request, true, error))
    return {};
  const bool hierarchy = entity->hasHierarchy();
  // Column layout: id, the entity code for a hierarchy, one column per value key path, and, when
  // the view is active, the sort columns last.
  QByteArray columns = QByteArray("SELECT t0.id") + (hierarchy ? ", t0._entity" : "");
  // The value columns come first, the sort values (for a merge) after them.
  // A value is an attribute, or a stored to-one link (the related object's
  // identifier; `linkTargets` holds the destination, else nullptr).
  QList<ZPHAttributeType> valueTypes;
  QList<const ZPHEntityDescription*> linkTargets;
  if (values != nullptr) {
    for (const QString& keyPath : valueKeyPaths) {
      QByteArray column;
      bool isRelationship = false;
      std::pair<const ZPHEntityDescription*, int> target{nullptr, -1};
      // Only attributes and links stored in a column can be read as values; anything else fails
      // the call with a key-path error.
      const bool resolved = builder.resolve(keyPath, &column, &isRelationship, nullptr, &target);
      const bool attribute =
          resolved && !isRelationship && target.first != nullptr && target.first->isAttribute(target.second);
      const bool link = resolved && isRelationship && target.first != nullptr && target.first->isStored(target.second);
      if (!attribute && !link) {
        ZPHSetError(error, keyPathError(entity->name(), keyPath));
        return {};
      }
      columns += ", " + column;
      // A link column is read as an Int64 row id and made into an identifier of the link's
      // destination below.
      valueTypes.append(attribute ? target.first->attribute(target.second).type : ZPHAttributeType::Int64);
      linkTargets.append(link ? target.first->destination(target.second) : nullptr);
    }
  }
  const int firstValueColumn = hierarchy ? 2 : 1;
  // With a hierarchy and two value key paths, values sit in columns 2 and 3 and sort values start
  // at 4.
  const int firstSortColumn = firstValueColumn + int(valueTypes.size());
  QByteArray where = builder.where();
  if (view->active) {
    // The store's answer without the rows that unsaved changes may alter
    // (their sort values come along), merged below with the objects in
    // memory that match now.
    for (const QByteArray& column : builder.sortColumns()) columns += ", " + column;
    where = builder.whereAnd("t0.id NOT IN (SELECT value FROM json_each(?))");
  }
  ZPHSQLiteStatement statement = db->prepare(columns + builder.from() + where + builder.tail());
  if (!statement.isValid()) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  builder.bind(statement);
  // The JSON list is bound after the builder's own parameters, as the NOT IN clause follows its
  // conditions.
  if (view->active)
    statement.bindText(builder.parameterCount() + 1, jsonRowList(view->rows));
  struct Found {
    ZPHManagedObjectID objectID;
    QVarLengthArray<QVariant, 2> sortValues;
  };
  std::vector<Found> stored;
  QVariantList storedValues;  // row after row, as `stored`
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const ZPHEntityDescription* rowEntity =
        hierarchy ? m_store->model()->entityForCode(int(statement.columnInt64(1))) : entity;
    // Rows whose entity code names no entity are left out, values included.
    if (rowEntity == nullptr)
      continue;
    Found found{ZPHManagedObjectID(m_store, rowEntity, statement.columnInt64(0)), {}};
    for (int i = 0; i < int(valueTypes.size()); ++i) {
      const int column = firstValueColumn + i;
      if (statement.isNull(column))
        storedValues.append(QVariant());
      else if (linkTargets[i] != nullptr)
        storedValues.append(
            QVariant::fromValue(ZPHManagedObjectID(m_store, linkTargets[i], statement.columnInt64(column))));
      else
        storedValues.append(attributeValue(statement, column, valueTypes[i]));
    }
    if (view->active) {
      for (qsizetype i = 0; i < request.sortDescriptors.size(); ++i)
        found.sortValues.append(statement.columnVariant(firstSortColumn + int(i)));
    }
    stored.push_back(std::move(found));
  }
  if (rc != SQLITE_DONE) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  statement = ZPHSQLiteStatement();
  QList<ZPHManagedObjectID> objectIDs;
  // Without unsaved changes that matter, the statement's order and values are the answer.
  if (!view->active) {
    objectIDs.reserve(qsizetype(stored.size()));
    for (const Found& found : stored) objectIDs.append(found.objectID);
    if (values != nullptr)
      *values = std::move(storedValues);
    return objectIDs;
  }

  QList<ZPHManagedObject*> matches;
  for (ZPHManagedObject* object : view->candidates) {
    // Candidates are judged by their current values; ones deleted since are left out.
    if (!object->m_deleted && request.predicate.evaluateWithObject(object))
      matches.append(object);
  }
  // Compares descriptor by descriptor; the first difference decides, negated for a descending one.
  const auto compare = [&](const auto& valuesOfA, const auto& valuesOfB) {
    for (qsizetype i = 0; i < request.sortDescriptors.size(); ++i) {
      const int c = ZPHCompareValues(valuesOfA(i), valuesOfB(i));
      if (c != 0)
        return request.sortDescriptors[i].ascending ? c : -c;
    }
    return 0;
  };
  const auto memoryValue = [&](const ZPHManagedObject* object) {
    return [&request, object](qsizetype i) {
      return ZPHComparableValue(object->valueForKeyPath(request.sortDescriptors[i].keyPath));
    };
  };
  if (!request.sortDescriptors.isEmpty()) {
    // Stable, so equal matches keep the candidates' order.
    std::stable_sort(matches.begin(), matches.end(), [&](const ZPHManagedObject* a, const ZPHManagedObject* b) {
      return compare(memoryValue(a), memoryValue(b)) < 0;
    });
  }
  // Merged by the sort (stored rows first among equals); without a sort,
  // the store's rows, then the objects in memory.
  const qsizetype limit = request.fetchLimit > 0 ? request.fetchLimit : std::numeric_limits<qsizetype>::max();
  size_t s = 0;
  qsizetype m = 0;
  // Merges the statement's rows, in the order it returned them, with the sorted matches until the
  // limit; ties go to the store. Ascending by one key, stored sort values 1 and 4 and matches with
  // 2 and 4 give 1, 2, 4 (stored), 4 (match). Without sort descriptors all stored rows come first.
  while (objectIDs.size() < limit && (s < stored.size() || m < matches.size())) {
    bool takeStored = m >= matches.size();
    if (!takeStored && s < stored.size()) {
      if (request.sortDescriptors.isEmpty()) {
        takeStored = true;
      } else {
        const Found& found = stored[s];
        const auto storedValue = [&found](qsizetype i) { return ZPHComparableValue(found.sortValues[i]); };
        takeStored = compare(storedValue, memoryValue(matches[m])) <= 0;
      }
    }
    if (takeStored) {
      if (values != nullptr) {
        // Stored row s's values start at s × the number of value columns.
        for (qsizetype i = 0; i < valueTypes.size(); ++i)
          values->append(storedValues.at(qsizetype(s) * valueTypes.size() + i));
      }
      objectIDs.append(stored[s++].objectID);
    } else {
      if (values != nullptr)
        appendMemoryValues(matches[m]);
      objectIDs.append(matches[m++]->m_objectID);
    }
  }
  return objectIDs;
}

// Answers every row the statement finds, judged again by its values in memory, plus inserted and
// updated objects that match now, sorted and cut to the limit here. A row still a fault after
// loading is kept as the store matched it.
QList<ZPHManagedObjectID> ZPHManagedObjectContext::fetchIDsJudgingEverything(const ZPHFetchRequest& request,
                                                                             const ZPHEntityDescription* entity,
                                                                             ZPHError* error)
{
  // Every candidate row of the store (the predicate's parts that SQL can
  // judge are not trusted here), judged by its values in memory.
  ZPHSQLiteConnection* db = m_store->connection(error);
  if (db == nullptr)
    return {};
  QueryBuilder builder(entity);
  if (!builder.build(request, false, error))
    return {};
  const bool hierarchy = entity->hasHierarchy();
  ZPHSQLiteStatement statement =
      db->prepare(QByteArray("SELECT t0.id") + (hierarchy ? ", t0._entity" : "") + builder.from() + builder.where());
  if (!statement.isValid()) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  builder.bind(statement);
  QList<ZPHManagedObjectID> objectIDs;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const ZPHEntityDescription* rowEntity =
        hierarchy ? m_store->model()->entityForCode(int(statement.columnInt64(1))) : entity;
    if (rowEntity != nullptr)
      objectIDs.append(ZPHManagedObjectID(m_store, rowEntity, statement.columnInt64(0)));
  }
  if (rc != SQLITE_DONE) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  statement = ZPHSQLiteStatement();
  // One statement per table loads the faults before they are judged.
  loadObjects(objectIDs);
  QList<ZPHManagedObject*> matches;
  QSet<ZPHManagedObject*> seen;
  for (const ZPHManagedObjectID& objectID : std::as_const(objectIDs)) {
    ZPHManagedObject* object = objectWithID(objectID);
    // Deleted objects and identifiers this context cannot place are left out.
    if (object == nullptr || object->m_deleted)
      continue;
    seen.insert(object);
    if (!object->m_fault && !request.predicate.evaluateWithObject(object))
      continue;
    matches.append(object);
  }
  // Unsaved objects the store did not list, of the entity or a subentity and not deleted, are
  // judged too; `seen` keeps each object once.
  auto consider = [&](ZPHManagedObject* object) {
    if (object->m_deleted || seen.contains(object) || !object->m_entity->isKindOfEntity(entity))
      return;
    seen.insert(object);
    if (request.predicate.evaluateWithObject(object))
      matches.append(object);
  };
  for (size_t i = 0; i < m_inserted.size(); ++i) consider(m_inserted[i]);
  for (size_t i = 0; i < m_updated.size(); ++i) consider(m_updated[i]);
  if (!request.sortDescriptors.isEmpty()) {
    std::stable_sort(matches.begin(), matches.end(), [&](const ZPHManagedObject* a, const ZPHManagedObject* b) {
      for (const ZPHSortDescriptor& sort : request.sortDescriptors) {
        const int c = ZPHCompareValues(ZPHComparableValue(a->valueForKeyPath(sort.keyPath)),
                                       ZPHComparableValue(b->valueForKeyPath(sort.keyPath)));
        if (c != 0)
          return sort.ascending ? c < 0 : c > 0;
      }
      return false;
    });
  }
  // The limit applies after sorting, so it keeps the first matches in sort order.
  if (request.fetchLimit > 0 && matches.size() > request.fetchLimit)
    matches.resize(request.fetchLimit);
  QList<ZPHManagedObjectID> result;
  result.reserve(matches.size());
  for (const ZPHManagedObject* object : std::as_const(matches)) result.append(object->m_objectID);
  return result;
}

// Counts matches with unsaved changes folded in. With `everything` the identifiers are fetched and
// counted; otherwise the store counts its rows minus `view.rows`, and each candidate that matches
// now adds one. For example 10 store rows plus one of three candidates matching counts 11, and a
// fetch limit of 5 answers 5. Answers -1 on failure.
qint64 ZPHManagedObjectContext::countForFetchRequest(const ZPHFetchRequest& request, ZPHError* error)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  drainInbox();
  const ZPHEntityDescription* entity = m_store->model()->entity(request.entityName);
  if (entity == nullptr) {
    ZPHSetError(error, ZPHObjectGraphError(ZPHObjectGraphSQLiteError,
                                           QStringLiteral("No entity named %1.").arg(request.entityName)));
    return -1;
  }
  PendingView view;
  if (!pendingView(entity, request, &view, error))
    return -1;
  if (view.active && view.everything) {
    ZPHError fetchError;
    const QList<ZPHManagedObjectID> objectIDs = fetchIDs(request, &view, &fetchError);
    if (!fetchError.isNull()) {
      ZPHSetError(error, fetchError);
      return -1;
    }
    return objectIDs.size();
  }
  ZPHSQLiteConnection* db = m_store->connection(error);
  if (db == nullptr)
    return -1;
  QueryBuilder builder(entity);
  if (!builder.build(request, false, error))
    return -1;
  // With unsaved changes: the store's rows that they cannot alter, counted
  // there, and the objects in memory that match now.
  const QByteArray where =
      view.active ? builder.whereAnd("t0.id NOT IN (SELECT value FROM json_each(?))") : builder.where();
  ZPHSQLiteStatement statement = db->prepare("SELECT count(*)" + builder.from() + where);
  if (!statement.isValid()) {
    ZPHSetError(error, db->lastError());
    return -1;
  }
  builder.bind(statement);
  if (view.active)
    statement.bindText(builder.parameterCount() + 1, jsonRowList(view.rows));
  if (statement.step() != SQLITE_ROW) {
    ZPHSetError(error, db->lastError());
    return -1;
  }
  qint64 count = statement.columnInt64(0);
  for (const ZPHManagedObject* object : view.candidates) {
    if (!object->m_deleted && request.predicate.evaluateWithObject(object))
      ++count;
  }
  statement = ZPHSQLiteStatement();
  releaseJudgedObjects(view, {});
  return request.fetchLimit > 0 ? std::min<qint64>(count, request.fetchLimit) : count;
}

// Counts rows per value of `keyPath` as the store holds them; this context's unsaved changes are
// not folded in. A link's value comes back as an identifier of its destination, for a two-segment
// path the destination of the second hop. A NULL group stays an invalid QVariant.
QList<QPair<QVariant, qint64>> ZPHManagedObjectContext::countsGroupedByKeyPath(const ZPHFetchRequest& request,
                                                                               const QString& keyPath, ZPHError* error)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  drainInbox();
  const ZPHEntityDescription* entity = m_store->model()->entity(request.entityName);
  ZPHSQLiteConnection* db = entity ? m_store->connection(error) : nullptr;
  if (db == nullptr) {
    // Without an entity the call fails with a key-path error; a failed connection leaves the error
    // connection() reported.
    if (entity == nullptr)
      ZPHSetError(error, keyPathError(request.entityName, keyPath));
    return {};
  }
  QueryBuilder builder(entity);
  QByteArray column;
  bool isRelationship = false;
  if (!builder.resolve(keyPath, &column, &isRelationship)) {
    ZPHSetError(error, keyPathError(entity->name(), keyPath));
    return {};
  }
  if (!builder.build(request, false, error))
    return {};
  ZPHSQLiteStatement statement =
      db->prepare("SELECT " + column + ", count(*)" + builder.from() + builder.where() + " GROUP BY " + column);
  if (!statement.isValid()) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  builder.bind(statement);
  QList<QPair<QVariant, qint64>> counts;
  const ZPHEntityDescription* destination = nullptr;
  if (isRelationship) {
    const QStringList parts = keyPath.split(u'.');
    auto [owner, index] = findProperty(entity, parts[0]);
    if (parts.size() == 2) {
      auto [target, targetIndex] = findProperty(owner->destination(index), parts[1]);
      destination = target->destination(targetIndex);
    } else {
      destination = owner->destination(index);
    }
  }
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    QVariant key = statement.columnVariant(0);
    if (destination != nullptr && key.isValid())
      key = QVariant::fromValue(ZPHManagedObjectID(m_store, destination, key.toLongLong()));
    counts.append({key, statement.columnInt64(1)});
  }
  if (rc != SQLITE_DONE) {
    ZPHSetError(error, db->lastError());
    return {};
  }
  return counts;
}

// A to-many relationship is answered as a fetch for the destination objects whose inverse equals
// this object's identifier, so unsaved links count as well.
QList<ZPHManagedObject*> ZPHManagedObjectContext::objectsRelatedTo(const ZPHManagedObject* object,
                                                                   int relationshipIndex)
{
  const ZPHEntityDescription* entity = object->m_entity;
  const ZPHEntityDescription* destination = entity->destination(relationshipIndex);
  const QString inverseName = destination->propertyName(entity->inverseIndex(relationshipIndex));
  ZPHFetchRequest request(destination->name(),
                          ZPHPredicate::equal(inverseName, QVariant::fromValue(object->m_objectID)));
  return executeFetchRequest(request);
}

bool ZPHManagedObjectContext::hasChanges() const
{
  // Any entry in the three lists counts, even an object inserted and deleted again before a save.
  return !m_inserted.empty() || !m_updated.empty() || !m_deleted.empty();
}

QList<ZPHManagedObject*> ZPHManagedObjectContext::insertedObjects() const
{
  // Inserted objects deleted again are not reported as inserted.
  return pendingObjects(m_inserted, [](const ZPHManagedObject* object) { return !object->m_deleted; });
}

QList<ZPHManagedObject*> ZPHManagedObjectContext::updatedObjects() const
{
  // isUpdated leaves out inserted and deleted objects.
  return pendingObjects(m_updated, [](const ZPHManagedObject* object) { return object->isUpdated(); });
}

QList<ZPHManagedObject*> ZPHManagedObjectContext::deletedObjects() const
{
  // Deleted objects that were never saved are not reported as deleted.
  return pendingObjects(m_deleted, [](const ZPHManagedObject* object) { return !object->m_inserted; });
}

// Removes the object from the pending lists and the registry but keeps it alive in m_forgotten
// until reset(), so pointers others hold still reach it; with no context it reads its current
// slots and no longer loads.
void ZPHManagedObjectContext::forget(ZPHManagedObject* object)
{
  auto erase = [object](ZPHPendingList& list) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
  };
  erase(m_inserted);
  erase(m_updated);
  erase(m_deleted);
  auto node = m_registered.extract(object->m_objectID);
  object->m_context = nullptr;
  // A fault without a context could never load, so it is marked loaded.
  object->m_fault = false;
  if (!node.empty())
    m_forgotten.push_back(std::move(node.mapped()));
}

// Drops every pending change, index and registered or forgotten object; the objects are destroyed
// here, so pointers to them must not be used afterwards.
void ZPHManagedObjectContext::reset()
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  {
    // Cleared under its lock, as other threads may still enqueue.
    QMutexLocker locker(&m_inboxMutex);
    m_inbox.clear();
  }
  m_inserted.clear();
  m_updated.clear();
  m_deleted.clear();
  m_insertedByRoot = {};
  m_updatedByRoot = {};
  m_deletedByRoot = {};
  m_textIndexes.clear();
  endChangeRecords();
  m_registered.clear();
  m_forgotten.clear();
}

void ZPHManagedObjectContext::rollback()
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  // Copied first, since the lists are cleared before these objects are handled.
  const std::vector<ZPHManagedObject*> inserted(m_inserted.begin(), m_inserted.end());
  std::vector<ZPHManagedObject*> saved;
  QSet<const ZPHManagedObject*> seen;
  // Saved objects that were updated or deleted, each once even when in both lists.
  for (const ZPHPendingList* list : {&m_updated, &m_deleted}) {
    for (ZPHManagedObject* object : *list) {
      if (!object->m_inserted && !seen.contains(object)) {
        seen.insert(object);
        saved.push_back(object);
      }
    }
  }
  m_inserted.clear();
  m_updated.clear();
  m_deleted.clear();
  endChangeRecords();
  QList<ZPHManagedObjectID> updatedIDs;
  QList<ZPHManagedObjectID> deletedIDs;
  for (ZPHManagedObject* object : saved) {
    // clearChanges resets the change bits and the inserted and updated flags; the object is then
    // re-faulted so it reads its stored values again.
    object->clearChanges();
    object->m_deleted = false;
    object->m_fault = true;  // the stored values, on next use
    updatedIDs.append(object->m_objectID);
    object->notifyChange(QString());
  }
  // Inserted objects are marked deleted and forgotten, so isLive() is false for them from now on.
  for (ZPHManagedObject* object : inserted) {
    object->m_deleted = true;
    deletedIDs.append(object->m_objectID);
    forget(object);
    object->notifyChange(QString());
  }
  if (!updatedIDs.isEmpty() || !deletedIDs.isEmpty())
    Q_EMIT objectsDidChange({}, updatedIDs, deletedIDs);
}

// Like reset(), but the registered and forgotten objects are destroyed on a pool thread after this
// context no longer holds them; without a global pool it is a plain reset().
void ZPHManagedObjectContext::resetDestroyingObjectsInBackground()
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool == nullptr) {
    reset();
    return;
  }
  struct Objects {
    decltype(m_registered) registered;
    decltype(m_forgotten) forgotten;
  };
  auto objects = std::make_shared<Objects>();
  // Swapped out before reset(), so reset() finds empty maps and destroys nothing on this thread.
  objects->registered.swap(m_registered);
  objects->forgotten.swap(m_forgotten);
  reset();
  pool->start([objects = std::move(objects)]() mutable { objects.reset(); });
}

void ZPHManagedObjectContext::refreshObject(ZPHManagedObject* object)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  // Only saved objects of this context without unsaved changes are re-faulted; their next read
  // loads the stored values.
  if (object == nullptr || object->m_context != this || object->hasChanges() || object->m_objectID.isTemporaryID())
    return;
  object->m_fault = true;
}

// Applies another context's saved changes. Deleted objects are forgotten first and their delete
// rules applied to unsaved links; then values of updated objects are merged, where this context's
// changed values and shown values win. Faults are skipped, as they read the new values when they
// load. One signal reports inserts, updates and deletes.
void ZPHManagedObjectContext::mergeChanges(const ZPHStoreChanges& changes)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  ++t_mergeDepth;
  // Decrements on every way out of the function, exceptions included.
  struct Leave {
    ~Leave() { --t_mergeDepth; }
  } leave;
  QList<ZPHManagedObjectID> updatedIDs;
  QList<ZPHManagedObjectID> deletedIDs;
  // Each deleted object this context holds is forgotten and notified with an empty key.
  for (const ZPHManagedObjectID& objectID : changes.deleted) {
    if (ZPHManagedObject* object = registeredObject(objectID)) {
      forget(object);
      object->notifyChange(QString());
      deletedIDs.append(objectID);
    }
  }
  if (!changes.deleted.isEmpty())
    applyDeleteRulesOfMergedDeletions(changes.deleted, &updatedIDs);
  const auto mergeValues = [&](const ZPHManagedObjectID& objectID, const QVariantMap& values) {
    ZPHManagedObject* object = registeredObject(objectID);
    if (object == nullptr || object->m_fault)
      return;  // a fault reads the new values when it loads
    const ZPHEntityDescription* entity = object->m_entity;
    bool changed = false;
    const QVariantMap* shown = nullptr;
    if (!m_shownValues.isEmpty()) {
      const auto found = m_shownValues.constFind(objectID);
      shown = found != m_shownValues.constEnd() ? &found.value() : nullptr;
    }
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
      const int index = entity->indexOfProperty(value.key());
      // This context's own value wins, and so does a value it shows.
      if (index < 0 || object->isChanged(index) || (shown != nullptr && shown->contains(value.key())))
        continue;
      QVariant& slot = object->m_values[size_t(index)];
      // Equal values, validity included, neither notify nor report the object.
      if (slot.isValid() == value.value().isValid() && slot == value.value())
        continue;
      slot = value.value();
      changed = true;
      object->notifyChange(value.key());
    }
    if (changed)
      updatedIDs.append(objectID);
  };
  for (auto it = changes.updated.constBegin(); it != changes.updated.constEnd(); ++it)
    mergeValues(it.key(), it.value());
  // updatedAlike gives one map of values to many objects at once.
  for (const auto& [objectIDs, values] : changes.updatedAlike) {
    for (const ZPHManagedObjectID& objectID : objectIDs) mergeValues(objectID, values);
  }
  if (!updatedIDs.isEmpty() || !deletedIDs.isEmpty() || !changes.inserted.isEmpty())
    Q_EMIT objectsDidChange(changes.inserted, updatedIDs, deletedIDs);
}

void ZPHManagedObjectContext::applyDeleteRulesOfMergedDeletions(const QList<ZPHManagedObjectID>& deleted,
                                                                QList<ZPHManagedObjectID>* updatedIDs)
{
  // The store applied the delete rules to the rows it holds; this
  // context's unsaved links to the deleted objects get them here, or the
  // next save would write links to rows that are gone. A link is cleared
  // (nullify, and no action: the store would clear it too); an unsaved
  // insert that the deleted object's cascade rule takes along is deleted.
  QSet<ZPHManagedObjectID> gone(deleted.begin(), deleted.end());
  // Copied, because markChanged below can append to the updated list while it is scanned.
  std::vector<ZPHManagedObject*> pending;
  pending.reserve(m_inserted.size() + m_updated.size());
  for (ZPHManagedObject* object : std::as_const(m_inserted)) pending.push_back(object);
  for (ZPHManagedObject* object : std::as_const(m_updated)) pending.push_back(object);
  std::vector<ZPHManagedObject*> cascaded;
  for (ZPHManagedObject* object : pending) {
    if (object->m_deleted || object->m_context != this)
      continue;
    const ZPHEntityDescription* entity = object->m_entity;
    bool changed = false;
    for (int i = entity->attributeCount(); i < entity->propertyCount(); ++i) {
      if (entity->relationship(i).toMany)
        continue;
      // Saved objects write only the links they changed.
      if (!object->m_inserted && !object->isChanged(i))
        continue;
      QVariant& link = object->m_values[size_t(i)];
      if (!link.isValid() || link.typeId() != qMetaTypeId<ZPHManagedObjectID>())
        continue;
      const ZPHManagedObjectID target = link.value<ZPHManagedObjectID>();
      if (target.isNull() || !gone.contains(target))
        continue;
      const ZPHRelationshipDescription& rule = entity->destination(i)->relationship(entity->inverseIndex(i));
      // An unsaved insert whose link leads to a deleted object with a cascade rule is deleted
      // itself, and its other links are left as they are.
      if (object->m_inserted && rule.deleteRule == ZPHDeleteRule::Cascade) {
        cascaded.push_back(object);
        break;
      }
      link = QVariant();
      // markChanged lists a saved object as updated, so the next save writes the cleared link.
      object->markChanged(i);
      object->notifyChange(entity->propertyName(i));
      changed = true;
    }
    if (changed && !object->m_inserted)
      updatedIDs->append(object->m_objectID);
  }
  // Cascades run after the scan, so deleteObject cannot change the lists being scanned; it skips
  // objects already deleted.
  for (ZPHManagedObject* object : cascaded) deleteObject(object, 0);
}

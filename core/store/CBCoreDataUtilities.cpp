/*
 * Helpers for the object graph: cached equality predicates, fetch and insert shortcuts, and a save
 * that decides what happens when the store refuses. CBSaveManagedObjectContext() saves in a loop
 * and sorts each failure by its error. A damaged store is logged. A disk error keeps the changes
 * and tells ZPHUserChanges. The program's own context is let go. A single refused change record is
 * undone and the rest saved again. Otherwise the whole context is rolled back. Undone changes are
 * named through objectsToName() and namesOfObjects() and handed to the application delegate. The
 * predicate cache is made by CBCoreDataUtilitiesStartup(), which each cached-predicate lookup
 * calls first.
 */
#include "store/CBCoreDataUtilities.h"

#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHLog.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/CBDataController.h"
#include "store/ZPHUserChanges.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/entities/CBNode.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHObjectGraphErrors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QSet>

#include <algorithm>

// Name of the variable in every cached equality predicate; each fetch binds the wanted value to
// it.
const QString CBDataGenericSubstitionKey = QStringLiteral("VALUE");
const QString CBContextKeepsUnsavedChangesKey = QStringLiteral("CBContextKeepsUnsavedChanges");
const QString CBUndoneChangesKey = QStringLiteral("undoneChanges");
const QString CBUndoneChangeCountKey = QStringLiteral("undoneChangeCount");
const QString CBUsersChangesKey = QStringLiteral("usersChanges");
const QString CBUsersChangesUndoneNotification = QStringLiteral("CBUsersChangesUndoneNotification");
const QString CBRestoredNodesKey = QStringLiteral("restoredNodes");

namespace {

// Equality predicates by attribute name, shared by all threads under its own mutex.
struct PredicateCache {
  QMutex mutex;
  QHash<QString, ZPHPredicate> predicates;
};

// A reference to the pointer, so that startup can set it; the cache is allocated once and never
// freed.
PredicateCache*& predicateCache()
{
  static PredicateCache* cache = nullptr;
  return cache;
}

// Guards only the creation of the cache.
QMutex& startupMutex()
{
  static QMutex mutex;
  return mutex;
}

// The entity name and the object's URI, for log overviews.
QString objectDescription(const ZPHManagedObject* object)
{
  return QStringLiteral("<%1: %2>").arg(object->entity()->name(), object->objectID().URIRepresentation().toString());
}

// The keys a change of its articles brings along to a node (its counts,
// its last mark-all-read date): not a change of the node's own.
const QSet<QString>& countKeys()
{
  // Changing these keys on a site or folder alone does not get it named.
  static const QSet<QString> keys{CBFeedUnreadCountKey, QStringLiteral("unreadCountIsValid"),
                                  QStringLiteral("markAllAsReadLastArticleDate")};
  return keys;
}

bool onlyCountKeys(const QStringList& keys)
{
  // all_of is true for an empty list, so a node updated with no changed keys also goes unnamed.
  return std::all_of(keys.begin(), keys.end(), [](const QString& key) { return countKeys().contains(key); });
}

// The objects of a change that the alert names: every new and deleted one,
// and the changed ones but nodes whose counts alone changed; the sites and
// folders first. Where sites or folders are deleted, the articles deleted
// with them go unnamed.
QList<ZPHManagedObject*> objectsToName(const QList<ZPHManagedObject*>& inserted,
                                       const QList<std::pair<ZPHManagedObject*, QStringList>>& updated,
                                       const QList<ZPHManagedObject*>& deleted)
{
  // Nodes are the sites and folders; a dynamic_cast tells them from articles and other objects.
  const auto isNode = [](const ZPHManagedObject* object) { return dynamic_cast<const CBNode*>(object) != nullptr; };
  // One deleted node is enough to leave every deleted non-node unnamed.
  const bool nodesDeleted = std::any_of(deleted.begin(), deleted.end(), isNode);
  QList<ZPHManagedObject*> nodes;
  QList<ZPHManagedObject*> others;
  for (ZPHManagedObject* object : inserted) (isNode(object) ? nodes : others).append(object);
  // Updated non-nodes are always named. A node is named when it changed a key outside the count
  // keys: a site with a new name and unread count is named, one with only a new unread count is
  // not.
  for (const auto& [object, keys] : updated) {
    if (!isNode(object))
      others.append(object);
    else if (!onlyCountKeys(keys))
      nodes.append(object);
  }
  for (ZPHManagedObject* object : deleted) {
    if (isNode(object))
      nodes.append(object);
    else if (!nodesDeleted)
      others.append(object);
  }
  // Nodes first, then the others, each group in the order met.
  return nodes + others;
}

QList<ZPHManagedObject*> objectsToName(ZPHManagedObjectContext* context)
{
  QList<std::pair<ZPHManagedObject*, QStringList>> updated;
  // Each updated object is paired with the keys of its changed values.
  for (ZPHManagedObject* object : context->updatedObjects()) updated.append({object, object->changedValues().keys()});
  return objectsToName(context->insertedObjects(), updated, context->deletedObjects());
}

QList<ZPHManagedObject*> objectsToName(const ZPHManagedObjectContext::UndoneChanges& undone)
{
  return objectsToName(undone.inserted, undone.updated, undone.deleted);
}

// The objects' names as the window shows them (after the undo: a renamed
// site by the name it has again); `count` takes how many there are in all.
QStringList namesOfObjects(const QList<ZPHManagedObject*>& objects, int* count)
{
  // Only three names are kept for display, while `count` goes on counting every distinct name.
  constexpr int Shown = 3;
  QStringList names;
  *count = 0;
  QSet<QString> seen;
  for (ZPHManagedObject* object : objects) {
    QString name;
    if (auto* feed = dynamic_cast<CBFeed*>(object))
      name = QCoreApplication::translate("CBCoreDataUtilities", "the site “%1”").arg(feed->nameForDisplay());
    else if (auto* folder = dynamic_cast<CBFolder*>(object))
      name = QCoreApplication::translate("CBCoreDataUtilities", "the folder “%1”").arg(folder->nameForDisplay());
    else if (auto* article = dynamic_cast<CBDataArticle*>(object))
      name = QCoreApplication::translate("CBCoreDataUtilities", "the article “%1”")
                 .arg(article->plainTextTitleForDisplay());
    // Objects of other types get no name and are skipped, and equal names count once. Five
    // articles, two sharing a title, give a count of 4 and the first 3 names.
    if (name.isEmpty() || seen.contains(name))
      continue;
    seen.insert(name);
    ++*count;
    if (names.size() < Shown)
      names.append(name);
  }
  return names;
}

QList<ZPHManagedObjectID> refusedObjectIDs(const ZPHError& error)
{
  QList<ZPHManagedObjectID> objectIDs;
  // The refused objects arrive in the error as a variant list of object IDs.
  for (const QVariant& objectID : error.value(ZPHObjectGraphRefusedObjectsKey).toList())
    objectIDs.append(objectID.value<ZPHManagedObjectID>());
  return objectIDs;
}

// The error of a change of the user's that the store refused and that is
// undone, with what it names.
ZPHError undoneChangeError(ZPHError error, const QStringList& names, int count)
{
  error.setValue(CBUndoneChangesKey, names);
  error.setValue(CBUndoneChangeCountKey, count);
  // Marks the error as being about a change of the user's.
  error.setValue(CBUsersChangesKey, true);
  return error;
}

void tellDelegate(const ZPHError& error)
{
  if (ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate())
    delegate->handleCoreDataFailureWithError(error);
}

}  // namespace

void CBCoreDataUtilitiesStartup()
{
  // Calling it again finds the cache made and does nothing more.
  QMutexLocker locker(&startupMutex());
  if (predicateCache() == nullptr)
    predicateCache() = new PredicateCache;  // lives for the process
}

ZPHPredicate CBPredicateWithEquality(const QString& attributeName)
{
  // Makes sure the cache exists, even when startup was never called.
  CBCoreDataUtilitiesStartup();
  PredicateCache* cache = predicateCache();
  QMutexLocker locker(&cache->mutex);
  auto it = cache->predicates.constFind(attributeName);
  if (it != cache->predicates.constEnd())
    return it.value();
  // Builds "attribute == $VALUE" once per attribute and reuses it on later calls.
  const ZPHPredicate predicate =
      ZPHPredicate::compareWithVariable(attributeName, ZPHPredicate::Operator::Equal, CBDataGenericSubstitionKey);
  cache->predicates.insert(attributeName, predicate);
  return predicate;
}

ZPHPredicate CBPredicateWithDictionaryMatches(const QVariantMap& dictionary)
{
  QList<ZPHPredicate> parts;
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
    parts.append(ZPHPredicate::compareWithVariable(it.key(), ZPHPredicate::Operator::Equal, it.key()));
  return ZPHPredicate::andPredicate(parts);
}

ZPHManagedObject* CBFetchManagedObjectWithPredicate(const ZPHPredicate& predicate, const QString& entityName,
                                                    ZPHManagedObjectContext* context)
{
  // A null context gives nullptr without any fetch.
  if (context == nullptr)
    return nullptr;
  ZPHFetchRequest request(entityName, predicate);
  // Only the first match is fetched.
  request.fetchLimit = 1;
  const QList<ZPHManagedObject*> objects = context->executeFetchRequest(request);
  return objects.isEmpty() ? nullptr : objects.first();
}

QList<ZPHManagedObject*> CBFetchManagedObjectArrayWithPredicate(const ZPHPredicate& predicate,
                                                                const QString& entityName,
                                                                ZPHManagedObjectContext* context)
{
  if (context == nullptr)
    return {};
  return context->executeFetchRequest(ZPHFetchRequest(entityName, predicate));
}

ZPHManagedObject* CBFetchManagedObjectWithValueForKey(const QString& attributeName, const QVariant& value,
                                                      const QString& entityName, ZPHManagedObjectContext* context)
{
  return CBFetchManagedObjectWithPredicate(
      CBPredicateWithEquality(attributeName).withSubstitutionVariables({{CBDataGenericSubstitionKey, value}}),
      entityName, context);
}

QList<ZPHManagedObject*> CBFetchManagedObjectArrayWithValueForKey(const QString& attributeName, const QVariant& value,
                                                                  const QString& entityName,
                                                                  ZPHManagedObjectContext* context)
{
  return CBFetchManagedObjectArrayWithPredicate(
      CBPredicateWithEquality(attributeName).withSubstitutionVariables({{CBDataGenericSubstitionKey, value}}),
      entityName, context);
}

ZPHManagedObject* CBFetchManagedObjectWithDictionary(const QVariantMap& dictionary, const QString& entityName,
                                                     ZPHManagedObjectContext* context)
{
  return CBFetchManagedObjectWithPredicate(
      CBPredicateWithDictionaryMatches(dictionary).withSubstitutionVariables(dictionary), entityName, context);
}

ZPHManagedObject* CBInsertObject(const QString& entityName, ZPHManagedObjectContext* context)
{
  return context ? context->insertNewObject(entityName) : nullptr;
}

ZPHManagedObject* CBInsertObjectWithDictionary(const QVariantMap& dictionary, const QString& entityName,
                                               ZPHManagedObjectContext* context)
{
  ZPHManagedObject* object = CBInsertObject(entityName, context);
  if (object == nullptr)
    return nullptr;
  // Values are set in the map's key order.
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) object->setValue(it.key(), it.value());
  return object;
}

ZPHManagedObject* CBInsertObjectWithValueForKey(const QString& attributeName, const QVariant& value,
                                                const QString& entityName, ZPHManagedObjectContext* context)
{
  return CBInsertObjectWithDictionary({{attributeName, value}}, entityName, context);
}

ZPHManagedObject* CBFetchOrInsertObjectWithValueForKey(const QString& attributeName, const QVariant& value,
                                                       const QString& entityName, ZPHManagedObjectContext* context,
                                                       bool* inserted)
{
  ZPHManagedObject* object = CBFetchManagedObjectWithValueForKey(attributeName, value, entityName, context);
  // `inserted` is set before the insert; when the insert fails for a null context, it still reads
  // true while nullptr is returned.
  if (inserted)
    *inserted = object == nullptr;
  return object ? object : CBInsertObjectWithValueForKey(attributeName, value, entityName, context);
}

ZPHManagedObject* CBFetchOrInsertObjectWithDictionary(const QVariantMap& dictionary, const QString& entityName,
                                                      ZPHManagedObjectContext* context, bool* inserted)
{
  ZPHManagedObject* object = CBFetchManagedObjectWithDictionary(dictionary, entityName, context);
  if (inserted)
    *inserted = object == nullptr;
  return object ? object : CBInsertObjectWithDictionary(dictionary, entityName, context);
}

ZPHUserChanges* CBUsersChanges()
{
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  // A missing delegate, data controller or user-changes object each gives nullptr.
  CBDataController* data = delegate ? delegate->dataController() : nullptr;
  return data ? data->userChanges() : nullptr;
}

bool CBContextKeepsUnsavedChanges(ZPHManagedObjectContext* context)
{
  // The main context always keeps unsaved changes; another context keeps them only when its
  // userInfo sets the flag.
  return context != nullptr &&
         (context->isMainContext() || context->userInfo().value(CBContextKeepsUnsavedChangesKey).toBool());
}

bool CBSaveManagedObjectContext(ZPHManagedObjectContext* context)
{
  // A null context or one with nothing to save counts as saved.
  if (context == nullptr || !context->hasChanges())
    return true;
  ZPHUserChanges* users = CBUsersChanges();
  const bool keeps = CBContextKeepsUnsavedChanges(context);
  ZPHError error;
  // Only the branch that undoes one record goes round again; every other failure tells the
  // delegate and returns false.
  while (!context->save(&error)) {
    // A damaged store is only logged here, then told to the delegate below.
    if (ZPHObjectGraphErrorSaysStoreIsDamaged(error)) {
      qCCritical(zphStore) << "Quitting due to Core Data save error:" << error.toString();
    } else if (ZPHObjectGraphErrorIsTheDisks(error)) {
      if (keeps)
        qCCritical(zphStore) << "Core Data save error; the store stays as it was and the changes wait for the disk:"
                             << error.toString();
      else
        qCCritical(zphStore) << "Core Data save error; the store stays as it was:" << error.toString();
      // The changes stay in the context; ZPHUserChanges is told that this save did not go through.
      if (users != nullptr)
        users->saveDidNotGoThrough(context, error);
    } else if (!keeps) {
      // The program's own write, let go of with its context (a saver sees its
      // changes unsaved and stores nothing as done).
      error.setValue(CBUsersChangesKey, false);
      qCCritical(zphStore) << "Core Data save error; the store refused the change:" << error.toString();
    } else if (const ZPHManagedObjectContext::ChangeRecordID record =
                   context->changeRecordToUndo(refusedObjectIDs(error));
               record != 0) {
      // The store refuses one change of those that wait together (the
      // user's changes context): that change alone is undone and told, the
      // others are saved again (they may go through, wait for the disk, or
      // be refused in turn).
      const ZPHManagedObjectContext::UndoneChanges undone = context->undoChangeRecord(record);
      // Reached only when the context keeps unsaved changes and changeRecordToUndo() finds a
      // nonzero record for the refused object IDs.
      int count = 0;
      const QStringList names = namesOfObjects(objectsToName(undone), &count);
      if (users != nullptr)
        users->changeUndone(context, record, undone);
      const ZPHError told = undoneChangeError(error, names, count);
      qCCritical(zphStore) << "Core Data save error; the store refused a change, which is undone:" << told.toString()
                           << names;
      // A change that names nothing (a recount's counts) is the program's,
      // made again later: the user hears of the changes of theirs.
      if (count > 0)
        tellDelegate(told);
      // When the undo leaves nothing to save, the loop stops with false without another save
      // attempt.
      if (!context->hasChanges())
        return false;
      // A fresh error, so the next attempt's failure does not carry the keys just told.
      error = ZPHError();
      continue;
    } else {
      // The store refuses the change itself: written again, it would fail
      // again, and hold back every later save of this context. Named once it
      // is undone, as the window then shows it.
      const QList<ZPHManagedObject*> objects = objectsToName(context);
      if (users != nullptr)
        users->willRollBack(context);
      context->rollback();
      int count = 0;
      // Named after the rollback, so a renamed site is shown by the name it has again.
      const QStringList names = namesOfObjects(objects, &count);
      error = undoneChangeError(error, names, count);
      qCCritical(zphStore) << "Core Data save error; the store refused the change, which is undone:" << error.toString()
                           << names;
      // Only the main context posts the notification.
      if (context->isMainContext())
        ZPHNotificationCenter::defaultCenter().post(CBUsersChangesUndoneNotification, QVariant(),
                                                    {{CBUndoneChangesKey, names}});
    }
    tellDelegate(error);
    return false;
  }
  if (users != nullptr)
    users->saveWentThrough(context);
  // Went through, after the change being made was refused and undone: that
  // change was not made.
  return !context->openChangeRecordWasUndone();
}

void CBReportRefusedUsersChange(ZPHManagedObjectContext* context, ZPHError error,
                                const QList<ZPHManagedObject*>& objects, int count)
{
  int named = 0;
  const QStringList names = namesOfObjects(objects, &named);
  // The count is at least the number of distinct names found: a caller's count of 1 with 2 names
  // gives 2.
  error = undoneChangeError(error, names, std::max(count, named));
  qCCritical(zphStore) << "the store refused a change of the user's, which was not made:" << error.toString() << names;
  if (ZPHUserChanges* users = CBUsersChanges())
    users->changeRefused(context);
  tellDelegate(error);
}

bool CBSaveManagedObjectContextOrKeep(ZPHManagedObjectContext* context)
{
  // A context that keeps unsaved changes, such as the main context after a disk error, counts as
  // success here as long as changes remain and the open record was not the one undone.
  if (CBSaveManagedObjectContext(context))
    return true;
  // Kept, unless the change being made is the one the store refused.
  return context != nullptr && context->hasChanges() && CBContextKeepsUnsavedChanges(context) &&
         !context->openChangeRecordWasUndone();
}

QStringList CBOverviewOfChangesInSet(const QList<ZPHManagedObject*>& objects)
{
  QStringList overview;
  for (const ZPHManagedObject* object : objects) {
    // Null entries are skipped.
    if (object == nullptr)
      continue;
    // Inserted and deleted objects are listed by description alone, without their values.
    if (object->isInserted() || object->isDeleted()) {
      overview.append(objectDescription(object));
      continue;
    }
    if (!object->hasChanges())
      continue;
    QStringList changes;
    const QVariantMap values = object->changedValues();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
      const QVariant& value = it.value();
      QString text;
      // No value prints as "nil", object IDs as their URI, text-convertible values as text, and
      // anything else through QDebug.
      if (!value.isValid())
        text = QStringLiteral("nil");
      else if (value.typeId() == qMetaTypeId<ZPHManagedObjectID>())
        text = value.value<ZPHManagedObjectID>().URIRepresentation().toString();
      else if (value.canConvert<QString>())
        text = value.toString();
      else
        QDebug(&text).nospace().noquote() << value;
      changes.append(it.key() + QStringLiteral(" = ") + text);
    }
    // Gives, for example, "Feed id:<uri> changes:{name = News; unreadCount = 3}".
    overview.append(QStringLiteral("%1 id:%2 changes:{%3}")
                        .arg(object->entity()->name(), object->objectID().URIRepresentation().toString(),
                             changes.join(QStringLiteral("; "))));
  }
  return overview;
}

bool cb_isPresentInManagedObjectContext(ZPHManagedObject* object)
{
  if (object == nullptr || object->managedObjectContext() == nullptr)
    return false;
  // A temporary ID has never been saved, so the store cannot know it; the object counts as present
  // while it is not deleted.
  if (object->objectID().isTemporaryID())
    return !object->isDeleted();
  // A saved object counts as present only when the store still holds its ID.
  return object->managedObjectContext()->storeHasObjectWithID(object->objectID());
}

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

const QString CBDataGenericSubstitionKey = QStringLiteral("VALUE");
const QString CBContextKeepsUnsavedChangesKey = QStringLiteral("CBContextKeepsUnsavedChanges");
const QString CBUndoneChangesKey = QStringLiteral("undoneChanges");
const QString CBUndoneChangeCountKey = QStringLiteral("undoneChangeCount");
const QString CBUsersChangesKey = QStringLiteral("usersChanges");
const QString CBUsersChangesUndoneNotification = QStringLiteral("CBUsersChangesUndoneNotification");

namespace {

struct PredicateCache {
  QMutex mutex;
  QHash<QString, ZPHPredicate> predicates;
};

PredicateCache*& predicateCache()
{
  static PredicateCache* cache = nullptr;
  return cache;
}

QMutex& startupMutex()
{
  static QMutex mutex;
  return mutex;
}

QString objectDescription(const ZPHManagedObject* object)
{
  return QStringLiteral("<%1: %2>").arg(object->entity()->name(), object->objectID().URIRepresentation().toString());
}

// Whether a saved node changed only in what a change of its articles
// brings along (its counts, its last mark-all-read date): not a change of
// its own.
bool changesOnlyCounts(const ZPHManagedObject* object)
{
  static const QSet<QString> countKeys{CBFeedUnreadCountKey, QStringLiteral("unreadCountIsValid"),
                                       QStringLiteral("markAllAsReadLastArticleDate")};
  if (object->isInserted() || object->isDeleted())
    return false;
  const QVariantMap changes = object->changedValues();
  for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
    if (!countKeys.contains(it.key()))
      return false;
  }
  return true;
}

// The changed objects that have a name the user knows, as the alert names
// them; `count` takes how many there are in all.
QStringList namesOfChanges(ZPHManagedObjectContext* context, int* count)
{
  constexpr int Shown = 3;
  QStringList names;
  *count = 0;
  QSet<QString> seen;
  for (const auto& objects : {context->insertedObjects(), context->updatedObjects(), context->deletedObjects()}) {
    for (ZPHManagedObject* object : objects) {
      QString name;
      if (dynamic_cast<CBNode*>(object) != nullptr && changesOnlyCounts(object))
        continue;
      if (auto* feed = dynamic_cast<CBFeed*>(object))
        name = QCoreApplication::translate("CBCoreDataUtilities", "the site “%1”").arg(feed->nameForDisplay());
      else if (auto* folder = dynamic_cast<CBFolder*>(object))
        name = QCoreApplication::translate("CBCoreDataUtilities", "the folder “%1”").arg(folder->nameForDisplay());
      else if (auto* article = dynamic_cast<CBDataArticle*>(object))
        name = QCoreApplication::translate("CBCoreDataUtilities", "the article “%1”")
                   .arg(article->plainTextTitleForDisplay());
      if (name.isEmpty() || seen.contains(name))
        continue;
      seen.insert(name);
      ++*count;
      if (names.size() < Shown)
        names.append(name);
    }
  }
  return names;
}

}  // namespace

void CBCoreDataUtilitiesStartup()
{
  QMutexLocker locker(&startupMutex());
  if (predicateCache() == nullptr)
    predicateCache() = new PredicateCache;  // lives for the process
}

ZPHPredicate CBPredicateWithEquality(const QString& attributeName)
{
  CBCoreDataUtilitiesStartup();
  PredicateCache* cache = predicateCache();
  QMutexLocker locker(&cache->mutex);
  auto it = cache->predicates.constFind(attributeName);
  if (it != cache->predicates.constEnd())
    return it.value();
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
  if (context == nullptr)
    return nullptr;
  ZPHFetchRequest request(entityName, predicate);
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
  CBDataController* data = delegate ? delegate->dataController() : nullptr;
  return data ? data->userChanges() : nullptr;
}

bool CBContextKeepsUnsavedChanges(ZPHManagedObjectContext* context)
{
  return context != nullptr &&
         (context->isMainContext() || context->userInfo().value(CBContextKeepsUnsavedChangesKey).toBool());
}

bool CBSaveManagedObjectContext(ZPHManagedObjectContext* context)
{
  if (context == nullptr || !context->hasChanges())
    return true;
  ZPHUserChanges* users = CBUsersChanges();
  ZPHError error;
  if (context->save(&error)) {
    if (users != nullptr)
      users->saveWentThrough(context);
    return true;
  }
  const bool keeps = CBContextKeepsUnsavedChanges(context);
  if (ZPHObjectGraphErrorSaysStoreIsDamaged(error)) {
    qCCritical(zphStore) << "Quitting due to Core Data save error:" << error.toString();
  } else if (ZPHObjectGraphErrorIsTheDisks(error)) {
    if (keeps)
      qCCritical(zphStore) << "Core Data save error; the store stays as it was and the changes wait for the disk:"
                           << error.toString();
    else
      qCCritical(zphStore) << "Core Data save error; the store stays as it was:" << error.toString();
    if (users != nullptr)
      users->saveDidNotGoThrough(context, error);
  } else if (!keeps) {
    // The program's own write, let go of with its context (a saver sees its
    // changes unsaved and stores nothing as done).
    error.setValue(CBUsersChangesKey, false);
    qCCritical(zphStore) << "Core Data save error; the store refused the change:" << error.toString();
  } else {
    // The store refuses the change itself: written again, it would fail
    // again, and hold back every later save of this context.
    int count = 0;
    const QStringList names = namesOfChanges(context, &count);
    if (users != nullptr)
      users->willRollBack(context);
    context->rollback();
    error.setValue(CBUndoneChangesKey, names);
    error.setValue(CBUndoneChangeCountKey, count);
    error.setValue(CBUsersChangesKey, keeps);
    qCCritical(zphStore) << "Core Data save error; the store refused the change, which is undone:" << error.toString();
    if (context->isMainContext())
      ZPHNotificationCenter::defaultCenter().post(CBUsersChangesUndoneNotification, QVariant(),
                                                  {{CBUndoneChangesKey, names}});
  }
  if (ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate())
    delegate->handleCoreDataFailureWithError(error);
  return false;
}

bool CBSaveManagedObjectContextOrKeep(ZPHManagedObjectContext* context)
{
  if (CBSaveManagedObjectContext(context))
    return true;
  return context != nullptr && context->hasChanges() && CBContextKeepsUnsavedChanges(context);
}

QStringList CBOverviewOfChangesInSet(const QList<ZPHManagedObject*>& objects)
{
  QStringList overview;
  for (const ZPHManagedObject* object : objects) {
    if (object == nullptr)
      continue;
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
  if (object->objectID().isTemporaryID())
    return !object->isDeleted();
  return object->managedObjectContext()->storeHasObjectWithID(object->objectID());
}

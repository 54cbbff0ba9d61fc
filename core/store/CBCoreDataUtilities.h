#pragma once

#include "platform/ZPHError.h"
#include "store/graph/ZPHPredicate.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

class ZPHManagedObject;
class ZPHManagedObjectContext;
class ZPHUserChanges;

// Generic fetches and inserts by entity name, cached equality predicates and
// the one save routine of the program. Each runs on the thread of the
// context it is given; fetch errors give empty results.

// The substitution variable of the equality predicates: "VALUE".
extern const QString CBDataGenericSubstitionKey;

// Makes the predicate cache (once; the data controller calls it first).
void CBCoreDataUtilitiesStartup();

// "<attribute> == $VALUE", made once per attribute name and cached.
ZPHPredicate CBPredicateWithEquality(const QString& attributeName);
// "k1 == $k1 && k2 == $k2 …" for the dictionary's keys (not cached).
ZPHPredicate CBPredicateWithDictionaryMatches(const QVariantMap& dictionary);

ZPHManagedObject* CBFetchManagedObjectWithPredicate(const ZPHPredicate& predicate, const QString& entityName,
                                                    ZPHManagedObjectContext* context);
QList<ZPHManagedObject*> CBFetchManagedObjectArrayWithPredicate(const ZPHPredicate& predicate,
                                                                const QString& entityName,
                                                                ZPHManagedObjectContext* context);
ZPHManagedObject* CBFetchManagedObjectWithValueForKey(const QString& attributeName, const QVariant& value,
                                                      const QString& entityName, ZPHManagedObjectContext* context);
QList<ZPHManagedObject*> CBFetchManagedObjectArrayWithValueForKey(const QString& attributeName, const QVariant& value,
                                                                  const QString& entityName,
                                                                  ZPHManagedObjectContext* context);
ZPHManagedObject* CBFetchManagedObjectWithDictionary(const QVariantMap& dictionary, const QString& entityName,
                                                     ZPHManagedObjectContext* context);

ZPHManagedObject* CBInsertObject(const QString& entityName, ZPHManagedObjectContext* context);
ZPHManagedObject* CBInsertObjectWithDictionary(const QVariantMap& dictionary, const QString& entityName,
                                               ZPHManagedObjectContext* context);
ZPHManagedObject* CBInsertObjectWithValueForKey(const QString& attributeName, const QVariant& value,
                                                const QString& entityName, ZPHManagedObjectContext* context);

// The fetched object (*inserted false), else a new one with the value(s)
// set (*inserted true).
ZPHManagedObject* CBFetchOrInsertObjectWithValueForKey(const QString& attributeName, const QVariant& value,
                                                       const QString& entityName, ZPHManagedObjectContext* context,
                                                       bool* inserted);
ZPHManagedObject* CBFetchOrInsertObjectWithDictionary(const QVariantMap& dictionary, const QString& entityName,
                                                      ZPHManagedObjectContext* context, bool* inserted);

// The one save routine of the program: saves a context that has changes
// and answers whether the save went through (true also with nothing to
// save). A failed save is logged and handed to the application delegate's
// handleCoreDataFailureWithError():
// - a store found damaged is set aside and the program quits;
// - a write the disk did not take (ZPHObjectGraphErrorIsTheDisks(): a full disk, a
//   read-only folder, an I/O error) leaves the store as it was and the
//   context with its changes: the main context and the user's changes
//   context (ZPHUserChanges) keep them and write them once the disk takes
//   writes again; any other context is let go of with them (what the
//   program fetches again);
// - a change the store refuses (any other failure: a rule of the store, a
//   value too big) is undone in a context that keeps its changes, so that
//   its later saves go through: in the user's changes context, whose
//   changes are each a change record (ZPHManagedObjectContext::
//   beginChangeRecord()), only the change that touched the refused row (or
//   else the newest) is undone, and the others are saved again, which may
//   refuse the next one; in the main context everything unsaved is rolled
//   back (ZPHManagedObjectContext::rollback()). Each error then names what
//   was undone (CBUndoneChangesKey), as the window shows it after the undo.
//   Any other context keeps it until it is let go of. The error says
//   whether it was the user's change (CBUsersChangesKey). The main
//   context's undone change is announced (CBUsersChangesUndoneNotification).
// False also when the rest went through but the change being made (the
// open change record's) was the one refused.
bool CBSaveManagedObjectContext(ZPHManagedObjectContext* context);
// The same; answers whether the change stands: written, or kept for a later
// write by a context that keeps what the disk did not take (not when the
// change being made was refused).
bool CBSaveManagedObjectContextOrKeep(ZPHManagedObjectContext* context);
// A change of the user's that the store refused before anything of it was
// kept in `context` (a write straight to the store, such as a bulk mark):
// told as CBSaveManagedObjectContext() tells an undone change, named by
// `objects` (a few of them will do; `count`: how many the change had).
void CBReportRefusedUsersChange(ZPHManagedObjectContext* context, ZPHError error,
                                const QList<ZPHManagedObject*>& objects, int count);

// The running program's user's changes (ZPHUserChanges), or nullptr without
// a delegate or a data controller.
ZPHUserChanges* CBUsersChanges();

// Whether the context keeps what the disk did not take for a later save:
// the main context, and a context marked with
// CBContextKeepsUnsavedChangesKey in its user info (ZPHUserChanges's).
bool CBContextKeepsUnsavedChanges(ZPHManagedObjectContext* context);
extern const QString CBContextKeepsUnsavedChangesKey;  // "CBContextKeepsUnsavedChanges"

// Added to the error of a save the store refused: what was undone, by name
// ("the site “Name”", "the folder “Name”", "the article “Title”"; at most
// three, a QStringList, empty when none of the changed objects has a name),
// how many named objects there were in all (an int), and whether the
// context held the user's own changes (the main context or the user's
// changes context; a bool).
extern const QString CBUndoneChangesKey;      // "undoneChanges"
extern const QString CBUndoneChangeCountKey;  // "undoneChangeCount"
extern const QString CBUsersChangesKey;       // "usersChanges"
// Posted on the main thread after the main context rolled back a change the
// store refused; no object; user info CBUndoneChangesKey as above. Also
// after the user's changes context undid a removal that waited: user info
// CBRestoredNodesKey, the feeds and folders (a QVariantList of
// ZPHManagedObjectID) that the store still has and the window shows again.
extern const QString CBUsersChangesUndoneNotification;  // "CBUsersChangesUndoneNotification"
extern const QString CBRestoredNodesKey;                // "restoredNodes"

// For logs: each inserted or deleted object as itself, each other changed
// object as "<class> id:<URI> changes:<values>"; unchanged objects skipped.
QStringList CBOverviewOfChangesInSet(const QList<ZPHManagedObject*>& objects);

// Whether the object's context still finds it in the store.
bool cb_isPresentInManagedObjectContext(ZPHManagedObject* object);

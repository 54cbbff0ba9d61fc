// Change records of a context: separate changes that wait together in one
// context, one of which the store refuses, are undone one at a time, each
// putting back only what it changed; a failed save names the row the store
// refused, and says which kind of rule it broke.

#include "core/store/graph/StoreTestModel.h"

#include "store/graph/ZPHObjectGraphErrors.h"

#include <gtest/gtest.h>

namespace {

class ChangeRecordTest : public ::testing::Test, public StoreTestFixture {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(open());
    for (const char* name : {"one", "two"}) {
      ZPHManagedObject* feed = main->insertNewObject(QStringLiteral("Feed"));
      feed->setValue(QStringLiteral("name"), QString::fromLatin1(name));
      feed->setValue(QStringLiteral("url"), QStringLiteral("https://example.com/") + QString::fromLatin1(name));
      feedIDs.append(feed);
      ZPHManagedObject* article = main->insertNewObject(QStringLiteral("Article"));
      article->setValue(QStringLiteral("title"), QString::fromLatin1(name));
      articleIDs.append(article);
    }
    ASSERT_TRUE(main->save());
    context =
        std::make_unique<ZPHManagedObjectContext>(store.get(), ZPHManagedObjectContext::ConfinementConcurrencyType);
  }

  ZPHManagedObject* object(const ZPHManagedObjectID& objectID) { return context->existingObjectWithID(objectID); }
  QString stored(const ZPHManagedObjectID& objectID, const QString& key)
  {
    ZPHManagedObjectContext reader(store.get(), ZPHManagedObjectContext::ConfinementConcurrencyType);
    ZPHManagedObject* found = reader.existingObjectWithID(objectID);
    return found != nullptr ? found->value(key).toString() : QStringLiteral("(gone)");
  }
  void refuse(const QByteArray& trigger)
  {
    std::unique_ptr<ZPHSQLiteConnection> raw = ZPHSQLiteConnection::open(path(), false, nullptr);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec(trigger));
  }

  // Filled with the objects, then their saved identifiers.
  struct IDs {
    QList<ZPHManagedObject*> objects;
    void append(ZPHManagedObject* object) { objects.append(object); }
    ZPHManagedObjectID operator[](qsizetype i) const { return objects[i]->objectID(); }
  } feedIDs, articleIDs;
  std::unique_ptr<ZPHManagedObjectContext> context;
};

}  // namespace

// Two changes over the same objects: undoing the older keeps what the newer
// set (also where both set one property) and undoes the rest of the older
// (a value, a deletion, a new object); undoing the newer then goes back to
// the stored values, and nothing is left unsaved.
TEST_F(ChangeRecordTest, UndoingOneChangeKeepsTheOthersAndUndoingAllLeavesTheStore)
{
  const QString name = QStringLiteral("name");
  const QString title = QStringLiteral("title");
  const ZPHManagedObjectContext::ChangeRecordID older = context->beginChangeRecord();
  object(feedIDs[0])->setValue(name, QStringLiteral("older"));
  object(articleIDs[0])->setValue(title, QStringLiteral("older"));
  context->deleteObject(object(articleIDs[1]));
  ZPHManagedObject* added = context->insertNewObject(QStringLiteral("Feed"));
  added->setValue(QStringLiteral("url"), QStringLiteral("https://example.com/added"));
  const ZPHManagedObjectContext::ChangeRecordID newer = context->beginChangeRecord();
  object(feedIDs[0])->setValue(name, QStringLiteral("newer"));
  object(feedIDs[1])->setValue(name, QStringLiteral("newer"));
  context->endChangeRecord();

  const ZPHManagedObjectContext::UndoneChanges undone = context->undoChangeRecord(older);
  EXPECT_EQ(undone.inserted, QList<ZPHManagedObject*>{added});
  EXPECT_EQ(undone.deleted.size(), 1);
  EXPECT_EQ(undone.updated.size(), 2);
  EXPECT_EQ(object(feedIDs[0])->value(name).toString(), QStringLiteral("newer"));
  EXPECT_EQ(object(articleIDs[0])->value(title).toString(), QStringLiteral("one"));
  EXPECT_FALSE(object(articleIDs[1])->isDeleted());
  EXPECT_EQ(added->managedObjectContext(), nullptr);
  EXPECT_EQ(context->insertedObjects().size(), 0);
  EXPECT_EQ(context->deletedObjects().size(), 0);
  EXPECT_EQ(context->updatedObjects().size(), 2);

  context->undoChangeRecord(newer);
  EXPECT_FALSE(context->hasChanges());
  EXPECT_EQ(object(feedIDs[0])->value(name).toString(), QStringLiteral("one"));
  EXPECT_EQ(object(feedIDs[1])->value(name).toString(), QStringLiteral("two"));

  // What is made next is saved alone.
  context->beginChangeRecord();
  object(feedIDs[1])->setValue(name, QStringLiteral("saved"));
  context->endChangeRecord();
  ASSERT_TRUE(context->save());
  EXPECT_EQ(stored(feedIDs[0], name), QStringLiteral("one"));
  EXPECT_EQ(stored(feedIDs[1], name), QStringLiteral("saved"));
  EXPECT_EQ(stored(articleIDs[0], title), QStringLiteral("one"));
  EXPECT_EQ(stored(articleIDs[1], title), QStringLiteral("two"));
}

// The newer change undone first, then the older: each step shows the state
// before it.
TEST_F(ChangeRecordTest, UndoingNewestFirstStepsBackThroughEachChange)
{
  const QString name = QStringLiteral("name");
  const ZPHManagedObjectContext::ChangeRecordID older = context->beginChangeRecord();
  object(feedIDs[0])->setValue(name, QStringLiteral("older"));
  const ZPHManagedObjectContext::ChangeRecordID newer = context->beginChangeRecord();
  object(feedIDs[0])->setValue(name, QStringLiteral("newer"));
  context->endChangeRecord();
  context->undoChangeRecord(newer);
  EXPECT_EQ(object(feedIDs[0])->value(name).toString(), QStringLiteral("older"));
  EXPECT_TRUE(context->hasChanges());
  context->undoChangeRecord(older);
  EXPECT_EQ(object(feedIDs[0])->value(name).toString(), QStringLiteral("one"));
  EXPECT_FALSE(context->hasChanges());
}

// A save the store refuses names the row it refused; the change to undo is
// the one that touched that row, not the newest. A rule checked by a trigger
// is told as a rule of the store.
TEST_F(ChangeRecordTest, ARefusedSaveNamesTheRefusedRowAndItsChange)
{
  refuse(
      "CREATE TRIGGER refuse BEFORE UPDATE ON \"Node\" WHEN NEW.\"name\" = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const ZPHManagedObjectContext::ChangeRecordID older = context->beginChangeRecord();
  object(feedIDs[0])->setValue(QStringLiteral("name"), QStringLiteral("refused"));
  context->beginChangeRecord();
  object(feedIDs[1])->setValue(QStringLiteral("name"), QStringLiteral("fine"));
  context->endChangeRecord();

  ZPHError error;
  ASSERT_FALSE(context->save(&error));
  EXPECT_EQ(error.code(), ZPHObjectGraphConstraintError);
  EXPECT_EQ(error.localizedDescription(), QStringLiteral("The changes break a rule of the store."));
  const QVariantList refused = error.value(ZPHObjectGraphRefusedObjectsKey).toList();
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(refused[0].value<ZPHManagedObjectID>(), feedIDs[0]);
  EXPECT_EQ(context->changeRecordToUndo({feedIDs[0]}), older);

  context->undoChangeRecord(older);
  ASSERT_TRUE(context->save());
  EXPECT_EQ(stored(feedIDs[0], QStringLiteral("name")), QStringLiteral("one"));
  EXPECT_EQ(stored(feedIDs[1], QStringLiteral("name")), QStringLiteral("fine"));
  // Nothing unsaved is left to undo.
  EXPECT_EQ(context->changeRecordToUndo({}), 0u);
}

// The reason a refusal gives is the kind of rule that was broken.
TEST(StoreRefusalReason, EachKindOfRuleIsToldAsWhatItIs)
{
  ZPHTestTempDir folder;
  std::unique_ptr<ZPHSQLiteConnection> db =
      ZPHSQLiteConnection::open(folder.filePath(QStringLiteral("rules")), true, nullptr);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("PRAGMA foreign_keys = ON"));
  ASSERT_TRUE(
      db->exec("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
               "CREATE TABLE child (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
               "parent INTEGER REFERENCES parent(id), size INTEGER CHECK (size >= 0));"
               "CREATE TRIGGER refuse BEFORE INSERT ON child WHEN NEW.name = 'refused' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
               "INSERT INTO child (id, name) VALUES (1, 'taken')"));
  struct Case {
    const char* sql;
    QString reason;
  };
  const QList<Case> cases{
      {"INSERT INTO child (id, name, parent) VALUES (2, 'a', 99)",
       QStringLiteral("The changes break a rule of the store (a link to an object that no longer exists).")},
      {"INSERT INTO child (id) VALUES (2)",
       QStringLiteral("The changes break a rule of the store (a required value is missing).")},
      {"INSERT INTO child (id, name) VALUES (2, 'taken')",
       QStringLiteral("The changes break a rule of the store (a value that must be unique is taken).")},
      {"INSERT INTO child (id, name) VALUES (1, 'b')",
       QStringLiteral("The changes break a rule of the store (a value that must be unique is taken).")},
      {"INSERT INTO child (id, name, size) VALUES (2, 'b', -1)",
       QStringLiteral("The changes break a rule of the store.")},
      {"INSERT INTO child (id, name) VALUES (2, 'refused')", QStringLiteral("The changes break a rule of the store.")},
  };
  for (const Case& rule : cases) {
    SCOPED_TRACE(rule.sql);
    EXPECT_FALSE(db->exec(rule.sql));
    const ZPHError error = db->lastError();
    EXPECT_EQ(error.code(), ZPHObjectGraphConstraintError);
    EXPECT_EQ(error.localizedDescription(), rule.reason);
  }
}

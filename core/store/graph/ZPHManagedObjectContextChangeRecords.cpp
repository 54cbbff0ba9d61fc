#include "store/graph/ZPHManagedObjectContext.h"

#include <QtCore/QSet>

#include <algorithm>

// Change records: what each change of a context changed, so that one change
// the store refuses can be undone while the others stay (see
// beginChangeRecord()).

ZPHManagedObjectContext::RecordedProperty* ZPHManagedObjectContext::RecordedObject::property(int index)
{
  for (RecordedProperty& recorded : properties) {
    if (recorded.index == index)
      return &recorded;
  }
  return nullptr;
}

ZPHManagedObjectContext::ChangeRecordID ZPHManagedObjectContext::beginChangeRecord()
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  endChangeRecord();
  ChangeRecord record;
  record.id = ++m_lastRecordID;
  m_records.push_back(std::move(record));
  m_openRecord = m_lastRecordID;
  return m_openRecord;
}

void ZPHManagedObjectContext::endChangeRecord()
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  if (m_openRecord == 0)
    return;
  // The open record is the newest: one that changed nothing goes.
  if (!m_records.empty() && m_records.back().id == m_openRecord && m_records.back().objects.empty())
    m_records.pop_back();
  m_openRecord = 0;
}

bool ZPHManagedObjectContext::openChangeRecordWasUndone() const
{
  const ChangeRecord* record = m_openRecord != 0 ? changeRecord(m_openRecord) : nullptr;
  return record != nullptr && record->undone;
}

void ZPHManagedObjectContext::endChangeRecords()
{
  if (m_openRecord == 0) {
    m_records.clear();
    return;
  }
  // The open record stays open (and remembers whether it was undone), with
  // nothing in it.
  ChangeRecord open = std::move(m_records.back());
  open.objects.clear();
  m_records.clear();
  m_records.push_back(std::move(open));
}

ZPHManagedObjectContext::ChangeRecord* ZPHManagedObjectContext::changeRecord(ChangeRecordID id)
{
  return const_cast<ChangeRecord*>(std::as_const(*this).changeRecord(id));
}

const ZPHManagedObjectContext::ChangeRecord* ZPHManagedObjectContext::changeRecord(ChangeRecordID id) const
{
  const auto found =
      std::lower_bound(m_records.begin(), m_records.end(), id,
                       [](const ChangeRecord& record, ChangeRecordID wanted) { return record.id < wanted; });
  return found != m_records.end() && found->id == id ? &*found : nullptr;
}

ZPHManagedObjectContext::RecordedObject* ZPHManagedObjectContext::recordedEntry(const ZPHManagedObject* object,
                                                                                ChangeRecordID id, quint32 entry)
{
  if (id == 0)
    return nullptr;
  ChangeRecord* record = changeRecord(id);
  if (record == nullptr || !record->live || entry >= record->objects.size())
    return nullptr;
  RecordedObject& found = record->objects[entry];
  if (found.object != object || found.saveCount != object->m_saveCount)
    return nullptr;
  return &found;
}

void ZPHManagedObjectContext::recordChange(ZPHManagedObject* object, int index)
{
  Q_ASSERT(!m_records.empty() && m_records.back().id == m_openRecord);
  ChangeRecord& record = m_records.back();
  RecordedObject* entry = object->m_changeRecord == m_openRecord
                              ? recordedEntry(object, m_openRecord, object->m_changeRecordEntry)
                              : nullptr;
  if (entry == nullptr) {
    RecordedObject fresh;
    fresh.object = object;
    fresh.saveCount = object->m_saveCount;
    // The chain of the object's entries, newest first, links only entries
    // of unsaved changes.
    if (recordedEntry(object, object->m_changeRecord, object->m_changeRecordEntry) != nullptr) {
      fresh.previousRecord = object->m_changeRecord;
      fresh.previousEntry = object->m_changeRecordEntry;
    }
    object->m_changeRecord = m_openRecord;
    object->m_changeRecordEntry = quint32(record.objects.size());
    record.objects.push_back(std::move(fresh));
    entry = &record.objects.back();
  }
  if (index == InsertionMark) {
    entry->inserted = true;
    return;
  }
  if (index == DeletionMark) {
    entry->deleted = true;
    return;
  }
  // A new object goes whole; a property keeps the value it had before the
  // record's first change of it.
  if (entry->inserted || entry->property(index) != nullptr)
    return;
  entry->properties.append({index, object->isChanged(index), object->m_values[size_t(index)]});
}

ZPHManagedObjectContext::ChangeRecordID ZPHManagedObjectContext::changeRecordToUndo(
    const QList<ZPHManagedObjectID>& refusedObjectIDs) const
{
  auto* self = const_cast<ZPHManagedObjectContext*>(this);
  ChangeRecordID newest = 0;
  for (const ZPHManagedObjectID& objectID : refusedObjectIDs) {
    const ZPHManagedObject* object = registeredObject(objectID);
    // The head of the object's chain is the newest record that changed it.
    if (object != nullptr && self->recordedEntry(object, object->m_changeRecord, object->m_changeRecordEntry))
      newest = std::max(newest, object->m_changeRecord);
  }
  if (newest != 0)
    return newest;
  // Nothing names the refused row (a rule checked at the commit): the newest
  // change that still holds something unsaved.
  for (auto record = m_records.rbegin(); record != m_records.rend(); ++record) {
    if (!record->live)
      continue;
    for (const RecordedObject& entry : record->objects) {
      if (entry.object->m_context == this && entry.saveCount == entry.object->m_saveCount)
        return record->id;
    }
  }
  return 0;
}

ZPHManagedObjectContext::UndoneChanges ZPHManagedObjectContext::undoChangeRecord(ChangeRecordID id)
{
  ZPH_ASSERT_CONTEXT_THREAD(this);
  UndoneChanges undone;
  ChangeRecord* record = changeRecord(id);
  if (record == nullptr || !record->live)
    return undone;
  std::vector<RecordedObject> entries;
  entries.swap(record->objects);
  record->undone = true;
  // The open record goes on noting what its change does next.
  record->live = id == m_openRecord;

  bool updatesLeft = false;
  bool deletionsUndone = false;
  QSet<ZPHManagedObject*> newObjects;
  std::vector<ZPHManagedObject*> touched;
  touched.reserve(entries.size());
  for (RecordedObject& entry : entries) {
    ZPHManagedObject* object = entry.object;
    // Gone from the context, or written by a save since: nothing to undo.
    if (object->m_context != this || object->m_saveCount != entry.saveCount)
      continue;
    // The entries of later records that changed the object, newest first,
    // down to this record's: this one leaves the chain.
    QVarLengthArray<RecordedObject*, 4> later;
    ChangeRecordID laterID = object->m_changeRecord;
    quint32 laterEntry = object->m_changeRecordEntry;
    while (laterID > id) {
      RecordedObject* found = recordedEntry(object, laterID, laterEntry);
      if (found == nullptr)
        break;
      later.append(found);
      laterID = found->previousRecord;
      laterEntry = found->previousEntry;
    }
    if (later.isEmpty()) {
      object->m_changeRecord = entry.previousRecord;
      object->m_changeRecordEntry = entry.previousEntry;
    } else {
      later.last()->previousRecord = entry.previousRecord;
      later.last()->previousEntry = entry.previousEntry;
    }
    if (entry.inserted) {
      newObjects.insert(object);
      undone.inserted.append(object);
      continue;
    }
    QStringList keys;
    for (const RecordedProperty& property : std::as_const(entry.properties)) {
      keys.append(object->m_entity->propertyName(property.index));
      // A later change of the same property stays; undoing that one later
      // goes back to the value before this record.
      RecordedProperty* carried = nullptr;
      for (auto next = later.rbegin(); next != later.rend() && carried == nullptr; ++next)
        carried = (*next)->property(property.index);
      if (carried != nullptr) {
        carried->wasChanged = property.wasChanged;
        carried->value = property.value;
        continue;
      }
      object->m_values[size_t(property.index)] = property.value;
      quint64& bits = object->m_changed[property.index / 64];
      const quint64 bit = quint64(1) << (property.index % 64);
      bits = property.wasChanged ? (bits | bit) : (bits & ~bit);
      if (object->m_inserted)
        noteInsertedValueChanged(object, property.index);
    }
    if (entry.deleted) {
      object->m_deleted = false;
      deletionsUndone = true;
      undone.deleted.append(object);
    } else if (!keys.isEmpty()) {
      undone.updated.append({object, keys});
    }
    if (!object->m_inserted) {
      const bool changed =
          std::any_of(object->m_changed.begin(), object->m_changed.end(), [](quint64 bits) { return bits != 0; });
      if (object->m_updated && !changed)
        updatesLeft = true;
      object->m_updated = changed;
      // Nothing of its own is unsaved: the stored values, on next use.
      if (!changed && !object->m_deleted)
        object->m_fault = true;
    }
    touched.push_back(object);
  }

  // The pending lists lose what is no longer unsaved, in one pass each.
  if (!newObjects.isEmpty())
    m_inserted.erase(std::remove_if(m_inserted.begin(), m_inserted.end(),
                                    [&](ZPHManagedObject* object) { return newObjects.contains(object); }),
                     m_inserted.end());
  if (updatesLeft || !newObjects.isEmpty())
    m_updated.erase(
        std::remove_if(m_updated.begin(), m_updated.end(),
                       [&](ZPHManagedObject* object) { return !object->m_updated || newObjects.contains(object); }),
        m_updated.end());
  if (deletionsUndone || !newObjects.isEmpty())
    m_deleted.erase(
        std::remove_if(m_deleted.begin(), m_deleted.end(),
                       [&](ZPHManagedObject* object) { return !object->m_deleted || newObjects.contains(object); }),
        m_deleted.end());
  QList<ZPHManagedObjectID> updatedIDs;
  QList<ZPHManagedObjectID> deletedIDs;
  for (ZPHManagedObject* object : touched) {
    updatedIDs.append(object->m_objectID);
    object->notifyChange(QString());
  }
  // New objects leave the context as if deleted before a save (as with
  // rollback()); they stay readable for whoever holds them.
  for (ZPHManagedObject* object : std::as_const(undone.inserted)) {
    object->m_deleted = true;
    deletedIDs.append(object->m_objectID);
    auto node = m_registered.extract(object->m_objectID);
    object->m_context = nullptr;
    object->m_fault = false;
    if (!node.empty())
      m_forgotten.push_back(std::move(node.mapped()));
    object->notifyChange(QString());
  }
  if (!updatedIDs.isEmpty() || !deletedIDs.isEmpty())
    Q_EMIT objectsDidChange({}, updatedIDs, deletedIDs);
  return undone;
}

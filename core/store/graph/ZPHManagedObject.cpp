/*
 * Gives each graph object one value slot per property, indexed by the entity's property index, and
 * routes every read and write through its context. Reads pass primitiveValue, which first loads a
 * fault and then resolves a to-one link whose column sits on the other side. Writes pass
 * setPrimitiveValue or setRelatedObject, which call willChange, store the slot, markChanged and
 * notifyChange in that order, so the context's change record, its updated list and the observers
 * each see the change. Key and key-path access map a name to an index and dispatch to these paths.
 */
#include "store/graph/ZPHManagedObject.h"

#include "store/graph/ZPHManagedObjectContext.h"

// Tokens start at 1 and only grow, so a removed token is never handed out again; handlers run in
// the order they were added.
struct ZPHManagedObject::Observers {
  int nextToken = 1;
  std::vector<std::pair<int, ChangeHandler>> handlers;
};

ZPHManagedObject::ZPHManagedObject() = default;
ZPHManagedObject::~ZPHManagedObject() = default;

// Without a context nothing can load the values, so such a fault keeps its slots as they are; the
// const_cast lets const reads load lazily.
void ZPHManagedObject::ensureLoaded() const
{
  if (m_fault && m_context != nullptr)
    m_context->fulfillFault(const_cast<ZPHManagedObject*>(this));
}

const QVariant& ZPHManagedObject::unresolvedLink()
{
  // The marker is a QVariant holding a default-made ZPHManagedObjectID. It differs from an invalid
  // QVariant, which means no link, and from a stored link, whose identifier is not null.
  static const QVariant unresolved = QVariant::fromValue(ZPHManagedObjectID());
  return unresolved;
}

bool ZPHManagedObject::isUnresolvedLink(const QVariant& value)
{
  // Asked on every read of a value: the type's id is looked up once.
  static const int linkType = qMetaTypeId<ZPHManagedObjectID>();
  // Both tests are needed: an invalid QVariant fails the type test, and a resolved link has the
  // type but a non-null identifier.
  return value.typeId() == linkType && value.value<ZPHManagedObjectID>().isNull();
}

const QVariant& ZPHManagedObject::primitiveValue(int index) const
{
  // A reference is returned, so the answer for an out-of-range index must outlive the call, hence
  // the static invalid value.
  static const QVariant none;
  if (index < 0 || size_t(index) >= m_values.size())
    return none;
  // Reads too belong to the context's thread, loaded object or not.
  if (m_context)
    ZPH_ASSERT_CONTEXT_THREAD(m_context);
  // Loading comes before the slot is read because loadRow overwrites every stored slot and puts
  // the unresolved marker into unstored to-one slots.
  ensureLoaded();
  const QVariant& value = m_values[size_t(index)];
  // The context rewrites this very slot, so `value`, a reference to it, returns the resolved
  // identifier, or an invalid QVariant when no row points here; each slot is looked up only once.
  if (isUnresolvedLink(value) && m_context != nullptr)
    m_context->resolveUnstoredLink(const_cast<ZPHManagedObject*>(this), index);
  return value;
}

void ZPHManagedObject::setPrimitiveValue(int index, const QVariant& value)
{
  Q_ASSERT_X(m_entity && m_entity->isAttribute(index), Q_FUNC_INFO, "not an attribute");
  // Outside debug builds a non-attribute index or a deleted object makes the call a silent no-op.
  if (!m_entity || !m_entity->isAttribute(index) || m_deleted)
    return;
  if (m_context)
    ZPH_ASSERT_CONTEXT_THREAD(m_context);
  ensureLoaded();
  const QVariant normalized = ZPHNormalizedAttributeValue(m_entity->attribute(index).type, value);
  QVariant& slot = m_values[size_t(index)];
  // Validity must match as well as equality, so replacing a value by an invalid QVariant, or the
  // reverse, always counts as a change; an equal value causes no record, flag or notification.
  if (slot.isValid() == normalized.isValid() && slot == normalized)
    return;
  // willChange goes first so the context's change record can note the old value before the slot is
  // overwritten.
  willChange(index);
  slot = normalized;
  markChanged(index);
  // markChanged lists only saved objects as updated, so the context hears of changes to inserted
  // objects here.
  if (m_inserted && m_context)
    m_context->noteInsertedValueChanged(this, index);
  notifyChange(m_entity->propertyName(index));
}

QVariant ZPHManagedObject::value(const QString& key) const
{
  if (!m_entity)
    return QVariant();
  const int index = m_entity->indexOfProperty(key);
  if (index < 0)
    return QVariant();
  if (m_entity->isAttribute(index))
    return primitiveValue(index);
  // The list is fetched anew on each call; nothing of it is cached on the object.
  if (m_entity->relationship(index).toMany) {
    QVariantList list;
    for (ZPHManagedObject* object : relatedObjects(index)) list.append(QVariant::fromValue(object));
    return list;
  }
  ZPHManagedObject* related = relatedObject(index);
  return related ? QVariant::fromValue(related) : QVariant();
}

void ZPHManagedObject::setValue(const QString& key, const QVariant& value)
{
  if (!m_entity)
    return;
  const int index = m_entity->indexOfProperty(key);
  Q_ASSERT_X(index >= 0, Q_FUNC_INFO, "unknown key");
  if (index < 0)
    return;
  if (m_entity->isAttribute(index)) {
    setPrimitiveValue(index, value);
    return;
  }
  // An invalid QVariant leaves `related` null and so clears the link; an identifier is looked up
  // in this context, and one it cannot find clears the link too.
  ZPHManagedObject* related = nullptr;
  if (value.typeId() == qMetaTypeId<ZPHManagedObject*>()) {
    related = value.value<ZPHManagedObject*>();
  } else if (value.typeId() == qMetaTypeId<ZPHManagedObjectID>()) {
    related = m_context ? m_context->objectWithID(value.value<ZPHManagedObjectID>()) : nullptr;
  } else if (value.isValid()) {
    Q_ASSERT_X(false, Q_FUNC_INFO, "a link is set with a ZPHManagedObject* or an identifier");
    return;
  }
  setRelatedObject(index, related);
}

QVariant ZPHManagedObject::valueForKeyPath(const QString& keyPath) const
{
  // Checked before the split, so a path such as "metadata.self" reaches the related object and
  // answers its identifier.
  if (keyPath == QLatin1String("self"))
    return QVariant::fromValue(m_objectID);
  const qsizetype dot = keyPath.indexOf(u'.');
  if (dot < 0)
    return value(keyPath);
  if (!m_entity)
    return QVariant();
  // Only the first segment is resolved here and the rest recurses on the related object, so
  // "a.b.c" takes two to-one hops and then reads "c".
  const int index = m_entity->indexOfProperty(keyPath.left(dot));
  if (!m_entity->isRelationship(index) || m_entity->relationship(index).toMany)
    return QVariant();
  const ZPHManagedObject* related = relatedObject(index);
  return related ? related->valueForKeyPath(keyPath.mid(dot + 1)) : QVariant();
}

ZPHManagedObject* ZPHManagedObject::relatedObject(int index) const
{
  if (!m_entity || !m_entity->isRelationship(index) || m_entity->relationship(index).toMany || !m_context)
    return nullptr;
  // primitiveValue has loaded the object and resolved an unstored link, so the slot holds an
  // identifier or is invalid.
  const QVariant& link = primitiveValue(index);
  if (link.isNull())
    return nullptr;
  return m_context->objectWithID(link.value<ZPHManagedObjectID>());
}

void ZPHManagedObject::setRelatedObject(int index, ZPHManagedObject* object)
{
  Q_ASSERT_X(m_entity && m_entity->isRelationship(index) && !m_entity->relationship(index).toMany, Q_FUNC_INFO,
             "not a to-one relationship");
  if (!m_entity || !m_entity->isRelationship(index) || m_entity->relationship(index).toMany || m_deleted)
    return;
  if (m_context)
    ZPH_ASSERT_CONTEXT_THREAD(m_context);
  Q_ASSERT_X(object == nullptr || object->m_context == m_context, Q_FUNC_INFO, "objects of two contexts");
  ZPHManagedObject* previous = relatedObject(index);
  if (previous == object)
    return;
  // Trace of the one-to-one case: with A linked to P and B linked to Q, setting A's link to B
  // clears P's link to A, clears Q's link to B, points B at A and finally A at B. When the inverse
  // is to-many, only this side's slot is written; the other side finds A by a fetch.
  const int inverse = m_entity->inverseIndex(index);
  const bool inverseToOne = !m_entity->destination(index)->relationship(inverse).toMany;
  // One-to-one: the old partners let go of both sides.
  if (inverseToOne) {
    // P is cleared only while it still names this object, so a partner that already moved on keeps
    // its link.
    if (previous != nullptr && previous->primitiveValue(inverse).value<ZPHManagedObjectID>() == m_objectID) {
      previous->willChange(inverse);
      previous->m_values[size_t(inverse)] = QVariant();
      previous->markChanged(inverse);
      previous->notifyChange(m_entity->destination(index)->propertyName(inverse));
    }
    if (object != nullptr) {
      ZPHManagedObject* objectsPartner = object->relatedObject(inverse);
      if (objectsPartner != nullptr && objectsPartner != this) {
        // The partner sits on this side of the relationship, so its slot is `index`; relatedObject
        // may hand back a fault, which is loaded before the write so a later load cannot overwrite
        // it.
        objectsPartner->ensureLoaded();
        objectsPartner->willChange(index);
        objectsPartner->m_values[size_t(index)] = QVariant();
        objectsPartner->markChanged(index);
        objectsPartner->notifyChange(m_entity->propertyName(index));
      }
      object->willChange(inverse);
      object->m_values[size_t(inverse)] = QVariant::fromValue(m_objectID);
      object->markChanged(inverse);
      object->notifyChange(object->m_entity->propertyName(inverse));
    }
  }
  // Loaded before the write so a later fault load cannot overwrite the new slot.
  ensureLoaded();
  willChange(index);
  m_values[size_t(index)] = object ? QVariant::fromValue(object->objectID()) : QVariant();
  markChanged(index);
  notifyChange(m_entity->propertyName(index));
}

QList<ZPHManagedObject*> ZPHManagedObject::relatedObjects(int index) const
{
  if (!m_entity || !m_entity->isRelationship(index) || !m_entity->relationship(index).toMany || !m_context)
    return {};
  return m_context->objectsRelatedTo(this, index);
}

QVariantMap ZPHManagedObject::changedValues() const
{
  QVariantMap changes;
  // Each value is the current one, not the value before the change; the map is keyed by property
  // name.
  for (size_t i = 0; i < m_values.size(); ++i) {
    if (isChanged(int(i)))
      changes.insert(m_entity->propertyName(int(i)), m_values[i]);
  }
  return changes;
}

void ZPHManagedObject::markChanged(int index)
{
  // Bit `index % 64` of word `index / 64`: property 70 sets bit 6 of word 1.
  m_changed[index / 64] |= quint64(1) << (index % 64);
  // Only the first change of a saved object after a save adds it to the context's updated list;
  // inserted objects never go there.
  if (!m_inserted && !m_updated && m_context) {
    m_updated = true;
    m_context->noteUpdated(this);
  }
}

void ZPHManagedObject::willChange(int index)
{
  if (m_context != nullptr)
    m_context->noteWillChange(this, index);
}

void ZPHManagedObject::clearChanges()
{
  // m_deleted is left as it is.
  std::fill(m_changed.begin(), m_changed.end(), 0);
  m_inserted = false;
  m_updated = false;
}

int ZPHManagedObject::addChangeObserver(ChangeHandler handler)
{
  if (!m_observers)
    m_observers = std::make_unique<Observers>();
  // Zero is never handed out as a token.
  const int token = m_observers->nextToken++;
  m_observers->handlers.emplace_back(token, std::move(handler));
  return token;
}

void ZPHManagedObject::removeChangeObserver(int token)
{
  if (!m_observers)
    return;
  auto& handlers = m_observers->handlers;
  // An unknown token removes nothing.
  handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [token](const auto& h) { return h.first == token; }),
                 handlers.end());
}

void ZPHManagedObject::notifyChange(const QString& key)
{
  // The subclass hook runs before any observer; the context passes an empty key when it re-faults,
  // forgets or rolls back a whole object.
  didChangeValueForKey(key);
  if (!m_observers)
    return;
  // Copied: a handler may add or remove observers.
  const auto handlers = m_observers->handlers;
  // A handler removed during the loop still runs this once; one added during it runs only from the
  // next change on.
  for (const auto& handler : handlers) handler.second(this, key);
}

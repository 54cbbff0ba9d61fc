/*
 * Keeps password items in one JSON file inside a folder. Each public call takes the mutex, loads
 * the whole file into a list, works on that list and, if it changes something, saves the whole
 * list back through an atomic owner-only write. A missing file reads as an empty list. A damaged
 * or oversized file makes every call fail with its status, and no call then saves, so that file is
 * never overwritten. The mutex orders calls made through this one object only.
 */
#include "platform/ZPHFilePasswordStore.h"

#include "platform/ZPHApplicationState.h"
#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMutexLocker>
#include <QtCore/QStandardPaths>

namespace {

const QString kFileName = QStringLiteral("Passwords.json");
const QString kInternetKey = QStringLiteral("internetPasswords");
const QString kGenericKey = QStringLiteral("genericPasswords");
// parse rejects any other version as Corrupt, so a newer or older file is kept as it is.
constexpr int kFormatVersion = 1;
// A password file is small; anything larger is not one of ours.
constexpr qint64 kMaximumFileSize = 16 * 1024 * 1024;

}  // namespace

// The folder need not exist yet; save creates it when it first writes.
ZPHFilePasswordStore::ZPHFilePasswordStore(const QString& folder)
    : m_folder(folder), m_filePath(QDir(folder).filePath(kFileName))
{
}

QString ZPHFilePasswordStore::defaultFolder()
{
  // The application's own data folder wins; the standard per-application location is used only
  // when that is empty.
  if (const QString folder = ZPHApplicationState::dataFolder(); !folder.isEmpty())
    return folder;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

int ZPHFilePasswordStore::findPassword(const ZPHPasswordItem& query, ZPHPasswordItem* found)
{
  QMutexLocker locker(&m_mutex);
  QList<ZPHPasswordItem> items;
  if (const int status = load(&items); status != Success)
    return status;
  // The first match in file order wins: internet records come before generic ones, because parse
  // reads them in that order.
  for (const ZPHPasswordItem& item : std::as_const(items)) {
    if (item.matchesQuery(query)) {
      if (found)
        *found = item;
      return Success;
    }
  }
  return ItemNotFound;
}

int ZPHFilePasswordStore::listItems(const ZPHPasswordItem& query, QList<ZPHPasswordItem>* items)
{
  QMutexLocker locker(&m_mutex);
  QList<ZPHPasswordItem> all;
  if (const int status = load(&all); status != Success)
    return status;
  QList<ZPHPasswordItem> matching;
  for (ZPHPasswordItem& item : all) {
    if (item.matchesQuery(query)) {
      // Listing never hands out secrets; `all` is a local copy, so clearing and moving from it
      // leaves the file as it is.
      item.password.clear();
      matching.append(std::move(item));
    }
  }
  // With no match the caller's list is left untouched.
  if (matching.isEmpty())
    return ItemNotFound;
  if (items)
    *items = std::move(matching);
  return Success;
}

int ZPHFilePasswordStore::addItem(const ZPHPasswordItem& item)
{
  // An item without a complete key is rejected before the lock is taken or the file is read.
  if (!hasCompleteKey(item))
    return BadParameter;
  QMutexLocker locker(&m_mutex);
  QList<ZPHPasswordItem> items;
  if (const int status = load(&items); status != Success)
    return status;
  for (const ZPHPasswordItem& existing : std::as_const(items)) {
    if (existing.hasSameKey(item))
      return DuplicateItem;
  }
  ZPHPasswordItem added = item;
  // Any timestamps the caller set are replaced; both get the same UTC moment.
  added.created = added.modified = QDateTime::currentDateTimeUtc();
  if (added.kind == ZPHPasswordItem::Internet)
    added.label = QString();
  items.append(added);
  return save(items);
}

int ZPHFilePasswordStore::updatePassword(const ZPHPasswordItem& key, const QByteArray& password)
{
  QMutexLocker locker(&m_mutex);
  QList<ZPHPasswordItem> items;
  if (const int status = load(&items); status != Success)
    return status;
  for (ZPHPasswordItem& existing : items) {
    // Only the first item with the key changes; addItem refuses a second item with the same key.
    if (existing.hasSameKey(key)) {
      existing.password = password;
      existing.modified = QDateTime::currentDateTimeUtc();
      return save(items);
    }
  }
  return ItemNotFound;
}

int ZPHFilePasswordStore::deleteItem(const ZPHPasswordItem& key)
{
  QMutexLocker locker(&m_mutex);
  QList<ZPHPasswordItem> items;
  if (const int status = load(&items); status != Success)
    return status;
  // Every item with the key goes, and one save follows.
  const auto removed = items.removeIf([&](const ZPHPasswordItem& existing) { return existing.hasSameKey(key); });
  if (removed == 0)
    return ItemNotFound;
  return save(items);
}

int ZPHFilePasswordStore::load(QList<ZPHPasswordItem>* items) const
{
  // Cleared first, so any failure returns with an empty list.
  items->clear();
  QFile file(m_filePath);
  if (!file.exists())
    return Success;
  // A file that others may read (one restored from a backup, say) is made
  // private again before its secrets are read.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // Checked before the open, so the secrets are not read while the file is still open to others.
  if (file.permissions() & others) {
    if (file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      qCWarning(zphCore) << "The password file" << m_filePath << "was readable by others; it is private again";
    else
      qCWarning(zphCore) << "The password file" << m_filePath << "is readable by others and cannot be made private";
  }
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(zphCore) << "Cannot read the password file" << m_filePath << ":" << file.errorString();
    return IOFailed;
  }
  // The size is checked before anything is read.
  if (file.size() > kMaximumFileSize) {
    qCWarning(zphCore) << "The password file" << m_filePath << "is too large to be a password file; left untouched";
    return Corrupt;
  }
  // One byte over the limit is asked for, so a file that grew after the size check is still caught
  // below.
  const QByteArray bytes = file.read(kMaximumFileSize + 1);
  if (bytes.size() > kMaximumFileSize) {
    qCWarning(zphCore) << "The password file" << m_filePath << "is too large to be a password file; left untouched";
    return Corrupt;
  }
  const int status = parse(bytes, items);
  if (status != Success) {
    // parse may have appended some records before it failed; none of them may be used.
    items->clear();
    qCWarning(zphCore) << "The password file" << m_filePath << "is damaged; left untouched";
  }
  return status;
}

int ZPHFilePasswordStore::parse(const QByteArray& bytes, QList<ZPHPasswordItem>* items) const
{
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return Corrupt;
  const QJsonObject root = document.object();
  // A missing or non-numeric version reads as -1 and fails.
  if (root.value(QStringLiteral("version")).toInt(-1) != kFormatVersion)
    return Corrupt;
  for (const auto& [key, kind] :
       {std::pair{kInternetKey, ZPHPasswordItem::Internet}, std::pair{kGenericKey, ZPHPasswordItem::Generic}}) {
    const QJsonValue records = root.value(key);
    // A missing array just means no items of that kind.
    if (records.isUndefined())
      continue;
    if (!records.isArray())
      return Corrupt;
    if (const int status = parseArray(records.toArray(), kind, items); status != Success)
      return status;
  }
  return Success;
}

int ZPHFilePasswordStore::parseArray(const QJsonArray& records, ZPHPasswordItem::Kind kind,
                                     QList<ZPHPasswordItem>* items) const
{
  for (const QJsonValue& record : records) {
    ZPHPasswordItem item;
    // One bad record makes the whole file Corrupt.
    if (!record.isObject() || !itemFromRecord(record.toObject(), kind, &item))
      return Corrupt;
    items->append(std::move(item));
  }
  return Success;
}

int ZPHFilePasswordStore::save(const QList<ZPHPasswordItem>& items) const
{
  QJsonArray internet;
  QJsonArray generic;
  for (const ZPHPasswordItem& item : items)
    (item.kind == ZPHPasswordItem::Internet ? internet : generic).append(recordFromItem(item, true));
  QJsonObject root;
  root.insert(QStringLiteral("version"), kFormatVersion);
  root.insert(kInternetKey, internet);
  root.insert(kGenericKey, generic);
  // The whole list is serialized before the disk is touched.
  const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

  // mkpath also succeeds when the folder is already there.
  if (!QDir().mkpath(m_folder)) {
    qCWarning(zphCore) << "Cannot make the folder" << m_folder << "for the password file";
    return IOFailed;
  }
  // The new contents replace the old file only once they are all on the
  // disk, in a file that is private from its first byte.
  QString reason;
  // The old file stays whole if the write fails at any step, and the new one is owner-only from
  // its first byte.
  if (!ZPHAtomicFile::write(m_filePath, bytes, &reason, {.ownerOnly = true})) {
    qCWarning(zphCore) << "Cannot write the password file" << m_filePath << ":" << reason;
    return IOFailed;
  }
  return Success;
}

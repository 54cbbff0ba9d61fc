#pragma once

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>

class QSettings;

// The user's settings: values kept in a file that QSettings reads (its
// native form, ~/.config/<organization>/<application>.conf, or the folder
// given to QSettings::setPath), in front of defaults registered at start-up
// that are never written to disk.
//
// The file is read once, through QSettings, when the object is made; from
// then on the values live here, and each write puts the whole file in the
// same form through ZPHAtomicFile, never through QSettings, whose write can
// leave an empty file on a full disk and call it done. A write that fails
// leaves the file as it was; the failure is logged (once until a write
// succeeds again) and the changes stay pending for the next write.
//
// Reads and writes are safe from any thread. Every change reaches the
// valueChanged signal and the observers on the main thread: at once for a
// write made on the main thread, on a later turn of its event loop for a
// write made elsewhere.
//
// Changes reach the disk on the next turn of the main event loop, when the
// application quits, when the application object goes away and when the
// defaults object is destroyed (the process-wide one at exit), whichever
// comes first; synchronize() writes at once.
//
// Stored values come back as QSettings reads them (numbers and booleans as
// text in the native format); the typed getters convert. Keys are
// QSettings keys: "/" separates groups, and a removal takes the key's
// group with it.
class ZPHUserDefaults : public QObject {
  Q_OBJECT

public:
  // Uses the file named by the organization and application names.
  ZPHUserDefaults();
  // Uses the given settings file (tests, tools).
  explicit ZPHUserDefaults(const QString& filePath);
  ~ZPHUserDefaults() override;

  // The defaults object of the process, made on first use.
  static ZPHUserDefaults& standardUserDefaults();

  // Registered defaults answer for keys that have no stored value. Later
  // registrations replace earlier ones key by key.
  void registerDefaults(const QVariantMap& defaults);
  QVariantMap registeredDefaults() const;

  // The stored value, else the registered default, else an invalid QVariant.
  QVariant objectForKey(const QString& key) const;
  bool hasStoredValue(const QString& key) const;

  QString stringForKey(const QString& key) const;
  QStringList stringArrayForKey(const QString& key) const;
  QVariantList arrayForKey(const QString& key) const;
  QVariantMap dictionaryForKey(const QString& key) const;
  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;

  // Stores a value; an invalid or null value removes the key.
  void setObject(const QString& key, const QVariant& value);
  void setBool(const QString& key, bool value) { setObject(key, value); }
  void setInteger(const QString& key, qint64 value) { setObject(key, value); }
  void setDouble(const QString& key, double value) { setObject(key, value); }
  void setString(const QString& key, const QString& value) { setObject(key, value); }
  void removeObject(const QString& key);

  // Writes pending changes to disk. True when the changes made before the
  // call are on disk; false when the write failed (the file keeps its earlier contents and
  // the changes are written by the next change, synchronize() or quit).
  bool synchronize();

  // Calls `handler` on the main thread with the new value (registered
  // default after a removal) whenever `key` changes, until `context` dies.
  QMetaObject::Connection observe(const QString& key, QObject* context,
                                  std::function<void(const QVariant& value)> handler);

Q_SIGNALS:
  void valueChanged(const QString& key, const QVariant& value);

private:
  void setUp(QSettings& file);
  void scheduleSynchronize();
  void announce(const QString& key);

  QString m_filePath;
  mutable QMutex m_mutex;
  // Under m_mutex: the stored values by normalized key, and a count of
  // their changes.
  QMap<QString, QVariant> m_values;
  QVariantMap m_registered;
  quint64 m_changeCount = 0;
  // One write at a time, in order. Under it: the change count the file
  // holds, and whether the last write failed.
  QMutex m_writeMutex;
  quint64 m_writtenChangeCount = 0;
  bool m_writeFailed = false;
  std::atomic<bool> m_synchronizeScheduled{false};
};

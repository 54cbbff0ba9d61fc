/*
 * Holds the settings in memory, read once from a QSettings file, and writes the whole map back as
 * INI text through ZPHAtomicFile. setObject() changes m_values under m_mutex and raises
 * m_changeCount. It then asks for one synchronize() on the main event loop and announces the
 * change on the main thread. synchronize() runs under m_writeMutex and writes only when
 * m_changeCount differs from the count last written, so repeated calls with nothing new cost
 * nothing. Stored values are looked up by normalized key, and registered defaults answer when no
 * stored value exists.
 */
#include "platform/ZPHUserDefaults.h"

#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHLog.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHSettingsText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QSettings>

namespace {

// Both an empty QVariant and a null one mean "remove the key" to setObject().
bool isRemoval(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The process-wide object, reached by the post routine; the destructor clears it so the routine
// never calls into a destroyed object.
ZPHUserDefaults* g_standardDefaults = nullptr;

// Runs as a Qt post routine when the application object is destroyed; it does nothing once the
// standard object is gone.
void synchronizeStandardDefaults()
{
  if (g_standardDefaults)
    g_standardDefaults->synchronize();
}

}  // namespace

ZPHUserDefaults::ZPHUserDefaults()
{
  // Without arguments QSettings picks the native file from the organization and application names.
  QSettings file;
  setUp(file);
}

ZPHUserDefaults::ZPHUserDefaults(const QString& filePath)
{
  QSettings file(filePath, QSettings::IniFormat);
  setUp(file);
}

// The pointer is cleared before the final write, so a later post routine finds nothing to call.
ZPHUserDefaults::~ZPHUserDefaults()
{
  if (g_standardDefaults == this)
    g_standardDefaults = nullptr;
  synchronize();
}

void ZPHUserDefaults::setUp(QSettings& file)
{
  // QSettings only reads the file; it is given no change, so it never
  // writes it.
  m_filePath = file.fileName();
  // Keys come back with "/" between groups, and values as QSettings read them, so numbers and
  // booleans arrive as text.
  const QStringList keys = file.allKeys();
  for (const QString& key : keys) m_values.insert(key, file.value(key));
  // Signals follow the main event loop; what is still unwritten reaches
  // the disk when the application quits.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Queued signal delivery then follows the main thread; the direct connection makes
    // synchronize() run inside aboutToQuit itself.
    moveToThread(app->thread());
    connect(app, &QCoreApplication::aboutToQuit, this, &ZPHUserDefaults::synchronize, Qt::DirectConnection);
  }
}

ZPHUserDefaults& ZPHUserDefaults::standardUserDefaults()
{
  // Made on first use and destroyed at exit, which writes what is left;
  // written also when the application object goes away.
  static ZPHUserDefaults defaults;
  // The lambda runs once, under the guarantee for static initialization; the post routine is added
  // only while an application object exists.
  static const bool registered = [] {
    g_standardDefaults = &defaults;
    if (QCoreApplication::instance())
      qAddPostRoutine(&synchronizeStandardDefaults);
    return true;
  }();
  Q_UNUSED(registered);
  return defaults;
}

void ZPHUserDefaults::registerDefaults(const QVariantMap& defaults)
{
  QMutexLocker locker(&m_mutex);
  // Each key replaces an earlier registration of that key, and other registered keys stay.
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) m_registered.insert(it.key(), it.value());
}

QVariantMap ZPHUserDefaults::registeredDefaults() const
{
  QMutexLocker locker(&m_mutex);
  return m_registered;
}

QVariant ZPHUserDefaults::objectForKey(const QString& key) const
{
  const QString stored = ZPHSettingsText::normalizedKey(key);
  QMutexLocker locker(&m_mutex);
  const auto it = m_values.constFind(stored);
  if (it != m_values.cend())
    return it.value();
  return m_registered.value(key);
}

bool ZPHUserDefaults::hasStoredValue(const QString& key) const
{
  const QString stored = ZPHSettingsText::normalizedKey(key);
  QMutexLocker locker(&m_mutex);
  return m_values.contains(stored);
}

QString ZPHUserDefaults::stringForKey(const QString& key) const
{
  const QVariant value = objectForKey(key);
  if (!value.isValid() || !value.canConvert<QString>())
    return {};
  return value.toString();
}

QStringList ZPHUserDefaults::stringArrayForKey(const QString& key) const
{
  const QVariant value = objectForKey(key);
  // A stored plain string counts as a one-item list.
  if (value.typeId() == QMetaType::QString)
    return QStringList{value.toString()};
  return value.toStringList();
}

QVariantList ZPHUserDefaults::arrayForKey(const QString& key) const
{
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::QString)
    return QVariantList{value};
  return value.toList();
}

QVariantMap ZPHUserDefaults::dictionaryForKey(const QString& key) const { return objectForKey(key).toMap(); }

bool ZPHUserDefaults::boolForKey(const QString& key) const
{
  const QVariant value = objectForKey(key);
  // "true" and "yes" are matched after trimming and lowering; other text counts as its number, so
  // "2" gives true and "no" gives false.
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes"))
      return true;
    return text.toLongLong() != 0;
  }
  return value.toBool();
}

qint64 ZPHUserDefaults::integerForKey(const QString& key) const
{
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    if (text == QLatin1String("true"))
      return 1;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : static_cast<qint64>(text.toDouble());
  }
  return value.toLongLong();
}

double ZPHUserDefaults::doubleForKey(const QString& key) const
{
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    if (text == QLatin1String("true"))
      return 1.0;
    return text.toDouble();
  }
  return value.toDouble();
}

void ZPHUserDefaults::setObject(const QString& key, const QVariant& value)
{
  const QString stored = ZPHSettingsText::normalizedKey(key);
  // An empty normalized key, such as "/", is ignored: nothing is stored, written or announced.
  if (stored.isEmpty())
    return;
  {
    QMutexLocker locker(&m_mutex);
    if (isRemoval(value)) {
      // The key and its group, as QSettings removes them.
      const QString group = stored + u'/';
      const qsizetype removed =
          m_values.remove(stored) + m_values.removeIf([&](const auto& entry) { return entry.key().startsWith(group); });
      // The count rises only when something went, so removing an absent key leaves the file
      // unwritten.
      if (removed > 0)
        ++m_changeCount;
    } else {
      auto it = m_values.find(stored);
      if (it == m_values.end()) {
        m_values.insert(stored, value);
        ++m_changeCount;
      } else if (it.value().typeId() != value.typeId() || it.value() != value) {
        it.value() = value;
        ++m_changeCount;
      }
    }
  }
  // Both calls come after the lock is released, since announce() reads through objectForKey(),
  // which takes m_mutex again.
  scheduleSynchronize();
  announce(key);
}

void ZPHUserDefaults::scheduleSynchronize()
{
  // Changes in a burst go to disk together, on the next turn of the main
  // event loop; without one, at once.
  if (QCoreApplication::instance() == nullptr) {
    synchronize();
    return;
  }
  // Only the first change of a burst posts a task. The flag is cleared before writing, so a change
  // made during the write posts another.
  if (m_synchronizeScheduled.exchange(true))
    return;
  // The object may be destroyed before the task runs; the QPointer then turns the task into
  // nothing.
  QPointer<ZPHUserDefaults> self(this);
  ZPHMainThread::async([self] {
    if (self) {
      self->m_synchronizeScheduled = false;
      self->synchronize();
    }
  });
}

void ZPHUserDefaults::removeObject(const QString& key) { setObject(key, QVariant()); }

bool ZPHUserDefaults::synchronize()
{
  // The text is taken under the values' lock and written outside it, so
  // that reads go on while a slow disk writes.
  QMutexLocker writing(&m_writeMutex);
  QByteArray text;
  quint64 changeCount = 0;
  {
    QMutexLocker locker(&m_mutex);
    // Nothing has changed since the last successful write.
    if (m_changeCount == m_writtenChangeCount)
      return true;
    // The count is taken together with the text, so changes made while the file is written stay
    // pending.
    changeCount = m_changeCount;
    text = ZPHSettingsText::iniText(m_values);
  }
  QString reason;
  const QString folder = QFileInfo(m_filePath).absolutePath();
  bool written = QDir().mkpath(folder);
  if (!written)
    reason = QStringLiteral("the folder %1 cannot be made").arg(folder);
  written = written && ZPHAtomicFile::write(m_filePath, text, &reason);
  if (!written) {
    // Logged once per run of failures; the success message below is logged only when it ends.
    if (!m_writeFailed)
      qCWarning(zphCore).noquote() << "cannot write the settings to" << m_filePath << ":" << reason
                                   << "(the file keeps its earlier contents; the next change tries again)";
    m_writeFailed = true;
    return false;
  }
  if (m_writeFailed)
    qCInfo(zphCore).noquote() << "the settings are written to" << m_filePath << "again";
  m_writeFailed = false;
  // Only a successful write moves this forward, so a failed write is retried by the next call.
  m_writtenChangeCount = changeCount;
  return true;
}

QMetaObject::Connection ZPHUserDefaults::observe(const QString& key, QObject* context,
                                                 std::function<void(const QVariant& value)> handler)
{
  return connect(this, &ZPHUserDefaults::valueChanged, context,
                 [key, handler = std::move(handler)](const QString& changedKey, const QVariant& value) {
                   // Only an announcement with the same key text reaches the handler.
                   if (changedKey == key)
                     handler(value);
                 });
}

void ZPHUserDefaults::announce(const QString& key)
{
  // Off the main thread, the value is read when the posted task runs, so the signal carries the
  // value current at that time.
  if (ZPHMainThread::isMainThread()) {
    Q_EMIT valueChanged(key, objectForKey(key));
    return;
  }
  QPointer<ZPHUserDefaults> self(this);
  ZPHMainThread::async([self, key] {
    if (self)
      Q_EMIT self->valueChanged(key, self->objectForKey(key));
  });
}

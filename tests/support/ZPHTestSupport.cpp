/*
 * Implements the test helpers that the support header declares. The waits all serve the main
 * thread through ZPHMainThread::processEventsUntil and differ only in how they decide they are
 * done. The log capture is reached from Qt's message handler through one global pointer and passes
 * each line on to the handler it replaced. Hooks made before main() sit in a function-local list
 * until the test main runs them. The disk helpers lower the file size limit, rerun this program on
 * a tmpfs of its own, or fill a disk to a chosen margin.
 */
#include "support/ZPHTestSupport.h"

#include "platform/ZPHMainThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStorageInfo>

#include <atomic>
#include <csignal>
#include <vector>

// QTemporaryDir replaces the trailing XXXXXX with random characters, so each object gets a folder
// of its own.
ZPHTestTempDir::ZPHTestTempDir() : m_dir(QDir::tempPath() + QStringLiteral("/zph-XXXXXX")) {}

QString ZPHTestTempDir::writeFile(const QString& name, const QByteArray& bytes) const
{
  const QString path = filePath(name);
  // Creates the parent folders that `name` contains, so "a/b/file" works; a file that cannot be
  // opened answers an empty path.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return {};
  file.write(bytes);
  return path;
}

QString ZPHTestReadOnlyFolder(const ZPHTestTempDir& dir)
{
  const QString folder = dir.filePath(QStringLiteral("read-only"));
  QDir().mkpath(folder);
  // The folder is left read and execute only for everyone; the probe then shows whether that
  // actually stops a write.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
  QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
  if (!probe.open(QIODevice::WriteOnly))
    return folder;
  probe.close();
  probe.remove();
  // The probe was written, as for root, so it is removed and /proc/self, where no ordinary file
  // can be made, is answered instead.
  return QStringLiteral("/proc/self");
}

namespace {
// Atomic because messages arrive from any thread while a capture is being made or destroyed.
std::atomic<ZPHTestLogCapture*> g_logCapture{nullptr};
}  // namespace

ZPHTestLogCapture::ZPHTestLogCapture()
{
  Q_ASSERT_X(g_logCapture.load() == nullptr, Q_FUNC_INFO, "one log capture at a time");
  g_logCapture = this;
  m_previous = qInstallMessageHandler(&ZPHTestLogCapture::handle);
}

ZPHTestLogCapture::~ZPHTestLogCapture()
{
  qInstallMessageHandler(m_previous);
  g_logCapture = nullptr;
}

QStringList ZPHTestLogCapture::lines() const
{
  QMutexLocker locker(&m_mutex);
  return m_lines;
}

QStringList ZPHTestLogCapture::linesContaining(const QString& text) const
{
  QStringList found;
  for (const QString& line : lines()) {
    if (line.contains(text))
      found.append(line);
  }
  return found;
}

// Static because qInstallMessageHandler takes a plain function; with no live capture the line is
// dropped.
void ZPHTestLogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
  ZPHTestLogCapture* capture = g_logCapture.load();
  if (capture == nullptr)
    return;
  {
    QMutexLocker locker(&capture->m_mutex);
    capture->m_lines.append(message);
  }
  // m_mutex is released first, so the previous handler never runs under it.
  if (capture->m_previous != nullptr)
    capture->m_previous(type, context, message);
}

bool ZPHTestWaitUntil(const std::function<bool()>& done, int timeoutMs)
{
  return ZPHMainThread::processEventsUntil(done, QDeadlineTimer(timeoutMs));
}

bool ZPHTestWaitUntilSettled(const std::function<bool()>& done, int timeoutMs)
{
  // One deadline covers every round, so the whole wait stays within timeoutMs however often done()
  // turns false again.
  const QDeadlineTimer deadline(timeoutMs);
  while (ZPHMainThread::processEventsUntil(done, deadline)) {
    // Delivers what other threads posted while done() turned true; if done() is then false, the
    // loop waits again until the same deadline.
    QCoreApplication::sendPostedEvents();
    if (done())
      return true;
    if (deadline.hasExpired())
      return false;
  }
  return false;
}

QByteArray ZPHTestReadFile(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ZPHTestSpinEventLoop(int ms)
{
  QElapsedTimer timer;
  timer.start();
  // The deadline is a second past ms, so the elapsed-time test normally ends the wait.
  ZPHMainThread::processEventsUntil([&] { return timer.elapsed() >= ms; }, QDeadlineTimer(ms + 1000));
}

bool ZPHTestWaitUntilQuiet(const std::function<bool()>& busy, int timeoutMs, int pauseMs)
{
  for (int quiet = 0; quiet < 3;) {
    if (!ZPHTestWaitUntil([&] { return !busy(); }, timeoutMs))
      return false;
    ZPHTestSpinEventLoop(pauseMs);
    // Any busy reading sets the count back to 0, so true needs three idle readings in a row, each
    // after a pause of pauseMs.
    quiet = busy() ? 0 : quiet + 1;
  }
  return true;
}

QByteArray ZPHTestFixture(const QString& relativePath)
{
  QFile file(QStringLiteral(ZPH_FIXTURES_DIR "/") + relativePath);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

namespace {

std::vector<ZPHTestBeforeApplicationHook>& beforeApplicationHooks()
{
  // A function-local static exists on first use, so static hook objects in other files can
  // register before main() in any order.
  static std::vector<ZPHTestBeforeApplicationHook> hooks;
  return hooks;
}

}  // namespace

ZPHTestBeforeApplication::ZPHTestBeforeApplication(ZPHTestBeforeApplicationHook hook)
{
  if (hook != nullptr)
    beforeApplicationHooks().push_back(hook);
}

void ZPHTestRunBeforeApplicationHooks()
{
  std::vector<ZPHTestBeforeApplicationHook> hooks;
  // Swapping empties the list, so each hook runs once, in order of registration, and a second call
  // runs nothing.
  hooks.swap(beforeApplicationHooks());
  for (ZPHTestBeforeApplicationHook hook : hooks) hook();
}

ZPHTestFileSizeLimit::ZPHTestFileSizeLimit(qint64 bytes)
{
  getrlimit(RLIMIT_FSIZE, &m_saved);
  // SIGXFSZ is ignored so an oversized write fails with EFBIG instead of ending the process.
  m_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = m_saved;
  limit.rlim_cur = rlim_t(bytes);
  // Only the soft limit changes; if bytes exceeds the hard limit, setrlimit fails and applied()
  // reports false.
  m_applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ZPHTestFileSizeLimit::~ZPHTestFileSizeLimit()
{
  setrlimit(RLIMIT_FSIZE, &m_saved);
  std::signal(SIGXFSZ, m_handler);
}

ZPHTestSmallDiskRun ZPHTestRunOnASmallDisk(const char* variable, const QString& filter, int megabytes)
{
  ZPHTestSmallDiskRun run;
  ZPHTestTempDir dir;
  const QString disk = dir.filePath(QStringLiteral("disk"));
  if (!QDir().mkpath(disk))
    return run;
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), disk);
  // The child's leaks are its parent's business: a test it ends early would
  // report what it had not freed yet.
  environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child runs in its own mount namespace as a mapped root, so it may mount a tmpfs of
  // `megabytes` MB on $0. It exits 77 when that fails; otherwise it replaces itself with this
  // program running only `filter`.
  child.start(QStringLiteral("unshare"),
              {QStringLiteral("--mount"), QStringLiteral("--map-root-user"), QStringLiteral("--"), QStringLiteral("sh"),
               QStringLiteral("-c"),
               QStringLiteral("mount -t tmpfs -o size=%1m tmpfs \"$0\" || exit 77; exec \"$1\" --gtest_filter=\"$2\"")
                   .arg(megabytes),
               disk, QCoreApplication::applicationFilePath(), filter});
  // A child that never started or ran past ten minutes is killed, and ran stays true because the
  // mount was not shown to fail.
  if (!child.waitForStarted() || !child.waitForFinished(600000)) {
    child.kill();
    child.waitForFinished();
    run.output = child.readAll();
    run.ran = true;
    return run;
  }
  run.output = child.readAll();
  run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  // A filter that matches no test leaves no RUN line, so it also counts as not run; a crash gives
  // exitCode -1.
  run.ran = run.exitCode != 77 && run.output.contains("[ RUN      ] " + filter.toUtf8());
  return run;
}

qint64 ZPHTestFillDisk(const QString& folder, qint64 leaveBytes)
{
  QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
  // Unbuffered, so each write reaches the file before the next free-space reading.
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return QStorageInfo(folder).bytesAvailable();
  // Large blocks, then smaller ones, down to the last byte the disk takes.
  for (qint64 block = 1024 * 1024; block >= 1; block /= 2) {
    const QByteArray bytes(block, 'f');
    while (true) {
      QStorageInfo disk(folder);
      // QStorageInfo keeps the values it read, so they are refreshed before each check.
      disk.refresh();
      if (disk.bytesAvailable() - block < leaveBytes || filler.write(bytes) != block)
        break;
    }
  }
  filler.close();
  QStorageInfo disk(folder);
  disk.refresh();
  return disk.bytesAvailable();
}

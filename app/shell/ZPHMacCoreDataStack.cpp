/*
 * Gives the store's set-up and lifecycle their user interface and their failure handling.
 * Migration and integrity checks each run a modal progress window, and progress callbacks reach
 * that window only while it exists. A fatal store failure runs once on the main thread: it shows
 * an alert, closes the store, moves its files aside under a dated name, opens the folder with the
 * newest subscription backup and a support email, and then quits with status 1. A failed save is
 * reported according to its cause: disk failures are told once until a later write succeeds,
 * refusals of the user's changes once per distinct message and queued while another alert shows,
 * and refusals of the program's own writes are only logged.
 */
#include "shell/ZPHMacCoreDataStack.h"

#include "common/ZPHAppServices.h"
#include "common/ZPHShellLog.h"
#include "platform/ZPHMainThread.h"
#include "shell/ZPHAppDelegate.h"
#include "shell/ZPHFeedbackMailer.h"
#include "store/CBCoreDataUtilities.h"
#include "store/ZPHUserChanges.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "subscriptions/ZPHOPMLBackupController.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <execinfo.h>

#include <cstdlib>

namespace {

// The store file itself plus its SQLite write-ahead-log and shared-memory companions. They are
// moved together so the backup stays consistent.
const QStringList StoreFileSuffixes = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

// At most 64 frames are captured. backtrace_symbols returns one malloc'd block that is freed with
// free; when it returns null, the list is empty.
QStringList currentCallStackSymbols()
{
  void* frames[64];
  const int count = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, count);
  QStringList lines;
  if (symbols != nullptr) {
    for (int i = 0; i < count; ++i) lines.append(QString::fromLocal8Bit(symbols[i]));
    std::free(symbols);
  }
  return lines;
}

}  // namespace

// A successful write of the user's changes clears m_failedSaveTold on the main thread, so the next
// disk failure is shown again.
ZPHMacCoreDataStack::ZPHMacCoreDataStack()
{
  // A save of the user's changes went through again: the next failure is a
  // new run of failures, told again.
  m_userChangesWrittenObserver = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHUserChangesWrittenNotification, QVariant(), [this](const ZPHNotification&) { m_failedSaveTold = false; },
      ZPHNotificationCenter::Delivery::MainThread);
}

ZPHMacCoreDataStack::~ZPHMacCoreDataStack() = default;

// The dynamic_cast returns null when the shared stack is not of this class or does not exist;
// callers check for that.
ZPHMacCoreDataStack* ZPHMacCoreDataStack::instance()
{
  return dynamic_cast<ZPHMacCoreDataStack*>(ZPHCoreDataStack::instance());
}

// ------------------------------------------------------------------ migration

void ZPHMacCoreDataStack::runModalMigrationUI()
{
  // The controller exists only for the duration of the modal run. Progress and completion calls
  // that come after the reset do nothing.
  m_migrationWindowController = std::make_unique<ZPHCoreDataMigrationWindowController>(this);
  qCInfo(zphShell) << "migrating the store of an older version";
  m_migrationWindowController->runModalMigrationUI();
  m_migrationWindowController.reset();
}

// The store reports progress as a fraction and the window takes a percentage: 0.42 becomes 42.
void ZPHMacCoreDataStack::migrationProgressUpdated(double progress)
{
  if (m_migrationWindowController)
    m_migrationWindowController->setMigrationProgress(progress * 100.0);
}

void ZPHMacCoreDataStack::migrationProcessCompleted()
{
  if (m_migrationWindowController)
    m_migrationWindowController->migrationFinished();
}

// One controller class serves both migration and the integrity check, so the sender is identified
// by pointer. Anything that is not the integrity-check controller, including a null pointer, is
// treated as a cancelled migration.
void ZPHMacCoreDataStack::coreDataMigrationWindowControllerUserDidRequestCancel(
    ZPHCoreDataMigrationWindowController* controller)
{
  if (controller != nullptr && controller == m_integrityCheckWindowController.get()) {
    qCInfo(zphShell) << "the user stopped the integrity check";
    cancelIntegrityCheck();
    return;
  }
  qCInfo(zphShell) << "the user cancelled the migration";
  cancelMigrationAndTerminateFromMigrationUI();
}

// ------------------------------------------------------------ integrity check

void ZPHMacCoreDataStack::runModalIntegrityCheckUI()
{
  // The window's texts depend on why the check runs, and the log line tells the two causes apart.
  m_integrityCheckWindowController = std::make_unique<ZPHCoreDataMigrationWindowController>(
      this, nullptr, ZPHCoreDataMigrationWindowController::integrityCheckTexts(m_integrityCheckCause));
  if (m_integrityCheckCause == ZPHCoreDataMigrationWindowController::IntegrityCheckCause::StoppedCheck)
    qCInfo(zphShell) << "the last integrity check was stopped before it finished; the store is checked again before "
                        "it opens";
  else
    qCInfo(zphShell) << "the previous run did not end normally; the store is checked before it opens";
  m_integrityCheckWindowController->runModalMigrationUI();
  m_integrityCheckWindowController.reset();
}

void ZPHMacCoreDataStack::integrityCheckProgressUpdated(double progress)
{
  if (m_integrityCheckWindowController)
    m_integrityCheckWindowController->setMigrationProgress(progress * 100.0);
}

void ZPHMacCoreDataStack::integrityCheckCompleted()
{
  if (m_integrityCheckWindowController)
    m_integrityCheckWindowController->migrationFinished();
}

// Only logs. Quitting is left to the set-up's error handling and the application delegate.
void ZPHMacCoreDataStack::terminateApplication()
{
  // The set-up answers the error next; the application delegate quits then.
  qCInfo(zphShell) << "the store could not be set up; the application quits";
}

// ------------------------------------------------------------ failure path

ZPHAlert ZPHMacCoreDataStack::coreDataFailureAlert()
{
  // The alert has a single button, so whatever the user does next is to quit and write to support.
  ZPHAlert alert;
  alert.style = ZPHAlert::Style::Critical;
  alert.messageText = QStringLiteral("Well, this is embarrasing.");
  alert.informativeText =
      QStringLiteral(
          "Zephlin is having trouble reading its saved data. It will have to be restored to an empty state; "
          "but a folder window containing an OPML file of your sites and folders will open so you can "
          "easily re-import them after relaunching the application.") +
      QStringLiteral("\n\n") +
      QStringLiteral("Click “Quit and Contact Support” to send an email about this problem and quit Zephlin.");
  alert.buttons = {QStringLiteral("Quit and Contact Support")};
  return alert;
}

// The stack is captured here, on the thread that hit the failure, before the work hops to the main
// thread.
void ZPHMacCoreDataStack::quitForCoreDataFailureWithError(const ZPHError& error)
{
  zph_quitForCoreDataFailureWithError(error, currentCallStackSymbols());
}

void ZPHMacCoreDataStack::zph_quitForCoreDataFailureWithError(const ZPHError& error,
                                                              const QStringList& callStackSymbols)
{
  qCCritical(zphShell) << "the store failed:" << error.toString();
  // sync blocks the failing thread until the alert has been answered. The terminating flag makes a
  // second failure return at once, so the alert, the file move and the email happen once.
  ZPHMainThread::sync([error, callStackSymbols] {
    ZPHAppDelegate* delegate = ZPHAppDelegate::appDelegate();
    if (delegate == nullptr || delegate->terminatingDueToCoreDataFailure())
      return;
    delegate->setTerminatingDueToCoreDataFailure(true);
    delegate->setExitStatus(1);
    delegate->runModalAlert(coreDataFailureAlert());
    // The reporting thread goes on once the user has been told; the store
    // can close only after it has let go.
    QPointer<ZPHAppDelegate> guarded(delegate);
    // The rest runs asynchronously so that sync returns and the reporting thread can release the
    // store. closeStoreThen runs the file move only after the store is closed. The email and
    // termination follow even when the move fails.
    ZPHMainThread::async([guarded, error, callStackSymbols] {
      if (!guarded)
        return;
      guarded->closeStoreThen([guarded, error, callStackSymbols] {
        if (!guarded)
          return;
        if (!backupAndDeleteCoreDataStore(guarded->pathToDataFolder(), guarded->now()))
          qCCritical(zphShell) << "the store files stay where they are";
        openCoreDataFailureEmailWithError(error, callStackSymbols);
        guarded->terminateAfterCoreDataFailure();
      });
    });
  });
}

// ------------------------------------------------- a save that did not go in

QString ZPHMacCoreDataStack::failedWriteAdvice(const ZPHError& error, const QString& dataFolder)
{
  // Only the three disk errors of the object-graph domain get specific advice, and only the
  // read-only case names the folder. Anything else uses the error's own description, or a generic
  // sentence when that description is empty.
  if (error.domain() == ZPHObjectGraphErrorDomain) {
    switch (error.code()) {
      case ZPHObjectGraphDiskFullError:
        return QStringLiteral("The disk is full. Free some space on it.");
      case ZPHObjectGraphReadOnlyError:
        return QStringLiteral("Zephlin’s data folder can’t be written to. Check that you may write to “%1”.")
            .arg(QDir::toNativeSeparators(dataFolder));
      case ZPHObjectGraphIOError:
        return QStringLiteral("The disk failed to read or write Zephlin’s data. Check the disk.");
      default:
        break;
    }
  }
  const QString description = error.localizedDescription();
  return description.isEmpty() ? QStringLiteral("The store did not take the changes.") : description;
}

// The buttons are ordered Continue then Quit, and tellFailedSave treats answer 1 as Quit. For a
// refused change with names {"A", "B"} and a count of 5, the text begins "The change to A, B and 3
// more"; a count no larger than the number of names adds nothing.
ZPHAlert ZPHMacCoreDataStack::failedSaveAlert(const ZPHError& error, const QString& dataFolder)
{
  ZPHAlert alert;
  alert.style = ZPHAlert::Style::Warning;
  alert.messageText = QStringLiteral("Zephlin couldn’t save your latest changes.");
  alert.buttons = {QStringLiteral("Continue"), QStringLiteral("Quit Zephlin")};
  const QString nothingLost =
      QStringLiteral(" Nothing Zephlin saved before is lost: your sites and articles stay as they were.");
  if (ZPHObjectGraphErrorIsTheDisks(error)) {
    alert.informativeText =
        failedWriteAdvice(error, dataFolder) + nothingLost + QStringLiteral("\n\n") +
        QStringLiteral(
            "Changes not saved yet are saved once Zephlin can write again; if Zephlin quits before, "
            "they are lost.");
    return alert;
  }
  // The store refused the change itself: it was undone.
  const QStringList names = error.value(CBUndoneChangesKey).toStringList();
  const int count = error.value(CBUndoneChangeCountKey).toInt();
  QString change;
  if (names.isEmpty()) {
    change = QStringLiteral("Your latest change");
  } else {
    change = QStringLiteral("The change to ") + names.join(QStringLiteral(", "));
    if (count > names.size())
      change += QStringLiteral(" and %1 more").arg(count - names.size());
  }
  alert.informativeText = QStringLiteral("%1 was not made: the store refused it. %2 The change is undone.")
                              .arg(change, error.localizedDescription()) +
                          nothingLost;
  return alert;
}

// Refusals of the program's own writes are only logged. Disk failures and refusals of the user's
// changes are passed to the main thread to be shown.
void ZPHMacCoreDataStack::reportFailedSaveWithError(const ZPHError& error)
{
  const bool disk = ZPHObjectGraphErrorIsTheDisks(error);
  if (disk) {
    qCWarning(zphShell) << "a save failed; the store stays where it is:" << error.toString();
  } else if (!error.value(CBUsersChangesKey).toBool()) {
    // The program's own write (a refresh's articles): made again later.
    qCWarning(zphShell) << "the store refused a change of the program's, which is undone:" << error.toString();
    return;
  } else {
    qCWarning(zphShell) << "the store refused a change of the user's, which is undone:" << error.toString();
  }
  ZPHMainThread::async([error] { tellFailedSave(error); });
}

// Runs on the main thread. During shutdown nothing is shown. The stack is fetched again after the
// modal alert because it may be gone once the modal loop returns.
void ZPHMacCoreDataStack::tellFailedSave(const ZPHError& error)
{
  ZPHAppDelegate* delegate = ZPHAppDelegate::appDelegate();
  ZPHMacCoreDataStack* stack = instance();
  if (delegate == nullptr || stack == nullptr)
    return;
  if (delegate->appIsShuttingDown() || delegate->terminatingDueToCoreDataFailure()) {
    qCWarning(zphShell) << "Zephlin quits; what that save held is not saved";
    return;
  }
  const ZPHAlert alert = failedSaveAlert(error, delegate->pathToDataFolder());
  if (ZPHObjectGraphErrorIsTheDisks(error)) {
    // A disk failure is told once per run of failures: it is skipped while any failed-save alert
    // is showing or after one was shown, until a successful write clears the flag.
    if (stack->m_failedSaveAlertShowing || stack->m_failedSaveTold)
      return;  // told already
    stack->m_failedSaveTold = true;
  } else {
    // Each change the store refused is told once, after an alert that shows.
    if (stack->m_toldRefusals.contains(alert.informativeText))
      return;
    if (stack->m_failedSaveAlertShowing) {
      stack->m_refusalsToTell.append(error);
      return;
    }
    stack->m_toldRefusals.insert(alert.informativeText);
  }
  stack->m_failedSaveAlertShowing = true;
  const int answer = delegate->runModalAlert(alert);
  stack = instance();
  if (stack == nullptr)
    return;
  stack->m_failedSaveAlertShowing = false;
  if (answer == 1) {
    qCInfo(zphShell) << "the user quits after a failed save; the store stays where it is";
    delegate->requestTermination();
    return;
  }
  // Each dismissal with Continue tells one queued refusal, whose own alert then tells the next.
  // After Quit, the queue is left as it is.
  if (!stack->m_refusalsToTell.isEmpty())
    tellFailedSave(stack->m_refusalsToTell.takeFirst());
}

// True for disk errors, for an integrity check that did not finish, and for a failure to create
// the data folder or move the store's files; the alert for these tells the user the data stays as
// it was. Every other error returns false.
bool ZPHMacCoreDataStack::openingErrorLeavesStoreInPlace(const ZPHError& error)
{
  if (error.domain() == ZPHObjectGraphErrorDomain)
    return ZPHObjectGraphErrorIsTheDisks(error) || error.code() == ZPHObjectGraphCheckNotFinishedError;
  // The data folder could not be made, or the store's files not moved.
  return error.domain() == ZPHCocoaErrorDomain && error.code() == ZPHFileWriteUnknownError;
}

ZPHAlert ZPHMacCoreDataStack::storeNotOpenedAlert(const ZPHError& error, const QString& dataFolder)
{
  ZPHAlert alert;
  alert.style = ZPHAlert::Style::Critical;
  alert.messageText = QStringLiteral("Zephlin can’t open your sites and articles.");
  alert.informativeText = failedWriteAdvice(error, dataFolder) +
                          QStringLiteral(" Your sites and articles stay as they were; open Zephlin again then.");
  alert.buttons = {QStringLiteral("Quit")};
  return alert;
}

// Uses local time and the C locale, so the name has the form "<store> Corrupted yyyy-MM-dd at
// h.mm.ss AM/PM" whatever the user's locale.
QString ZPHMacCoreDataStack::backupFileNameForDate(const QString& storeFileName, const QDateTime& date)
{
  const QDateTime local = date.toLocalTime();
  const QLocale c = QLocale::c();
  return QStringLiteral("%1 Corrupted %2 at %3")
      .arg(storeFileName, c.toString(local.date(), QStringLiteral("yyyy-MM-dd")),
           c.toString(local.time(), QStringLiteral("h.mm.ss AP")));
}

// Each existing store file is renamed to the backup name with the same suffix, and missing files
// are skipped, so with no files at all the result is true. If one rename fails, the ones already
// done are renamed back in reverse order, and the result is false. No file is removed here.
bool ZPHMacCoreDataStack::backupAndDeleteCoreDataStore(const QString& dataFolder, const QDateTime& date)
{
  if (dataFolder.isEmpty())
    return false;
  const QDir folder(dataFolder);
  const QString store = folder.filePath(storeFileName());
  const QString backup = folder.filePath(backupFileNameForDate(storeFileName(), date));
  QList<QPair<QString, QString>> moved;
  for (const QString& suffix : StoreFileSuffixes) {
    const QString from = store + suffix;
    const QString to = backup + suffix;
    if (!QFileInfo::exists(from))
      continue;
    if (!zph_copyFrom(from, to)) {
      // All or nothing: what moved comes back, and nothing is deleted.
      for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        if (!QFile::rename(it->second, it->first))
          qCCritical(zphShell) << "Recovery move error:" << it->second << "->" << it->first;
      }
      return false;
    }
    moved.append({from, to});
  }
  return true;
}

// QFile::rename returns false when the target already exists, so a second failure in the same
// second does not overwrite an earlier backup.
bool ZPHMacCoreDataStack::zph_copyFrom(const QString& from, const QString& to)
{
  QFile file(from);
  if (file.rename(to))
    return true;
  qCCritical(zphShell) << "Failed to copy store from URL" << QUrl::fromLocalFile(from) << "to"
                       << QUrl::fromLocalFile(to) << ":" << file.errorString();
  return false;
}

// A file that does not exist counts as deleted. Only an actual failure to remove an existing file
// returns false, and it is logged only when logError is set.
bool ZPHMacCoreDataStack::zph_delete(const QString& path, bool logError)
{
  QFile file(path);
  if (!file.exists() || file.remove())
    return true;
  if (logError)
    qCCritical(zphShell) << "Failed to delete store from URL" << QUrl::fromLocalFile(path) << ":" << file.errorString();
  return false;
}

// The error and stack sections are added only when they have content, so the body can be just its
// opening sentence.
QUrl ZPHMacCoreDataStack::coreDataFailureEmailURL(const ZPHError& error, const QStringList& callStackSymbols)
{
  QString body = QStringLiteral("Zephlin encountered a saved data problem.");
  if (!error.isNull())
    body += QStringLiteral("\n\n+++++++++ Core Data Error +++++++++\n\n") + error.toString() + QLatin1Char('\n');
  if (!callStackSymbols.isEmpty())
    body += QStringLiteral("\n\n+++++++++ Call Stack +++++++++\n\n") + callStackSymbols.join(QLatin1Char('\n')) +
            QLatin1Char('\n');
  return ZPHFeedbackMailer(QStringLiteral("Zephlin Saved Data Problem"), body).mailtoURL();
}

// The data-folder window opens only when a backup exists. The support email opens either way.
void ZPHMacCoreDataStack::openCoreDataFailureEmailWithError(const ZPHError& error, const QStringList& callStackSymbols)
{
  // The folder with the newest backup of the subscription list opens, so
  // the sites can be imported again after the restart.
  if (ZPHAppDelegate* delegate = ZPHAppDelegate::appDelegate()) {
    const QString newest = ZPHOPMLBackupController::newestBackupFilePathInDataFolder(delegate->pathToDataFolder());
    if (!newest.isEmpty())
      delegate->environment().openURL(QUrl::fromLocalFile(QFileInfo(newest).absolutePath()));
  }
  ZPHAppServices::current().openLink(coreDataFailureEmailURL(error, callStackSymbols),
                                     ZPHAppServices::LinkPlace::MailProgram);
}

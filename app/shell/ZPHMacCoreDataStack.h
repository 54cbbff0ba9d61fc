#pragma once

// Qt kind: none (a plain class).

#include "platform/ZPHNotificationCenter.h"
#include "shell/ZPHAlert.h"
#include "shell/ZPHCoreDataMigrationWindowController.h"
#include "store/ZPHCoreDataStack.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>

// The application's store stack: it shows the migration window while the
// core stack migrates a store of an older version, the same window with the
// check's texts while it checks the store's integrity, and it carries the
// application's answer to a store that cannot be read or saved.
//
// Only a store found damaged (ZPHObjectGraphErrorSaysStoreIsDamaged()) is
// answered so, once per process: the user is told, every connection to the
// store is closed, the store files are renamed aside in the data folder (all
// of them or, when one rename fails, none: the renames done are undone and
// nothing is deleted), a support mail is offered and the program quits. The
// next start begins with an empty store.
//
// A save the disk did not take (a full disk, a folder that can't be written
// to, an I/O error) leaves the store where it is: the user is told what
// failed and that nothing saved before is lost, and chooses to go on or to
// quit (status 0); the user's changes wait and are written once the disk
// takes writes again (ZPHUserChanges). One alert tells of a run of such
// failures: the next one is told once a save of the user's changes has gone
// through again (ZPHUserChangesWrittenNotification), not after the
// program's own writes. A change of the user's that the store itself
// refuses (any other failure but damage) was rolled back: the user is told
// once which change was not made. A store that can't be opened for a
// reason of the disk stays too, and the program quits.
class ZPHMacCoreDataStack : public ZPHCoreDataStack, public ZPHCoreDataMigrationWindowController::Delegate {
public:
  ZPHMacCoreDataStack();
  ~ZPHMacCoreDataStack() override;

  // The stack most recently made, when it is this class.
  static ZPHMacCoreDataStack* instance();

  ZPHCoreDataMigrationWindowController* migrationWindowController() const { return m_migrationWindowController.get(); }
  // The window of the integrity check while it runs.
  ZPHCoreDataMigrationWindowController* integrityCheckWindowController() const
  {
    return m_integrityCheckWindowController.get();
  }
  // Why the store is checked, which its window and the log tell (an unclean
  // end unless set).
  void setIntegrityCheckCause(ZPHCoreDataMigrationWindowController::IntegrityCheckCause cause)
  {
    m_integrityCheckCause = cause;
  }

  void runModalMigrationUI() override;
  void migrationProgressUpdated(double progress) override;
  void migrationProcessCompleted() override;
  void runModalIntegrityCheckUI() override;
  void integrityCheckProgressUpdated(double progress) override;
  void integrityCheckCompleted() override;
  // Cancel and "Quit Zephlin" in either window.
  void coreDataMigrationWindowControllerUserDidRequestCancel(ZPHCoreDataMigrationWindowController* controller) override;

  // The failure path; from any thread (the caller waits until the user has
  // been told). Later calls do nothing.
  static void quitForCoreDataFailureWithError(const ZPHError& error);
  static void zph_quitForCoreDataFailureWithError(const ZPHError& error, const QStringList& callStackSymbols);

  // A save that failed with the store left where it is; from any thread,
  // never waiting: the user is told on the main thread's next turn (a
  // change the store refused only when it was the user's, each once; while
  // another of these alerts shows, after it).
  static void reportFailedSaveWithError(const ZPHError& error);
  // What that alert says: what failed and what to do ("Continue" and "Quit
  // Zephlin"); for a change the store refused, which change was not made.
  static ZPHAlert failedSaveAlert(const ZPHError& error, const QString& dataFolder);
  // Whether a store that could not be opened with this error stays where it
  // is (the disk or its folder failed, not the file, or the integrity check
  // could not finish), and what the user is told then.
  static bool openingErrorLeavesStoreInPlace(const ZPHError& error);
  static ZPHAlert storeNotOpenedAlert(const ZPHError& error, const QString& dataFolder);

  // "<store> Corrupted <yyyy-MM-dd> at <h.mm.ss AM/PM>" in local time.
  static QString backupFileNameForDate(const QString& storeFileName, const QDateTime& date);
  // Renames the store file and its "-wal" and "-shm" companions to their
  // backup names beside them; when one rename fails, renames the others
  // back and answers false. Deletes nothing.
  static bool backupAndDeleteCoreDataStore(const QString& dataFolder, const QDateTime& date);
  // The support mail: the error and the call stack in its body.
  static QUrl coreDataFailureEmailURL(const ZPHError& error, const QStringList& callStackSymbols);
  static void openCoreDataFailureEmailWithError(const ZPHError& error, const QStringList& callStackSymbols);

  // File helpers; each answers success. zph_copyFrom moves within the folder.
  static bool zph_copyFrom(const QString& from, const QString& to);
  static bool zph_delete(const QString& path, bool logError);

  static ZPHAlert coreDataFailureAlert();

protected:
  // A cancelled migration: the application quits once the set-up returns.
  void terminateApplication() override;

private:
  // The reason of a failed write, and what the user can do about it.
  static QString failedWriteAdvice(const ZPHError& error, const QString& dataFolder);
  // Main thread: tells of a failed save now, unless it was told already.
  static void tellFailedSave(const ZPHError& error);

  std::unique_ptr<ZPHCoreDataMigrationWindowController> m_migrationWindowController;
  std::unique_ptr<ZPHCoreDataMigrationWindowController> m_integrityCheckWindowController;
  ZPHCoreDataMigrationWindowController::IntegrityCheckCause m_integrityCheckCause =
      ZPHCoreDataMigrationWindowController::IntegrityCheckCause::UncleanEnd;
  // Main thread only.
  bool m_failedSaveAlertShowing = false;
  bool m_failedSaveTold = false;
  QSet<QString> m_toldRefusals;      // the refused changes told, by their alert's text
  QList<ZPHError> m_refusalsToTell;  // refused while an alert showed
  ZPHObserverToken m_userChangesWrittenObserver;
};

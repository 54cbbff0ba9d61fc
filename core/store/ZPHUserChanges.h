#pragma once

#include "platform/ZPHError.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHManagedObjectID.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class CBDataController;

// Posted on the main thread when a save of the user's changes (the main
// context's or the user's changes context's) went through after a save had
// failed: the disk takes writes again. No object.
extern const QString ZPHUserChangesWrittenNotification;  // "ZPHUserChangesWrittenNotification"

// The user's own changes that the store queue makes (marks, bookmarks, Mark
// All Read, removals of sites and folders, favourites, and their undo and
// redo) are all made in one context of the store queue's, which keeps what
// the disk did not take (full, read-only, failing: ZPHObjectGraphErrorIsTheDisks())
// and writes it once the disk takes writes again, as the main context does
// with its own changes. A later change of the user's is made in the same
// context, over the waiting ones, and saved with them: what the store ends
// with is what the user did last (a mark, then its opposite, ends in the
// opposite). While changes wait, the main context is handed their values
// and deletions as if they were stored, so the window (the list, the counts,
// the source list) shows them done. Each change is a change record of the
// context (ZPHManagedObjectContext::beginChangeRecord()): a change the store
// refuses is undone alone (CBSaveManagedObjectContext()), the others stay
// and wait or are written, and the main context reads the store again for
// what was shown of the undone one (a removal undone brings its sites and
// folders back to the source list).
//
// What waits is written again:
// - with the next change of the user's (it saves the whole context);
// - after a save of the main context went through;
// - by a check every RetryCheckMs while something waits, on the store
//   queue: it writes again (what waits on the store queue, then what the
//   main context kept) once the disk has gained room since the last
//   failure, else after a pause that doubles with each try from
//   RetryCheckMs up to LongestRetryPauseMs, so a disk that stays full is
//   not written to over and over;
// - when the application quits (ZPHApplicationWillTerminateNotification):
//   the quit runs the store queue before it writes the main context back.
// A removal of sites that waits is completed before each write of what
// waits: the articles stored for those sites since (a refresh still found
// the site in the store) go with it, unless a site with their address was
// added again meanwhile; the cached images of the articles it deletes are
// purged once it is written. Once what waited (here or in the main context)
// is written, the counts are counted again.
// A main context that kept its changes after a failed save is saved again by
// the same checks (on the main thread). Only the program's own writes (a
// refresh's articles, a recount) are let go of when the disk refuses them:
// the program makes them again.
//
// Made and owned by CBDataController, on the main thread; the context is
// made and used on the store queue only.
class ZPHUserChanges : public QObject {
  Q_OBJECT
public:
  static constexpr int RetryCheckMs = 2000;
  static constexpr int LongestRetryPauseMs = 64000;

  explicit ZPHUserChanges(CBDataController* controller);
  ~ZPHUserChanges() override;
  ZPHUserChanges(const ZPHUserChanges&) = delete;
  ZPHUserChanges& operator=(const ZPHUserChanges&) = delete;

  // Store queue only: the context of the user's changes, made on first use
  // (nullptr without a store). It holds nothing between changes unless
  // changes wait.
  ZPHManagedObjectContext* context();

  // Store queue only: runs `change` in the context (emptied first when
  // nothing waits in it), which saves it (save() or
  // CBSaveManagedObjectContext()); what it did not save waits. The objects
  // it read are let go of afterwards unless changes wait. The change is a
  // change record of its own (within another perform(), part of that one);
  // `whenRefused` runs on the store queue if the store refuses it, now or
  // while it waits.
  void perform(const std::function<void(ZPHManagedObjectContext*)>& change,
               const std::function<void()>& whenRefused = {});

  enum class Outcome {
    Written,  // stored (or nothing to store)
    Kept,     // the disk did not take it: it waits, shown as done
    Refused,  // the store refused it: rolled back, not made
  };
  // Store queue only: saves the context with everything it holds.
  Outcome save();
  // Store queue only: what the context holds waits with the rest, without
  // a write tried now, and shows in the main context.
  void keepAndShow();
  // Store queue only: writes what waits; true when nothing waits on the
  // store queue any more.
  bool writeWaitingChanges();
  // Any thread: whether changes of the user's wait for the disk (on the
  // store queue or in the main context).
  bool hasWaitingChanges() const { return m_storeQueueWaits || m_mainContextWaits; }
  bool storeQueueChangesWait() const { return m_storeQueueWaits; }

  // Called by CBSaveManagedObjectContext() on the saving context's thread.
  void saveWentThrough(ZPHManagedObjectContext* context);
  void saveDidNotGoThrough(ZPHManagedObjectContext* context, const ZPHError& error);
  void willRollBack(ZPHManagedObjectContext* context);
  // After one change the store refused was undone in the context.
  void changeUndone(ZPHManagedObjectContext* context, ZPHManagedObjectContext::ChangeRecordID record,
                    const ZPHManagedObjectContext::UndoneChanges& undone);
  // The change being made in the context was refused before anything of it
  // was kept there (CBReportRefusedUsersChange()).
  void changeRefused(ZPHManagedObjectContext* context);

  // Main thread: the quit began; what waits on the store queue is written
  // before the store queue runs dry (ignoring the termination).
  void writeWaitingChangesBeforeTheQuit();

private:
  // Any thread: a check RetryCheckMs from now (once).
  void scheduleCheck();
  // Any thread: a write of what waits, on the store queue, soon.
  void writeSoon();
  // Store queue: writes again when it is time (`now`: at once).
  void checkOnStoreQueue(bool now);
  // Store queue: the main context shows the waiting changes as if stored
  // (ZPHManagedObjectContext::setShownValues(), the deletions merged), and
  // then again the store.
  void showInMainContext();
  void stopShowingInMainContext();
  qint64 freeBytesOfTheStoresDisk() const;
  // Store queue, while changes wait: the articles stored since a waiting
  // removal was made (a refresh's saver still found the site in the store)
  // are deleted with their site, unless a site in the store or in the
  // context has their address (the site was added again); then the pages
  // of the deleted articles are noted. True when it deleted articles.
  bool completeWaitingRemovals();
  // Store queue: notes the page (HTML and base URL) of each article the
  // context deletes that was not noted yet.
  void notePagesOfDeletedArticles();
  // Store queue: what waited is written: the cached images of the noted
  // pages are purged (on the main thread, as the other deletions do).
  void purgeNotedPages();
  // Any thread: the counts are counted again once what waited is written;
  // a change of the tree (a move) leaves the folders' counts invalid.
  void recountOnMainThread();

  CBDataController* m_controller;
  std::shared_ptr<ZPHManagedObjectContext> m_context;  // store queue
  std::atomic<bool> m_storeQueueWaits{false};
  std::atomic<bool> m_mainContextWaits{false};
  std::atomic<bool> m_failedSinceUsersSave{false};
  std::atomic<bool> m_writeQueued{false};
  bool m_writingAgain = false;        // store queue only: a write of what was shown already
  bool m_shownInMainContext = false;  // store queue
  // Store queue: the pages of the articles that the waiting changes delete,
  // by article, purged once written. The text is the one the deleted
  // content holds in the context (a deletion loads its objects), shared,
  // not copied: the list adds a few values per article.
  QHash<ZPHManagedObjectID, std::pair<QString, QUrl>> m_pagesOfDeletedArticles;
  bool m_tookArticlesAlong = false;  // store queue: completeWaitingRemovals() deleted some
  // Store queue: who made each change that waits, to hear of its refusal.
  QHash<ZPHManagedObjectContext::ChangeRecordID, std::function<void()>> m_whenRefused;
  // The pace of the checks (any thread, under the mutex): the time since
  // the last write tried, and the pause before the next one.
  QMutex m_paceMutex;
  QElapsedTimer m_sinceAttempt;
  int m_pauseMs = RetryCheckMs;
  bool m_diskWasFull = false;
  qint64 m_freeBytesAtFailure = -1;  // -1: measured at the next check
  QTimer m_checkTimer;               // main thread
};

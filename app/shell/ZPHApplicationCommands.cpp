/*
 * Builds the application's menu commands and carries them out: preferences, about, feedback,
 * import, read-item toggles, source-list navigation and sorting, layout, search, tab closing and
 * export, and the welcome and default-reader prompts. Each command is a QAction whose objectName
 * is its selector string, and validate reads that name back to enable the action and refresh its
 * title or check mark from user defaults and the delegate's windows. Commands reach the main
 * window and its controllers through m_delegate and mostly return quietly when there is no window
 * or controller. Message boxes and the save panel delete themselves on close, and a member pointer
 * holds each one while it runs.
 */
#include "shell/ZPHApplicationCommands.h"

#include "articlelist/ZPHArticleListDelegate.h"
#include "articlelist/ZPHArticleListSettings.h"
#include "articlelist/ZPHSearchWindowController.h"
#include "common/ZPHDesktopEntries.h"
#include "common/ZPHShellLog.h"
#include "feeds/refresh/ZPHRefreshController.h"
#include "foundation/CBPrefs.h"
#include "mainwindow/ZPHMainWindowController.h"
#include "mainwindow/ZPHMainWindowSplitView.h"
#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHUserDefaults.h"
#include "preferences/ZPHPreferenceWindowController.h"
#include "preferences/ZPHPreferencesGeneralViewController.h"
#include "sheets/FRNHAboutWindowController.h"
#include "sheets/ZPHWelcomeStayInformedViewController.h"
#include "sheets/ZPHWelcomeWindowController.h"
#include "shell/ZPHAppDelegate.h"
#include "shell/ZPHFeedbackMailer.h"
#include "sourcelist/ZPHSourceListViewController.h"
#include "store/CBDataController.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <algorithm>

// Defaults key for the "Do not ask me again" box of the default-reader prompt.
// runDefaultAggregatorSheet reads it before showing and writes it every time the prompt finishes.
const QString ZPHSuppressDefaultAggregatorPromptKey = QStringLiteral("suppressDefaultAggregatorPrompt");

// Every selector validate answers for, apart from "refreshAll:", which it checks before this list.
// Any other name makes validate return false. "terminate:" is listed here but makeCommands does
// not build it.
const QStringList ZPHApplicationCommands::Selectors = {
    QStringLiteral("terminate:"),
    QStringLiteral("openPreferencesWindow:"),
    QStringLiteral("showAboutWindow:"),
    QStringLiteral("sendFeedback:"),
    QStringLiteral("importFeedsFromZPH3:"),
    QStringLiteral("toggleHideReadSites:"),
    QStringLiteral("toggleHideReadArticles:"),
    QStringLiteral("gotoAllUnread:"),
    QStringLiteral("gotoToday:"),
    QStringLiteral("gotoBookmarks:"),
    QStringLiteral("gotoFavorites:"),
    QStringLiteral("showReaderWindow:"),
    QStringLiteral("sortByName:"),
    QStringLiteral("sortByManualOrder:"),
    QStringLiteral("sortByPublishDate:"),
    QStringLiteral("sortByUnreadCount:"),
    QStringLiteral("toggleSortInFolders:"),
    QStringLiteral("toggleFullScreen:"),
    QStringLiteral("hideSourceList:"),
    QStringLiteral("useStandardLayout:"),
    QStringLiteral("useClassicLayout:"),
    QStringLiteral("selectFind:"),
    QStringLiteral("closeAllTabs:"),
    QStringLiteral("exportTabs:"),
    QStringLiteral("toggleShowThumbnailsInTabs:"),
};

namespace {

// Row numbers passed to the source list's selectRow by the four goto commands.
constexpr int AllUnreadRow = 1;
constexpr int TodayRow = 2;
constexpr int BookmarksRow = 3;
constexpr int FavoritesRow = 4;

}  // namespace

// The delegate is both the QObject parent and the object every command reaches the windows
// through.
ZPHApplicationCommands::ZPHApplicationCommands(ZPHAppDelegate* delegate) : QObject(delegate), m_delegate(delegate) {}

// The preference controller is deleted here outright because its windowWillClose handler may not
// have run yet. The welcome controller is invalidated before its unique_ptr destroys it, the same
// order the close handler in showWelcomeWindow uses.
ZPHApplicationCommands::~ZPHApplicationCommands()
{
  if (m_preferenceWindowController != nullptr)
    delete m_preferenceWindowController.data();
  if (m_welcomeWindowController != nullptr)
    m_welcomeWindowController->invalidate();
}

// The selector goes into objectName because validate identifies the action by that name. A null
// run leaves the action unconnected, so the caller can connect a lambda to the returned action.
// Because the action's parent is the delegate, it lives as long as the delegate does, and the
// connection to this ends when this object is destroyed.
QAction* ZPHApplicationCommands::command(const char* selector, const QString& title,
                                         void (ZPHApplicationCommands::*run)())
{
  auto* action = new QAction(title, m_delegate);
  action->setObjectName(QString::fromLatin1(selector));
  if (run != nullptr)
    connect(action, &QAction::triggered, this, run);
  return action;
}

// The actions are created for their side effects and the return values are mostly discarded; they
// stay alive as children of the delegate.
void ZPHApplicationCommands::makeCommands()
{
  // "terminate:" is the delegate's own (its keys and the quit sequence).
  command("openPreferencesWindow:", tr("Preferences\u2026"), &ZPHApplicationCommands::openPreferencesWindow);
  command("showAboutWindow:", tr("About Zephlin"), &ZPHApplicationCommands::showAboutWindow);
  command("sendFeedback:", tr("Send Feedback\u2026"), &ZPHApplicationCommands::sendFeedback);
  command("importFeedsFromZPH3:", tr("Import from Zephlin 3\u2026"), &ZPHApplicationCommands::importFeedsFromZPH3);
  command("toggleHideReadSites:", tr("Hide Read Sites"), &ZPHApplicationCommands::toggleHideReadSites);
  command("toggleHideReadArticles:", tr("Hide Read Articles"), &ZPHApplicationCommands::toggleHideReadArticles);
  // A member-function pointer cannot carry the row number, so each goto command gets a null run
  // and a lambda instead.
  connect(command("gotoAllUnread:", tr("All Unread"), nullptr), &QAction::triggered, this,
          [this] { gotoRow(AllUnreadRow); });
  connect(command("gotoToday:", tr("Today"), nullptr), &QAction::triggered, this, [this] { gotoRow(TodayRow); });
  connect(command("gotoBookmarks:", tr("Bookmarks"), nullptr), &QAction::triggered, this,
          [this] { gotoRow(BookmarksRow); });
  connect(command("gotoFavorites:", tr("Favorites"), nullptr), &QAction::triggered, this,
          [this] { gotoRow(FavoritesRow); });
  command("showReaderWindow:", tr("Reader Window"), &ZPHApplicationCommands::showReaderWindow);
  // The numbers 0 to 3 are the stored sort orders, the same ones validate maps each selector to.
  // For example, "By Date of the Latest Article" calls sortBy(2).
  for (const auto& [selector, title, order] :
       {std::tuple{"sortByName:", tr("By Name"), 0}, std::tuple{"sortByManualOrder:", tr("Manually"), 1},
        std::tuple{"sortByPublishDate:", tr("By Date of the Latest Article"), 2},
        std::tuple{"sortByUnreadCount:", tr("By Unread Count"), 3}}) {
    QAction* action = command(selector, title, nullptr);
    action->setCheckable(true);
    // Copied into a plain qint64 so the lambda captures a value and not the structured binding of
    // a loop temporary.
    const qint64 chosen = order;
    connect(action, &QAction::triggered, this, [this, chosen] { sortBy(chosen); });
  }
  command("toggleSortInFolders:", tr("Within Folders Only"), &ZPHApplicationCommands::toggleSortInFolders)
      ->setCheckable(true);
  command("toggleFullScreen:", tr("Enter Full Screen"), &ZPHApplicationCommands::toggleFullScreen);
  command("hideSourceList:", tr("Hide Source List"), &ZPHApplicationCommands::hideSourceList);
  // The layout pair is checkable, and validate keeps exactly one of the two checked from
  // ZPHContentLayoutMode.
  QAction* standard = command("useStandardLayout:", tr("Standard Layout"), nullptr);
  QAction* classic = command("useClassicLayout:", tr("Classic Layout"), nullptr);
  standard->setCheckable(true);
  classic->setCheckable(true);
  connect(standard, &QAction::triggered, this, [this] { setLayoutMode(0); });
  connect(classic, &QAction::triggered, this, [this] { setLayoutMode(1); });
  command("selectFind:", tr("Search Articles"), &ZPHApplicationCommands::selectFind);
  command("closeAllTabs:", tr("Close All Tabs\u2026"), &ZPHApplicationCommands::closeAllTabs);
  command("exportTabs:", tr("Export Tabs\u2026"), &ZPHApplicationCommands::exportTabs);
  command("toggleShowThumbnailsInTabs:", tr("Show Thumbnails"), &ZPHApplicationCommands::toggleShowThumbnailsInTabs);
}

// Returns false only for a selector it does not handle; for a known one it sets the enabled state
// on the item and in *enabled and returns true. A null item gives an empty selector, which is not
// in Selectors, so every branch that dereferences item runs only with a non-null item.
bool ZPHApplicationCommands::validate(QAction* item, bool* enabled)
{
  const QString selector = item != nullptr ? item->objectName() : QString();
  ZPHUserDefaults& defaults = ZPHUserDefaults::standardUserDefaults();
  ZPHMainWindowController* main = m_delegate->mainWindowController();
  const bool hasWindow = m_delegate->mainWindow() != nullptr;
  bool on = false;
  // Refresh is allowed only with network connectivity, a refresh controller, and no visual refresh
  // already running.
  if (selector == QLatin1String("refreshAll:")) {
    ZPHRefreshController* refresh = m_delegate->refreshController();
    on = m_delegate->networkController() != nullptr && m_delegate->networkController()->hasInternetConnectivity() &&
         refresh != nullptr && !refresh->visualRefreshInProgress();
  } else if (!Selectors.contains(selector)) {
    return false;
  } else if (selector == QLatin1String("toggleHideReadSites:")) {
    on = hasWindow;
    item->setText(defaults.boolForKey(ZPHHideFeedsWithNoUnread) ? tr("Show Read Sites") : tr("Hide Read Sites"));
  } else if (selector == QLatin1String("toggleHideReadArticles:")) {
    on = hasWindow;
    item->setText(defaults.boolForKey(ZPHHideReadArticles) ? tr("Show Read Articles") : tr("Hide Read Articles"));
  } else if (selector == QLatin1String("toggleFullScreen:")) {
    on = hasWindow;
    item->setText(m_delegate->isInFullScreen() ? tr("Exit Full Screen") : tr("Enter Full Screen"));
  } else if (selector == QLatin1String("hideSourceList:")) {
    on = hasWindow;
    item->setText(isSourceListHidden() ? tr("Show Source List") : tr("Hide Source List"));
  } else if (selector.startsWith(QLatin1String("sortBy"))) {
    // The marks of the stored order.
    const qint64 order = defaults.integerForKey(ZPHSubscriptionsSortOrderKey);
    // Maps the selector to its stored order value. Any selector that is not name, date or unread
    // count falls through to 1, which is manual.
    const qint64 mine = selector == QLatin1String("sortByName:")          ? 0
                        : selector == QLatin1String("sortByPublishDate:") ? 2
                        : selector == QLatin1String("sortByUnreadCount:") ? 3
                                                                          : 1;
    // Any stored order other than 0, 2 or 3 counts as manual. A stored 7, for example, checks
    // "Manually" and leaves the other three unchecked.
    const bool manual = order != 0 && order != 2 && order != 3;
    item->setChecked(mine == 1 ? manual : order == mine);
    on = hasWindow;
  } else if (selector == QLatin1String("toggleSortInFolders:")) {
    const bool manual = defaults.integerForKey(ZPHSubscriptionsSortOrderKey) == 1;
    item->setChecked(!manual && defaults.boolForKey(ZPHSortInGroupsOnly));
    on = hasWindow && !manual;
  } else if (selector == QLatin1String("useStandardLayout:") || selector == QLatin1String("useClassicLayout:")) {
    const bool classic = defaults.integerForKey(ZPHContentLayoutMode) == 1;
    // The comparison checks the classic item when the mode is 1 and the standard item otherwise.
    item->setChecked((selector == QLatin1String("useClassicLayout:")) == classic);
    on = hasWindow;
  } else if (selector == QLatin1String("closeAllTabs:")) {
    on = hasWindow && numberOfTabs() > 1;
  } else if (selector == QLatin1String("exportTabs:")) {
    on = hasWindow && numberOfTabs() > 1 && m_delegate->seams().exportTabsText != nullptr;
  } else if (selector == QLatin1String("toggleShowThumbnailsInTabs:")) {
    // The title depends only on the stored view state. It does not check whether the tabs function
    // exists, which decides only whether the item is enabled.
    item->setText(tabsViewState() == 1 ? tr("Hide Thumbnails") : tr("Show Thumbnails"));
    on = hasWindow && m_delegate->seams().numberOfTabs != nullptr;
  } else if (selector == QLatin1String("selectFind:")) {
    on = main != nullptr && main->searchWindowController() != nullptr;
  } else if (selector == QLatin1String("importFeedsFromZPH3:")) {
    // Only while there is something of the previous version to import.
    const ZPHWelcomeImporter& importer = m_delegate->seams().zephlin3Importer;
    // Both importer functions must be set before one of them is called; the same check guards
    // importFeedsFromZPH3.
    on = importer.importIsCurrentlyPossible && importer.import && importer.importIsCurrentlyPossible();
  } else if (selector.startsWith(QLatin1String("goto")) || selector == QLatin1String("showReaderWindow:")) {
    on = hasWindow;
  } else {
    // Selectors in the list that have no branch of their own, such as preferences, about and
    // feedback, are always enabled.
    on = true;
  }
  if (item != nullptr)
    item->setEnabled(on);
  if (enabled != nullptr)
    *enabled = on;
  return true;
}

// MARK: - Commands

void ZPHApplicationCommands::openPreferencesWindow()
{
  // The controller is made only while none exists. It deletes itself later when its window closes,
  // which clears this pointer, so the next open starts with fresh panes.
  if (m_preferenceWindowController == nullptr) {
    m_preferenceWindowController = new ZPHPreferenceWindowController(this);
    // The lambda captures a weak pointer so it does not call into a controller that is already
    // gone.
    QPointer<ZPHPreferenceWindowController> controller = m_preferenceWindowController;
    // A new controller with fresh panes the next time.
    connect(controller, &FRNHPreferenceWindowController::windowWillClose, this, [controller] {
      if (controller != nullptr)
        controller->deleteLater();
    });
  }
  // The window is centred only when the main window exists and is visible. For example, a main
  // frame at x 100 and width 1200 with a 600-wide preferences window puts the window at x 100 +
  // (1200 − 600) / 2 = 400.
  m_preferenceWindowController->showWindow();
  // Centred on the main window.
  if (QMainWindow* main = m_delegate->mainWindow(); main != nullptr && main->isVisible()) {
    QWidget* window = m_preferenceWindowController->window();
    const QRect frame = main->frameGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2);
  }
}

void ZPHApplicationCommands::showAboutWindow()
{
  FRNHAboutWindowController::sharedAboutWindowController()->showWindow();
}

// The mailer is handed a function that opens its mailto URL in the mail program. That function
// reports success unless the delegate refuses the link.
void ZPHApplicationCommands::sendFeedback()
{
  ZPHFeedbackMailer::defaultFeedbackMailer().send([this](const QUrl& url) {
    return m_delegate->openLink(url, ZPHAppServices::LinkPlace::MailProgram) != ZPHAppServices::LinkOutcome::Refused;
  });
}

// The menu item can be triggered while validation is stale, so availability is checked again here
// and the command beeps when the import is not possible.
void ZPHApplicationCommands::importFeedsFromZPH3()
{
  const ZPHWelcomeImporter& importer = m_delegate->seams().zephlin3Importer;
  if (!importer.importIsCurrentlyPossible || !importer.import || !importer.importIsCurrentlyPossible()) {
    m_delegate->environment().beep();
    return;
  }
  // Type 1 is the welcome window type this command asks for. An open welcome window is switched to
  // it rather than opened a second time.
  showWelcomeWindow(1);
}

void ZPHApplicationCommands::toggleHideReadSites() { CBPrefsToggleBool(ZPHHideFeedsWithNoUnread); }

void ZPHApplicationCommands::toggleHideReadArticles() { CBPrefsToggleBool(ZPHHideReadArticles); }

void ZPHApplicationCommands::showReaderWindow() { m_delegate->makePrimaryWindowKeyAndOrderedFront(); }

// The reader window is brought forward first, so the selection and focus changes land in a window
// the user can see.
void ZPHApplicationCommands::gotoRow(int row)
{
  showReaderWindow();
  ZPHMainWindowController* main = m_delegate->mainWindowController();
  ZPHSourceListViewController* sourceList = main != nullptr ? main->sourceListViewController() : nullptr;
  if (sourceList == nullptr)
    return;
  sourceList->selectRow(row);
  sourceList->makeSourceListOutlineViewFirstResponder();
  // The news-items tab, once there are tabs.
  main->sendAction(QStringLiteral("selectNewsItemsTab:"));
}

// configureForOrder is called without range checks. Callers pass only 0 to 3.
void ZPHApplicationCommands::sortBy(qint64 order)
{
  ZPHMainWindowController* main = m_delegate->mainWindowController();
  if (ZPHSourceListViewController* sourceList = main != nullptr ? main->sourceListViewController() : nullptr)
    sourceList->configureForOrder(order);
}

void ZPHApplicationCommands::toggleSortInFolders()
{
  ZPHMainWindowController* main = m_delegate->mainWindowController();
  if (ZPHSourceListViewController* sourceList = main != nullptr ? main->sourceListViewController() : nullptr)
    sourceList->toggleSortInsideFoldersOnly();
}

// This toggles on the window's own full-screen state, while validate titles the item from the
// delegate's isInFullScreen.
void ZPHApplicationCommands::toggleFullScreen()
{
  QMainWindow* main = m_delegate->mainWindow();
  if (main == nullptr)
    return;
  if (main->isFullScreen())
    main->showNormal();
  else
    main->showFullScreen();
}

// The source list counts as hidden when there is no first pane, when that pane is hidden, or when
// it has been dragged narrower than 2 pixels. An empty sizes list reads as width 0 through
// value(0).
bool ZPHApplicationCommands::isSourceListHidden() const
{
  ZPHMainWindowController* main = m_delegate->mainWindowController();
  ZPHMainWindowSplitView* split = main != nullptr ? main->applicationSplitView() : nullptr;
  QWidget* sourceList = split != nullptr && split->count() > 0 ? split->widget(0) : nullptr;
  return sourceList == nullptr || sourceList->isHidden() || split->sizes().value(0) < 2;
}

// Both panes must exist, because the restore below sets two sizes.
void ZPHApplicationCommands::hideSourceList()
{
  ZPHMainWindowController* main = m_delegate->mainWindowController();
  ZPHMainWindowSplitView* split = main != nullptr ? main->applicationSplitView() : nullptr;
  if (split == nullptr || split->count() < 2)
    return;
  QWidget* sourceList = split->widget(0);
  if (!isSourceListHidden()) {
    // The width is kept as a dynamic property on the pane so that it survives until the pane is
    // shown again.
    sourceList->setProperty("zph_widthBeforeHiding", split->sizes().value(0));
    sourceList->hide();
  } else {
    sourceList->show();
    // A pane that was never hidden through this command has no stored property and reads as 0, so
    // it comes back at the minimum sidebar width. With a split 1000 wide, a 1-pixel handle and 250
    // stored, the sizes become {250, 749}. The second pane never goes below 0.
    const int width = std::max(ZPHSourceListViewController::MinimumSidebarWidth,
                               sourceList->property("zph_widthBeforeHiding").toInt());
    const int total = split->width() - split->handleWidth();
    split->setSizes({width, std::max(0, total - width)});
  }
  split->update();
}

// Any mode other than 1 is stored as 0, the standard layout.
void ZPHApplicationCommands::setLayoutMode(int mode)
{
  // The article list follows the setting while it runs.
  ZPHUserDefaults::standardUserDefaults().setInteger(ZPHContentLayoutMode, mode == 1 ? 1 : 0);
}

void ZPHApplicationCommands::selectFind()
{
  // The reveal runs on the next event-loop turn, after the menu that triggered it has finished.
  // The delegate is captured weakly in case it is gone by then.
  QPointer<ZPHAppDelegate> delegate = m_delegate;
  QTimer::singleShot(0, this, [delegate] {
    ZPHMainWindowController* main = delegate != nullptr ? delegate->mainWindowController() : nullptr;
    if (main != nullptr && main->searchWindowController() != nullptr)
      main->searchWindowController()->revealSearchField();
  });
}

// MARK: - Tabs

int ZPHApplicationCommands::numberOfTabs() const
{
  // Without a tabs function the count is 1, which leaves both tab commands disabled and makes
  // closeAllTabs and exportTabs return early.
  const auto& count = m_delegate->seams().numberOfTabs;
  return count ? count() : 1;
}

// Only a stored 1 counts as thumbnails shown; every other stored value reads as 0.
int ZPHApplicationCommands::tabsViewState()
{
  // Read with the tabs' rule until their own function is here: 1, else 0.
  return ZPHUserDefaults::standardUserDefaults().integerForKey(ZPHBrowserTabsViewState) == 1 ? 1 : 0;
}

// Writes the opposite of the normalised state, so an unexpected stored value such as 5 becomes 1.
void ZPHApplicationCommands::toggleShowThumbnailsInTabs()
{
  ZPHUserDefaults::standardUserDefaults().setInteger(ZPHBrowserTabsViewState, tabsViewState() == 1 ? 0 : 1);
}

bool ZPHApplicationCommands::shouldDisplayCloseAllTabsWarning() const
{
  return ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHDisplayCloseAllTabsWarningSheet);
}

void ZPHApplicationCommands::setShouldDisplayCloseAllTabsWarning(bool display)
{
  ZPHUserDefaults::standardUserDefaults().setBool(ZPHDisplayCloseAllTabsWarningSheet, display);
}

// The message counts one tab fewer than it is given. A count of 2 gets the single-tab wording, and
// a count of 5 reads "all 4 tabs".
std::pair<QString, QString> ZPHApplicationCommands::closeAllTabsTexts(int tabs)
{
  if (tabs == 2)
    return {tr("Are you sure you want to close the one open tab?"), tr("Close Tab")};
  return {tr("Are you sure you want to close all %1 tabs?").arg(tabs - 1), tr("Close Tabs")};
}

// The guard matches validate, because the menu item can fire before validation catches up. With
// the warning turned off, the tabs close straight away.
void ZPHApplicationCommands::closeAllTabs()
{
  ZPHMainWindowController* main = m_delegate->mainWindowController();
  if (main == nullptr || numberOfTabs() < 2)
    return;
  if (!shouldDisplayCloseAllTabsWarning()) {
    main->sendAction(QStringLiteral("actuallyCloseAllTabs:"));
    return;
  }
  m_delegate->makePrimaryWindowKeyAndOrderedFront();
  const auto [message, button] = closeAllTabsTexts(numberOfTabs());
  // Parented to the main window so it can run as a sheet there; WA_DeleteOnClose frees it once it
  // closes.
  auto* box = new QMessageBox(m_delegate->mainWindow());
  box->setObjectName(QStringLiteral("closeAllTabsSheet"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(message);
  box->setInformativeText(tr("There is no undo for closing all tabs."));
  QPushButton* close = box->addButton(button, QMessageBox::AcceptRole);
  box->addButton(tr("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(close);
  // The small control size: 11 points where the message is in 13, so a
  // little smaller than the desktop's text whatever its size.
  auto* suppress = new QCheckBox(tr("Do not ask me again"), box);
  // pointSizeF returns -1 for a font sized in pixels, so such a font is left unscaled. A 13-point
  // font becomes 11 points, and the result is never below 6.
  QFont small = box->font();
  if (small.pointSizeF() > 0)
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 11.0 / 13.0));
  suppress->setFont(small);
  box->setCheckBox(suppress);
  QPointer<ZPHMainWindowController> weakMain = main;
  // Only the close button acts; Cancel or dismissing the box ignores the checkbox, so "Do not ask
  // me again" is saved only together with a close. weakMain guards against the main controller
  // going away while the box is up.
  connect(box, &QMessageBox::finished, this, [this, box, close, suppress, weakMain] {
    if (box->clickedButton() != static_cast<QAbstractButton*>(close))
      return;
    if (suppress->isChecked())
      setShouldDisplayCloseAllTabsWarning(false);
    if (weakMain != nullptr)
      weakMain->sendAction(QStringLiteral("actuallyCloseAllTabs:"));
  });
  m_closeAllTabsSheet = box;
  // When the delegate cannot run the sheet, the pointer is cleared and the box deleted, so no
  // unshown box lingers.
  if (!m_delegate->runModalSheet(box, {})) {
    m_closeAllTabsSheet = nullptr;
    box->deleteLater();
  }
}

// The format numbers match the order of the name filters in exportTabs: 0 HTML, 1 plain text, 2
// OPML. Any other value falls back to html.
QString ZPHApplicationCommands::extensionForTabsExportFormat(int format)
{
  return format == 1 ? QStringLiteral("txt") : format == 2 ? QStringLiteral("opml") : QStringLiteral("html");
}

QString ZPHApplicationCommands::tabsExportFileName(const QDateTime& when, int format)
{
  // A fixed US English locale keeps the file name the same whatever the user's locale. A time of
  // 14:05:09 becomes "2.05.09 PM", since colons are replaced by dots.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  return QStringLiteral("Zephlin Tabs %1 at %2.%3")
      .arg(english.toString(when, QStringLiteral("yyyy-MM-dd")), english.toString(when, QStringLiteral("h.mm.ss AP")),
           extensionForTabsExportFormat(format));
}

// Success is judged only by problem staying empty. Missing functions and an empty export both
// become the "no tabs" message. Any failure is logged and shown as an alert, and the function
// returns false.
bool ZPHApplicationCommands::writeTabsExport(const QString& path, int format)
{
  const auto& tabs = m_delegate->seams().tabURLsAndTitles;
  const auto& writer = m_delegate->seams().exportTabsText;
  const QString text = tabs && writer ? writer(tabs(), format) : QString();
  QString problem;
  if (text.isEmpty())
    problem = tr("There are no tabs to export.");
  else
    ZPHAtomicFile::write(path, text.toUtf8(), &problem);
  if (problem.isEmpty())
    return true;
  qCWarning(zphShell).noquote() << "could not export the tabs to" << path << problem;
  m_delegate->showAlertSheetWithTitle(tr("The tabs could not be exported."), problem);
  return false;
}

void ZPHApplicationCommands::exportTabs()
{
  QMainWindow* main = m_delegate->mainWindow();
  if (main == nullptr || numberOfTabs() < 2 || !m_delegate->seams().exportTabsText)
    return;
  // Save panel parented to the main window, deleted on close, and held in m_tabsExportPanel while
  // it runs.
  auto* panel = new QFileDialog(main, tr("Export tabs to file"));
  panel->setObjectName(QStringLiteral("tabsExportPanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setAcceptMode(QFileDialog::AcceptSave);
  const QStringList filters{tr("Web Page (*.html)"), tr("Plain Text (*.txt)"), tr("OPML (*.opml)")};
  panel->setNameFilters(filters);
  panel->setDefaultSuffix(extensionForTabsExportFormat(0));
  panel->selectFile(tabsExportFileName(m_delegate->now(), 0));
  // Choosing another format changes the name's extension.
  connect(panel, &QFileDialog::filterSelected, panel, [this, panel, filters](const QString& filter) {
    const int format = std::max<int>(0, int(filters.indexOf(filter)));
    panel->setDefaultSuffix(extensionForTabsExportFormat(format));
    panel->selectFile(tabsExportFileName(m_delegate->now(), format));
  });
  connect(panel, &QFileDialog::fileSelected, this, [this, panel, filters](const QString& path) {
    // The format comes from the filter selected when the file is chosen, not from the last
    // filterSelected signal.
    const int format = std::max<int>(0, int(filters.indexOf(panel->selectedNameFilter())));
    QString target = path;
    const QString extension = QStringLiteral(".") + extensionForTabsExportFormat(format);
    // The test ignores case, so "tabs.HTML" is kept as it is, while "tabs" becomes "tabs.html".
    if (!target.endsWith(extension, Qt::CaseInsensitive))
      target += extension;
    // After the panel has gone, so the alert can be a sheet.
    QTimer::singleShot(0, this, [this, target, format] { writeTabsExport(target, format); });
  });
  m_tabsExportPanel = panel;
  if (!m_delegate->runModalSheet(panel, {})) {
    m_tabsExportPanel = nullptr;
    panel->deleteLater();
  }
}

// MARK: - Windows

void ZPHApplicationCommands::showWelcomeWindow(unsigned type)
{
  // An existing welcome window is reused and switched to the requested type, so there is never
  // more than one.
  if (m_welcomeWindowController != nullptr) {
    m_welcomeWindowController->showWindow();
    m_welcomeWindowController->switchToWelcomeWindowType(type);
    return;
  }
  ZPHWelcomeWindowController::Environment environment;
  environment.importer = m_delegate->seams().zephlin3Importer;
  m_welcomeWindowController = std::make_unique<ZPHWelcomeWindowController>(type, std::move(environment));
  // The controller is released only if its window is still hidden two turns after the close. If
  // the window has been shown again in the meantime, the controller is kept.
  connect(m_welcomeWindowController.get(), &ZPHWelcomeWindowController::windowWillClose, this, [this] {
    // The main window shows when the welcome window goes; the controller
    // goes two turns later, after the close has run its course.
    m_delegate->makePrimaryWindowKeyAndOrderedFront();
    QTimer::singleShot(0, this, [this] {
      QTimer::singleShot(0, this, [this] {
        if (m_welcomeWindowController != nullptr && !m_welcomeWindowController->window()->isVisible()) {
          m_welcomeWindowController->invalidate();
          m_welcomeWindowController.reset();
        }
      });
    });
  });
  m_welcomeWindowController->showWindow();
}

// The prompt is shown only from the tenth launch on, only to someone not subscribed, and only
// once. The asked flag is stored before the window opens, so a crash or a second call does not ask
// again.
void ZPHApplicationCommands::pesterAboutNewsLetterIfAppropriate()
{
  ZPHUserDefaults& defaults = ZPHUserDefaults::standardUserDefaults();
  if (defaults.integerForKey(ZPHNumberOfLaunchesKey) < 10 ||
      ZPHWelcomeStayInformedViewController::userHasSubscribedToNewsletter() ||
      defaults.boolForKey(ZPHHasAskedToSignUpToNewsletterKey))
    return;
  defaults.setBool(ZPHHasAskedToSignUpToNewsletterKey, true);
  showWelcomeWindow(2);
}

// Emits defaultFeedReaderChecked exactly once per call: false straight away when the desktop entry
// is missing, otherwise after the asynchronous query returns.
void ZPHApplicationCommands::offerToBecomeDefaultFeedReader()
{
  const QString own = ZPHDesktopEntries::ownDesktopFileID();
  // Zephlin has an id only where its desktop entry is installed.
  if (ZPHDesktopEntries::entryWithID(own).isNull()) {
    Q_EMIT defaultFeedReaderChecked(false);
    return;
  }
  ZPHDesktopEntries::queryDefaultApplication(ZPHPreferencesGeneralViewController::FeedMimeType, this,
                                             [this, own](const QString& id) {
                                               // The offer is made whenever the current default
                                               // differs from this application's id, including an
                                               // empty id. The signal reports the offer even if
                                               // runDefaultAggregatorSheet then returns without
                                               // showing anything, for example because of the
                                               // suppress flag.
                                               const bool offer = id != own;
                                               if (offer)
                                                 runDefaultAggregatorSheet();
                                               Q_EMIT defaultFeedReaderChecked(offer);
                                             });
}

// Nothing is shown while another modal sheet runs or after the user chose not to be asked; a later
// call can try again.
void ZPHApplicationCommands::runDefaultAggregatorSheet()
{
  if (m_delegate->runningModalSheet() ||
      ZPHUserDefaults::standardUserDefaults().boolForKey(ZPHSuppressDefaultAggregatorPromptKey))
    return;
  m_delegate->makePrimaryWindowKeyAndOrderedFront();
  auto* box = new QMessageBox(m_delegate->mainWindow());
  box->setObjectName(QStringLiteral("defaultAggregatorSheet"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Information);
  box->setTextFormat(Qt::PlainText);
  box->setText(tr("Set Zephlin as your default newsreader?"));
  box->setInformativeText(
      tr("When you click on a site\u2019s news feed link in your browser, it will send the link "
         "to Zephlin so you can add it to your sites."));
  QPushButton* set = box->addButton(tr("Set as Default"), QMessageBox::AcceptRole);
  box->addButton(tr("Don\u2019t Set"), QMessageBox::RejectRole);
  box->setDefaultButton(set);
  auto* suppress = new QCheckBox(tr("Do not ask me again"), box);
  box->setCheckBox(suppress);
  connect(box, &QMessageBox::finished, this, [this, box, set, suppress] {
    // The checkbox state is written on every finish, so finishing with the box unchecked clears an
    // earlier suppression. The default is set only when "Set as Default" was the button clicked.
    ZPHUserDefaults::standardUserDefaults().setBool(ZPHSuppressDefaultAggregatorPromptKey, suppress->isChecked());
    if (box->clickedButton() == static_cast<QAbstractButton*>(set))
      ZPHDesktopEntries::setDefaultApplication(ZPHDesktopEntries::ownDesktopFileID(),
                                               ZPHPreferencesGeneralViewController::FeedMimeType, this, {});
  });
  m_defaultAggregatorSheet = box;
  if (!m_delegate->runModalSheet(box, {})) {
    m_defaultAggregatorSheet = nullptr;
    box->deleteLater();
  }
}

/*
 * Drives the search field's drop-down of search options and the searches it starts. Each edit of
 * the field rebuilds the option rows, whose titles carry the typed text, keeps the selected row
 * and runs the search type that row maps to. Each search is a ZPHSearchOperation queued on the
 * application's core data queue, and only the latest uncancelled one hands its results to the
 * article list delegate, on the main thread. Keys in the field reach doCommand through an event
 * filter, and while the drop-down is shown an application-wide filter hides it on a press outside
 * the field and the drop-down. revealSearchField saves the toolbar's look once, and
 * restoreToolbarAfterSearch puts it back once an empty field loses the focus.
 */
#include "articlelist/ZPHSearchWindowController.h"

#include "articlelist/ZPHArticleListDelegate.h"
#include "articlelist/ZPHSearchField.h"
#include "articlelist/ZPHSearchOperation.h"
#include "articlelist/ZPHSearchTableRowView.h"
#include "articlelist/ZPHSearchWindow.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHMainThread.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

// Set on every item by reloadOptions, so the kind of each row travels with the model.
constexpr int RowKindRole = Qt::UserRole + 1;

// Whether the widget is a menu bar or a menu, or lies in one.
bool isInMenu(const QWidget* widget)
{
  // Walks up the whole parent chain, so a widget nested anywhere under a menu bar or a menu also
  // counts.
  for (; widget != nullptr; widget = widget->parentWidget())
    if (qobject_cast<const QMenuBar*>(widget) != nullptr || qobject_cast<const QMenu*>(widget) != nullptr)
      return true;
  return false;
}

}  // namespace

// The drop-down is made with the host as parent, and the model belongs to the controller. The
// first reload has no selected feeds yet, so it builds the five all-sites rows with row 0
// selected.
ZPHSearchWindowController::ZPHSearchWindowController(QWidget* host, QObject* parent) : QObject(parent), m_host(host)
{
  m_window = new ZPHSearchWindow(host);
  m_options = new QStandardItemModel(this);
  m_window->tableView()->setModel(m_options);
  m_window->tableView()->setItemDelegate(new ZPHSearchTableRowView(m_window->tableView()));
  connect(m_window->tableView(), &QListView::clicked, this,
          [this](const QModelIndex& index) { selectSearchStringAndDismiss(index.row()); });
  reloadOptions();
  selectOptionRow(0);
}

// The filter is removed only if reveal installed it. The pending search is cancelled, and its
// completion also checks the controller through a QPointer.
ZPHSearchWindowController::~ZPHSearchWindowController()
{
  if (m_watchingClicks)
    qApp->removeEventFilter(this);
  if (m_lastSearchOperation)
    m_lastSearchOperation->cancel();
}

ZPHArticleListDelegate* ZPHSearchWindowController::articleListDelegate() const
{
  // Falls back to the shared delegate whenever no delegate is held.
  return m_articleListDelegate ? m_articleListDelegate.data() : ZPHArticleListDelegate::sharedArticleListDelegate();
}

void ZPHSearchWindowController::setSearchField(ZPHSearchField* field)
{
  // The filter moves from the old field to the new one. textEdited fires only for user edits, so
  // the programmatic clear() calls below never come back into searchEntered.
  if (m_searchField)
    m_searchField->removeEventFilter(this);
  m_searchField = field;
  if (field == nullptr)
    return;
  field->installEventFilter(this);
  // Typing and the clear button.
  connect(field, &QLineEdit::textEdited, this, &ZPHSearchWindowController::searchEntered);
}

ZPHSearchField* ZPHSearchWindowController::searchField() const { return m_searchField.data(); }

void ZPHSearchWindowController::setSelectedFeeds(const QList<ZPHRepresentedObject>& feeds)
{
  m_selectedFeeds = feeds;
  // The selected row survives a change in row count only if it still exists. For example, row 8
  // with feeds selected becomes row 0 once the feeds are cleared and only 5 rows remain. A row of
  // -1 (nothing selected) stays unselected.
  const int row = selectedOptionRow();
  reloadOptions();
  selectOptionRow(row < optionRowCount() ? row : 0);
}

bool ZPHSearchWindowController::isOptionsWindowShown() const { return m_window != nullptr && m_window->isVisible(); }

// --------------------------------------------------------------- options

int ZPHSearchWindowController::optionRowCount() const { return m_selectedFeeds.isEmpty() ? 5 : 10; }

ZPHSearchWindowController::RowKind ZPHSearchWindowController::rowKind(int row)
{
  // Row layout: 0 searches everything, 1 and 5 are separators, 2 and 6 are the "ALL SITES" and
  // "SELECTED SITE(S)" headers, 3–4 and 7–9 are options. With no selected feeds only rows 0–4
  // exist.
  switch (row) {
    case 1:
    case 5:
      return RowKind::Separator;
    case 2:
    case 6:
      return RowKind::Header;
    default:
      return RowKind::Option;
  }
}

int ZPHSearchWindowController::rowHeight(int row)
{
  switch (rowKind(row)) {
    case RowKind::Separator:
      return 12;
    case RowKind::Header:
      return 17;
    case RowKind::Option:
      return 19;
  }
  // Reached only for an out-of-range enum value; it gives the option height.
  return 19;
}

int ZPHSearchWindowController::typeForRow(int row)
{
  // The search type handed to ZPHSearchOperation. Rows 3 and 8 share a title but differ in type,
  // as do rows 4 and 9. Row 0, non-option rows and -1 all give 0.
  switch (row) {
    case 3:
      return 2;
    case 4:
      return 1;
    case 7:
      return 3;
    case 8:
      return 4;
    case 9:
      return 5;
    default:
      return 0;
  }
}

void ZPHSearchWindowController::reloadOptions()
{
  // Titles embed the field's current text, so every edit needs a reload.
  const QString text = m_searchField ? m_searchField->text() : QString();
  const auto title = [&](int row) -> QString {
    switch (row) {
      case 0:
        return tr("Search all articles for '%1'").arg(text);
      case 2:
        return tr("ALL SITES");
      case 3:
      case 8:
        return tr("Search titles for '%1'").arg(text);
      case 4:
      case 9:
        return tr("Search for articles written by '%1'").arg(text);
      case 6:
        return tr("SELECTED SITE(S)");
      case 7:
        return tr("Search articles for '%1'").arg(text);
      default:
        return QString();
    }
  };
  const int count = optionRowCount();
  // Items are rebuilt only when the row count changes and are otherwise updated in place. clear()
  // drops the selection, which is why callers reselect after reloading.
  if (m_options->rowCount() != count) {
    m_options->clear();
    for (int row = 0; row < count; ++row) m_options->appendRow(new QStandardItem);
  }
  for (int row = 0; row < count; ++row) {
    QStandardItem* item = m_options->item(row);
    item->setText(title(row));
    item->setData(int(rowKind(row)), RowKindRole);
    item->setSizeHint(QSize(0, rowHeight(row)));
    if (rowKind(row) == RowKind::Option) {
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    } else {
      // Separators and headers cannot be clicked or selected; they are drawn in a 10-pixel bold
      // font.
      item->setFlags(Qt::NoItemFlags);
      QFont font = item->font();
      font.setPixelSize(10);
      font.setBold(true);
      item->setFont(font);
    }
  }
}

int ZPHSearchWindowController::selectedOptionRow() const
{
  const QModelIndexList selected = m_window->tableView()->selectionModel()->selectedRows();
  // -1 when nothing is selected; the list holds at most one row.
  return selected.isEmpty() ? -1 : selected.first().row();
}

void ZPHSearchWindowController::selectOptionRow(int row)
{
  QItemSelectionModel* selection = m_window->tableView()->selectionModel();
  // Any out-of-range row, including -1, clears the selection instead.
  if (row < 0 || row >= m_options->rowCount()) {
    selection->clearSelection();
    return;
  }
  // ClearAndSelect moves both the current index and the selection, so the arrow keys and
  // selectedOptionRow agree.
  selection->setCurrentIndex(m_options->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// --------------------------------------------------------------- search

void ZPHSearchWindowController::searchEntered()
{
  // Runs for every user edit. Text that is not empty shows the drop-down; an emptied field (by
  // typing or the clear button) hides it and tells the delegate the search ended.
  searchStringUpdated();
  if (m_searchField && !m_searchField->text().isEmpty()) {
    reveal();
    return;
  }
  resetClearingSearchField(true);
  if (ZPHArticleListDelegate* delegate = articleListDelegate())
    delegate->searchCanceledUpdatingArticles(true, false, false);
}

void ZPHSearchWindowController::searchStringUpdated()
{
  const int row = selectedOptionRow();
  reloadOptions();
  // The previous row is kept, defaulting to row 0.
  selectOptionRow(row < 0 ? 0 : row);
  doSearch();
}

void ZPHSearchWindowController::doSearch()
{
  const int row = selectedOptionRow();
  const QString text = m_searchField ? m_searchField->text() : QString();
  // Skips a repeat: same row, same text, and the operation for it still held. cancelRunningSearch
  // drops that operation, so the next search always runs.
  if (row == m_lastSelectedRow && m_lastSearchOperation && text == m_lastSearchOperation->queryString())
    return;
  executeSearch(typeForRow(row), text);
  m_lastSelectedRow = row;
}

void ZPHSearchWindowController::executeSearchWithType(int type)
{
  executeSearch(type, m_searchField ? m_searchField->text() : QString());
}

void ZPHSearchWindowController::executeSearch(int type, const QString& query)
{
  ZPH_ASSERT_MAIN_THREAD();
  // The search it supersedes is of no use any more.
  if (m_lastSearchOperation)
    m_lastSearchOperation->cancel();
  // An empty query ends the search instead of starting one: nothing is queued, and the delegate
  // restores the unsearched list.
  if (query.isEmpty()) {
    m_lastSearchOperation.reset();
    if (m_searchField)
      m_searchField->stopProgressIndicatorAnimation();
    if (ZPHArticleListDelegate* delegate = articleListDelegate())
      delegate->searchCanceledUpdatingArticles(true, false, false);
    return;
  }
  ZPHCoreApplicationDelegate* application = ZPHCoreApplicationDelegate::sharedDelegate();
  if (application == nullptr)
    return;
  if (m_searchField)
    m_searchField->startProgressIndicatorAnimation();
  // The selected feeds and the date manager are handed to the operation when it is made, so later
  // changes do not affect a queued search.
  auto operation = std::make_shared<ZPHSearchOperation>();
  operation->setType(type);
  operation->setQueryString(query);
  operation->setSelectedFeeds(m_selectedFeeds, m_dateManager);
  // The completion holds only a weak pointer, since the operation owns its completion block and a
  // strong one would keep it alive through itself.
  std::weak_ptr<ZPHSearchOperation> weak = operation;
  QPointer<ZPHSearchWindowController> self(this);
  operation->setCompletionBlock([self, weak] {
    ZPHMainThread::async([self, weak] {
      std::shared_ptr<ZPHSearchOperation> finished = weak.lock();
      // Any result that is not the latest live search is dropped. For example, typing "ab" after
      // "a" cancels and replaces the "a" operation, so a late "a" result is ignored.
      if (!self || !finished || finished != self->m_lastSearchOperation || finished->isCancelled())
        return;  // superseded: dropped
      if (self->m_searchField)
        self->m_searchField->stopProgressIndicatorAnimation();
      if (ZPHArticleListDelegate* delegate = self->articleListDelegate())
        delegate->searchResultsObtained(finished);
    });
  });
  // Stored before queueing, so a completion that runs at once already finds it as the latest.
  m_lastSearchOperation = operation;
  application->addCoreDataQueueOperation(operation);
}

// ---------------------------------------------------------------- field

void ZPHSearchWindowController::revealSearchField()
{
  if (m_searchField == nullptr)
    return;
  // The toolbar's visibility, display mode and search item are saved once per search session,
  // before anything changes them; only restoreToolbarAfterSearch clears the flag.
  if (m_toolbar != nullptr && !m_preflightedAutoHide) {
    m_oldToolbarVisibility = m_toolbar->isToolbarVisible();
    m_oldDisplayMode = m_toolbar->toolbarDisplayMode();
    m_oldSearchFieldPresent = m_toolbar->toolbarHasSearchItem();
    m_preflightedAutoHide = true;
  }
  // A focused field means the toolbar is already set up for the search.
  if (m_searchField->hasFocus())
    return;
  if (m_toolbar != nullptr) {
    if (!m_toolbar->toolbarHasSearchItem())
      m_toolbar->setToolbarHasSearchItemForSearch(true);
    if (m_toolbar->toolbarDisplayMode() == 3)
      m_toolbar->setToolbarDisplayModeForSearch(1);
    m_toolbar->setToolbarVisible(true);
  }
  makeSearchFieldFirstResponderAndSetInsertionPointToEnd();
}

void ZPHSearchWindowController::toolbarDisplayModeDidChange(int mode)
{
  if (m_toolbar == nullptr)
    return;
  // A mode the user picks during the search becomes the one to restore, so the restore does not
  // undo it.
  m_toolbar->setToolbarVisible(true);
  m_oldDisplayMode = mode;
}

void ZPHSearchWindowController::restoreToolbarAfterSearch()
{
  // Restores only after a saved session, with the field empty, unfocused, still on the toolbar and
  // visible.
  if (m_toolbar == nullptr || !m_preflightedAutoHide || m_searchField == nullptr || !m_searchField->text().isEmpty() ||
      m_searchField->hasFocus() || !m_toolbar->toolbarHasSearchItem() || !m_searchField->isVisible())
    return;
  // Cleared first, so the next reveal records the toolbar anew.
  m_preflightedAutoHide = false;
  m_toolbar->setToolbarVisible(m_oldToolbarVisibility);
  if (m_toolbar->toolbarDisplayMode() != m_oldDisplayMode)
    m_toolbar->setToolbarDisplayModeForSearch(m_oldDisplayMode);
  if (!m_oldSearchFieldPresent)
    m_toolbar->setToolbarHasSearchItemForSearch(false);
}

void ZPHSearchWindowController::clearSearchField()
{
  if (m_searchField == nullptr || m_searchField->text().isEmpty())
    return;
  // Empties the field without signals and hides the drop-down, then takes the empty-text path of
  // searchEntered, which reports the ended search to the delegate.
  resetClearingSearchField(true);
  searchEntered();
}

void ZPHSearchWindowController::clearSearchFieldQuietly()
{
  if (m_searchField == nullptr || m_searchField->text().isEmpty())
    return;
  // Blocks all of the field's signals while clearing. The delegate is not told, and the drop-down
  // is hidden without the focus request.
  const QSignalBlocker blocker(m_searchField);
  m_searchField->clear();
  cancelRunningSearch();
  resetClearingSearchField(false);
}

void ZPHSearchWindowController::cancelRunningSearch()
{
  // Search mode ended: a search still running must not bring it back.
  if (m_lastSearchOperation)
    m_lastSearchOperation->cancel();
  // Dropping the operation also keeps doSearch's repeat check from skipping the next search.
  m_lastSearchOperation.reset();
  if (m_searchField)
    m_searchField->stopProgressIndicatorAnimation();
}

void ZPHSearchWindowController::makeSearchFieldFirstResponderAndSetInsertionPointToEnd()
{
  if (m_searchField == nullptr)
    return;
  m_searchField->setFocus(Qt::OtherFocusReason);
  m_searchField->deselect();
  // Caret at the end and nothing selected, so typing appends to the query.
  m_searchField->setCursorPosition(int(m_searchField->text().size()));
}

void ZPHSearchWindowController::selectSearchStringAndDismiss(int row)
{
  // Clicks on separators, headers or rows past the count do nothing. A chosen row runs its search
  // and hides the drop-down, keeping the text.
  if (rowKind(row) != RowKind::Option || row >= optionRowCount())
    return;
  selectOptionRow(row);
  doSearch();
  resetClearingSearchField(false);
}

// --------------------------------------------------------- the window

void ZPHSearchWindowController::reveal()
{
  // m_preflighted marks the drop-down as open for this session; every hiding path resets it.
  if (!m_preflighted) {
    m_preflighted = true;
    selectOptionRow(selectedOptionRow() < 0 ? 0 : selectedOptionRow());
  }
  updatePopoverPosition();
  m_window->show();
  m_window->raise();
  // The application-wide filter is installed once; m_watchingClicks pairs each install with one
  // removal.
  if (!m_watchingClicks) {
    qApp->installEventFilter(this);
    m_watchingClicks = true;
  }
}

void ZPHSearchWindowController::resetClearingSearchField(bool clearing)
{
  m_preflighted = false;
  // Clearing happens only on request and only when there is text to clear.
  if (clearing && m_searchField && !m_searchField->text().isEmpty()) {
    const QSignalBlocker blocker(m_searchField);
    m_searchField->clear();
    cancelRunningSearch();
  }
  const bool wasShown = m_window->isVisible();
  m_window->hide();
  if (m_watchingClicks) {
    qApp->removeEventFilter(this);
    m_watchingClicks = false;
  }
  // An empty field returns to row 0 for the next query.
  if (m_searchField && m_searchField->text().isEmpty())
    selectOptionRow(0);
  // Hiding a shown drop-down while a query remains means a choice was made, so the focus moves to
  // the results.
  if (wasShown && m_searchField && !m_searchField->text().isEmpty())
    Q_EMIT moveFocusToArticleListAndSelectNoneRequested();
}

void ZPHSearchWindowController::updatePopoverPosition()
{
  if (m_searchField == nullptr || m_host == nullptr)
    return;
  // Height is the window chrome plus each row's height and its spacing above and below. With
  // spacing 0, five rows add 19+12+17+19+19 = 86 pixels and ten rows add 172.
  int height = ZPHSearchWindow::Chrome;
  for (int row = 0; row < optionRowCount(); ++row) height += rowHeight(row) + m_window->tableView()->spacing() * 2;
  const QPoint fieldTopLeft = m_searchField->mapTo(m_host, QPoint(0, 0));
  // The drop-down sits 3 pixels right of the field and 9 pixels below it, 12 pixels narrower than
  // the field but at least 120 wide. Coordinates are the host's, so the host must contain the
  // field.
  m_window->setGeometry(fieldTopLeft.x() + 3, fieldTopLeft.y() + m_searchField->height() + 9,
                        qMax(120, m_searchField->width() - 12), height);
}

// The result says whether the key was consumed; false lets the field handle it as usual.
bool ZPHSearchWindowController::doCommand(Command command)
{
  const int count = optionRowCount();
  switch (command) {
    case Command::MoveUp: {
      int row = selectedOptionRow();
      // Skips separators and headers upward. For example, from row 3 it passes 2 and 1 to reach 0.
      // With nothing selected the loop never runs and qMax gives row 0.
      for (int candidate = row - 1; candidate >= 0; --candidate) {
        if (rowKind(candidate) == RowKind::Option) {
          row = candidate;
          break;
        }
      }
      selectOptionRow(qMax(row, 0));
      return true;
    }
    case Command::MoveDown: {
      int row = selectedOptionRow();
      // From -1 this reaches row 0. From row 4 it reaches 7 when ten rows exist and stays at 4
      // when five exist.
      for (int candidate = row + 1; candidate < count; ++candidate) {
        if (rowKind(candidate) == RowKind::Option) {
          row = candidate;
          break;
        }
      }
      selectOptionRow(row);
      return true;
    }
    case Command::InsertTab:
      // Tab hides the drop-down without clearing and still moves the focus.
      resetClearingSearchField(false);
      return false;
    case Command::InsertNewline: {
      // A row-0 search on this text has usually already run during typing, so Return reruns
      // nothing. Otherwise the selected row's search runs before hiding.
      const bool alreadyRan = selectedOptionRow() == 0 && m_lastSearchOperation && m_lastSearchOperation->type() == 0 &&
                              m_searchField && m_lastSearchOperation->queryString() == m_searchField->text();
      if (!alreadyRan)
        doSearch();
      m_preflighted = false;
      const bool wasShown = m_window->isVisible();
      m_window->hide();
      if (m_watchingClicks) {
        qApp->removeEventFilter(this);
        m_watchingClicks = false;
      }
      if (wasShown && m_searchField && !m_searchField->text().isEmpty())
        Q_EMIT moveFocusToArticleListAndSelectNoneRequested();
      return false;
    }
    case Command::CancelOperation:
      // The first Escape only hides the drop-down and selects the whole text, after the key is
      // handled.
      if (m_window->isVisible()) {
        m_preflighted = false;
        m_window->hide();
        if (m_watchingClicks) {
          qApp->removeEventFilter(this);
          m_watchingClicks = false;
        }
        selectOptionRow(0);
        QPointer<ZPHSearchField> field = m_searchField;
        QTimer::singleShot(0, this, [field] {
          if (field)
            field->selectAll();
        });
        return true;
      }
      // A second Escape clears the text but keeps the chosen row, then tells the delegate the
      // search ended.
      if (m_searchField && !m_searchField->text().isEmpty()) {
        const int row = selectedOptionRow();
        resetClearingSearchField(true);
        selectOptionRow(row);
      }
      if (ZPHArticleListDelegate* delegate = articleListDelegate())
        delegate->searchCanceledUpdatingArticles(true, true, true);
      return true;
  }
  return false;
}

bool ZPHSearchWindowController::eventFilter(QObject* watched, QEvent* event)
{
  // Editing ended (the field lost the focus) with the field empty: what a
  // Find changed on the toolbar goes back, once the focus has moved on.
  if (watched == m_searchField && event->type() == QEvent::FocusOut && m_preflightedAutoHide)
    QTimer::singleShot(0, this, &ZPHSearchWindowController::restoreToolbarAfterSearch);
  // Arrow, Tab, Return and Escape in the field become option commands; other keys pass.
  if (watched == m_searchField && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Up:
        return doCommand(Command::MoveUp);
      case Qt::Key_Down:
        return doCommand(Command::MoveDown);
      case Qt::Key_Tab:
        return doCommand(Command::InsertTab);
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return doCommand(Command::InsertNewline);
      case Qt::Key_Escape:
        return doCommand(Command::CancelOperation);
      default:
        return false;
    }
  }
  // A press on the menu bar or in a menu is no click in the window: the
  // field keeps the focus and its selection, which the Edit menu acts on.
  if (m_watchingClicks && event->type() == QEvent::MouseButtonPress && m_searchField && m_window->isVisible() &&
      watched->isWidgetType() && !isInMenu(static_cast<const QWidget*>(watched))) {
    // The hit area runs from the field's top down past the gap and the drop-down's height. For
    // example, a 22-pixel field over an 86-pixel drop-down gives 117. A press outside both hides
    // the drop-down and keeps the text.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    QRect area(m_searchField->mapToGlobal(QPoint(0, 0)), m_searchField->size());
    area.setHeight(area.height() + m_window->height() + 9);
    const QRect window(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
    if (!area.contains(global) && !window.contains(global))
      resetClearingSearchField(false);
  }
  // Mouse presses are watched, never consumed.
  return QObject::eventFilter(watched, event);
}

/*
 * The Popular Sites pane: it builds a catalogue of suggested feeds per category, sorted
 * case-insensitively, and marks the entries the store already has. It then makes one row per
 * category and one per entry, so a site listed in two categories gets two rows. Check state lives
 * in a set keyed by each feed's fully encoded RSS URL. Checking a site or a category updates that
 * set, refreshes every row of the site and its categories, and emits allowsAddSitesChanged. Add
 * turns the checked keys into requests in catalogue order and hands them to the delegate, whose
 * completion either finishes the pane or rebuilds the rows.
 */
#include "subscriptions/ZPHAddSitePopularSitesContentViewController.h"

#include "common/FRNHCGUtils.h"
#include "feeds/images/CBFaviconController.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "kit/ZPHBottomBorderView.h"
#include "kit/ZPHNamedImage.h"
#include "store/ZPHFeedIngestionInterface.h"
#include "store/accounts/CBDataAccount.h"
#include "store/entities/CBFeed.h"
#include "subscribe/CBDefaultFeedManager.h"
#include "subscriptions/ZPHAddSiteSubscriptionListTableView.h"

#include <QtCore/QCollator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>

// The tests run in order and alreadyAdded plays no part. With no addable entries the state is
// NothingToAdd, even if some are checked. Otherwise none checked gives Unchecked, and all checked
// gives Checked. For example, addable 3 and checked 2 gives HeaderOrMixed.
int ZPHAddSitePopularSitesContentViewController::categoryCellState(int addable, int checked, int alreadyAdded)
{
  Q_UNUSED(alreadyAdded);
  if (addable <= 0)
    return ZPHAddSiteCellStateNothingToAdd;
  if (checked <= 0)
    return ZPHAddSiteCellStateUnchecked;
  if (checked >= addable)
    return ZPHAddSiteCellStateChecked;
  return ZPHAddSiteCellStateHeaderOrMixed;
}

ZPHAddSitePopularSitesContentViewController::ZPHAddSitePopularSitesContentViewController(CBDefaultFeedManager* manager,
                                                                                         QObject* parent)
    : ZPHAddSiteContentViewController(parent),
      m_manager(manager != nullptr ? manager : CBDefaultFeedManager::sharedDefaultFeedManager())
{
  // A QMap returns its keys in case-sensitive order, so the names are sorted again with a
  // case-insensitive collator.
  m_defaultFeedEntriesByCategoryName = m_manager->defaultFeedEntriesByCategoryName();
  m_categoryNames = m_defaultFeedEntriesByCategoryName.keys();
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(m_categoryNames.begin(), m_categoryNames.end(),
            [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

  // A site listed in two categories adds its key to `urls` twice, and the later category's entry
  // replaces the earlier one in m_entriesByKey.
  QStringList urls;
  for (const QString& name : std::as_const(m_categoryNames)) {
    for (const CBDefaultFeedEntry& entry : m_defaultFeedEntriesByCategoryName.value(name)) {
      urls.append(key(entry));
      m_entriesByKey.insert(key(entry), entry);
    }
  }
  // Subscribed feeds are looked up only when the delegate and its main context exist; otherwise no
  // entry counts as already added. Feed URLs are encoded the same way as key(), so the strings
  // compare directly.
  ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate();
  if (ZPHManagedObjectContext* main = delegate != nullptr ? delegate->mainThreadManagedObjectContext() : nullptr) {
    for (const CBFeed* feed : CBFeed::feedsWithURLs(urls, main)) {
      const QString feedKey = feed->URL().toString(QUrl::FullyEncoded);
      if (m_entriesByKey.contains(feedKey))
        m_alreadySubscribed.insert(feedKey);
    }
  }

  ZPHNotificationCenter& center = ZPHNotificationCenter::defaultCenter();
  // The tokens for the favicon and theme observers go into m_observers, and the destructor clears
  // them before it deletes the view.
  ZPHObserveFaviconChanges(
      this, [this](const ZPHNotification& notification) { faviconChanged(notification); }, m_observers);
  m_observers.push_back(center.addObserver(
      ZPHThemeChangedNotification, QVariant(), this, [this](const ZPHNotification&) { themeChanged(); },
      ZPHNotificationCenter::Delivery::MainThread));
}

// m_view is a QPointer, so if the widget is already gone, data() is null and the delete does
// nothing.
ZPHAddSitePopularSitesContentViewController::~ZPHAddSitePopularSitesContentViewController()
{
  m_observers.clear();
  delete m_view.data();
}

QString ZPHAddSitePopularSitesContentViewController::titleForToolbarItem() const { return tr("Popular Sites"); }

QImage ZPHAddSitePopularSitesContentViewController::templateImageForToolbarItem() const
{
  return ZPHNamedImage(QStringLiteral("PopularToolbarTemplate"));
}

QWidget* ZPHAddSitePopularSitesContentViewController::view()
{
  if (m_view == nullptr)
    loadView();
  return m_view;
}

QWidget* ZPHAddSitePopularSitesContentViewController::viewIfLoaded() const { return m_view; }

// The bottom margin of 1 leaves room for the one-point border that themeChanged sets. That call
// and reloadRows both need m_view and m_tableView, so they come last.
void ZPHAddSitePopularSitesContentViewController::loadView()
{
  auto* root = new ZPHBottomBorderView;
  root->setObjectName(QStringLiteral("popularSitesPane"));
  m_view = root;
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(0, 0, 0, 1);
  m_tableView = new ZPHAddSiteSubscriptionListTableView(root);
  m_tableView->setObjectName(QStringLiteral("popularSites"));
  layout->addWidget(m_tableView);
  themeChanged();
  reloadRows();
}

// This returns early when the view has not been made yet, so a theme notice that arrives before
// loading is harmless.
void ZPHAddSitePopularSitesContentViewController::themeChanged()
{
  if (m_view == nullptr)
    return;
  m_view->setBorderColor(ZPHTheme::currentTheme()->addSiteOrFolderBorderColor());
  m_view->setBorderHeight(1.0);
  m_view->update();
}

// All four row maps are rebuilt together. The delegate's folder menu is asked for once and given
// to every site row. The rows are handed to the table first and configured afterwards.
void ZPHAddSitePopularSitesContentViewController::reloadRows()
{
  m_entryRows.clear();
  m_rowEntries.clear();
  m_categoryRows.clear();
  m_rowCategories.clear();
  const QList<ZPHFolderMenuItem> menu =
      delegate() != nullptr ? delegate()->folderMenuForAddSiteViewController(this) : QList<ZPHFolderMenuItem>();
  QList<ZPHAddSiteTableCellView*> rows;
  for (const QString& name : std::as_const(m_categoryNames)) {
    auto* category = new ZPHAddSiteTableCellView(ZPHAddSiteTableCellView::Kind::Category);
    category->setDelegate(this);
    m_categoryRows.insert(name, category);
    m_rowCategories.insert(category, name);
    rows.append(category);
    const QList<CBDefaultFeedEntry> entries = m_defaultFeedEntriesByCategoryName.value(name);
    for (qsizetype i = 0; i < entries.size(); ++i) {
      auto* row = new ZPHAddSiteTableCellView(ZPHAddSiteTableCellView::Kind::PopularSite);
      row->setDelegate(this);
      row->setFolderMenu(menu);
      // Only the last entry of a category has no separator. With 3 entries, the first two get one.
      row->setShouldDrawBottomSeparator(i + 1 < entries.size());
      m_entryRows.insert(key(entries.at(i)), row);
      m_rowEntries.insert(row, entries.at(i));
      rows.append(row);
    }
  }
  m_tableView->setRows(rows);
  for (const QString& name : std::as_const(m_categoryNames)) {
    configureCategoryRow(name);
    for (const CBDefaultFeedEntry& entry : m_defaultFeedEntriesByCategoryName.value(name)) configureEntryRow(entry);
  }
}

// Already-added entries are counted apart and never as addable or checked.
int ZPHAddSitePopularSitesContentViewController::categoryCellStateForCategoryName(const QString& name) const
{
  int addable = 0;
  int checked = 0;
  int added = 0;
  for (const CBDefaultFeedEntry& entry : m_defaultFeedEntriesByCategoryName.value(name)) {
    if (isAlreadySubscribed(entry)) {
      ++added;
      continue;
    }
    ++addable;
    if (isChecked(entry))
      ++checked;
  }
  return categoryCellState(addable, checked, added);
}

// Already added takes precedence over checked.
int ZPHAddSitePopularSitesContentViewController::siteCellStateForEntry(const CBDefaultFeedEntry& entry) const
{
  if (isAlreadySubscribed(entry))
    return ZPHAddSiteCellStateAlreadyAdded;
  return isChecked(entry) ? ZPHAddSiteCellStateChecked : ZPHAddSiteCellStateUnchecked;
}

// Without the shared favicon controller, an empty favicon URL is passed and the image comes from
// the home URL alone.
QImage ZPHAddSitePopularSitesContentViewController::faviconForEntry(const CBDefaultFeedEntry& entry) const
{
  QUrl faviconURL;
  if (CBFaviconController* favicons = CBFaviconController::sharedController())
    faviconURL = favicons->updateAndReturnBestFaviconURLForHomePageURL(entry.homeURL());
  return FRNHCGUtils::imageForFeedWithHomePageURL(entry.homeURL(), faviconURL, true);
}

// Every row of the site is refreshed, and each row is configured with its own category's copy of
// the entry.
void ZPHAddSitePopularSitesContentViewController::configureEntryRow(const CBDefaultFeedEntry& entry)
{
  for (ZPHAddSiteTableCellView* row : m_entryRows.values(key(entry))) configureRow(row, m_rowEntries.value(row));
}

// A check on a site changes the counts of every category that lists it, so the category row of
// each of the site's rows is reconfigured.
void ZPHAddSitePopularSitesContentViewController::configureCategoriesOfSite(const QString& siteKey)
{
  for (ZPHAddSiteTableCellView* row : m_entryRows.values(siteKey))
    configureCategoryRow(m_rowEntries.value(row).cateogryLocalizedName());
}

// An already-added row gets an empty folder target. Otherwise the row uses the target chosen for
// its URL, falling back to the delegate's default. While a subscription runs, the controls are
// disabled again after configuring, so a row refreshed mid-subscription stays disabled.
void ZPHAddSitePopularSitesContentViewController::configureRow(ZPHAddSiteTableCellView* row,
                                                               const CBDefaultFeedEntry& entry)
{
  const int state = siteCellStateForEntry(entry);
  ZPHFolderTarget folder;
  if (state != ZPHAddSiteCellStateAlreadyAdded) {
    folder = m_targetFoldersOrAccountsByDefaultFeedEntryURL.value(key(entry));
    if (!folder.isValid() && delegate() != nullptr)
      folder = delegate()->defaultFolderOrAccountForAddSiteViewController(this);
  }
  row->configureForFeedEntry(entry, faviconForEntry(entry), state, folder);
  if (m_waitingForSubscriptionToComplete)
    row->disableControls();
}

void ZPHAddSitePopularSitesContentViewController::configureCategoryRow(const QString& name)
{
  if (ZPHAddSiteTableCellView* row = rowForCategory(name))
    row->configureForCategoryName(name, categoryCellStateForCategoryName(name));
}

// This returns the site's row whose entry has the same category, or null when none matches, as
// before the view is loaded.
ZPHAddSiteTableCellView* ZPHAddSitePopularSitesContentViewController::rowForEntry(const CBDefaultFeedEntry& entry) const
{
  for (ZPHAddSiteTableCellView* row : m_entryRows.values(key(entry))) {
    if (m_rowEntries.value(row).cateogryLocalizedName() == entry.cateogryLocalizedName())
      return row;
  }
  return nullptr;
}

ZPHAddSiteTableCellView* ZPHAddSitePopularSitesContentViewController::rowForCategory(const QString& name) const
{
  return m_categoryRows.value(name);
}

// Already-added entries are ignored. Otherwise the signal goes out first, and then all rows of the
// site and their category rows are refreshed.
void ZPHAddSitePopularSitesContentViewController::setEntryChecked(const CBDefaultFeedEntry& entry, bool checked)
{
  if (isAlreadySubscribed(entry))
    return;
  if (checked)
    m_feedsToSubscribeTo.insert(key(entry));
  else
    m_feedsToSubscribeTo.remove(key(entry));
  Q_EMIT allowsAddSitesChanged();
  configureEntryRow(entry);
  configureCategoriesOfSite(key(entry));
}

// Only entries that can still be added change. The signal is emitted once, after the loop.
void ZPHAddSitePopularSitesContentViewController::setCategoryChecked(const QString& name, bool checked)
{
  for (const CBDefaultFeedEntry& entry : m_defaultFeedEntriesByCategoryName.value(name)) {
    if (isAlreadySubscribed(entry))
      continue;
    if (checked)
      m_feedsToSubscribeTo.insert(key(entry));
    else
      m_feedsToSubscribeTo.remove(key(entry));
    configureEntryRow(entry);
    configureCategoriesOfSite(key(entry));
  }
  Q_EMIT allowsAddSitesChanged();
  configureCategoryRow(name);
}

// Targets are keyed by URL, so every row of a site shares one target. No row is reconfigured here.
void ZPHAddSitePopularSitesContentViewController::setTargetForEntry(const CBDefaultFeedEntry& entry,
                                                                    const ZPHFolderTarget& target)
{
  m_targetFoldersOrAccountsByDefaultFeedEntryURL.insert(key(entry), target);
}

// Category rows are checked first; a cell in neither map is ignored.
void ZPHAddSitePopularSitesContentViewController::addSiteTableCellViewDidChangeCheckedState(
    ZPHAddSiteTableCellView* cell, bool checked)
{
  if (m_rowCategories.contains(cell)) {
    setCategoryChecked(m_rowCategories.value(cell), checked);
    return;
  }
  if (m_rowEntries.contains(cell))
    setEntryChecked(m_rowEntries.value(cell), checked);
}

void ZPHAddSitePopularSitesContentViewController::addSiteTableCellViewDidChooseFolderTarget(
    ZPHAddSiteTableCellView* cell, const ZPHFolderTarget& target)
{
  if (m_rowEntries.contains(cell))
    setTargetForEntry(m_rowEntries.value(cell), target);
}

// The fallback is the delegate's default, or the local account with no folder when there is no
// delegate.
ZPHSubscribeRequests ZPHAddSitePopularSitesContentViewController::subscribeRequestsForCheckedEntries() const
{
  ZPHFolderTarget fallback = delegate() != nullptr ? delegate()->defaultFolderOrAccountForAddSiteViewController(
                                                         const_cast<ZPHAddSitePopularSitesContentViewController*>(this))
                                                   : ZPHFolderTarget{CBDataAccount::localAccount(), nullptr};
  ZPHSubscribeRequests requests;
  for (const QString& name : m_categoryNames) {
    for (const CBDefaultFeedEntry& entry : m_defaultFeedEntriesByCategoryName.value(name)) {
      if (!isChecked(entry))
        continue;
      ZPHFolderTarget target = m_targetFoldersOrAccountsByDefaultFeedEntryURL.value(key(entry));
      if (!target.isValid())
        target = fallback;
      // A target with a folder, or with no account, subscribes through the local account. For
      // example, {account A, no folder} uses A, while {any account, folder F} uses the local
      // account with F.
      CBDataAccount* account =
          target.folder != nullptr || target.account == nullptr ? CBDataAccount::localAccount() : target.account;
      requests.append(entry.subscribeRequestForAccount(account, target.folder));
    }
  }
  return requests;
}

// The requests are built while allowsAddSites still holds. The rows are then locked and the
// waiting flag is set.
void ZPHAddSitePopularSitesContentViewController::addSitesAction()
{
  if (!allowsAddSites() || delegate() == nullptr)
    return;
  const ZPHSubscribeRequests requests = subscribeRequestsForCheckedEntries();
  m_waitingForSubscriptionToComplete = true;
  Q_EMIT allowsAddSitesChanged();
  for (ZPHAddSiteTableCellView* row : std::as_const(m_tableView->rows())) row->disableControls();
  // The QPointer lets the completion do nothing if the pane was destroyed meanwhile.
  QPointer<ZPHAddSitePopularSitesContentViewController> self(this);
  delegate()->subscribeToSubscribeRequests(requests, [self](const QList<CBFeed*>& feeds) {
    if (self == nullptr)
      return;
    self->m_waitingForSubscriptionToComplete = false;
    Q_EMIT self->allowsAddSitesChanged();
    if (!feeds.isEmpty() && self->delegate() != nullptr) {
      self->delegate()->addSiteViewControllerDidFinishByAddingFeeds(self, feeds);
      return;
    }
    // Nothing was added: the checks stay, the rows work again.
    self->reloadRows();
  });
}

// Measuring loads the view first. A fitting height of 300 gives a list of 299 plus the one-point
// border, so the size is 480×300. A height of 0 falls back to 60, giving 480×61.
QSize ZPHAddSitePopularSitesContentViewController::contentSize()
{
  view();
  const int rows = m_tableView->zph_fittingHeightForMaxNumberOfRows(MaximumVisibleRows);
  const int list = rows > 0 ? rows - 1 : EmptyListHeight;
  // The pane's bottom border below the list.
  return {Width, list + 1};
}

// `flexible` plays no part; the method only asks the layout to re-measure once the view exists.
void ZPHAddSitePopularSitesContentViewController::updateHeightConstraint(bool flexible)
{
  Q_UNUSED(flexible);
  if (m_view != nullptr)
    m_view->updateGeometry();
}

// The rows are rebuilt before each measure, so the folder menu and states match the delegate's
// current answers.
void ZPHAddSitePopularSitesContentViewController::viewWillMeasureWithTargetSize(const QSize&)
{
  view();
  reloadRows();
  updateHeightConstraint(false);
}

void ZPHAddSitePopularSitesContentViewController::viewWillAppear() { updateHeightConstraint(true); }

// Focus goes to the checkbox of the first entry, in catalogue order, that can still be added. If
// every entry is already added, nothing takes focus.
void ZPHAddSitePopularSitesContentViewController::viewDidAppear()
{
  updateHeightConstraint(true);
  for (const QString& name : std::as_const(m_categoryNames)) {
    for (const CBDefaultFeedEntry& entry : m_defaultFeedEntriesByCategoryName.value(name)) {
      if (isAlreadySubscribed(entry))
        continue;
      if (ZPHAddSiteTableCellView* row = rowForEntry(entry); row != nullptr && row->checkbox() != nullptr) {
        row->checkbox()->setFocus();
        return;
      }
    }
  }
}

// This is ignored before the view loads. A notification with an empty home URL refreshes every
// site row; otherwise only rows with that home URL are refreshed.
void ZPHAddSitePopularSitesContentViewController::faviconChanged(const ZPHNotification& notification)
{
  if (m_view == nullptr)
    return;
  const QUrl home = notification.userInfo.value(CBFaviconControllerHomePageURLKey).toUrl();
  for (auto it = m_rowEntries.cbegin(); it != m_rowEntries.cend(); ++it) {
    if (home.isEmpty() || it.value().homeURL() == home)
      configureRow(it.key(), it.value());
  }
}

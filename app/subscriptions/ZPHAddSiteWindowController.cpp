/*
 * Runs the Add Site dialog. The dialog is built the first time window() is asked for: a selectable
 * toolbar switches between an address pane and a popular-sites pane, shown in a content container
 * above a bar with Cancel and Add. The panes call back through the delegate methods here to resize
 * the window, ask for folders, subscribe requests and finish with the feeds they added. The
 * controller holds at most one ZPHSubscriber at a time and cancels the previous one before
 * starting another. Closing the dialog emits finished() once and invalidates both panes; the
 * destructor cancels any subscriber and takes the views, window and panes apart.
 */
#include "subscriptions/ZPHAddSiteWindowController.h"

#include "kit/CBSolidColorView.h"
#include "store/accounts/CBDataAccount.h"
#include "subscribe/ZPHSubscriber.h"
#include "subscriptions/ZPHAddSiteAddressContentViewController.h"
#include "subscriptions/ZPHAddSitePopularSitesContentViewController.h"
#include "subscriptions/ZPHAddSitesSubscriptionErrorViewController.h"
#include "subscriptions/ZPHSubscriptionsLog.h"
#include "themes/ZPHTheme.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// The theme observer is registered before any window exists; themeChanged() returns early until
// windowDidLoad() has set m_window.
ZPHAddSiteWindowController::ZPHAddSiteWindowController(QObject* parent) : QObject(parent)
{
  m_themeObserver = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHThemeChangedNotification, QVariant(), this, [this](const ZPHNotification&) { themeChanged(); },
      ZPHNotificationCenter::Delivery::MainThread);
}

// The URL must be non-empty, which the assertion checks in debug builds. The stored values take
// effect only when makePanes() builds the address pane and
// defaultFolderOrAccountForAddSiteViewController() picks a target.
ZPHAddSiteWindowController::ZPHAddSiteWindowController(const QUrl& url, bool searchImmediately,
                                                       bool useCurrentlySelectedContainer, QObject* parent)
    : ZPHAddSiteWindowController(parent)
{
  Q_ASSERT_X(!url.isEmpty(), Q_FUNC_INFO, "Invalid parameter not satisfying: url");
  m_initialURL = url;
  m_searchImmediately = searchImmediately;
  m_useCurrentlySelectedContainer = useCurrentlySelectedContainer;
}

// The request must be non-null, since a null one passes an empty URL to the constructor above,
// whose assertion needs a non-empty one. A request always searches immediately and never uses the
// selected container; makePanes() prefers the request itself over its URL.
ZPHAddSiteWindowController::ZPHAddSiteWindowController(std::shared_ptr<ZPHSubscribeRequest> request, QObject* parent)
    : ZPHAddSiteWindowController(request != nullptr ? request->feedURL() : QUrl(), true, false, parent)
{
  m_initialSubscribeRequest = std::move(request);
}

// Index 1 maps to m_popular in paneAtIndex(), and windowDidLoad() selects it in the toolbar once
// the window is built.
std::unique_ptr<ZPHAddSiteWindowController> ZPHAddSiteWindowController::showingPopularSites(QObject* parent)
{
  auto controller = std::make_unique<ZPHAddSiteWindowController>(parent);
  controller->m_initialToolbarIndex = 1;
  return controller;
}

// The observer is dropped first so no theme callback reaches a half-destroyed controller. Then the
// subscriber is cancelled and the panes are invalidated before any widget is deleted.
ZPHAddSiteWindowController::~ZPHAddSiteWindowController()
{
  m_themeObserver = {};
  if (m_currentSubscriber != nullptr)
    m_currentSubscriber->cancel();
  if (m_address != nullptr)
    m_address->invalidate();
  if (m_popular != nullptr)
    m_popular->invalidate();
  if (m_window != nullptr) {
    // The panes' views belong to the panes. A view never shown is not made
    // now: the popular-sites pane's would ask for every site's icon.
    for (ZPHAddSiteContentViewController* pane : {static_cast<ZPHAddSiteContentViewController*>(m_address),
                                                  static_cast<ZPHAddSiteContentViewController*>(m_popular)}) {
      // Setting the parent to null takes the view out of the dialog's child list, so deleting the
      // dialog below leaves it for its pane to own.
      if (QWidget* view = pane != nullptr ? pane->viewIfLoaded() : nullptr)
        view->setParent(nullptr);
    }
    // m_window is a guarded pointer, and data() gives the raw dialog to delete. A dialog that was
    // never built, or is already gone, fails the check above.
    delete m_window.data();
  }
  delete m_address;
  delete m_popular;
}

// This builds the window on first use, so a caller never gets a null dialog from here.
QDialog* ZPHAddSiteWindowController::window()
{
  if (m_window == nullptr)
    windowDidLoad();
  return m_window;
}

// The window keeps its top edge and its horizontal centre, and its height changes by the content's
// change. For example, a frame of (100, 50, 400×300) with a 200-high container and a 500×250
// content gives width 500, height 300−200+250 = 350 and x = 100+200−250 = 50.
QRect ZPHAddSiteWindowController::frameForContentSize(const QRect& windowFrame, int containerHeight,
                                                      const QSize& contentSize)
{
  const int width = contentSize.width();
  const int height = windowFrame.height() - containerHeight + contentSize.height();
  const int x = windowFrame.x() + windowFrame.width() / 2 - width / 2;
  return QRect(x, windowFrame.y(), width, height);
}

// The address pane is seeded by the subscribe request if there is one, else by the initial URL,
// else it starts empty. Both panes get this controller as their delegate, and both re-evaluate the
// Add button when their allowsAddSitesChanged signal fires.
void ZPHAddSiteWindowController::makePanes()
{
  if (m_initialSubscribeRequest != nullptr) {
    m_address = new ZPHAddSiteAddressContentViewController(m_initialSubscribeRequest, m_searchImmediately);
  } else if (!m_initialURL.isEmpty()) {
    m_address = new ZPHAddSiteAddressContentViewController(std::make_shared<ZPHSubscribeRequest>(m_initialURL),
                                                           m_searchImmediately);
  } else {
    m_address = new ZPHAddSiteAddressContentViewController;
  }
  m_popular = new ZPHAddSitePopularSitesContentViewController(m_defaultFeedManager);
  for (ZPHAddSiteContentViewController* pane : {static_cast<ZPHAddSiteContentViewController*>(m_address),
                                                static_cast<ZPHAddSiteContentViewController*>(m_popular)}) {
    pane->setDelegate(this);
    connect(pane, &ZPHAddSiteContentViewController::allowsAddSitesChanged, this,
            &ZPHAddSiteWindowController::updateAddButton);
  }
}

// SetFixedSize makes the dialog take the size its layout asks for, so setting the container's
// fixed size in applyContentSize() is what resizes the window.
void ZPHAddSiteWindowController::windowDidLoad()
{
  auto* dialog = new QDialog;
  dialog->setObjectName(QStringLiteral("AddSite"));
  dialog->setWindowTitle(tr("Add Site"));
  m_window = dialog;
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_toolbar = new ZPHSelectableToolbar(dialog);
  layout->addWidget(m_toolbar);
  m_contentContainerView = new QWidget(dialog);
  m_contentContainerView->setObjectName(QStringLiteral("contentContainer"));
  auto* container = new QVBoxLayout(m_contentContainerView);
  container->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_contentContainerView, 1);

  m_bottomControlsContainerView = new CBSolidColorView(dialog);
  auto* buttons = new QHBoxLayout(m_bottomControlsContainerView);
  buttons->setContentsMargins(12, 10, 12, 10);
  m_leftCancelButton = new QPushButton(tr("Cancel"), m_bottomControlsContainerView);
  m_leftCancelButton->setAutoDefault(false);
  m_addSiteButton = new QPushButton(tr("Add"), m_bottomControlsContainerView);
  m_addSiteButton->setObjectName(QStringLiteral("addSite"));
  m_addSiteButton->setDefault(true);
  buttons->addWidget(m_leftCancelButton);
  buttons->addStretch(1);
  buttons->addWidget(m_addSiteButton);
  layout->addWidget(m_bottomControlsContainerView);
  connect(m_leftCancelButton, &QPushButton::clicked, this, &ZPHAddSiteWindowController::cancel);
  connect(m_addSiteButton, &QPushButton::clicked, this, &ZPHAddSiteWindowController::addSitesAction);
  // Rejection (Cancel, Escape or the close box) stops any subscription in progress. cancel() calls
  // cancelCurrentSubscriber() too, which is harmless because that method clears the member before
  // cancelling.
  connect(dialog, &QDialog::rejected, this, &ZPHAddSiteWindowController::cancelCurrentSubscriber);
  // finished fires for both accept and reject. The m_finished flag makes the panes' invalidation
  // and the finished() signal happen once per controller.
  connect(dialog, &QDialog::finished, this, [this] {
    if (m_finished)
      return;
    m_finished = true;
    if (m_address != nullptr)
      m_address->invalidate();
    if (m_popular != nullptr)
      m_popular->invalidate();
    Q_EMIT finished();
  });

  // The panes must exist before reloadData(), because the toolbar's data source methods read their
  // titles and images through paneAtIndex().
  makePanes();
  m_toolbar->setDataSource(this);
  m_toolbar->setDelegate(this);
  m_toolbar->reloadData();
  m_toolbar->selectItemAtIndex(m_initialToolbarIndex);
  // This is called by hand because the observer ignored theme changes that came before m_window
  // was set.
  themeChanged();
  updateAddButton();
}

// The bottom bar and the dialog's Window palette role get the same background colour, so the
// container area and the button bar match.
void ZPHAddSiteWindowController::themeChanged()
{
  if (m_window == nullptr)
    return;
  const QColor background = ZPHTheme::currentTheme()->addSiteOrFolderContainerBackgroundColor();
  m_bottomControlsContainerView->setBackgroundColor(background);
  QPalette colors = m_window->palette();
  colors.setColor(QPalette::Window, background);
  m_window->setPalette(colors);
}

// Index 0 is the address pane and 1 is popular sites. Any other index fails the assertion in debug
// builds and returns null in release, which the toolbar callbacks treat as no pane.
ZPHAddSiteContentViewController* ZPHAddSiteWindowController::paneAtIndex(int index) const
{
  Q_ASSERT_X(index == 0 || index == 1, Q_FUNC_INFO, "invalid Content View Controller index");
  if (index == 0)
    return m_address;
  if (index == 1)
    return m_popular;
  return nullptr;
}

ZPHAddSiteContentViewController* ZPHAddSiteWindowController::currentContentViewController() const
{
  return m_shownPane;
}

QString ZPHAddSiteWindowController::titleForItemInToolbar(ZPHSelectableToolbar*, int index)
{
  ZPHAddSiteContentViewController* pane = paneAtIndex(index);
  const QString title = pane != nullptr ? pane->titleForToolbarItem() : QString();
  Q_ASSERT_X(!title.isEmpty(), Q_FUNC_INFO, "Should have title for add site content VC");
  return title;
}

QImage ZPHAddSiteWindowController::templateImageForItemInToolbar(ZPHSelectableToolbar*, int index)
{
  ZPHAddSiteContentViewController* pane = paneAtIndex(index);
  return pane != nullptr ? pane->templateImageForToolbarItem() : QImage();
}

// Selecting the pane already shown does nothing. Otherwise the old view is detached, the new one
// goes into the container, the window resizes to the new pane's size and focus moves to its
// initial key view, with the pane's appear hooks called around this.
void ZPHAddSiteWindowController::toolbarDidSelectItemAtIndex(ZPHSelectableToolbar*, int index)
{
  ZPHAddSiteContentViewController* pane = paneAtIndex(index);
  if (pane == nullptr || pane == m_shownPane)
    return;
  // While this flag is set, addSiteViewControllerResizeToSize() ignores the pane's own resize
  // requests, because applyContentSize() is called below with the pane's settled size.
  m_isAnimatingInNewView = true;
  // The pane is told the container's current size before view() is asked for.
  pane->viewWillMeasureWithTargetSize(m_contentContainerView->size());
  QWidget* paneView = pane->view();
  if (m_shownPane != nullptr) {
    QWidget* old = m_shownPane->view();
    old->hide();
    m_contentContainerView->layout()->removeWidget(old);
    // The old view is only detached, not deleted, so its pane can show it again when its toolbar
    // item is selected.
    old->setParent(nullptr);
  }
  pane->viewWillAppear();
  m_shownPane = pane;
  paneView->setParent(m_contentContainerView);
  m_contentContainerView->layout()->addWidget(paneView);
  paneView->show();
  applyContentSize(pane->contentSize(), pane->allowsResizing());
  if (QWidget* key = pane->initialKeyView())
    key->setFocus();
  pane->viewDidAppear();
  m_isAnimatingInNewView = false;
  updateAddButton();
}

// The resizable flag has no effect here, and the window never animates.
void ZPHAddSiteWindowController::applyContentSize(const QSize& size, bool resizable)
{
  Q_UNUSED(resizable);
  const QRect before = m_window->geometry();
  const int containerHeight = m_contentContainerView->height();
  m_contentContainerView->setFixedSize(size);
  // Activating the layout applies the new fixed size now, so the geometry used below already
  // reflects it.
  m_window->layout()->activate();
  if (m_window->isVisible()) {
    // geometry() is inside the window manager's frame and move() places the
    // frame: only the change moves, or the title bar's height adds up with
    // every resize (the window walked down the screen as one typed).
    const QRect frame = frameForContentSize(before, containerHeight, size);
    m_window->move(m_window->pos() + (frame.topLeft() - before.topLeft()));
  }
}

// Add is enabled only while a pane is shown and that pane allows adding sites.
void ZPHAddSiteWindowController::updateAddButton()
{
  if (m_addSiteButton != nullptr)
    m_addSiteButton->setEnabled(m_shownPane != nullptr && m_shownPane->allowsAddSites());
}

// The condition is checked again because the button's enabled state may lag behind the pane.
void ZPHAddSiteWindowController::addSitesAction()
{
  if (m_shownPane != nullptr && m_shownPane->allowsAddSites())
    m_shownPane->addSitesAction();
}

void ZPHAddSiteWindowController::cancel()
{
  cancelCurrentSubscriber();
  if (m_window != nullptr)
    m_window->reject();
}

void ZPHAddSiteWindowController::cancelCurrentSubscriber()
{
  // Taking the subscriber out of the member before cancelling means a second call finds nothing to
  // cancel.
  if (std::shared_ptr<ZPHSubscriber> subscriber = std::exchange(m_currentSubscriber, nullptr))
    subscriber->cancel();
}

void ZPHAddSiteWindowController::makeAddSiteButtonFirstResponder()
{
  if (m_addSiteButton != nullptr)
    m_addSiteButton->setFocus();
}

// An empty list leaves any earlier m_feedsAdded in place. Accepting the dialog fires finished,
// which invalidates the panes and emits finished().
void ZPHAddSiteWindowController::addSiteViewControllerDidFinishByAddingFeeds(ZPHAddSiteContentViewController*,
                                                                             const QList<CBFeed*>& feeds)
{
  if (!feeds.isEmpty())
    m_feedsAdded = feeds;
  if (m_window != nullptr)
    m_window->accept();
}

// A request is ignored when no window exists, while a pane is being swapped in, or when it comes
// from a pane not on screen; in those cases the completion is never called. Otherwise the size is
// applied at once, not animated, and the completion gets true.
void ZPHAddSiteWindowController::addSiteViewControllerResizeToSize(ZPHAddSiteContentViewController* pane,
                                                                   const QSize& size, bool animate,
                                                                   std::function<void(bool)> completion)
{
  Q_UNUSED(animate);
  if (m_window == nullptr || m_isAnimatingInNewView || pane != m_shownPane)
    return;
  applyContentSize(size, pane->allowsResizing());
  if (completion)
    completion(true);
}

QList<ZPHFolderMenuItem> ZPHAddSiteWindowController::folderMenuForAddSiteViewController(
    ZPHAddSiteContentViewController*)
{
  return ZPHGenerateMenuOfAllModifiableFolders();
}

// The local account's top level is the default target. A parent folder named by the initial
// request replaces it, still paired with the local account. Only when no folder was chosen that
// way, and the flag is set, does a valid selection in the source tree take over.
ZPHFolderTarget ZPHAddSiteWindowController::defaultFolderOrAccountForAddSiteViewController(
    ZPHAddSiteContentViewController*)
{
  ZPHFolderTarget target{CBDataAccount::localAccount(), nullptr};
  if (m_initialSubscribeRequest != nullptr && m_initialSubscribeRequest->parentFolder() != nullptr)
    target = {CBDataAccount::localAccount(), m_initialSubscribeRequest->parentFolder()};
  if (m_useCurrentlySelectedContainer && target.folder == nullptr) {
    const ZPHFolderTarget selected = ZPHTargetOfSelectedTreeNode();
    if (selected.isValid())
      target = selected;
  }
  return target;
}

// An empty list returns without calling the completion. The requests are copied so that giving
// account-less ones the local account does not change the caller's objects.
void ZPHAddSiteWindowController::subscribeToSubscribeRequests(
    const ZPHSubscribeRequests& requests, std::function<void(const QList<CBFeed*>& feeds)> completion)
{
  if (requests.isEmpty())
    return;
  ZPHSubscribeRequests copies;
  for (const std::shared_ptr<ZPHSubscribeRequest>& request : requests) {
    std::shared_ptr<ZPHSubscribeRequest> copy = request->copy();
    if (copy->account() == nullptr)
      copy->setAccount(CBDataAccount::localAccount());
    copies.append(copy);
  }
  cancelCurrentSubscriber();
  // A guarded pointer lets the callbacks do nothing if the controller was deleted before the
  // subscriber answered.
  QPointer<ZPHAddSiteWindowController> self(this);
  std::shared_ptr<ZPHSubscriber> subscriber = ZPHSubscriber::subscriberUsingSubscriptionRequests(
      copies, [self, completion](const QList<CBFeed*>& feeds, const ZPHFeedSubscriptionResults& failures) {
        if (self == nullptr)
          return;
        // When some requests failed and a window exists, the errors are presented first, and the
        // subscriber is released and the completion called only after that presentation ends.
        // Without a window, failures are not shown and the completion gets the feeds at once.
        if (!failures.isEmpty() && self->m_window != nullptr) {
          ZPHAddSitesSubscriptionErrorViewController::presentSubscriptionErrorsForSubscribeResults(
              failures, self->m_window, [self, completion, feeds] {
                if (self == nullptr)
                  return;
                self->m_currentSubscriber.reset();
                if (completion)
                  completion(feeds);
              });
          return;
        }
        self->m_currentSubscriber.reset();
        if (completion)
          completion(feeds);
      });
  // The subscriber is stored before subscribe() starts, so a callback that runs straight away
  // still clears the member rather than having it set afterwards.
  m_currentSubscriber = subscriber;
  subscriber->subscribe();
}

QWidget* ZPHAddSiteWindowController::addSiteWindow() { return window(); }

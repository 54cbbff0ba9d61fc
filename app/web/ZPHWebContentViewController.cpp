/*
 * Wraps a web view and its page and puts each navigation, new-window request and download the
 * engine reports through ZPHNavigationPolicy, then loads it, refuses it, or hands the address to
 * the app's services (preferred place, external browser, mail program, subscribe window). Requests
 * are built from the view's recorded user input and the page state; m_navigationFollowsUserInput
 * is set when a navigation is allowed and is read by decideDownload, so a download counts as the
 * user's only after a navigation the user asked for. m_refusedURLs lets loadingChanged tell a
 * stopped or failed load that was refused or handed out, where the page stays, from a real
 * failure. A hovered link is shown in a status bar after a pause on the clock, and an event filter
 * on the window hides it again. Context-menu helpers copy links and save images, either from a
 * cache or through a page download that decideDownload matches by m_pendingImageSaves.
 */
#include "web/ZPHWebContentViewController.h"

#include "common/ZPHAppServices.h"
#include "common/ZPHApplicationNotifications.h"
#include "common/ZPHWebLog.h"
#include "feeds/images/CBWebCacheController.h"
#include "feeds/images/ZPHArticleImageCacheController.h"
#include "feeds/images/ZPHImageCacheProtocol.h"
#include "feeds/parsers/RSSDiscovery.h"
#include "foundation/CBMimeTypes.h"
#include "foundation/CBPrefs.h"
#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataArticleContent.h"
#include "subscribe/ZPHURLAdditions.h"
#include "web/CBShadowTextField.h"
#include "web/ZPHInternalSchemes.h"
#include "web/ZPHMacWebView.h"
#include "web/ZPHMacWebViewFindBarView.h"
#include "web/ZPHMacWebViewFindBarViewController.h"
#include "web/ZPHMacWebViewStatusBarWindow.h"
#include "web/ZPHMacWebViewStatusBarWindowController.h"
#include "web/ZPHWebEnginePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEngineNewWindowRequest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

namespace {

using Action = ZPHNavigationPolicy::Action;
using Type = ZPHNavigationPolicy::Type;

// Maps the engine's navigation type to the policy's; any type not listed, including one added to
// the engine later, becomes Other.
Type policyType(int engineType)
{
  switch (engineType) {
    case QWebEnginePage::NavigationTypeLinkClicked:
      return Type::LinkClicked;
    case QWebEnginePage::NavigationTypeTyped:
      return Type::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
      return Type::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
      return Type::BackForward;
    case QWebEnginePage::NavigationTypeReload:
      return Type::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
      return Type::Redirect;
    default:
      return Type::Other;
  }
}

QString forLog(const QUrl& url)
{
  // Enough to recognise the address, without its query or anything a
  // script put after it.
  return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).left(200);
}

}  // namespace

// A null clock falls back to the system clock, so m_clock is never null. The page is set on the
// view before the navigation policy is installed, and the policy lambda holds a raw this, which
// the destructor and invalidate() clear.
ZPHWebContentViewController::ZPHWebContentViewController(QWebEngineProfile* profile, ZPHClock* clock, QObject* parent)
    : QObject(parent), m_profile(profile), m_clock(clock ? clock : &ZPHClock::systemClock())
{
  m_webView = new ZPHMacWebView;
  m_page = new ZPHWebEnginePage(profile);
  m_webView->setClock(m_clock);
  m_webView->setWebPage(m_page);
  m_webView->setUIDelegate(this);
  m_page->setNavigationPolicy([this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    return decideNavigation(url, type, isMainFrame);
  });
  connect(m_page, &QWebEnginePage::newWindowRequested, this, &ZPHWebContentViewController::decideNewWindow);
  connect(m_page, &QWebEnginePage::windowCloseRequested, this, &ZPHWebContentViewController::webViewClose);
  connect(m_page, &QWebEnginePage::loadingChanged, this, &ZPHWebContentViewController::loadingChanged);
  connect(m_page, &QWebEnginePage::linkHovered, this, &ZPHWebContentViewController::mouseDidMoveOverLink);
  // The profile reports downloads from every page that uses it, so decideDownload ignores those of
  // other pages.
  connect(profile, &QWebEngineProfile::downloadRequested, this, &ZPHWebContentViewController::decideDownload);
}

// hideStatusBar comes first so the timer is cancelled and the event filter leaves the window.
// Delegates are detached before the view is deleted, and the policy is cleared before the page is,
// so no callback reaches a controller being destroyed.
ZPHWebContentViewController::~ZPHWebContentViewController()
{
  hideStatusBar();
  m_findBarViewController.reset();
  m_statusBarWindowController.reset();
  if (m_webView)
    m_webView->detachDelegates();
  delete m_webView;
  if (m_page)
    m_page->setNavigationPolicy({});
  delete m_page;
}

QWidget* ZPHWebContentViewController::view() const { return m_webView; }

QWidget* ZPHWebContentViewController::window() const { return m_webView ? m_webView->window() : nullptr; }

// Created on first use and owned by the controller.
ZPHMacWebViewFindBarViewController* ZPHWebContentViewController::findBarViewController()
{
  if (!m_findBarViewController)
    m_findBarViewController = std::make_unique<ZPHMacWebViewFindBarViewController>();
  return m_findBarViewController.get();
}

QWidget* ZPHWebContentViewController::findBarView() { return findBarViewController()->view(); }

QRect ZPHWebContentViewController::webViewRect() const { return m_webView ? m_webView->geometry() : QRect(); }

// Created on first use; hideStatusBar never creates it.
ZPHMacWebViewStatusBarWindowController* ZPHWebContentViewController::statusBarWindowController()
{
  if (!m_statusBarWindowController)
    m_statusBarWindowController = std::make_unique<ZPHMacWebViewStatusBarWindowController>();
  return m_statusBarWindowController.get();
}

// Takes focus only while the view sits in a window.
void ZPHWebContentViewController::makeWebViewFirstResponder()
{
  if (m_webView && m_webView->window())
    m_webView->setFocus(Qt::OtherFocusReason);
}

// Stops any load and drops the policy lambda, so the controller decides no more navigations for
// this page; the view and page are kept.
void ZPHWebContentViewController::invalidate()
{
  hideStatusBar();
  if (m_page) {
    m_page->triggerAction(QWebEnginePage::Stop);
    m_page->setNavigationPolicy({});
  }
}

// Returns no menu for any element; webViewContextMenuForElement reaches it for everything but
// plugins.
QMenu* ZPHWebContentViewController::contextualMenuForWebView(ZPHMacWebView* webView, const ZPHWebElement& element)
{
  Q_UNUSED(webView);
  Q_UNUSED(element);
  return nullptr;
}

// ---- Navigation

ZPHNavigationPolicy::Request ZPHWebContentViewController::requestForNavigation(const QUrl& url, Type type,
                                                                               bool isMainFrame)
{
  // Only a clicked link has its address adjusted and the user's click taken; every other type
  // keeps the engine's address and has no user input.
  ZPHNavigationPolicy::Request request;
  request.kind = ZPHNavigationPolicy::Kind::Navigation;
  request.type = type;
  request.isMainFrame = isMainFrame;
  request.url = url;
  if (type == Type::LinkClicked) {
    request.url = adjustedURLForClickedLink(url);
    takeUserInput(url, request);
  }
  fillPageState(request);
  return request;
}

void ZPHWebContentViewController::takeUserInput(const QUrl& url, ZPHNavigationPolicy::Request& request)
{
  // Looks up the click the view recorded for this address (by its original, unadjusted form) and
  // copies its modifiers and whether the middle button was used into the request.
  if (const auto input = m_webView->takeUserInputForURL(url)) {
    request.followsUserInput = true;
    request.modifiers = input->modifiers;
    request.middleButton = input->button == Qt::MiddleButton;
  }
}

// The preference is read on every request, so a change applies to the next navigation.
void ZPHWebContentViewController::fillPageState(ZPHNavigationPolicy::Request& request) const
{
  request.openLinksInBrowser = CBPrefsGetBool(ZPHBrowserOpenLinksInZephlin);
  request.currentPageURL = m_webView->url();
  request.ownLoadURL = m_ownLoadURL;
  request.pageNeverNavigates = pageNeverNavigates();
}

// Returns true to let the engine load. Only a main-frame navigation to another document changes
// m_navigationFollowsUserInput, and a redirect keeps the value of the navigation it redirects: a
// clicked link that redirects to an archive is still the user's when decideDownload sees it.
bool ZPHWebContentViewController::decideNavigation(const QUrl& url, int engineType, bool isMainFrame)
{
  const ZPHNavigationPolicy::Request request = requestForNavigation(url, policyType(engineType), isMainFrame);
  const ZPHNavigationPolicy::Decision decision = ZPHNavigationPolicy::decide(request);
  switch (decision.action) {
    case Action::Load:
    case Action::JumpInPage:
      if (isMainFrame && !ZPHNavigationPolicy::isSameDocument(url, m_webView->url())) {
        // A server's redirect goes on with the navigation it redirects; the
        // controller's own load is the user's when the user asked for it.
        const bool ownLoad =
            request.type != Type::LinkClicked && ZPHNavigationPolicy::isSameDocument(url, m_ownLoadURL);
        if (request.type != Type::Redirect)
          m_navigationFollowsUserInput = request.followsUserInput || (ownLoad && m_ownLoadIsUsers);
      }
      return true;
    case Action::Refuse:
      qCInfo(zphWeb) << "refused a navigation to" << forLog(url) << "-" << decision.reason;
      // Remembered so that the stop or failure the engine reports for this address is taken as the
      // page being kept.
      m_refusedURLs.append(url);
      Q_EMIT navigationRefused(url, decision.reason);
      return false;
    default:
      // The link leaves the view; the view stays where it is.
      m_refusedURLs.append(url);
      handOut(request.url, decision.action);
      return false;
  }
}

// The request carries no engine navigation type; the user's click is looked for only when the
// engine says the window was user-initiated.
void ZPHWebContentViewController::decideNewWindow(QWebEngineNewWindowRequest& newWindow)
{
  const QUrl url = newWindow.requestedUrl();
  ZPHNavigationPolicy::Request request;
  request.kind = ZPHNavigationPolicy::Kind::NewWindow;
  request.url = adjustedURLForClickedLink(url);
  if (newWindow.isUserInitiated()) {
    // A link the user clicked (or chose and pressed Return on), else the
    // page's script acting on the user's click or key.
    takeUserInput(url, request);
    // The script-window input is taken only when no click matched the link, so one user action is
    // used up once.
    if (!request.followsUserInput)
      request.scriptWindowFollowsUserInput = m_webView->takeUserInputForScriptWindow().has_value();
  }
  fillPageState(request);
  const ZPHNavigationPolicy::Decision decision = ZPHNavigationPolicy::decide(request);
  switch (decision.action) {
    case Action::Refuse:
      qCInfo(zphWeb) << "refused a new window for" << forLog(url) << "-" << decision.reason;
      Q_EMIT navigationRefused(url, decision.reason);
      return;
    case Action::OpenInNewTab: {
      // May be null; the window is then refused with its own reason.
      QWebEnginePage* target = pageForNewWindow();
      if (target == nullptr) {
        qCInfo(zphWeb) << "refused a new window for" << forLog(url) << "- no tab to open it in";
        Q_EMIT navigationRefused(url, QStringLiteral("no tab to open it in"));
        return;
      }
      qCInfo(zphWeb) << "the user's window for" << forLog(url) << "- open in a new tab";
      // The new tab's page takes over the engine's request, so the tab opens with the requested
      // address.
      newWindow.openIn(target);
      Q_EMIT linkHandedOut(url, Action::OpenInNewTab);
      return;
    }
    // Counted as the user's, so a download this load turns into is handed out rather than refused.
    case Action::Load:
      // The link opens in this view.
      m_webView->zph_loadRequest(request.url);
      m_navigationFollowsUserInput = true;
      return;
    case Action::JumpInPage: {
      // The fragment goes through JSON to become a quoted, escaped script string: "top" gives
      // ["#top"], mid(1, size - 2) leaves "#top" with its quotes, and the script run is
      // window.location.hash = "#top", in the application world out of reach of the page's own
      // scripts.
      const QByteArray fragment =
          QJsonDocument(QJsonArray{QLatin1Char('#') + url.fragment(QUrl::FullyEncoded)}).toJson(QJsonDocument::Compact);
      m_page->runJavaScript(
          QStringLiteral("window.location.hash = %1").arg(QString::fromUtf8(fragment.mid(1, fragment.size() - 2))),
          QWebEngineScript::ApplicationWorld);
      return;
    }
    default:
      handOut(request.url, decision.action);
      return;
  }
}

// When there is no history to go back to, the request is ignored and the page stays.
void ZPHWebContentViewController::webViewClose()
{
  // A page's script closing its window: the view goes back when it can.
  if (m_webView && m_webView->history()->canGoBack())
    m_webView->back();
}

// Only the four hand-out actions reach the app and emit linkHandedOut; any other action returns
// without a signal.
void ZPHWebContentViewController::handOut(const QUrl& url, Action action)
{
  qCInfo(zphWeb) << "the user's link to" << forLog(url) << "-" << ZPHNavigationPolicy::actionName(action);
  switch (action) {
    case Action::OpenURLRespectingPreferencesAndShortcuts:
      openURLRespectingPreferencesAndShortcuts(url);
      break;
    case Action::OpenURLInExternalBrowser:
      openURLInExternalBrowserRespectingPreferencesAndShortcuts(url);
      break;
    case Action::OpenMail:
      openMailURL(url);
      break;
    case Action::Subscribe:
      subscribeFromWebKitHandlerWithAddSitesWindowToFeedAtURL(url);
      break;
    default:
      return;
  }
  Q_EMIT linkHandedOut(url, action);
}

void ZPHWebContentViewController::openURLRespectingPreferencesAndShortcuts(const QUrl& url)
{
  // Non-web schemes are dropped silently.
  if (!ZPHNavigationPolicy::isWebScheme(url.scheme()))
    return;
  ZPHAppServices::current().openLink(url, ZPHAppServices::LinkPlace::Preferred);
}

void ZPHWebContentViewController::openURLInExternalBrowserRespectingPreferencesAndShortcuts(const QUrl& url)
{
  // Non-web schemes are dropped silently.
  if (!ZPHNavigationPolicy::isWebScheme(url.scheme()))
    return;
  ZPHAppServices::current().openLink(url, ZPHAppServices::LinkPlace::ExternalBrowser);
}

void ZPHWebContentViewController::openMailURL(const QUrl& url)
{
  // Only the recipients, the subject and the body reach the mail client
  // (never a file to attach).
  const QUrl mail = ZPHNavigationPolicy::mailURLForMailClient(url);
  // Empty when nothing of the link is left to hand to the mail client.
  if (mail.isEmpty()) {
    qCInfo(zphWeb) << "nothing of the mail link to hand out:" << forLog(url);
    return;
  }
  ZPHAppServices::current().openLink(mail, ZPHAppServices::LinkPlace::MailProgram);
}

void ZPHWebContentViewController::subscribeFromWebKitHandlerWithAddSitesWindowToFeedAtURL(const QUrl& url)
{
  if (url.isEmpty())
    return;
  // After the engine's question has been answered.
  QTimer::singleShot(0, this, [url] {
    const QUrl webURL = zph_urlWithRationalizedSchemeForFeed(url);
    if (!webURL.isValid()) {
      qCInfo(zphWeb) << "no web address for the feed link" << forLog(url);
      return;
    }
    ZPHAppServices::current().handleSubscribeToFeedRequest(webURL.toString(QUrl::FullyEncoded), true, true);
  });
}

// Only this controller's page is handled. The order matters: a pending image save is accepted
// first; everything else is cancelled, and then handed out only if the navigation that led to it
// followed user input.
void ZPHWebContentViewController::decideDownload(QWebEngineDownloadRequest* download)
{
  if (!download || download->page() != m_page)
    return;
  const QUrl url = download->url();
  const QString mimeType = download->mimeType();
  // take() removes the entry, so each pending save matches one download only.
  const QString imagePath = m_pendingImageSaves.take(url);
  if (!imagePath.isEmpty()) {
    // An image the user saves: its bytes as the server sends them.
    const QFileInfo target(imagePath);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
    return;
  }
  // Nothing a page starts is saved: a download is never accepted here. The
  // load that became the download is no failure of the page.
  download->cancel();
  m_refusedURLs.append(url);
  // A download no user action led to is only logged; the address still goes into m_refusedURLs so
  // the load's stop is not taken as a failure.
  if (!m_navigationFollowsUserInput) {
    qCInfo(zphWeb) << "refused a download the user did not ask for:" << forLog(url) << mimeType;
    return;
  }
  // Cleared here, so one user action hands out at most one download.
  m_navigationFollowsUserInput = false;
  // A feed served as a download goes to the subscribe window instead of the browser.
  if (RSSDiscovery::feedMIMETypes().contains(mimeType)) {
    subscribeFromWebKitHandlerWithAddSitesWindowToFeedAtURL(url);
    Q_EMIT linkHandedOut(url, Action::Subscribe);
    downloadWasHandedOut(url);
    return;
  }
  // A non-web scheme that reaches here is only logged, not handed out.
  if (!ZPHNavigationPolicy::isWebScheme(url.scheme())) {
    qCInfo(zphWeb) << "refused a download of" << forLog(url);
    return;
  }
  // Not shown here (archives, documents): the default browser takes it (a
  // tab opened only for it closes).
  openURLInExternalBrowserRespectingPreferencesAndShortcuts(url);
  Q_EMIT linkHandedOut(url, Action::OpenURLInExternalBrowser);
  downloadWasHandedOut(url);
}

// A start is ignored; a finished load clears the refused addresses and the user-input flag, so
// neither carries over to the next page.
void ZPHWebContentViewController::loadingChanged(const QWebEngineLoadingInfo& info)
{
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      m_refusedURLs.clear();
      m_navigationFollowsUserInput = false;
      webViewDidFinishLoad(info.url());
      return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: {
      const QUrl url = info.url();
      // removeAll counts every copy of the address, so a URL refused twice is cleared at once.
      if (m_refusedURLs.removeAll(url) > 0) {
        // A navigation that was refused or handed out: the page is still
        // there.
        webViewKeptPage(url);
        return;
      }
      // All five checks are needed: a non-empty address, not web, not internal, not about: and not
      // the page already shown. A clicked mailto: link, for example, passes them all and is
      // decided as a main-frame clicked link.
      if (!url.isEmpty() && !ZPHNavigationPolicy::isWebScheme(url.scheme()) &&
          !ZPHInternalSchemes::isInternalScheme(url.scheme()) && url.scheme() != QLatin1String("about") &&
          !ZPHNavigationPolicy::isSameDocument(url, m_webView->url())) {
        // A link of a scheme the engine does not load (mail, feeds, …)
        // ends here without the page having asked: decided now, as a link.
        decideLinkTheEngineDoesNotLoad(url);
        webViewKeptPage(url);
        return;
      }
      // Any other stop or failure is a real one and ends the user-input chain.
      m_navigationFollowsUserInput = false;
      webViewDidFailLoad(url);
      return;
    }
  }
}

// The engine cannot load such a link, so Load and JumpInPage end as a refusal too. The log shows
// "not loaded here" for an empty reason, while the signal carries the policy's reason as it is,
// possibly empty.
void ZPHWebContentViewController::decideLinkTheEngineDoesNotLoad(const QUrl& url)
{
  const ZPHNavigationPolicy::Request request = requestForNavigation(url, Type::LinkClicked, true);
  const ZPHNavigationPolicy::Decision decision = ZPHNavigationPolicy::decide(request);
  switch (decision.action) {
    case Action::Load:
    case Action::Refuse:
    case Action::JumpInPage:
      qCInfo(zphWeb) << "refused a navigation to" << forLog(url) << "-"
                     << (decision.reason.isEmpty() ? QStringLiteral("not loaded here") : decision.reason);
      Q_EMIT navigationRefused(url, decision.reason);
      return;
    default:
      handOut(request.url, decision.action);
      return;
  }
}

// Built once on the first call and shared by every caller.
const QStringList& ZPHWebContentViewController::mimeTypesToOpenExternally()
{
  static const QStringList types{
      QStringLiteral("application/x-diskcopy"),
      QStringLiteral("application/x-gzip"),
      QStringLiteral("application/mac-binhex40"),
      QStringLiteral("application/x-compress"),
      QStringLiteral("application/macbinary"),
      QStringLiteral("application/zip"),
      QStringLiteral("application/x-stuffit"),
      QStringLiteral("application/x-tar"),
      QStringLiteral("application/pdf"),
      QStringLiteral("application/x-pdf"),
      QStringLiteral("application/acrobat"),
      QStringLiteral("applications/vnd.pdf"),
      QStringLiteral("text/pdf"),
      QStringLiteral("text/x-pdf"),
      QStringLiteral("application/x-zip"),
      QStringLiteral("application/octet-stream"),
  };
  return types;
}

// ---- Status bar

void ZPHWebContentViewController::mouseDidMoveOverLink(const QString& link)
{
  // The window's link under the mouse ("" once the mouse left the link).
  {
    // The hovered link is announced on every call, even when empty or unchanged, with the view
    // attached when there is one, before the status bar is looked at.
    QVariantMap userInfo{{CBURLKey, link}};
    if (m_webView)
      userInfo.insert(ZPHURLNotificationViewKey, QVariant::fromValue<QObject*>(m_webView.data()));
    ZPHNotificationCenter::defaultCenter().post(ZPHMouseOverURLDidUpdateNotification,
                                                QVariant::fromValue<QObject*>(this), userInfo);
  }
  ZPHMacWebViewStatusBarWindowController* bar = statusBarWindowController();
  const QUrl url(link);
  // An empty link (the mouse left it) or a local file clears the bar's text and link and hides it.
  if (link.isEmpty() || url.isLocalFile()) {
    bar->textField()->setText(QStringLiteral(""));
    bar->setAssociatedLink(QString());
    hideStatusBar();
    return;
  }
  // The same link again leaves the bar and any running pause as they are.
  if (link == bar->associatedLink())
    return;
  // Cancels the previous pause, so only the latest link's timer can show the bar.
  hideStatusBar();
  bar->setAssociatedLink(link);
  bar->textField()->setText(url.toString(QUrl::FullyEncoded));
  // The view may be deleted during the pause; the guard keeps the callback from using it then.
  QPointer<ZPHMacWebView> webView = m_webView;
  // The timer id is kept so hideStatusBar can cancel it; it is reset before the bar shows so a
  // later hide does not cancel a spent id.
  m_statusBarTimer =
      m_clock->schedule(ZPHMacWebViewStatusBarWindowController::standardPauseDuration(), this, [this, webView] {
        m_statusBarTimer = 0;
        if (webView)
          showStatusBarForWebView(webView);
      });
}

// When the bar cannot be placed at the bottom of the view, nothing is shown or watched.
void ZPHWebContentViewController::showStatusBarForWebView(ZPHMacWebView* webView)
{
  ZPHMacWebViewStatusBarWindowController* bar = statusBarWindowController();
  if (!bar->positionAtBottomOfWebView(webView))
    return;
  // Browser tabs never use the bar's dark theme.
  if (isBrowserTab())
    bar->setAllowDarkTheme(false);
  bar->show();
  // Removing first means the filter is installed once, on the window the view is in now.
  watchWindowState(false);
  watchWindowState(true);
}

// Each step checks first, so it can be called when nothing is shown, and the status-bar controller
// is not created here.
void ZPHWebContentViewController::hideStatusBar()
{
  if (m_statusBarTimer) {
    m_clock->cancel(m_statusBarTimer);
    m_statusBarTimer = 0;
  }
  if (m_statusBarWindowController)
    m_statusBarWindowController->hide();
  watchWindowState(false);
}

// Only one window is watched at a time; switching to watching replaces m_watchedWindow with the
// view's current window, which may be null.
void ZPHWebContentViewController::watchWindowState(bool watch)
{
  if (!watch) {
    if (m_watchedWindow)
      m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    return;
  }
  m_watchedWindow = window();
  if (m_watchedWindow)
    m_watchedWindow->installEventFilter(this);
}

// The base result is returned, so the watched window still gets the event.
bool ZPHWebContentViewController::eventFilter(QObject* watched, QEvent* event)
{
  // Going into or out of full screen hides the bar.
  if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
    hideStatusBar();
  return QObject::eventFilter(watched, event);
}

// ---- Context menu

QMenu* ZPHWebContentViewController::webViewContextMenuForElement(ZPHMacWebView* webView, const ZPHWebElement& element)
{
  // Any context menu hides the bar first; a plugin gets no menu from the controller.
  hideStatusBar();
  if (element.isPlugin)
    return nullptr;
  return contextualMenuForWebView(webView, element);
}

// The tag sits in each action's data as an int. Null actions and separators are skipped, and an
// action with no data reads as 0, so a tag of 0 matches those too.
QList<QAction*> ZPHWebContentViewController::findMenuItemsWithTag(int tag, const QList<QAction*>& items)
{
  QList<QAction*> found;
  for (QAction* item : items)
    if (item && item->data().toInt() == tag && !item->isSeparator())
      found.append(item);
  return found;
}

// The title follows what uiCopyLink will copy: a valid link, else an image's public address, else
// the selected article's link. The parent owns the action, and the element is captured by value.
QAction* ZPHWebContentViewController::copyLinkMenuItemFromElement(const ZPHWebElement& element, QObject* parent)
{
  QString title;
  if (!element.linkURLString().isEmpty() && element.linkURL.isValid())
    title = QCoreApplication::translate("Browser", "Copy Link");
  else if (element.hasImage())
    title = QCoreApplication::translate("Browser", "Copy Link to Image");
  else
    title = QCoreApplication::translate("Browser", "Copy Article Link");
  auto* item = new QAction(title, parent);
  item->setData(int(ZPHWebContextMenuTagCopyLink));
  connect(item, &QAction::triggered, this, [this, element] { uiCopyLink(element); });
  return item;
}

// The element's link, else the first selected article's best link, else an empty address.
QUrl ZPHWebContentViewController::zph_urlForElement(const ZPHWebElement* element) const
{
  if (!element)
    return {};
  if (!element->linkURLString().isEmpty())
    return element->linkURL;
  if (m_selectedArticles.isEmpty() || !m_selectedArticles.first())
    return {};
  const QString bestLink = m_selectedArticles.first()->bestLink();
  return bestLink.isEmpty() ? QUrl() : QUrl(bestLink);
}

// Uses the last selected article: the image cache controller looks for the image in the article's
// HTML against its base address; without a valid, non-empty match the address given is returned
// unchanged.
QUrl ZPHWebContentViewController::publicURLForImageURL(const QUrl& imageURL) const
{
  if (!m_selectedArticles.isEmpty() && m_selectedArticles.last()) {
    const CBDataArticle* article = m_selectedArticles.last();
    const CBDataArticleContent* content = article->content();
    if (content) {
      const QUrl found = ZPHArticleImageCacheController::sharedController()->URLOfImageInArticleContentHTML(
          content->htmlText(), imageURL, article->baseURL());
      if (found.isValid() && !found.isEmpty())
        return found;
    }
  }
  return imageURL;
}

// An address that does not parse is still copied, as text only.
void ZPHWebContentViewController::copyURLStringToClipboard(const QString& urlString)
{
  auto* data = new QMimeData;
  const QUrl url(urlString);
  if (url.isValid())
    data->setUrls({url});
  data->setText(urlString);
  QGuiApplication::clipboard()->setMimeData(data);
}

// Only an element with an image and no link copies the image's public address; one with neither
// copies the article link.
void ZPHWebContentViewController::uiCopyLink(const ZPHWebElement& element)
{
  QUrl url = zph_urlForElement(&element);
  if (element.linkURLString().isEmpty() && element.hasImage())
    url = publicURLForImageURL(element.imageURL);
  if (url.isValid() && !url.isEmpty())
    copyURLStringToClipboard(url.toString(QUrl::FullyEncoded));
}

// Only web addresses open in a new tab; anything else is ignored.
void ZPHWebContentViewController::uiDelegateOpenInNewTab(const ZPHWebElement& element)
{
  const QUrl url = zph_urlForElement(&element);
  if (!ZPHNavigationPolicy::isWebScheme(url.scheme()))
    return;
  ZPHAppServices::current().openLink(url, ZPHAppServices::LinkPlace::NewTab);
}

void ZPHWebContentViewController::uiDelegateOpenInBrowser(const ZPHWebElement& element)
{
  const QUrl url = zph_urlForElement(&element);
  openURLInExternalBrowserRespectingPreferencesAndShortcuts(url);
}

// The source arrives asynchronously; an empty one leaves the clipboard as it was.
void ZPHWebContentViewController::uiDelegateCopySource()
{
  m_webView->zph_htmlSource([](const QString& source) {
    if (!source.isEmpty())
      QGuiApplication::clipboard()->setText(source);
  });
}

QString ZPHWebContentViewController::filenameForImage(const QString& urlString, bool deletePathExtension)
{
  const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
  QString name;
  if (urlString.isEmpty()) {
    name = uuid();
  } else {
    const QUrl url(urlString);
    name = url.isValid() ? url.fileName(QUrl::FullyDecoded) : QString();
    if (name.size() < 2)
      name = uuid();
  }
  if (deletePathExtension) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
      name.truncate(dot);
  }
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  name.replace(QLatin1Char(':'), QLatin1Char('_'));
  name.replace(QLatin1String(".."), QLatin1String("_"));
  return name;
}

// Every path calls done before returning: the image cache first, then, for web addresses, the web
// cache, else empty data.
void ZPHWebContentViewController::imageDataForURL(const QUrl& imageURL, std::function<void(const QByteArray&)> done)
{
  if (ZPHImageCacheProtocol::canInitWithURL(imageURL)) {
    done(ZPHImageCacheProtocol::dataForURL(imageURL));
    return;
  }
  if (!ZPHNavigationPolicy::isWebScheme(imageURL.scheme())) {
    done({});
    return;
  }
  const QByteArray cached = CBWebCacheController::sharedController()->cachedObjectAtURL(imageURL);
  if (!cached.isEmpty()) {
    done(cached);
    return;
  }
  done({});
}

// The write is atomic; a failure is only logged.
void ZPHWebContentViewController::saveImageData(const QByteArray& data, const QString& fileName)
{
  QString reason;
  if (!ZPHAtomicFile::write(fileName, data, &reason))
    qCWarning(zphWeb) << Q_FUNC_INFO << "could not save the image to" << fileName << reason;
}

// The dialog deletes itself on close, and open() returns at once; the suggested name comes from
// the image's public address with its extension kept.
void ZPHWebContentViewController::uiDelegateSaveImageAs(const ZPHWebElement& element)
{
  if (!element.hasImage())
    return;
  const QUrl imageURL = element.imageURL;
  const QString fileName = filenameForImage(publicURLForImageURL(imageURL).toString(QUrl::FullyEncoded), false);
  auto* dialog = new QFileDialog(window(), QCoreApplication::translate("Browser", "Save Image"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(fileName);
  connect(dialog, &QFileDialog::fileSelected, this, [this, imageURL](const QString& path) {
    if (!path.isEmpty())
      saveImageAtURLToFile(imageURL, path);
  });
  dialog->open();
}

// The guard checks the controller still exists when the data arrives. Without cached data, a web
// image is downloaded through the page, and decideDownload recognises it by the public address
// stored in m_pendingImageSaves.
void ZPHWebContentViewController::saveImageAtURLToFile(const QUrl& imageURL, const QString& path)
{
  const QUrl publicURL = publicURLForImageURL(imageURL);
  QPointer<ZPHWebContentViewController> guard(this);
  imageDataForURL(imageURL, [this, guard, publicURL, path](const QByteArray& data) {
    if (!guard)
      return;
    if (!data.isEmpty()) {
      saveImageData(data, path);
      return;
    }
    // Not cached: the server's bytes, as they come, through the page's
    // profile.
    if (!ZPHNavigationPolicy::isWebScheme(publicURL.scheme()))
      return;
    m_pendingImageSaves.insert(publicURL, path);
    m_page->download(publicURL, QFileInfo(path).fileName());
  });
}

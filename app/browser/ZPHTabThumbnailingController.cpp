#include "browser/ZPHTabThumbnailingController.h"

#include "browser/ZPHBrowserTab.h"
#include "browser/ZPHTabThumbnailCache.h"
#include "common/ZPHWebLog.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHOperation.h"
#include "platform/ZPHOperationQueue.h"
#include "web/ZPHMacWebView.h"

#include <QtCore/QPointer>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWebEngineCore/QWebEnginePage>

#include <cmath>

namespace {

bool isCacheable(const QUrl& url) { return url.isValid() && !url.isEmpty() && !url.scheme().isEmpty(); }

// The height of the capture's shape at `width`, at most `height`.
int captureHeight(int width, int height)
{
  return int(std::lround(std::min(width / ZPHTabThumbnailingController::CaptureAspectRatio, double(height))));
}

// The top of `image` in the capture's shape.
QImage topOfImage(const QImage& image)
{
  return image.copy(0, 0, image.width(), captureHeight(image.width(), image.height()));
}

// Whether every pixel of the image has the same colour.
bool isOfOneColour(const QImage& image)
{
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = pixels.pixel(0, 0);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x)
      if (line[x] != first)
        return false;
  }
  return true;
}

}  // namespace

ZPHTabThumbnailingController::ZPHTabThumbnailingController(const QString& cacheFolder, ZPHClock* clock, QObject* parent)
    : QObject(parent),
      m_clock(clock != nullptr ? clock : &ZPHClock::systemClock()),
      m_cache(std::make_unique<ZPHTabThumbnailCache>(cacheFolder)),
      m_queue(std::make_unique<ZPHOperationQueue>(
          QStringLiteral("com.fernhollow.zephlin.operationQueues.tabThumbnailing"))),
      m_capture(&ZPHTabThumbnailingController::captureWebViewOfTab)
{
  m_queue->setMaxConcurrentOperationCount(1);
}

ZPHTabThumbnailingController::~ZPHTabThumbnailingController()
{
  stopTimer();
  // The scaling answers through the main thread, guarded; the files finish.
  m_queue->waitUntilAllOperationsAreFinished();
  m_cache.reset();
}

QImage ZPHTabThumbnailingController::captureWebViewOfTab(ZPHBrowserTab* tab)
{
  ZPHMacWebView* webView = tab != nullptr ? tab->webView() : nullptr;
  if (webView == nullptr)
    return {};
  // Only a view on screen is rendered, or a hidden one whose page was asked
  // to draw out of sight: its render widget holds the engine's last frame.
  if (!webView->isVisible() || webView->window() == nullptr || !webView->window()->isVisible()) {
    auto* renderWidget = qobject_cast<QQuickWidget*>(webView->focusProxy());
    if (webView->page() == nullptr || !webView->page()->isVisible() || renderWidget == nullptr)
      return {};
    const QImage frame = renderWidget->grabFramebuffer();
    return frame.isNull() ? QImage() : topOfImage(frame);
  }
  const int width = webView->width();
  if (width <= 0 || webView->height() <= 0)
    return {};
  const QImage image = webView->grab(QRect(0, 0, width, captureHeight(width, webView->height()))).toImage();
  if (image.isNull())
    qCWarning(zphWeb) << "I have attempted to create a thumbnail for this tab, but the image I created was nil";
  return image;
}

void ZPHTabThumbnailingController::registerTab(ZPHBrowserTab* tab)
{
  ZPH_ASSERT_MAIN_THREAD();
  Q_ASSERT_X(tab, Q_FUNC_INFO, "Invalid parameter not satisfying: tab");
  if (tab == nullptr || m_pictures.contains(tab))
    return;
  m_pictures.insert(tab, Picture());
  loadCachedThumbnail(tab);
}

void ZPHTabThumbnailingController::loadCachedThumbnail(ZPHBrowserTab* tab)
{
  const QUrl url(tab->displayURL());
  if (!isCacheable(url))
    return;
  QPointer<ZPHBrowserTab> guard(tab);
  m_cache->imageForURL(url, this, [this, guard](const QImage& image) {
    // Only a registered tab that has no newer picture takes the file's.
    const auto picture = m_pictures.find(guard.data());
    if (!guard || image.isNull() || picture == m_pictures.end() || !picture->image.isNull())
      return;
    picture->image = image;
    picture->ofDrawnPage = true;
    Q_EMIT thumbnailUpdated(guard);
    guard->markSelfAsNeedingRedisplay();
  });
}

void ZPHTabThumbnailingController::unregisterTab(ZPHBrowserTab* tab, const QSet<QString>& keptNames)
{
  ZPH_ASSERT_MAIN_THREAD();
  Q_ASSERT_X(tab, Q_FUNC_INFO, "Invalid parameter not satisfying: tab");
  if (tab == nullptr || !m_pictures.contains(tab))
    return;
  stopDrawingOutOfSight(tab);
  m_pictures.remove(tab);
  const QUrl url(tab->displayURL());
  if (isCacheable(url))
    m_cache->asynchronouslyClearCacheForURL(url, keptNames);
  m_tabsNeedingThumbnailing.removeAll(tab);
  if (m_browserTabBeingThumbnailed == tab)
    m_browserTabBeingThumbnailed = nullptr;
  if (m_tabsNeedingThumbnailing.isEmpty())
    stopTimer();
}

bool ZPHTabThumbnailingController::isRegistered(const ZPHBrowserTab* tab) const { return m_pictures.contains(tab); }

void ZPHTabThumbnailingController::invalidateThumbnailForTab(ZPHBrowserTab* tab)
{
  ZPH_ASSERT_MAIN_THREAD();
  if (tab == nullptr || !m_pictures.contains(tab) || tab == m_browserTabBeingThumbnailed)
    return;
  if (!m_tabsNeedingThumbnailing.contains(tab))
    m_tabsNeedingThumbnailing.append(tab);
  startTimer();
}

void ZPHTabThumbnailingController::tabWasHidden(ZPHBrowserTab* tab)
{
  ZPH_ASSERT_MAIN_THREAD();
  const auto picture = m_pictures.find(tab);
  ZPHMacWebView* webView = tab != nullptr ? tab->webView() : nullptr;
  if (picture == m_pictures.end() || picture->ofDrawnPage || webView == nullptr || webView->page() == nullptr ||
      webView->isVisible())
    return;
  // The engine draws a page it takes for visible, shown or not.
  picture->drawingOutOfSight = true;
  webView->page()->setVisible(true);
  invalidateThumbnailForTab(tab);
}

void ZPHTabThumbnailingController::stopDrawingOutOfSight(ZPHBrowserTab* tab)
{
  const auto picture = m_pictures.find(tab);
  if (picture == m_pictures.end() || !picture->drawingOutOfSight)
    return;
  picture->drawingOutOfSight = false;
  // A view shown again sees to its page itself.
  ZPHMacWebView* webView = tab->webView();
  if (webView != nullptr && webView->page() != nullptr && !webView->isVisible())
    webView->page()->setVisible(false);
}

QImage ZPHTabThumbnailingController::thumbnailForTab(const ZPHBrowserTab* tab) const
{
  return m_pictures.value(tab).image;
}

QList<ZPHBrowserTab*> ZPHTabThumbnailingController::tabsNeedingThumbnailing() const
{
  return m_tabsNeedingThumbnailing;
}

bool ZPHTabThumbnailingController::isDrawingOutOfSight(const ZPHBrowserTab* tab) const
{
  return m_pictures.value(tab).drawingOutOfSight;
}

void ZPHTabThumbnailingController::startTimer()
{
  if (m_timer != 0)
    return;
  m_timer = m_clock->schedule(PacingInterval, this, [this] {
    m_timer = 0;
    tick();
  });
}

void ZPHTabThumbnailingController::stopTimer()
{
  if (m_timer == 0)
    return;
  m_clock->cancel(m_timer);
  m_timer = 0;
}

void ZPHTabThumbnailingController::tick()
{
  if (m_tabsNeedingThumbnailing.isEmpty())
    return;
  ZPHBrowserTab* tab = m_tabsNeedingThumbnailing.takeFirst();
  // The timer repeats while tabs wait.
  if (!m_tabsNeedingThumbnailing.isEmpty())
    startTimer();
  thumbnailTab(tab);
}

void ZPHTabThumbnailingController::thumbnailTab(ZPHBrowserTab* tab)
{
  const QImage unscaled = m_capture ? m_capture(tab) : QImage();
  if (unscaled.isNull()) {
    // Nothing came of it: a page drawing out of sight for it stops.
    stopDrawingOutOfSight(tab);
    return;
  }
  const bool loaded = !tab->loadInProgressAccordingToWebViewOrTimeOut();
  m_browserTabBeingThumbnailed = tab;
  QPointer<ZPHTabThumbnailingController> self(this);
  QPointer<ZPHBrowserTab> guard(tab);
  m_queue->addOperation(std::make_shared<ZPHBlockOperation>([self, guard, unscaled, loaded] {
    const QImage scaled =
        unscaled.scaled(ThumbnailWidth, ThumbnailHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const bool oneColour = isOfOneColour(unscaled);
    ZPHMainThread::async([self, guard, scaled, oneColour, loaded] {
      if (!self)
        return;
      if (self->m_browserTabBeingThumbnailed == guard.data())
        self->m_browserTabBeingThumbnailed = nullptr;
      if (guard)
        self->takeThumbnail(guard, scaled, oneColour, loaded);
    });
  }));
}

void ZPHTabThumbnailingController::takeThumbnail(ZPHBrowserTab* tab, const QImage& scaled, bool oneColour, bool loaded)
{
  const auto picture = m_pictures.find(tab);
  if (picture == m_pictures.end() || scaled.isNull())
    return;
  // A page of one colour has not drawn yet, unless it still is once loaded.
  const bool drawn = !oneColour || (loaded && picture->oneColourOnceLoaded);
  picture->oneColourOnceLoaded = oneColour && loaded;
  picture->image = scaled;
  picture->ofDrawnPage = drawn;
  const QUrl url(tab->displayURL());
  if (isCacheable(url))
    m_cache->setImageForURL(scaled, url);
  Q_EMIT thumbnailUpdated(tab);
  tab->markSelfAsNeedingRedisplay();
  if (drawn)
    stopDrawingOutOfSight(tab);
  else
    invalidateThumbnailForTab(tab);
}

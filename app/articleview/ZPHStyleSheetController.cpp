/*
 * Keeps the article view's font and margin settings in user defaults and installs the shipped
 * style sheets into a cache folder. One shared instance is built on the main thread from the
 * primary screen's scale and the app's cache folder, and its constructor writes the font defaults
 * on first run. Each setter stores a value and then posts ZPHStylesDidChangeNotification, so
 * listeners read the getters again; applyToSettings copies the current fonts and sizes into web
 * engine settings. A family that is not installed falls back to the system family.
 */
#include "articleview/ZPHStyleSheetController.h"

#include "articleview/ZPHArticleTheme.h"
#include "common/ZPHArticlesLog.h"
#include "foundation/CBPrefs.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHMainThread.h"
#include "platform/ZPHNotificationCenter.h"
#include "platform/ZPHUserDefaults.h"
#include "themes/ZPHTheme.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWebEngineCore/QWebEngineSettings>

#include <algorithm>

// Set once the first-run font defaults are written, so the constructor resets fonts only once per
// defaults store.
const QString ZPHStyleSheetController::HasSetStyleDefaultsKey = QStringLiteral("ZPHHasSetStyleDefaults");
const QString ZPHStyleSheetController::DisableAutomaticFamilyChangeKey =
    QStringLiteral("ZPHDisableAutomaticHelveticaFamilyChangeUponWindowScaleChange");
const QString ZPHStyleSheetController::StandardFontFamilyKey = QStringLiteral("ZPHArticleStandardFontFamily");
const QString ZPHStyleSheetController::FixedFontFamilyKey = QStringLiteral("ZPHArticleFixedFontFamily");
const QString ZPHStyleSheetController::DefaultFontSizeKey = QStringLiteral("ZPHArticleDefaultFontSize");
const QString ZPHStyleSheetController::DefaultFixedFontSizeKey = QStringLiteral("ZPHArticleDefaultFixedFontSize");
const QString ZPHStyleSheetController::MinimumFontSizeKey = QStringLiteral("ZPHArticleMinimumFontSize");

namespace {

const QString kHelvetica = QStringLiteral("Helvetica");
const QString kHelveticaNeue = QStringLiteral("Helvetica Neue");
const QString kMenlo = QStringLiteral("Menlo");
// The values a reset writes; they are also what the getters return when a stored size is missing
// or out of range.
constexpr int kResetMinimumFontSize = 10;
constexpr int kResetFixedFontSize = 15;
constexpr int kResetStandardFontSize = 17;
// Point size of the fallback default and fixed fonts, separate from the stored sizes.
constexpr int kDefaultFontPointSize = 12;

// The family the system uses for text or fixed-width text, as the font
// database resolves it; a generic name without a GUI application.
QString systemFamily(bool fixedPitch)
{
  // Without a GUI application the font database cannot be queried, so generic CSS family names are
  // returned instead.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    return fixedPitch ? QStringLiteral("monospace") : QStringLiteral("sans-serif");
  return QFontInfo(QFontDatabase::systemFont(fixedPitch ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont))
      .family();
}

bool familyIsInstalled(const QString& family)
{
  // With no GUI application there is no font list, so every family counts as not installed and
  // callers fall back to systemFamily.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    return false;
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString cacheFolder()
{
  // The delegate's cache folder is used when it is set and non-empty; otherwise Qt's
  // per-application cache location.
  if (const ZPHCoreApplicationDelegate* delegate = ZPHCoreApplicationDelegate::sharedDelegate()) {
    const QString folder = delegate->pathToCacheFolder();
    if (!folder.isEmpty())
      return folder;
  }
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

}  // namespace

ZPHStyleSheetController* ZPHStyleSheetController::sharedController()
{
  ZPH_ASSERT_MAIN_THREAD();
  // Built on the first call only; later calls return the same instance, which is never deleted. A
  // missing primary screen counts as scale 1.0, which makes a reset pick Helvetica over Helvetica
  // Neue.
  static ZPHStyleSheetController* const controller = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return new ZPHStyleSheetController(
        ZPHUserDefaults::standardUserDefaults(), familyIsInstalled,
        screen != nullptr ? screen->devicePixelRatio() : 1.0,
        QDir(cacheFolder()).filePath(QStringLiteral("ArticleThemes.noindex/StyleSheets")));
  }();
  return controller;
}

ZPHStyleSheetController::ZPHStyleSheetController(ZPHUserDefaults& defaults, FamilyInstalled familyInstalled,
                                                 qreal screenScaleFactor, const QString& themeFolder)
    : m_defaults(defaults),
      m_familyInstalled(std::move(familyInstalled)),
      m_screenScaleFactor(screenScaleFactor),
      m_themeFolder(themeFolder)
{
  // Registered defaults make the subtheme and margin indexes read 0 until the user sets them.
  m_defaults.registerDefaults({{ZPHSubthemeStyleIndexKey, 0}, {ZPHStyleMarginIndexKey, 0}});
  if (!m_defaults.boolForKey(HasSetStyleDefaultsKey)) {
    // Writes families and sizes through the setters, so notifications are posted from the
    // constructor as well.
    resetFontDefaults();
    m_defaults.setBool(HasSetStyleDefaultsKey, true);
  }
  // Sixteen margins from 34 to 94 in steps of 4: index 0 is 34, index 2 is 42, index 15 is 94.
  for (int step = 0; step < 16; ++step) m_margins.push_back(34.0 + 4.0 * step);
}

ZPHStyleSheetController::~ZPHStyleSheetController() = default;

ZPHArticleTheme* ZPHStyleSheetController::defaultArticleTheme()
{
  // Installs and builds the theme on first use only; a failed copy is logged and the theme is
  // still made from whatever the folder holds.
  if (!m_theme) {
    if (!installTheme(QStringLiteral(":/StyleSheets"), m_themeFolder))
      qCWarning(zphArticles) << Q_FUNC_INFO << "the article theme could not be copied to" << m_themeFolder;
    m_theme = std::make_unique<ZPHArticleTheme>(m_themeFolder, &m_defaults);
  }
  return m_theme.get();
}

QStringList ZPHStyleSheetController::styleSheetFolders() { return {defaultArticleTheme()->folderPath()}; }

bool ZPHStyleSheetController::installTheme(const QString& resourceFolder, const QString& destination)
{
  QDir target(destination);
  // Without the destination folder nothing can be copied, so the install reports failure.
  if (!target.mkpath(QStringLiteral(".")))
    return false;
  bool complete = true;
  QSet<QString> shipped;
  QDirIterator files(resourceFolder, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString source = files.next();
    // Paths are kept relative to the resource folder, e.g. :/StyleSheets/a/b.css becomes a/b.css,
    // so the same key names the copy and is matched when pruning.
    const QString relative = QDir(resourceFolder).relativeFilePath(source);
    shipped.insert(relative);
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
      complete = false;
      continue;
    }
    const QByteArray bytes = input.readAll();
    const QString path = target.filePath(relative);
    QFile existing(path);
    // A copy with identical bytes is left untouched, so a repeated install rewrites only changed
    // files.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
      continue;
    existing.close();
    target.mkpath(QFileInfo(relative).path());
    if (!ZPHAtomicFile::write(path, bytes))
      complete = false;
  }
  // With nothing found in the resource folder the pruning below is skipped, so an existing install
  // is not wiped.
  if (shipped.isEmpty())
    return false;
  // Hidden and system files are listed too, so any file that was not shipped is deleted; folders
  // themselves are not removed.
  QDirIterator installed(destination, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (installed.hasNext()) {
    const QString path = installed.next();
    if (!shipped.contains(target.relativeFilePath(path)))
      QFile::remove(path);
  }
  // True only when every shipped file was read and every changed one written.
  return complete;
}

QString ZPHStyleSheetController::installedOrSystemFamily(const QString& family, bool fixedPitch) const
{
  // With no check given, every request falls back to the system family.
  if (m_familyInstalled && m_familyInstalled(family))
    return family;
  return systemFamily(fixedPitch);
}

QFont ZPHStyleSheetController::defaultFont() const
{
  return QFont(installedOrSystemFamily(QStringLiteral("Times"), false), kDefaultFontPointSize);
}

QFont ZPHStyleSheetController::defaultFixedFont() const
{
  QFont font(installedOrSystemFamily(QStringLiteral("Courier"), true), kDefaultFontPointSize);
  font.setFixedPitch(true);
  return font;
}

QString ZPHStyleSheetController::standardFontFamily() const
{
  const QString family = m_defaults.stringForKey(StandardFontFamilyKey);
  return family.isEmpty() ? installedOrSystemFamily(kHelvetica, false) : family;
}

void ZPHStyleSheetController::setStandardFontFamily(const QString& family)
{
  m_defaults.setString(StandardFontFamilyKey, family);
  post();
}

QString ZPHStyleSheetController::fixedFontFamily() const
{
  const QString family = m_defaults.stringForKey(FixedFontFamilyKey);
  return family.isEmpty() ? installedOrSystemFamily(kMenlo, true) : family;
}

void ZPHStyleSheetController::setFixedFontFamily(const QString& family)
{
  m_defaults.setString(FixedFontFamilyKey, family);
  post();
}

int ZPHStyleSheetController::storedSize(const QString& key, int fallback) const
{
  const qint64 size = m_defaults.integerForKey(key);
  // Only 1 through 1000 is accepted; e.g. a stored 0 or 5000 for the default size reads as 17.
  return size > 0 && size <= 1000 ? int(size) : fallback;
}

int ZPHStyleSheetController::defaultFontSize() const { return storedSize(DefaultFontSizeKey, kResetStandardFontSize); }

void ZPHStyleSheetController::setDefaultFontSize(int size)
{
  // Sizes outside the current minimum and maximum are dropped without storing or posting anything.
  if (size < minimumFontSize() || size > maximumFontSize())
    return;
  m_defaults.setInteger(DefaultFontSizeKey, size);
  post();
}

int ZPHStyleSheetController::defaultFixedFontSize() const
{
  return storedSize(DefaultFixedFontSizeKey, kResetFixedFontSize);
}

void ZPHStyleSheetController::setDefaultFixedFontSize(int size)
{
  if (size < minimumFontSize() || size > maximumFontSize())
    return;
  m_defaults.setInteger(DefaultFixedFontSizeKey, size);
  post();
}

int ZPHStyleSheetController::minimumFontSize() const { return storedSize(MinimumFontSizeKey, kResetMinimumFontSize); }

void ZPHStyleSheetController::setMinimumFontSize(int size)
{
  // Unlike the other sizes, the minimum is stored without a range check.
  m_defaults.setInteger(MinimumFontSizeKey, size);
  post();
}

int ZPHStyleSheetController::currentMarginIndex() const
{
  const qint64 index = m_defaults.integerForKey(ZPHStyleMarginIndexKey);
  // A stored index out of range is clamped rather than rejected, so it reads as the nearest bound.
  return int(std::clamp<qint64>(index, minimumMarginIndex(), maximumMarginIndex()));
}

void ZPHStyleSheetController::setCurrentMarginIndex(qint64 index)
{
  m_defaults.setInteger(ZPHStyleMarginIndexKey, index);
  post();
}

std::optional<double> ZPHStyleSheetController::marginAtIndex(qint64 index) const
{
  // Indexes outside the sixteen margins give no value, e.g. 16 gives nullopt and 3 gives 46.
  if (index < 0 || index >= qint64(m_margins.size()))
    return std::nullopt;
  return m_margins[size_t(index)];
}

double ZPHStyleSheetController::marginAtCurrentIndex() const { return m_margins[size_t(currentMarginIndex())]; }

double ZPHStyleSheetController::resetArticleMargins()
{
  // Stores index 0 and returns its margin, 34.
  setCurrentMarginIndex(0);
  return m_margins.front();
}

void ZPHStyleSheetController::resetFontDefaults()
{
  resetFontFamilies();
  resetFontSizes();
}

void ZPHStyleSheetController::resetFontFamilies()
{
  // Only a scale of exactly 2.0 picks Helvetica Neue; a family that is not installed becomes the
  // system family.
  setStandardFontFamily(installedOrSystemFamily(m_screenScaleFactor == 2.0 ? kHelveticaNeue : kHelvetica, false));
  setFixedFontFamily(installedOrSystemFamily(kMenlo, true));
}

void ZPHStyleSheetController::resetFontSizes()
{
  // The minimum goes first because the other two setters reject sizes below the stored minimum;
  // with an old minimum of 20, setting 15 and 17 first would be ignored.
  setMinimumFontSize(kResetMinimumFontSize);
  setDefaultFixedFontSize(kResetFixedFontSize);
  setDefaultFontSize(kResetStandardFontSize);
}

void ZPHStyleSheetController::windowScaleFactorChanged(qreal scaleFactor)
{
  // When the user has turned the automatic change off, the family stays as set.
  if (m_defaults.boolForKey(DisableAutomaticFamilyChangeKey))
    return;
  const QString current = standardFontFamily();
  // Only the two Helvetica families are swapped; any other chosen family is left alone.
  if (current != kHelvetica && current != kHelveticaNeue)
    return;
  const QString family = scaleFactor == 2.0 ? kHelveticaNeue : kHelvetica;
  // Nothing changes when the target family is not installed or no check was given.
  if (m_familyInstalled && m_familyInstalled(family))
    setStandardFontFamily(family);
}

void ZPHStyleSheetController::applyToSettings(QWebEngineSettings* settings) const
{
  if (settings == nullptr)
    return;
  const QString standard = standardFontFamily();
  // The standard family also serves as the serif and sans-serif family, so pages asking for either
  // get the user's choice.
  settings->setFontFamily(QWebEngineSettings::StandardFont, standard);
  settings->setFontFamily(QWebEngineSettings::SerifFont, standard);
  settings->setFontFamily(QWebEngineSettings::SansSerifFont, standard);
  settings->setFontFamily(QWebEngineSettings::FixedFont, fixedFontFamily());
  settings->setFontSize(QWebEngineSettings::DefaultFontSize, defaultFontSize());
  settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, defaultFixedFontSize());
  settings->setFontSize(QWebEngineSettings::MinimumFontSize, minimumFontSize());
}

void ZPHStyleSheetController::post() const
{
  // Posted after every setter that stores a value, whether or not the value changed.
  ZPHNotificationCenter::defaultCenter().post(ZPHStylesDidChangeNotification);
}

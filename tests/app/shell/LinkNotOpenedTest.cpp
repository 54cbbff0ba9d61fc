// A link that cannot open says so: the desktop's opener runs as a real
// program (a script standing in for xdg-open) whose end is watched, and the
// application shows the address in its status area when there is no
// browser, when the opener fails, and when it cannot even start.

#include "app/shell/AppHarness.h"
#include "common/ZPHApplicationNotifications.h"
#include "feeds/refresh/ZPHDeterminateProgressStatusItem.h"
#include "feeds/refresh/ZPHStatusItem.h"
#include "mainwindow/ZPHMainWindowController.h"
#include "mainwindow/status/ZPHDeterminateProgressStatusItemViewController.h"
#include "mainwindow/status/ZPHErrorStatusItemViewController.h"
#include "mainwindow/status/ZPHStatusViewController.h"
#include "mainwindow/status/ZPHStatusViewTextField.h"
#include "sheets/FRNHAboutWindowController.h"
#include "shell/ZPHBrowserLauncher.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

namespace {

// An opener program: writes its arguments, one per line, next to itself
// (NAME.args), waits `seconds`, then ends with `status`.
QString writeOpener(const ZPHTestTempDir& dir, const QString& name, int status, int seconds = 0)
{
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return {};
  file.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.args\"\n"
                            "sleep %3\nexit %2\n")
                 .arg(path)
                 .arg(status)
                 .arg(seconds)
                 .toUtf8());
  file.close();
  file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
  return path;
}

QStringList argumentsGiven(const QString& opener)
{
  QFile file(opener + QStringLiteral(".args"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(BrowserLauncher, TheOpenersEndTellsWhetherTheAddressOpened)
{
  ZPHTestTempDir dir;
  // Characters a shell would act on reach the opener as one plain argument.
  const QUrl url(QStringLiteral("https://example.com/a b;$(touch x)'\"?q=`id`&r=1#frag"));
  ASSERT_TRUE(url.isValid());
  const struct {
    const char* what;
    int status;
    int seconds;
    bool fails;
  } cases[] = {
      {"a browser took it", 0, 0, false},
      {"no program for it (xdg-open's 3)", 3, 0, true},
      {"the opener failed (xdg-open's 4)", 4, 0, true},
      // As xdg-open waits for a browser it started: past the patience it
      // worked, whatever comes later.
      {"still running after the patience", 4, 30, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString opener = writeOpener(dir, QStringLiteral("opener%1").arg(n++), c.status, c.seconds);
    ZPHBrowserLauncher launcher(opener);
    QSignalSpy opened(&launcher, &ZPHBrowserLauncher::opened);
    QSignalSpy failed(&launcher, &ZPHBrowserLauncher::failedToOpen);
    EXPECT_TRUE(launcher.openURL(url));
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !argumentsGiven(opener).isEmpty(); }, 20000));
    EXPECT_EQ(argumentsGiven(opener), QStringList{url.toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return opened.count() + failed.count() == 1; }, 20000));
    QSignalSpy& told = c.fails ? failed : opened;
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.first().first().toUrl(), url);
    // Nothing more comes.
    ZPHTestSpinEventLoop(50);
    EXPECT_EQ(opened.count() + failed.count(), 1);
  }

  // An opener that is not there cannot start: the same.
  ZPHBrowserLauncher missing(dir.filePath(QStringLiteral("no-such-opener")));
  QSignalSpy failed(&missing, &ZPHBrowserLauncher::failedToOpen);
  missing.openURL(url);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return failed.count() == 1; }, 20000));
  EXPECT_FALSE(missing.openURL(QUrl()));
}

TEST(BrowserLauncher, TheStatusItemNamesTheAddress)
{
  const std::shared_ptr<ZPHStatusItem> web =
      ZPHBrowserLauncher::statusItemForURL(QUrl(QStringLiteral("https://user:secret@example.com/story/1?x=2")));
  EXPECT_EQ(web->identifier(), ZPHBrowserLauncher::StatusItemIdentifier);
  EXPECT_EQ(web->statusItemType(), ZPHStatusItemTypeError);
  EXPECT_EQ(web->localizedDescription(), QStringLiteral("Can\u2019t open example.com"));
  EXPECT_EQ(web->error().localizedDescription(),
            QStringLiteral("\u201chttps://user@example.com/story/1?x=2\u201d could not be opened."));
  EXPECT_FALSE(web->error().localizedDescription().contains(QStringLiteral("secret")));
  EXPECT_TRUE(web->error().localizedRecoverySuggestion().contains(QStringLiteral("web browser")));

  // A mail by its subject or recipient, never by its encoded address.
  const struct {
    const char* url;
    QString description;
  } mails[] = {
      {"mailto:someone@example.com", QStringLiteral("The mail message to someone@example.com could not be opened.")},
      {"mailto:?subject=Creek%20post%202&body=http%3A%2F%2F127.0.0.1%3A8735%2Fposts%2F2.html%0A",
       QStringLiteral("The mail message \u201cCreek post 2\u201d could not be opened.")},
      {"mailto:", QStringLiteral("The mail message could not be opened.")},
  };
  for (const auto& c : mails) {
    const std::shared_ptr<ZPHStatusItem> mail = ZPHBrowserLauncher::statusItemForURL(QUrl(QString::fromUtf8(c.url)));
    EXPECT_EQ(mail->localizedDescription(), QStringLiteral("Can\u2019t open mail")) << c.url;
    EXPECT_EQ(mail->error().localizedDescription(), c.description) << c.url;
    EXPECT_TRUE(mail->error().localizedRecoverySuggestion().contains(QStringLiteral("mail program"))) << c.url;
  }
}

namespace {

class LinkNotOpenedTest : public ::testing::Test {
protected:
  void SetUp() override { ZPHResetApplicationSettings(); }
  void TearDown() override
  {
    app.stop();
    if (!savedPath.isNull())
      qputenv("PATH", savedPath);
  }

  void start()
  {
    app.start();
    ASSERT_TRUE(app.delegate->startupSequenceEnded());
    status = app.delegate->mainWindowController()->statusViewController();
    ASSERT_NE(status, nullptr);
  }

  // Starts with the desktop's opener (xdg-open, first on the PATH) a
  // script in `bin` that ends with `status` (3: no program for it).
  void startWithDesktopOpenerEndingWith(int openerStatus)
  {
    writeOpener(bin, QStringLiteral("xdg-open"), openerStatus);
    savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
    app.useDesktopOpener = true;
    start();
  }

  // The error item the status area shows, once it shows one.
  std::shared_ptr<ZPHStatusItem> shownItem()
  {
    std::shared_ptr<ZPHStatusItem> item;
    EXPECT_TRUE(ZPHTestWaitUntil(
        [&] {
          item = status->currentStatusItem();
          return item != nullptr && item->identifier() == ZPHBrowserLauncher::StatusItemIdentifier;
        },
        20000));
    return item;
  }

  ZPHTestTempDir dir;
  ZPHTestTempDir bin;
  AppHarness app{dir.filePath(QStringLiteral("data"))};
  ZPHStatusViewController* status = nullptr;
  QByteArray savedPath;
};

}  // namespace

TEST_F(LinkNotOpenedTest, NoBrowserOnTheDesktopIsToldWithTheAddress)
{
  // The desktop's xdg-open finds no program for web addresses.
  ASSERT_NO_FATAL_FAILURE(startWithDesktopOpenerEndingWith(3));

  int openedInBrowser = 0;
  ZPHObserverToken token = ZPHNotificationCenter::defaultCenter().addObserver(
      ZPHAppDelegateDidOpenURLInExternalWebBrowserNotification, QVariant(),
      [&](const ZPHNotification&) { ++openedInBrowser; });

  const QUrl url(QStringLiteral("https://example.com/story/7"));
  EXPECT_EQ(app.delegate->openLink(url, ZPHAppServices::LinkPlace::ExternalBrowser),
            ZPHAppServices::LinkOutcome::External);
  const std::shared_ptr<ZPHStatusItem> item = shownItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->localizedDescription(), QStringLiteral("Can\u2019t open example.com"));
  EXPECT_TRUE(item->error().localizedDescription().contains(url.toString()));
  // The line reads whole in the status area under the source list as it
  // first is.
  auto* line = qobject_cast<ZPHErrorStatusItemViewController*>(status->viewControllerForStatusItem(item.get()));
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return line->textField()->isVisible(); }));
  EXPECT_FALSE(line->textField()->isTruncated()) << line->textField()->displayedText().toStdString();
  // So does an import's line, beside its bar.
  const std::shared_ptr<ZPHDeterminateProgressStatusItem> importing =
      ZPHDeterminateProgressStatusItem::determinateProgressStatusItemWithLocalizedDescription(
          QStringLiteral("Importing OPML\u2026"), QStringLiteral("test.importing"));
  app.delegate->removeAnyStatusItemWithIdentifier(ZPHBrowserLauncher::StatusItemIdentifier);
  app.delegate->addStatusItem(importing, {});
  ZPHDeterminateProgressStatusItemViewController* bar = nullptr;
  ASSERT_TRUE(ZPHTestWaitUntil([&] {
    bar = qobject_cast<ZPHDeterminateProgressStatusItemViewController*>(
        status->viewControllerForStatusItem(importing.get()));
    return bar != nullptr && status->currentStatusItem() == importing && bar->textField()->isVisible();
  }));
  ZPHTestSpinEventLoop(20);
  EXPECT_FALSE(bar->textField()->isTruncated()) << bar->textField()->displayedText().toStdString();
  EXPECT_GE(bar->progressIndicator()->width(), ZPHDeterminateProgressStatusItemViewController::MinimumBarWidth);
  app.delegate->removeStatusItem(importing, {});
  EXPECT_EQ(argumentsGiven(bin.filePath(QStringLiteral("xdg-open"))), QStringList{url.toString()});
  // Nor does it claim it opened ("Opened in Browser").
  EXPECT_EQ(openedInBrowser, 0);

  // With a browser set up it says that, and nothing else.
  writeOpener(bin, QStringLiteral("xdg-open"), 0);
  EXPECT_EQ(app.delegate->openLink(url, ZPHAppServices::LinkPlace::ExternalBrowser),
            ZPHAppServices::LinkOutcome::External);
  EXPECT_TRUE(ZPHTestWaitUntil([&] { return openedInBrowser == 1; }, 20000));
}

TEST_F(LinkNotOpenedTest, AnOpenerThatRefusesAtOnceIsToldToo)
{
  // The desktop takes nothing (as when it finds no browser at all).
  app.desktopOpens = false;
  ASSERT_NO_FATAL_FAILURE(start());
  const int beeps = app.beeps;
  EXPECT_EQ(app.delegate->openLink(QUrl(QStringLiteral("http://example.org/page")),
                                   ZPHAppServices::LinkPlace::ExternalBrowser),
            ZPHAppServices::LinkOutcome::Refused);
  EXPECT_EQ(app.beeps, beeps + 1);
  const std::shared_ptr<ZPHStatusItem> item = shownItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->localizedDescription(), QStringLiteral("Can\u2019t open example.org"));

  // A refused kind of address only beeps: it never reached the desktop.
  EXPECT_EQ(
      app.delegate->openLink(QUrl(QStringLiteral("javascript:alert(1)")), ZPHAppServices::LinkPlace::ExternalBrowser),
      ZPHAppServices::LinkOutcome::Refused);
  EXPECT_EQ(app.beeps, beeps + 2);
  ZPHTestSpinEventLoop(20);
  EXPECT_EQ(status->currentStatusItem()->localizedDescription(), QStringLiteral("Can\u2019t open example.org"));
}

TEST_F(LinkNotOpenedTest, WithTheMainWindowNotOnScreenAnAlertTells)
{
  // The first run's welcome window asks before the main window shows.
  app.desktopOpens = false;
  ASSERT_NO_FATAL_FAILURE(start());
  app.delegate->mainWindow()->hide();
  EXPECT_EQ(app.delegate->openLink(QUrl(QStringLiteral("https://example.net/about")),
                                   ZPHAppServices::LinkPlace::ExternalBrowser),
            ZPHAppServices::LinkOutcome::Refused);
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (widget->objectName() == QLatin1String("linkNotOpenedAlert") && widget->isVisible())
            alert = qobject_cast<QMessageBox*>(widget);
        }
        return alert != nullptr;
      },
      20000));
  EXPECT_TRUE(alert->text().contains(QStringLiteral("https://example.net/about")));
  EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("web browser")));
  EXPECT_EQ(alert->textFormat(), Qt::PlainText);
  EXPECT_EQ(status->currentStatusItem(), nullptr);
  alert->close();
}

TEST_F(LinkNotOpenedTest, ADocumentNoProgramOpensIsToldAsALinkIs)
{
  // The desktop's xdg-open finds no program for PDF documents.
  ASSERT_NO_FATAL_FAILURE(startWithDesktopOpenerEndingWith(3));

  // About ▸ Acknowledgments: the document goes to the desktop's opener, and
  // its failure shows in the status area with the document's name.
  FRNHAboutWindowController about;
  const QString path = about.showAcknowledgements();
  ASSERT_FALSE(path.isEmpty());
  const std::shared_ptr<ZPHStatusItem> item = shownItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->localizedDescription(), QStringLiteral("Can\u2019t open Acknowledgments.pdf"));
  EXPECT_EQ(item->error().localizedDescription(),
            QStringLiteral("\u201cAcknowledgments.pdf\u201d could not be opened."));
  EXPECT_TRUE(item->error().localizedRecoverySuggestion().contains(QStringLiteral("kind of document")));
  EXPECT_EQ(argumentsGiven(bin.filePath(QStringLiteral("xdg-open"))),
            QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
}

/*
 * Builds the welcome window's step for bringing sites over from Zephlin 3, and runs that import
 * through the window controller. The constructor lays out a heading, a text, a shortcut-set check
 * box and the Skip and Import buttons, and wires the buttons to the base class's import and skip.
 * runImport, the override of the base's import step, always ends in completeImport: at once when
 * no import is possible, or from the window controller's callback, after an alert when the import
 * failed. failureText reads the disk reason and site count that runImport leaves behind, so its
 * text reflects the latest run.
 */
#include "sheets/ZPHWelcomeZephlin3ImportViewController.h"

#include "foundation/CBPrefs.h"
#include "kit/ZPHIndeterminateProgressIndicator.h"
#include "platform/ZPHUserDefaults.h"
#include "sheets/ZPHWelcomeButton.h"
#include "sheets/ZPHWelcomeShadowTextField.h"
#include "sheets/ZPHWelcomeWindowController.h"
#include "store/graph/ZPHObjectGraphErrors.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

ZPHWelcomeZephlin3ImportViewController::ZPHWelcomeZephlin3ImportViewController(
    ZPHWelcomeWindowController* windowController)
    : ZPHWelcomeImportViewController(windowController)
{
  QWidget* view = makeView();
  view->setObjectName(QStringLiteral("WelcomeZephlin3ImportView"));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(60, 60, 60, 40);
  auto* heading = new ZPHWelcomeShadowTextField(tr("Bring Your Sites from Zephlin 3"), view);
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  heading->setFont(big);
  heading->setAlignment(Qt::AlignCenter);
  auto* text =
      new ZPHWelcomeShadowTextField(tr("Zephlin 4 can import the sites and folders you followed in Zephlin 3."), view);
  text->setAlignment(Qt::AlignCenter);
  m_shortcutsCheckBox = new QCheckBox(tr("Also use Zephlin 3 keyboard shortcuts"), view);
  m_shortcutsCheckBox->setObjectName(QStringLiteral("shortcutsCheckBox"));
  m_shortcutsCheckBox->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
  // The box starts from the stored setting, and each toggle writes the setting back at once, so
  // there is no separate save step.
  m_shortcutsCheckBox->setChecked(shouldUseZPH3Shortcuts());
  connect(m_shortcutsCheckBox, &QCheckBox::toggled, this,
          &ZPHWelcomeZephlin3ImportViewController::setShouldUseZPH3Shortcuts);
  auto* indicator = new ZPHIndeterminateProgressIndicator(view);
  indicator->setObjectName(QStringLiteral("importingProgressIndicator"));
  indicator->setColor(Qt::white);
  indicator->setFixedSize(24, 24);
  // Starts hidden; it sits in the button row between Skip and Import.
  indicator->hide();
  m_importingProgressIndicator = indicator;

  layout->addWidget(heading);
  layout->addSpacing(12);
  layout->addWidget(text);
  layout->addSpacing(18);
  auto* checkRow = new QHBoxLayout();
  checkRow->addStretch();
  checkRow->addWidget(m_shortcutsCheckBox);
  checkRow->addStretch();
  layout->addLayout(checkRow);
  layout->addStretch();
  auto* buttons = new QHBoxLayout();
  m_skipButton = new ZPHWelcomeButton(tr("Skip"), ZPHWelcomeButton::Kind::Plain, view);
  m_skipButton->setObjectName(QStringLiteral("skipButton"));
  m_importButton = new ZPHWelcomeButton(tr("Import"), ZPHWelcomeButton::Kind::Selected, view);
  m_importButton->setObjectName(QStringLiteral("importButton"));
  buttons->addStretch();
  buttons->addWidget(m_skipButton);
  buttons->addWidget(indicator);
  buttons->addWidget(m_importButton);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(m_importButton, &QPushButton::clicked, this, &ZPHWelcomeImportViewController::import);
  connect(m_skipButton, &QPushButton::clicked, this, &ZPHWelcomeImportViewController::skip);
  updateSkipButton();
  setInitialKeyView(m_importButton);
}

QString ZPHWelcomeZephlin3ImportViewController::successText() const
{
  return tr("Your sites were imported successfully.\nEnjoy Zephlin 4!");
}

QString ZPHWelcomeZephlin3ImportViewController::failureText() const
{
  // An empty reason means the last import was not stopped by the disk, because runImport clears it
  // at each start, so the general support text is used.
  if (!m_diskFailureReason.isEmpty()) {
    // For example, 0 gives "None of the sites were transferred.", 1 gives the singular line, and 5
    // gives "5 sites were transferred."
    const QString transferred = m_sitesTransferred == 0   ? tr("None of the sites were transferred.")
                                : m_sitesTransferred == 1 ? tr("1 site was transferred.")
                                                          : tr("%1 sites were transferred.").arg(m_sitesTransferred);
    return tr("The import of your sites stopped. %1\n%2").arg(m_diskFailureReason, transferred);
  }
  return tr(
      "Your sites failed to import successfully.\nIf you'd like, contact support by selecting \u201cSend "
      "Feedback\u201d from the Help menu.");
}

QString ZPHWelcomeZephlin3ImportViewController::skippedText() const { return tr("Thanks for using Zephlin."); }

bool ZPHWelcomeZephlin3ImportViewController::shouldUseZPH3Shortcuts()
{
  // Any other stored value, or none at all, reads as false, so the check box starts unchecked.
  return ZPHUserDefaults::standardUserDefaults().stringForKey(ZPHKeyMapSetName) == QLatin1String("Zephlin 3");
}

void ZPHWelcomeZephlin3ImportViewController::setShouldUseZPH3Shortcuts(bool use)
{
  ZPHUserDefaults::standardUserDefaults().setString(ZPHKeyMapSetName,
                                                    use ? QStringLiteral("Zephlin 3") : QStringLiteral("Zephlin 4"));
}

void ZPHWelcomeZephlin3ImportViewController::runImport()
{
  ZPHWelcomeWindowController* window = windowController();
  if (window == nullptr)
    return;
  // Clearing the reason first keeps an earlier attempt's disk reason out of this attempt's failure
  // text. m_sitesTransferred is left as it is, but it is read only while a reason is set.
  m_diskFailureReason.clear();
  // The previous version's data may have gone since the step was shown.
  if (!window->importIsCurrentlyPossible()) {
    completeImport(false, {}, {});
    return;
  }
  // The callback can arrive after this controller has been deleted. The QPointer then reads null,
  // and the callback returns without touching it.
  QPointer<ZPHWelcomeZephlin3ImportViewController> self(this);
  window->runImport([self](const QVariantList& imported, const QVariantList& duplicates, const ZPHError& error) {
    if (self == nullptr)
      return;
    if (error.isNull()) {
      self->completeImport(true, imported, duplicates);
      return;
    }
    // The disk stopped it (full, read-only, failing): the failure text gives
    // its reason and how many sites came over.
    if (ZPHObjectGraphErrorIsTheDisks(error)) {
      self->m_diskFailureReason = error.value(ZPHLocalizedDescriptionKey).toString();
      // Counts the sites that came over before the disk stopped the import; for example, three
      // entries give "3 sites were transferred."
      self->m_sitesTransferred = imported.size();
    }
    ZPHWelcomeWindowController* window = self->windowController();
    QWidget* parent = window != nullptr ? window->window() : nullptr;
    // With no window to attach the alert to, the step ends as failed at once and no alert is
    // shown.
    if (parent == nullptr) {
      self->completeImport(false, imported, duplicates);
      return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::Critical, tr("Zephlin 3 Import"),
                        tr("There was a problem importing your sites from Zephlin 3."), QMessageBox::Ok, parent);
    alert->setTextFormat(Qt::PlainText);
    // The reason, when the error gives one (a full disk), and what came over.
    const QString outcome = imported.isEmpty() ? tr("None of the sites were transferred.")
                                               : tr("Only some of the sites may have been transferred.");
    const QString reason = error.value(ZPHLocalizedDescriptionKey).toString();
    // For example, a reason of "Disk full" with an empty imported list gives "Disk full None of
    // the sites were transferred."
    alert->setInformativeText(reason.isEmpty() ? outcome : reason + u' ' + outcome);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // The step moves on only once the user dismisses the alert. Using self as the context drops
    // the connection if the controller has been destroyed, and the lambda checks self again before
    // calling completeImport.
    QObject::connect(alert, &QMessageBox::finished, self, [self, imported, duplicates] {
      if (self != nullptr)
        self->completeImport(false, imported, duplicates);
    });
    alert->open();
  });
}

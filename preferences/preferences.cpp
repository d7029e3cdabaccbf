#include "preferences/preferences.h"

#include "core/constants.h"
#include "core/layoutmode.h"
#include "core/messages.h"
#include "core/relaunch.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/viewchrome.h"
#include "engine/enginesetup.h"
#include "preferences/acceleratortab.h"
#include "preferences/chartstab.h"
#include "preferences/editortab.h"
#include "preferences/generaltab.h"
#include "preferences/settingcontrols.h"
#include "preferences/snapshottab.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

Preferences::Preferences(VarnokWrapper *wrapper, VarnokGui *mainWindow, QWidget *parent)
    : QDialog(parent), tabWidget(new QTabWidget), buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok
                                                                                 | QDialogButtonBox::Cancel)),
      settings(new QSettings), controls(std::make_unique<SettingControls>(settings))
{
    tabWidget->addTab(new GeneralTab(settings, *controls, mainWindow), "&General Settings");
    tabWidget->addTab(new AcceleratorTab(settings, *controls, wrapper), "&Accelerators");
    tabWidget->addTab(new SnapshotTab(*controls), "&Snapshot Image");
    tabWidget->addTab(new EditorTab(*controls), "&Editor Settings");
    tabWidget->addTab(new ChartsTab(*controls), "Cha&rts Settings");

    styleDialogButtons(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &Preferences::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabWidget);
    layout->addWidget(buttonBox);

    setProgramIcon(this);
    setWindowTitle("VARNOK-GUI - Preferences");
    resize(700, 500);
}

Preferences::~Preferences()
{
    delete buttonBox;
    delete tabWidget;
    delete settings;
}

void Preferences::accept()
{
    // Accelerator and INTEL precision from the checked radio buttons.
    for (const QRadioButton *button : tabWidget->findChildren<QRadioButton *>()) {
        if (!button->isChecked()) continue;
        const QString name = button->objectName();
        if (buttonToChoice().contains(name))
            settings->setValue(Keys::ACCELERATOR, buttonToChoice().value(name));
        else if (buttonToPrecision().contains(name))
            settings->setValue(Keys::INTELPREC, buttonToPrecision().value(name));
    }

    // Thread count: only used by threaded accelerators; an entry outside the allowed
    // range stores nothing.
    auto *threads = tabWidget->findChild<QLineEdit *>(Keys::NTHREADS);
    if (threads && acceleratorIsThreaded(readSetting(*settings, Decl::ACCELERATOR))
        && threads->hasAcceptableInput())
        storeSetting(*settings, Decl::NTHREADS, threads->text());

    controls->store();

    // The layout is fixed when the main window is built: a change needs a relaunch.
    // Compared at OK, so switching and switching back needs none; and after a relaunch
    // the user declined, going back to the layout on screen needs none either.
    if (auto *docked = tabWidget->findChild<QRadioButton *>("layoutdocked")) {
        if (layoutChoiceNeedsRelaunch(docked->isChecked(), readSetting(*settings, Decl::DOCKED),
                                      dockedLayout())) {
            needRelaunch = true;
            const QString reason = "The window layout was changed.";
            if (!relaunchReasons.contains(reason)) relaunchReasons.append(reason);
        }
        storeSetting(*settings, Decl::DOCKED, docked->isChecked());
    }

    if (auto *shell = tabWidget->findChild<QComboBox *>(Keys::SHELL))
        settings->setValue(Keys::SHELL, shell->currentText());

    if (needRelaunch) {
        warning(this, "Relaunching VARNOK-GUI", relaunchReasons.join(' '),
                "VARNOK-GUI must be relaunched to activate it.");
        settings->sync();
        const RelaunchAnswer answer = relaunchQuestions ? relaunchQuestions() : RelaunchAnswer{};
        // Kept running: the new layout is stored for the next start, the other changes
        // apply now as after any OK.
        if (!answer.ok) {
            QDialog::accept();
            return;
        }
        // Replaces the process; returns only where a test replaced the relaunch.
        relaunchOrExit(this, answer.inputFile);
        return;
    }
    QDialog::accept();
}

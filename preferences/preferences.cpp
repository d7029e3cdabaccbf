#include "preferences/preferences.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/windowhelpers.h"
#include "preferences/acceleratortab.h"
#include "preferences/chartstab.h"
#include "preferences/editortab.h"
#include "preferences/generaltab.h"
#include "preferences/settingcontrols.h"
#include "preferences/snapshottab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// How a control's value is stored: a check box its checked state, a line edit its
// text when its validator accepts it.
enum class Kind { Check, Line };

struct StoredControl {
    const char *objectName;
    const QString &key;
    Kind kind;
};

// The controls of one settings group (or the top level), in the order they are written.
struct StoredGroup {
    QString group;
    std::initializer_list<StoredControl> controls;
};

} // namespace

Preferences::Preferences(VarnokWrapper *wrapper, VarnokGui *mainWindow, QWidget *parent)
    : QDialog(parent), tabWidget(new QTabWidget), buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok
                                                                                 | QDialogButtonBox::Cancel)),
      settings(new QSettings), controls(std::make_unique<SettingControls>(settings))
{
    tabWidget->addTab(new GeneralTab(settings, *controls, mainWindow), "&General Settings");
    tabWidget->addTab(new AcceleratorTab(settings, *controls, wrapper), "&Accelerators");
    tabWidget->addTab(new SnapshotTab(settings), "&Snapshot Image");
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
    auto store = [this](const StoredGroup &entries) {
        if (!entries.group.isEmpty()) settings->beginGroup(entries.group);
        for (const StoredControl &control : entries.controls) {
            const QString name = QString::fromLatin1(control.objectName);
            if (control.kind == Kind::Check) {
                if (auto *box = tabWidget->findChild<QAbstractButton *>(name))
                    settings->setValue(control.key, box->isChecked());
            } else if (auto *edit = tabWidget->findChild<QLineEdit *>(name)) {
                if (edit->hasAcceptableInput()) settings->setValue(control.key, edit->text());
            }
        }
        if (!entries.group.isEmpty()) settings->endGroup();
    };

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
    if (threads && readSetting(*settings, Decl::ACCELERATOR) >= 2 && threads->hasAcceptableInput())
        storeSetting(*settings, Decl::NTHREADS, threads->text());

    controls->store();
    // The snapshot image defaults, stored by object name until their group is declared.
    store({Keys::GROUP_SNAPSHOT,
           {{"xsize", Keys::XSIZE, Kind::Line},
            {"ysize", Keys::YSIZE, Kind::Line},
            {"zoom", Keys::ZOOM, Kind::Line},
            {"hrot", Keys::HROT, Kind::Line},
            {"vrot", Keys::VROT, Kind::Line},
            {"anti", Keys::ANTIALIAS, Kind::Check},
            {"ssao", Keys::SSAO, Kind::Check},
            {"shiny", Keys::SHINYSTYLE, Kind::Check},
            {"box", Keys::BOX, Kind::Check},
            {"boxdiam", Keys::BOXDIAM, Kind::Line},
            {"axes", Keys::AXES, Kind::Check},
            {"axeslen", Keys::AXESLEN, Kind::Line},
            {"axesdiam", Keys::AXESDIAM, Kind::Line},
            {"vdwstyle", Keys::VDWSTYLE, Kind::Check},
            {"autobond", Keys::AUTOBOND, Kind::Check},
            {"bondcut", Keys::BONDCUT, Kind::Line},
            {"backcolor", Keys::BACKCOLOR, Kind::Line},
            {"backcolor2", Keys::BACKCOLOR2, Kind::Line},
            {"usegradient", Keys::USEGRADIENT, Kind::Check},
            {"boxcolor", Keys::BOXCOLOR, Kind::Line}}});

    // The layout is fixed when the main window is built: a change needs a relaunch.
    // Compared with the stored value at OK, so switching and switching back needs none.
    if (auto *docked = tabWidget->findChild<QRadioButton *>("layoutdocked")) {
        if (docked->isChecked() != readSetting(*settings, Decl::DOCKED)) {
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
        // Replaces the process; returns only where a test replaced the relaunch.
        relaunchOrExit(this);
        return;
    }
    QDialog::accept();
}

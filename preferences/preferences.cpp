#include "preferences/preferences.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/windowhelpers.h"
#include "mainwindow/varnokgui.h"
#include "preferences/acceleratortab.h"
#include "preferences/chartstab.h"
#include "preferences/editortab.h"
#include "preferences/generaltab.h"
#include "preferences/snapshottab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// How a control's value is stored.
enum class Kind {
    Check,      // checked state, bool
    Spin,       // int
    DoubleSpin, // double
    Index,      // combo box current index, int
    Text,       // combo box current text
    Line,       // line edit text, only when its validator accepts it
    LineAny,    // line edit text, always
};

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
      settings(new QSettings), wrapper(wrapper), mainWindow(mainWindow)
{
    tabWidget->addTab(new GeneralTab(settings, mainWindow), "&General Settings");
    tabWidget->addTab(new AcceleratorTab(settings, wrapper), "&Accelerators");
    tabWidget->addTab(new SnapshotTab(settings), "&Snapshot Image");
    tabWidget->addTab(new EditorTab(settings), "&Editor Settings");
    tabWidget->addTab(new ChartsTab(settings), "Cha&rts Settings");

    styleDialogButtons(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &Preferences::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabWidget);
    layout->addWidget(buttonBox);

    setWindowIcon(QIcon(Cfg::MAIN_ICON));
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
            switch (control.kind) {
            case Kind::Check:
                if (auto *box = tabWidget->findChild<QAbstractButton *>(name))
                    settings->setValue(control.key, box->isChecked());
                break;
            case Kind::Spin:
                if (auto *spin = tabWidget->findChild<QSpinBox *>(name))
                    settings->setValue(control.key, spin->value());
                break;
            case Kind::DoubleSpin:
                if (auto *spin = tabWidget->findChild<QDoubleSpinBox *>(name))
                    settings->setValue(control.key, spin->value());
                break;
            case Kind::Index:
                if (auto *combo = tabWidget->findChild<QComboBox *>(name))
                    settings->setValue(control.key, combo->currentIndex());
                break;
            case Kind::Text:
                if (auto *combo = tabWidget->findChild<QComboBox *>(name))
                    settings->setValue(control.key, combo->currentText());
                break;
            case Kind::Line:
            case Kind::LineAny:
                if (auto *edit = tabWidget->findChild<QLineEdit *>(name))
                    if (control.kind == Kind::LineAny || edit->hasAcceptableInput())
                        settings->setValue(control.key, edit->text());
                break;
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
    // range stores nothing and keeps the main window's count.
    auto *threads = tabWidget->findChild<QLineEdit *>(Keys::NTHREADS);
    if (threads && mainWindow) {
        if (settingInt(*settings, Keys::ACCELERATOR, 0) >= 2) {
            if (threads->hasAcceptableInput()) {
                settings->setValue(Keys::NTHREADS, threads->text());
                mainWindow->nthreads = settingInt(*settings, Keys::NTHREADS, 1);
            }
        } else {
            mainWindow->nthreads = 1;
        }
    }

    store({QString(), {{"gpuneigh", Keys::GPUNEIGH, Kind::Check}, {"gpupaironly", Keys::GPUPAIRONLY, Kind::Check}}});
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
            {"bondcut", Keys::BONDCUT, Kind::LineAny},
            {"backcolor", Keys::BACKCOLOR, Kind::Line},
            {"backcolor2", Keys::BACKCOLOR2, Kind::Line},
            {"usegradient", Keys::USEGRADIENT, Kind::Check},
            {"boxcolor", Keys::BOXCOLOR, Kind::Line}}});
    store({QString(), {{"echo", Keys::ECHO, Kind::Check}, {"cite", Keys::CITE, Kind::Check}}});

    // The layout is fixed when the main window is built: a change needs a relaunch.
    // Compared with the stored value at OK, so switching and switching back needs none.
    if (auto *docked = tabWidget->findChild<QRadioButton *>("layoutdocked")) {
        if (docked->isChecked() != settingBool(*settings, Keys::DOCKED, false)) {
            needRelaunch = true;
            const QString reason = "The window layout was changed.";
            if (!relaunchReasons.contains(reason)) relaunchReasons.append(reason);
        }
        settings->setValue(Keys::DOCKED, docked->isChecked());
    }

    store({QString(),
           {{"maximized", Keys::MAXIMIZED, Kind::Check},
            {"shell", Keys::SHELL, Kind::Text},
            {"viewlog", Keys::VIEWLOG, Kind::Check},
            {"viewchart", Keys::VIEWCHART, Kind::Check},
            {"viewslide", Keys::VIEWSLIDE, Kind::Check}}});
    store({Keys::GROUP_TUTORIAL,
           {{"solution", Keys::SOLUTION, Kind::Check}, {"webpage", Keys::WEBPAGE, Kind::Check}}});
    store({QString(),
           {{"updfreq", Keys::UPDFREQ, Kind::Spin},
            {"updchart", Keys::UPDCHART, Kind::Spin},
            {"proxyval", Keys::HTTPS_PROXY, Kind::LineAny},
            {"downloadtimeout", Keys::DOWNLOAD_TIMEOUT, Kind::Spin}}});
    store({Keys::GROUP_REFORMAT,
           {{"cmdval", Keys::COMMAND, Kind::Spin},
            {"typeval", Keys::TYPE, Kind::Spin},
            {"idval", Keys::ID, Kind::Spin},
            {"nameval", Keys::NAME, Kind::Spin},
            {"retval", Keys::RETURN, Kind::Check},
            {"autoval", Keys::AUTOMATIC, Kind::Check},
            {"savval", Keys::AUTOSAVE, Kind::Check}}});
    store({QString(), {{"lintcheck", Keys::LINTCHECK, Kind::Check}}});
    store({Keys::GROUP_CHARTS,
           {{"title", Keys::TITLE, Kind::LineAny},
            {"smoothchoice", Keys::SMOOTHCHOICE, Kind::Index},
            {"rawbrush", Keys::RAWBRUSH, Kind::Index},
            {"smoothbrush", Keys::SMOOTHBRUSH, Kind::Index},
            {"errbrush", Keys::ERRBRUSH, Kind::Index},
            {"rawmode", Keys::RAWMODE, Kind::Index},
            {"smoothmode", Keys::SMOOTHMODE, Kind::Index},
            {"rawwidth", Keys::RAWWIDTH, Kind::DoubleSpin},
            {"smoothwidth", Keys::SMOOTHWIDTH, Kind::DoubleSpin},
            {"errwidth", Keys::ERRWIDTH, Kind::DoubleSpin},
            {"rawpointsize", Keys::RAWPOINTSIZE, Kind::DoubleSpin},
            {"smoothpointsize", Keys::SMOOTHPOINTSIZE, Kind::DoubleSpin},
            {"smoothwindow", Keys::SMOOTHWINDOW, Kind::Spin},
            {"smoothorder", Keys::SMOOTHORDER, Kind::Spin},
            {"grid", Keys::GRID, Kind::Check},
            {"minorgrid", Keys::MINORGRID, Kind::Check}}});
    store({QString(), {{"chartx", Keys::CHARTX, Kind::Spin}, {"charty", Keys::CHARTY, Kind::Spin}}});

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

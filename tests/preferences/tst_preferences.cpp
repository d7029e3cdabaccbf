// The preferences dialog against a private settings store: what each tab shows, what
// OK stores and where, what it refuses, the accelerator choices the engine library
// offers, the layout relaunch and the fonts that are stored at once.
#include "charts/chartcolumn.h"
#include "charts/chartpalette.h"
#include "charts/chartviewer.h"
#include "core/constants.h"
#include "core/relaunch.h"
#include "core/settingdecls.h"
#include "editor/codeeditor.h"
#include "editor/editortext.h"
#include "engine/enginesetup.h"
#include "engine/varnokwrapper.h"
#include "mainwindow/varnokgui.h"
#include "output/commandwindow.h"
#include "preferences/acceleratortab.h"
#include "preferences/preferences.h"
#include "preferences/settingcontrols.h"
#include "snapshot/viewerstate.h"
#include "testsupport.h"
#include "tutorials/urldownloader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QThread>

namespace {

// What a control shows, as text: line edits and combo boxes their text, spin boxes
// their value, buttons "true"/"false".
QString shown(QWidget *root, const QString &name)
{
    // findChild searches the whole tree below root by object name. A missing control gives
    // '<missing>', so the check fails and names the control.
    QWidget *w = root->findChild<QWidget *>(name);
    if (!w) return "<missing>";
    if (auto *edit = qobject_cast<QLineEdit *>(w)) return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w)) return combo->currentText();
    if (auto *spin = qobject_cast<QSpinBox *>(w)) return QString::number(spin->value());
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(w)) return QString::number(spin->value());
    // This is tried after the spin boxes and covers check boxes and radio buttons alike.
    if (auto *button = qobject_cast<QAbstractButton *>(w)) return button->isChecked() ? "true" : "false";
    return "<unknown kind>";
}

// The store as written to its file, every key with its text.
QMap<QString, QString> storedFile()
{
    // Reopens the store's file by its path in INI format, so the map holds what the file contains,
    // with each value as text.
    QSettings file(QSettings().fileName(), QSettings::IniFormat);
    QMap<QString, QString> map;
    for (const QString &key : file.allKeys()) map.insert(key, file.value(key).toString());
    return map;
}

// Finds an entry by its control's object name, skipping entries that have no control. An unknown
// name ends the run through qFatal, so a renamed control cannot be passed over without notice.
qsizetype indexOf(const QList<SettingControls::Entry> &entries, const char *name)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).control && entries.at(i).control->objectName() == QLatin1String(name)) return i;
    qFatal("no control %s", name);
}

QString stored(const QString &key)
{
    // '<unset>' tells an absent key apart from one stored as an empty string, which some rows
    // below expect.
    return storedFile().value(key, "<unset>");
}

// Relaunch seams: record instead of replacing the process or exiting.
QStringList execCalls;
QStringList execArgs; // of the last call, after the program name
// Records whether the file already held docked=true at the moment the process would have been
// replaced.
bool dockedAtExec = false;
int exitCalls = 0;
// Stands in for the exec call. argv is null-terminated, and argv[0], the program name, is skipped.
// Returning -1 makes the dialog take its failure path, which layoutChangeRelaunches checks.
int recordExec(const char *path, char *const argv[])
{
    execCalls << QString::fromLocal8Bit(path);
    execArgs.clear();
    for (int i = 1; argv[i]; ++i) execArgs << QString::fromLocal8Bit(argv[i]);
    // The value is read from the file at this moment, so it shows whether the settings reached the
    // file before exec.
    dockedAtExec = storedFile().value(Keys::DOCKED) == "true";
    return -1;
}
void recordExit(int)
{
    ++exitCalls;
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

    VarnokWrapper wrapper;

    // Sets the store, then opens the dialog without a main window.
    std::unique_ptr<Preferences> open(const QVariantMap &values = {})
    {
        // The values are written and synced before the dialog is built, so its controls start from
        // them. With a null main window the dialog stands alone.
        QSettings settings;
        for (auto it = values.cbegin(); it != values.cend(); ++it) settings.setValue(it.key(), it.value());
        settings.sync();
        auto dialog = std::make_unique<Preferences>(&wrapper, nullptr);
        dialog->setObjectName("preferences");
        return dialog;
    }
    // OK, then the dialog's settings object is destroyed, which writes the file.
    static void acceptAndClose(std::unique_ptr<Preferences> &dialog)
    {
        // accept() stores the values. reset() then destroys the dialog and its settings object,
        // and only after that does storedFile see the result.
        dialog->accept();
        dialog.reset();
    }

private slots:
    void initTestCase()
    {
        // The seams are installed once for the whole run, so no test replaces the test process or
        // exits it.
        relaunchExec = recordExec;
        relaunchExit = recordExit;
    }

    void init()
    {
        // Each test starts from an empty store and without the variables the dialog reads. The
        // package list decides the accelerator buttons, OMP_NUM_THREADS decides the thread count,
        // and https_proxy decides whether the proxy field exists.
        vgtest::clearSettings();
        for (const char *name : {"VARNOK_ENGINE_PACKAGES", "OMP_NUM_THREADS", "https_proxy"}) qunsetenv(name);
        execCalls.clear();
        execArgs.clear();
        exitCalls = 0;
    }

    void emptyStoreShowsAndStoresDefaults()
    {
        auto dialog = open();
        QCOMPARE(dialog->windowTitle(), QString("VARNOK-GUI - Preferences"));
        // object name -> shown text; key -> stored text after OK.
        const QList<std::tuple<QString, QString, QString>> table = {
            {"layoutdocked", "false", "docked"},
            {"echo", "false", "echo"},
            {"cite", "false", "cite"},
            {"viewlog", "true", "viewlog"},
            {"viewchart", "true", "viewchart"},
            {"viewslide", "true", "viewslide"},
            {"maximized", "false", "maximized"},
            {"solution", "false", "tutorial/solution"},
            {"webpage", "true", "tutorial/webpage"},
            {"updfreq", "10", "updfreq"},
            {"updchart", "500", "updchart"},
            {"proxyval", "", "https_proxy"},
            {"downloadtimeout", "10", "download_timeout"},
            {"none", "true", "accelerator"},
            {"intelmixed", "true", "intelprec"},
            {"gpuneigh", "true", "gpuneigh"},
            {"gpupaironly", "false", "gpupaironly"},
            {"xsize", "600", "snapshot/xsize"},
            {"ysize", "600", "snapshot/ysize"},
            {"zoom", "1.0", "snapshot/zoom"},
            {"hrot", "60", "snapshot/hrot"},
            {"vrot", "30", "snapshot/vrot"},
            {"anti", "false", "snapshot/antialias"},
            {"ssao", "false", "snapshot/ssao"},
            {"shiny", "true", "snapshot/shinystyle"},
            {"backcolor", "black", "snapshot/backcolor"},
            {"usegradient", "true", "snapshot/usegradient"},
            {"backcolor2", "white", "snapshot/backcolor2"},
            {"box", "true", "snapshot/box"},
            {"boxdiam", "0.025", "snapshot/boxdiam"},
            {"boxcolor", "gold", "snapshot/boxcolor"},
            {"axes", "false", "snapshot/axes"},
            {"axeslen", "0.5", "snapshot/axeslen"},
            {"axesdiam", "0.05", "snapshot/axesdiam"},
            {"vdwstyle", "false", "snapshot/vdwstyle"},
            {"autobond", "false", "snapshot/autobond"},
            {"bondcut", "1.6", "snapshot/bondcut"},
            {"cmdval", "16", "reformat/command"},
            {"typeval", "4", "reformat/type"},
            {"idval", "4", "reformat/id"},
            {"nameval", "8", "reformat/name"},
            {"retval", "false", "reformat/return"},
            {"autoval", "true", "reformat/automatic"},
            {"savval", "false", "reformat/autosave"},
            {"lintcheck", "true", "lintcheck"},
            {"title", "Thermo: %f", "charts/title"},
            {"smoothchoice", "Raw", "charts/smoothchoice"},
            {"rawmode", "Lines", "charts/rawmode"},
            {"rawbrush", "Blue", "charts/rawbrush"},
            {"rawwidth", "3", "charts/rawwidth"},
            {"rawpointsize", "8", "charts/rawpointsize"},
            {"smoothmode", "Lines", "charts/smoothmode"},
            {"smoothbrush", "Red", "charts/smoothbrush"},
            {"smoothwidth", "3", "charts/smoothwidth"},
            {"smoothpointsize", "8", "charts/smoothpointsize"},
            {"errbrush", "Black", "charts/errbrush"},
            {"errwidth", "1.5", "charts/errwidth"},
            {"smoothwindow", "10", "charts/smoothwindow"},
            {"smoothorder", "4", "charts/smoothorder"},
            {"chartx", "640", "chartx"},
            {"charty", "480", "charty"},
            {"grid", "true", "charts/grid"},
            {"minorgrid", "true", "charts/minorgrid"},
        };
        // Each control is found by name and must show the text in its row. The name is printed on
        // failure.
        for (const auto &[name, text, key] : table) QVERIFY2(shown(dialog.get(), name) == text, qPrintable(name));
        // The shell depends on the machine, so it is compared with what the command window prefers
        // rather than with a fixed text.
        QCOMPARE(shown(dialog.get(), "shell"), CommandWindow::preferredShell());
        // Maximized is offered only with the docked layout, which is off by default.
        QVERIFY(!dialog->findChild<QCheckBox *>("maximized")->isEnabled());

        acceptAndClose(dialog);
        const QMap<QString, QString> file = storedFile();
        // Exactly the shown set, each key in its group; no thread count with no accelerator.
        QStringList expectedKeys{"shell"};
        for (const auto &[name, text, key] : table) expectedKeys << key;
        expectedKeys.removeDuplicates();
        // The keys are sorted because QMap returns its keys in order.
        expectedKeys.sort();
        QCOMPARE(file.keys(), expectedKeys);
        // Combo boxes and radio buttons store their index, not their text. For example, Blue is
        // stored as 1 and the none button as 0. Every other key is stored as shown.
        const QMap<QString, QString> storedAs = {{"accelerator", "0"},       {"intelprec", "1"},
                                                 {"charts/smoothchoice", "0"}, {"charts/rawmode", "0"},
                                                 {"charts/rawbrush", "1"},    {"charts/smoothmode", "0"},
                                                 {"charts/smoothbrush", "2"}, {"charts/errbrush", "0"}};
        // value(key, text) falls back to the shown text for keys not listed in storedAs.
        for (const auto &[name, text, key] : table)
            QVERIFY2(file.value(key) == storedAs.value(key, text), qPrintable(key));
        QCOMPARE(file.value("shell"), CommandWindow::preferredShell());
    }

    void controlsShowWhatReadersReturn()
    {
        // On an empty store each control built from a declared setting shows what the
        // setting's readers return, and the program's own readers agree with the tab.
        auto dialog = open();
        // The default store has been emptied by init, so every reader returns its default.
        const QSettings empty;
        const auto &entries = dialog->settingControls().entries();
        // Guards against a loop that passes because it has nothing to check.
        QVERIFY(entries.size() > 30);
        // value() is what the control shows, and read() is what the setting's readers return from
        // the given store.
        for (const auto &entry : entries)
            QVERIFY2(entry.value() == entry.read(empty), qPrintable(entry.control->objectName()));

        // indexOf aborts on an unknown name, so each lookup below finds a real control.
        auto value = [&](const char *name) { return entries.at(indexOf(entries, name)).value(); };
        ChartColumn column(0, "x");
        // A fresh column with the style defaults applied holds the chart readers' values for
        // modes, widths and point sizes.
        applyColumnStyleDefaults(column);
        const ReformatWidths widths = reformatWidthsFromSettings();
        const EngineStart start = readEngineStart(empty, 1);
        const ChartViewer viewer;
        const URLDownloader downloader(nullptr);
        const QList<std::pair<const char *, QVariant>> readers = {
            {"cmdval", widths.command},
            {"typeval", widths.type},
            {"idval", widths.id},
            {"nameval", widths.name},
            {"rawmode", int(column.rawMode)},
            {"smoothmode", int(column.smoothMode)},
            {"rawwidth", column.rawWidth},
            {"smoothwidth", column.smoothWidth},
            {"errwidth", column.errorWidth},
            {"rawpointsize", column.rawPointSize},
            {"smoothpointsize", column.smoothPointSize},
            {"echo", start.echo},
            {"cite", start.cite},
            {"gpuneigh", start.gpuNeighbours},
            {"gpupaironly", start.gpuPairOnly},
            {"updchart", viewer.updateInterval},
            {"downloadtimeout", downloader.timeout},
        };
        for (const auto &[name, read] : readers) QVERIFY2(value(name) == read, name);
        // The brush combos show a palette index. Comparing through chartPaletteColor checks the
        // colour each index stands for against the configured default.
        for (const auto &[name, setting] : {std::pair{"rawbrush", &Decl::RAWBRUSH}, std::pair{"smoothbrush", &Decl::SMOOTHBRUSH},
                                            std::pair{"errbrush", &Decl::ERRBRUSH}})
            QVERIFY2(chartPaletteColor(value(name).toInt()) == configuredChartColor(*setting), name);
        // The snapshot tab shows numbers as text: compared as the viewer's reader's values.
        ViewerState state;
        readViewerSettings(state, empty, 3, 0);
        const QList<std::pair<const char *, QVariant>> snapshot = {
            {"xsize", state.xsize},
            {"ysize", state.ysize},
            {"zoom", state.zoom},
            {"hrot", state.hrot},
            {"vrot", state.vrot},
            {"anti", state.antialias},
            {"ssao", state.ssao},
            {"shiny", state.shiny == kShinyOn},
            {"backcolor", state.backColor},
            {"usegradient", state.useGradient},
            {"backcolor2", state.backColor2},
            {"box", state.showBox},
            {"boxdiam", state.boxDiameter},
            {"boxcolor", state.boxColor},
            {"axes", state.showAxes},
            {"axeslen", state.axesLength},
            {"axesdiam", state.axesDiameter},
            {"vdwstyle", state.atomScale == kVdwScaleOn},
            {"autobond", state.autobond},
            {"bondcut", state.bondcut},
        };
        for (const auto &[name, read] : snapshot) {
            QVariant shown = value(name);
            // convert() turns the tab's text into the reader's type, for example '1.0' into the
            // double 1.0 for zoom. Text that does not convert fails the check.
            QVERIFY2(shown.convert(read.metaType()) && shown == read, name);
        }
        // The engine start's radio buttons.
        QVERIFY(dialog->findChild<QRadioButton *>("none")->isChecked() == (start.accelerator == 0));
        QVERIFY(dialog->findChild<QRadioButton *>("intelmixed")->isChecked() == (start.intelPrecision == 1));
    }

    void outOfRangeShownAndStoredClamped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        // A value outside a control's range is clamped to the nearest end: a timeout of 1000 shows
        // and stores 300, and one of 2 shows 5.
        QTest::newRow("timeout high") << "download_timeout" << QVariant(1000) << "downloadtimeout" << "300";
        QTest::newRow("timeout low") << "download_timeout" << QVariant(2) << "downloadtimeout" << "5";
        QTest::newRow("updfreq") << "updfreq" << QVariant(5000) << "updfreq" << "1000";
        // A column width outside 1..32 counts as unset, as in the editor's reformatting.
        QTest::newRow("id width") << "reformat/id" << QVariant(40) << "idval" << "4";
        QTest::newRow("line width") << "charts/rawwidth" << QVariant(25) << "rawwidth" << "20";
        QTest::newRow("smoothing window") << "charts/smoothwindow" << QVariant(2) << "smoothwindow" << "5";
        // Although stored as text, the chart width is still parsed and clamped, so 99999 becomes
        // 40000.
        QTest::newRow("chart width text") << "chartx" << QVariant("99999") << "chartx" << "40000";
        // Index rows are checked by combo index: 12 becomes the last colour, 9, and -3 becomes the
        // first mode, 0.
        QTest::newRow("colour index") << "charts/errbrush" << QVariant(12) << "errbrush" << "9";
        QTest::newRow("mode index") << "charts/rawmode" << QVariant(-3) << "rawmode" << "0";
    }
    void outOfRangeShownAndStoredClamped()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        auto dialog = open({{key, value}});
        auto *combo = dialog->findChild<QComboBox *>(control);
        // Combos are compared by index because that is what they store; other controls are
        // compared by their shown text.
        QCOMPARE(combo ? QString::number(combo->currentIndex()) : shown(dialog.get(), control), expected);
        acceptAndClose(dialog);
        // OK stores the clamped value in place of the out-of-range one.
        QCOMPARE(stored(key), expected);
    }

    void invalidEntriesAreNotStored_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // Before: every key below holds "keep".
        QTest::newRow("width below range") << "xsize" << "snapshot/xsize" << "50" << "keep";
        QTest::newRow("width beyond viewer") << "xsize" << "snapshot/xsize" << "20000" << "keep";
        QTest::newRow("height at viewer max") << "ysize" << "snapshot/ysize" << "10000" << "10000";
        QTest::newRow("zoom below range") << "zoom" << "snapshot/zoom" << "0.001" << "keep";
        QTest::newRow("zoom decimal point") << "zoom" << "snapshot/zoom" << "2.5" << "2.5";
        // -181 lies outside the range of the vertical angle.
        QTest::newRow("vertical angle") << "vrot" << "snapshot/vrot" << "-181" << "keep";
        // A colour must be a whole name: 'blu' and an empty field are refused, while 'navy' is
        // stored.
        QTest::newRow("colour prefix") << "backcolor" << "snapshot/backcolor" << "blu" << "keep";
        QTest::newRow("colour empty") << "boxcolor" << "snapshot/boxcolor" << "" << "keep";
        QTest::newRow("colour name") << "backcolor2" << "snapshot/backcolor2" << "navy" << "navy";
        // The bond cutoff, title and proxy accept any text, the empty string included, and that
        // text then replaces 'keep'.
        QTest::newRow("bond cutoff any text") << "bondcut" << "snapshot/bondcut" << "" << "";
        QTest::newRow("empty title") << "title" << "charts/title" << "" << "";
        QTest::newRow("empty proxy") << "proxyval" << "https_proxy" << "" << "";
    }
    void invalidEntriesAreNotStored()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        // 'keep' starts in the key, so a refused entry shows up as the value left unchanged.
        auto dialog = open({{key, "keep"}});
        auto *edit = dialog->findChild<QLineEdit *>(control);
        QVERIFY(edit);
        // setText replaces the whole field, as typing the text into an empty field would.
        edit->setText(typed);
        acceptAndClose(dialog);
        QCOMPARE(stored(key), after);
        // The other keys are written all the same.
        QCOMPARE(stored("snapshot/hrot"), QString("60"));
    }

    void acceleratorAvailability_data()
    {
        QTest::addColumn<QByteArray>("packages");
        QTest::addColumn<QStringList>("enabled");
        // Each row gives the package list the engine library reports and the accelerator buttons
        // it enables.
        QTest::newRow("default build") << QByteArray("OPENMP,OPT") << QStringList{"none", "opt", "openmp"};
        QTest::newRow("none at all") << QByteArray("") << QStringList{"none"};
        QTest::newRow("intel") << QByteArray("INTEL") << QStringList{"none", "intel"};
        // Kokkos is offered with serial alone or alongside OPENMP. It is not offered with both
        // serial and cuda listed, nor with no back end named.
        QTest::newRow("kokkos serial") << QByteArray("KOKKOS,serial") << QStringList{"none", "kokkos"};
        QTest::newRow("kokkos openmp")
            << QByteArray("KOKKOS,OPENMP") << QStringList{"none", "openmp", "kokkos"};
        QTest::newRow("kokkos serial and cuda") << QByteArray("KOKKOS,serial,cuda") << QStringList{"none"};
        QTest::newRow("kokkos without api") << QByteArray("KOKKOS") << QStringList{"none"};
        QTest::newRow("gpu") << QByteArray("GPU") << QStringList{"none", "gpu"};
        QTest::newRow("all") << QByteArray("OPT,OPENMP,INTEL,KOKKOS,openmp,GPU")
                             << QStringList{"none", "opt", "openmp", "intel", "kokkos", "gpu"};
    }
    void acceleratorAvailability()
    {
        QFETCH(QByteArray, packages);
        QFETCH(QStringList, enabled);
        qputenv("VARNOK_ENGINE_PACKAGES", packages);
        // A stored choice the library cannot serve falls back to none; OK stores 0.
        auto dialog = open({{Keys::ACCELERATOR, 5}});
        for (const char *name : {"none", "opt", "openmp", "intel", "kokkos", "gpu"})
            QVERIFY2(dialog->findChild<QRadioButton *>(name)->isEnabled() == enabled.contains(name),
                     qPrintable(name));
        // The stored 5 is the gpu button's choice, so that button stays checked only where GPU is
        // listed.
        QCOMPARE(dialog->findChild<QRadioButton *>("gpu")->isChecked(), enabled.contains("gpu"));
        // The GPU options group follows whether the gpu button is available.
        QCOMPARE(dialog->findChild<QGroupBox *>("gpuchoice")->isEnabled(), enabled.contains("gpu"));
        auto *threads = dialog->findChild<QLineEdit *>("nthreads");
        const bool omp = packages.contains("OPENMP");
        // The label names the thread limit only where OPENMP is listed. The limit is computed with
        // no OMP_NUM_THREADS, because init unset it.
        const QString label = omp ? QString("Number of threads (max %1):")
                                        .arg(acceleratorThreadLimit(QThread::idealThreadCount(), {}))
                                  : QString("Number of threads (OpenMP not available):");
        bool labelFound = false;
        for (const QLabel *l : dialog->findChildren<QLabel *>()) labelFound = labelFound || l->text() == label;
        QVERIFY2(labelFound, qPrintable(label));
        // The field gets a validator only where OpenMP is available.
        QCOMPARE(threads->validator() != nullptr, omp);
        acceptAndClose(dialog);
        QCOMPARE(stored("accelerator"), QString(enabled.contains("gpu") ? "5" : "0"));
    }

    void threadLimit_data()
    {
        QTest::addColumn<int>("hardware");
        QTest::addColumn<QByteArray>("omp");
        QTest::addColumn<int>("limit");
        // The limit is half the reported hardware threads, at least 1 and at most 16. For example,
        // 8 gives 4, 33 gives 16, and 2 and 0 give 1.
        QTest::newRow("8") << 8 << QByteArray() << 4;
        QTest::newRow("32") << 32 << QByteArray() << 16;
        QTest::newRow("33") << 33 << QByteArray() << 16;
        QTest::newRow("34") << 34 << QByteArray() << 16;
        QTest::newRow("64") << 64 << QByteArray() << 16;
        QTest::newRow("2") << 2 << QByteArray() << 1;
        QTest::newRow("1") << 1 << QByteArray() << 1;
        QTest::newRow("0 reported") << 0 << QByteArray() << 1;
        // A valid OMP_NUM_THREADS above that half raises the limit to its value, even past the
        // hardware count (24 on 8). A value below the half, a word, a number beyond int or a
        // negative number leaves the half, 4.
        QTest::newRow("env above") << 8 << QByteArray("24") << 24;
        QTest::newRow("env below") << 8 << QByteArray("2") << 4;
        QTest::newRow("env word") << 8 << QByteArray("many") << 4;
        QTest::newRow("env beyond int") << 8 << QByteArray("99999999999") << 4;
        QTest::newRow("env negative") << 8 << QByteArray("-24") << 4;
    }
    void threadLimit()
    {
        QFETCH(int, hardware);
        QFETCH(QByteArray, omp);
        QFETCH(int, limit);
        QCOMPARE(acceleratorThreadLimit(hardware, omp), limit);
    }

    void threadCount()
    {
        // Two threads is within the limit whatever the machine reports.
        qputenv("OMP_NUM_THREADS", "2");
        // With OMP_NUM_THREADS at 2 the limit is at least 2, so the first cases hold on any
        // machine and limit + 1 is refused.
        const int limit = acceleratorThreadLimit(QThread::idealThreadCount(), "2");
        vgtest::AutoAnswer answer;
        VarnokGui gui;

        struct Case {
            const char *button;
            QString shownFirst;  // the field before typing
            QString typed;       // empty: leave the field as shown
            QString storedAfter; // "nthreads" after OK
        };
        const Case cases[] = {
            {"openmp", "2", "", "2"}, // nothing stored: the count of OMP_NUM_THREADS
            {"openmp", "2", "1", "1"},
            {"intel", "2", "0", "<unset>"},                         // below the range
            {"kokkos", "2", QString::number(limit + 1), "<unset>"}, // above the limit
            {"opt", "1", "", "<unset>"},                            // no threads for OPT
        };
        for (const Case &c : cases) {
            vgtest::clearSettings();
            // These are set again for every case, after the store is cleared, so each dialog sees
            // the same packages and count.
            qputenv("VARNOK_ENGINE_PACKAGES", "OPENMP,OPT,INTEL,KOKKOS,serial");
            qputenv("OMP_NUM_THREADS", "2");
            auto dialog = std::make_unique<Preferences>(&wrapper, &gui);
            // click() toggles the button and emits clicked as a user's click does, so the dialog's
            // handlers fill the field.
            dialog->findChild<QRadioButton *>(c.button)->click();
            auto *field = dialog->findChild<QLineEdit *>("nthreads");
            QCOMPARE(field->isEnabled(), QByteArray(c.button) != "opt");
            QCOMPARE(field->text(), c.shownFirst);
            if (!c.typed.isEmpty()) field->setText(c.typed);
            acceptAndClose(dialog);
            QVERIFY2(stored("nthreads") == c.storedAfter, c.button);
        }

        // A typed count is replaced by the stored one on the next button release.
        QSettings().setValue(Keys::NTHREADS, "2");
        Preferences dialog(&wrapper, &gui);
        dialog.findChild<QRadioButton *>("intel")->click();
        auto *field = dialog.findChild<QLineEdit *>("nthreads");
        QCOMPARE(field->text(), QString("2"));
        field->setText("1");
        // Releasing a button of the Intel precision group refills the field from the store and
        // discards the typed 1.
        dialog.findChild<QRadioButton *>("intelsingle")->click();
        QCOMPARE(field->text(), QString("2"));
        // With intel chosen, the precision group is enabled.
        QVERIFY(dialog.findChild<QGroupBox *>("intelprec")->isEnabled());
    }

    // The field shows the count the engine starts with, and OK stores what it shows:
    // the stored count, else the machine's default or the user's OMP_NUM_THREADS.
    void threadCountInEffect_data()
    {
        QTest::addColumn<QVariant>("storedCount"); // invalid: nothing stored
        QTest::addColumn<QByteArray>("omp");       // empty: unset
        QTest::addColumn<QString>("shown");
        // With an ideal count of 8 and nothing else set, the default is 4. A valid OMP_NUM_THREADS
        // takes over and an invalid one is ignored. A stored count overrides both, and a stored
        // word is ignored.
        QTest::newRow("fresh store") << QVariant() << QByteArray() << "4";
        QTest::newRow("OMP_NUM_THREADS=3") << QVariant() << QByteArray("3") << "3";
        QTest::newRow("OMP_NUM_THREADS=abc") << QVariant() << QByteArray("abc") << "4";
        QTest::newRow("stored 2") << QVariant(2) << QByteArray("3") << "2";
        QTest::newRow("stored damaged") << QVariant("many") << QByteArray() << "4";
    }
    void threadCountInEffect()
    {
        QFETCH(QVariant, storedCount);
        QFETCH(QByteArray, omp);
        QFETCH(QString, shown);
        const auto oldIdeal = idealThreads;
        // The machine's count is replaced with 8 so that the expected texts do not depend on the
        // host. It is restored before the store is checked.
        idealThreads = [] { return 8; };
        if (!omp.isEmpty()) qputenv("OMP_NUM_THREADS", omp);
        qputenv("VARNOK_ENGINE_PACKAGES", "OPENMP");
        QVariantMap values{{Keys::ACCELERATOR, 2}};
        if (storedCount.isValid()) values.insert(Keys::NTHREADS, storedCount);
        auto dialog = open(values);
        auto *field = dialog->findChild<QLineEdit *>("nthreads");
        QCOMPARE(field->text(), shown);
        // The shown count passes the field's validator, so OK can store it.
        QVERIFY(field->hasAcceptableInput());
        // What the engine would start with, had the dialog never been opened.
        const int engineCount = readEngineStart(QSettings(), fallbackThreadCount()).threads;
        QCOMPARE(QString::number(engineCount), shown);
        acceptAndClose(dialog);
        idealThreads = oldIdeal;
        QCOMPARE(stored("nthreads"), shown);
        // With a fallback of 1, the match shows that the count now comes from the stored key.
        QCOMPARE(readEngineStart(QSettings(), 1).threads, engineCount);
    }

    void intelPrecision()
    {
        // A stored precision that no button stands for selects none and is kept.
        auto dialog = open({{Keys::INTELPREC, 7}});
        for (const char *name : {"inteldouble", "intelmixed", "intelsingle"})
            QVERIFY(!dialog->findChild<QRadioButton *>(name)->isChecked());
        // The precision group is disabled here, since no Intel accelerator is chosen.
        QVERIFY(!dialog->findChild<QGroupBox *>("intelprec")->isEnabled());
        acceptAndClose(dialog);
        QCOMPARE(stored("intelprec"), QString("7"));
        // A disabled precision group still stores its checked button.
        dialog = open({{Keys::INTELPREC, 2}});
        dialog->findChild<QRadioButton *>("inteldouble")->setChecked(true);
        acceptAndClose(dialog);
        // inteldouble stands for 0, the same numbering under which intelmixed is stored as 1.
        QCOMPARE(stored("intelprec"), QString("0"));
    }

    void layoutChangeRelaunches()
    {
        vgtest::AutoAnswer answer;
        // Maximized is stored as true, yet it shows unchecked and disabled under the windows
        // layout. Docking enables it without checking it.
        auto dialog = open({{Keys::MAXIMIZED, true}});
        auto *maximized = dialog->findChild<QCheckBox *>("maximized");
        QVERIFY(!maximized->isChecked());
        dialog->findChild<QRadioButton *>("layoutdocked")->setChecked(true);
        QVERIFY(maximized->isEnabled());
        QVERIFY(!maximized->isChecked());
        // The layout differs from the stored one, so accept() shows the relaunch notice and calls
        // the exec seam with this program's path.
        dialog->accept();
        QCOMPARE(execCalls, QStringList{QCoreApplication::applicationFilePath()});
        QVERIFY2(dockedAtExec, "the settings are flushed before the relaunch");
        QVERIFY(answer.count() >= 1);
        const vgtest::SeenDialog &box = answer.seen.first();
        QCOMPARE(box.title, QString("Relaunching VARNOK-GUI"));
        QCOMPARE(box.text, QString("The window layout was changed."));
        QVERIFY(box.informative.contains("VARNOK-GUI must be relaunched to activate it."));
        // Because the seam returned, the dialog is not accepted.
        QVERIFY(dialog->result() != QDialog::Accepted);
        // The seam returned, so the failure path ran: its message, then the exit.
        QCOMPARE(exitCalls, 1);
    }

    // Before the relaunch the host asks its questions; Cancel keeps the program running
    // with the new layout stored, and the buffer's file is handed to the new program.
    void layoutRelaunchAsksTheHost_data()
    {
        // keepRunning stands for the host cancelling. The hook returns its opposite as the
        // go-ahead, together with the file to pass on.
        QTest::addColumn<bool>("keepRunning");
        QTest::addColumn<QString>("inputFile");
        QTest::newRow("cancelled") << true << "/work/in.melt";
        QTest::newRow("with the open file") << false << "/work/in.melt";
        QTest::newRow("unnamed buffer") << false << "";
    }
    void layoutRelaunchAsksTheHost()
    {
        QFETCH(bool, keepRunning);
        QFETCH(QString, inputFile);
        vgtest::AutoAnswer answer;
        auto dialog = open();
        int asked = 0;
        int boxesBeforeAsking = -1;
        // The hook counts its calls and notes how many message boxes came before it, to show that
        // it runs after the notice.
        dialog->setRelaunchQuestions([&] {
            ++asked;
            boxesBeforeAsking = answer.count();
            return RelaunchAnswer{!keepRunning, inputFile};
        });
        dialog->findChild<QRadioButton *>("layoutdocked")->setChecked(true);
        // A second change shows that cancelling the relaunch still stores every setting, not just
        // the layout.
        dialog->findChild<QCheckBox *>("echo")->setChecked(true);
        dialog->accept();
        QCOMPARE(asked, 1);
        QCOMPARE(boxesBeforeAsking, 1); // the relaunch notice first
        QCOMPARE(answer.seen.first().title, QString("Relaunching VARNOK-GUI"));
        if (keepRunning) {
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QVERIFY(execCalls.isEmpty());
            QCOMPARE(exitCalls, 0);
            // Destroying the dialog writes the file, so stored() sees both keys.
            dialog.reset();
            QCOMPARE(stored("docked"), QString("true"));
            QCOMPARE(stored("echo"), QString("true"));
        } else {
            QCOMPARE(execCalls, QStringList{QCoreApplication::applicationFilePath()});
            // The file follows the program name in argv, and an unnamed buffer passes no argument.
            QCOMPARE(execArgs, inputFile.isEmpty() ? QStringList() : QStringList{inputFile});
            QVERIFY(dockedAtExec);
        }
    }

    void layoutSwitchedBackNeedsNoRelaunch()
    {
        vgtest::AutoAnswer answer;
        // Docked and maximized are both stored, so both controls start checked.
        auto dialog = open({{Keys::DOCKED, true}, {Keys::MAXIMIZED, true}});
        QVERIFY(dialog->findChild<QCheckBox *>("maximized")->isChecked());
        // Leaving the docked layout disables maximized. Returning to it restores the stored
        // layout, so accept() shows no notice and calls no exec.
        dialog->findChild<QRadioButton *>("layoutwindows")->setChecked(true);
        QVERIFY(!dialog->findChild<QCheckBox *>("maximized")->isEnabled());
        dialog->findChild<QRadioButton *>("layoutdocked")->setChecked(true);
        dialog->accept();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        dialog.reset();
        QCOMPARE(answer.count(), 0);
        QVERIFY(execCalls.isEmpty());
        QCOMPARE(stored("docked"), QString("true"));
        // Re-enabled unchecked by the switch.
        QCOMPARE(stored("maximized"), QString("false"));
    }

    void proxyFromEnvironmentIsLeftAlone()
    {
        // A proxy set in the environment replaces the field with a label that shows that value.
        qputenv("https_proxy", "http://proxy.invalid:3128");
        auto dialog = open({{Keys::HTTPS_PROXY, "stored"}});
        QVERIFY(!dialog->findChild<QLineEdit *>("proxyval"));
        bool labelFound = false;
        for (const QLabel *l : dialog->findChildren<QLabel *>())
            labelFound = labelFound || l->text() == "http://proxy.invalid:3128";
        QVERIFY(labelFound);
        acceptAndClose(dialog);
        // OK leaves the stored proxy as it was.
        QCOMPARE(stored("https_proxy"), QString("stored"));
    }

    void preferredShellMissingFromList()
    {
        // A stored shell that is not among the available ones is added as the first item and
        // selected, so the list grows by one.
        auto dialog = open({{Keys::SHELL, "/nonexistent/shell"}});
        auto *shell = dialog->findChild<QComboBox *>("shell");
        QCOMPARE(shell->itemText(0), QString("/nonexistent/shell"));
        QCOMPARE(shell->currentIndex(), 0);
        QCOMPARE(shell->count(), CommandWindow::availableShells().size() + 1);
        // Index 1 is the first available shell, and OK stores it in place of the missing one.
        shell->setCurrentIndex(1);
        acceptAndClose(dialog);
        QCOMPARE(stored("shell"), CommandWindow::availableShells().first());
    }

    void snapshotControlsKeepEachOtherConsistent()
    {
        // Both stored as checked show checked until one of them is toggled.
        auto dialog = open({{"snapshot/vdwstyle", true}, {"snapshot/autobond", true}});
        auto *vdw = dialog->findChild<QCheckBox *>("vdwstyle");
        auto *bond = dialog->findChild<QCheckBox *>("autobond");
        QVERIFY(vdw->isChecked() && bond->isChecked());
        // Once either box is toggled, the two exclude each other: checking one unchecks the other,
        // whatever was stored.
        bond->setChecked(false);
        vdw->setChecked(false);
        vdw->setChecked(true);
        bond->setChecked(true);
        QVERIFY(!vdw->isChecked());
        vdw->setChecked(true);
        QVERIFY(!bond->isChecked());
        // The second background colour follows the gradient switch and is still stored.
        auto *gradient = dialog->findChild<QCheckBox *>("usegradient");
        auto *second = dialog->findChild<QLineEdit *>("backcolor2");
        gradient->setChecked(false);
        QVERIFY(!second->isEnabled());
        second->setText("red");
        acceptAndClose(dialog);
        QCOMPARE(stored("snapshot/backcolor2"), QString("red"));
        QCOMPARE(stored("snapshot/vdwstyle"), QString("true"));
        // The last toggle checked vdwstyle and cleared autobond, and that is what OK stores.
        QCOMPARE(stored("snapshot/autobond"), QString("false"));
    }

    void fontsAreStoredAtOnce()
    {
        vgtest::AutoAnswer answer(QMessageBox::Ok, true);
        VarnokGui gui;
        gui.createVariableWindow();
        auto dialog = std::make_unique<Preferences>(&wrapper, &gui);
        dialog->setObjectName("preferences");
        auto button = [&](const QString &text) {
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->text() == text) return b;
            return static_cast<QPushButton *>(nullptr);
        };
        int chosenSize = 0;
        // For a font dialog, the hook sets the current font to chosenSize points.
        answer.setHook([&chosenSize](QWidget *w) {
            auto *fonts = qobject_cast<QFontDialog *>(w);
            if (!fonts) return false;
            QFont f = fonts->currentFont();
            f.setPointSize(chosenSize);
            fonts->setCurrentFont(f);
            return false;
        });

        // A cancelled font dialog changes nothing.
        answer.setAcceptDialogs(false);
        chosenSize = 19;
        button("Select &Text Font...")->click();
        // After a cancel, the store either has no text size or holds one other than 19.
        QVERIFY(!QSettings().contains(Keys::MONOSIZE) || QSettings().value(Keys::MONOSIZE).toInt() != 19);

        answer.setAcceptDialogs(true);
        // Once accepted, the size is stored at once, while the preferences dialog is still open.
        // It is also applied to the editor and the variables window.
        button("Select &Text Font...")->click();
        QCOMPARE(QSettings().value(Keys::MONOSIZE).toInt(), 19);
        QCOMPARE(gui.editor->document()->defaultFont().pointSize(), 19);
        QCOMPARE(gui.variablesLabel->font().pointSize(), 19);

        chosenSize = 15;
        // The default font goes to the main window and to the preferences dialog itself.
        button("Select &Default Font...")->click();
        QCOMPARE(QSettings().value(Keys::ALLSIZE).toInt(), 15);
        QCOMPARE(gui.font().pointSize(), 15);
        QCOMPARE(dialog->font().pointSize(), 15);
        // The text font stays as chosen.
        QCOMPARE(gui.editor->document()->defaultFont().pointSize(), 19);

        // Cancel on the dialog keeps both.
        dialog->reject();
        dialog.reset();
        // Rejecting the dialog undoes neither font, because both were stored when they were
        // chosen.
        QCOMPARE(stored("monosize"), QString("19"));
        QCOMPARE(stored("allsize"), QString("15"));
    }

    void fontsWithoutMainWindow()
    {
        vgtest::AutoAnswer answer(QMessageBox::Ok, true);
        answer.setHook([](QWidget *w) {
            if (auto *fonts = qobject_cast<QFontDialog *>(w)) {
                QFont f = fonts->currentFont();
                f.setPointSize(13);
                fonts->setCurrentFont(f);
            }
            return false;
        });
        // Without a main window, the default font is applied only to the dialog and is still
        // stored.
        auto dialog = open();
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == "Select &Default Font...") b->click();
        QCOMPARE(dialog->font().pointSize(), 13);
        QCOMPARE(stored("allsize"), QString("13"));
    }
};

VG_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"

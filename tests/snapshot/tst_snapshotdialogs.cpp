// The snapshot viewer's settings dialogs on systems of the bundled engine, driven
// through their widgets by object name: Apply changes the picture, Cancel nothing.
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "snapshot/imageviewer.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <thread>

namespace {

// A walled box with a chunk compute: two objects that draw graphics, and regions.
const QByteArray WALLED_SYSTEM = [] {
    vgtest::LjMelt melt = vgtest::ljMeltCube(4, {},
                                             "region ball sphere 2 2 2 1\n"
                                             "fix wall all wall/reflect xlo EDGE xhi EDGE\n"
                                             "fix move all nve\n"
                                             "compute ch all chunk/atom bin/1d x lower 0.5\n");
    // The wall/reflect fix acts on xlo and xhi, so x is made non-periodic ("f") while y and z stay
    // periodic.
    melt.boundary = "f p p";
    return vgtest::ljMeltInput(melt);
}();

// Declares bond types and per-atom bond room, so this system has molecular topology, which the
// walled melt lacks. It is used where bond colouring by value must be offered.
const char *const BONDED_SYSTEM = "units lj\n"
                                  "atom_style bond\n"
                                  "lattice sc 0.5\n"
                                  "region box block 0 3 0 3 0 3\n"
                                  "create_box 1 box bond/types 1 extra/bond/per/atom 2\n"
                                  "create_atoms 1 box\n"
                                  "mass 1 1.0\n"
                                  "pair_style lj/cut 2.5\n"
                                  "pair_coeff 1 1 1.0 1.0 2.5\n"
                                  "bond_style harmonic\n"
                                  "bond_coeff 1 100.0 1.1\n";

// Looks a widget up by object name anywhere below `parent`. A miss is only warned about and
// returns null, so a test that dereferences the result fails right after the warning names the
// widget.
template <class W>
W *child(QWidget *parent, const char *name)
{
    auto *w = parent->findChild<W *>(QLatin1String(name));
    if (!w) qWarning("no widget named %s", name);
    return w;
}

// Compares the full button text, including the '&' mnemonic marker, so callers pass "&Apply"
// rather than "Apply". The first match wins, and null comes back when none matches.
QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (auto *b : parent->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

// Does nothing beyond child's warning when no line edit of that name exists, so a missing field
// leaves the dialog unchanged.
void setText(QWidget *parent, const char *name, const QString &text)
{
    if (auto *edit = child<QLineEdit>(parent, name)) edit->setText(text);
}

// Opens a dialog through `open`, lets `edit` work on it and ends it with Apply or
// Cancel; the number of dialogs that were shown.
int driveDialog(const std::function<void()> &open, const std::function<void(QDialog *)> &edit, bool apply)
{
    // The hook returns false for widgets that are not dialogs, leaving them alone. It counts every
    // dialog it handles, so a caller can assert that an opener showed nothing (result 0).
    vgtest::AutoAnswer answer;
    int shown = 0;
    answer.setHook([&](QWidget *w) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog) return false;
        ++shown;
        // `edit` runs before the closing button is pressed, so the values Apply reads are the ones
        // `edit` set. Under Cancel they are the values that must be discarded.
        edit(dialog);
        QPushButton *button = buttonWithText(dialog, apply ? "&Apply" : "&Cancel");
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            dialog->reject();
        return true;
    });
    // The hook is installed before `open` runs, so a dialog shown from inside `open` is already
    // answered when it appears.
    open();
    return shown;
}

// Reads the dialog's top-level grid by cell. Returns null if the layout is not a QGridLayout, the
// cell is empty, or the cell's widget is not a label.
QLabel *labelAt(QDialog *dialog, int row, int column)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
    QLayoutItem *item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

// Same cell lookup as labelAt but typed by the caller, so the column checks below also check the
// kind of widget in each cell.
template <class W>
W *cellAt(QDialog *dialog, int row, int column)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
    QLayoutItem *item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? qobject_cast<W *>(item->widget()) : nullptr;
}

} // namespace

class TstSnapshotDialogs : public QObject
{
    Q_OBJECT

    VarnokWrapper w;

    // The argument strings are writable char arrays because open takes non-const char pointers.
    // Output is silenced only while the input runs. A failed QVERIFY2 inside this helper returns
    // only from the helper, so the calling test goes on.
    void openSystem(const QByteArray &input)
    {
        char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
        char *argv[] = {a0, a1, a2};
        w.open(3, argv);
        silenceStdout();
        w.commandsString(QString::fromLatin1(input));
        restoreStdout();
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
    }
    void send(const QString &commands)
    {
        silenceStdout();
        w.commandsString(commands);
        restoreStdout();
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
    }

private Q_SLOTS:
    // Settings are cleared so every dialog starts from defaults rather than values a previous test
    // applied. Each test begins on the walled system.
    void init()
    {
        vgtest::clearSettings();
        openSystem(WALLED_SYSTEM);
    }
    // Tests that switch systems close the engine themselves before openSystem, because opening
    // again is done on the same wrapper.
    void cleanup() { w.close(); }

    // One Apply must take the valid edits, keep the old value wherever an entry is refused, and
    // render exactly once.
    void globalSettingsApply()
    {
        ImageViewer v("in.walls", &w, nullptr);
        const ViewerState before = v.state();
        const int renders = v.renderCount();
        const int shown = driveDialog(
            [&]() { QTest::mouseClick(buttonWithText(&v, "G&lobal"), Qt::LeftButton); },
            [](QDialog *d) {
                QCOMPARE(d->windowTitle(), "VARNOK-GUI - Global image settings");
                QVERIFY(child<QSpinBox>(d, "hrot")->isEnabled()); // a 3d system
                // The second background colour field is editable exactly when the gradient box is
                // checked.
                QCOMPARE(child<QLineEdit>(d, "backColor2")->isEnabled(), child<QCheckBox>(d, "useGradient")->isChecked());
                child<QCheckBox>(d, "showAxes")->setChecked(true);
                child<QRadioButton>(d, "axes_upperright")->setChecked(true);
                setText(d, "axesLength", "0.8");
                // 1.5 is out of range, so after Apply axesOpacity still equals
                // `before.axesOpacity`.
                setText(d, "axesOpacity", "1.5"); // out of range: kept
                setText(d, "boxColor", "navy");
                setText(d, "zoom", "20");         // out of range: kept
                setText(d, "backColor", "nosuchcolour");
                child<QCheckBox>(d, "depthcue")->setChecked(true);
                QVERIFY(child<QLineEdit>(d, "depthcueColor")->isEnabled());
                // The surrounding blanks are trimmed, so the state holds "auto".
                setText(d, "depthcueColor", " auto ");
                setText(d, "depthcueStart", "0.25");
                child<QSpinBox>(d, "ssaoSamples")->setValue(8);
                child<QDoubleSpinBox>(d, "shiny")->setValue(0.5);
                child<QComboBox>(d, "specular")->setCurrentText("narrow");
                // An all-zero up vector is refused as a whole; the comparison below expects upX,
                // upY and upZ all unchanged.
                setText(d, "upX", "0");
                setText(d, "upY", "0");
                setText(d, "upZ", "0");
                auto *theta = child<QSpinBox>(d, "hrot");
                // Setting 360 and stepping up once makes the angle wrap, so the applied hrot is 0
                // (checked below) rather than 361 or a clamped 360.
                theta->setValue(360);
                theta->stepUp(); // wraps
                child<QDoubleSpinBox>(d, "gamma")->setValue(1.5);
            },
            true);
        QCOMPARE(shown, 1);
        const ViewerState &s = v.state();
        QVERIFY(s.showAxes);
        QCOMPARE(s.axesLocation, "upperright");
        QCOMPARE(s.axesLength, 0.8);
        QCOMPARE(s.axesOpacity, before.axesOpacity);
        QCOMPARE(s.boxColor, "navy");
        QCOMPARE(s.zoom, before.zoom);
        QCOMPARE(s.backColor, before.backColor);
        QVERIFY(s.depthcue);
        QCOMPARE(s.depthcueColor, "auto");
        QCOMPARE(s.depthcueStart, "0.25");
        QCOMPARE(s.ssaoSamples, 8);
        QCOMPARE(s.shiny, 0.5);
        QCOMPARE(s.specular, "narrow");
        QCOMPARE(QList<double>({s.upX, s.upY, s.upZ}), QList<double>({before.upX, before.upY, before.upZ}));
        QCOMPARE(s.hrot, 0);
        QCOMPARE(s.gamma, 1.5);
        // The toolbar mirrors the toggles, and one picture shows the result.
        QVERIFY(child<QPushButton>(&v, "axes")->isChecked());
        QVERIFY(child<QPushButton>(&v, "shiny")->isChecked());
        QVERIFY(child<QPushButton>(&v, "depthcue")->isChecked());
        // Exactly one new render follows Apply, not one per changed field.
        QCOMPARE(v.renderCount(), renders + 1);
        // The dump arguments carry location and length together, e.g. " axes upperright 0.8 ".
        QVERIFY2(v.lastDumpArguments().contains(" axes upperright 0.8 "), qPrintable(v.lastDumpArguments()));
        QVERIFY(!v.currentImage().isNull());
    }

    // Every checkbox is flipped, every named line edit set to 0.5 and every double spin box set to
    // 0.35, and then Cancel is pressed.
    void globalSettingsCancel()
    {
        ImageViewer v("in.walls", &w, nullptr);
        const QString args = v.lastDumpArguments();
        const int renders = v.renderCount();
        driveDialog(
            [&]() { v.globalSettings(); },
            [](QDialog *d) {
                for (auto *box : d->findChildren<QCheckBox *>()) box->setChecked(!box->isChecked());
                for (auto *edit : d->findChildren<QLineEdit *>())
                    if (edit->objectName().size()) edit->setText("0.5");
                for (auto *spin : d->findChildren<QDoubleSpinBox *>()) spin->setValue(0.35);
            },
            false);
        QCOMPARE(v.renderCount(), renders);
        // A fresh render after Cancel must produce the very same dump arguments. This shows the
        // state was not changed, not merely that rendering was skipped.
        v.createImage();
        QCOMPARE(v.lastDumpArguments(), args);
    }

    // On a 2d system the rotation angles and the z component of the up vector are disabled, while
    // upY stays editable. Apply must leave hrot as it was.
    void twoDimensionalViewAnglesFixed()
    {
        // The system from init is closed first, because openSystem reuses the same wrapper.
        w.close();
        openSystem("units lj\ndimension 2\nlattice sq 0.8\nregion box block 0 4 0 4 -0.5 0.5\n"
                   "create_box 1 box\ncreate_atoms 1 box\nmass 1 1.0\n");
        ImageViewer v("in.flat", &w, nullptr);
        const int hrot = v.state().hrot;
        driveDialog([&]() { v.globalSettings(); },
                    [](QDialog *d) {
                        QVERIFY(!child<QSpinBox>(d, "hrot")->isEnabled());
                        QVERIFY(!child<QSpinBox>(d, "vrot")->isEnabled());
                        QVERIFY(!child<QLineEdit>(d, "upZ")->isEnabled());
                        QVERIFY(child<QLineEdit>(d, "upY")->isEnabled());
                    },
                    true);
        QCOMPARE(v.state().hrot, hrot);
    }

    // Applies per-atom value colouring, an explicit diameter and automatic bonds on a system
    // without topology, then runs four cut-off entries through repeated dialogs.
    void atomSettingsOnAnAtomicSystem()
    {
        ImageViewer v("in.walls", &w, nullptr);
        QVERIFY(!v.state().customColoring);
        const double bondcut = v.state().bondcut;
        driveDialog([&]() { QTest::mouseClick(buttonWithText(&v, "&Atoms/Bonds"), Qt::LeftButton); },
                    [](QDialog *d) {
                        QCOMPARE(d->windowTitle(), "VARNOK-GUI - Atom and bond settings for images");
                        // No molecular topology: bonds cannot be shown, dynamic bonds can.
                        QVERIFY(!child<QCheckBox>(d, "bonds")->isEnabled());
                        // Without topology the bond colour list holds only two entries.
                        QCOMPARE(child<QComboBox>(d, "bncolor")->count(), 2);
                        QVERIFY(!child<QComboBox>(d, "bmap")->isEnabled());
                        QCOMPARE(child<QComboBox>(d, "bndiam")->currentText(), "type");
                        QVERIFY(!child<QCheckBox>(d, "bodies")->isEnabled());
                        auto *acolor = child<QComboBox>(d, "acolor");
                        QVERIFY(!child<QComboBox>(d, "amap")->isEnabled());
                        // Choosing the per-atom value "vx" is what enables the colour map box;
                        // with the default colouring it was disabled.
                        acolor->setCurrentText("vx");
                        QVERIFY(child<QComboBox>(d, "amap")->isEnabled());
                        QCOMPARE(child<QComboBox>(d, "bcolor")->currentText(), "atom");
                        child<QComboBox>(d, "amap")->setCurrentText("Viridis");
                        child<QComboBox>(d, "adiam")->setCurrentText("1.5");
                        auto *autob = child<QCheckBox>(d, "autobutton");
                        QVERIFY(autob->isEnabled());
                        child<QCheckBox>(d, "vdwbutton")->setChecked(true);
                        // Checking auto-bonds unchecks the vdW button and disables the bond colour
                        // box, so the two sizing modes never stay on together.
                        autob->setChecked(true);
                        QVERIFY(!child<QCheckBox>(d, "vdwbutton")->isChecked());
                        QVERIFY(!child<QComboBox>(d, "bncolor")->isEnabled());
                        // An empty cut-off is refused, so bondcut keeps its starting value
                        // (checked after Apply).
                        setText(d, "cutoff", ""); // refused, never a cut-off of 0
                    },
                    true);
        const ViewerState &s = v.state();
        QVERIFY(s.customColoring);
        QCOMPARE(s.atomColor, "vx");
        QCOMPARE(s.atomColorMap, "Viridis");
        QCOMPARE(s.atomDiameter, "1.5");
        // A typed diameter of 1.5 gives atomSize 0.75, half of it, and the toolbar's atomSize
        // field shows the typed 1.5.
        QCOMPARE(s.atomSize, 0.75);
        QVERIFY(s.autobond);
        QCOMPARE(s.bondcut, bondcut);
        QVERIFY(!s.showBonds);
        QCOMPARE(child<QLineEdit>(&v, "atomSize")->text(), "1.5");
        QVERIFY(!child<QLineEdit>(&v, "atomSize")->isHidden());
        QVERIFY(child<QPushButton>(&v, "autobond")->isChecked());
        // The toolbar shows the unchanged cut-off formatted with six significant digits.
        QCOMPARE(child<QLineEdit>(&v, "bondcut")->text(), QString::number(bondcut, 'g', 6));
        const QString args = v.lastDumpArguments();
        QVERIFY2(args.startsWith(" vx type ") && args.contains(" autobond "), qPrintable(args));
        // Explicit sizes reach the engine per type, scaled like every atom size.
        QVERIFY2(v.lastDumpModifyText().contains("adiam 1 0.375 "), qPrintable(v.lastDumpModifyText()));

        // A cut-off below the floor is refused as well, one beyond the neighbour
        // cut-off is limited to it, a valid one is taken.
        const double cutmax = *static_cast<double *>(w.extractGlobal("neigh_cutmax"));
        // Bounding cutmax between 1.2 and 5.0 keeps the cases below distinct: "5.0" must be
        // clamped down to cutmax, and "1.2" must be accepted as it is.
        QVERIFY(cutmax > 1.2 && cutmax < 5.0);
        // Order matters, because each dialog starts from the previous result. "0.05" (below the
        // floor) and "abc" must still see the original bondcut. If "5.0" ran first, they would
        // keep cutmax instead.
        for (const auto &typedCut : {std::pair<QString, double>{"0.05", bondcut}, {"abc", bondcut}, {"5.0", cutmax},
                                     {"1.2", 1.2}}) {
            driveDialog([&]() { v.atomSettings(); }, [&](QDialog *d) { setText(d, "cutoff", typedCut.first); }, true);
            QCOMPARE(v.state().bondcut, typedCut.second);
        }
    }

    // Cancel after changing colouring, visibility and opacity must cause no render and leave
    // customColoring off. A later render must reproduce the old arguments.
    void atomSettingsCancelKeepsEverything()
    {
        ImageViewer v("in.walls", &w, nullptr);
        const QString args = v.lastDumpArguments();
        const int renders = v.renderCount();
        driveDialog([&]() { v.atomSettings(); },
                    [](QDialog *d) {
                        child<QComboBox>(d, "acolor")->setCurrentText("vx");
                        child<QCheckBox>(d, "atoms")->setChecked(false);
                        setText(d, "aopacity", "0.5");
                    },
                    false);
        QCOMPARE(v.renderCount(), renders);
        QVERIFY(!v.state().customColoring);
        v.createImage();
        QCOMPARE(v.lastDumpArguments(), args);
    }

    // On the bonded system, "engpot" appears in the bond colour list at an index above 0.
    // Selecting it enables the bond map, its range fields and its reverse button, while the atom
    // map stays disabled.
    void bondColourByValueInAMolecularSystem()
    {
        w.close();
        openSystem(BONDED_SYSTEM);
        ImageViewer v("in.bonded", &w, nullptr);
        driveDialog([&]() { v.atomSettings(); },
                    [](QDialog *d) {
                        auto *bncolor = child<QComboBox>(d, "bncolor");
                        QVERIFY(child<QCheckBox>(d, "bonds")->isEnabled());
                        QVERIFY(bncolor->findText("engpot") > 0);
                        QVERIFY(!child<QComboBox>(d, "bmap")->isEnabled());
                        bncolor->setCurrentText("engpot");
                        for (const char *name : {"bmap", "bmapmin", "bmapmax", "brevbutton"})
                            QVERIFY2(child<QWidget>(d, name)->isEnabled(), name);
                        QVERIFY(!child<QComboBox>(d, "amap")->isEnabled());
                        child<QCheckBox>(d, "bonds")->setChecked(true);
                        // "-1e2" is stored as typed. "x" is not a number, so bondMapMax becomes
                        // "auto".
                        setText(d, "bmapmin", "-1e2");
                        setText(d, "bmapmax", "x");
                    },
                    true);
        QCOMPARE(v.state().bondColor, "engpot");
        QCOMPARE(v.state().bondMapMin, "-1e2");
        QCOMPARE(v.state().bondMapMax, "auto");
        QVERIFY(v.state().showBonds);
        QVERIFY2(v.lastDumpArguments().contains("bond"), qPrintable(v.lastDumpArguments()));
        QVERIFY(!v.currentImage().isNull());
    }

    // Graphics records exist for the chunk compute and the wall fix but not for the nve fix. The
    // compute, listed first, gets the first colour, red, and the wall gets green.
    void computeAndFixGraphics()
    {
        ImageViewer v("in.walls", &w, nullptr);
        QVERIFY(child<QPushButton>(&v, "image_styles")->isEnabled());
        // The listing gives the compute first: it is made first.
        QCOMPARE(v.computeGraphics().at("ch")->color, "red");
        QCOMPARE(v.fixGraphics().at("wall")->color, "green");
        QVERIFY(!v.fixGraphics().count("move"));

        const int shown = driveDialog(
            [&]() { QTest::mouseClick(buttonWithText(&v, "&Compute/Fix"), Qt::LeftButton); },
            [](QDialog *d) {
                QCOMPARE(d->windowTitle(), "VARNOK-GUI - Visualize Compute and Fix Graphics Objects");
                // The grid rows are: 2 compute header, 4 compute "ch", 6 fix header, 8 fix "wall".
                // The columns are: 0 ID, 1 style, 2 show, 3 colour style, 4 colour, 5 opacity, 6
                // and 7 flags.
                QCOMPARE(labelAt(d, 2, 0)->text(), "Compute ID:");
                QCOMPARE(labelAt(d, 4, 0)->text(), "ch");
                QCOMPARE(labelAt(d, 6, 0)->text(), "Fix ID:");
                QCOMPARE(labelAt(d, 8, 0)->text(), "wall");
                QCOMPARE(labelAt(d, 8, 1)->text(), "wall/reflect");
                cellAt<QCheckBox>(d, 8, 2)->setChecked(true);
                cellAt<QComboBox>(d, 8, 3)->setCurrentIndex(2);
                cellAt<QLineEdit>(d, 8, 4)->setText("navy");
                // Opacity 1.5 is refused and stays 1.0. "abc" for flag1 is read as 0. The
                // compute's unknown colour is refused, so "ch" stays red.
                cellAt<QLineEdit>(d, 8, 5)->setText("1.5"); // refused
                cellAt<QLineEdit>(d, 8, 6)->setText("abc"); // not a number: 0
                cellAt<QLineEdit>(d, 8, 7)->setText("0.3");
                cellAt<QLineEdit>(d, 4, 4)->setText("nosuchcolour"); // refused
            },
            true);
        QCOMPARE(shown, 1);
        const ImageInfo *wall = v.fixGraphics().at("wall");
        QVERIFY(wall->show);
        QCOMPARE(wall->colorStyle, 2);
        QCOMPARE(wall->color, "navy");
        QCOMPARE(wall->opacity, 1.0);
        QCOMPARE(wall->flag1, 0.0);
        QCOMPARE(wall->flag2, 0.3);
        QCOMPARE(v.computeGraphics().at("ch")->color, "red");
        // Colour-style index 2 shows up in the dump as "fix wall const".
        QVERIFY2(v.lastDumpArguments().contains("fix wall const"), qPrintable(v.lastDumpArguments()));
        QVERIFY(!v.currentImage().isNull());

        // Cancel keeps every record as it was.
        driveDialog([&]() { v.fixSettings(); }, [](QDialog *d) { cellAt<QCheckBox>(d, 8, 2)->setChecked(false); },
                    false);
        QVERIFY(v.fixGraphics().at("wall")->show);

        // A vanished compute is dropped; defined again it starts afresh, and the wall
        // keeps the user's settings.
        send("uncompute ch\n");
        v.updateFixes();
        QVERIFY(!v.computeGraphics().count("ch"));
        driveDialog([&]() { v.fixSettings(); },
                    [](QDialog *d) {
                        QCOMPARE(labelAt(d, 2, 0)->text(), "Fix ID:");
                        QCOMPARE(labelAt(d, 4, 0)->text(), "wall");
                    },
                    false);
        // Redefining the ID creates a fresh record with default colour, opacity and show, while
        // the wall keeps "navy".
        send("compute ch all chunk/atom bin/1d y lower 0.5\n");
        v.updateFixes();
        const ImageInfo *ch = v.computeGraphics().at("ch");
        QVERIFY(!ch->show);
        QCOMPARE(ch->color, "red");
        QCOMPARE(ch->opacity, 1.0);
        QCOMPARE(v.fixGraphics().at("wall")->color, "navy");

        // With neither compute nor fix graphics left, the button is disabled and the opener shows
        // no dialog (count 0).
        send("uncompute ch\nunfix wall\n");
        v.updateFixes();
        QVERIFY(!child<QPushButton>(&v, "image_styles")->isEnabled());
        QCOMPARE(driveDialog([&]() { v.fixSettings(); }, [](QDialog *) {}, true), 0);
    }

    // A listing larger than the capture pipe holds arrives whole.
    void longListing()
    {
        // Builds 1500 ke/atom compute lines and appends one more wall fix. The test expects
        // exactly two fix records, "wall" and "zwall", however long the listing.
        QString many;
        for (int i = 0; i < 1500; ++i) many += QString("compute ke%1 all ke/atom\n").arg(i);
        send(many + "fix zwall all wall/reflect xlo EDGE\n");
        ImageViewer v("in.walls", &w, nullptr);
        QVERIFY(v.fixGraphics().count("zwall"));
        QCOMPARE(v.fixGraphics().size(), size_t(2));
    }

    // Three regions get colours red, green and blue. The dialog orders rows by name bytes, so
    // "ball" is in the first data row (4). Its columns are: 1 show, 2 style, 3 colour, 4 diameter,
    // 5 points, 6 opacity.
    void regionGraphics()
    {
        send("region corner block 0 1 0 1 0 1\n");
        ImageViewer v("in.walls", &w, nullptr);
        QVERIFY(child<QPushButton>(&v, "regions")->isEnabled());
        QCOMPARE(v.regionGraphics().at("box")->color, "red");
        QCOMPARE(v.regionGraphics().at("ball")->color, "green");
        QCOMPARE(v.regionGraphics().at("corner")->color, "blue");

        driveDialog([&]() { QTest::mouseClick(buttonWithText(&v, "&Regions"), Qt::LeftButton); },
                    [](QDialog *d) {
                        QCOMPARE(d->windowTitle(), "VARNOK-GUI - Visualize Regions");
                        QCOMPARE(labelAt(d, 4, 0)->text(), "ball"); // byte order
                        cellAt<QCheckBox>(d, 4, 1)->setChecked(true);
                        cellAt<QComboBox>(d, 4, 2)->setCurrentIndex(3);
                        cellAt<QLineEdit>(d, 4, 3)->setText("navy");
                        // A diameter of 0 is refused, so ball keeps 0.2. The 1000000 points are
                        // accepted, while 50 in row 6 is refused, leaving corner at 100000.
                        cellAt<QLineEdit>(d, 4, 4)->setText("0");    // refused
                        cellAt<QLineEdit>(d, 4, 5)->setText("1000000");
                        cellAt<QLineEdit>(d, 4, 6)->setText("0.25");
                        cellAt<QLineEdit>(d, 6, 5)->setText("50");   // refused
                    },
                    true);
        const RegionInfo *ball = v.regionGraphics().at("ball");
        QVERIFY(ball->show);
        QCOMPARE(ball->style, 3);
        QCOMPARE(ball->color, "navy");
        QCOMPARE(ball->diameter, 0.2);
        QCOMPARE(ball->npoints, 1000000);
        QCOMPARE(ball->opacity, 0.25);
        QCOMPARE(v.regionGraphics().at("corner")->npoints, 100000);
        QVERIFY2(v.lastDumpArguments().contains("region ball navy points"), qPrintable(v.lastDumpArguments()));

        driveDialog([&]() { v.regionSettings(); }, [](QDialog *d) { cellAt<QCheckBox>(d, 4, 1)->setChecked(false); },
                    false);
        QVERIFY(v.regionGraphics().at("ball")->show);

        // Deleted and defined again between two updates: the record and its settings stay.
        send("region ball delete\nregion ball sphere 1 1 1 1\n");
        v.updateRegions();
        QVERIFY(v.regionGraphics().at("ball")->show);
        send("region ball delete\n");
        v.updateRegions();
        QVERIFY(!v.regionGraphics().count("ball"));
        // Once every region is gone the toolbar button is disabled, and regionSettings shows
        // nothing.
        send("region box delete\nregion corner delete\n");
        v.updateRegions();
        QVERIFY(!child<QPushButton>(&v, "regions")->isEnabled());
        QCOMPARE(driveDialog([&]() { v.regionSettings(); }, [](QDialog *) {}, true), 0);
    }
    // While a run owns the engine no dialog opens and the records stay as they are.
    void noDialogDuringARun()
    {
        // Starts a very long run on a worker thread, waits until the wrapper reports running, then
        // calls every opener and both updates.
        ImageViewer v("in.walls", &w, nullptr);
        const ImageInfo *wall = v.fixGraphics().at("wall");
        std::thread worker([this]() {
            silenceStdout();
            w.commandsString("run 100000000\n");
            restoreStdout();
        });
        QTRY_VERIFY(w.isRunning());
        int shown = 0;
        for (void (ImageViewer::*open)() : {&ImageViewer::globalSettings, &ImageViewer::atomSettings,
                                            &ImageViewer::fixSettings, &ImageViewer::regionSettings})
            shown += driveDialog([&]() { (v.*open)(); }, [](QDialog *) {}, true);
        v.updateFixes();
        v.updateRegions();
        // Captured before forceTimeout ends the run, so the check proves the run was still going
        // through all the calls above.
        const bool stillRunning = w.isRunning();
        w.forceTimeout();
        // Joined before any QVERIFY. A failing check returns early, and destroying a
        // still-joinable std::thread would terminate the program.
        worker.join();
        QVERIFY(stillRunning);
        QCOMPARE(shown, 0);
        // The wall record is the same object as before the run. The region count stays 2, so the
        // updates changed nothing while the engine was busy.
        QCOMPARE(v.fixGraphics().at("wall"), wall);
        QCOMPARE(v.regionGraphics().size(), size_t(2));
    }
};

VG_TEST_MAIN(TstSnapshotDialogs)
#include "tst_snapshotdialogs.moc"

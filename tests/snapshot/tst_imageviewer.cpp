// The viewer window on systems of the bundled engine: the first picture, controls
// that change it, coalesced renders, engine errors, refusal during a run, the copied
// command, help addresses, the per-atom list and the atom dialog couplings.
#include "core/constants.h"
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "snapshot/atomsettingsdialog.h"
#include "snapshot/imageviewer.h"
#include "snapshot/rendercycle.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <thread>

namespace {

const QByteArray LJ_SYSTEM = vgtest::ljMeltInput(
    vgtest::ljMeltCube(4, {}, "region corner block 0 2 0 2 0 2\ngroup corner region corner\n"));

// Looks the button up by object name. QVERIFY2 returns from this helper when no button matches, so
// the click is skipped and the failure is reported with the name as its message.
void click(ImageViewer &v, const char *name)
{
    auto *button = v.findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Returns the first push button whose tooltip matches the whole text exactly, in findChildren
// order. It returns nullptr when none matches, and callers that pass the result straight to
// mouseClick do not check for that.
QPushButton *buttonWithTip(ImageViewer &v, const QString &tip)
{
    for (auto *b : v.findChildren<QPushButton *>())
        if (b->toolTip() == tip) return b;
    return nullptr;
}

} // namespace

// Every slot shares the one engine wrapper `w`: init opens it on a fresh system and cleanup closes
// it, so each test starts from the same engine state.
class TstImageViewer : public QObject
{
    Q_OBJECT

    VarnokWrapper w;

    // The default input is the 4-cell melt with a "corner" group; tests that need other atoms
    // close `w` and call this again with their own input.
    void openSystem(const QByteArray &input = LJ_SYSTEM)
    {
        char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
        char *argv[] = {a0, a1, a2};
        // The argument count of 3 must match the three entries of argv, which ask for no log file.
        w.open(3, argv);
        // Engine output printed while the input runs is muted, then restored before the error
        // check.
        silenceStdout();
        w.commandsString(QString::fromLatin1(input));
        restoreStdout();
        // A failed QVERIFY2 here only returns from this helper; the calling slot goes on against
        // whatever system was loaded.
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
    }

private Q_SLOTS:
    void init()
    {
        // Saved settings are cleared before every slot, because some tests write snapshot settings
        // that the next viewer would otherwise read back.
        vgtest::clearSettings();
        openSystem();
    }
    void cleanup() { w.close(); }

    void firstPicture()
    {
        QString folder;
        {
            // The path only supplies the file name shown in the title; the picture comes from the
            // system already loaded in `w`.
            ImageViewer v("/some/where/in.melt", &w, nullptr);
            QCOMPARE(v.windowTitle(), "VARNOK-GUI - Image Viewer - in.melt");
            QCOMPARE(v.currentImage().size(), QSize(600, 600));
            // The constructor draws the first picture itself, so one render has already happened
            // before any event processing.
            QCOMPARE(v.renderCount(), 1);
            auto *groups = v.findChild<QComboBox *>("group");
            QCOMPARE(groups->itemText(0), "all");
            // The group list holds exactly one entry per group the engine knows, with "all" first.
            QCOMPARE(groups->count(), w.idCount("group"));
            QCOMPARE(v.findChild<QComboBox *>("molecule")->count(), 1);
            QCOMPARE(v.findChild<QLineEdit *>("atomSize")->text(), "3.36"); // twice xlattice
            QVERIFY(v.findChild<QPushButton *>("autobond")->isEnabled());

            // The pictures go into a folder only this user can enter, and none stays.
            folder = v.renderFolder();
            QVERIFY(QFileInfo(folder).isDir());
            QVERIFY(!folder.startsWith(QDir::currentPath() + "/"));
            // Masking with every group and other bit must leave no permission, so only the owner
            // can enter the folder.
            QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
                     QFile::Permissions());
            // The render has already happened, yet no file, hidden or not, is left behind.
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
            // Zero dump ids shows the dump used for the picture is not left defined in the engine.
            QCOMPARE(w.idCount("dump"), 0);
        }
        // The folder is checked only after the inner block ends, so it is the viewer's destructor
        // that removes it.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void unsavedBufferRendersToo()
    {
        ImageViewer v(QString(), &w, nullptr);
        // An empty file name still gives a picture, made in the same kind of empty folder.
        QVERIFY(!v.currentImage().isNull());
        QCOMPARE(QDir(v.renderFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void absurdSettingsAreKeptInRange()
    {
        QSettings settings;
        settings.setValue("snapshot/xsize", "5");
        settings.setValue("snapshot/ysize", "-3");
        settings.setValue("snapshot/zoom", "1e300");
        // Values the engine would refuse on every render.
        settings.setValue("snapshot/boxdiam", "1e308");
        settings.setValue("snapshot/autobond", true);
        settings.setValue("snapshot/bondcut", "-1e308");
        settings.setValue("snapshot/backcolor", "nosuchcolour");
        settings.setValue("snapshot/boxcolor", "nosuchcolour");
        settings.setValue("snapshot/bondcolor", "nosuchcolour");
        vgtest::AutoAnswer messages; // a render error would show one
        ImageViewer v("in.melt", &w, nullptr);
        // A width of 5 is raised to 100. The height of -3 also ends at 100, since the image is 100
        // × 100.
        QCOMPARE(v.findChild<QSpinBox *>("xsize")->value(), 100);
        QCOMPARE(v.currentImage().size(), QSize(100, 100));
        // A zoom of 1e300 is brought down to 10.
        QCOMPARE(v.state().zoom, 10.0);
        // No message box means the engine accepted every render, so the out-of-range box diameter,
        // bond cut-off and unknown colours were all replaced before being sent.
        QCOMPARE(messages.count(), 0);
        // Autobond itself is still honoured even though its cut-off was not usable.
        QVERIFY2(v.lastDumpArguments().contains(" autobond "), qPrintable(v.lastDumpArguments()));
    }

    // Sides each within their range may together be more pixels than the engine
    // draws or the viewer reads back; the pair is scaled down so that the picture is
    // still made and shown.
    void largestSizesStillDraw()
    {
        QSettings settings;
        settings.setValue("snapshot/xsize", 10000);
        settings.setValue("snapshot/ysize", 10000);
        vgtest::AutoAnswer messages; // a render error would show one
        ImageViewer v("in.melt", &w, nullptr);
        QCOMPARE(messages.count(), 0);
        // Both sides are scaled by the same factor, keeping 10000 × 10000 square. 5792 × 5792 is
        // about 33.5 million pixels.
        QCOMPARE(v.currentImage().size(), QSize(5792, 5792));
        QCOMPARE(v.findChild<QSpinBox *>("xsize")->value(), 5792);
        QCOMPARE(v.findChild<QSpinBox *>("ysize")->value(), 5792);

        // Typing the largest width keeps the pair drawable, with its aspect ratio.
        auto *height = v.findChild<QSpinBox *>("ysize");
        // The height is made 4000 first, so the later width change has a 10000 : 4000 = 2.5 ratio
        // to keep.
        height->setValue(4000);
        // setValue alone does not apply the size; the viewer reacts to editingFinished, which is
        // emitted here by hand.
        emit height->editingFinished();
        auto *width = v.findChild<QSpinBox *>("xsize");
        width->setValue(10000);
        emit width->editingFinished();
        // The result 9158 × 3663 keeps the 2.5 ratio and comes to about 33.5 million pixels, close
        // to the 5792 × 5792 total.
        QCOMPARE(width->value(), 9158);
        QCOMPARE(height->value(), 3663);
    }

    // Clicks that arrive before the render has started are served by one render.
    void zoomClicksCoalesce()
    {
        ImageViewer v("in.melt", &w, nullptr);
        auto *zoomIn = buttonWithTip(v, "Zoom in by 10 percent");
        QVERIFY(zoomIn);
        for (int i = 0; i < 5; ++i) QTest::mouseClick(zoomIn, Qt::LeftButton);
        // The clicks only queue a render, so the count is still the constructor's single render.
        QCOMPARE(v.renderCount(), 1);
        QTRY_COMPARE(v.renderCount(), 2);
        // Further event processing adds no third render, which shows the five clicks were served
        // by one.
        QCoreApplication::processEvents();
        QCOMPARE(v.renderCount(), 2);
        // Each click multiplies the zoom by 1.1; five give 1.1^5 = 1.61051, the value checked in
        // the sent arguments.
        QCOMPARE(v.state().zoom, std::pow(1.1, 5));
        QVERIFY2(v.lastDumpArguments().contains(" zoom 1.61051"), qPrintable(v.lastDumpArguments()));
    }

    void controlsChangeThePicture()
    {
        ImageViewer v("in.melt", &w, nullptr);
        const QImage first = v.currentImage();
        QTest::mouseClick(buttonWithTip(v, "Rotate up by 10 degrees"), Qt::LeftButton);
        QTRY_COMPARE(v.renderCount(), 2);
        // After one "rotate up" step, the first view angle in the dump arguments is 70.
        QVERIFY(v.lastDumpArguments().contains(" view 70 30"));
        QVERIFY(v.currentImage() != first);

        click(v, "axes");
        QTRY_COMPARE(v.renderCount(), 3);
        QVERIFY(v.state().showAxes);
        QVERIFY(v.findChild<QPushButton *>("axes")->isChecked());
        QVERIFY(v.lastDumpArguments().contains(" axes yes"));

        auto *width = v.findChild<QSpinBox *>("xsize");
        width->setValue(320);
        emit width->editingFinished();
        QTRY_COMPARE(v.renderCount(), 4);
        // Only the width changes; the height keeps its default of 600.
        QCOMPARE(v.currentImage().size(), QSize(320, 600));

        // VDW style switches dynamic bonds off and disables the cut-off.
        click(v, "autobond");
        QVERIFY(v.state().autobond);
        // The bond cut-off field is enabled only while dynamic bonds are on.
        QVERIFY(v.findChild<QLineEdit *>("bondcut")->isEnabled());
        click(v, "vdw");
        QVERIFY(!v.state().autobond);
        // The VDW style also sets the atom scale to 1.6.
        QCOMPARE(v.state().atomScale, 1.6);
        QVERIFY(!v.findChild<QPushButton *>("autobond")->isChecked());
        QVERIFY(!v.findChild<QLineEdit *>("bondcut")->isEnabled());
        // The autobond and vdw clicks come before the event loop runs, so one render, the fifth,
        // serves both.
        QTRY_COMPARE(v.renderCount(), 5);
    }

    void bondCutoffFollowsTheNeighbourCutoff()
    {
        ImageViewer v("in.melt", &w, nullptr);
        click(v, "autobond");
        auto *cut = v.findChild<QLineEdit *>("bondcut");
        // A 5.0 cut-off is reduced to the engine's neighbour cut-off, and the field then shows
        // that value with 6 significant digits.
        cut->setText("5.0");
        emit cut->editingFinished();
        // extractGlobal returns an untyped pointer, which is read here as a double.
        const double cutmax = *static_cast<double *>(w.extractGlobal("neigh_cutmax"));
        QCOMPARE(v.state().bondcut, cutmax);
        QCOMPARE(cut->text(), QString::number(cutmax, 'g', 6));
        cut->setText("0.05");
        emit cut->editingFinished();
        // A very small value also leaves the stored cut-off at cutmax.
        QCOMPARE(v.state().bondcut, cutmax);
        QTRY_VERIFY(v.lastDumpArguments().contains(" autobond "));
    }

    void recentringOnTheChosenGroup()
    {
        ImageViewer v("in.melt", &w, nullptr);
        // Choosing a group queues a render by itself, before any recentring.
        selectComboItem(v.findChild<QComboBox *>("group"), "corner");
        QTRY_COMPARE(v.renderCount(), 2);
        QCOMPARE(v.currentGroup(), "corner");
        QTest::mouseClick(buttonWithTip(v, "Recenter on group"), Qt::LeftButton);
        QTRY_COMPARE(v.renderCount(), 3);
        // Atoms of the corner cells sit at 0 .. 1.5 cells of a 4-cell box (and the
        // periodic images at the far faces are not in the region).
        QVERIFY(v.state().centerX > 0.1 && v.state().centerX < 0.3);
        QVERIFY(v.lastDumpArguments().contains(" center s "));
    }

    void engineErrorIsShownAndTheViewerStaysUsable()
    {
        // The engine refuses every picture until told otherwise (settings no longer
        // carry a name it refuses: they give the default).
        struct RefusingEngine : RenderEngine {
            using RenderEngine::RenderEngine;
            bool refuse = true;
            // While refuse is set, the override reports a fixed error naming an unknown colour;
            // otherwise it passes the real message through.
            QString lastErrorMessage() override
            {
                const QString real = RenderEngine::lastErrorMessage();
                return refuse ? QStringLiteral("ERROR: Illegal dump_modify command: unknown color nosuchcolour") : real;
            }
        };
        ImageViewer v("in.melt", &w, nullptr);
        // A raw pointer is kept so the test can clear refuse after the viewer has taken ownership
        // through the unique_ptr.
        auto *refusing = new RefusingEngine(&w);
        v.setRenderEngine(std::unique_ptr<RenderEngine>(refusing));
        vgtest::AutoAnswer answer;
        v.doZoomIn();
        // The zoom only queues the render, so QTRY waits for it to run and raise the error box.
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].title, "Image Viewer File Creation Error");
        QCOMPARE(answer.seen[0].text, "VARNOK failed to create the image:");
        QVERIFY(answer.seen[0].informative.contains("nosuchcolour"));
        // Even a failed render leaves no dump in the engine and no file in the folder.
        QCOMPARE(w.idCount("dump"), 0);
        QCOMPARE(QDir(v.renderFolder()).entryList(QDir::Files), QStringList());

        refusing->refuse = false;
        // With refuse off, resetView draws at once: the size is checked without waiting, and no
        // second error box appears.
        v.resetView();
        QCOMPARE(v.currentImage().size(), QSize(600, 600));
        QCOMPARE(answer.count(), 1);
    }

    void nothingIsSentDuringARun()
    {
        ImageViewer v("in.melt", &w, nullptr);
        const QString args = v.lastDumpArguments();
        // The worker starts a very long run on its own thread so the GUI thread can act while the
        // engine is busy.
        std::thread worker([this]() {
            silenceStdout();
            w.commandsString("fix 1 all nve\nrun 100000000\n");
            restoreStdout();
        });
        QTRY_VERIFY(w.isRunning());
        // createImage, zoom and recenter are all attempted mid-run; processEvents then lets any
        // queued render fire.
        v.createImage();
        QTest::mouseClick(buttonWithTip(v, "Zoom in by 10 percent"), Qt::LeftButton);
        QTest::mouseClick(buttonWithTip(v, "Recenter on group"), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The running state is read before forceTimeout ends the run, so it reflects the engine
        // while the attempts were made.
        const bool stillRunning = w.isRunning();
        w.forceTimeout();
        worker.join();
        // The checks come after join, because a failed check returns from the slot, and destroying
        // a still-joinable std::thread calls std::terminate.
        QVERIFY(stillRunning);
        QCOMPARE(v.renderCount(), 1);
        QCOMPARE(v.lastDumpArguments(), args);
        // centerX still at 0.5 shows the recenter click was not applied.
        QCOMPARE(v.state().centerX, 0.5);
    }

    void copiedCommand()
    {
        ImageViewer v("in.melt", &w, nullptr);
        v.cmdToClipboard();
        // The file pattern follows the engine's image support: png first, then jpeg, and ppm
        // otherwise.
        const QString file = w.configHasPngSupport()    ? "myimage-*.png"
                             : w.configHasJpegSupport() ? "myimage-*.jpg"
                                                        : "myimage-*.ppm";
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "dump viz all image 100 " + file + v.lastDumpArguments() + "\ndump_modify viz pad 9" +
                     v.lastDumpModifyText() + "\n");

        // copy puts the picture itself, not the command, on the clipboard.
        v.copy();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(600, 600));
    }

    void helpAddresses()
    {
        vgtest::UrlRecorder recorder;
        ImageViewer v("in.melt", &w, nullptr);
        // The toolbar's help button is named after its page and opens it without an anchor.
        click(v, "visualization.html");
        QPushButton fixPage;
        fixPage.setObjectName("fix_wall_reflect.html");
        // getHelp builds the address from the name of whichever button sends the signal, so a
        // stand-alone button named after another page works too.
        connect(&fixPage, &QPushButton::released, &v, &ImageViewer::getHelp);
        QTest::mouseClick(&fixPage, Qt::LeftButton);
        QCOMPARE(recorder.urls.size(), 2);
        QVERIFY(recorder.urls[0].toString().endsWith("/visualization.html"));
        // Pages other than visualization.html get the #dump-image-info anchor under DOCS_URL.
        QCOMPARE(recorder.urls[1].toString(), Cfg::DOCS_URL + "/fix_wall_reflect.html#dump-image-info");
    }

    void peratomPropertiesOfTheSystem()
    {
        // The default system is closed, then a 2-cell system with charges, a per-atom variable and
        // computes is loaded.
        w.close();
        openSystem(vgtest::ljMeltInput(
            vgtest::ljMeltCube(2, {},
                               "variable ek atom vx*vx\ncompute ke all ke/atom\n"
                               "compute pos all property/atom x y z\ncompute t all temp\n",
                               "charge")));
        ImageViewer v("in.charge", &w, nullptr);
        v.updatePeratom();
        // The per-atom list holds type, the charge, the per-atom variable and computes with vector
        // columns expanded to c_pos[1] to c_pos[3], then the standard fields. The global
        // temperature compute t is left out.
        QCOMPARE(v.peratomPropertyNames(),
                 QStringList({"type", "q", "v_ek", "c_ke", "c_pos[1]", "c_pos[2]", "c_pos[3]", "id",
                              "mass", "x", "y", "z", "vx", "vy", "vz", "fx", "fy", "fz"}));
        QVERIFY(!w.hasError());
    }

    void atomDialogCouplings()
    {
        ImageViewer v("in.melt", &w, nullptr);
        // acolorSync and vdwbondSync are driven here by a bare dialog whose widgets carry the
        // object names they look for.
        QDialog dialog;
        auto combo = [&dialog](const char *name, const QStringList &items) {
            auto *c = new QComboBox(&dialog);
            c->setObjectName(name);
            c->addItems(items);
            return c;
        };
        auto *acolor = combo("acolor", {"type", "element", "q"});
        auto *amap = combo("amap", {"BWR"});
        const QList<QComboBox *> others{combo("bcolor", {"type", "atom", "index"}), combo("ecolor", {"type", "atom"}),
                                          combo("lcolor", {"type", "atom"}), combo("tcolor", {"type", "atom"})};
        for (QComboBox *c : QList<QComboBox *>{acolor} + others)
            connect(c, &QComboBox::currentIndexChanged, &v, &ImageViewer::acolorSync);
        auto *arev = new QCheckBox(&dialog);
        arev->setObjectName("arevbutton");

        selectComboItem(acolor, "q");
        // A per-atom property such as q enables the colour map and reverse controls and switches
        // every other colour choice to "atom".
        QVERIFY(amap->isEnabled() && arev->isEnabled());
        for (QComboBox *c : others) QCOMPARE(c->currentText(), "atom");
        selectComboItem(acolor, "type");
        // Going back to type disables the map but leaves the other choices at "atom".
        QVERIFY(!amap->isEnabled());
        QCOMPARE(others[0]->currentText(), "atom");
        selectComboItem(acolor, "q");
        selectComboItem(others[0], "index");
        // Choosing "index" for bonds puts the atom colour back to "type".
        QCOMPARE(acolor->currentText(), "type");

        auto *vdw = new QCheckBox(&dialog);
        vdw->setObjectName("vdwbutton");
        auto *autob = new QCheckBox(&dialog);
        autob->setObjectName("autobutton");
        auto *bncolor = combo("bncolor", {});
        rebuildBondColorChoices(bncolor, true);
        // With true, the choices are 2 + 1 + 14 = 17 entries.
        QCOMPARE(bncolor->count(), 2 + 1 + 14);
        selectComboItem(bncolor, "engpot");
        for (QCheckBox *c : {vdw, autob}) connect(c, &QCheckBox::stateChanged, &v, &ImageViewer::vdwbondSync);
        vdw->setChecked(true);
        autob->setChecked(true);
        // Turning on dynamic bonds turns VDW style off again.
        QVERIFY(!vdw->isChecked());
        // No molecular topology: dynamic bonds are coloured by atom only.
        QCOMPARE(bncolor->currentText(), "atom");
        QVERIFY(!bncolor->isEnabled());
        autob->setChecked(false);
        // Turning dynamic bonds off re-enables the bond colour choice, with only the 2 base
        // entries left.
        QVERIFY(bncolor->isEnabled());
        QCOMPARE(bncolor->count(), 2);
    }

    void atomSizeEditShownOnlyForExplicitSizes()
    {
        ImageViewer v("in.melt", &w, nullptr);
        // Pair diameters are known for lj/cut: the size comes from sigma.
        QVERIFY(v.state().hasPairDiameters);
        QVERIFY(v.findChild<QLineEdit *>("atomSize")->isHidden());
        // pair_style zero provides no diameters, so the next createImage shows the atom size
        // field.
        w.commandsString("pair_style zero 2.5\npair_coeff * *\n");
        v.createImage();
        QVERIFY(!v.state().hasPairDiameters);
        QVERIFY(!v.findChild<QLineEdit *>("atomSize")->isHidden());
        QVERIFY(!v.findChild<QLabel *>("AtomLabel")->isHidden());
        // The shown field sizes the picture: a typed diameter of 3 is a radius of 1.5,
        // scaled like every atom size.
        auto *field = v.findChild<QLineEdit *>("atomSize");
        field->setText("3.0");
        emit field->editingFinished();
        QTRY_VERIFY2(v.lastDumpModifyText().contains("adiam 1 0.75 "), qPrintable(v.lastDumpModifyText()));
    }

    // The toolbar's atom size field is there exactly when it sizes the atoms, and then
    // every typed size is sent and changes the picture, 2.00 (a radius of 1) included.
    void atomSizeFieldSizesThePicture_data()
    {
        // Each row gives units, type 1 mass and pair style, plus whether the atom size field
        // should be shown and enabled.
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("mass");
        QTest::addColumn<QString>("pair");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("lj, pair diameters") << "lj"
                                            << "1.0"
                                            << "lj/cut 2.5\npair_coeff * * 1.0 1.0" << false;
        QTest::newRow("lj, no diameters") << "lj"
                                          << "1.0"
                                          << "zero 2.5\npair_coeff * *" << true;
        // A mass of 12.011 under real units lets an element be matched, so the field stays hidden.
        QTest::newRow("real, element matched") << "real"
                                               << "12.011"
                                               << "zero 8.0\npair_coeff * *" << false;
        // A mass of 300 matches no element, and pair_style zero gives no diameters.
        QTest::newRow("metal, no element, no diameters") << "metal"
                                                         << "300.0"
                                                         << "zero 8.0\npair_coeff * *" << true;
        // Pair diameters are enough to hide the field even when no element matches.
        QTest::newRow("real, no element, pair diameters")
            << "real"
            << "300.0"
            << "lj/cut 8.0\npair_coeff * * 0.1 3.0" << false;
    }
    void atomSizeFieldSizesThePicture()
    {
        QFETCH(QString, units);
        QFETCH(QString, mass);
        QFETCH(QString, pair);
        QFETCH(bool, enabled);
        w.close();
        // LJ units use a reduced density of 0.8442 for the lattice; the other units use a lattice
        // constant of 4.0.
        const QString lattice = units == "lj" ? "0.8442" : "4.0";
        openSystem(qPrintable(
            "units " + units + "\nlattice fcc " + lattice
            + "\nregion box block 0 2 0 2 0 2\ncreate_box 1 box\ncreate_atoms 1 box\nmass 1 " + mass
            + "\npair_style " + pair + "\n"));
        vgtest::AutoAnswer messages;
        ImageViewer v("in.size", &w, nullptr);
        auto *field = v.findChild<QLineEdit *>("atomSize");
        QCOMPARE(field->isEnabled(), enabled);
        QCOMPARE(field->isHidden(), !enabled);
        QCOMPARE(v.findChild<QLabel *>("AtomLabel")->isHidden(), !enabled);
        // Rows without the field end here, since there is no size to type.
        if (!enabled) return;
        QList<QImage> pictures;
        for (const QString typed : {"2.00", "4.00"}) {
            field->setText(typed);
            emit field->editingFinished();
            // A typed diameter d is a radius d/2, scaled like every atom size (0.5).
            const QString sent = "adiam 1 " + QString::number(typed.toDouble() / 4) + " ";
            QTRY_VERIFY2(v.lastDumpModifyText().contains(sent), qPrintable(v.lastDumpModifyText()));
            pictures << v.currentImage();
        }
        // Different pictures show each typed size reached the drawing, 2.00 included.
        QVERIFY(pictures[0] != pictures[1]);
        QCOMPARE(messages.count(), 0);
    }
};

VG_TEST_MAIN(TstImageViewer)
#include "tst_imageviewer.moc"

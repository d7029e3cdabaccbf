// The snapshot viewer's window-free rules: settings reading with damaged values,
// zoom and rotation steps, the bond cut-off, the copied command, help addresses,
// the per-atom property list, the retry decision and the safe file name.
#include "core/constants.h"
#include "snapshot/rendercycle.h"
#include "snapshot/viewerstate.h"
#include "testsupport.h"

#include <QSettings>
#include <QtTest>

#include <cmath>

namespace {

// Every field a Reset View sets, by name.
QVariantMap resetFields(const ViewerState &s)
{
    // Type colours are entered only as their count, so two states compare equal when their lists
    // have the same length even if the colours differ; every other field is compared by value.
    return {{"xsize", s.xsize},
            {"ysize", s.ysize},
            {"hrot", s.hrot},
            {"vrot", s.vrot},
            {"zoom", s.zoom},
            {"centerX", s.centerX},
            {"centerY", s.centerY},
            {"centerZ", s.centerZ},
            {"centerDynamic", s.centerDynamic},
            {"upX", s.upX},
            {"upY", s.upY},
            {"upZ", s.upZ},
            {"bodyStyle", s.bodyStyle},
            {"ellipsoidStyle", s.ellipsoidStyle},
            {"ellipsoidRefine", s.ellipsoidRefine},
            {"triStyle", s.triStyle},
            {"bodySize", s.bodySize},
            {"ellipsoidSize", s.ellipsoidSize},
            {"lineWidth", s.lineWidth},
            {"triSize", s.triSize},
            {"bodyColor", s.bodyColor},
            {"ellipsoidColor", s.ellipsoidColor},
            {"lineColor", s.lineColor},
            {"triColor", s.triColor},
            {"showBodies", s.showBodies},
            {"showEllipsoids", s.showEllipsoids},
            {"showLines", s.showLines},
            {"showTris", s.showTris},
            {"atomScale", s.atomScale},
            {"shiny", s.shiny},
            {"bondcut", s.bondcut},
            {"atomOpacity", s.atomOpacity},
            {"bondOpacity", s.bondOpacity},
            {"atomColor", s.atomColor},
            {"atomDiameter", s.atomDiameter},
            {"atomColorMap", s.atomColorMap},
            {"atomMapMin", s.atomMapMin},
            {"atomMapMax", s.atomMapMax},
            {"atomMapReverse", s.atomMapReverse},
            {"bondColorMap", s.bondColorMap},
            {"bondMapMin", s.bondMapMin},
            {"bondMapMax", s.bondMapMax},
            {"bondMapReverse", s.bondMapReverse},
            {"bondColor", s.bondColor},
            {"bondDiameter", s.bondDiameter},
            {"customColoring", s.customColoring},
            {"showAtoms", s.showAtoms},
            {"showBonds", s.showBonds},
            {"autobond", s.autobond},
            {"showBox", s.showBox},
            {"boxDiameter", s.boxDiameter},
            {"boxColor", s.boxColor},
            {"boxOpacity", s.boxOpacity},
            {"showSubbox", s.showSubbox},
            {"subboxDiameter", s.subboxDiameter},
            {"showAxes", s.showAxes},
            {"axesLength", s.axesLength},
            {"axesDiameter", s.axesDiameter},
            {"axesOpacity", s.axesOpacity},
            {"axesLocation", s.axesLocation},
            {"backColor", s.backColor},
            {"backColor2", s.backColor2},
            {"useGradient", s.useGradient},
            {"antialias", s.antialias},
            {"ssao", s.ssao},
            {"ssaoStrength", s.ssaoStrength},
            {"ssaoSamples", s.ssaoSamples},
            {"depthcue", s.depthcue},
            {"depthcueIntensity", s.depthcueIntensity},
            {"depthcueColor", s.depthcueColor},
            {"depthcueStart", s.depthcueStart},
            {"defocus", s.defocus},
            {"defocusIntensity", s.defocusIntensity},
            {"defocusStart", s.defocusStart},
            {"outline", s.outline},
            {"outlineWidth", s.outlineWidth},
            {"outlineColor", s.outlineColor},
            {"specular", s.specular},
            {"metal", s.metal},
            {"metalIntensity", s.metalIntensity},
            {"metalFinish", s.metalFinish},
            {"ambientLight", s.ambientLight},
            {"keyLight", s.keyLight},
            {"fillLight", s.fillLight},
            {"backLight", s.backLight},
            {"gamma", s.gamma},
            {"typeColors", s.typeColors.size()}};
}

} // namespace

// Tests the viewer's rules that need no window. Each slot builds its own ViewerState or input, so
// no test depends on another's state.
class TstViewerState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before every test function, so each one starts from an empty settings store
    // and none sees values another test wrote.
    void init() { vgtest::clearSettings(); }

    // Ten steps in from 1.0 must equal 1.1 to the tenth power, about 2.594, so each step
    // multiplies by 1.1. Fifteen more would reach 1.1 to the 25th, about 10.83, so the result
    // shows a ceiling of 10. A further step at 10 stays there. Sixty steps out show a floor of
    // 0.1.
    void zoomSteps()
    {
        double z = 1.0;
        for (int i = 0; i < 10; ++i) z = zoomedIn(z);
        QCOMPARE(z, std::pow(1.1, 10));
        for (int i = 0; i < 15; ++i) z = zoomedIn(z);
        QCOMPARE(z, 10.0);
        QCOMPARE(zoomedIn(z), 10.0);
        for (int i = 0; i < 60; ++i) z = zoomedOut(z);
        QCOMPARE(z, 0.1);
    }

    // Each step moves by 10 degrees. The values up and down wrap inside 0..360: 360 up gives 10
    // and 0 down gives 350, while both ends stay reachable. The values left and right wrap inside
    // -180..180: 180 left gives -170 and -180 right gives 170.
    void rotationSteps_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("up from 360") << "up" << 360 << 10;
        QTest::newRow("up from 350") << "up" << 350 << 360;
        QTest::newRow("down from 0") << "down" << 0 << 350;
        QTest::newRow("down from 10") << "down" << 10 << 0;
        QTest::newRow("left from 180") << "left" << 180 << -170;
        QTest::newRow("left from 170") << "left" << 170 << 180;
        QTest::newRow("right from -180") << "right" << -180 << 170;
        QTest::newRow("right from -170") << "right" << -170 << -180;
    }
    void rotationSteps()
    {
        QFETCH(QString, direction);
        QFETCH(int, from);
        QFETCH(int, to);
        const int got = direction == "up"     ? rotatedUp(from)
                        : direction == "down" ? rotatedDown(from)
                        : direction == "left" ? rotatedLeft(from)
                                              : rotatedRight(from);
        QCOMPARE(got, to);
    }

    // Old cut-off is 1.6 in every row. A typed value above the neighbour cut-off is clipped to it,
    // a value below the floor is refused, and a cut-off of 0 means no upper limit. The last row
    // types 0.0, the value a failed number conversion gives, and so it falls under the floor as
    // well.
    void bondCutoff_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("cutmax");
        QTest::addColumn<double>("expected");
        QTest::newRow("limited to the neighbour cut-off") << 5.0 << 3.2 << 3.2;
        QTest::newRow("below the floor keeps the old value") << 0.05 << 3.2 << 1.6;
        QTest::newRow("no neighbour cut-off") << 5.0 << 0.0 << 5.0;
        QTest::newRow("not a number keeps the old value") << 0.0 << 3.2 << 1.6;
    }
    void bondCutoff()
    {
        QFETCH(double, typed);
        QFETCH(double, cutmax);
        QFETCH(double, expected);
        QCOMPARE(acceptedBondcut(typed, 1.6, cutmax), expected);
    }

    // A damaged settings file must not leave the viewer with a size its controls
    // cannot show or a view every render fails on.
    void damagedSettings_data()
    {
        // Each row writes one damaged value, or the same value under several comma-separated keys,
        // and names the field to check after the read.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        // Out-of-range sizes are clamped into 100..10000. Text that is not a number falls back to
        // the default of 600 rather than to a bound.
        QTest::newRow("tiny width") << "xsize" << QVariant("5") << "xsize" << 100.0;
        QTest::newRow("huge height") << "ysize" << QVariant("99999999") << "ysize" << 10000.0;
        QTest::newRow("negative width") << "xsize" << QVariant("-600") << "xsize" << 100.0;
        QTest::newRow("width not a number") << "xsize" << QVariant("wide") << "xsize" << 600.0;
        // A finite zoom out of range is clamped to 10, but NaN gives the default of 1.0. Rotations
        // are brought back by a full turn: 400 becomes 40 and -190 becomes 170.
        QTest::newRow("zoom far out of range") << "zoom" << QVariant("1e9") << "zoom" << 10.0;
        QTest::newRow("zoom nan") << "zoom" << QVariant("nan") << "zoom" << 1.0;
        QTest::newRow("hrot beyond a turn") << "hrot" << QVariant("400") << "hrot" << 40.0;
        QTest::newRow("vrot below -180") << "vrot" << QVariant("-190") << "vrot" << 170.0;
        // An infinite cut-off is treated like unreadable text and gives the default of 1.6. Huge
        // finite values are clamped to the floor or to the maximum.
        QTest::newRow("bondcut inf") << "bondcut" << QVariant("inf") << "bondcut" << 1.6;
        QTest::newRow("bondcut hugely negative") << "bondcut" << QVariant("-1e308") << "bondcut" << kBondcutFloor;
        QTest::newRow("bondcut huge") << "bondcut" << QVariant("1e308") << "bondcut" << kBondcutMax;
        QTest::newRow("box diameter huge") << "boxdiam" << QVariant("1e308") << "boxdiam" << Decl::BOXDIAM.max;
        QTest::newRow("axes length zero") << "axeslen" << QVariant("0") << "axeslen" << Decl::AXESLEN.min;
        QTest::newRow("axes diameter huge") << "axesdiam" << QVariant("1e308") << "axesdiam" << Decl::AXESDIAM.max;
        // Both sides in range, but more pixels than the engine draws and the viewer
        // reads back: scaled down together (a comma sets each key).
        QTest::newRow("largest sides in range")
            << "xsize,ysize" << QVariant("10000") << "xsize" << 5792.0;
        QTest::newRow("largest sides in range, height")
            << "xsize,ysize" << QVariant("10000") << "ysize" << 5792.0;
        QTest::newRow("int max sides")
            << "xsize,ysize" << QVariant("2147483647") << "ysize" << 5792.0;
    }
    void damagedSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, field);
        QFETCH(double, expected);
        QSettings settings;
        // Splitting on commas lets one row set both width and height, so that the pixel cap on the
        // pair, not only the per-side clamp, is exercised.
        for (const QString &k : key.split(','))
            settings.setValue(Keys::GROUP_SNAPSHOT + "/" + k, value);
        ViewerState s;
        readViewerSettings(s, settings, 3, 0);
        // Field names map to the values read back. A field missing from this map would make
        // QMap::value return 0.0, and the comparison would then fail.
        const QMap<QString, double> got = {{"xsize", s.xsize},   {"ysize", s.ysize},       {"zoom", s.zoom},
                                           {"hrot", s.hrot},     {"vrot", s.vrot},         {"bondcut", s.bondcut},
                                           {"boxdiam", s.boxDiameter}, {"axeslen", s.axesLength},
                                           {"axesdiam", s.axesDiameter}};
        QCOMPARE(got.value(field), expected);
    }

    // Wherever the viewer sets its picture size, the pair stays within what the engine
    // draws, with its aspect ratio kept when it must shrink.
    void drawableSizes_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("default") << QSize(600, 600) << QSize(600, 600);
        // 10000 by 3000 is 30 million pixels, which is under the cap, so it is drawn as asked. The
        // check needs the product, not the longest side.
        QTest::newRow("wide strip fits") << QSize(10000, 3000) << QSize(10000, 3000);
        QTest::newRow("square at the side limit") << QSize(10000, 10000) << QSize(5792, 5792);
        QTest::newRow("int max") << QSize(INT_MAX, INT_MAX) << QSize(5792, 5792);
        // 10000 by 6000 must shrink. 7478 by 4486 keeps the ratio near 5:3, and its product of
        // 33,546,308 stays under the cap.
        QTest::newRow("aspect kept") << QSize(10000, 6000) << QSize(7478, 4486);
        // Each side is clamped into 100..10000 first. INT_MAX becomes 10000 and 50 becomes 100,
        // and the resulting million pixels needs no further scaling.
        QTest::newRow("one side out of range") << QSize(INT_MAX, 50) << QSize(10000, 100);
        QTest::newRow("negative") << QSize(-5, INT_MIN) << QSize(100, 100);
    }
    void drawableSizes()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, drawn);
        const QSize got = drawableImageSize(wanted.width(), wanted.height());
        QCOMPARE(got, drawn);
        // Checked as a double product, because width times height in int would overflow for pairs
        // near the side limit.
        QVERIFY(double(got.width()) * got.height() <= maxDrawablePixels());
        // The render record takes the same pair.
        ViewerState s;
        s.xsize = wanted.width();
        s.ysize = wanted.height();
        // viewParams must apply the same limit on its own, so a state holding an oversized pair
        // never reaches the engine with it.
        const DumpImageParams p = viewParams(s);
        QCOMPARE(QSize(p.xsize, p.ysize), drawn);
    }

    // Names the engine does not know, or choices the viewer does not offer, give the
    // default; known ones are kept.
    void damagedNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Colour names are matched by case. "Navy" is unknown for the second background and gives
        // its default of white, while "navy" is kept.
        QTest::newRow("background unknown") << "backcolor" << "nosuchcolour" << "black";
        QTest::newRow("background known") << "backcolor" << "navy" << "navy";
        QTest::newRow("background 2 case") << "backcolor2" << "Navy" << "white";
        // The stored text carries extra words after a semicolon, so it is not a known name as a
        // whole. The row expects "gold".
        QTest::newRow("box colour unknown") << "boxcolor" << "gold; run 1" << "gold";
        QTest::newRow("box colour known") << "boxcolor" << "lightgrey" << "lightgrey";
        // Atom and bond colour take colouring modes, not colour names. A plain colour such as
        // "purple" is refused for bonds and gives the "atom" default, while a value mode such as
        // "engpot" is kept.
        QTest::newRow("atom colour unknown") << "color" << "nosuch" << "type";
        QTest::newRow("atom colour element") << "color" << "element" << "element";
        QTest::newRow("bond colour unknown") << "bondcolor" << "purple" << "atom";
        QTest::newRow("bond colour by value") << "bondcolor" << "engpot" << "engpot";
    }
    void damagedNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QSettings settings;
        for (const QString &k : key.split(','))
            settings.setValue(Keys::GROUP_SNAPSHOT + "/" + k, value);
        ViewerState s;
        readViewerSettings(s, settings, 3, 0);
        const QMap<QString, QString> got = {{"backcolor", s.backColor}, {"backcolor2", s.backColor2},
                                            {"boxcolor", s.boxColor},   {"color", s.atomColor},
                                            {"bondcolor", s.bondColor}};
        QCOMPARE(got.value(key), expected);
    }

    // A state built without a store starts where a Reset View over an empty store
    // ends, and its settings-backed fields hold the declared defaults.
    void freshStateIsAnEmptyRead_data()
    {
        // One row per field of resetFields, tagged with the field name. Fields with no settings
        // declaration get an invalid QVariant.
        QTest::addColumn<QVariant>("declared"); // invalid: a reset value, no declaration
        const QMap<QString, QVariant> declared = {
            {"xsize", Decl::XSIZE.def},
            {"ysize", Decl::YSIZE.def},
            {"hrot", Decl::HROT.def},
            {"vrot", Decl::VROT.def},
            {"zoom", Decl::ZOOM.def},
            {"atomScale", Decl::VDWSTYLE.def ? kVdwScaleOn : kVdwScaleOff},
            {"shiny", Decl::SHINYSTYLE.def ? kShinyOn : kShinyOff},
            {"bondcut", Decl::BONDCUT.def},
            {"atomColor", Decl::COLOR.def},
            {"atomDiameter", Decl::DIAMETER.def},
            {"atomColorMap", Decl::COLORMAP.def},
            {"bondColorMap", Decl::BONDCOLORMAP.def},
            {"bondColor", Decl::BONDCOLOR.def},
            {"bondDiameter", Decl::BONDDIAM.def},
            {"autobond", Decl::AUTOBOND.def},
            {"showBox", Decl::BOX.def},
            {"boxDiameter", Decl::BOXDIAM.def},
            {"boxColor", Decl::BOXCOLOR.def},
            {"subboxDiameter", Decl::BOXDIAM.def},
            {"showAxes", Decl::AXES.def},
            {"axesLength", Decl::AXESLEN.def},
            {"axesDiameter", Decl::AXESDIAM.def},
            {"backColor", Decl::BACKCOLOR.def},
            {"backColor2", Decl::BACKCOLOR2.def},
            {"useGradient", Decl::USEGRADIENT.def},
            {"antialias", Decl::ANTIALIAS.def},
            {"ssao", Decl::SSAO.def},
            {"typeColors", deftypecolors.size()}};
        // Rows come from a fresh state's own field table, so a field added to resetFields is
        // covered without another edit here.
        const QVariantMap fields = resetFields(ViewerState());
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << declared.value(it.key());
        // Every declaration above names a field of the table.
        for (auto it = declared.cbegin(); it != declared.cend(); ++it)
            QVERIFY2(fields.contains(it.key()), qPrintable(it.key()));
    }
    void freshStateIsAnEmptyRead()
    {
        QFETCH(QVariant, declared);
        // The data tag is the field name, set by the data function above.
        const QString field = QString::fromLatin1(QTest::currentDataTag());
        const QVariant fresh = resetFields(ViewerState()).value(field);
        QSettings settings;
        ViewerState read;
        // The colours are emptied and the key light is changed before this first read. The read
        // must restore both to match a fresh state, while settingsAndResets shows that a later
        // read keeps them.
        read.typeColors.clear(); // a read fills the colours and lights afresh
        read.keyLight = 0.3;
        readViewerSettings(read, settings, 3, 0);
        QCOMPARE(resetFields(read).value(field), fresh);
        // Only settings-backed fields are held to their declaration. Reset-only fields are checked
        // against the fresh state alone.
        if (declared.isValid()) QCOMPARE(fresh, declared);
    }

    void settingsAndResets()
    {
        QSettings settings;
        settings.setValue("snapshot/vdwstyle", true);
        settings.setValue("snapshot/shinystyle", false);
        settings.setValue("snapshot/xsize", "800");
        ViewerState s;
        s.centerX = 0.1;
        s.customColoring = true;
        // The centre and the up vector set before the read are replaced by the view reset: centerX
        // goes from 0.1 to 0.5. A stored vdwstyle of true selects an atom scale of 1.6, and a
        // shinystyle of false selects 0.2. The text "800" is read as the integer width.
        readViewerSettings(s, settings, 2, 1);
        QCOMPARE(s.atomScale, 1.6);
        QCOMPARE(s.shiny, 0.2);
        QCOMPARE(s.xsize, 800);
        QCOMPARE(s.centerX, 0.5);
        QCOMPARE(s.centerZ, 0.0);
        QCOMPARE(s.upY, 1.0);
        QCOMPARE(s.upZ, 0.0);
        QVERIFY(s.showBonds);
        QCOMPARE(s.typeColors.size(), deftypecolors.size());

        // Type colours and lights survive a later read.
        s.typeColors.removeLast();
        // Values changed after the first read, one colour dropped and the key light at 0.3, must
        // outlast a second read. Only resetViewerColors brings back the full list and the key
        // light of 0.9.
        s.keyLight = 0.3;
        readViewerSettings(s, settings, 3, 0);
        QCOMPARE(s.typeColors.size(), deftypecolors.size() - 1);
        QCOMPARE(s.keyLight, 0.3);
        resetViewerColors(s);
        QCOMPARE(s.typeColors.size(), deftypecolors.size());
        QCOMPARE(s.keyLight, 0.9);
    }

    void copiedCommand_data()
    {
        QTest::addColumn<bool>("png");
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QString>("file");
        // PNG wins when both formats are available, then JPEG; with neither, the file is PPM. The
        // extension follows that choice.
        QTest::newRow("png") << true << true << "myimage-*.png";
        QTest::newRow("jpeg") << false << true << "myimage-*.jpg";
        QTest::newRow("ppm") << false << false << "myimage-*.ppm";
    }
    void copiedCommand()
    {
        QFETCH(bool, png);
        QFETCH(bool, jpeg);
        QFETCH(QString, file);
        CopiedCommandInput in;
        in.dumpArgs = " type type size 600 600";
        in.dumpModify = " backcolor black backcolor2 white";
        in.group = "mobile";
        in.png = png;
        in.jpeg = jpeg;
        // The dump arguments and modify text are appended exactly as given, which is why both
        // start with a space. The modify line always begins with "pad 9".
        QCOMPARE(copiedDumpCommand(in), "dump viz mobile image 100 " + file +
                                            " type type size 600 600\n"
                                            "dump_modify viz pad 9 backcolor black backcolor2 white\n");
    }

    void copiedCommandWithBondValues()
    {
        CopiedCommandInput in;
        // c_imgviewer_bondcolor is the viewer's own compute. The copied command must define a
        // compute of its own for the bond values and use that name instead.
        in.dumpArgs = " type type bond c_imgviewer_bondcolor 0.4 size 600 600";
        in.group = "all";
        in.bondColor = "dist";
        in.bondByValue = true;
        in.png = true;
        // lines.value gives an empty string for a missing line, so a short output fails the
        // comparison instead of going out of range.
        const QStringList lines = copiedDumpCommand(in).split('\n');
        QCOMPARE(lines.value(0), "compute bond_dump_viz all bond/local dist");
        QCOMPARE(lines.value(1), "dump viz all image 100 myimage-*.png type type bond c_bond_dump_viz 0.4 size 600 600");
        QCOMPARE(lines.value(2), "dump_modify viz pad 9");
    }

    void help_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("url");
        const QString docs = Cfg::DOCS_URL;
        // With the engine present, the branch chooses the folder: release uses none, maintenance
        // and stable use /stable/, and anything else uses /latest/. Fix and compute pages get the
        // #dump-image-info anchor. Without the engine, no branch folder is added.
        QTest::newRow("fix page") << "fix_wall.html" << true << "release" << docs + "/fix_wall.html#dump-image-info";
        QTest::newRow("compute page, maintenance") << "compute_chunk_atom.html" << true << "maintenance"
                                                   << docs + "/stable/compute_chunk_atom.html#dump-image-info";
        QTest::newRow("stable") << "dump_image.html" << true << "stable" << docs + "/stable/dump_image.html";
        QTest::newRow("unknown branch") << "dump_image.html" << true << "" << docs + "/latest/dump_image.html";
        QTest::newRow("no engine") << "dump_image.html" << false << "stable" << docs + "/dump_image.html";
        // "Fix_wall.html" gets no anchor, so the fix and compute prefixes are matched by case. The
        // develop branch falls under /latest/.
        QTest::newRow("case matters") << "Fix_wall.html" << true << "develop" << docs + "/latest/Fix_wall.html";
    }
    void help()
    {
        QFETCH(QString, page);
        QFETCH(bool, engine);
        QFETCH(QString, branch);
        QFETCH(QString, url);
        QCOMPARE(helpUrl(page, engine, branch).toString(), url);
    }

    void visualizationPageIsTheFrontEndsOwn()
    {
        // This page belongs to the front end's own documentation, so it must not be sent to the
        // engine's documentation site even with an engine present.
        const QUrl url = helpUrl("visualization.html", true, "stable");
        QVERIFY(url.toString().endsWith("/visualization.html"));
        QVERIFY(!url.toString().startsWith(Cfg::DOCS_URL));
    }

    void peratomList()
    {
        const QStringList fixed = {"id", "mass", "x", "y", "z", "vx", "vy", "vz", "fx", "fy", "fz"};
        // Without engine facts the list is "type" followed by the fixed columns. The first
        // argument puts "element" in front.
        QCOMPARE(peratomPropertyList(false, PeratomFacts{}), QStringList{"type"} + fixed);
        QCOMPARE(peratomPropertyList(true, PeratomFacts{}), QStringList({"element", "type"}) + fixed);

        PeratomFacts f;
        f.hasEngine = true;
        f.molecule = true;
        f.charge = true;
        f.atomVariables = {"ek"};
        // A compute or fix with 0 columns gives one plain name. One with n columns gives name[1]
        // up to name[n]. The order is type, mol, q, variables, computes, fixes, then the fixed
        // columns.
        f.computes = {{"ke", 0}, {"pos", 3}};
        f.fixes = {{"avg", 0}, {"two", 2}};
        QCOMPARE(peratomPropertyList(false, f),
                 QStringList({"type", "mol", "q", "v_ek", "c_ke", "c_pos[1]", "c_pos[2]", "c_pos[3]",
                              "f_avg", "f_two[1]", "f_two[2]"}) + fixed);
    }

    void retries_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("id");
        // A missing dump with another ID leads to a retry on that ID. When the missing ID is the
        // current one, "WRITE_DUMP" passed below, the decision is final, so the retry cannot
        // repeat forever.
        QTest::newRow("other dump ID") << "Dump ID movie for colorscale not found" << int(RetryDecision::SwitchDumpId) << "movie";
        QTest::newRow("same dump ID is final") << "Dump ID WRITE_DUMP for colorscale not found" << int(RetryDecision::None) << "";
        // Only this comm-mode message asks for a retry in single mode. Every other message, and an
        // empty one, gives no retry.
        QTest::newRow("multi neighbour lists") << "Cannot use comm mode multi without multi-style neighbor lists"
                                               << int(RetryDecision::CommModeSingle) << "";
        QTest::newRow("anything else") << "Illegal dump image command: zoom" << int(RetryDecision::None) << "";
        QTest::newRow("no error") << "" << int(RetryDecision::None) << "";
    }
    void retries()
    {
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(QString, id);
        const RetryDecision d = retryDecision(message, "WRITE_DUMP");
        QCOMPARE(int(d.kind), kind);
        QCOMPARE(d.dumpId, id);
    }

    void safeBaseNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("base");
        QTest::newRow("plain") << "in.melt" << "in.melt";
        // The folder is dropped and only the last path part is used. An empty name, or one made
        // only of dots, becomes "snapshot". Quotes and the glob characters * and ? each become an
        // underscore.
        QTest::newRow("folder dropped") << "/data/run 1/melt.restart" << "melt.restart";
        QTest::newRow("unsaved buffer") << "" << "snapshot";
        QTest::newRow("quotes and globs") << "a'b*c?.in" << "a_b_c_.in";
        QTest::newRow("dots only") << ".." << "snapshot";
    }
    void safeBaseNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, base);
        QCOMPARE(snapshotBaseName(fileName), base);
    }

    void imageStyleTable()
    {
        // Each line is a kind and a style, and surrounding or doubled spaces are ignored. Lines
        // with only a kind, or with a kind other than compute or fix, go to badLines.
        const ImageStyleTable t = parseImageStyleTable("compute chunk/atom\n fix  wall/lj93 \nfix\nregion x\n");
        QCOMPARE(t.computeStyles, QStringList{"chunk/atom"});
        QCOMPARE(t.fixStyles, QStringList{"wall/lj93"});
        QCOMPARE(t.badLines, QStringList({"fix", "region x"}));

        QMap<QString, QString> computePages, fixPages;
        // Index lines are page, kind, style. Only styles found in the table are kept, so fix nve
        // and the run line are dropped. For wall/lj93 the later page, fix_wall2.html, replaces the
        // earlier one.
        parseHelpIndex("fix_wall.html fix wall/lj93\nfix_wall2.html fix wall/lj93\nfix_nve.html fix nve\n"
                       "compute_chunk_atom.html compute chunk/atom\nrun.html run\n",
                       t.computeStyles, t.fixStyles, computePages, fixPages);
        QCOMPARE(fixPages, (QMap<QString, QString>{{"wall/lj93", "fix_wall2.html"}}));
        QCOMPARE(computePages, (QMap<QString, QString>{{"chunk/atom", "compute_chunk_atom.html"}}));
    }
};

VG_TEST_MAIN_CORE(TstViewerState)
#include "tst_viewerstate.moc"

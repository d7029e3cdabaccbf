// The image command text, byte for byte: every word, its order, its number format
// and the blanks between words are what the engine parses.
#include "snapshot/colormaps.h"
#include "snapshot/dumpimagecommand.h"

#include "testsupport.h"

#include <QtTest>

#include <functional>

using Setup = std::function<void(DumpImageParams &)>;
// Registers the setup function type, so a lambda can be a test data column.
Q_DECLARE_METATYPE(Setup)

namespace {

// A 3d system in units "lj" without bonds, with the viewer's default settings.
DumpImageParams ljDefaults()
{
    // Every other field keeps the DumpImageParams default, which is what the expected strings
    // below assume.
    DumpImageParams p;
    p.atomTypes = 1;
    p.dimension = 3;
    return p;
}

// The expected text is compared byte for byte. The two blanks before fsaa are part of what the
// builder emits.
const QString kHead = " type type size 600 600 zoom 1 shiny 0.6  fsaa no";
const QString kTail = " view 60 30 box yes 0.025";
// The default modify text: a gradient background from black to white.
const QString kBack = " backcolor black backcolor2 white";
// The BWR map: its two end colours are defined as map1 and map2, then three continuous stops at
// min, 0.5 (white) and max.
const QString kBwr = " color map1 0.000 0.227 0.427 color map2 0.459 0.055 0.075"
                     " amap min max cf 0.0 3 min map1 0.5 white max map2";

} // namespace

class TstDumpImageCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void build_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("modify");

        QTest::newRow("defaults 3d") << Setup([](DumpImageParams &) {}) << kHead + kTail << kBack;
        // In 2d the view word is left out, and the centre is sent with a z of 0.
        QTest::newRow("2d: no view, centre z 0, default up")
            << Setup([](DumpImageParams &p) {
                   p.dimension = 2;
                   p.centerZ = 0.0;
                   p.upY = 1.0;
                   p.upZ = 0.0;
               })
            << kHead + " box yes 0.025 center s 0.5 0.5 0" << kBack;
        // A rotation of 250 is folded to a theta of 360 - 250 = 110.
        QTest::newRow("theta beyond 180 folds back")
            << Setup([](DumpImageParams &p) { p.hrot = 250; }) << kHead + " view 110 30 box yes 0.025"
            << kBack;
        // An atom scale of 1.6 turns the bonds off with "bond none none", even though they are
        // shown. The radius flag makes the size word "diameter".
        QTest::newRow("vdw style hides bonds; radius gives diameter")
            << Setup([](DumpImageParams &p) {
                   p.atomScale = 1.6;
                   p.hasRadius = true;
                   p.bondTypes = 1;
                   p.showBonds = true;
               })
            << " type diameter size 600 600 zoom 1 shiny 0.6  fsaa no bond none none " + kTail << kBack;
        QTest::newRow("bonds shown")
            << Setup([](DumpImageParams &p) {
                   p.bondTypes = 2;
                   p.showBonds = true;
                   p.bondColor = "type";
                   p.bondDiameter = "0.3";
               })
            << kHead + " bond type 0.3 " + kTail << kBack;
        // Custom colouring by mass, with no map chosen, uses BWR.
        QTest::newRow("atom map BWR")
            << Setup([](DumpImageParams &p) {
                   p.customColoring = true;
                   p.atomColor = "mass";
               })
            << " mass type size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail << kBack + kBwr;
        // Reversing swaps which end colour map1 and map2 hold. The stop positions stay the same.
        QTest::newRow("atom map BWR reversed")
            << Setup([](DumpImageParams &p) {
                   p.customColoring = true;
                   p.atomColor = "mass";
                   p.atomMapReverse = true;
               })
            << " mass type size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail
            << kBack + " color map1 0.459 0.055 0.075 color map2 0.000 0.227 0.427"
                       " amap min max cf 0.0 3 min map1 0.5 white max map2";
        // Map names are matched by case, so "bwr" falls back to BWR, just as colorMapDef does.
        QTest::newRow("unknown map draws BWR")
            << Setup([](DumpImageParams &p) {
                   p.customColoring = true;
                   p.atomColor = "mass";
                   p.atomColorMap = "bwr";
               })
            << " mass type size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail << kBack + kBwr;
        // A discrete map is sent as a sequence of named colours, with no colour definitions. Only
        // the given minimum replaces min.
        QTest::newRow("sequential map with bounds")
            << Setup([](DumpImageParams &p) {
                   p.customColoring = true;
                   p.atomColor = "q";
                   p.atomColorMap = "Basic";
                   p.atomMapMin = "-1";
               })
            << " q type size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail
            << kBack + " amap -1 max sa 1.0 10 red cyan green black magenta blue yellow purple "
                       "white orange";
        // RWB's five stops keep their positions 0.1, 0.5 and 0.9. Repeated colours reuse map1 and
        // map2, so only two colours are defined.
        QTest::newRow("reversed sequence keeps positions, repeats share a definition")
            << Setup([](DumpImageParams &p) {
                   p.customColoring = true;
                   p.atomColor = "q";
                   p.atomColorMap = "RWB";
                   p.atomMapReverse = true;
               })
            << " q type size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail
            << kBack + " color map1 0.000 0.227 0.427 color map2 0.459 0.055 0.075"
                       " amap min max cf 0.0 5 min map1 0.1 map1 0.5 white 0.9 map2 max map2";
        // Bond colours are named bm1 and up, apart from the atom map's map1 and map2, so both maps
        // fit in one modify text. Viridis gives four stops, at 0, 0.333, 0.667 and max 3.5.
        QTest::newRow("bond map numbers its colours on its own")
            << Setup([](DumpImageParams &p) {
                   p.customColoring = true;
                   p.atomColor = "mass";
                   p.bondTypes = 1;
                   p.bondFlag = 1;
                   p.showBonds = true;
                   p.bondByValue = true;
                   p.bondColor = "c_imgviewer_bondcolor";
                   p.bondColorMap = "Viridis";
                   p.bondMapMax = "3.5";
               })
            << " mass type size 600 600 zoom 1 shiny 0.6  fsaa no bond c_imgviewer_bondcolor type " +
                   kTail
            << kBack + kBwr +
                   " color bm1 0.267 0.005 0.329 color bm2 0.191 0.407 0.556"
                   " color bm3 0.208 0.719 0.473 color bm4 0.993 0.906 0.144"
                   " bmap min 3.5 cf 0.0 4 min bm1 0.333 bm2 0.667 bm3 max bm4";
        // The element and adiam texts are appended as given, trailing blanks included, which gives
        // the double blanks.
        QTest::newRow("element colours and diameters")
            << Setup([](DumpImageParams &p) {
                   p.atomTypes = 3;
                   p.elementsKnown = true;
                   p.atomColor = "element";
                   p.elementText = "element H C O ";
                   p.adiamText = "adiam 1 0.6 adiam 2 0.85 adiam 3 0.76 ";
               })
            << " element type size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail
            << kBack + " element H C O  adiam 1 0.6 adiam 2 0.85 adiam 3 0.76  ";
        // Custom colouring keeps "type" as the colour word but still sends the element and adiam
        // texts.
        QTest::newRow("custom colouring overrides known elements")
            << Setup([](DumpImageParams &p) {
                   p.customColoring = true;
                   p.atomColor = "type";
                   p.elementsKnown = true;
                   p.elementText = "element Ar ";
                   p.adiamText = "adiam 1 0.94 ";
               })
            << kHead + kTail << kBack + " element Ar  adiam 1 0.94  ";
        // The size typed into the toolbar is sent whatever its value, 1.0 included;
        // an atom size that sizes nothing sends nothing.
        QTest::newRow("typed atom size of 1 is sent") << Setup([](DumpImageParams &p) {
            // The typed flag is what sends the adiam text. The next row has a different size and
            // no typed flag, and sends no adiam.
            p.typedAtomSize = true;
            p.adiamText = "adiam 1 0.5 ";
        }) << kHead + kTail << kBack + " adiam 1 0.5  ";
        QTest::newRow("atom size that sizes nothing") << Setup([](DumpImageParams &p) {
            p.atomSize = 1.5;
            p.adiamText = "adiam 1 0.75 ";
        }) << kHead + kTail << kBack;
        // Values above the limits are reduced: metal 1.5 to 1, samples 2 raised to 4, gamma 20 to
        // 10. The ssao words go between view and box.
        QTest::newRow("limits on metal, samples and gamma")
            << Setup([](DumpImageParams &p) {
                   p.ssao = true;
                   p.ssaoSamples = 2;
                   p.metal = true;
                   p.metalIntensity = 1.5;
                   p.gamma = 20.0;
               })
            << kHead + " view 60 30 ssao yes 453983 0.6 box yes 0.025"
            << kBack + " metal 1 ssaosamples 4 gamma 10";
        // Values below the limits: samples 100 are cut to 64 and gamma 0.01 raised to 0.1. A metal
        // value of 0.25 passes unchanged, and the finish is sent.
        QTest::newRow("low limits")
            << Setup([](DumpImageParams &p) {
                   p.ssao = true;
                   p.ssaoSamples = 100;
                   p.metal = true;
                   p.metalIntensity = 0.25;
                   p.metalFinish = "brushed";
                   p.gamma = 0.01;
               })
            << kHead + " view 60 30 ssao yes 453983 0.6 box yes 0.025"
            << kBack + " metal 0.25 metalfinish brushed ssaosamples 64 gamma 0.1";
        // Shows the order in which the engine reads the effect words after view: depthcue,
        // defocus, outline, box, subbox, then axes.
        QTest::newRow("effects and decorations")
            << Setup([](DumpImageParams &p) {
                   p.antialias = true;
                   p.depthcue = true;
                   p.defocus = true;
                   p.defocusStart = "0.3";
                   p.outline = true;
                   p.showSubbox = true;
                   p.subboxDiameter = 0.01;
                   p.showAxes = true;
                   p.zoom = 1.25;
                   p.shiny = 0.2;
               })
            << " type type size 600 600 zoom 1.25 shiny 0.2  fsaa yes view 60 30 depthcue yes 0.5 "
               "auto auto defocus yes 0.5 0.3 outline yes 2 black box yes 0.025 subbox yes 0.01 "
               "axes yes 0.5 0.05"
            << kBack;
        // Without the box, "box no 0.0" is sent. A plain background sends only backcolor, with no
        // backcolor2. Bond opacity is dropped because there are no bonds.
        QTest::newRow("no box, plain background, scene colours")
            << Setup([](DumpImageParams &p) {
                   p.showBox = false;
                   p.useGradient = false;
                   p.backColor = "white";
                   p.boxColor = "red";
                   p.axesOpacity = 0.5;
                   p.boxOpacity = 0.25;
                   p.atomOpacity = 0.75;
                   p.bondOpacity = 0.5; // no bonds: not sent
                   p.ambientLight = 0.1;
                   p.specular = "0.5";
               })
            << kHead + " view 60 30 box no 0.0"
            << " boxcolor red backcolor white axestrans 0.5 boxtrans 0.25 atrans * 0.75"
               " lights 0.1 0.9 0.45 0.9 specular 0.5";
        // The bond flag makes btrans appear. A plain background at its default colour adds no
        // backcolor word.
        QTest::newRow("bond opacity with bonds")
            << Setup([](DumpImageParams &p) {
                   p.bondFlag = 1;
                   p.bondOpacity = 0.5;
                   p.useGradient = false;
               })
            << kHead + kTail << " btrans * 0.5";
        // The cut-off is printed to six significant digits: 1.2345678 gives 1.23457. A numeric
        // diameter is passed exactly as typed.
        QTest::newRow("dynamic bonds: numeric diameter kept")
            << Setup([](DumpImageParams &p) {
                   p.autobond = true;
                   p.hasPairStyle = true;
                   p.bondDiameter = ".35";
                   p.bondcut = 1.2345678;
               })
            << kHead + kTail + " autobond 1.23457 .35" << kBack;
        // The default diameter is a word, so 0.5 is sent instead, after the default cut-off of
        // 1.6.
        QTest::newRow("dynamic bonds: word diameter replaced")
            << Setup([](DumpImageParams &p) {
                   p.autobond = true;
                   p.hasPairStyle = true;
               })
            << kHead + kTail + " autobond 1.6 0.5" << kBack;
        QTest::newRow("dynamic bonds need a pair style")
            << Setup([](DumpImageParams &p) { p.autobond = true; }) << kHead + kTail << kBack;
        // The dynamic centre uses "d", and an up vector other than the default is sent as "up".
        QTest::newRow("dynamic centre and tilted camera")
            << Setup([](DumpImageParams &p) {
                   p.centerDynamic = true;
                   p.upY = 1.0;
                   p.upZ = 0.0;
               })
            << kHead + kTail + " center d 0.5 0.5 0.5 up 0 1 0" << kBack;
        // Hiding atoms inserts "atom no" after the diameter word, and custom colouring lets the
        // variable v_rad be that word.
        QTest::newRow("atoms hidden, per-atom diameter variable")
            << Setup([](DumpImageParams &p) {
                   p.showAtoms = false;
                   p.customColoring = true;
                   p.atomDiameter = "v_rad";
               })
            << " type v_rad atom no size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail << kBack;
        // With both body and line flags set, only the body words are sent.
        QTest::newRow("first particle shape wins")
            << Setup([](DumpImageParams &p) {
                   p.bodyFlag = 1;
                   p.lineFlag = 1;
               })
            << " type type body atom 0.2 1 size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail << kBack;
        // Hidden bodies and triangles are skipped, so the ellipsoid words are used.
        QTest::newRow("hidden shapes fall through")
            << Setup([](DumpImageParams &p) {
                   p.bodyFlag = 1;
                   p.showBodies = false;
                   p.triFlag = 1;
                   p.showTris = false;
                   p.ellipsoidFlag = 1;
               })
            << " type type ellipsoid atom 1 3 0.2 size 600 600 zoom 1 shiny 0.6  fsaa no" + kTail
            << kBack;
    }

    void build()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, args);
        QFETCH(QString, modify);
        DumpImageParams p = ljDefaults();
        setup(p);
        const DumpImageCommand cmd = buildDumpImageCommand(p);
        QCOMPARE(cmd.args, args);
        QCOMPARE(cmd.modify, modify);
        // None of the rows shows a compute or fix.
        QVERIFY(!cmd.usesFixCompute);
    }

    void typeColors()
    {
        // A custom name changed in value only: its definition is sent, and it is
        // assigned to the types that cycle onto it.
        DumpImageParams p = ljDefaults();
        p.atomTypes = 20;
        // Entry 7 colours type 8. The channels are printed in full: 165/255 is 0.6470588445663452.
        p.typeColors[7] = {"mytype", QColor(255, 165, 0)};
        QString modify = buildDumpImageCommand(p).modify;
        QCOMPARE(modify.count(" color "), 1);
        QVERIFY2(
            modify.startsWith(" color mytype 1 0.6470588445663452 0 acolor 8 mytype backcolor"),
            qPrintable(modify));

        // A name of the engine's colour list is never redefined, whatever value the
        // entry holds: the background or box may use the same name.
        p.typeColors[7] = {"orange", QColor(255, 165, 0)};
        // Skyblue is assigned to types 1 and 17, because type 17 cycles back onto entry 0. Neither
        // name is defined with a color word.
        p.typeColors[0] = {"skyblue", QColor(255, 0, 0)};
        modify = buildDumpImageCommand(p).modify;
        QCOMPARE(modify.count(" color "), 0);
        QVERIFY2(modify.startsWith(" acolor 1 skyblue acolor 17 skyblue backcolor"),
                 qPrintable(modify));

        // One entry more than the defaults: only the custom one is defined, and only
        // types whose cycled name differs are assigned.
        p = ljDefaults();
        // Type 17 takes the added entry, and type 18 cycles onto entry 0, which is red. Types 1 to
        // 16 keep their default names, so they get no acolor.
        p.atomTypes = 18;
        p.typeColors.append({"mytype", QColor(255, 255, 255)});
        modify = buildDumpImageCommand(p).modify;
        QVERIFY2(modify.startsWith(" color mytype 1 1 1 acolor 17 mytype acolor 18 red backcolor"),
                 qPrintable(modify));
        QCOMPARE(modify.count(" color "), 1);
        QCOMPARE(modify.count("acolor"), 2);

        // The viewer always keeps a colour; an empty list must still not crash.
        p = ljDefaults();
        p.atomTypes = 3;
        p.typeColors.clear();
        // With no type colours, only the background words remain.
        QCOMPARE(buildDumpImageCommand(p).modify, kBack);
    }

    void computeFixRegionGraphics()
    {
        ImageInfo shownCompute;
        shownCompute.show = true;
        shownCompute.colorStyle = 1;
        shownCompute.color = "red";
        shownCompute.flag2 = 0.5;
        ImageInfo hiddenCompute = shownCompute;
        hiddenCompute.show = false;
        ImageInfo fix;
        fix.show = true;
        fix.colorStyle = 7;
        fix.color = "blue";
        fix.opacity = 0.333333333;
        fix.flag1 = 2.0;
        RegionInfo frame, filled, transparent, points, hidden;
        frame.show = filled.show = transparent.show = points.show = true;
        frame.color = "gold";
        filled.style = 1;
        filled.color = "red";
        filled.npoints = 500;
        transparent.style = 2;
        transparent.color = "cyan";
        points.style = 3;
        points.color = "blue";
        points.npoints = 1000;

        DumpImageParams p = ljDefaults();
        p.computeImages = {{"zc", &shownCompute}, {"ac", &hiddenCompute}};
        p.fixImages = {{"wall", &fix}};
        // The map sorts the regions by id. r0 is not shown and is left out.
        p.regionImages = {{"r4", &points}, {"r1", &frame}, {"r3", &transparent},
                          {"r2", &filled}, {"r0", &hidden}};
        const DumpImageCommand cmd = buildDumpImageCommand(p);
        // Region styles 0 to 3 give frame, filled, transparent and points. Hull points default to
        // 100000. Compute colour style 1 and fix colour style 7 give the words shown, and the
        // hidden compute ac is left out.
        QCOMPARE(cmd.args, kHead + " view 60 30 box yes 0.025"
                                   " region r1 gold frame 0.2 hull_points 100000 "
                                   " region r2 red filled hull_points 500 "
                                   " region r3 cyan transparent 0.5 hull_points 100000 "
                                   " region r4 blue points 1000 0.2 "
                                   " compute zc element 0 0.5  fix wall const 2 0 ");
        QVERIFY(cmd.usesFixCompute);
        // The compute's default opacity is sent as 1. The fix opacity is printed to six
        // significant digits, 0.333333.
        QCOMPARE(cmd.modify, kBack + " ccolor zc red ctrans zc 1  fcolor wall blue ftrans wall 0.333333 ");
        // When a compute or fix is drawn, the write command carries no "noinit".
        QCOMPARE(toWriteDumpCommand(cmd, "all", "x.png"),
                 "write_dump all image 'x.png'" + cmd.args + " modify" + cmd.modify);

        // Only regions: no compute or fix words.
        p.computeImages.clear();
        // Region words alone do not set usesFixCompute.
        p.fixImages.clear();
        QVERIFY(!buildDumpImageCommand(p).usesFixCompute);
    }

    void writeDumpCommand()
    {
        const DumpImageCommand cmd = buildDumpImageCommand(ljDefaults());
        // Without any compute or fix, "noinit" goes between the image words and modify.
        QCOMPARE(toWriteDumpCommand(cmd, "mobile", "img.png"),
                 "write_dump mobile image 'img.png'" + kHead + kTail + " noinit modify" + kBack);
    }
};

VG_TEST_MAIN_CORE(TstDumpImageCommand)
#include "tst_dumpimagecommand.moc"

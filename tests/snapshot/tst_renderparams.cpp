// Gathering of the render record: element guessing, per-type diameters and the
// bond-colour decision, on engine facts written here and on systems set up in the
// bundled engine.
#include "core/imagecolors.h"
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/periodictable.h"
#include "snapshot/renderparams.h"
#include "testsupport.h"

#include <QtTest>

#include <cmath>
#include <functional>

using FactsSetup = std::function<void(RenderEngineFacts &, DumpImageParams &)>;
// Declared as a metatype so a std::function can be a QTest data column.
Q_DECLARE_METATYPE(FactsSetup)

namespace {

// Index 0 is padding so that entries line up with types 1 to n: perType({1.0, 2.0}) gives {0, 1,
// 2}.
std::vector<double> perType(std::initializer_list<double> values)
{
    std::vector<double> v{0.0};
    v.insert(v.end(), values);
    return v;
}

// Fixes dimension 3. Masses, pair coefficients and flags keep their defaults until a row sets
// them.
RenderEngineFacts engineFacts(const char *units, const char *pairStyle, int types)
{
    RenderEngineFacts f;
    f.units = units;
    f.pairStyle = pairStyle;
    f.atomTypes = types;
    f.dimension = 3;
    return f;
}

void openEngine(VarnokWrapper &w)
{
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *argv[] = {a0, a1, a2};
    w.open(3, argv);
}

} // namespace

class TstRenderParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { silenceStdout(); }
    void cleanupTestCase() { restoreStdout(); }

    void elementFromMass_data()
    {
        QTest::addColumn<double>("mass");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("hydrogen") << 1.008 << "H";
        QTest::newRow("deuterium") << 2.014 << "H";
        QTest::newRow("carbon") << 12.011 << "C";
        QTest::newRow("oxygen") << 15.999 << "O";
        // 39.948 sits nearer argon than calcium's 40.08 and potassium's 39.1, so near neighbours
        // are told apart.
        QTest::newRow("argon, not calcium") << 39.948 << "Ar";
        QTest::newRow("calcium") << 40.08 << "Ca";
        QTest::newRow("potassium") << 39.1 << "K";
        QTest::newRow("nickel") << 58.7 << "Ni";
        QTest::newRow("cobalt") << 58.93 << "Co";
        // Both band edges, 58.82 and 61.2, must give cobalt, while nickel's 58.7 gives Ni.
        QTest::newRow("cobalt band, low") << 58.82 << "Co";
        QTest::newRow("cobalt band, high") << 61.2 << "Co";
        QTest::newRow("copper") << 63.546 << "Cu";
        QTest::newRow("gold") << 196.97 << "Au";
        // 127.5 lies closer to tellurium's 127.6 than to iodine's 126.9.
        QTest::newRow("tellurium, not iodine") << 127.5 << "Te";
        QTest::newRow("nothing close") << 300.0 << "X";
        // Zero, negative, NaN and masses far from every element all give the label "X".
        QTest::newRow("zero") << 0.0 << "X";
        QTest::newRow("negative") << -4.0 << "X";
        QTest::newRow("not a number") << std::nan("") << "X";
    }
    void elementFromMass()
    {
        QFETCH(double, mass);
        QFETCH(QString, symbol);
        // The global qualifier is needed because this slot has the same name and would hide the
        // free function.
        QCOMPARE(QString(pte_label[::elementFromMass(mass)]), symbol);
    }

    void gather_data()
    {
        QTest::addColumn<FactsSetup>("setup");
        QTest::addColumn<QString>("elementText");
        QTest::addColumn<QString>("adiamText");
        QTest::addColumn<bool>("elementsKnown");
        QTest::addColumn<bool>("pairDiameters");
        QTest::addColumn<QString>("atomColor");

        QTest::newRow("real: H C O")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("real", "lj/cut/coul/long", 3);
                   f.masses = perType({1.008, 12.011, 15.999});
                   // With elements known, diameters come from the elements (0.6, 0.85, 0.76)
                   // rather than from half the sigmas, and no pair diameters are reported.
                   f.pairSigma = perType({1.0, 3.4, 3.1}); // elements win over sigmas
               })
            << "element H C O " << "adiam 1 0.6 adiam 2 0.85 adiam 3 0.76 " << true << false
            << "element";
        // Elements do not size the atoms when one type matches none: the typed size does.
        QTest::newRow("metal: unmatched mass keeps going")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("metal", "none", 2);
                   // 300 becomes X and 39.948 becomes Ar. Colouring by element stays, but the
                   // diameters fall back to the typed 0.5 for both types.
                   f.masses = perType({300.0, 39.948});
               })
            << "element X Ar "
            << "adiam 1 0.5 adiam 2 0.5 " << false << false << "element";
        QTest::newRow("real without masses")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) { f = engineFacts("real", "", 2); })
            << "element " << "adiam 1 0.5 adiam 2 0.5 " << false << false << "type";
        QTest::newRow("lj never guesses")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &v) {
                   // Units lj give no element symbols even for a hydrogen mass, and a request to
                   // colour by element becomes type.
                   f = engineFacts("lj", "", 1);
                   f.masses = perType({1.008});
                   v.atomColor = "element";
               })
            << "element " << "adiam 1 0.5 " << false << false << "type";
        QTest::newRow("custom colour survives")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &v) {
                   f = engineFacts("real", "", 1);
                   f.masses = perType({12.0});
                   v.customColoring = true;
                   v.atomColor = "q";
                   // Custom colouring keeps the "q" colour, and an "element" diameter takes
                   // carbon's 0.85.
                   v.atomDiameter = "element";
               })
            << "element C " << "adiam 1 0.85 " << true << false << "q";
        QTest::newRow("lj/cut sigmas, zero skipped")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("lj", "lj/cut", 2);
                   // Sigma 1.0 gives a diameter of 0.5. Type 2, with sigma 0, gets no adiam entry.
                   f.pairSigma = perType({1.0, 0.0});
               })
            << "element " << "adiam 1 0.5 " << false << true << "type";
        QTest::newRow("lj without slash")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   // "lj" without a slash is not taken as a pair style with diameters, so no pair
                   // diameters are reported.
                   f = engineFacts("lj", "lj", 1);
                   f.pairSigma = perType({1.0});
               })
            << "element " << "adiam 1 0.5 " << false << false << "type";
        QTest::newRow("born and mie use sigma")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("lj", "mie/cut", 1);
                   // Sigma 2.0 gives 1.
                   f.pairSigma = perType({2.0});
               })
            << "element " << "adiam 1 1 " << false << true << "type";
        QTest::newRow("morse uses r0")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("metal", "morse/smooth/linear", 1);
                   // r0 3.0 gives 1.5, and sigma 9.0 is ignored for this style.
                   f.pairR0 = perType({3.0});
                   f.pairSigma = perType({9.0});
               })
            << "element " << "adiam 1 1.5 " << false << true << "type";
        QTest::newRow("nm/ uses r0, none present")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   // The style reads r0, but none is set, so the typed 0.5 is used.
                   f = engineFacts("lj", "nm/cut", 1);
               })
            << "element " << "adiam 1 0.5 " << false << false << "type";
        QTest::newRow("colloid: d1 / 2 + sigma")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("lj", "colloid", 2);
                   // Type 1 (d1 2, sigma 1) gets 1 and type 2 (d1 0, sigma 1) gets 0.5: each is
                   // half of d1/2 + sigma.
                   f.pairD1 = perType({2.0, 0.0});
                   f.pairSigma = perType({1.0, 1.0});
               })
            << "element " << "adiam 1 1 adiam 2 0.5 " << false << true << "type";
        QTest::newRow("colloid needs both coefficients")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("lj", "colloid", 1);
                   // Sigma alone is not enough for colloid, so no pair diameters and the typed
                   // 0.5.
                   f.pairSigma = perType({1.0});
               })
            << "element " << "adiam 1 0.5 " << false << false << "type";
        // Nothing of the system sizes the atoms: the toolbar's typed size does.
        QTest::newRow("no size source: the typed size")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &v) {
                   f = engineFacts("lj", "zero", 2);
                   v.atomSize = 2.0;
                   // Size 2.0 times scale 1.6 gives 3.2 for every type.
                   v.atomScale = 1.6;
               })
            << "element " << "adiam 1 3.2 adiam 2 3.2 " << false << false << "type";
        QTest::newRow("per-atom radius suppresses pair diameters")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &) {
                   f = engineFacts("lj", "colloid", 1);
                   // A per-atom radius leaves the adiam text empty and reports no pair diameters,
                   // although colloid coefficients are present.
                   f.radiusFlag = 1;
                   f.pairD1 = perType({2.0});
                   f.pairSigma = perType({1.0});
               })
            << "element " << "" << false << false << "type";
        QTest::newRow("atoms hidden")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &v) {
                   f = engineFacts("lj", "lj/cut", 1);
                   f.pairSigma = perType({1.0});
                   // Hidden atoms get no adiam text, while the pair diameters are still reported
                   // as found.
                   v.showAtoms = false;
               })
            << "element " << "" << false << true << "type";
        QTest::newRow("custom explicit size replaces groups")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &v) {
                   f = engineFacts("lj", "lj/cut", 2);
                   f.pairSigma = perType({1.0, 2.0});
                   v.customColoring = true;
                   // The explicit 1.5 goes to every type, replacing the sigma halves and the typed
                   // 3.0.
                   v.atomDiameter = "1.5";
                   v.atomSize = 3.0;
               })
            << "element " << "adiam 1 1.5 adiam 2 1.5 " << false << true << "type";
        QTest::newRow("custom per-atom variable drops groups")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &v) {
                   f = engineFacts("lj", "lj/cut", 1);
                   f.pairSigma = perType({1.0});
                   v.customColoring = true;
                   // A per-atom variable leaves no adiam text.
                   v.atomDiameter = "v_size";
               })
            << "element " << "" << false << true << "type";
        QTest::newRow("custom sigma keeps pair groups")
            << FactsSetup([](RenderEngineFacts &f, DumpImageParams &v) {
                   f = engineFacts("lj", "lj/cut", 1);
                   f.pairSigma = perType({1.0});
                   v.customColoring = true;
                   // "sigma" keeps the per-type diameters from the pair coefficients.
                   v.atomDiameter = "sigma";
               })
            << "element " << "adiam 1 0.5 " << false << true << "type";
    }
    void gather()
    {
        QFETCH(FactsSetup, setup);
        RenderEngineFacts facts;
        DumpImageParams view;
        setup(facts, view);
        // The setup fills the engine facts and the view. The gathered record is compared field by
        // field, and the type count and radius flag must be copied from the facts in every row.
        const DumpImageParams p = gatherDumpImageParams(view, facts);
        QFETCH(QString, elementText);
        QFETCH(QString, adiamText);
        QFETCH(bool, elementsKnown);
        QFETCH(bool, pairDiameters);
        QFETCH(QString, atomColor);
        QCOMPARE(p.elementText, elementText);
        QCOMPARE(p.adiamText, adiamText);
        QCOMPARE(p.elementsKnown, elementsKnown);
        QCOMPARE(p.hasPairDiameters, pairDiameters);
        QCOMPARE(p.atomColor, atomColor);
        QCOMPARE(p.atomTypes, facts.atomTypes);
        QCOMPARE(p.hasRadius, facts.radiusFlag != 0);
    }

    // A type colour named after a colour of the engine's list must not redefine that
    // name: the background, box and other types use it too.
    void typeColorNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("definition"); // expected " color" text, empty for none
        QTest::addColumn<QString>("assignment"); // expected " acolor" text, empty for none
        QTest::newRow("skyblue") << "skyblue"
                                 << ""
                                 << " acolor 1 skyblue";
        QTest::newRow("red, the default name") << "red"
                                               << ""
                                               << "";
        QTest::newRow("white") << "white"
                               << ""
                               << " acolor 1 white";
        QTest::newRow("custom name") << "mytype"
                                     << " color mytype 1 0 0"
                                     << " acolor 1 mytype";
    }
    void typeColorNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, definition);
        QFETCH(QString, assignment);
        RenderEngineFacts facts = engineFacts("lj", "lj/cut", 2);
        facts.pairSigma = perType({1.0, 1.0});
        DumpImageParams view;
        // Type 1 takes the row's name in red, type 2 a custom blue name, and the background uses
        // the same name as type 1.
        view.typeColors[0] = {name, QColor(255, 0, 0)};
        view.typeColors[1] = {"mytype2", QColor(0, 0, 255)};
        view.useGradient = false;
        view.backColor = name;
        const QString modify = buildDumpImageCommand(gatherDumpImageParams(view, facts)).modify;
        // No name from the engine's colour list may be redefined, whatever the row.
        for (const QString &known : varnokImageColors())
            QVERIFY2(!modify.contains(" color " + known + " "), qPrintable(modify));
        // Custom names are defined from the QColor scaled to 0 to 1, so 255 becomes 1 and blue
        // becomes "0 0 1". Each definition comes right before its type's assignment.
        QVERIFY2(modify.startsWith(definition + " color mytype2 0 0 1" + assignment
                                   + " acolor 2 mytype2"),
                 qPrintable(modify));
        // The background keeps the name, and with it the engine's colour.
        if (name != "black") QVERIFY2(modify.contains(" backcolor " + name), qPrintable(modify));
    }

    void bondColor_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("autobond");
        QTest::addColumn<int>("moleculeFlag");
        QTest::addColumn<QString>("word");
        QTest::newRow("property on a molecular system") << "engpot" << false << 1
                                                        << "c_imgviewer_bondcolor";
        // Dynamic bonds and systems without molecule support both give "atom" instead of the
        // compute.
        QTest::newRow("property with dynamic bonds") << "engpot" << true << 1 << "atom";
        QTest::newRow("property without bond list") << "dist" << false << 0 << "atom";
        // Only the exact lower-case property names select the compute. "Dist" passes through
        // unchanged, as "type" does.
        QTest::newRow("not a property: case matters") << "Dist" << false << 1 << "Dist";
        QTest::newRow("type") << "type" << false << 1 << "type";
    }
    void bondColor()
    {
        QFETCH(QString, choice);
        QFETCH(bool, autobond);
        QFETCH(int, moleculeFlag);
        QFETCH(QString, word);
        RenderEngineFacts f = engineFacts("lj", "lj/cut", 1);
        f.moleculeFlag = moleculeFlag;
        f.bondTypes = 1;
        f.bondFlag = 1;
        DumpImageParams view;
        view.bondColor = choice;
        view.autobond = autobond;
        view.showBonds = true;
        view.customColoring = true;
        view.bondColorMap = "Grayscale";
        const DumpImageParams p = gatherDumpImageParams(view, f);
        QCOMPARE(p.bondColor, word);
        // A bond is coloured by value exactly when the word names a compute with the "c_" prefix.
        QCOMPARE(p.bondByValue, word.startsWith("c_"));
        QCOMPARE(p.showBonds, true);
        // Only bonds coloured by value get a bond map.
        QCOMPARE(buildDumpImageCommand(p).modify.contains("bmap"), p.bondByValue);
    }

    void engineFlagsAndCopies()
    {
        RenderEngineFacts f = engineFacts("lj", "none", 2);
        f.bondTypes = 3;
        f.bodyFlag = 1;
        f.lineFlag = 2;
        f.triFlag = 3;
        f.ellipsoidFlag = 4;
        f.bondFlag = 5;
        f.dimension = 2;
        DumpImageParams view;
        view.zoom = 2.5;
        view.backColor = "white";
        // Set true here only to show that gathering replaces it from the engine: style "none" and
        // "" give false, and "soft" gives true.
        view.hasPairStyle = true; // engine-derived: overwritten
        DumpImageParams p = gatherDumpImageParams(view, f);
        // The engine's counts and flags are copied as they are, and the view's zoom and background
        // are kept.
        QCOMPARE(p.bondTypes, 3);
        QCOMPARE(p.bodyFlag, 1);
        QCOMPARE(p.lineFlag, 2);
        QCOMPARE(p.triFlag, 3);
        QCOMPARE(p.ellipsoidFlag, 4);
        QCOMPARE(p.bondFlag, 5);
        QCOMPARE(p.dimension, 2);
        QCOMPARE(p.zoom, 2.5);
        QCOMPARE(p.backColor, QString("white"));
        QVERIFY(!p.hasPairStyle);
        f.pairStyle = "";
        QVERIFY(!gatherDumpImageParams(view, f).hasPairStyle);
        f.pairStyle = "soft";
        QVERIFY(gatherDumpImageParams(view, f).hasPairStyle);
    }

    void withoutEngine()
    {
        // The wrapper is never opened, so gathering sees no types: colouring by element falls back
        // to type, no diameters are written, and every engine-derived flag stays false.
        VarnokWrapper w;
        DumpImageParams view;
        view.atomColor = "element";
        const DumpImageParams p = gatherDumpImageParams(w, view);
        QCOMPARE(p.atomTypes, 0);
        QCOMPARE(p.atomColor, QString("type"));
        QCOMPARE(p.adiamText, QString());
        QVERIFY(!p.hasPairStyle && !p.elementsKnown && !p.hasPairDiameters);
    }

    void realUnitsEngine()
    {
        VarnokWrapper w;
        openEngine(w);
        // Real units with H, C and O masses under lj/cut with sigma 3.0, and a molecular atom
        // style with one bond type.
        w.commandsString("units real\natom_style bond\nregion box block 0 10 0 10 0 10 units box\n"
                         "create_box 3 box bond/types 1\nmass 1 1.008\nmass 2 12.011\n"
                         "mass 3 15.999\npair_style lj/cut 8.0\npair_coeff * * 0.1 3.0");
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
        DumpImageParams view;
        view.bondColor = "dist";
        const DumpImageParams p = gatherDumpImageParams(w, view);
        QCOMPARE(p.atomTypes, 3);
        QCOMPARE(p.bondTypes, 1);
        QCOMPARE(p.dimension, 3);
        QCOMPARE(p.elementText, QString("element H C O "));
        // The element diameters win over the sigma 3.0, so no pair diameters are reported.
        QCOMPARE(p.adiamText, QString("adiam 1 0.6 adiam 2 0.85 adiam 3 0.76 "));
        QVERIFY(p.elementsKnown && p.hasPairStyle && !p.hasPairDiameters && !p.hasRadius);
        QCOMPARE(p.atomColor, QString("element"));
        // "dist" on a molecular system is coloured by the bond compute.
        QCOMPARE(p.bondColor, "c_" + bondComputeId);
        const DumpImageCommand cmd = buildDumpImageCommand(p);
        QVERIFY2(cmd.args.startsWith(" element type "), qPrintable(cmd.args));
        // The element and adiam texts each end in a space, which gives the double spaces in the
        // modify text.
        QVERIFY2(cmd.modify.contains(" element H C O  adiam 1 0.6 adiam 2 0.85 adiam 3 0.76  "),
                 qPrintable(cmd.modify));
        w.close();
    }

    void argonEngine()
    {
        VarnokWrapper w;
        openEngine(w);
        // Metal units with one argon mass and no pair style.
        w.commandsString("units metal\nregion box block 0 10 0 10 0 10 units box\ncreate_box 1 box\n"
                         "mass 1 39.948");
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
        const DumpImageParams p = gatherDumpImageParams(w, DumpImageParams());
        QCOMPARE(p.elementText, QString("element Ar "));
        // Argon's diameter comes from its element, 0.94, and no pair style is reported.
        QCOMPARE(p.adiamText, QString("adiam 1 0.94 "));
        QVERIFY(p.elementsKnown && !p.hasPairStyle);
        w.close();
    }

    void ljSigmaEngine()
    {
        VarnokWrapper w;
        openEngine(w);
        // pair_coeff covers only 1 1, so only type 1 gets a diameter. Units lj turn the element
        // colour request into type.
        w.commandsString("units lj\nregion box block 0 5 0 5 0 5 units box\ncreate_box 2 box\n"
                         "mass * 1.0\npair_style lj/cut 2.5\npair_coeff 1 1 1.0 1.0");
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
        DumpImageParams view;
        view.atomColor = "element";
        DumpImageParams p = gatherDumpImageParams(w, view);
        QCOMPARE(p.adiamText, QString("adiam 1 0.5 "));
        QVERIFY(p.hasPairDiameters && p.hasPairStyle && !p.elementsKnown);
        QCOMPARE(p.atomColor, QString("type"));
        // The adiam text ends the modify text, and its trailing space adds a second one.
        QVERIFY2(buildDumpImageCommand(p).modify.endsWith(" adiam 1 0.5  "),
                 qPrintable(buildDumpImageCommand(p).modify));

        // The same sigmas in VDW style scale with it.
        view.atomScale = 1.6;
        // The same sigma 1.0 with scale 1.6 gives 1.6, where the default scale gave 0.5.
        p = gatherDumpImageParams(w, view);
        QCOMPARE(p.adiamText, QString("adiam 1 1.6 "));
        w.close();
    }
};

VG_TEST_MAIN_CORE(TstRenderParams)
#include "tst_renderparams.moc"

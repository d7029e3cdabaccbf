// The plain rules behind the snapshot viewer's dialogs: the compute and fix listing,
// the records kept in step with the engine, the size choices and what Apply of the
// global and the atoms-and-bonds dialogs stores.
#include "snapshot/dialogrules.h"
#include "snapshot/graphicstables.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// The tables own their records through raw pointers, so each record is deleted before the map is
// cleared.
template <class Record>
void clearTable(std::map<std::string, Record *> &table)
{
    for (auto &entry : table) delete entry.second;
    table.clear();
}

// std::map iterates in key order, so the returned ids are sorted.
QStringList keys(const std::map<std::string, ImageInfo *> &table)
{
    QStringList ids;
    for (const auto &entry : table) ids << QString::fromStdString(entry.first);
    return ids;
}

} // namespace

class TstDialogRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each parsed item is written as kind:id:style, with C for compute and F for fix.
    void listingLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parsed"); // kind:id:style
        QTest::newRow("engine form") << "Compute[0]:  myid,  style = ke/atom,  group = all\n"
                                        "Fix[1]:  wall,  style = wall/reflect,  group = all\r\n"
                                     << QStringList{"C:myid:ke/atom", "F:wall:wall/reflect"};
        QTest::newRow("style at line end") << "Fix[0]: w, style = indent" << QStringList{"F:w:indent"};
        // The id and the style end at the next comma. The blank after the colon is dropped, but
        // blanks just before a comma stay in the value.
        QTest::newRow("blanks before a comma stay") << "Fix[0]: w , style = indent ,x" << QStringList{"F:w :indent "};
        // A line counts only if it starts with "Compute[" or "Fix[" at its first character. The
        // indented compute line and the lower-case fix line are skipped.
        QTest::newRow("other lines ignored")
            << "Info-Info\n\n\nCompute information:\n  Compute[0]: x, style = pe\nfix[0]: y, style = nve\n"
            << QStringList{};
        // A line without a style field gives no item.
        QTest::newRow("no style") << "Compute[0]: x, group = all" << QStringList{};
    }
    void listingLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parsed);
        QStringList got;
        // Items come back in the order of their lines, computes and fixes mixed.
        for (const ListedObject &o : parseComputeFixListing(text))
            got << QString("%1:%2:%3").arg(o.isFix ? "F" : "C", o.id, o.style);
        QCOMPARE(got, parsed);
    }

    // Colours count the records made by one call; restyling keeps the user's settings.
    void listingMerge()
    {
        std::map<std::string, ImageInfo *> computes, fixes;
        const QStringList computeStyles{"chunk/atom"}, fixStyles{"wall/reflect", "indent"};
        // Only styles named in the two style lists get a record, so the nve fix is skipped. New
        // records take colours in the order they are made within this call across both tables: w1
        // red, c1 green, w2 blue.
        mergeComputeFixListing(computes, fixes,
                               parseComputeFixListing("Fix[0]: w1, style = wall/reflect\n"
                                                      "Compute[0]: c1, style = chunk/atom\n"
                                                      "Fix[1]: n, style = nve\n"
                                                      "Fix[2]: w2, style = indent\n"),
                               computeStyles, fixStyles);
        QCOMPARE(keys(computes), QStringList{"c1"});
        QCOMPARE(keys(fixes), QStringList({"w1", "w2"}));
        QCOMPARE(fixes["w1"]->color, "red");
        QCOMPARE(computes["c1"]->color, "green");
        QCOMPARE(fixes["w2"]->color, "blue");
        // A new record starts hidden, with colour style 0.
        QVERIFY(!fixes["w1"]->show);
        QCOMPARE(fixes["w1"]->colorStyle, 0);

        fixes["w1"]->show = true;
        fixes["w1"]->opacity = 0.3;
        // The predicate reports whether an id still exists. The record for w2, which reports
        // false, is removed from the table.
        dropVanished(fixes, [](const std::string &id) { return id != "w2"; });
        QCOMPARE(keys(fixes), QStringList{"w1"});
        // w1 is restyled and keeps its show, opacity and colour. w3 is the first record this call
        // makes, so it is red again. w4 has the nve style and gets no record.
        mergeComputeFixListing(computes, fixes,
                               parseComputeFixListing("Fix[0]: w1, style = indent\nFix[1]: w3, style = wall/reflect\n"
                                                      "Fix[2]: w4, style = nve\n"),
                               computeStyles, fixStyles);
        QCOMPARE(fixes["w1"]->style, "indent");
        QVERIFY(fixes["w1"]->show);
        QCOMPARE(fixes["w1"]->opacity, 0.3);
        QCOMPARE(fixes["w1"]->color, "red");
        QCOMPARE(fixes["w3"]->color, "red");
        QVERIFY(!fixes.count("w4"));
        // A style that draws nothing leaves an existing record alone.
        mergeComputeFixListing(computes, fixes, parseComputeFixListing("Fix[0]: w1, style = nve\n"), computeStyles,
                               fixStyles);
        QCOMPARE(fixes["w1"]->style, "indent");
        clearTable(computes);
        clearTable(fixes);
    }

    // The first call gives b its colour. The second call must keep that colour and b's show flag.
    void regionMerge()
    {
        std::map<std::string, RegionInfo *> regions;
        mergeRegionNames(regions, {"b"});
        regions["b"]->show = true;
        // Region colours follow the position in the given list, and the empty name still takes a
        // place: a at 0 is red, c at 2 is blue. Empty names get no record.
        mergeRegionNames(regions, {"a", "", "c", "b"});
        QCOMPARE(regions.size(), size_t(3));
        QCOMPARE(regions["a"]->color, "red");
        QCOMPARE(regions["c"]->color, "blue"); // third of the engine's list
        QCOMPARE(regions["b"]->color, "red");  // kept from the first call
        QVERIFY(regions["b"]->show);
        // A new region starts with 100000 hull points.
        QCOMPARE(regions["a"]->npoints, 100000);
        QStringList many;
        for (int i = 0; i < 18; ++i) many << QString("r%1").arg(i, 2, 10, QChar('0'));
        mergeRegionNames(regions, many);
        // The palette wraps after 17 colours. Position 16 is gray, and position 17 starts again at
        // red.
        QCOMPARE(regions["r16"]->color, "gray");
        QCOMPARE(regions["r17"]->color, "red");
        clearTable(regions);
    }

    void sizeChoices()
    {
        ViewerState s;
        s.elementsKnown = true;
        s.hasPairDiameters = true;
        s.atomSize = 2.5;
        s.atomDiameter = "1.5";
        // Of the four candidates, only type and v_big are offered. The current diameter text "1.5"
        // closes the list.
        QCOMPARE(atomSizeChoices(s, {"type", "v_big", "q", "c_x"}),
                 QStringList({"element", "sigma", "type", "v_big", "3.50", "5.00", "3.00", "2.00", "1.5"}));
        s.atomSize = 0.05;
        s.atomDiameter = "v_big";
        // When the diameter is a variable or none, the list ends on a number instead: 0.1 for a
        // size of 0.05, 2.00 for a size of 1.0.
        QCOMPARE(atomSizeChoices(s, {}).last(), "0.1"); // no variable as a fixed size
        s.atomSize = 1.0;
        s.atomDiameter = "none";
        QCOMPARE(atomSizeChoices(s, {}).last(), "2.00");

        // Both bond lists hold six entries, with the last one taking the current size: 0.75 at
        // first, then 7.25. A "none" diameter does not add a seventh entry.
        s.bondSize = 0.4;
        QCOMPARE(bondSizeChoices(s), QStringList({"type", "atom", "0.10", "0.20", "0.40", "0.75"}));
        s.bondSize = 7.25;
        QCOMPARE(bondSizeChoices(s).last(), "7.25");
        s.bondDiameter = "none";
        QCOMPARE(bondSizeChoices(s).size(), 6);
    }

    void fogColour_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("auto with blanks") << " auto " << "auto";
        QTest::newRow("colour name") << "navy " << "navy";
        // Only lower-case "auto" is accepted. Other text must be a known colour name after blanks
        // are trimmed.
        QTest::newRow("other case") << "Auto" << "";
        QTest::newRow("unknown") << "nosuch" << "";
    }
    void fogColour()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // An empty optional means the input is refused. The data writes that case as an empty
        // string.
        const auto got = fogColorChoice(typed);
        QCOMPARE(got.value_or(QString()), stored);
    }

    void globalApply_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("storedSamples");
        QTest::addColumn<QList<double>>("up");   // three values; NaN means refused input
        QTest::addColumn<QList<double>>("storedUp");
        const double no = std::nan("");
        // A zero up vector is refused, and the old one is kept.
        QTest::newRow("auto, zero up") << 0 << 0 << QList<double>{0, 0, 0} << QList<double>{1, 2, 3};
        // A sample count of 2 is not stored, and 0 remains.
        QTest::newRow("two, new up") << 2 << 0 << QList<double>{0, 0, -1} << QList<double>{0, 0, -1};
        // One refused component discards the whole up vector.
        QTest::newRow("eight, one refused") << 8 << 8 << QList<double>{1, no, 0} << QList<double>{1, 2, 3};
    }
    void globalApply()
    {
        QFETCH(int, samples);
        QFETCH(int, storedSamples);
        QFETCH(QList<double>, up);
        QFETCH(QList<double>, storedUp);
        ViewerState s;
        s.upX = 1;
        s.upY = 2;
        s.upZ = 3;
        s.axesLocation = "sideways";
        s.zoom = 2.0;
        GlobalSettingsInput in;
        in.ssaoSamples = samples;
        // A NaN in the data becomes an empty optional, which is how a refused entry reaches
        // applyGlobalSettings.
        auto given = [](double v) { return std::isnan(v) ? std::optional<double>() : std::optional<double>(v); };
        in.upX = given(up[0]);
        in.upY = given(up[1]);
        in.upZ = given(up[2]);
        // An empty placement and a refused zoom both leave the stored values alone. The specular
        // text is stored as given.
        in.axesLocation.clear(); // no placement checked
        in.zoom.reset();         // refused zoom text
        in.specular = "tight";
        applyGlobalSettings(s, in);
        QCOMPARE(s.ssaoSamples, storedSamples);
        QCOMPARE(QList<double>({s.upX, s.upY, s.upZ}), storedUp);
        QCOMPARE(s.axesLocation, "sideways");
        QCOMPARE(s.zoom, 2.0);
        QCOMPARE(s.specular, "tight");
    }

    // The first explicit choice makes the colouring custom; after that every text is stored.
    void atomApplyChoices()
    {
        // The last argument is false here. The later bond test shows that false leaves the bond
        // cut-off and dynamic-bond settings alone.
        ViewerState s;
        AtomSettingsInput in;
        in.atomColor = "element";
        in.atomDiameter = "element";
        in.bondColor = "atom";
        in.bondDiameter = "type";
        // While the colouring is not yet custom, "element" is not stored as the atom colour. The
        // call still turns customColoring on and stores both diameters.
        applyAtomSettings(s, in, false);
        QCOMPARE(s.atomColor, "type"); // unchanged
        QCOMPARE(s.atomDiameter, "element");
        QCOMPARE(s.bondDiameter, "type");
        QVERIFY(s.customColoring);

        ViewerState t;
        in.atomColor = "type";
        in.bondColor = "atom";
        in.bondDiameter = "atom";
        // A numeric diameter is stored as a radius: 1.5 / 2 = 0.75. It also asks the toolbar to
        // show that size.
        in.atomDiameter = "1.5";
        t.bondColor = "type";
        const AtomToolbarSync sync = applyAtomSettings(t, in, false);
        QCOMPARE(t.atomColor, "type");
        QCOMPARE(t.bondColor, "atom");
        QCOMPARE(t.bondDiameter, "atom");
        QVERIFY(sync.atomSizeShown);
        QCOMPARE(t.atomSize, 0.75);

        // A variable diameter cannot give a size, so the size stays at 0.75 and the toolbar is not
        // updated.
        in.atomDiameter = "v_big";
        QVERIFY(!applyAtomSettings(t, in, false).atomSizeShown);
        QCOMPARE(t.atomSize, 0.75);
        in.atomDiameter = ""; // an incomplete size never becomes a zero radius
        QVERIFY(!applyAtomSettings(t, in, false).atomSizeShown);
        QCOMPARE(t.atomSize, 0.75);
    }

    void atomApplyBondsAndShapes()
    {
        ViewerState s;
        // The test starts from a cut-off of 1.6 and a shininess of 0.6, so it can show which of
        // them the calls change.
        s.bondcut = 1.6;
        s.shiny = 0.6;
        AtomSettingsInput in;
        in.showBonds = true;
        in.bondDiameter = "0.3";
        in.bondColor = "type";
        in.autobond = true;
        in.bondcut.reset(); // an empty or non-numeric cut-off
        in.bodyStyle = 3;
        in.triStyle = 0;
        in.vdw = true;
        // With the cut-off reset, the old value of 1.6 stays. The bond diameter of 0.3 is stored
        // as the bond size unhalved, unlike the atom diameter.
        AtomToolbarSync sync = applyAtomSettings(s, in, true);
        QVERIFY(s.autobond);
        QCOMPARE(s.bondcut, 1.6);
        QVERIFY(sync.autobondTouched);
        QVERIFY(sync.bondSizeShown);
        QCOMPARE(s.bondSize, 0.3);
        QCOMPARE(s.bodyStyle, 3);
        // Shininess drops to 0 and the toolbar is told to turn it off. Triangle style 0 keeps the
        // old style 2, and the vdw choice sets the atom scale to 1.6.
        QCOMPARE(s.shiny, 0.0);
        QVERIFY(sync.shinyOff);
        QCOMPARE(s.triStyle, 2); // no shape checked keeps it
        QCOMPARE(s.atomScale, 1.6);
        QVERIFY(sync.vdwChecked);

        // A cut-off beyond the neighbour cut-off is limited to it, as in the toolbar.
        in.bondcut = 5.0;
        // The limit comes from the input's neighCutmax: 5.0 is reduced to 2.8.
        in.neighCutmax = 2.8;
        applyAtomSettings(s, in, true);
        QCOMPARE(s.bondcut, 2.8);
        // The cut-off is put back so the next call can show that it is not touched.
        s.bondcut = 1.6;

        in.bondcut = 2.2;
        in.bondDiameter = "type";
        in.bodyStyle = 1;
        in.triStyle = 3;
        in.showAtoms = false;
        s.shiny = 0.6;
        // Passing false leaves the cut-off and the autobond state unsynced. A non-numeric bond
        // diameter shows no size.
        sync = applyAtomSettings(s, in, false);
        QCOMPARE(s.bondcut, 1.6); // dynamic bonds impossible: left alone
        QVERIFY(!sync.autobondTouched);
        QVERIFY(!sync.bondSizeShown);
        QCOMPARE(s.triStyle, 3);
        QCOMPARE(s.shiny, 0.6);
        // With atoms hidden, the vdw choice is neither enabled nor checked.
        QVERIFY(!sync.vdwEnabled && !sync.vdwChecked);
    }
};

VG_TEST_MAIN(TstDialogRules)
#include "tst_dialogrules.moc"

// Molecule templates, their insertion and pair exclusions in the engine library.
#include "enginetest.h"
#include "testsupport.h"

namespace {

// This is the unshifted 12-6 potential with epsilon = sigma = 1. For example, lj(1.1) = 4(0.3186 -
// 0.5645) ≈ -0.983.
double lj(double r) { return 4.0 * (std::pow(r, -12) - std::pow(r, -6)); }

// The result of open and write is not checked. An empty text still creates an empty file, and the
// path is returned in local 8-bit form so it can be spliced into quoted script commands.
QByteArray writeFile(QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path.toLocal8Bit();
}

// three atoms, a bent chain with bonds of 1.0 and 1.2
const char *TRIMER = "# a bent trimer\n\n3 atoms\n2 bonds\n\nCoords\n\n1 0.0 0.0 0.0\n2 1.0 0.0 0.0\n3 1.0 1.2 0.0\n\n"
                     "Types\n\n1 1\n2 2\n3 1\n\nCharges\n\n1 -0.5\n2 1.0\n3 -0.5\n\nBonds\n\n1 1 1 2\n2 1 2 3\n";

} // namespace

class TestLibVarnokMolecule : public QObject {
    Q_OBJECT

private slots:
    void previewInsertsAndRemovesTemplate();
    void exclusions_data();
    void exclusions();
    void badTemplatesAndRules_data();
    void badTemplatesAndRules();
};

// The snapshot viewer's preview: a template put into a dense system on top of
// other atoms, excluded from all pair forces, drawn, and removed again.
void TestLibVarnokMolecule::previewInsertsAndRemovesTemplate()
{
    QTemporaryDir dir;
    const QByteArray mol = writeFile(dir, "trimer.mol", TRIMER);
    Engine e;
    e.run("units lj\natom_style full\nlattice fcc 0.8442\nregion box block 0 3 0 3 0 3\n"
          "create_box 2 box bond/types 1\ncreate_atoms 1 box\nmass * 1.0\npair_style lj/cut 2.5\npair_coeff * * 1.0 1.0\n"
          "bond_style harmonic\nbond_coeff 1 100.0 1.0\nrun 0 post no\nmolecule trimer '" + mol + "'\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(varnok_id_count(e.h, "molecule"), 1);
    char name[64];
    QVERIFY(varnok_id_name(e.h, "molecule", 0, name, sizeof name));
    QCOMPARE(QByteArray(name), QByteArray("trimer"));
    const double pe0 = equalValue(e, "pe");
    const int n0 = varnok_extract_setting(e.h, "nlocal");

    // the centre of the box is a lattice site: without the exclusion the overlap would explode
    e.run("create_atoms 0 single 2.51964 2.51964 2.51964 mol trimer 312944 group imgviewer_tmp_mol units box\n"
          "neigh_modify exclude group all imgviewer_tmp_mol\nrun 0 post no\n"
          "compute bl imgviewer_tmp_mol bond/local dist\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(varnok_extract_setting(e.h, "nlocal"), n0 + 3);
    QCOMPARE(equalValue(e, "count(imgviewer_tmp_mol)"), 3.0);
    QCOMPARE(equalValue(e, "charge(imgviewer_tmp_mol)"), 0.0);
    // only the new bonds carry energy, and they are at rest length 1.0 and 1.2
    QVERIFY(std::fabs(equalValue(e, "pe") * (n0 + 3) - (pe0 * n0 + 100.0 * 0.04)) < 1e-6);
    // This reads the per-bond distances of compute bl as a double array, ordered like the
    // template's bonds.
    auto *dist = static_cast<double *>(varnok_extract_compute(e.h, "bl", 2, 1));
    QVERIFY(dist);
    QVERIFY(std::fabs(dist[0] - 1.0) < 1e-9 && std::fabs(dist[1] - 1.2) < 1e-9); // a rotation keeps the shape
    // the geometric centre lands on the insertion point
    for (const char *dim : {"x", "y", "z"})
        QVERIFY(std::fabs(equalValue(e, QByteArray("xcm(imgviewer_tmp_mol,") + dim + ")") - 2.51964) < 1e-9);

    const QByteArray ppm = dir.filePath("mol.ppm").toLocal8Bit();
    e.run("uncompute bl\nwrite_dump imgviewer_tmp_mol image '" + ppm + "' type type size 100 100\n");
    VERIFY_NO_ERROR(e);
    QVERIFY(QFile::exists(QString::fromLocal8Bit(ppm)));

    // The exclusion is cleared first because a group still named by neigh_modify exclude cannot be
    // deleted (see the last row of badTemplatesAndRules). compress no keeps the remaining atom IDs
    // unchanged.
    e.run("neigh_modify exclude none\ndelete_atoms group imgviewer_tmp_mol compress no\ngroup imgviewer_tmp_mol delete\n"
          "run 0 post no\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(varnok_extract_setting(e.h, "nlocal"), n0);
    QCOMPARE(varnok_extract_setting(e.h, "nbonds"), 0);
    QVERIFY(!varnok_has_id(e.h, "group", "imgviewer_tmp_mol"));
    // With the template gone, the energy must return exactly to the value before insertion.
    QVERIFY(std::fabs(equalValue(e, "pe") - pe0) < 1e-12);

    // a second copy gets the next molecule ID; a fixed rotation is reproducible
    e.run("create_atoms 0 single 1 1 1 mol trimer 7 rotate 90 0 0 1 units box\ncreate_atoms 0 single 1 1 1 mol trimer 7 "
          "rotate 90 0 0 1 units box\ngroup m2 molecule 2\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(equalValue(e, "count(m2)"), 3.0);
    QCOMPARE(equalValue(e, "is_defined(molecule,trimer)"), 1.0);
}

// Pair energy of two two-atom molecules in a row, with one exclusion rule each.
void TestLibVarnokMolecule::exclusions_data()
{
    QTest::addColumn<QByteArray>("rule");
    // For example, 24 means atoms 2 and 4. Pair 14 never appears because atoms 1 and 4 are 3.3
    // apart, beyond the 2.5 cutoff.
    QTest::addColumn<QList<int>>("pairs"); // pairs that still interact, as i*10+j (atoms 1..4)
    QTest::newRow("none") << QByteArray("none") << QList<int>{12, 13, 23, 24, 34};
    // With types 1 2 1 2, the type 1-2 rule removes 12, 14, 23 and 34, leaving only 13 and 24.
    QTest::newRow("type 1 2") << QByteArray("type 1 2") << QList<int>{13, 24};
    QTest::newRow("type 2 2") << QByteArray("type 2 2") << QList<int>{12, 13, 23, 34};
    QTest::newRow("intra") << QByteArray("molecule/intra all") << QList<int>{13, 23, 24};
    // The inter rule removes every cross-molecule pair. The group left right rule below gives the
    // same set, because the groups coincide with the molecules.
    QTest::newRow("inter") << QByteArray("molecule/inter all") << QList<int>{12, 34};
    QTest::newRow("group") << QByteArray("group left right") << QList<int>{12, 34};
    // A group paired with itself excludes only pairs with both atoms in left, which here is pair
    // 12.
    QTest::newRow("group self") << QByteArray("group left left") << QList<int>{13, 23, 24, 34};
}

void TestLibVarnokMolecule::exclusions()
{
    QFETCH(QByteArray, rule);
    QFETCH(QList<int>, pairs);
    QTemporaryDir dir;
    // atoms 1.1 apart on x; molecules 1 1 2 2, types 1 2 1 2
    const QByteArray data = writeFile(dir, "row.data",
                                      "row\n\n4 atoms\n2 atom types\n\n0 20 xlo xhi\n0 20 ylo yhi\n0 20 zlo zhi\n\n"
                                      "Masses\n\n1 1.0\n2 1.0\n\nAtoms # molecular\n\n1 1 1 5.0 5 5\n2 1 2 6.1 5 5\n"
                                      "3 2 1 7.2 5 5\n4 2 2 8.3 5 5\n");
    Engine e;
    e.run("units lj\natom_style molecular\nread_data '" + data + "'\npair_style lj/cut 2.5\npair_coeff * * 1.0 1.0\n"
          "group left id 1 2\ngroup right id 3 4\nneigh_modify exclude " + rule + "\nrun 0 post no\n");
    VERIFY_NO_ERROR(e);
    const double xs[] = {5.0, 6.1, 7.2, 8.3};
    double expect = 0.0;
    for (int p : pairs) {
        // p % 10 is the larger index, so r is positive. For example, p = 24 gives 8.3 - 6.1 = 2.2,
        // which is inside the cutoff and is counted.
        double r = xs[p % 10 - 1] - xs[p / 10 - 1];
        if (r < 2.5) expect += lj(r);
    }
    // pe is normalised per atom, so multiplying by the 4 atoms gives the total to compare with the
    // sum.
    const double pe = equalValue(e, "pe") * 4;
    QVERIFY2(std::fabs(pe - expect) < 1e-9, qPrintable(QString("%1 vs %2").arg(pe).arg(expect)));
}

void TestLibVarnokMolecule::badTemplatesAndRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    // This prefix has the title, two atoms and coordinates but no Types section. Rows append to it
    // to vary the later sections.
    const QByteArray coords = "t\n\n2 atoms\n\nCoords\n\n1 0 0 0\n2 1 0 0\n\n";
    QTest::newRow("no types") << coords << QByteArray("molecule m F\n") << "has no Types section";
    QTest::newRow("no coords") << QByteArray("t\n\n2 atoms\n\nTypes\n\n1 1\n2 1\n") << QByteArray("molecule m F\n")
                               << "has no Coords section";
    QTest::newRow("index twice") << coords + "Types\n\n1 1\n1 1\n" << QByteArray("molecule m F\n") << "given twice";
    QTest::newRow("index range") << coords + "Types\n\n1 1\n3 1\n" << QByteArray("molecule m F\n") << "out of range";
    QTest::newRow("short section") << coords + "Types\n\n1 1\n" << QByteArray("molecule m F\n") << "ends early";
    QTest::newRow("unknown section") << coords + "Velocities\n\n1 0 0 0\n" << QByteArray("molecule m F\n") << "unknown section";
    QTest::newRow("type too big") << coords + "Types\n\n1 1\n2 3\n" << QByteArray("molecule m F\n") << "Invalid atom type 3";
    // left(12) keeps only the title and the "2 atoms" line, so a bond count can be inserted before
    // the sections.
    QTest::newRow("bonds in atomic") << coords.left(12) + "1 bonds\n\nCoords\n\n1 0 0 0\n2 1 0 0\n\nTypes\n\n1 1\n2 1\n\nBonds\n\n1 1 1 2\n"
                                     << QByteArray("molecule m F\n") << "has bonds but the atom style has none";
    QTest::newRow("angles") << QByteArray("t\n\n2 atoms\n1 angles\n") << QByteArray("molecule m F\n") << "not supported";
    QTest::newRow("reuse") << coords + "Types\n\n1 1\n2 1\n" << QByteArray("molecule m F\nmolecule m F\n") << "Reuse of molecule";
    // The path given has no capital F, so the substitution below leaves it untouched.
    QTest::newRow("missing file") << QByteArray() << QByteArray("molecule m /nonexistent/t.mol\n") << "molecule file";
    QTest::newRow("unknown template") << QByteArray() << QByteArray("create_atoms 0 single 1 1 1 mol nosuch 5\n")
                                      << "does not exist";
    QTest::newRow("type 0 without mol") << QByteArray() << QByteArray("create_atoms 0 single 1 1 1\n") << "Invalid atom type 0";
    QTest::newRow("exclude group") << QByteArray() << QByteArray("neigh_modify exclude group all nosuch\n") << "nosuch";
    QTest::newRow("exclude count") << QByteArray() << QByteArray("neigh_modify exclude type 1\n") << "expected 2 values";
    QTest::newRow("exclude mol atomic") << QByteArray() << QByteArray("neigh_modify exclude molecule/intra all\n")
                                        << "requires atom attribute molecule";
    // a stale group bit would silently exclude the pairs of the next group
    QTest::newRow("delete excluded group") << QByteArray()
                                           << QByteArray("group g id 1\nneigh_modify exclude group all g\ngroup g delete\n")
                                           << "used by neigh_modify exclude";
}

void TestLibVarnokMolecule::badTemplatesAndRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // A file is written even for rows with an empty text, and those inputs never refer to it.
    const QByteArray path = writeFile(dir, "t.mol", file);
    Engine e;
    // No atom_style is given and the box has two types. That setup produces the type-3,
    // bonds-in-atomic and molecule-attribute errors listed above.
    e.run("units lj\nregion box block 0 5 0 5 0 5 units box\ncreate_box 2 box\ncreate_atoms 1 single 1 1 1 units box\n");
    VERIFY_NO_ERROR(e);
    // Every capital F in the input is replaced by the quoted path, so inputs must use F only as
    // this placeholder.
    e.run(QByteArray(input).replace("F", "'" + path + "'"));
    const QString err = e.error();
    QVERIFY2(err.contains(message), qPrintable(err));
    // Only the reuse row defines m successfully once before failing; every other row must leave no
    // molecule defined.
    QCOMPARE(varnok_id_count(e.h, "molecule"), input.count("molecule m") == 2 ? 1 : 0);
}

VG_TEST_MAIN_CORE(TestLibVarnokMolecule)
#include "tst_libvarnok_molecule.moc"

// Analysis computes and atom removal of the engine library.
#include "enginetest.h"
#include "testsupport.h"

// QtTest runs each private slot as one test, and each slot builds its own Engine, so no state
// passes from one test to the next.
class TestLibVarnokAnalysis : public QObject {
    Q_OBJECT

private slots:
    void rdfPeaksAtNearestNeighbour();
    void msdOfFreeParticle();
    void deleteAtoms();
};

void TestLibVarnokAnalysis::rdfPeaksAtNearestNeighbour()
{
    Engine e;
    e.run(melt(4) + "compute g all rdf 50 cutoff 2.5\n");
    VERIFY_NO_ERROR(e);
    // The first query returns the table as an array of row pointers. The next two must report 50
    // rows and 3 columns before any row is read.
    auto rows = static_cast<double **>(varnok_extract_compute(e.h, "g", 0, 2));
    QVERIFY(rows);
    QCOMPARE(*static_cast<int *>(varnok_extract_compute(e.h, "g", 0, 4)), 50);
    QCOMPARE(*static_cast<int *>(varnok_extract_compute(e.h, "g", 0, 5)), 3);
    int peak = 0;
    // Keeps the first bin with the largest column-1 value among bins 0 to 49.
    for (int b = 1; b < 50; ++b)
        if (rows[b][1] > rows[peak][1]) peak = b;
    // cbrt(4/0.8442) ≈ 1.680, and dividing by √2 gives ≈ 1.188. Fifty bins over a 2.5 cutoff are
    // 0.05 wide, so the peak's column 0 must lie within one bin of this.
    const double nearest = std::cbrt(4.0 / 0.8442) / std::sqrt(2.0);
    QVERIFY2(std::fabs(rows[peak][0] - nearest) <= 0.05, qPrintable(QString::number(rows[peak][0])));
    // twelve neighbours in the first shell, none closer
    QCOMPARE(rows[int(nearest / 0.05) - 2][2], 0.0);
    QCOMPARE(rows[int(nearest / 0.05) + 2][2], 12.0);
    e.run("compute big all rdf 10 cutoff 4\n");
    QVERIFY(varnok_extract_compute(e.h, "big", 0, 2) == nullptr); // more than half the box
}

void TestLibVarnokAnalysis::msdOfFreeParticle()
{
    Engine e;
    // long enough to cross the periodic boundary: the displacement is unwrapped
    e.run("units lj\nregion b block 0 10 0 10 0 10 units box\ncreate_box 1 b\ncreate_atoms 1 single 5 5 5 units box\n"
          "mass 1 1.0\npair_style zero 1.0\npair_coeff * *\nvelocity all set 0.3 0.4 0.0\nfix 1 all nve\n"
          "compute m all msd\nrun 2000\n");
    VERIFY_NO_ERROR(e);
    auto msd = static_cast<double *>(varnok_extract_compute(e.h, "m", 0, 1));
    QVERIFY(msd);
    // 2000 steps of 0.005 give t = 10. At velocity (0.3, 0.4, 0) this expects 0.09·100 = 9 in
    // element 0, 16 in element 1 and their sum 25 in element 3. Element 2 is not checked.
    const double t = 2000 * 0.005;
    QVERIFY(std::fabs(msd[0] - 0.09 * t * t) < 1e-9);
    QVERIFY(std::fabs(msd[1] - 0.16 * t * t) < 1e-9);
    QVERIFY(std::fabs(msd[3] - 0.25 * t * t) < 1e-9);
}

void TestLibVarnokAnalysis::deleteAtoms()
{
    QTemporaryDir dir;
    const QString data = dir.filePath("chain.data");
    QFile f(data);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Three atoms at x = 2, 3 and 4, each line giving ID, molecule, type, x, y and z. Bonds join
    // 1–2 and 2–3.
    f.write("chain\n\n3 atoms\n1 atom types\n2 bonds\n1 bond types\n\n0 10 xlo xhi\n0 10 ylo yhi\n0 10 zlo zhi\n\n"
            "Masses\n\n1 1.0\n\nAtoms # bond\n\n1 1 1 2 5 5\n2 1 1 3 5 5\n3 1 1 4 5 5\n\nBonds\n\n1 1 1 2\n2 1 2 3\n");
    f.close();
    Engine e;
    e.run("units lj\natom_style bond\nread_data '" + data.toLocal8Bit() + "'\nbond_style harmonic\nbond_coeff 1 10 1\n"
          "pair_style zero 1.0\npair_coeff * *\ngroup first id 1\ndelete_atoms group first compress no\nrun 0 post no\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(varnok_extract_setting(e.h, "nlocal"), 2);
    QCOMPARE(varnok_extract_setting(e.h, "nbonds"), 1); // the bond to the deleted atom is gone
    // compress no keeps IDs 2 and 3 as they were, so the first local atom still has ID 2.
    QCOMPARE(static_cast<int *>(varnok_extract_atom(e.h, "id"))[0], 2);
    // The region x 3.5 to 5 holds only the atom at x = 4 (ID 3). The default renumbering then
    // turns the remaining ID 2 into 1.
    e.run("region r block 3.5 5 INF INF INF INF units box\ndelete_atoms region r\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(varnok_extract_setting(e.h, "nlocal"), 1);
    QCOMPARE(static_cast<int *>(varnok_extract_atom(e.h, "id"))[0], 1); // compressed
    // A group name that was never defined must leave an error.
    e.run("delete_atoms group nosuch\n");
    QVERIFY(!e.error().isEmpty());
}

VG_TEST_MAIN_CORE(TestLibVarnokAnalysis)
#include "tst_libvarnok_analysis.moc"

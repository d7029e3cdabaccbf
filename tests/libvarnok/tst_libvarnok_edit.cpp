// Commands that copy, move and edit atoms or change the box: replicate,
// displace_atoms, change_box and set.
#include "enginetest.h"
#include "testsupport.h"

namespace {

// Two atoms in a 10x10x10 box, one atom per molecule type, a bond through the periodic x face.
QByteArray dimerAcrossBoundary(QTemporaryDir &dir)
{
    // The file lives in the caller's temporary directory, so it lasts only as long as that
    // directory does.
    const QString path = dir.filePath("dimer.data");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The atoms at x = 0.3 and 9.7 are 9.4 apart inside the box but 0.6 apart through the periodic
    // x face. That matches the 0.6 given to bond_coeff below.
    f.write("dimer\n\n2 atoms\n1 atom types\n1 bonds\n1 bond types\n\n0 10 xlo xhi\n0 10 ylo yhi\n0 10 zlo zhi\n\n"
            "Masses\n\n1 1.0\n\nAtoms # bond\n\n1 1 1 0.3 5 5\n2 1 1 9.7 5 5\n\nBonds\n\n1 1 1 2\n");
    f.close();
    return "units lj\natom_style bond\nread_data '" + path.toLocal8Bit() +
           "'\nbond_style harmonic\nbond_coeff 1 100 0.6\npair_style zero 1.0\npair_coeff * *\n";
}

// The single atom is placed at lattice point (2, 3, 4), which the rows below treat as box position
// (2, 3, 4). create_box makes two types, so setting type 2 works while type 3 is refused.
const QByteArray ONE_ATOM = "units lj\natom_style charge\nlattice sc 1.0\nregion b block 0 10 0 10 0 10\ncreate_box 2 b\n"
                            "create_atoms 1 single 2 3 4\nmass * 1.0\n";

// Compares element by element with an absolute tolerance of 1e-9. Vectors of different length
// never match.
bool near(const QVector<double> &a, const QVector<double> &b)
{
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-9) return false;
    return true;
}

} // namespace

class TestLibVarnokEdit : public QObject {
    Q_OBJECT

private slots:
    void replicateKeepsBondsAcrossFaces();
    void moveAndEdit_data();
    void moveAndEdit();
    void refusals_data();
    void refusals();
};

void TestLibVarnokEdit::replicateKeepsBondsAcrossFaces()
{
    QTemporaryDir dir;
    Engine e;
    // 3 × 2 × 1 copies of the two-atom cell give 12 atoms and 6 bonds in a 30 × 20 × 10 box.
    e.run(dimerAcrossBoundary(dir) + "replicate 3 2 1\ncompute bl all bond/local dist\nrun 0 post no\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(varnok_extract_setting(e.h, "nlocal"), 12);
    QCOMPARE(varnok_extract_setting(e.h, "nbonds"), 6);
    QCOMPARE(equalValue(e, "lx"), 30.0);
    QCOMPARE(equalValue(e, "ly"), 20.0);
    // every copy of the bond is as short as the original: its partner is in the neighbouring copy
    auto *dist = static_cast<double *>(varnok_extract_compute(e.h, "bl", 2, 1));
    // A null result fails here, before the six per-bond entries are read.
    QVERIFY(dist);
    for (int b = 0; b < 6; ++b) QVERIFY2(std::fabs(dist[b] - 0.6) < 1e-9, qPrintable(QString::number(dist[b])));
    // Every bond sits at its 0.6 length and the pair style is zero, so the total energy is
    // expected to be exactly 0.
    QCOMPARE(equalValue(e, "pe"), 0.0);
    // IDs stay unique, positions cover the new box
    auto atoms = atomValues(e, "id x y");
    // Twelve distinct IDs in the set means no copy reused an ID.
    QSet<int> ids;
    for (auto &row : atoms) ids.insert(int(row[0]));
    QCOMPARE(ids.size(), 12);
    // x = 9.7 + 2·10 = 29.7 and y = 5 + 10 = 15: the second atom of the copy shifted twice in x
    // and once in y, expected with ID 12.
    QVERIFY(near(atoms[11], {12, 29.7, 15}));
}

void TestLibVarnokEdit::moveAndEdit_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QVector<double>>("expected");
    // With lattice spacing 1, a move of (1, 0, −1) takes (2, 3, 4) to (3, 3, 3).
    QTest::newRow("move lattice") << QByteArray("displace_atoms all move 1 0 -1\n") << QByteArray("x y z")
                                  << QVector<double>{3, 3, 3};
    // 2 + 9 = 11 is past the x face at 10, so it wraps to 1 and the image flag ix becomes 1.
    QTest::newRow("move wraps") << QByteArray("displace_atoms all move 9 0 0 units box\n") << QByteArray("x ix")
                                << QVector<double>{1, 1};
    // Relative to (5, 5) the atom sits at (−3, −2). A 90° turn about +z gives (2, −3), so it ends
    // at (7, 2) with z still 4.
    QTest::newRow("rotate") << QByteArray("displace_atoms all rotate 5 5 5 0 0 1 90 units box\n") << QByteArray("x y z")
                            << QVector<double>{7, 2, 4};
    // x grows from 0–10 to 0–20 and remap keeps the fractional position 0.2, so x goes from 2 to
    // 4.
    QTest::newRow("remap") << QByteArray("change_box all x final 0 20 remap\n") << QByteArray("x y") << QVector<double>{4, 3};
    // Without remap the box changes shape but the atom stays at (2, 3).
    QTest::newRow("no remap") << QByteArray("change_box all x scale 2 y delta 0 5 units box\n") << QByteArray("x y")
                              << QVector<double>{2, 3};
    // Scaling by 2 about the centre makes x run from −5 to 15. Keeping fraction 0.2 gives −5 +
    // 0.2·20 = −1.
    QTest::newRow("scale then remap") << QByteArray("change_box all x scale 2 remap\n") << QByteArray("x")
                                      << QVector<double>{-1};
    // NULL leaves iy at its old 0, so the image flags become (2, 0, −1).
    QTest::newRow("set") << QByteArray("set atom 1 type 2 charge -0.5 vx 1.5 image 2 NULL -1\n")
                         << QByteArray("type q vx ix iy iz") << QVector<double>{2, -0.5, 1.5, 2, 0, -1};
    // v_xx is evaluated at x = 2 and gives 4.
    QTest::newRow("set variable") << QByteArray("variable xx atom x*2\nset group all x v_xx y 3.5\n") << QByteArray("x y")
                                  << QVector<double>{4, 3.5};
    // x = 12 wraps to 2 with ix = 1.
    QTest::newRow("set wraps") << QByteArray("set type 1 x 12\n") << QByteArray("x ix") << QVector<double>{2, 1};
}

void TestLibVarnokEdit::moveAndEdit()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, attributes);
    QFETCH(QVector<double>, expected);
    Engine e;
    e.run(ONE_ATOM + input);
    VERIFY_NO_ERROR(e);
    auto atoms = atomValues(e, attributes);
    QCOMPARE(atoms.size(), 1);
    // On failure only the first value is printed.
    QVERIFY2(near(atoms[0], expected), qPrintable(QString("%1").arg(atoms[0][0])));
}

void TestLibVarnokEdit::refusals_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    // A zero count in any direction is refused.
    QTest::newRow("replicate zero") << QByteArray("replicate 0 1 1\n") << "counts must be positive";
    // The msd compute is created before replicate, and replicate must then refuse.
    QTest::newRow("replicate msd") << QByteArray("compute m all msd\nreplicate 2 1 1\n") << "stores atom positions";
    // 1000³ copies of the one atom would be 10⁹ atoms.
    QTest::newRow("replicate huge") << QByteArray("replicate 1000 1000 1000\n") << "too big";
    QTest::newRow("displace style") << QByteArray("displace_atoms all jump 1 1 1\n") << "Illegal displace_atoms style";
    QTest::newRow("displace count") << QByteArray("displace_atoms all move 1 1\n") << "expected 3 values";
    // The axis (0, 0, 0) has zero length.
    QTest::newRow("displace axis") << QByteArray("displace_atoms all rotate 0 0 0 0 0 0 90\n") << "Zero length rotation";
    // final 5 5 gives x an extent of zero.
    QTest::newRow("change_box extent") << QByteArray("change_box all x final 5 5 units box\n") << "zero or negative extent";
    QTest::newRow("change_box tilt") << QByteArray("change_box all xy final 1\n") << "orthogonal boxes only";
    // The middle token fp sets different styles on the two y sides.
    QTest::newRow("change_box boundary") << QByteArray("change_box all boundary p fp p\n") << "Both sides";
    // create_box in ONE_ATOM made only types 1 and 2.
    QTest::newRow("set type") << QByteArray("set atom 1 type 3\n") << "type 3";
    QTest::newRow("set mol") << QByteArray("set atom 1 mol 2\n") << "Cannot set attribute mol";
    // image needs three values and gets two.
    QTest::newRow("set missing") << QByteArray("set atom 1 image 1 1\n") << "missing values";
}

void TestLibVarnokEdit::refusals()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    Engine e;
    e.run(ONE_ATOM);
    VERIFY_NO_ERROR(e);
    // The setup passed VERIFY_NO_ERROR, so any error here comes from this one command.
    e.run(input);
    const QString err = e.error();
    QVERIFY2(err.contains(message), qPrintable(err));
    // a refused command changes nothing
    QVERIFY(near(atomValues(e, "x y z")[0], {2, 3, 4}));
    // The box length is checked as well as the atom's position.
    QCOMPARE(equalValue(e, "lx"), 10.0);
}

VG_TEST_MAIN_CORE(TestLibVarnokEdit)
#include "tst_libvarnok_edit.moc"

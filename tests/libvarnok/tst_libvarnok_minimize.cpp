// Energy minimisation of the engine library.
#include "enginetest.h"
#include "testsupport.h"

namespace {

QByteArray dimer(double x1, double x2)
{
    // The script sets up LJ units and a 10x10x10 box with two type-1 atoms on the x axis at y = z
    // = 5. They interact through lj/cut with epsilon = sigma = 1 and cutoff 2.5, so the pair
    // minimum lies at 2^(1/6) ≈ 1.1225 with energy -1.
    return "units lj\nregion b block 0 10 0 10 0 10 units box\ncreate_box 1 b\ncreate_atoms 1 single " + QByteArray::number(x1) +
           " 5 5 units box\ncreate_atoms 1 single " + QByteArray::number(x2) +
           " 5 5 units box\nmass 1 1.0\npair_style lj/cut 2.5\npair_coeff 1 1 1.0 1.0\n";
}

QString stoppedBy(const QString &out)
{
    // When no "Stopping criterion" line is present the match fails and captured(1) returns an
    // empty string, so the comparison in the caller fails.
    QRegularExpression re("Stopping criterion = (.*)\n");
    return re.match(out).captured(1);
}

} // namespace

class TestLibVarnokMinimize : public QObject {
    Q_OBJECT

private slots:
    void dimerReachesMinimum_data();
    void dimerReachesMinimum();
    void stoppingCriteria_data();
    void stoppingCriteria();
    void fixedAtomStaysAndBadArguments();
};

void TestLibVarnokMinimize::dimerReachesMinimum_data()
{
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<QByteArray>("style");
    // The atoms start 1.8 apart, which is beyond the minimum but inside the cutoff.
    QTest::newRow("attracted") << 4.0 << 5.8 << QByteArray("cg");
    // At 0.95 apart the atoms are inside the minimum and push apart.
    QTest::newRow("repelled") << 4.0 << 4.95 << QByteArray("cg");
    // the pair meets through the periodic face: positions wrap during the line searches
    QTest::newRow("through the boundary") << 0.1 << 9.3 << QByteArray("cg");
}

void TestLibVarnokMinimize::dimerReachesMinimum()
{
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(QByteArray, style);
    Engine e;
    Capture cap;
    // Energy tolerance is 0 and ftol is 1e-10, so the expected stop is on the force tolerance.
    // With norm no, pe is the total rather than per atom, so the single pair at its minimum reads
    // exactly -1.
    e.run(dimer(x1, x2) + "min_style " + style + "\nthermo_modify norm no\nminimize 0 1e-10 1000 10000\n");
    const QString out = cap.text();
    VERIFY_NO_ERROR(e);
    QCOMPARE(stoppedBy(out), QString("force tolerance"));
    auto atoms = atomValues(e, "xu yu zu");
    QCOMPARE(atoms.size(), 2);
    double r = std::fabs(atoms[1][0] - atoms[0][0]);
    // In the boundary row x2 - x1 = 9.2, so the unwrapped separation ends near 10 - 1.1225 =
    // 8.8775, and subtracting from the box length recovers 1.1225.
    if (x2 - x1 > 5) r = 10.0 - r; // the short way round
    QVERIFY2(std::fabs(r - std::pow(2.0, 1.0 / 6.0)) < 1e-8, qPrintable(QString::number(r, 'g', 12)));
    QVERIFY(std::fabs(equalValue(e, "pe") + 1.0) < 1e-12);
    // The pair force acts only along x, so y stays exactly at its start value.
    QCOMPARE(atoms[0][1], 5.0);
    // minimisation moves atoms, not velocities or time beyond its iterations
    QVERIFY(equalValue(e, "ke") == 0.0);
    QVERIFY(equalValue(e, "step") > 0);
}

void TestLibVarnokMinimize::stoppingCriteria_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<int>("steps"); // -1: some
    // The arguments are etol ftol maxiter maxeval. ftol 0 disables the force stop, so each row
    // ends on the criterion it names.
    QTest::newRow("max iterations") << QByteArray("minimize 0 0 3 1000") << "max iterations" << 3;
    QTest::newRow("max evaluations") << QByteArray("minimize 0 0 1000 4") << "max force evaluations" << -1;
    QTest::newRow("energy tolerance") << QByteArray("minimize 1e-3 0 1000 10000") << "energy tolerance" << -1;
    // With zero iterations the run stops at once, and the step counter stays 0.
    QTest::newRow("zero iterations") << QByteArray("minimize 0 0 0 10") << "max iterations" << 0;
}

void TestLibVarnokMinimize::stoppingCriteria()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, criterion);
    QFETCH(int, steps);
    Engine e;
    // a small disordered crystal: many iterations before the forces vanish
    e.run(melt(3) + "displace_atoms all random 0.1 0.1 0.1 5 units box\n");
    VERIFY_NO_ERROR(e);
    // The capture starts after the setup run, so the text read below holds the minimise output.
    Capture cap;
    e.run(command + "\n");
    const QString out = cap.text();
    VERIFY_NO_ERROR(e);
    QCOMPARE(stoppedBy(out), criterion);
    const double step = equalValue(e, "step");
    if (steps >= 0) QCOMPARE(step, double(steps));
    else QVERIFY(step > 0 && step < 1000);
    // the energy goes down, never up
    QRegularExpression energies("final = \\s*\n\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)");
    auto m = energies.match(out);
    QVERIFY(m.hasMatch());
    QVERIFY(m.captured(3).toDouble() <= m.captured(1).toDouble());
}

void TestLibVarnokMinimize::fixedAtomStaysAndBadArguments()
{
    Engine e;
    // setforce 0 pins atom 1 at x = 4, so only atom 2 moves, and it ends at 4 + 2^(1/6).
    e.run(dimer(4.0, 5.5) + "group one id 1\nfix hold one setforce 0 0 0\nminimize 0 1e-10 1000 10000\n");
    VERIFY_NO_ERROR(e);
    auto atoms = atomValues(e, "x");
    QCOMPARE(atoms[0][0], 4.0);
    QVERIFY(std::fabs(atoms[1][0] - 4.0 - std::pow(2.0, 1.0 / 6.0)) < 1e-8);
    // These are, in order: a missing fourth argument, a negative energy tolerance, negative
    // iterations, an unaccepted style, and a zero dmax. Each command alone must leave an error on
    // the engine.
    for (const char *bad : {"minimize 0 0 10\n", "minimize -1 0 10 10\n", "minimize 0 0 -1 10\n", "min_style fire\n",
                            "min_modify dmax 0\n"}) {
        e.run(bad);
        QVERIFY2(!e.error().isEmpty(), bad);
    }
    QVERIFY(varnok_style_count(e.h, "minimize") >= 1);
}

VG_TEST_MAIN_CORE(TestLibVarnokMinimize)
#include "tst_libvarnok_minimize.moc"

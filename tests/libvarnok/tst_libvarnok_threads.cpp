// Threads of the accelerated (/omp) styles of the engine library.
#include "enginetest.h"
#include "testsupport.h"

#include <QDir>

namespace {

int processThreads() { return (int)QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

// The process's own threads, counted before any engine instance exists.
int baselineThreads = 0;

// The thread count once the workers of closed instances are gone: a joined
// thread stays listed until the system reaps it, a moment after the join.
int settledThreads()
{
    // The count is read after the wait, whether or not it settled in time.
    static_cast<void>(QTest::qWaitFor([] { return processThreads() == baselineThreads; }, 10000));
    return processThreads();
}

struct Trajectory {
    QVector<QVector<double>> atoms;
    double pe = 0, press = 0, peAtoms = 0;
};

// 100 steps of a melt with pe/atom tallied, on the given number of threads
Trajectory melt100(int threads, int *threadsAdded = nullptr)
{
    const int before = settledThreads();
    Engine e({"-suffix", "omp", "-pk", "omp", QByteArray::number(threads)});
    e.run(melt(5) + "compute pea all pe/atom\ncompute sum all reduce sum c_pea\nthermo_modify norm no\nrun 100 post no\n");
    Trajectory t;
    QString err = e.error();
    if (!err.isEmpty()) qWarning() << err;
    if (threadsAdded) *threadsAdded = processThreads() - before;
    t.atoms = atomValues(e, "x y z vx vy vz");
    t.pe = equalValue(e, "pe");
    t.press = equalValue(e, "press");
    t.peAtoms = equalValue(e, "c_sum");
    return t;
}

double maxRelativeDifference(const Trajectory &a, const Trajectory &b)
{
    double worst = 0.0;
    for (int i = 0; i < a.atoms.size(); ++i)
        for (int c = 0; c < a.atoms[i].size(); ++c) {
            double x = a.atoms[i][c], y = b.atoms[i][c];
            worst = std::max(worst, std::fabs(x - y) / std::max(1.0, std::fabs(x)));
        }
    return worst;
}

} // namespace

class TestLibVarnokThreads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { baselineThreads = processThreads(); }
    void threadsAgreeWithOneThread();
    void threadCountSettings();
    void largeMeltRepeatsBitForBit();
};

void TestLibVarnokThreads::threadsAgreeWithOneThread()
{
    const Trajectory one = melt100(1);
    QCOMPARE(one.atoms.size(), 500);
    for (int threads : {2, 3, 4}) {
        int added = 0;
        const Trajectory many = melt100(threads, &added);
        QCOMPARE(many.atoms.size(), 500);
        // the pool's workers exist while the instance is open
        QCOMPARE(added, threads - 1);
        const double diff = maxRelativeDifference(one, many);
        QVERIFY2(diff < 1e-9, qPrintable(QString("%1 threads: %2").arg(threads).arg(diff)));
        QVERIFY(std::fabs(many.pe - one.pe) < 1e-9 * std::fabs(one.pe));
        QVERIFY(std::fabs(many.press - one.press) < 1e-9 * std::fabs(one.press));
        QVERIFY(std::fabs(many.peAtoms - many.pe) < 1e-9 * std::fabs(many.pe));
        // the same thread count gives the same bits
        const Trajectory again = melt100(threads);
        QCOMPARE(again.atoms, many.atoms);
    }
}

void TestLibVarnokThreads::threadCountSettings()
{
    {
        Engine e({"-suffix", "omp", "-pk", "omp", "3"});
        QCOMPARE(varnok_extract_setting(e.h, "nthreads"), 3);
        e.run("package omp 0\n");
        VERIFY_NO_ERROR(e);
        // the count comes from the environment, or is one
        const int env = qEnvironmentVariableIntValue("OMP_NUM_THREADS");
        QCOMPARE(varnok_extract_setting(e.h, "nthreads"), env > 0 ? env : 1);
        e.run("package omp -2\n");
        QVERIFY(e.error().contains("Illegal number"));
    }
    // plain styles stay on one thread whatever was requested
    const int before = settledThreads();
    Engine e({"-pk", "omp", "4"});
    e.run(melt(3) + "run 5 post no\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(processThreads(), before);
}

// Large enough for every threaded loop (integration, positions, sums of the
// parts): the same thread count gives the same bits, also whether or not
// energies are computed on every step.
void TestLibVarnokThreads::largeMeltRepeatsBitForBit()
{
    auto run = [](int threads, int thermo) {
        Engine e({"-suffix", "omp", "-pk", "omp", QByteArray::number(threads)});
        e.run(melt(11) + "thermo " + QByteArray::number(thermo) + "\nrun 40 post no\n");
        Trajectory t;
        const QString err = e.error();
        if (!err.isEmpty()) qWarning() << err;
        t.atoms = atomValues(e, "x y z vx vy vz");
        t.pe = equalValue(e, "pe");
        t.press = equalValue(e, "press");
        return t;
    };
    const Trajectory one = run(1, 20);
    QCOMPARE(one.atoms.size(), 5324);
    for (int threads : {3, 4}) {
        const Trajectory many = run(threads, 20);
        QCOMPARE(many.atoms, run(threads, 20).atoms);
        const Trajectory everyStep = run(threads, 1);
        QCOMPARE(everyStep.atoms, many.atoms);
        QCOMPARE(everyStep.pe, many.pe);
        QCOMPARE(everyStep.press, many.press);
        const double diff = maxRelativeDifference(one, many);
        QVERIFY2(diff < 1e-9, qPrintable(QString("%1 threads: %2").arg(threads).arg(diff)));
        QVERIFY(std::fabs(many.pe - one.pe) < 1e-9 * std::fabs(one.pe));
    }
}

VG_TEST_MAIN_CORE(TestLibVarnokThreads)
#include "tst_libvarnok_threads.moc"

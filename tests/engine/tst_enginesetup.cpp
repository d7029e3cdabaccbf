// Setting up engine instances: thread counts and accelerator arguments.
#include "engine/enginesetup.h"

#include "testsupport.h"

#include <QtTest>

class TestEngineSetup : public QObject
{
    Q_OBJECT

private slots:
    void threadCount_data()
    {
        QTest::addColumn<int>("ideal");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("envSet");
        QTest::addColumn<int>("expected");
        QTest::newRow("8 cores") << 8 << QByteArray() << false << 4;
        QTest::newRow("1 core") << 1 << QByteArray() << false << 1;
        QTest::newRow("33 cores") << 33 << QByteArray() << false << 16;
        QTest::newRow("34 cores") << 34 << QByteArray() << false << 16;
        QTest::newRow("64 cores") << 64 << QByteArray() << false << 16;
        QTest::newRow("env 3") << 8 << QByteArray("3") << true << 3;
        QTest::newRow("env abc") << 8 << QByteArray("abc") << true << 4;
        QTest::newRow("env 0") << 8 << QByteArray("0") << true << 4;
        QTest::newRow("env negative") << 8 << QByteArray("-2") << true << 4;
        QTest::newRow("env empty") << 8 << QByteArray("") << true << 4;
        QTest::newRow("env too large") << 1 << QByteArray("99999999999") << true << 1;
    }

    void threadCount()
    {
        QFETCH(int, ideal);
        QFETCH(QByteArray, env);
        QFETCH(bool, envSet);
        QFETCH(int, expected);
        QCOMPARE(defaultThreadCount(ideal, env, envSet), expected);
    }

    void acceleratorArguments_data()
    {
        QTest::addColumn<int>("accelerator");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("openmp");
        QTest::addColumn<int>("precision");
        QTest::addColumn<bool>("neigh");
        QTest::addColumn<bool>("pairOnly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << 4 << true << 1 << true << false << "";
        QTest::newRow("opt") << 1 << 1 << true << 1 << true << false << "-suffix opt";
        QTest::newRow("omp") << 2 << 4 << true << 1 << true << false << "-suffix omp -pk omp 4";
        QTest::newRow("intel hybrid double")
            << 3 << 2 << true << 0 << true << false
            << "-suffix hybrid intel omp -pk omp 2 -pk intel 0 omp 2 mode double";
        QTest::newRow("intel single") << 3 << 2 << false << 2 << true << false
                                      << "-suffix intel -pk intel 0 omp 2 mode single";
        QTest::newRow("intel bad precision") << 3 << 2 << false << 9 << true << false
                                             << "-suffix intel -pk intel 0 omp 2 mode mixed";
        QTest::newRow("kokkos") << 4 << 8 << true << 1 << true << false << "-kokkos on t 8 -suffix kk";
        QTest::newRow("gpu hybrid")
            << 5 << 2 << true << 1 << false << true
            << "-suffix hybrid gpu omp -pk omp 2 -pk gpu 1 omp 2 neigh no pair/only on";
        QTest::newRow("gpu one thread") << 5 << 1 << true << 1 << true << false
                                        << "-suffix gpu -pk gpu 1 omp 1 neigh yes pair/only off";
        QTest::newRow("gpu no openmp") << 5 << 4 << false << 1 << true << false
                                       << "-suffix gpu -pk gpu 1 omp 4 neigh yes pair/only off";
        QTest::newRow("out of range") << 9 << 4 << true << 1 << true << false << "";
    }

    void acceleratorArguments()
    {
        QFETCH(int, accelerator);
        QFETCH(int, threads);
        QFETCH(bool, openmp);
        QFETCH(int, precision);
        QFETCH(bool, neigh);
        QFETCH(bool, pairOnly);
        QFETCH(QString, expected);
        AcceleratorOptions options{threads, openmp, precision, neigh, pairOnly};
        QCOMPARE(QString::fromLatin1(acceleratorArgs(accelerator, options).join(' ')), expected);
    }
};

VG_TEST_MAIN_CORE(TestEngineSetup)
#include "tst_enginesetup.moc"

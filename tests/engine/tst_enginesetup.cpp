// Setting up engine instances: thread counts, the engine-start record read from the
// store, and its argument words.
#include "engine/enginesetup.h"

#include "core/constants.h"
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "testsupport.h"

#include <QSettings>
#include <QtTest>

#include <functional>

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

    // The count the program writes for an engine start never passes for the user's
    // OMP_NUM_THREADS; a value put there by someone else does.
    void userOmpThreadsOutlastEngineStarts()
    {
        const auto oldIdeal = idealThreads;
        idealThreads = [] { return 8; };
        qunsetenv("OMP_NUM_THREADS");
        setOmpThreadCount(1); // None
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), QByteArray("1"));
        QVERIFY(!userOmpThreads().set);
        QCOMPARE(fallbackThreadCount(), 4);
        setOmpThreadCount(2);
        QVERIFY(!userOmpThreads().set);

        qputenv("OMP_NUM_THREADS", "6");
        QCOMPARE(fallbackThreadCount(), 6);
        setOmpThreadCount(1);
        setOmpThreadCount(3);
        const UserOmpThreads user = userOmpThreads();
        QVERIFY(user.set);
        QCOMPARE(user.value, QByteArray("6"));
        QCOMPARE(fallbackThreadCount(), 6);
        qputenv("OMP_NUM_THREADS", "5");
        QCOMPARE(fallbackThreadCount(), 5);
        qunsetenv("OMP_NUM_THREADS");
        QCOMPARE(fallbackThreadCount(), 4);

        // Handed on (a relaunch): the user's value again, or none.
        setOmpThreadCount(1);
        restoreUserOmpThreads();
        QVERIFY(!qEnvironmentVariableIsSet("OMP_NUM_THREADS"));
        qputenv("OMP_NUM_THREADS", "7");
        setOmpThreadCount(1);
        restoreUserOmpThreads();
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), QByteArray("7"));
        // A start takes what it finds as the user's, even a count an earlier one wrote.
        setOmpThreadCount(2);
        takeUserOmpThreads();
        QCOMPARE(fallbackThreadCount(), 2);
        qunsetenv("OMP_NUM_THREADS");
        idealThreads = oldIdeal;
    }

    void engineStartRecord_data()
    {
        // The store, the thread count standing in for a missing one (5), the record read.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("accelerator");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("precision");
        const QVariantMap none;
        QTest::newRow("empty store") << none << 0 << 1 << 1;
        QTest::newRow("openmp, no count") << QVariantMap{{Keys::ACCELERATOR, 2}} << 2 << 5 << 1;
        QTest::newRow("openmp, count") << QVariantMap{{Keys::ACCELERATOR, 2}, {Keys::NTHREADS, "3"}} << 2 << 3 << 1;
        QTest::newRow("openmp, count zero") << QVariantMap{{Keys::ACCELERATOR, 2}, {Keys::NTHREADS, 0}} << 2 << 5 << 1;
        QTest::newRow("openmp, count garbage")
            << QVariantMap{{Keys::ACCELERATOR, 2}, {Keys::NTHREADS, "many"}} << 2 << 5 << 1;
        QTest::newRow("none means one thread") << QVariantMap{{Keys::ACCELERATOR, 0}, {Keys::NTHREADS, 8}} << 0 << 1 << 1;
        QTest::newRow("opt means one thread") << QVariantMap{{Keys::ACCELERATOR, 1}, {Keys::NTHREADS, 8}} << 1 << 1 << 1;
        QTest::newRow("gpu keeps threads") << QVariantMap{{Keys::ACCELERATOR, 5}, {Keys::NTHREADS, 8}} << 5 << 8 << 1;
        QTest::newRow("accelerator out of range") << QVariantMap{{Keys::ACCELERATOR, 9}, {Keys::NTHREADS, 8}} << 0 << 1 << 1;
        QTest::newRow("precision single") << QVariantMap{{Keys::INTELPREC, 2}} << 0 << 1 << 2;
        QTest::newRow("precision out of range") << QVariantMap{{Keys::INTELPREC, 7}} << 0 << 1 << 1;
    }
    void engineStartRecord()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, accelerator);
        QFETCH(int, threads);
        QFETCH(int, precision);
        vgtest::clearSettings();
        QSettings settings;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) settings.setValue(it.key(), it.value());
        const EngineStart start = readEngineStart(settings, 5);
        QCOMPARE(start.accelerator, accelerator);
        QCOMPARE(start.threads, threads);
        QCOMPARE(start.threads, engineThreads(accelerator, threads));
        QCOMPARE(start.intelPrecision, precision);
        QVERIFY(start.gpuNeighbours && !start.gpuPairOnly && !start.echo && !start.cite);
    }

    void engineStartEquality()
    {
        // Every field takes part: a record differing in any one of them asks for a new instance.
        const EngineStart base{2, 4, 1, true, false, false, false};
        QCOMPARE(base, base);
        const QList<std::function<void(EngineStart &)>> changes = {
            [](EngineStart &s) { s.accelerator = 3; },    [](EngineStart &s) { s.threads = 2; },
            [](EngineStart &s) { s.intelPrecision = 0; }, [](EngineStart &s) { s.gpuNeighbours = false; },
            [](EngineStart &s) { s.gpuPairOnly = true; }, [](EngineStart &s) { s.echo = true; },
            [](EngineStart &s) { s.cite = true; }};
        for (qsizetype i = 0; i < changes.size(); ++i) {
            EngineStart changed = base;
            changes[i](changed);
            QVERIFY2(changed != base, qPrintable(QString::number(i)));
        }
    }

    void engineThreadRule_data()
    {
        QTest::addColumn<int>("accelerator");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << 0 << 8 << 1;
        QTest::newRow("opt") << 1 << 8 << 1;
        QTest::newRow("openmp") << 2 << 8 << 8;
        QTest::newRow("intel") << 3 << 2 << 2;
        QTest::newRow("kokkos") << 4 << 3 << 3;
        QTest::newRow("gpu") << 5 << 4 << 4;
        QTest::newRow("openmp zero") << 2 << 0 << 1;
        QTest::newRow("openmp negative") << 2 << -3 << 1;
        // A number that names no package starts the engine without one: one thread.
        QTest::newRow("unknown accelerator") << 6 << 8 << 1;
        QTest::newRow("negative accelerator") << -1 << 8 << 1;
    }
    void engineThreadRule()
    {
        QFETCH(int, accelerator);
        QFETCH(int, threads);
        QFETCH(int, expected);
        QCOMPARE(engineThreads(accelerator, threads), expected);
    }

    void engineArguments_data()
    {
        QTest::addColumn<int>("accelerator");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("openmp");
        QTest::addColumn<int>("precision");
        QTest::addColumn<bool>("neigh");
        QTest::addColumn<bool>("pairOnly");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << 4 << true << 1 << true << false << false << "";
        QTest::newRow("opt") << 1 << 1 << true << 1 << true << false << false << "-suffix opt";
        QTest::newRow("omp") << 2 << 4 << true << 1 << true << false << false << "-suffix omp -pk omp 4";
        QTest::newRow("intel hybrid double")
            << 3 << 2 << true << 0 << true << false << false
            << "-suffix hybrid intel omp -pk omp 2 -pk intel 0 omp 2 mode double";
        QTest::newRow("intel single") << 3 << 2 << false << 2 << true << false << false
                                      << "-suffix intel -pk intel 0 omp 2 mode single";
        QTest::newRow("intel bad precision") << 3 << 2 << false << 9 << true << false << false
                                             << "-suffix intel -pk intel 0 omp 2 mode mixed";
        QTest::newRow("kokkos") << 4 << 8 << true << 1 << true << false << false << "-kokkos on t 8 -suffix kk";
        QTest::newRow("gpu hybrid")
            << 5 << 2 << true << 1 << false << true << false
            << "-suffix hybrid gpu omp -pk omp 2 -pk gpu 1 omp 2 neigh no pair/only on";
        QTest::newRow("gpu one thread") << 5 << 1 << true << 1 << true << false << false
                                        << "-suffix gpu -pk gpu 1 omp 1 neigh yes pair/only off";
        QTest::newRow("gpu no openmp") << 5 << 4 << false << 1 << true << false << false
                                       << "-suffix gpu -pk gpu 1 omp 4 neigh yes pair/only off";
        QTest::newRow("out of range") << 9 << 4 << true << 1 << true << false << false << "";
        QTest::newRow("opt echo") << 1 << 1 << true << 1 << true << false << true
                                  << "-suffix opt -echo screen";
    }

    void engineArguments()
    {
        QFETCH(int, accelerator);
        QFETCH(int, threads);
        QFETCH(bool, openmp);
        QFETCH(int, precision);
        QFETCH(bool, neigh);
        QFETCH(bool, pairOnly);
        QFETCH(bool, echo);
        QFETCH(QString, expected);
        const EngineStart start{accelerator, threads, precision, neigh, pairOnly, echo, false};
        QCOMPARE(QString::fromLatin1(engineStartArgs(start, openmp).join(' ')), expected);
    }

    // The stored proxy reaches the bundled engine's environment as typed: no comment
    // cut at "#", no substitution of "$", blanks and quotes kept.
    void proxyReachesTheEngine_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QByteArray>("expected"); // empty: nothing handed over
        for (const char *value :
             {"http://127.0.0.1:3128", "http://user:pa#ss@127.0.0.1:3128",
              "http://u:$ecret@127.0.0.1:8080", "http://u:${x}$(1+1)@127.0.0.1",
              "http://a b@127.0.0.1", "http://o'neil:pw@127.0.0.1", "http://\"q\"@127.0.0.1",
              "http://it's \"$x\" #1@127.0.0.1", "http://x@h/#frag"})
            QTest::newRow(value) << QString::fromUtf8(value) << QByteArray(value);
        // No quoting carries a line break: nothing is sent rather than a second command.
        QTest::newRow("line break") << "http://h\nshell putenv INJECTED=1" << QByteArray();
    }
    void proxyReachesTheEngine()
    {
        QFETCH(QString, proxy);
        QFETCH(QByteArray, expected);
        qunsetenv("https_proxy");
        qunsetenv("INJECTED");
        vgtest::clearSettings();
        QSettings settings;
        settings.setValue(Keys::HTTPS_PROXY, proxy);
        VarnokWrapper wrapper;
        char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
        char *argv[] = {a0, a1, a2, nullptr};
        {
            ScopedStdoutSilencer silenced;
            wrapper.open(3, argv);
            applyProxySetting(wrapper, settings);
        }
        QCOMPARE(wrapper.lastErrorMessage(), QString());
        QCOMPARE(qgetenv("https_proxy"), expected);
        QCOMPARE(qEnvironmentVariableIsSet("https_proxy"), !expected.isEmpty());
        QVERIFY(!qEnvironmentVariableIsSet("INJECTED"));
        wrapper.close();
        qunsetenv("https_proxy");
    }
};

VG_TEST_MAIN_CORE(TestEngineSetup)
#include "tst_enginesetup.moc"

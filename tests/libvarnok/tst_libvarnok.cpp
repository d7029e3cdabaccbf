// The bundled engine library, driven only through its C interface.
#include "enginetest.h"
#include "testsupport.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

// Tests the bundled engine library only through its C entry points. Each private slot is a Qt Test
// case that opens one or more Engine instances, feeds them input scripts on the test thread or
// through a Worker on another thread, and checks the results with the query calls: mainly
// varnok_last_thermo, varnok_thermo_row and the extract functions. Environment hooks are set just
// before an Engine is constructed and unset right after it, and the tests rely on each instance
// reading its hooks when it opens. Each slot ending in _data supplies rows that the slot of the
// same name reads with QFETCH. The concurrency cases pair a Worker with waitFor and with the
// "lock" and "unlock" items of varnok_last_thermo.
class TestLibVarnok : public QObject {
    Q_OBJECT

private slots:
    void nullHandle();
    void startArguments_data();
    void startArguments();
    void meltThermoAndLock();
    void queriesDuringRun();
    void forceTimeout();
    void stopRequestBeforeStart();
    void clearForgetsPublishedOutput();
    void keptThermoRows();
    void specialFilesRefused_data();
    void specialFilesRefused();
    void absurdZoomRefused();
    void dryRun();
    void errors_data();
    void errors();
    void restartAndData();
    void images();
    void infoConfigStyles();
    void variables();
    void extraction();
    void styleLists();
    void kspaceRequired();
    void lostAtomsKept_data();
    void lostAtomsKept();
    void energyConservation();
    void langevinThermostat();
    void thermoComputesPredefined();
    void energiesOfRunCutShort();
    void pinnedTrajectories_data();
    void pinnedTrajectories();
};

// Every entry point must tolerate a null handle: queries give 0, -1 or null, the error getter
// still writes a message, and the void calls just return. The case then covers a failed open, the
// front end's test hooks, and the defaults of a real instance.
void TestLibVarnok::nullHandle()
{
    // The buffer starts non-empty, so the later comparison proves that the getter wrote the
    // message rather than leaving the buffer as it was.
    char buf[64] = "x";
    QCOMPARE(varnok_version(nullptr), 0);
    QCOMPARE(varnok_has_error(nullptr), 0);
    // With a null handle the getter still returns 1, meaning a message was written, although there
    // is no instance to keep one.
    QCOMPARE(varnok_get_last_error_message(nullptr, buf, sizeof buf), 1);
    QCOMPARE(QByteArray(buf), QByteArray("Invalid VARNOK handle"));
    QCOMPARE(varnok_is_running(nullptr), 0);
    QCOMPARE(varnok_extract_setting(nullptr, "box_exist"), 0);
    QCOMPARE(varnok_id_count(nullptr, "compute"), 0);
    QCOMPARE(varnok_id_name(nullptr, "compute", 0, buf, sizeof buf), 0);
    // A missing variable gives -1 here, not the 0 of the count queries; the variables case relies
    // on the same -1 for a deleted variable.
    QCOMPARE(varnok_extract_variable_datatype(nullptr, "x"), -1);
    QVERIFY(varnok_extract_compute(nullptr, "c1", 1, 1) == nullptr);
    QVERIFY(varnok_last_thermo(nullptr, "step", 0) == nullptr);
    // These calls return nothing, so reaching the next statement without a crash is the whole
    // check.
    varnok_free(nullptr);
    varnok_command(nullptr, "clear");
    varnok_commands_string(nullptr, "clear");
    varnok_force_timeout(nullptr);
    varnok_close(nullptr);

    // With this hook the open fails, so the Engine ends up with a null handle. The inner scope
    // destroys it before the hook is unset.
    qputenv("VARNOK_ENGINE_FAIL_OPEN", "1");
    {
        Engine e;
        QVERIFY(e.h == nullptr);
    }
    qunsetenv("VARNOK_ENGINE_FAIL_OPEN");

    // the test hooks for the front end's own tests
    QTemporaryDir dir;
    // While this hook is set, each opened instance writes its argument vector to this file. The
    // file is read back below, after the instance is gone.
    const QString argvLog = dir.filePath("argv.log");
    qputenv("VARNOK_ENGINE_ARGV_LOG", argvLog.toLocal8Bit());
    // Overriding the version and the branch lets the queries be compared with exact values.
    qputenv("VARNOK_ENGINE_VERSION", "20200101");
    qputenv("VARNOK_ENGINE_GIT_BRANCH", "feature-x");
    {
        // Only "-echo screen" is passed. The logged line shows the program name and "-log none"
        // ahead of these words.
        Engine hooked({"-echo", "screen"});
        QCOMPARE(varnok_version(hooked.h), 20200101);
        QCOMPARE(QByteArray(static_cast<char *>(varnok_extract_global(hooked.h, "git_branch"))), QByteArray("feature-x"));
    }
    qunsetenv("VARNOK_ENGINE_ARGV_LOG");
    qunsetenv("VARNOK_ENGINE_VERSION");
    qunsetenv("VARNOK_ENGINE_GIT_BRANCH");
    QFile log(argvLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // readAll compares the whole file, so exactly one line was logged, matching the one instance
    // opened while the hook was set.
    QCOMPARE(log.readAll(), QByteArray("VARNOK-GUI -log none -echo screen\n"));

    Engine e;
    QVERIFY(e.h != nullptr);
    // Once the override is gone, a real instance reports at least this version.
    QVERIFY(varnok_version(e.h) >= 20260902);
    QCOMPARE(varnok_extract_setting(e.h, "bigint"), 8);
    // An unknown setting name gives 0, not an error.
    QCOMPARE(varnok_extract_setting(e.h, "no_such_setting"), 0);
}

// The argument words the front end builds for each accelerator choice.
void TestLibVarnok::startArguments_data()
{
    // "words" is split on blanks into start arguments. "pairStyle" is the pair style expected
    // after melt when every package is present. "missingPackageError" names the package the
    // default build lacks; it is empty where the default build accepts the words, as for the none,
    // opt and omp rows.
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<QByteArray>("pairStyle");
    QTest::addColumn<QString>("missingPackageError");
    QTest::newRow("none") << QByteArray("-echo screen -cite screen") << QByteArray("lj/cut") << "";
    QTest::newRow("opt") << QByteArray("-suffix opt") << QByteArray("lj/cut/opt") << "";
    QTest::newRow("omp") << QByteArray("-suffix omp -pk omp 4") << QByteArray("lj/cut/omp") << "";
    QTest::newRow("intel hybrid") << QByteArray("-suffix hybrid intel omp -pk omp 4 -pk intel 0 omp 4 mode mixed")
                                  << QByteArray("lj/cut/intel") << "INTEL";
    QTest::newRow("intel") << QByteArray("-suffix intel -pk intel 0 omp 4 mode double") << QByteArray("lj/cut/intel") << "INTEL";
    QTest::newRow("kokkos") << QByteArray("-kokkos on t 4 -suffix kk") << QByteArray("lj/cut/kk") << "KOKKOS";
    QTest::newRow("gpu hybrid") << QByteArray("-suffix hybrid gpu omp -pk omp 4 -pk gpu 1 omp 4 neigh yes pair/only off")
                                << QByteArray("lj/cut/gpu") << "GPU";
    QTest::newRow("gpu") << QByteArray("-suffix gpu -pk gpu 1 omp 1 neigh no pair/only on") << QByteArray("lj/cut/gpu") << "GPU";
}

// Opens two instances with the same words: one with every package enabled, which must resolve the
// suffixed pair style, and one with the default build, which must open anyway and hold at most a
// pending error.
void TestLibVarnok::startArguments()
{
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, pairStyle);
    QFETCH(QString, missingPackageError);
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    // The case switches to the temporary directory so that any log file an instance writes would
    // land there and show up in the final listing. The destructor of Back restores the old
    // directory on every exit from the scope.
    QVERIFY(QDir::setCurrent(dir.path()));
    struct Back {
        QString d;
        ~Back() { QDir::setCurrent(d); }
    } back{cwd};

    // The packages hook lists every accelerator package, so each row's suffix can resolve. It is
    // unset at once so that the second instance uses the default build.
    qputenv("VARNOK_ENGINE_PACKAGES", "OPENMP,OPT,INTEL,KOKKOS,GPU,serial,openmp");
    Engine all(words.split(' '));
    qunsetenv("VARNOK_ENGINE_PACKAGES");
    VERIFY_NO_ERROR(all);
    // "run 0 post no" sets the system up without taking steps, which resolves the suffix. For
    // example, with "-suffix omp" the lj/cut from melt becomes lj/cut/omp.
    all.run(melt(2) + "run 0 post no\n");
    VERIFY_NO_ERROR(all);
    QCOMPARE(QByteArray(static_cast<char *>(varnok_extract_global(all.h, "pair_style"))), pairStyle);

    // with the default build the missing package is a pending error, the instance still opens
    Engine plain(words.split(' '));
    QVERIFY(plain.h != nullptr);
    // The error is read before any input has run, so it can only come from start-up.
    const QString err = plain.error();
    if (missingPackageError.isEmpty()) QVERIFY2(err.isEmpty(), qPrintable(err));
    else QVERIFY2(err.contains(missingPackageError), qPrintable(err));
    // "-log none" leaves no log file behind
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Thermo columns, the set-up flag, the line index and the lock that holds the
// worker while the front end copies a row.
void TestLibVarnok::meltThermoAndLock()
{
    Engine e;
    // With "thermo 10" and "run 40", rows are published at steps 0, 10, 20, 30 and 40. runLine is
    // the zero-based index of the last script line, "run 40": a script of ten lines has ten
    // newlines, which gives index 9.
    QByteArray script = melt(3) + "thermo_style custom step temp epair etotal press\nthermo 10\nrun 40\n";
    const int runLine = script.count('\n') - 1;

    {
        // Taking the lock before the worker exists makes the worker stop as it publishes its
        // step-0 row inside set-up, so the state in the middle of set-up can be checked.
        varnok_last_thermo(e.h, "lock", 0);
        Worker worker(e, script);
        // the worker blocks inside its set-up when it publishes the step-0 row
        QVERIFY(waitFor([&] { return e.intItem("setup") != 0; }));
        QVERIFY(varnok_is_running(e.h));
        QCOMPARE(e.step(), int64_t(0));
        // While the worker is held, step already reads 0 but no columns are visible yet.
        QCOMPARE(e.intItem("num"), 0);
        varnok_last_thermo(e.h, "unlock", 0);
        // The Worker's scope closes only after it reports done, so its destructor runs on a
        // finished input.
        QVERIFY(waitFor([&] { return worker.done.load(); }));
    }

    VERIFY_NO_ERROR(e);
    QVERIFY(!varnok_is_running(e.h));
    QCOMPARE(e.intItem("setup"), 0);
    // After the run, "line" holds the zero-based index of the last line executed, here "run 40".
    QCOMPARE(e.intItem("line"), runLine);
    QCOMPARE(e.step(), int64_t(40));
    QCOMPARE(e.intItem("num"), 5);
    // The keywords are the printed column headings, which differ from the thermo_style words:
    // epair becomes E_pair and etotal becomes TotEng.
    const char *names[] = {"Step", "Temp", "E_pair", "TotEng", "Press"};
    for (int i = 0; i < 5; ++i) QCOMPARE(QByteArray(static_cast<char *>(varnok_last_thermo(e.h, "keyword", i))), QByteArray(names[i]));
    // Type 4 goes with a value read as int64_t (the step), and type 2 with one read as double (the
    // temperature).
    QCOMPARE(*static_cast<int *>(varnok_last_thermo(e.h, "type", 0)), 4);
    QCOMPARE(*static_cast<int64_t *>(varnok_last_thermo(e.h, "data", 0)), int64_t(40));
    QCOMPARE(*static_cast<int *>(varnok_last_thermo(e.h, "type", 1)), 2);
    double temp = *static_cast<double *>(varnok_last_thermo(e.h, "data", 1));
    // The bounds are loose because the temperature after 40 steps is not fixed by the test.
    QVERIFY(temp > 0.5 && temp < 3.0);
    // Index 5 is one past the last of the five columns, and it gives null.
    QVERIFY(varnok_last_thermo(e.h, "keyword", 5) == nullptr);
    QCOMPARE(varnok_extract_setting(e.h, "box_exist"), 1);
    QCOMPARE(varnok_extract_setting(e.h, "thermo_every"), 10);

    // while the front end holds the lock, the published row does not change
    qputenv("VARNOK_ENGINE_STEP_DELAY_US", "200");
    Engine slow;
    qunsetenv("VARNOK_ENGINE_STEP_DELAY_US");
    Worker w2(slow, melt(3) + "thermo 1\nrun 100000000\n");
    // The case waits for more than five steps and the end of set-up, so that with "thermo 1" a row
    // is published on every step of the run loop.
    QVERIFY(waitFor([&] { return slow.step() > 5 && slow.intItem("setup") == 0; }));
    varnok_last_thermo(slow.h, "lock", 0);
    double before = *static_cast<double *>(varnok_last_thermo(slow.h, "data", 1));
    int64_t rowStep = *static_cast<int64_t *>(varnok_last_thermo(slow.h, "data", 0));
    // At 200 µs per step, 30 ms spans many steps, so a row that was not locked would have changed
    // during the sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    QCOMPARE(*static_cast<double *>(varnok_last_thermo(slow.h, "data", 1)), before);
    QCOMPARE(*static_cast<int64_t *>(varnok_last_thermo(slow.h, "data", 0)), rowStep);
    varnok_last_thermo(slow.h, "unlock", 0);

    // between rows the "step" item stays at the step of the published row
    qputenv("VARNOK_ENGINE_STEP_DELAY_US", "200");
    Engine sparse;
    qunsetenv("VARNOK_ENGINE_STEP_DELAY_US");
    Worker w3(sparse, melt(2) + "thermo 50\nrun 100000000\n");
    // Passing step 120 with "thermo 50" means that the rows of steps 0, 50 and 100 were already
    // published. That is why published is at least 100 and a multiple of 50.
    QVERIFY(waitFor([&] { return sparse.liveStep() > 120; }));
    varnok_last_thermo(sparse.h, "lock", 0);
    const int64_t published = sparse.step();
    QCOMPARE(*static_cast<int64_t *>(varnok_last_thermo(sparse.h, "data", 0)), published);
    varnok_last_thermo(sparse.h, "unlock", 0);
    QVERIFY(published >= 100 && published % 50 == 0);
    // liveStep follows the current step, while step stays at the last published row, so it can
    // only be ahead of it or equal.
    QVERIFY(sparse.liveStep() >= published);
}

// Everything the front end asks from its own thread while the worker runs an
// input that keeps changing the IDs, the variables, the thermo columns and the
// image name.
void TestLibVarnok::queriesDuringRun()
{
    QTemporaryDir dir;
    qputenv("VARNOK_ENGINE_STEP_DELAY_US", "100");
    Engine e;
    qunsetenv("VARNOK_ENGINE_STEP_DELAY_US");
    QByteArray img = dir.filePath("q.*.ppm").toLocal8Bit();
    // The loop runs fifteen passes. Each pass adds a fix, compute c$i, variable v$i and a thermo
    // style that names them, runs 20 steps, removes them again, switches to "thermo_style one" and
    // runs 3 more. That gives 15 × 23 = 345 steps, and 345 is also the name of the last image,
    // since images come every 5 steps.
    QByteArray script = melt(2) + "dump d1 all image 5 '" + img + "' type type size 32 32\n"
                        "variable i loop 15\nlabel top\nfix extra all setforce NULL NULL NULL\ncompute c$i all ke\n"
                        "variable v$i equal step*$i\nthermo_style custom step temp c_c$i v_v$i\nthermo 1\nrun 20\n"
                        "unfix extra\nuncompute c$i\nvariable v$i delete\nthermo_style one\nrun 3\nnext i\njump SELF top\n";
    Capture cap;
    // the first round of queries happens while the worker is held inside its first set-up
    varnok_last_thermo(e.h, "lock", 0);
    Worker worker(e, script);
    QVERIFY(waitFor([&] { return e.intItem("setup") != 0; }));
    bool held = true;
    char buf[1024];
    int64_t lastStep = 0;
    // Each round repeats every query against an input that keeps changing. The first round runs
    // while the worker is held in its first set-up.
    do {
        // The engine stops running just before the worker marks itself done.
        QVERIFY(varnok_is_running(e.h) || waitFor([&] { return worker.done.load(); }));
        QVERIFY(!varnok_has_error(e.h));
        QCOMPARE(varnok_extract_setting(e.h, "bigint"), 8);
        for (const char *cat : {"compute", "fix", "variable", "dump", "group"}) {
            // The worker adds and removes IDs between the count call and the name calls, so a name
            // call for an index below n may fail.
            const int n = varnok_id_count(e.h, cat);
            QVERIFY(n >= 0);
            // the list may shrink between two calls: then the name is simply absent
            for (int k = 0; k < n; ++k)
                if (varnok_id_name(e.h, cat, k, buf, sizeof buf)) QVERIFY(buf[0] != '\0');
            // An index far past the count gives 0, whatever size the list has at that moment.
            QCOMPARE(varnok_id_name(e.h, cat, n + 1000, buf, sizeof buf), 0);
        }
        // varnok_variable_info returns nonzero while entry k exists, so the loop stops at the
        // first missing index.
        for (int k = 0; varnok_variable_info(e.h, k, buf, sizeof buf); ++k) QVERIFY(QByteArray(buf).endsWith('\n'));
        QVERIFY(varnok_get_thermo(e.h, "cpu") >= 0.0);
        QVERIFY(varnok_get_thermo(e.h, "cpuremain") >= 0.0);
        QVERIFY(varnok_get_thermo(e.h, "cpuuse") >= 0.0);
        const int64_t step = e.step();
        // The published step must never go backwards from one round to the next.
        QVERIFY(step >= lastStep);
        lastStep = step;
        const QByteArray image(static_cast<char *>(varnok_last_thermo(e.h, "imagename", 0)));
        // The image name stays empty until the first image is written.
        QVERIFY(image.isEmpty() || (image.startsWith(dir.path().toLocal8Bit()) && image.endsWith(".ppm")));
        // Without the lock, the worker could switch thermo_style between reading num and reading
        // the columns, which would mix two rows.
        varnok_last_thermo(e.h, "lock", 0);
        const int num = e.intItem("num");
        for (int c = 0; c < num; ++c) {
            const char *kw = static_cast<char *>(varnok_last_thermo(e.h, "keyword", c));
            // Step is the first column both for the custom styles and for "one".
            QVERIFY(kw && (c > 0 || QByteArray(kw) == "Step"));
            const int type = *static_cast<int *>(varnok_last_thermo(e.h, "type", c));
            QVERIFY(type == 0 || type == 2 || type == 4);
            QVERIFY(varnok_last_thermo(e.h, "data", c) != nullptr);
        }
        QVERIFY(varnok_last_thermo(e.h, "keyword", num) == nullptr);
        varnok_last_thermo(e.h, "unlock", 0);
        // In the first round, the lock taken above nests inside the hold taken before the worker
        // started. This extra unlock releases that hold so the worker can leave set-up.
        if (held) {
            QVERIFY(varnok_is_running(e.h));
            varnok_last_thermo(e.h, "unlock", 0);
            held = false;
        }
    } while (!worker.done.load());
    VERIFY_NO_ERROR(e);
    QVERIFY(!varnok_is_running(e.h));
    QCOMPARE(e.step(), int64_t(15 * 23));
    QCOMPARE(varnok_id_count(e.h, "compute"), 0);
    // The compute and fix added in each pass are all removed, so the one fix left is the nve fix
    // with ID 1 from melt, as infoConfigStyles lists it.
    QCOMPARE(varnok_id_count(e.h, "fix"), 1);
    QVERIFY(QFile::exists(dir.filePath("q.345.ppm")));
}

// A stop request ends a huge run at once; later runs of the same input do no
// steps until the timeout is switched off.
void TestLibVarnok::forceTimeout()
{
    Engine e;
    Capture cap;
    {
        // After the stop, "run 50" takes no steps, so AFTER2 equals AFTER1. Once "timer timeout
        // off" has run, "run 10" adds 10, so AFTER3 is AFTER1 + 10.
        Worker worker(e, melt(2) + "run 100000000\nprint \"AFTER1 $(step)\"\nrun 50\nprint \"AFTER2 $(step)\"\n"
                                   "timer timeout off\nrun 10\nprint \"AFTER3 $(step)\"\n");
        // Waiting for steps makes the stop land in the middle of the run rather than before it.
        QVERIFY(waitFor([&] { return e.liveStep() > 0; }));
        varnok_force_timeout(e.h);
        // The run would take hours: ending within the hang guard is ending at once.
        QVERIFY(waitFor([&] { return worker.done.load(); }));
    }
    VERIFY_NO_ERROR(e);
    QString out = cap.text();
    double a1 = printedValue(out, "AFTER1"), a2 = printedValue(out, "AFTER2"), a3 = printedValue(out, "AFTER3");
    // A value strictly inside the range proves that the run was cut short, neither skipped nor
    // finished.
    QVERIFY(a1 > 0 && a1 < 100000000);
    QCOMPARE(a2, a1);
    QCOMPARE(a3, a1 + 10);
    // a new input starts without the old stop request
    e.run("run 5\n");
    // For example, if AFTER1 were 1200, AFTER3 would be 1210 and this run would end at step 1215.
    QCOMPARE(e.step(), int64_t(a3 + 5));

    // a stop request also ends an input that loops without end
    {
        // "run 1" followed by "jump SELF again" repeats forever, so only the stop request can end
        // this input.
        Worker loop(e, "label again\nrun 1\njump SELF again\n");
        // Passing AFTER3 + 10 ensures that several passes ran before the request is sent.
        QVERIFY(waitFor([&] { return e.liveStep() > a3 + 10; }));
        varnok_force_timeout(e.h);
        QVERIFY(waitFor([&] { return loop.done.load(); }));
    }
    VERIFY_NO_ERROR(e);

    // a stop request sent the moment the input shows as running (an abort), while the
    // run is still in its set-up, ends it too
    for (int k = 0; k < 20; ++k) {
        Worker quick(e, "run 100000000\n");
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The loop spins without sleeping, so the request goes out as soon as the input shows as
        // running, when the worker is done, or after 60 s. Twenty repetitions raise the chance of
        // hitting the set-up window.
        while (!varnok_is_running(e.h) && !quick.done.load() && std::chrono::steady_clock::now() < end) {
        }
        varnok_force_timeout(e.h);
        QVERIFY(waitFor([&] { return quick.done.load(); }));
    }
    VERIFY_NO_ERROR(e);
}

// A stop request stays pending until an input takes it up: a request made before an input stops
// that input, a request sent right after a worker is told to start still ends it, and a request
// taken up by a later command does not reach an input after that command.
void TestLibVarnok::stopRequestBeforeStart()
{
    Engine e;
    e.run(melt(2));
    VERIFY_NO_ERROR(e);
    // a request made before the input starts is honoured by that input
    varnok_force_timeout(e.h);
    // The pending request stops the first run, and the second run in the same input takes no steps
    // either, as "run 50" did in forceTimeout, so the step count stays 0.
    e.run("run 100000000\nrun 10\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(e.step(), int64_t(0));

    // an abort sent right after the worker was told to start, before it runs
    for (int k = 0; k < 20; ++k) {
        // The request may arrive before the worker has started its input, and the input must end
        // either way.
        Worker quick(e, "run 100000000\n");
        varnok_force_timeout(e.h);
        QVERIFY(waitFor([&] { return quick.done.load(); }));
    }
    VERIFY_NO_ERROR(e);
    // The aborted runs may have taken some steps, so the step count is recorded here rather than
    // assumed.
    const int64_t before = e.step();

    // a stale request (after the input ended) does not stop an input started later
    e.run("run 3\n");
    varnok_force_timeout(e.h);
    // This lone command is the first input after the request. The later "run 7" is not stopped, so
    // 3 + 7 = 10 steps are added after before.
    varnok_command(e.h, "print \"preparing\"");
    e.run("run 7\n");
    QCOMPARE(e.step(), before + 10);
}

void TestLibVarnok::clearForgetsPublishedOutput()
{
    QTemporaryDir dir;
    Engine e;
    // The name is read fresh on every call, so each check sees the current published value.
    auto imageName = [&] { return QByteArray(static_cast<char *>(varnok_last_thermo(e.h, "imagename", 0))); };
    const QByteArray shot = "dump d1 all image 5 '" + dir.filePath("s.*.ppm").toLocal8Bit() + "' type type size 16 16\n";
    e.run(melt(2) + shot + "thermo 5\nrun 10\n");
    VERIFY_NO_ERROR(e);
    QVERIFY(e.intItem("num") > 0);
    QVERIFY(!imageName().isEmpty());

    // a new input starts with nothing published, even one that fails at once
    e.run("print \"second\"\nbogus_command\n");
    QVERIFY(!e.error().isEmpty());
    QCOMPARE(e.intItem("num"), 0);
    QCOMPARE(imageName(), QByteArray());
    QVERIFY(varnok_last_thermo(e.h, "keyword", 0) == nullptr);

    // clear forgets them too
    e.run("run 5\n");
    QVERIFY(e.intItem("num") > 0);
    QVERIFY(!imageName().isEmpty());
    // The clear, sent as a single command, resets the column count, the step count and the image
    // name.
    varnok_command(e.h, "clear");
    QCOMPARE(e.intItem("num"), 0);
    QCOMPARE(e.step(), int64_t(0));
    QCOMPARE(imageName(), QByteArray());
}

// The rows printed since a reader's last reading, as a front end that ticks slower
// than the rows come reads them.
namespace {
// Holds the result of one readKept walk. The keywords list has one entry, the last row's names. A
// second entry appears only if a column past num gave non-null, and that makes any comparison
// fail.
struct KeptRows {
    QList<int64_t> steps;
    QList<int64_t> serials;
    QList<int64_t> rows;     // the rows' numbers in their input
    QByteArrayList keywords; // of the last row, joined by blanks
    bool lost = false;
    int64_t serial = -1;     // of the last row read
};

// Walks every kept row after the serial "after", under the lock. varnok_thermo_row called with a
// serial answers for the row that follows it, and that row's "serial" item is the value to pass
// next; null ends the walk, and -1 starts at the oldest row. For example, with rows at steps 0, 5,
// 10 and 15, passing the serial of step 10 yields only step 15.
KeptRows readKept(void *h, int64_t after)
{
    KeptRows kept;
    kept.serial = after;
    // The lock keeps the worker from adding or dropping rows in the middle of the walk.
    varnok_last_thermo(h, "lock", 0);
    while (auto *serial = static_cast<int64_t *>(varnok_thermo_row(h, kept.serial, "serial", 0))) {
        // Every item of one row is asked for with the same preceding serial. kept.serial is
        // overwritten only at the end of the iteration.
        const int64_t at = kept.serial;
        kept.lost = kept.lost || *static_cast<int *>(varnok_thermo_row(h, at, "lost", 0));
        kept.steps << *static_cast<int64_t *>(varnok_thermo_row(h, at, "step", 0));
        kept.serials << *serial;
        kept.rows << *static_cast<int64_t *>(varnok_thermo_row(h, at, "row", 0));
        const int num = *static_cast<int *>(varnok_thermo_row(h, at, "num", 0));
        QByteArray names;
        for (int i = 0; i < num; ++i) names += QByteArray(i ? " " : "") + static_cast<char *>(varnok_thermo_row(h, at, "keyword", i));
        // The list is replaced on every row, so after the walk it holds only the last row's names.
        kept.keywords = {names};
        if (varnok_thermo_row(h, at, "keyword", num) != nullptr) kept.keywords << "beyond the row";
        kept.serial = *serial;
    }
    varnok_last_thermo(h, "unlock", 0);
    return kept;
}

// The range includes both ends: stepsFrom(0, 50, 5) gives the eleven steps 0, 5, …, 50.
QList<int64_t> stepsFrom(int64_t first, int64_t last, int64_t every)
{
    QList<int64_t> steps;
    for (int64_t s = first; s <= last; s += every) steps << s;
    return steps;
}
} // namespace

void TestLibVarnok::keptThermoRows()
{
    Engine e;
    QVERIFY(varnok_thermo_row(nullptr, -1, "serial", 0) == nullptr);
    e.run(melt(2) + "thermo_style custom step temp press\nthermo 5\nrun 50\n");
    VERIFY_NO_ERROR(e);
    KeptRows all = readKept(e.h, -1);
    QCOMPARE(all.steps, stepsFrom(0, 50, 5));
    QCOMPARE(all.keywords, QByteArrayList{"Step Temp Press"});
    QVERIFY(!all.lost);
    QVERIFY(varnok_thermo_row(e.h, -1, "bogus", 0) == nullptr);
    // With -1, the items are those of the oldest kept row, the one for step 0.
    QCOMPARE(*static_cast<int *>(varnok_thermo_row(e.h, -1, "type", 0)), 4);
    QCOMPARE(*static_cast<int64_t *>(varnok_thermo_row(e.h, -1, "data", 0)), int64_t(0));
    QCOMPARE(*static_cast<int *>(varnok_thermo_row(e.h, -1, "type", 1)), 2);
    QCOMPARE(*static_cast<double *>(varnok_thermo_row(e.h, -1, "data", 1)), 3.0); // the velocities made
    // a reading after the serial of a row starts after it
    QCOMPARE(readKept(e.h, all.serials[2]).steps.first(), int64_t(15));
    // Reading after the last serial gives no rows and leaves the serial unchanged.
    QCOMPARE(readKept(e.h, all.serial).steps, QList<int64_t>());

    // a new input keeps only its own rows, also across a clear inside it; the rows are
    // numbered from the input's start, headers and all, where serials also count headers
    e.run("run 10\nclear\n" + melt(2) + "thermo 5\nrun 5\n");
    VERIFY_NO_ERROR(e);
    all = readKept(e.h, -1);
    QCOMPARE(all.steps, (QList<int64_t>{50, 55, 60, 0, 5}));
    QCOMPARE(all.rows, (QList<int64_t>{1, 2, 3, 4, 5}));
    QVERIFY(all.serials[3] - all.serials[2] > 1);
    // An input that prints no rows leaves none kept, so the rows of the previous input are
    // dropped.
    e.run("print \"nothing\"\n");
    QVERIFY(readKept(e.h, -1).steps.isEmpty());

    // A reader that takes rows while the worker prints them gets each once.
    {
        Capture cap;
        // With "thermo 1", "run 3000" publishes 3001 rows, for steps 0 to 3000.
        Worker worker(e, "clear\n" + melt(2) + "thermo 1\nrun 3000\n");
        KeptRows taken;
        QList<int64_t> steps;
        // Each pass starts after the last serial read, so no row is read twice. The 1 ms sleep
        // lets rows pile up between readings.
        do {
            const KeptRows kept = readKept(e.h, taken.serial);
            steps += kept.steps;
            taken.serial = kept.serial;
            taken.lost = taken.lost || kept.lost;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!worker.done);
        // This final reading after done catches the rows published after the last pass.
        steps += readKept(e.h, taken.serial).steps;
        VERIFY_NO_ERROR(e);
        QCOMPARE(steps, stepsFrom(0, 3000, 1));
        QVERIFY(!taken.lost);
    }

    // A reader far behind learns that rows went; the newest are kept, in a bounded ring.
    e.run("clear\n" + melt(1) + "thermo 1\nrun 20000\n");
    VERIFY_NO_ERROR(e);
    all = readKept(e.h, -1);
    QVERIFY(all.lost);
    QCOMPARE(all.steps, stepsFrom(20000 - 16383, 20000, 1));
    QCOMPARE(all.rows.first(), int64_t(20001 - 16383)); // steps 0 to 3616 went
    // with many columns fewer rows are kept
    e.run("clear\n" + melt(1) + "thermo_style custom step temp press pe ke etotal epair evdwl lx ly lz vol "
                    "xlo xhi ylo yhi zlo zhi atoms density time dt xy xz yz\nthermo 1\nrun 12000\n");
    VERIFY_NO_ERROR(e);
    all = readKept(e.h, -1);
    QVERIFY(all.lost);
    QVERIFY(all.steps.size() < 12000);
    QCOMPARE(all.steps.last(), int64_t(12000));
}

void TestLibVarnok::specialFilesRefused_data()
{
    // Each command has %1 replaced by the path. The empty row calls varnok_file directly instead
    // of running a command.
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("include") << QByteArray("include '%1'");
    QTest::newRow("read_data") << QByteArray("read_data '%1'");
    QTest::newRow("read_restart") << QByteArray("read_restart '%1'");
    QTest::newRow("jump") << QByteArray("jump '%1'");
    QTest::newRow("file") << QByteArray();
}

// Each form must refuse three paths that are not regular files, namely a FIFO, a device and a
// directory, with a message that names the path. A missing regular path then gives the system's
// own error text.
void TestLibVarnok::specialFilesRefused()
{
    QFETCH(QByteArray, command);
    QTemporaryDir dir;
    const QByteArray fifo = dir.filePath("pipe").toLocal8Bit();
    // mkfifo returns 0 on success. Mode 0600 makes the pipe readable and writable by its owner
    // only.
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    Engine e;
    for (const QByteArray &path : {fifo, QByteArray("/dev/zero"), dir.path().toLocal8Bit()}) {
        // a FIFO opened for reading would block here: the test ends only if it is never opened
        if (command.isEmpty()) varnok_file(e.h, path.constData());
        else e.run(QByteArray(command).replace("%1", path) + "\n");
        const QString err = e.error();
        QVERIFY2(err.contains("not a regular file") && err.contains(QString::fromLocal8Bit(path)), qPrintable(err));
    }
    e.run("include '" + dir.filePath("missing.in").toLocal8Bit() + "'\n");
    QVERIFY(e.error().contains("No such file or directory"));
}

void TestLibVarnok::absurdZoomRefused()
{
    QTemporaryDir dir;
    Engine e;
    e.run(melt(2));
    const QByteArray file = dir.filePath("z.ppm").toLocal8Bit();
    // Each of these values lies outside 0.001 to 1000, including 1e-9, which is positive but too
    // small.
    for (const char *zoom : {"1e300", "-1", "0", "1e-9"}) {
        e.run("write_dump all image '" + file + "' type type size 32 32 zoom " + zoom + "\n");
        QVERIFY2(e.error().contains("zoom must be between 0.001 and 1000"), zoom);
    }
    e.run("write_dump all image '" + file + "' type type size 32 32 zoom nan\n");
    // nan gets a parse error of its own instead of the range message.
    QVERIFY(e.error().contains("expected a number instead of 'nan' after zoom"));
    // the largest zoom draws atoms many times the picture's size without overflow
    e.run("write_dump all image '" + file + "' type type size 32 32 zoom 1000 adiam 1e6\n");
    VERIFY_NO_ERROR(e);
    // Even with huge atoms, the picture keeps exactly the requested size.
    QCOMPARE(QImage(QString::fromLocal8Bit(file)).size(), QSize(32, 32));
}

void TestLibVarnok::dryRun()
{
    QTemporaryDir dir;
    Engine e;
    varnok_command(e.h, "clear");
    // A zero timeout checked on every step makes each run stop before its first step.
    varnok_command(e.h, "timer timeout 0 every 1");
    QByteArray img = dir.filePath("dry.*.ppm").toLocal8Bit();
    Capture cap;
    e.run(melt(2) + "dump d1 all image 10 '" + img + "' type type size 64 48\nthermo 10\nrun 100\nrun 100\n");
    QString out = cap.text();
    VERIFY_NO_ERROR(e);
    QCOMPARE(e.step(), int64_t(0));
    // Both runs report zero steps and the step count stays 0. Only the step-0 image is written,
    // since no run reaches step 10.
    QCOMPARE(out.count("for 0 steps"), 2);
    QVERIFY(QFile::exists(dir.filePath("dry.0.ppm")));
    QVERIFY(!QFile::exists(dir.filePath("dry.10.ppm")));
    // the next input, sent after "clear" like every real run, runs its steps again
    varnok_command(e.h, "clear");
    e.run(melt(2) + "run 10\n");
    VERIFY_NO_ERROR(e);
    // Ten steps show that the zero timeout did not outlive the clear.
    QCOMPARE(e.step(), int64_t(10));
}

void TestLibVarnok::errors_data()
{
    // Each row gives a script, a part of the expected message, the expected zero-based "line"
    // item, and a help link expected in the output, or an empty string when none is checked.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("docs");
    QByteArray m = melt(2);
    // after is the number of lines in melt, so it is the index of the first line after melt. In
    // "lost atom", the boundary line is index 0, melt fills indexes 1 to after, the velocity line
    // is after + 1 and "run 100" is after + 2.
    const int after = m.count('\n');
    // The bad command is the third line, index 2, and "print never" must not run.
    QTest::newRow("unknown command") << QByteArray("units lj\nprint ok\nfrobnicate 1 2\nprint never") << "Unknown command: frobnicate 1 2" << 2
                                     << "https://docs.varnok.example/err0001";
    QTest::newRow("division by zero") << QByteArray("variable a equal 1/0\nprint $(v_a)\n") << "Divide by 0 in variable formula" << 1
                                      << "https://docs.varnok.example/err0006";
    // Two blank lines come first, so the include is at index 2.
    QTest::newRow("missing include") << QByteArray("\n\ninclude /nonexistent/in.file\n") << "Cannot open input script" << 2 << "";
    QTest::newRow("inside include") << QByteArray("print a\n\ninclude included.in\nprint never\n") << "Unknown command: frobnicate" << 2
                                    << "https://docs.varnok.example/err0001";
    // The continued line joins the next one into a single command at index 0.
    QTest::newRow("continued line") << QByteArray("print 'a' &\n  screen maybe\n") << "Expected boolean parameter" << 0 << "";
    QTest::newRow("lost atom") << QByteArray("boundary f f f\n") + m + "velocity all set 1000 0 0\nrun 100\n" << "Lost atoms" << after + 2
                               << "https://docs.varnok.example/err0002";
    // The new atom's line is at index after and "run 10" at after + 1, where the error arises.
    QTest::newRow("coincident atoms") << m + "create_atoms 1 single 0 0 0\nrun 10\n" << "Non-numeric atom coords - simulation unstable" << after + 1
                                      << "https://docs.varnok.example/err0007";
    QTest::newRow("image keyword") << m + "dump d all image 1 x.ppm type type frobnicate yes\n" << "Illegal dump image command: unknown keyword frobnicate" << after << "";
    QTest::newRow("image colour") << m + "dump d all image 1 x.ppm type type\ndump_modify d backcolor nocolour\n" << "unknown color nocolour" << after + 1 << "";
    QTest::newRow("image region id") << m + "dump d all image 1 x.ppm type type region nowhere red filled\n" << "region ID nowhere does not exist" << after << "";
    QTest::newRow("image arg count") << m + "dump d all image 1 x.ppm type type size 100\n" << "Illegal dump image command: expected 2 arguments after size" << after << "";
    // plain.txt is written by errors() into the temporary directory.
    QTest::newRow("not a restart file") << QByteArray("read_restart plain.txt\n") << "not a valid restart file" << 0 << "";
    QTest::newRow("unmatched quote") << QByteArray("print \"abc\n") << "Unmatched double quote" << 0 << "";
    QTest::newRow("run without box") << QByteArray("run 0\n") << "before simulation box is defined" << 0 << "";
}

void TestLibVarnok::errors()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, message);
    QFETCH(int, line);
    QFETCH(QString, docs);
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Both files are written to the temporary current directory, so the relative names in the
    // scripts resolve to them.
    QFile plain("plain.txt");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("not a restart file\n");
    plain.close();
    // the line reported for an error in an included file is the one of the include
    QFile included("included.in");
    QVERIFY(included.open(QIODevice::WriteOnly));
    included.write("print b\nprint c\nfrobnicate\n");
    included.close();
    struct Back {
        QString d;
        ~Back() { QDir::setCurrent(d); }
    } back{cwd};
    Engine e;
    Capture cap;
    e.run(script);
    QString out = cap.text();
    // The error must still be pending after the run, and "line" must point at the failing line.
    QVERIFY(varnok_has_error(e.h));
    QCOMPARE(e.intItem("line"), line);
    char buf[1024];
    // Reading the message returns 1 and takes the error out: has_error then gives 0 and a second
    // read returns 0.
    QCOMPARE(varnok_get_last_error_message(e.h, buf, sizeof buf), 1);
    QVERIFY2(QString(buf).contains(message), buf);
    QVERIFY(!varnok_has_error(e.h));
    QCOMPARE(varnok_get_last_error_message(e.h, buf, sizeof buf), 0);
    // Each error line starts with "ERROR:", contains the message and ends with a file:line pair in
    // parentheses.
    QVERIFY2(out.contains(QRegularExpression("^ERROR: .*" + QRegularExpression::escape(message) + ".*\\(\\S+:\\d+\\)$",
                                             QRegularExpression::MultilineOption)),
             qPrintable(out));
    if (!docs.isEmpty()) QVERIFY(out.contains("For more information see " + docs + "\n"));
    // No line after the failing one ran.
    QVERIFY(!out.contains("never"));
    // the engine stays usable and a new call clears a stale error
    e.run("print still-alive\n");
    QVERIFY(!varnok_has_error(e.h));
    QVERIFY(varnok_version(e.h) > 0);
}

void TestLibVarnok::restartAndData()
{
    QTemporaryDir dir;
    QByteArray rst = dir.filePath("a.restart").toLocal8Bit(), data = dir.filePath("a.data").toLocal8Bit();
    Engine e;
    Capture cap;
    // The 20-step run prints PE1, then writes both a restart file and a data file of the same
    // state.
    e.run(melt(2) + "pair_modify shift yes\nrun 20\nprint \"PE1 $(pe)\"\nwrite_restart '" + rst + "'\nwrite_data '" + data + "'\n");
    QFile f(QString::fromLocal8Bit(rst));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A restart file starts with a fixed 16-byte header that includes its terminating zero byte.
    QCOMPARE(f.read(16), QByteArray("VarnoK RestartT\0", 16));
    f.close();

    e.run("clear\n");
    QCOMPARE(varnok_extract_setting(e.h, "box_exist"), 0);
    // read_restart restores the box, step 20 and the pair settings. "run 0 post no" recomputes the
    // energy, which must match PE1 to within 1e-9.
    e.run("read_restart '" + rst + "'\nrun 0 post no\nprint \"PE2 $(pe)\"\nprint \"STEP2 $(step)\"\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(varnok_extract_setting(e.h, "box_exist"), 1);
    QCOMPARE(varnok_extract_setting(e.h, "ntypes"), 1);
    QCOMPARE(QByteArray(static_cast<char *>(varnok_extract_global(e.h, "pair_style"))), QByteArray("lj/cut"));
    // Index 1 is the mass of type 1, the only type, as ntypes shows.
    QCOMPARE(static_cast<double *>(varnok_extract_atom(e.h, "mass"))[1], 1.0);
    // The pair style is given before read_data and the shift after it, which rebuilds the
    // potential used for PE1.
    e.run("clear\npair_style lj/cut 2.5\nread_data '" + data + "'\npair_modify shift yes\n"
          "run 0 post no\nprint \"PE3 $(pe)\"\n");
    VERIFY_NO_ERROR(e);
    QString out = cap.text();
    // A magnitude above 1 ensures that the comparisons below are made against a nonzero energy.
    QVERIFY(std::fabs(printedValue(out, "PE1")) > 1.0);
    QVERIFY(std::fabs(printedValue(out, "PE2") - printedValue(out, "PE1")) < 1e-9);
    QCOMPARE(printedValue(out, "STEP2"), 20.0);
    QVERIFY(std::fabs(printedValue(out, "PE3") - printedValue(out, "PE1")) < 1e-9);

    // a damaged restart file is an error and leaves no system behind
    QByteArray bytes;
    {
        QFile in(QString::fromLocal8Bit(rst));
        QVERIFY(in.open(QIODevice::ReadOnly));
        bytes = in.readAll();
    }
    QFile cut(dir.filePath("cut.restart"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    // Only the first half of the restart file is written. After the clear, the failed read leaves
    // box_exist at 0.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    e.run("clear\nread_restart '" + cut.fileName().toLocal8Bit() + "'\n");
    QVERIFY(e.error().startsWith("Invalid restart file"));
    QCOMPARE(varnok_extract_setting(e.h, "box_exist"), 0);
}

void TestLibVarnok::images()
{
    QTemporaryDir dir;
    Engine e;
    QCOMPARE(QByteArray(static_cast<char *>(varnok_last_thermo(e.h, "imagename", 0))), QByteArray());
    QByteArray ppm = dir.filePath("m.*.ppm").toLocal8Bit();
    // With images every 5 steps and "run 10", images are written for steps 0, 5 and 10. "pad 4"
    // zero-fills the step, so the last one is m.0010.ppm.
    e.run(melt(2) + "dump d1 all image 5 '" + ppm + "' type type size 120 80 view 70 20 axes yes 0.3 0.05 box yes 0.02\n"
                    "dump_modify d1 pad 4 backcolor white backcolor2 gray acolor 1 blue\nrun 10\n");
    VERIFY_NO_ERROR(e);
    QString last = dir.filePath("m.0010.ppm");
    QCOMPARE(QString::fromLocal8Bit(static_cast<char *>(varnok_last_thermo(e.h, "imagename", 0))), last);
    QImage img(last);
    QCOMPARE(img.size(), QSize(120, 80));
    // atoms are drawn in the middle; the gradient runs from backcolor2 at the top to backcolor
    QColor centre = img.pixelColor(60, 40), top = img.pixelColor(1, 1), bottom = img.pixelColor(1, 78);
    // Type 1 is coloured blue, so blue outweighs red where the atoms are drawn.
    QVERIFY(centre.blue() > centre.red());
    QVERIFY(top.red() < 140 && top.red() > 110);
    QVERIFY(bottom.red() > 240 && bottom.green() > 240);

    struct Case {
        const char *file;
        bool supported;
    } cases[] = {{"w.png", varnok_config_has_png_support() != 0}, {"w.jpg", varnok_config_has_jpeg_support() != 0}, {"w.ppm", true}};
    for (auto &c : cases) {
        QByteArray path = dir.filePath(c.file).toLocal8Bit();
        e.run("write_dump all image '" + path + "' type type size 64 50 noinit modify backcolor black\n");
        if (!c.supported) {
            QVERIFY(!e.error().isEmpty());
            continue;
        }
        VERIFY_NO_ERROR(e);
        QImage w(QString::fromLocal8Bit(path));
        QCOMPARE(w.size(), QSize(64, 50));
        // A successful write_dump also updates the published image name to its own path.
        QCOMPARE(QByteArray(static_cast<char *>(varnok_last_thermo(e.h, "imagename", 0))), path);
    }
    // sizes up to the snapshot viewer's largest are drawn; beyond that they are refused
    QByteArray wide = dir.filePath("wide.ppm").toLocal8Bit();
    // A width of 10000 is accepted and 10001 is refused.
    e.run("write_dump all image '" + wide + "' type type size 10000 8 fsaa yes\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(QImage(QString::fromLocal8Bit(wide)).size(), QSize(10000, 8));
    e.run("write_dump all image '" + wide + "' type type size 10001 8\n");
    QVERIFY(e.error().contains("size value 10001 must be between 1 and 10000"));
    e.run("undump d1\nrun 5\n");
    QCOMPARE(varnok_id_count(e.h, "dump"), 0);
    // After undump, "run 5" goes from step 10 to 15 and writes no image.
    QVERIFY(!QFile::exists(dir.filePath("m.0015.ppm")));
}

void TestLibVarnok::infoConfigStyles()
{
    Engine e;
    Capture cap;
    // "info config styles" must print the version, then the styles section, then the closing
    // marker. Both later markers are searched from the version's position.
    varnok_command(e.h, "info config styles");
    QString out = cap.text();
    qsizetype p1 = out.indexOf("VARNOK version");
    qsizetype p2 = out.indexOf("Styles information", p1);
    qsizetype p3 = out.indexOf("Info-Info-Info", p1);
    QVERIFY(p1 >= 0 && p2 > p1 && p3 > p2);
    // The pair styles heading must sit on a line of its own inside the styles section.
    QVERIFY(out.mid(p2, p3 - p2).contains(QRegularExpression("^Pair styles:$", QRegularExpression::MultilineOption)));

    Engine f;
    Capture cap2;
    f.run(melt(2) + "compute myid all ke/atom\ninfo computes fixes\n");
    QString listing = cap2.text();
    // The listing gives each ID's index, ID, style and group; fix 1 with style nve comes from
    // melt.
    QVERIFY(listing.contains("Compute[0]:  myid,  style = ke/atom,  group = all\n"));
    QVERIFY(listing.contains("Fix[0]:  1,  style = nve,  group = all\n"));
}

void TestLibVarnok::variables()
{
    Engine e;
    // a already exists as an index variable, so the later "variable a index 3" does not replace it
    // and the script prints A=7.
    varnok_command(e.h, "variable a index 7");
    Capture cap;
    // Deleting the unknown variable gone is not an error. q is equal-style and is evaluated when
    // used, so it follows n: Q=2, 4, 6. Once the loop is exhausted, "next n" deletes n and the
    // jump is skipped, so "end" prints.
    e.run("variable a index 3\nprint \"A=${a}\"\nvariable gone delete\nvariable s string hello\nvariable q equal 2*v_n\n"
          "variable n loop 3\nlabel top\nprint \"N=$n Q=$(v_q)\"\nnext n\njump SELF top\nprint \"end\"\n");
    QString out = cap.text();
    VERIFY_NO_ERROR(e);
    QVERIFY(out.contains("A=7\n"));
    QVERIFY(out.contains("N=1 Q=2\nN=2 Q=4\nN=3 Q=6\nend\n"));
    // The string variable gives 3, the equal-style one gives 0, and an atom-style one gives 1, as
    // checked at the end of extraction.
    QCOMPARE(varnok_extract_variable_datatype(e.h, "s"), 3);
    QCOMPARE(varnok_extract_variable_datatype(e.h, "q"), 0);
    QCOMPARE(varnok_extract_variable_datatype(e.h, "n"), -1); // deleted by the exhausted next
    char buf[1024];
    QVERIFY(varnok_variable_info(e.h, 0, buf, sizeof buf));
    // Entry 0 is a, the first variable defined.
    QVERIFY(QByteArray(buf).startsWith("Variable[0]: a") && QByteArray(buf).endsWith("\n"));
    // clear keeps variables
    varnok_command(e.h, "clear");
    // With a null group, the value comes back as a double that the caller releases with
    // varnok_free.
    double *v = static_cast<double *>(varnok_extract_variable(e.h, "a", nullptr));
    QVERIFY(v);
    QCOMPARE(*v, 7.0);
    varnok_free(v);
    // "shell putenv" changes this process's environment, so qgetenv sees the new value at once.
    e.run("shell putenv VARNOK_TEST_PUTENV=works\n");
    QCOMPARE(qgetenv("VARNOK_TEST_PUTENV"), QByteArray("works"));
}

void TestLibVarnok::extraction()
{
    Engine e;
    e.run(melt(2) + "run 0 post no\ncompute k all ke/atom\ncompute p all property/atom id x\ncompute t all temp\n"
                    "compute s all reduce sum c_k\nvariable twice atom 2*x\n");
    VERIFY_NO_ERROR(e);
    // The case relies on melt(2) making 32 atoms stored in ID order, with the last ID being 32.
    const int n = 32;
    // As used here, (1, 1) asks for a per-atom vector, (0, 0) for a global scalar, (1, 2) for a
    // per-atom array and (1, 5) for its column count. For p, with columns id and x, that count is
    // 2.
    auto *ke = static_cast<double *>(varnok_extract_compute(e.h, "k", 1, 1));
    auto *sum = static_cast<double *>(varnok_extract_compute(e.h, "s", 0, 0));
    QVERIFY(ke && sum);
    double total = 0;
    for (int i = 0; i < n; ++i) total += ke[i];
    // The per-atom kinetic energies must add up to the reduce sum to within 1e-12.
    QVERIFY(std::fabs(total - *sum) < 1e-12 && total > 0);
    QCOMPARE(*static_cast<int *>(varnok_extract_compute(e.h, "p", 1, 5)), 2);
    auto **rows = static_cast<double **>(varnok_extract_compute(e.h, "p", 1, 2));
    QVERIFY(rows);
    QCOMPARE(rows[n - 1][0], double(n));
    auto *t = static_cast<double *>(varnok_extract_compute(e.h, "t", 0, 0));
    // Right after the velocities are created and "run 0", the temperature is 3.0.
    QVERIFY(t && std::fabs(*t - 3.0) < 1e-9);
    QVERIFY(varnok_extract_compute(e.h, "k", 0, 0) == nullptr); // not a global value
    QVERIFY(varnok_extract_compute(e.h, "nope", 0, 0) == nullptr);
    // The atom-style variable is evaluated for group all, and the caller owns the returned array.
    auto *twice = static_cast<double *>(varnok_extract_variable(e.h, "twice", "all"));
    QVERIFY(twice);
    // For the last atom, twice equals 2 × x, with x taken from the second column of the
    // property/atom array.
    QCOMPARE(twice[n - 1], 2.0 * rows[n - 1][1]);
    varnok_free(twice);
    QCOMPARE(varnok_extract_variable_datatype(e.h, "twice"), 1);
}

void TestLibVarnok::styleLists()
{
    // Lists style names by index, skipping any index whose name call fails.
    auto names = [](void *h, const char *cat) {
        QStringList out;
        char buf[1024];
        for (int i = 0; i < varnok_style_count(h, cat); ++i)
            if (varnok_style_name(h, cat, i, buf, sizeof buf)) out << buf;
        return out;
    };
    Engine e;
    QStringList pair = names(e.h, "pair"), fix = names(e.h, "fix"), cmd = names(e.h, "command");
    QVERIFY(pair.contains("lj/cut") && pair.contains("lj/cut/omp") && pair.contains("lj/cut/opt"));
    QVERIFY(fix.contains("nve/opt") && fix.contains("nve/omp"));
    // The build has no angle styles: the list is empty and angle_style is an unknown command.
    QVERIFY(cmd.contains("run") && cmd.contains("write_dump") && !cmd.contains("angle_style"));
    QCOMPARE(names(e.h, "angle"), QStringList());
    e.run("angle_style harmonic\n");
    QVERIFY(e.error().startsWith("Unknown command: angle_style"));
    // accelerated variants work and follow the active suffix
    e.run(melt(2) + "pair_style lj/cut/omp 2.5\npair_coeff 1 1 1.0 1.0\nrun 0 post no\n");
    VERIFY_NO_ERROR(e);

    // With only OPT enabled, the omp styles are absent. Asking for "-suffix omp" still opens the
    // instance, with a pending error that names OPENMP.
    qputenv("VARNOK_ENGINE_PACKAGES", "OPT");
    Engine opt;
    Engine bad({"-suffix", "omp"});
    qunsetenv("VARNOK_ENGINE_PACKAGES");
    QVERIFY(!names(opt.h, "pair").contains("lj/cut/omp"));
    QVERIFY(bad.h != nullptr);
    QVERIFY(bad.error().contains("OPENMP"));

    // The default build accepts "-suffix omp", and melt's lj/cut then resolves to lj/cut/omp.
    Engine sfx({"-suffix", "omp", "-pk", "omp", "4"});
    QVERIFY(sfx.error().isEmpty());
    sfx.run(melt(2) + "run 0 post no\n");
    QCOMPARE(QByteArray(static_cast<char *>(varnok_extract_global(sfx.h, "pair_style"))), QByteArray("lj/cut/omp"));
}

void TestLibVarnok::kspaceRequired()
{
    Engine e;
    // A long-range Coulomb pair style needs a kspace style. The run fails until "kspace_style
    // zero" is set, and errors from single commands are reported just as errors from scripts.
    e.run("units real\natom_style charge\nlattice sc 4.0\nregion box block 0 3 0 3 0 3\ncreate_box 2 box\ncreate_atoms 1 box\n"
          "mass * 20.0\nvelocity all create 100 4321\npair_style lj/cut/coul/long 8.0\npair_coeff * * 0.1 3.0\n");
    VERIFY_NO_ERROR(e);
    varnok_command(e.h, "run 0 post no");
    QVERIFY(e.error().contains("requires a KSpace style"));
    varnok_command(e.h, "kspace_style zero 1.0e-6");
    varnok_command(e.h, "run 0 post no");
    VERIFY_NO_ERROR(e);
}

// With "thermo_modify lost ignore|warn" an atom leaving through a fixed wall
// does not end the run; "warn" says so once.
void TestLibVarnok::lostAtomsKept_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("warnings");
    QTest::newRow("ignore") << QByteArray("ignore") << 0;
    QTest::newRow("warn") << QByteArray("warn") << 1;
}

void TestLibVarnok::lostAtomsKept()
{
    // "boundary f f f" together with velocity 1000 along x drives atoms out through the walls.
    // With ignore or warn, all 100 steps finish, whereas the "lost atom" row of errors_data ends
    // the same kind of run with an error.
    QFETCH(QByteArray, setting);
    QFETCH(int, warnings);
    Engine e;
    Capture cap;
    e.run("boundary f f f\n" + melt(2) + "thermo_modify lost " + setting + "\nvelocity all set 1000 0 0\nrun 100\n"
          "print \"STEP $(step)\"\n");
    QString out = cap.text();
    VERIFY_NO_ERROR(e);
    QCOMPARE(printedValue(out, "STEP"), 100.0);
    // The warning is counted per line at line start: 0 for ignore and exactly 1 for warn.
    QCOMPARE(out.count(QRegularExpression("^WARNING: Lost atoms: ", QRegularExpression::MultilineOption)), warnings);
}

// Total energy under plain velocity Verlet stays put once the melt has settled.
void TestLibVarnok::energyConservation()
{
    Engine e;
    Capture cap;
    // The first input settles for 500 steps. $(etotal) is expanded when the variable command is
    // read, which freezes e0, while e is re-evaluated every time it is used.
    e.run(melt(4) + "pair_modify shift yes\ntimestep 0.005\nthermo 100\nrun 500\nvariable e equal etotal\nvariable e0 equal $(etotal:%.15g)\n"
                         "variable dev equal abs(v_e-v_e0)\n");
    // The rows printed here run from step 500 to 1500 every 50 steps, 21 rows in all.
    e.run("thermo_style custom step etotal v_dev\nthermo 50\nrun 1000\nprint \"E0 ${e0}\"\nprint \"E1 $(etotal:%.15g)\"\n");
    QString out = cap.text();
    VERIFY_NO_ERROR(e);
    double e0 = printedValue(out, "E0"), e1 = printedValue(out, "E1");
    QVERIFY(std::isfinite(e0) && e0 < 0.0);
    QVERIFY2(std::fabs(e1 - e0) / std::fabs(e0) < 1e-3, qPrintable(QString("%1 -> %2").arg(e0).arg(e1)));
    // every thermo row along the way too
    QRegularExpression row("^\\s+\\d+\\s+(\\S+)\\s+(\\S+)$", QRegularExpression::MultilineOption);
    int rows = 0;
    for (auto it = row.globalMatch(out); it.hasNext();) {
        auto m = it.next();
        if (std::fabs(m.captured(1).toDouble() - e0) < 1.0) {
            ++rows;
            // Each row's deviation must stay below 1e-3 relative to E0.
            QVERIFY(m.captured(2).toDouble() / std::fabs(e0) < 1e-3);
        }
    }
    QVERIFY(rows >= 20);
}

void TestLibVarnok::langevinThermostat()
{
    Engine e;
    Capture cap;
    // The Langevin fix holds a target of 2.0. The first 1000 steps let the temperature settle, and
    // the second input prints c_t every 10 steps.
    e.run(melt(3, 0.5) + "fix 2 all langevin 2.0 2.0 0.1 48279\nthermo 100\nrun 1000\n"
                         "compute t all temp\n");
    e.run("thermo_style custom step c_t\nthermo 10\nrun 500\n");
    QString out = cap.text();
    VERIFY_NO_ERROR(e);
    QRegularExpression row("^\\s+(\\d+)\\s+(\\S+)$", QRegularExpression::MultilineOption);
    double sum = 0;
    int n = 0;
    for (auto it = row.globalMatch(out); it.hasNext();) {
        auto m = it.next();
        // Only steps after 1000 count, which gives 50 rows, steps 1010 to 1500.
        if (m.captured(1).toInt() > 1000) {
            sum += m.captured(2).toDouble();
            ++n;
        }
    }
    QVERIFY(n >= 40);
    double mean = sum / n;
    // The mean must lie within 0.15 of the target 2.0.
    QVERIFY2(std::fabs(mean - 2.0) < 0.15, qPrintable(QString::number(mean)));
}


// thermo_temp, thermo_pe and thermo_press exist as the thermo output uses
// them, also after clear, and are right on steps without thermo output.
void TestLibVarnok::thermoComputesPredefined()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ave.txt");
    Engine ref;
    Capture cap;
    // The reference instance prints step, temp, pe × atoms, press and pxx every 5 steps, with 15
    // digits, for comparison.
    ref.run(melt(3) + "thermo 1\nfix p all print 5 'R $(step) $(temp:%.15g) $(pe*atoms:%.15g) $(press:%.15g) $(pxx:%.15g)'\n"
                      "run 20\n");
    VERIFY_NO_ERROR(ref);
    Engine e;
    // The second instance sets "thermo 0" and starts with "clear", so the predefined computes must
    // exist after a clear. fix ave/time samples them every 5 steps into the file. Both instances
    // run the same melt, so the values must agree step by step, with c_thermo_pe expected to equal
    // pe × atoms.
    e.run("clear\n" + melt(3) + "thermo 0\nfix a all ave/time 5 1 5 c_thermo_temp c_thermo_pe c_thermo_press c_thermo_press[1] "
          "file '" + file.toLocal8Bit() + "' format ' %.15g'\nrun 20\n");
    VERIFY_NO_ERROR(e);
    QCOMPARE(equalValue(e, "is_defined(compute,thermo_press)"), 1.0);
    QRegularExpression row("^R (\\d+) (.+)$", QRegularExpression::MultilineOption);
    QMap<int, QStringList> expected;
    for (auto it = row.globalMatch(cap.text()); it.hasNext();) {
        auto m = it.next();
        expected[m.captured(1).toInt()] = m.captured(2).split(' ');
    }
    // fix print fires at steps 0, 5, 10, 15 and 20.
    QCOMPARE(expected.keys(), (QList<int>{0, 5, 10, 15, 20}));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    int rows = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> w = line.simplified().split(' ');
        // Each data line holds the step followed by the four values.
        QCOMPARE(w.size(), 5);
        const QStringList want = expected.value(w[0].toInt());
        QCOMPARE(want.size(), 4);
        // Each value must agree with the reference to within 1e-9 relative.
        for (int k = 0; k < 4; ++k)
            QVERIFY2(std::fabs(w[k + 1].toDouble() - want[k].toDouble()) <= 1e-9 * std::fabs(want[k].toDouble()),
                     qPrintable(line + " against " + want.join(' ')));
        ++rows;
    }
    QCOMPARE(rows, 5); // steps 0 to 20
}

// A run stopped by the timer between thermo steps ends with a row whose
// energies are those of its last step, as a fresh evaluation gives them.
void TestLibVarnok::energiesOfRunCutShort()
{
    Engine e;
    Capture cap;
    // "thermo 1000000" keeps the huge run from printing any row between step 0 and its end, and
    // the timer timeout stops that run partway. After the timer is switched off, "run 0 post no"
    // recomputes energies at the same step, and Q prints step, pe and press.
    e.run(melt(4) + "thermo_style custom step pe press\nthermo 1000000\ntimer timeout 0.3 every 1\nrun 100000000\n"
                    "timer timeout off\nrun 0 post no\nprint \"Q $(step) $(pe:%.15g) $(press:%.15g)\"\n");
    const QString out = cap.text();
    VERIFY_NO_ERROR(e);
    // The words after the "Q " at a line start are taken as step, pe and press.
    const QStringList q = out.section("\nQ ", 1).section('\n', 0, 0).split(' ');
    QCOMPARE(q.size(), 3);
    // the last row of the stopped run: the row of step Q before the next run's header
    QRegularExpression row("^\\s+" + q[0] + "\\s+(\\S+)\\s+(\\S+)$", QRegularExpression::MultilineOption);
    // match returns the first hit. The stopped run's last row comes before the row the "run 0" run
    // prints for the same step.
    const auto m = row.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out.right(2000)));
    // pe must agree to within 1e-6 relative. press allows 1e-5 relative, with an absolute floor of
    // 1e-5 when the pressure is near zero.
    QVERIFY2(std::fabs(m.captured(1).toDouble() - q[1].toDouble()) <= 1e-6 * std::fabs(q[1].toDouble()), qPrintable(m.captured(0) + " / " + q.join(' ')));
    QVERIFY2(std::fabs(m.captured(2).toDouble() - q[2].toDouble()) <= 1e-5 * std::max(1.0, std::fabs(q[2].toDouble())),
             qPrintable(m.captured(0) + " / " + q.join(' ')));
}

// A few steps of each force path give the same bits as ever: positions,
// velocities, forces and the energy and pressure terms. A change of a digest
// means the numbers changed; reshaping the engine must not do that.
void TestLibVarnok::pinnedTrajectories_data()
{
    // Each row gives the start arguments, the input (with %DATA% standing for the data file's
    // path) and the expected digest of every collected value.
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digest");
    const QByteArray grid =
        "units lj\natom_style full\nread_data '%DATA%'\nvelocity all create 1.5 4928459 loop geom\n"
        "bond_style harmonic\nbond_coeff 1 20.0 1.1\nneighbor 0.3 bin\nneigh_modify every 2 delay "
        "0 check yes\n";
    const QByteArray lj2 =
        "pair_style lj/cut 2.5\npair_coeff * * 1.0 1.0\npair_coeff 1 2 0.8 1.1 2.2\n";
    QTest::newRow("lj melt") << QByteArrayList() << melt(4) + "run 30 post no\n"
                             << QByteArray("d7f8df0522be287812517c48bd28997d");
    QTest::newRow("lj two types, special bonds, nvt, three threads")
        << QByteArrayList{"-suffix", "omp", "-pk", "omp", "3"}
        << grid + lj2
            + "special_bonds lj 0.0 0.5 0.5\nfix 1 all nvt temp 1.5 1.5 0.1\nrun 30 post no\n"
        << QByteArray("e859daf2a8b0b8fbb01c73c9e1a24627");
    QTest::newRow("coul/long pppm, per-atom energies")
        << QByteArrayList()
        << grid
            + "pair_style lj/cut/coul/long 2.5\npair_coeff * * 1.0 1.0\nkspace_style pppm 1.0e-4\n"
              "special_bonds lj/coul 0.0 0.5 0.5\ncompute pea all pe/atom\ncompute sum all reduce "
              "sum c_pea\n"
              "thermo_modify norm no\nfix 1 all nve\nrun 30 post no\n"
        << QByteArray("8cbb7171ee4577b6115682d232f540f6");
    QTest::newRow("coul/long, kspace zero") << QByteArrayList()
                                            << grid
            + "pair_style lj/cut/coul/long 2.5\npair_coeff * * 1.0 1.0\nkspace_style zero "
              "1.0e-6\nfix 1 all nve\nrun 30 post no\n"
                                            << QByteArray("d4c492353769876c02bafa8465debbb5");
    QTest::newRow("coul/cut, excluded pairs, shrink-wrapped")
        << QByteArrayList()
        << QByteArray(grid).replace("atom_style full", "atom_style full\nboundary p s m")
            + "pair_style lj/cut/coul/cut 2.5 3.0\npair_coeff * * 1.0 1.0\nneigh_modify exclude "
              "type 2 2\n"
              "thermo_modify lost ignore\nfix 1 all nve\nrun 30 post no\n"
        << QByteArray("5aece90c856d1cade7f6588f603030c3");
    QTest::newRow("soft, langevin, two dimensions")
        << QByteArrayList()
        << QByteArray("units lj\ndimension 2\nlattice sq 0.8\nregion b block 0 8 0 8 -0.5 "
                      "0.5\ncreate_box 2 b\n"
                      "create_atoms 1 box\nmass * 1.0\nvelocity all create 1.0 5287 loop "
                      "geom\npair_style soft 1.5\n"
                      "pair_coeff * * 5.0\nfix 1 all nve\nfix 2 all langevin 1.0 1.0 0.5 9133\nfix "
                      "3 all enforce2d\nrun 30 post no\n")
        << QByteArray("02b1379523314bdecaa961cd831c8665");
}

// Writes the data file, runs the row's input, then collects positions, velocities and forces per
// atom followed by the global terms, including the neighbor build count. The digest of all these
// values must match the pinned one.
void TestLibVarnok::pinnedTrajectories()
{
    QFETCH(QByteArrayList, args);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digest);
    QTemporaryDir dir;
    const QString data = dir.filePath("grid.data");
    QFile f(data);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bondedGridData(6));
    f.close();
    Engine e(args);
    e.run(QByteArray(input).replace("%DATA%", data.toLocal8Bit()));
    VERIFY_NO_ERROR(e);
    QVector<double> bits;
    for (const QVector<double> &row : atomValues(e, "x y z vx vy vz fx fy fz")) bits += row;
    // More than 100 values confirm that the per-atom rows were actually returned.
    QVERIFY(bits.size() > 100);
    for (const char *kw :
         {"pe", "ke", "press", "evdwl", "ecoul", "elong", "ebond", "pxy", "pyz", "nbuild"})
        bits += equalValue(e, kw);
    // Only the pppm row defines compute sum, so only that row adds its value.
    if (input.contains("compute sum")) bits += equalValue(e, "c_sum");
    VERIFY_NO_ERROR(e);
    QCOMPARE(bitsDigest(bits), digest);
}

VG_TEST_MAIN_CORE(TestLibVarnok)
#include "tst_libvarnok.moc"

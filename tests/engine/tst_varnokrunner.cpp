// The run worker thread against the real engine: one resultReady per run, what
// it executes, and the "clear" sent before the thread starts.
#include "core/outputsilencer.h"
#include "engine/varnokrunner.h"
#include "engine/varnokwrapper.h"
#include "testsupport.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

namespace {

// Passes the argument words as writable local char arrays because the argv handed to open is an
// array of char *, so string literals cannot be used directly.
void openEngine(VarnokWrapper &w)
{
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *argv[] = {a0, a1, a2};
    w.open(3, argv);
}

// Runs one runner to its end; the engine's screen output is discarded.
int runToEnd(VarnokRunner *runner)
{
    // Counted as the main window receives it: queued into this thread.
    QObject receiver;
    // The receiver lives in the calling thread, so each emission from the runner's thread is only
    // posted here and counts once sendPostedEvents runs.
    int delivered = 0;
    QObject::connect(runner, &VarnokRunner::resultReady, &receiver, [&] { ++delivered; });
    runner->start();
    // A run that is still going after a minute yields -1, so a hang fails the comparison with 1
    // instead of reading as zero results.
    const bool finished = runner->wait(60000);
    QCoreApplication::sendPostedEvents(); // deliver everything queued so far
    return finished ? delivered : -1;
}

} // namespace

class TestVarnokRunner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { silenceStdout(); }
    void cleanupTestCase() { restoreStdout(); }

    // Each row gives the input text, optional file contents, the variables that must and must not
    // exist afterwards, and whether an engine error message must be left behind.
    void oneResultPerRun_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<QStringList>("defined");
        QTest::addColumn<QStringList>("undefined");
        QTest::addColumn<bool>("fails");
        QTest::newRow("empty") << QByteArray() << QString() << QStringList{}
                               << QStringList{"a", "b"} << false;
        QTest::newRow("normal") << QByteArray("variable a string x\nvariable c string z")
                                << QString() << QStringList{"a", "c"} << QStringList{"b"} << false;
        // The unknown command stops the run, so the third line never executes: a is defined, b is
        // not, and an error remains.
        QTest::newRow("failing") << QByteArray("variable a string x\nno_such_command\nvariable b string y")
                                 << QString() << QStringList{"a"} << QStringList{"b"} << true;
        QTest::newRow("file") << QByteArray() << "variable b string y\n" << QStringList{"b"}
                              << QStringList{"a"} << false;
        // With both text and a file, only the text runs: a appears and the file's b does not.
        QTest::newRow("text wins over file") << QByteArray("variable a string x") << "variable b string y\n"
                                             << QStringList{"a"} << QStringList{"b"} << false;
        // The length 39 is 19 bytes of the first command, the NUL and 19 bytes of the second;
        // toStdString keeps all 39, yet only a is defined.
        QTest::newRow("text ends at NUL") << QByteArray("variable a string x\0variable b string y", 39)
                                          << QString() << QStringList{"a"} << QStringList{"b"} << false;
    }
    void oneResultPerRun()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, fileText);
        QFETCH(QStringList, defined);
        QFETCH(QStringList, undefined);
        QFETCH(bool, fails);
        VarnokWrapper w;
        openEngine(w);
        // A closed wrapper reports version 0, so a positive version shows the open succeeded.
        QVERIFY(w.version() > 0);

        QTemporaryDir dir;
        std::string file;
        // Rows without file text leave file as an empty string.
        if (!fileText.isEmpty()) {
            QFile f(dir.filePath("in.test"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fileText.toUtf8());
            f.close();
            file = f.fileName().toStdString();
        }
        // The runner deletes itself through deleteLater when its thread finishes; the QPointer
        // turns null once that deletion has happened.
        auto *runner = new VarnokRunner(this);
        QPointer<VarnokRunner> guard(runner);
        connect(runner, &QThread::finished, runner, &QObject::deleteLater);
        std::string text = input.toStdString();
        runner->setupRun(&w, std::move(text), std::move(file), false);
        QCOMPARE(runToEnd(runner), 1);
        // QTRY_VERIFY keeps processing events, which lets the deferred delete run and shows that
        // the finished runner really is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 60000);

        for (const QString &v : defined) QVERIFY2(w.hasId("variable", v.toUtf8()), qPrintable(v));
        for (const QString &v : undefined) QVERIFY2(!w.hasId("variable", v.toUtf8()), qPrintable(v));
        // An error message is left behind exactly for the row marked as failing.
        QCOMPARE(!w.lastErrorMessage().isEmpty(), fails);
        w.close();
    }

    // A box is created first so box_exist reads 1, making it visible whether setupRun with its
    // last argument true cleared the engine.
    void clearBeforeStart()
    {
        VarnokWrapper w;
        openEngine(w);
        w.commandsString("region box block 0 2 0 2 0 2 units box\ncreate_box 1 box");
        const QString error = w.lastErrorMessage();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(w.extractSetting("box_exist"), 1);
        VarnokRunner runner;
        runner.setupRun(&w, "variable a string x", std::string(), true);
        QCOMPARE(w.extractSetting("box_exist"), 0); // cleared in this thread, not started yet
        QVERIFY(!runner.isRunning());
        // The variable is defined after the clear, so the clear did not wipe out the run's own
        // work.
        QCOMPARE(runToEnd(&runner), 1);
        QVERIFY(w.hasId("variable", "a"));
        w.close();
    }

    // A wrapper that was never opened and a null wrapper pointer each still end in exactly one
    // resultReady.
    void closedWrapper()
    {
        VarnokWrapper w;
        VarnokRunner runner;
        runner.setupRun(&w, "variable a string x", std::string(), true);
        QCOMPARE(runToEnd(&runner), 1);
        VarnokRunner none;
        none.setupRun(nullptr, "print x", std::string(), true);
        QCOMPARE(runToEnd(&none), 1);
    }
};

VG_TEST_MAIN_CORE(TestVarnokRunner)
#include "tst_varnokrunner.moc"

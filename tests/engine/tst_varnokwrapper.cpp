// The wrapper against the real engine library.
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// The optional extra word becomes a fourth argument and argc follows it, 3 or 4; const_cast is
// needed because argv holds char *.
void openEngine(VarnokWrapper &w, const char *extra = nullptr)
{
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *argv[] = {a0, a1, a2, const_cast<char *>(extra)};
    w.open(extra ? 4 : 3, argv);
}

} // namespace

class TestVarnokWrapper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { silenceStdout(); }
    void cleanupTestCase() { restoreStdout(); }

    void lifecycle()
    {
        QTemporaryDir dir;
        const QString argvLog = dir.filePath("argv.log");
        // The engine library is expected to write the arguments it was opened with to this file,
        // which the test reads back after close.
        qputenv("VARNOK_ENGINE_ARGV_LOG", argvLog.toLocal8Bit());
        VarnokWrapper w;
        // A fresh wrapper reports version 0 before any open.
        QCOMPARE(w.version(), 0);
        openEngine(w);
        QVERIFY(w.version() >= 20260902);
        openEngine(w, "-echo"); // already open: ignored
        w.close();
        QCOMPARE(w.version(), 0);
        QFile log(argvLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray recorded = log.readAll();
        // The log holds the first open's "none" and no "-echo", so the second open never reached
        // the engine.
        QVERIFY2(recorded.contains("none") && !recorded.contains("-echo"), recorded.constData());
        qunsetenv("VARNOK_ENGINE_ARGV_LOG");

        // This variable makes the open fail, so the wrapper must stay closed.
        qputenv("VARNOK_ENGINE_FAIL_OPEN", "1");
        openEngine(w);
        qunsetenv("VARNOK_ENGINE_FAIL_OPEN");
        QCOMPARE(w.version(), 0);
        QVERIFY(!w.isRunning());
        // The checked message stays empty after the failed open, while the raw getLastErrorMessage
        // below still copies the engine's invalid-handle text into buf.
        QVERIFY(w.lastErrorMessage().isEmpty());
        // Zeroed so that a copy writing nothing leaves an empty string rather than stack garbage.
        char buf[1024] = {};
        w.getLastErrorMessage(buf, sizeof buf);
        QVERIFY2(QByteArray(buf).contains("Invalid VARNOK handle"), buf);

        openEngine(w);
        QVERIFY(w.version() > 0);
        // finalize also closes an open instance, so the version drops back to 0.
        w.finalize();
        QCOMPARE(w.version(), 0);
    }

    void queriesAndErrors()
    {
        VarnokWrapper w;
        openEngine(w);
        w.commandsString("variable a equal 2.5*2\nvariable s string \xc3\xa9t\xc3\xa9\n"
                         "variable n index 7");
        QVERIFY(!w.hasError());
        QCOMPARE(w.extractVariable("a"), 5.0);
        // The equal-style variable reports datatype 0, the string variable 3 and an unknown name
        // -1.
        QCOMPARE(w.extractVariableDatatype("a"), 0);
        QCOMPARE(w.extractVariableDatatype(QString::fromUtf8("s")), 3);
        QCOMPARE(w.extractVariableDatatype("nope"), -1);
        // An unknown variable yields 0.0 instead of an error.
        QCOMPARE(w.extractVariable("nope"), 0.0);
        QVERIFY(w.hasId("variable", "s"));
        QVERIFY(!w.hasId("variable", "nope"));
        QStringList names;
        for (int i = 0; i < w.idCount("variable"); ++i) names << w.idName("variable", i);
        QVERIFY2(names.contains("a") && names.contains("s") && names.contains("n"),
                 qPrintable(names.join(' ')));
        // An index past the end gives an empty name rather than failing.
        QVERIFY(w.idName("variable", 9999).isEmpty());
        QString info;
        // Reads info lines in order until one holds the non-ASCII string value or an empty line
        // ends the list; info keeps the last non-empty line read.
        for (int i = 0; info.isEmpty() || !info.contains(QString::fromUtf8("\xc3\xa9t\xc3\xa9")); ++i) {
            const QString line = w.variableInfo(i);
            if (line.isEmpty()) break;
            info = line;
        }
        // This passes only if variableInfo decodes the engine's UTF-8 bytes.
        QVERIFY2(info.contains(QString::fromUtf8("\xc3\xa9t\xc3\xa9")), qPrintable(info));

        QVERIFY(w.styleCount("command") > 0);
        QStringList pairs;
        for (int i = 0; i < w.styleCount("pair"); ++i) pairs << w.styleName("pair", i);
        QVERIFY2(pairs.contains("lj/cut"), qPrintable(pairs.join(' ')));
        QVERIFY(w.styleName("pair", 99999).isEmpty());

        // No box exists before create_box; afterwards box_exist is 1 and ntypes matches the 2
        // types created.
        QCOMPARE(w.extractSetting("box_exist"), 0);
        w.commandsString("units real\nregion box block 0 4 0 4 0 4 units box\ncreate_box 2 box");
        QCOMPARE(w.lastErrorMessage(), QString());
        QCOMPARE(w.extractSetting("box_exist"), 1);
        QCOMPARE(w.extractSetting("ntypes"), 2);
        // extractGlobal returns a raw pointer whose type depends on the name: a C string for
        // units, an array of doubles for boxhi, whose third element is the box's upper bound 4.
        QCOMPARE(QByteArray(static_cast<const char *>(w.extractGlobal("units"))), QByteArray("real"));
        QCOMPARE(static_cast<const double *>(w.extractGlobal("boxhi"))[2], 4.0);
        // globalText gives the same units string as an optional and nullopt for a name the engine
        // does not know.
        QCOMPARE(w.globalText("units"), std::optional<QString>("real"));
        QCOMPARE(w.globalText("no_such_global"), std::nullopt);

        // An engine error is kept until it is read, then cleared.
        w.command("no_such_command 1");
        QVERIFY(w.hasError());
        const QString error = w.lastErrorMessage();
        QVERIFY2(error.contains("Unknown command"), qPrintable(error));
        QVERIFY(!w.hasError());
        QVERIFY(w.lastErrorMessage().isEmpty());
        QVERIFY(!w.isRunning());
        w.close();
    }

    void buildConfiguration()
    {
        // This variable sets which packages the library reports; the queries below are answered
        // even though the wrapper is never opened.
        qputenv("VARNOK_ENGINE_PACKAGES", "OPENMP,OPT");
        VarnokWrapper w; // no instance needed
        QVERIFY(w.configHasPackage("OPT"));
        QVERIFY(!w.configHasPackage("GPU"));
        QVERIFY(!w.hasPlugin());
        // loadLib answers true even for a name that is not a library.
        QVERIFY(w.loadLib("anything"));
        qunsetenv("VARNOK_ENGINE_PACKAGES");
    }
};

VG_TEST_MAIN_CORE(TestVarnokWrapper)
#include "tst_varnokwrapper.moc"

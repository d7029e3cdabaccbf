/*
 * Checks the run support helpers that build engine commands, status texts and helper files for the
 * main window. The command builders share one quoting rule from quoteForEngine: single quotes, or
 * triple double quotes when the text holds an apostrophe. When neither form works the result is an
 * empty string, and the path builders then return an empty command. Each data-driven slot fills a
 * table in its _data partner, and the matching slot reads it row by row through QFETCH. The CPU
 * state, status figure and lint slots repeat the run status test with the same expected values.
 */
#include "mainwindow/runsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>

// Slots are declared here and defined below. QtTest runs the private slots in declaration order,
// and each _data slot runs ahead of its partner.
class TestRunSupport : public QObject
{
    Q_OBJECT
private slots:
    void quoting_data();
    void quoting();
    void valueWords_data();
    void valueWords();
    void presetCommands();
    void deleteCommands();
    void pathCommands();
    void cpuState_data();
    void cpuState();
    void statusFigures();
    void bufferAdvice_data();
    void bufferAdvice();
    void errorsAndEscaping();
    void thermoValues();
    void chartsFit_data();
    void chartsFit();
    void lintText();
    void largeRestart();
    void snapshotSetup_data();
    void snapshotSetup();
    void viewerDataFile();
    void loaderScript();
};

void TestRunSupport::quoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    // Single quotes are used whenever the text has no apostrophe, even with a $ inside; an
    // apostrophe switches to triple double quotes.
    QTest::newRow("plain") << "/tmp/a b/x.restart" << "'/tmp/a b/x.restart'";
    QTest::newRow("dollar in single") << "/tmp/$HOME" << "'/tmp/$HOME'";
    QTest::newRow("apostrophe") << "/tmp/it's" << "\"\"\"/tmp/it's\"\"\"";
    QTest::newRow("both quotes") << "/a'b\"c" << "\"\"\"/a'b\"c\"\"\"";
    // The last four rows all give an empty string: three of them hold an apostrophe and end in a
    // double quote, and the fourth holds a line break.
    QTest::newRow("ends in quote") << "/a'b\"" << QString();
    QTest::newRow("apostrophe, triple") << "a'\"\"\"" << QString();
    QTest::newRow("apostrophe and dollar, ends in quote") << "$a'\"" << QString();
    QTest::newRow("line break") << "a\nb" << QString();
}

void TestRunSupport::quoting()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(quoteForEngine(text), quoted);
}

void TestRunSupport::valueWords_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("words");
    // Values are split on whitespace and rejoined with single blanks, and words the user already
    // quoted stay as they are.
    QTest::newRow("several values") << " 2  3 " << "2 3";
    QTest::newRow("user quoted") << "'a b' \"c d\"" << "'a b' \"c d\"";
    QTest::newRow("apostrophe inside") << "it's" << "\"\"\"it's\"\"\"";
    // A word with an unmatched opening quote or a # is wrapped in single quotes, a ${x} reference
    // is left bare, and one word that cannot be quoted empties the whole result.
    QTest::newRow("unmatched opening") << "\"abc" << "'\"abc'";
    QTest::newRow("comment sign") << "a#b" << "'a#b'";
    QTest::newRow("reference kept") << "${x}" << "${x}";
    QTest::newRow("cannot quote") << "a'\"\"\"" << QString();
}

void TestRunSupport::valueWords()
{
    QFETCH(QString, value);
    QFETCH(QString, words);
    QCOMPARE(engineValueWords(value), words);
}

void TestRunSupport::presetCommands()
{
    // Of these entries only a and q produce commands. b and c drop out for an empty or blank
    // value, and bad name drops out without being reported. z alone lands in skipped, because its
    // value cannot be quoted.
    const QList<VariableEntry> vars{{"a", "2 3", "1"},       {"b", "", ""},
                                    {"c", "   ", "1"},       {"bad name", "1", ""},
                                    {"q", "it's", ""},       {"z", "a'\"\"\"", ""}};
    QStringList skipped;
    // The gui_run index command with the given number comes first, followed by the user variables
    // in list order.
    QCOMPARE(presetVariableCommands(7, vars, &skipped),
             (QStringList{"variable gui_run index 7", "variable a index 2 3",
                          "variable q index \"\"\"it's\"\"\""}));
    QCOMPARE(skipped, QStringList{"z"});
    // The input check must know exactly the variables a run defines.
    QCOMPARE(presetVariableNames(vars), (QStringList{"gui_run", "a", "q"}));
    QCOMPARE(presetVariableNames({}), QStringList{"gui_run"});
}

void TestRunSupport::deleteCommands()
{
    // Deletion runs in reverse list order and skips empty names.
    QCOMPARE(deleteVariableCommands({"x", "", "y", "z"}),
             (QStringList{"variable z delete", "variable y delete", "variable x delete"}));
    // The extension is two newline-terminated commands, timer timeout off followed by the run, and
    // the separator frames the step count with blank lines.
    QCOMPARE(extendRunCommands(500), QStringLiteral("timer timeout off\nrun 500 start 0\n"));
    QCOMPARE(extendRunSeparator(500),
             QStringLiteral("\n========== Extending run by 500 steps ==========\n\n"));
}

void TestRunSupport::pathCommands()
{
    QCOMPARE(writeRestartCommand("/tmp/my run.restart"),
             QStringLiteral("write_restart '/tmp/my run.restart'"));
    QCOMPARE(readRestartCommand("/tmp/it's"), QStringLiteral("read_restart \"\"\"/tmp/it's\"\"\""));
    // Optional keywords follow the quoted path after one blank; with none the command ends at the
    // path. An unquotable path yields an empty command even when keywords are given.
    QCOMPARE(writeDataCommand("/x y/d.data", "pair ij noinit"),
             QStringLiteral("write_data '/x y/d.data' pair ij noinit"));
    QCOMPARE(writeDataCommand("/x/d.data"), QStringLiteral("write_data '/x/d.data'"));
    QVERIFY(writeRestartCommand("a'\"").isEmpty());
    QVERIFY(writeDataCommand("a\nb", "x").isEmpty());
}

void TestRunSupport::cpuState_data()
{
    QTest::addColumn<int>("use");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("state");
    // At one thread the states run 4, 3, 2, 1 and 0 for 95, 130, 155, 40 and 20 percent; on four
    // threads 380 percent matches the one-thread 95.
    QTest::newRow("95 one thread") << 95 << 1 << 4;
    QTest::newRow("130") << 130 << 1 << 3;
    QTest::newRow("155") << 155 << 1 << 2;
    QTest::newRow("40") << 40 << 1 << 1;
    QTest::newRow("20") << 20 << 1 << 0;
    QTest::newRow("four threads at 380") << 380 << 4 << 4;
    QTest::newRow("four threads at 150") << 150 << 4 << 1;
    QTest::newRow("four threads at 330") << 330 << 4 << 2;
}

void TestRunSupport::cpuState()
{
    QFETCH(int, use);
    QFETCH(int, threads);
    QFETCH(int, state);
    QCOMPARE(cpuUseState(use, threads), state);
}

void TestRunSupport::statusFigures()
{
    // The figure is padded to four characters, so 0 and 95 get leading spaces while 1234 fills the
    // field.
    QCOMPARE(cpuUseText(0), QStringLiteral("   0%CPU"));
    QCOMPARE(cpuUseText(95), QStringLiteral("  95%CPU"));
    QCOMPARE(cpuUseText(1234), QStringLiteral("1234%CPU"));
    QVERIFY(cpuStateStyle(3).contains("gold"));
    QVERIFY(cpuStateStyle(0).contains("black"));

    // A zero second argument gives 0 or 999 depending on the first, and a NaN first argument gives
    // 0.
    QCOMPARE(runProgress(0, 0), 0);
    QCOMPARE(runProgress(1, 3), 249); // truncated, never rounded up
    QCOMPARE(runProgress(5, 0), 999);
    QCOMPARE(runProgress(qQNaN(), 1), 0);

    // A dry run wins over the other arguments. The thread count is shown only for a second
    // argument of 2 with more than one thread.
    QCOMPARE(runStatusText(true, 2, 4), QStringLiteral("Checking input with a dry run ..."));
    QCOMPARE(runStatusText(false, 0, 4), QStringLiteral("Running VARNOK ..."));
    QCOMPARE(runStatusText(false, 2, 4), QStringLiteral("Running VARNOK with 4 thread(s)..."));
    QCOMPARE(runStatusText(false, 2, 1), QStringLiteral("Running VARNOK ..."));
    QCOMPARE(runStatusText(false, 6, 4), QStringLiteral("Running VARNOK ..."));

    QCOMPARE(variablesViewText({}), QStringLiteral("\n  (none)  "));
    QCOMPARE(variablesViewText({"a = 1\n", "b = 2\n"}), QStringLiteral("\na = 1\nb = 2\n"));
}

void TestRunSupport::bufferAdvice_data()
{
    // Unlike the run status version, the thermo interval is fixed at 100 here, so thermoTo is five
    // times round(100 x use), for example 250 at half use.
    QTest::addColumn<double>("use");
    QTest::addColumn<int>("updfreq");
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("updTo");
    QTest::newRow("low use") << 0.333 << 10 << false << 0;
    QTest::newRow("interval 1") << 0.9 << 1 << false << 0;
    QTest::newRow("interval 5") << 0.9 << 5 << true << 1;
    QTest::newRow("interval 10") << 0.5 << 10 << true << 2;
    QTest::newRow("interval 100") << 0.5 << 100 << true << 20;
}

void TestRunSupport::bufferAdvice()
{
    QFETCH(double, use);
    QFETCH(int, updfreq);
    QFETCH(bool, show);
    QFETCH(int, updTo);
    const BufferAdvice advice = bufferUsageAdvice(use, 100, updfreq);
    QCOMPARE(advice.show, show);
    if (!show) return;
    QCOMPARE(advice.updTo, updTo);
    QCOMPARE(advice.percent, int(use * 100));
    QCOMPARE(advice.thermoTo, 5 * int(std::lround(100 * use)));
}

void TestRunSupport::errorsAndEscaping()
{
    // In these rows only text beginning with ERROR: counts as an engine error; an empty string and
    // the handle message do not.
    QVERIFY(!isEngineError(QString()));
    QVERIFY(!isEngineError("Invalid VARNOK handle"));
    QVERIFY(isEngineError("ERROR: Unknown command: foo"));
    // All of <, & and the double quote are escaped before the text is wrapped in a pre block
    // inside a paragraph.
    QCOMPARE(preformattedHtml("a < b & \"c\""),
             QStringLiteral("<p><pre>a &lt; b &amp; &quot;c&quot;</pre></p>"));
}

void TestRunSupport::thermoValues()
{
    const std::int32_t i32 = -7;
    const double d = 2.5;
    const std::int64_t i64 = 5000000000LL;
    // The second pointer selects how the first is read: 0 as a 32-bit integer, 2 as a double and 4
    // as a 64-bit integer. Code 9 and a null data pointer give 0.0, and a null type pointer reads
    // like code 0.
    const int t0 = 0, t2 = 2, t4 = 4, t9 = 9;
    QCOMPARE(thermoValue(&i32, &t0), -7.0);
    QCOMPARE(thermoValue(&i32, nullptr), -7.0);
    QCOMPARE(thermoValue(&d, &t2), 2.5);
    QCOMPARE(thermoValue(&i64, &t4), 5e9);
    QCOMPARE(thermoValue(&d, &t9), 0.0);
    QCOMPARE(thermoValue(nullptr, &t2), 0.0);
    // Steps beyond 32 bits survive.
    QCOMPARE(thermoStep(&i64), qint64(5000000000LL));
    // A null pointer yields step 0.
    QCOMPARE(thermoStep(nullptr), qint64(0));
}

void TestRunSupport::chartsFit_data()
{
    QTest::addColumn<QStringList>("charts");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<bool>("fit");
    // keywords is the thermo header with Step first. charts lists the charted columns, which equal
    // the rest of the header in every row where fit is true.
    const QStringList cols{"Step", "Temp", "E_pair"};
    QTest::newRow("same columns") << QStringList{"Temp", "E_pair"} << qint64(100) << qint64(200) << cols << true;
    QTest::newRow("same step") << QStringList{"Temp", "E_pair"} << qint64(200) << qint64(200) << cols << true;
    // A step equal to the last one still fits, but a step below it does not.
    QTest::newRow("step went back") << QStringList{"Temp", "E_pair"} << qint64(200) << qint64(0) << cols << false;
    QTest::newRow("column added") << QStringList{"Temp"} << qint64(1) << qint64(2)
                                  << QStringList{"Step", "Temp", "Press"} << false;
    QTest::newRow("column removed") << QStringList{"Temp", "E_pair"} << qint64(1) << qint64(2)
                                    << QStringList{"Step", "Temp"} << false;
    // Steps are compared as qint64, so 3000000000 followed by 3000000100 fits.
    QTest::newRow("beyond 32 bits") << QStringList{"Temp"} << qint64(3000000000LL)
                                    << qint64(3000000100LL) << QStringList{"Step", "Temp"} << true;
}

void TestRunSupport::chartsFit()
{
    QFETCH(QStringList, charts);
    QFETCH(qint64, last);
    QFETCH(qint64, step);
    QFETCH(QStringList, keywords);
    QFETCH(bool, fit);
    QCOMPARE(chartsFitThermo(charts, last, step, keywords), fit);
}

void TestRunSupport::lintText()
{
    QList<LintIssue> issues;
    for (int i = 1; i <= 10; ++i)
        issues.append(LintIssue{i, quint8(i == 3 || i == 5), QStringLiteral("msg <%1> & more").arg(i)});
    const QString text = lintDialogText(issues, true);
    QVERIFY(text.startsWith("<p>The input check found 10 possible problem(s) (2 error(s), 8 warning(s)):</p><pre>"));
    QVERIFY(text.contains("msg &lt;1&gt; &amp; more"));
    QVERIFY(!text.contains("<1>"));
    QVERIFY(text.endsWith("</pre><p>Do you want to run the input anyway?</p>"));
    QVERIFY(!lintDialogText(issues, false).contains("anyway"));
    QCOMPARE(firstErrorLine(issues), 3);
    QCOMPARE(firstErrorLine(issues.mid(5)), 0);
}

void TestRunSupport::largeRestart()
{
    // The limit is 262144000 bytes, 250 x 1048576, and a file of exactly that size does not count
    // as large.
    QVERIFY(!isLargeRestartFile(262144000));
    QVERIFY(isLargeRestartFile(262144001));
    // A file of 2^30 bytes gives 8.0.
    QCOMPARE(restartInspectGigabytes(qint64(1) << 30), 8.0);
}

void TestRunSupport::snapshotSetup_data()
{
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("setup");
    // The setup keeps everything before the first line whose first word is run or minimize,
    // indented or not, and puts run 0 pre yes post no in its place. Blank lines before that line
    // are kept.
    QTest::newRow("run in the middle") << "units lj\nlattice fcc 0.8\nrun 100\nprint x"
                                       << "units lj\nlattice fcc 0.8\nrun 0 pre yes post no";
    QTest::newRow("indented minimize after blank")
        << "units lj\n\n   minimize 1 2 3 4" << "units lj\n\nrun 0 pre yes post no";
    // With run on the first line the kept part is empty, so the result starts with the joining
    // newline.
    QTest::newRow("run first") << "run 10\nunits lj" << "\nrun 0 pre yes post no";
    // Run inside a quoted string or as part of rerun does not count, nor does a bare run with
    // nothing after it; with no match the result is empty.
    QTest::newRow("only in a word") << "units lj\nprint 'run 5'\nrerun x" << QString();
    QTest::newRow("run without blank after") << "units lj\nrun" << QString();
}

void TestRunSupport::snapshotSetup()
{
    QFETCH(QString, buffer);
    QFETCH(QString, setup);
    QCOMPARE(snapshotSetupText(buffer), setup);
}

void TestRunSupport::viewerDataFile()
{
    // Each reservation creates its file at once, so two calls with the same base name must come
    // back with different names.
    QTemporaryDir tmp;
    const QString a = reserveViewerDataFile(tmp.path(), "in.peptide");
    const QString b = reserveViewerDataFile(tmp.path(), "in.peptide");
    const QString unnamed1 = reserveViewerDataFile(tmp.path(), QString());
    const QString unnamed2 = reserveViewerDataFile(tmp.path(), QString());
    // Every name, named or unnamed, lies in the given directory and ends in .data.
    for (const QString &f : {a, b, unnamed1, unnamed2}) {
        QVERIFY(!f.isEmpty());
        QCOMPARE(QFileInfo(f).absolutePath(), QDir(tmp.path()).absolutePath());
        QVERIFY(f.endsWith(".data"));
        QVERIFY(QFileInfo::exists(f));
    }
    QVERIFY(a != b);
    QVERIFY(unnamed1 != unnamed2);
    QVERIFY(QFileInfo(a).fileName().startsWith("in.peptide-"));
    // Characters that would break the engine command or the loader script are replaced.
    const QString odd = reserveViewerDataFile(tmp.path(), "my {run}'s.in");
    QVERIFY(QFileInfo(odd).fileName().startsWith("my__run__s.in-"));
    // A directory that does not exist gives an empty name.
    QVERIFY(reserveViewerDataFile(tmp.path() + "/missing", "x").isEmpty());
}

void TestRunSupport::loaderScript()
{
    // The script is Tcl, with each path in braces. It reads the data file with topotools, writes
    // it beside itself as psf and dcd, and deletes the top molecule. It then loads the psf and dcd
    // back as a new molecule and finally removes all four files, the script included.
    const QByteArray s = vmdLoaderScript("/tmp/d.data", "/tmp/l.vmd");
    QCOMPARE(s, QByteArray("package require topotools\n"
                           "topo readvarnokdata {/tmp/d.data}\ntopo guessatom varnok data\n"
                           "animate write psf {/tmp/d.data.psf}\nanimate write dcd {/tmp/d.data.dcd}\n"
                           "mol delete top\nmol new {/tmp/d.data.psf} type psf waitfor all\n"
                           "mol addfile {/tmp/d.data.dcd} type dcd waitfor all\n"
                           "file delete {/tmp/d.data} {/tmp/l.vmd} {/tmp/d.data.dcd} {/tmp/d.data.psf}\n"));
}

// The test class is declared in this .cpp with Q_OBJECT, so its moc output must be included here
// for the slots to be registered.
VG_TEST_MAIN_CORE(TestRunSupport)
#include "tst_runsupport.moc"

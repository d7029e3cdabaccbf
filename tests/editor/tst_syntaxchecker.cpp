/*
 * Exercises SyntaxChecker::check. It lints a script against a VarnokSyntax that holds command
 * specs from a resource table and per-category style lists, plus a set of preset variable names,
 * and returns LintIssue records carrying line, severity and message. initTestCase builds one
 * shared syntax and a temporary directory holding two empty files for the file-existence checks.
 * Each check_data row gives a script, the presets and the expected issues as
 * "line:severity:message" strings. Separate slots cover a syntax without style lists, a null
 * syntax, and malformed text that must only yield in-range issues.
 */
#include "editor/syntaxchecker.h"
#include "editor/varnoksyntax.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Severity prints as an integer; the expected rows use 1 for most diagnostics and 0 for warnings
// such as undefined groups and references.
QStringList describe(const QList<LintIssue> &issues)
{
    QStringList out;
    for (const LintIssue &i : issues)
        out << QStringLiteral("%1:%2:%3").arg(i.line).arg(i.severity).arg(i.message);
    return out;
}

} // namespace

class TestSyntaxChecker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void check_data();
    void check();
    void withoutEngineLists();
    void hostileText();

private:
    VarnokSyntax syntax;
    QTemporaryDir dir;
};

void TestSyntaxChecker::initTestCase()
{
    // Registers the linked resources so that the ":/command_specs.table" path below resolves.
    Q_INIT_RESOURCE(varnokgui);
    QVERIFY(syntax.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    QStringList commands;
    for (const CommandSpec &c : syntax.specs)
        commands << c.name;
    // "if" is added as a known command alongside every name from the spec table.
    commands << QStringLiteral("if");
    syntax.setStyles(StyleCat::Command, commands);
    syntax.setStyles(StyleCat::Fix, {"nve", "langevin"});
    syntax.setStyles(StyleCat::Compute, {"temp", "reduce"});
    syntax.setStyles(StyleCat::Pair, {"lj/cut"});
    syntax.setStyles(StyleCat::Atom, {"atomic"});
    syntax.setStyles(StyleCat::Dump, {"atom", "image"});
    syntax.setStyles(StyleCat::Integrate, {"verlet"});
    QVERIFY(dir.isValid());
    // Creates empty data.file and old.restart, which check finds because relative file names are
    // resolved against dir.path().
    for (const char *name : {"data.file", "old.restart"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void TestSyntaxChecker::check_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QStringList>("issues");

    const QStringList none;
    // The preset "n" makes v_n a defined variable, so this script yields no issues.
    QTest::newRow("clean script")
        << "units lj\natom_style atomic\nread_data data.file\nfix 1 all nve\ntimestep 0.5\nthermo v_n\n"
           "run_style verlet\npair_style none\nrun 1000\n"
        << QStringList{"n"} << none;
    QTest::newRow("unknown command") << "units lj\nfrobnicate 1" << none
                                     << QStringList{"2:1:unknown command \"frobnicate\""};
    QTest::newRow("too few arguments") << "fix 1 all" << none
                                       << QStringList{"1:1:\"fix\" requires at least 3 arguments"};
    // "fix 1 $g" has only two arguments, but a reference in the arguments skips the count check.
    QTest::newRow("argument count skipped with a reference")
        << "variable g index all\nfix 1 $g" << none << none;
    QTest::newRow("unknown styles")
        << "pair_style lj/cutt 2.5\nrun_style verlett\nfix 1 all nvt" << none
        << QStringList{"1:1:unknown pair style \"lj/cutt\"", "2:1:unknown run style \"verlett\"",
                       "3:1:unknown fix style \"nvt\""};
    // The first velocity uses "mobile" before the group command defines it and draws a warning;
    // the later use after the definition is fine.
    QTest::newRow("group defined after use")
        << "fix 1 all nve\nvelocity mobile create 300 4928\ngroup mobile type 1\nvelocity mobile set 0 0 0"
        << none << QStringList{"2:0:group ID \"mobile\" is not defined before this command"};
    QTest::newRow("issue on the word's line")
        << "velocity &\n  mobile create 1 2" << none
        << QStringList{"2:0:group ID \"mobile\" is not defined before this command"};
    // ${a} in a's own definition counts as used early. $b takes one character, so it names "b"
    // even though "abc" is defined, and the preset p is never flagged.
    QTest::newRow("variable used early")
        << "variable a equal ${a}+1\nprint \"$a\" $p $(v_a*2)\nvariable abc equal 1\nprint ${abc} ${zz} $b"
        << QStringList{"p"}
        << QStringList{"1:1:variable \"a\" is used before it is defined",
                       "4:1:variable \"zz\" is used before it is defined",
                       "4:1:variable \"b\" is used before it is defined"};
    // An unclosed brace runs to the end of the word; the whole rest is the name.
    QTest::newRow("unclosed brace reference")
        << "variable abc equal 1\nprint ${abc\nprint ${ab" << none
        << QStringList{"3:1:variable \"ab\" is used before it is defined"};
    // Reference checks look at the whole file. The "[1]" index is dropped from f_z[1], yet
    // c_1_temp and c_thermo_pe draw no issue.
    QTest::newRow("undefined references")
        << "thermo_style custom step v_x c_y f_z[1] c_1_temp c_2_press c_thermo_pe\nfix 1 all nve"
        << none
        << QStringList{"1:0:reference to variable \"x\" which is defined nowhere in this file",
                       "1:0:reference to compute \"y\" which is defined nowhere in this file",
                       "1:0:reference to fix \"z\" which is defined nowhere in this file",
                       "1:0:reference to compute \"2_press\" which is defined nowhere in this file"};
    QTest::newRow("references in variable formulas")
        << "variable t equal c_T\ncompute T all temp\nkim query m x\nvariable u equal v_m+v_q\n"
           "variable w equal v_q" << none
        << QStringList{"5:0:reference to variable \"q\" which is defined nowhere in this file"};
    // Quotes are stripped from 'a b.data' before the lookup, and out.data passes because the file
    // writes it. The '*', '%' and ${f} names draw no issue.
    QTest::newRow("files")
        << "read_data missing.data\nread_data data.file\nread_data 'a b.data'\nread_data out.data\n"
           "write_data out.data\nread_dump d.*.gz 10\nmolecule w ${f}\nread_restart old.restart\n"
           "rerun %d.dump"
        << QStringList{"f"}
        << QStringList{"1:1:file \"missing.data\" not found", "3:1:file \"a b.data\" not found"};
    // A shell command stops all file checks after it, so only in.a, before it, is reported.
    QTest::newRow("no file tests after shell")
        << "include in.a\nshell ls\nread_data nope" << none
        << QStringList{"1:1:file \"in.a\" not found"};
    QTest::newRow("numbers")
        << "run 1e5\ntimestep x\nminimize 1e-4 1.0e-6 100 1000.5\nreplicate 2 2 v_n\nthermo 10x\nrun \"5\""
        << none
        << QStringList{"1:1:argument 1 of \"run\" must be an integer number (\"1e5\")",
                       "2:1:argument 1 of \"timestep\" must be a number (\"x\")",
                       "3:1:argument 4 of \"minimize\" must be an integer number (\"1000.5\")",
                       "4:1:argument 3 of \"replicate\" must be an integer number (\"v_n\")",
                       "5:1:argument 1 of \"thermo\" must be an integer number (\"10x\")"};
    QTest::newRow("scanner diagnostics")
        << "print 'abc\nrun x\nprint \"\"\"open" << none
        << QStringList{"1:1:unbalanced quotes on this line",
                       "2:1:argument 1 of \"run\" must be an integer number (\"x\")",
                       "3:1:triple-quoted string is never closed"};
    // A continuation on the last line is a warning of severity 0.
    QTest::newRow("trailing continuation")
        << "run 1 &" << none << QStringList{"1:0:the last line ends with a line continuation '&'"};
    // Issues on the same line keep the checker's step order: the argument check comes before the
    // quote diagnostic.
    QTest::newRow("same line keeps step order")
        << "run x 'y" << none
        << QStringList{"1:1:argument 1 of \"run\" must be an integer number (\"x\")",
                       "1:1:unbalanced quotes on this line"};
    // With a label present, frobnicate drops to severity 0 and the group, variable and reference
    // checks report nothing.
    QTest::newRow("flow control")
        << "label loop\nfrobnicate\nvelocity mobile create 1 2\nprint ${q}\nthermo_style custom v_x\njump SELF loop"
        << none << QStringList{"2:0:unknown command \"frobnicate\""};
    // include, if and python keep unknown commands at severity 1 but silence the group, variable
    // and reference checks that follow.
    for (const char *cmd : {"include data.file", "if \"1 > 0\" then quit", "python f source here"}) {
        QTest::newRow(cmd) << QString::fromLatin1(cmd)
                                  + "\nfrobnicate\nvelocity mobile create 1 2\nprint ${q}\nthermo_style custom v_x"
                           << none << QStringList{"2:1:unknown command \"frobnicate\""};
    }
    // After a plugin load, unknown commands and styles are no longer reported.
    QTest::newRow("plugin stops unknown-name checks")
        << "frobnicate\nplugin load x.so\nfrobnicate\npair_style zzz" << none
        << QStringList{"1:1:unknown command \"frobnicate\""};
    // read_restart silences the group and reference checks, yet the used-before-defined check
    // still reports $q.
    QTest::newRow("read_restart stops group and reference checks")
        << "read_restart old.restart\nvelocity mobile create 1 2\nthermo_style custom v_x\nprint $q" << none
        << QStringList{"4:1:variable \"q\" is used before it is defined"};
    // A quoted command word, or one holding a reference, is not checked as a command name.
    QTest::newRow("commands that are quoted or hold a reference")
        << "\"frobnicate\" x\n$c 1\nfix${x} 1" << QStringList{"c", "x"} << none;
}

void TestSyntaxChecker::check()
{
    QFETCH(QString, text);
    QFETCH(QStringList, presets);
    QFETCH(QStringList, issues);
    const SyntaxChecker checker(&syntax);
    const QStringList actual = describe(checker.check(text, presets, dir.path()));
    // Prints the actual issues on a mismatch so the failing row can be read in full.
    if (actual != issues)
        qWarning().noquote() << actual.join(QLatin1Char('\n'));
    QCOMPARE(actual, issues);
}

void TestSyntaxChecker::withoutEngineLists()
{
    // Without style lists, unknown commands and styles pass; only the argument count from the
    // specs is checked.
    VarnokSyntax bare;
    QVERIFY(bare.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    const QString text = QStringLiteral("frobnicate 1\npair_style zzz\nfix 1 all");
    QCOMPARE(describe(SyntaxChecker(&bare).check(text, {}, dir.path())),
             QStringList{"3:1:\"fix\" requires at least 3 arguments"});
    // A null syntax makes check return no issues at all.
    QVERIFY(SyntaxChecker(nullptr).check(text, {}, dir.path()).isEmpty());
}

void TestSyntaxChecker::hostileText()
{
    const SyntaxChecker checker(&syntax);
    const QString texts[] = {
        QString(QStringLiteral("print ${").repeated(10000)),
        QString::fromUtf8(QByteArray("read_data a\0b\nrun \xff\xfe\n\0", 20)),
        QStringLiteral("fix 1 all \"\"\"\n").repeated(1000),
        QStringLiteral("variable a string \"x &\n").repeated(1000) + QStringLiteral("&"),
        QStringLiteral("fix 1 all nve ${v} 'q' \"\"\"x\"\"\" ").repeated(40000),
    };
    for (const QString &text : texts) {
        // The number of lines is the newline count plus one, the upper bound for every issue's
        // line.
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        for (const LintIssue &i : checker.check(text, {}, dir.path())) {
            QVERIFY(i.line >= 1 && i.line <= lines);
            QVERIFY(!i.message.isEmpty());
        }
    }
}

VG_TEST_MAIN_CORE(TestSyntaxChecker)
#include "tst_syntaxchecker.moc"

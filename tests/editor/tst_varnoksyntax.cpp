#include "editor/varnoksyntax.h"
#include "testsupport.h"

#include <QtTest>

Q_DECLARE_METATYPE(ArgSpec)

class TestVarnokSyntax : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void builtInLists();
    void setStylesAndKnownStyle();
    void rejectedLines_data();
    void rejectedLines();
    void overrideAndLimits();
    void argSpecs_data();
    void argSpecs();
    void resourceTable();
    void completionLists();
};

void TestVarnokSyntax::initTestCase()
{
    Q_INIT_RESOURCE(varnokgui);
}

void TestVarnokSyntax::builtInLists()
{
    const VarnokSyntax s;
    QCOMPARE(s.completionList(StyleCat::Variable, false).size(), 17);
    QCOMPARE(s.completionList(StyleCat::Units, false).size(), 8);
    QCOMPARE(s.completionList(StyleCat::Extra, false).size(), 10);
    QCOMPARE(s.completionList(StyleCat::ImageKw, false).size(), 26);
    QVERIFY(s.knownStyle(StyleCat::Units, QStringLiteral("metal")));
    QVERIFY(s.completionList(StyleCat::Command, false).isEmpty());
    QVERIFY(s.specs.isEmpty());
    QCOMPARE(s.specialWords.size(), 8);
    QVERIFY(s.specialWords.contains(QStringLiteral("elif")));
}

void TestVarnokSyntax::setStylesAndKnownStyle()
{
    VarnokSyntax s;
    s.setStyles(StyleCat::Pair, {"lj/cut", "lj/cut/omp", "lj/cut", "", "eam/kk/device", "x/kk/devices"});
    QVERIFY(s.knownStyle(StyleCat::Pair, QStringLiteral("lj/cut")));
    QVERIFY(s.knownStyle(StyleCat::Pair, QStringLiteral("lj/cut/omp")));
    QVERIFY(s.knownStyle(StyleCat::Pair, QStringLiteral("eam/kk/device")));
    QVERIFY(!s.knownStyle(StyleCat::Pair, QString()));
    QCOMPARE(s.completions[int(StyleCat::Pair)], (QStringList{"lj/cut", "x/kk/devices"}));

    // "none" is a valid style exactly for pair to kspace.
    for (int c = 0; c < VarnokSyntax::NUM_CATEGORIES; ++c) {
        const bool expected = c >= int(StyleCat::Pair) && c <= int(StyleCat::Kspace);
        QCOMPARE(s.knownStyle(StyleCat(c), QStringLiteral("none")), expected);
    }
    // Categories beyond the last are ignored and answer neutrally.
    s.setStyles(StyleCat::None, {"x"});
    s.setStyles(StyleCat(200), {"x"});
    QVERIFY(!s.knownStyle(StyleCat::None, QStringLiteral("x")));
    QVERIFY(!s.knownStyle(StyleCat(200), QStringLiteral("none")));
    QVERIFY(s.completionList(StyleCat(200), true).isEmpty());

    // A new list replaces the old one wholesale.
    s.setStyles(StyleCat::Pair, {"morse"});
    QVERIFY(!s.knownStyle(StyleCat::Pair, QStringLiteral("lj/cut")));
    QCOMPARE(s.completions[int(StyleCat::Pair)], QStringList{"morse"});
}

void TestVarnokSyntax::rejectedLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("5 fields") << "foo run 1 int extra";
    QTest::newRow("2 fields") << "foo run";
    QTest::newRow("category in capitals") << "foo Run 1";
    QTest::newRow("negative minimum") << "foo run -1";
    QTest::newRow("minimum not a number") << "foo run one";
    QTest::newRow("minimum too large") << "foo run 99999999999";
    QTest::newRow("unknown role") << "foo run 1 int,float";
    QTest::newRow("role in capitals") << "foo run 1 Int";
    QTest::newRow("unknown style category") << "foo run 1 style:potato";
    QTest::newRow("substyle without category") << "foo run 1 substyle:";
}

void TestVarnokSyntax::rejectedLines()
{
    QFETCH(QString, line);
    VarnokSyntax s;
    const QString text = QStringLiteral("before setup 0\n%1\nafter special 1 label\n").arg(line);
    QVERIFY(!s.loadCommandSpecsFromString(text));
    QCOMPARE(s.specs.size(), 2);
    QVERIFY(!s.specIndex.contains(QStringLiteral("foo")));
    QCOMPARE(s.commandCategory(QStringLiteral("before")), CmdCat::Setup);
    QCOMPARE(s.commandCategory(QStringLiteral("after")), CmdCat::Special);
}

void TestVarnokSyntax::overrideAndLimits()
{
    VarnokSyntax s;
    QVERIFY(s.loadCommandSpecsFromString(
        QStringLiteral("  # comment\r\n\r\nrun run 1 int\r\nfix\tparticle 3 defid,group,style:fix*\n")));
    QCOMPARE(s.specs.size(), 2);
    QCOMPARE(s.spec(0)->name, QStringLiteral("run"));
    QVERIFY(s.spec(1)->lastRepeats);

    // A later table replaces the row in place.
    QVERIFY(s.loadCommandSpecsFromString(QStringLiteral("run setup 2\n")));
    QCOMPARE(s.specIndex.value(QStringLiteral("run")), 0);
    QCOMPARE(s.spec(0)->category, CmdCat::Setup);
    QCOMPARE(s.spec(0)->minArgs, 2);
    QVERIFY(s.spec(0)->args.isEmpty());
    // A 3-field line after a 4-field one drops the roles and the repeat flag.
    QVERIFY(s.loadCommandSpecsFromString(QStringLiteral("fix particle 3\n")));
    QVERIFY(s.spec(1)->args.isEmpty());
    QVERIFY(!s.spec(1)->lastRepeats);
    // A '*' on any item repeats the last one.
    QVERIFY(s.loadCommandSpecsFromString(QStringLiteral("rep other 0 int*,file\n")));
    QCOMPARE(s.argSpec(2, 9).role, ArgRole::File);

    QCOMPARE(s.commandCategory(QStringLiteral("nosuch")), CmdCat::Other);
    QCOMPARE(s.spec(-1), nullptr);
    QCOMPARE(s.spec(int(s.specs.size())), nullptr);

    // The block state has room for 8191 rows; further new commands are refused, existing
    // ones can still be replaced.
    QString many;
    for (int i = int(s.specs.size()); i < VarnokSyntax::MAX_SPECS; ++i)
        many += QStringLiteral("c%1 other 0\n").arg(i);
    QVERIFY(s.loadCommandSpecsFromString(many));
    QCOMPARE(s.specs.size(), VarnokSyntax::MAX_SPECS);
    QVERIFY(!s.loadCommandSpecsFromString(QStringLiteral("onemore other 0\nrun lattice 1\n")));
    QCOMPARE(s.specs.size(), VarnokSyntax::MAX_SPECS);
    QVERIFY(!s.specIndex.contains(QStringLiteral("onemore")));
    QCOMPARE(s.commandCategory(QStringLiteral("run")), CmdCat::Lattice);
    for (auto it = s.specIndex.cbegin(); it != s.specIndex.cend(); ++it)
        QCOMPARE(s.spec(it.value())->name, it.key());
    QCOMPARE(s.specIndex.size(), s.specs.size());

    QVERIFY(!s.loadCommandSpecs(QStringLiteral("/nonexistent/table")));
}

void TestVarnokSyntax::argSpecs_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("style");
    const int none = int(StyleCat::None);
    QTest::newRow("fix 0") << "fix" << 0 << int(ArgRole::Any) << none;
    QTest::newRow("fix 1") << "fix" << 1 << int(ArgRole::DefId) << none;
    QTest::newRow("fix 2") << "fix" << 2 << int(ArgRole::Group) << none;
    QTest::newRow("fix 3") << "fix" << 3 << int(ArgRole::Style) << int(StyleCat::Fix);
    QTest::newRow("fix 4") << "fix" << 4 << int(ArgRole::Any) << none;
    QTest::newRow("pair_style 1") << "pair_style" << 1 << int(ArgRole::Style) << int(StyleCat::Pair);
    QTest::newRow("pair_style 2") << "pair_style" << 2 << int(ArgRole::Substyle) << int(StyleCat::Pair);
    QTest::newRow("pair_style 3") << "pair_style" << 3 << int(ArgRole::Substyle) << int(StyleCat::Pair);
    QTest::newRow("pair_style 10") << "pair_style" << 10 << int(ArgRole::Substyle) << int(StyleCat::Pair);
    QTest::newRow("tad 1") << "tad" << 1 << int(ArgRole::Any) << none;
    QTest::newRow("unknown command") << "nosuch" << 1 << int(ArgRole::Any) << none;
    QTest::newRow("negative position") << "fix" << -3 << int(ArgRole::Any) << none;
}

void TestVarnokSyntax::argSpecs()
{
    QFETCH(QString, command);
    QFETCH(int, position);
    QFETCH(int, role);
    QFETCH(int, style);
    VarnokSyntax s;
    QVERIFY(s.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    const ArgSpec a = s.argSpec(s.specIndex.value(command, -1), position);
    QCOMPARE(int(a.role), role);
    QCOMPARE(int(a.style), style);
}

void TestVarnokSyntax::resourceTable()
{
    VarnokSyntax s;
    QVERIFY(s.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    QCOMPARE(s.specs.size(), 114);
    QCOMPARE(s.spec(0)->name, QStringLiteral("units"));
    QCOMPARE(s.specs.constLast().name, QStringLiteral("next"));
    int perCategory[8] = {};
    for (const CommandSpec &c : s.specs)
        ++perCategory[int(c.category)];
    const int expected[8] = {13, 23, 10, 27, 16, 19, 6, 0};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(perCategory[i], expected[i]);

    const CommandSpec *pw = s.spec(s.specIndex.value(QStringLiteral("pair_write")));
    QVERIFY(pw);
    QCOMPARE(pw->minArgs, 6);
    QCOMPARE(pw->args.size(), 7);
    QCOMPARE(pw->args.at(6).role, ArgRole::File);
    const CommandSpec *dump = s.spec(s.specIndex.value(QStringLiteral("dump")));
    QCOMPARE(dump->minArgs, 5);
    QCOMPARE(s.argSpec(s.specIndex.value(QStringLiteral("run_style")), 1).style, StyleCat::Integrate);
    QCOMPARE(s.argSpec(s.specIndex.value(QStringLiteral("jump")), 2).role, ArgRole::Label);
    QCOMPARE(s.commandCategory(QStringLiteral("include")), CmdCat::Output);
}

void TestVarnokSyntax::completionLists()
{
    VarnokSyntax s;
    s.setStyles(StyleCat::Pair, {"zbl", "lj/cut", "morse"});
    QCOMPARE(s.completionList(StyleCat::Pair, true), (QStringList{"lj/cut", "morse", "none", "zbl"}));
    s.setStyles(StyleCat::Pair, {"none", "lj/cut"});
    QCOMPARE(s.completionList(StyleCat::Pair, true), (QStringList{"lj/cut", "none"}));
    s.setStyles(StyleCat::Command, {"run", "fix", "clear"});
    QCOMPARE(s.completionList(StyleCat::Command, false), (QStringList{"clear", "fix", "run"}));
    QVERIFY(s.completionList(StyleCat::None, false).isEmpty());
}

VG_TEST_MAIN_CORE(TestVarnokSyntax)
#include "tst_varnoksyntax.moc"

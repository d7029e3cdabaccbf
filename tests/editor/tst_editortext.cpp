/*
 * Tests the editor's text helpers. These are: word lookup at the cursor, reformatting a line into
 * fixed column widths (including widths read from `QSettings` and triple-quoted text that must
 * pass through untouched), commenting and uncommenting, scanning a script for IDs that commands
 * define, building variable-reference lists, and help-index parsing and page lookup.
 * `initTestCase` loads the command specs and the help index once into the two fields; `helpIndex`
 * and `helpPage` rely on both being loaded. `definedIds` checks the one-pass `scanDefinedIds`
 * against a full `InputScanner` tokenization over 25 reorderings of sample lines.
 */
#include "core/constants.h"
#include "editor/editortext.h"
#include "editor/inputscanner.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"
#include "testsupport.h"

#include <QSettings>
#include <QtTest>

class TestEditorText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wordAtCursor_data();
    void wordAtCursor();
    void reformat_data();
    void reformat();
    void reformatKeepsTripleQuotedText_data();
    void reformatKeepsTripleQuotedText();
    void reformatWidthsFromSettings();
    void uncomment_data();
    void uncomment();
    void commentSelection_data();
    void commentSelection();
    void definedIds();
    void variableReferences();
    void helpIndex();
    void helpPage_data();
    void helpPage();

private:
    VarnokSyntax syntax;
    // Filled by `loadHelpIndex` in `initTestCase` and only read afterwards.
    HelpIndex index;
};

void TestEditorText::initTestCase()
{
    QVERIFY(syntax.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    QVERIFY(loadHelpIndex(QStringLiteral(":/help_index.table"), index));
}

void TestEditorText::wordAtCursor_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("blank");
    // In "fix 1 all nv" the blank before "nv" is at index 9, so blank is 9.
    QTest::newRow("end of line") << "fix 1 all nv" << 12 << "nv" << 9;
    QTest::newRow("inside word") << "fix 1 all nve" << 7 << "all" << 5;
    QTest::newRow("on a blank takes the word after it") << "run  100" << 4 << "100" << 4;
    // With no blank before the cursor, `blankBeforeCursor` gives -1.
    QTest::newRow("start") << "units lj" << 0 << "units" << -1;
    QTest::newRow("empty line") << "" << 0 << "" << -1;
    // Indices are a0 tab1 b2 nbsp3 c4 d5, so the non-breaking space at 3 counts as the blank
    // before "cd".
    QTest::newRow("tab and nbsp are blanks") << QString("a\tb\u00a0cd") << 6 << "cd" << 3;
}

void TestEditorText::wordAtCursor()
{
    QFETCH(QString, line);
    QFETCH(int, pos);
    QFETCH(QString, word);
    QFETCH(int, blank);
    // The global qualifier is needed because the test slot has the same name as the helper.
    const WordRange r = ::wordAtCursor(line, pos);
    QCOMPARE(line.mid(r.start, r.end - r.start), word);
    QCOMPARE(blankBeforeCursor(line, pos), blank);
}

void TestEditorText::reformat_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    auto b = [](int n) { return QString(n, ' '); };
    // The default widths (command 16, type 4, id 4, name 8) show in the expected text. "fix" fills
    // 16 columns, the ID "1" takes 5 columns (width 4 plus one blank), and "all" takes 9 (width 8
    // plus one blank).
    QTest::newRow("fix") << "fix 1 all nve" << "fix" + b(13) + "1" + b(4) + "all" + b(6) + "nve";
    QTest::newRow("fix id only pads the last word")
        << "  fix   1" << "fix" + b(13) + "1" + b(3);
    QTest::newRow("pair_coeff") << "pair_coeff 1 1 1.0 1.0"
                                << "pair_coeff" + b(6) + "1" + b(4) + "1" + b(4) + "1.0 1.0";
    QTest::newRow("mass") << "mass 1 1.0" << "mass" + b(12) + "1" + b(4) + "1.0";
    QTest::newRow("units") << "units lj" << "units" + b(11) + "lj";
    // A command word at or past its width keeps just one blank after it.
    QTest::newRow("long command gets one blank")
        << "dihedral_coeff_xy 1" << "dihedral_coeff_xy 1";
    // A too-wide ID is followed by a single blank, while the group after it is still padded to 9
    // columns.
    QTest::newRow("wide id is not padded") << "compute thermo_temp all temp"
                                           << "compute" + b(9) + "thermo_temp all" + b(6) + "temp";
    QTest::newRow("command alone") << "run" << "run";
    QTest::newRow("comment unchanged") << "   # a  comment" << "   # a  comment";
    // A line of only blanks reformats to an empty string.
    QTest::newRow("blanks become empty") << "     " << "";
    QTest::newRow("quoted word stays whole")
        << "print   \"a  b\"   x" << "print" + b(11) + "\"a  b\" x";
    // Words after a hash are laid out like other words, not kept as they stand.
    QTest::newRow("trailing comment is words") << "run 10 # go" << "run" + b(13) + "10 # go";
}

void TestEditorText::reformat()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(reformatLineText(line, ReformatWidths()), expected);
}

void TestEditorText::reformatKeepsTripleQuotedText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("prevState");
    QTest::addColumn<QString>("expected");
    auto b = [](int n) { return QString(n, ' '); };
    // A previous state of `TRIPLE_QUOTE` means an earlier line left a triple-quoted string open;
    // the rows using it expect the line back unchanged.
    const int inside = BlockState::TRIPLE_QUOTE;
    QTest::newRow("closed on its line") << "print   \"\"\"T   =   300\"\"\"" << 0
                                        << "print" + b(11) + "\"\"\"T   =   300\"\"\"";
    QTest::newRow("two strings and words between")
        << "print \"\"\"a  b\"\"\"   x   \"\"\"  c \"\"\" screen   no" << 0
        << "print" + b(11) + "\"\"\"a  b\"\"\" x \"\"\"  c \"\"\" screen no";
    QTest::newRow("opened, blanks to the line end kept") << "print  \"\"\"T  =  " << 0
                                                          << "print" + b(11) + "\"\"\"T  =  ";
    QTest::newRow("glued to a word") << "fix 1 all print/x\"\"\"a  b\"\"\"" << 0
                                     << "fix" + b(13) + "1" + b(4) + "all" + b(6) + "print/x\"\"\"a  b\"\"\"";
    QTest::newRow("inside the string") << "   T   =   300" << inside << "   T   =   300";
    QTest::newRow("closing line") << "  end  \"\"\"   x   y" << inside << "  end  \"\"\"   x   y";
    QTest::newRow("blank line inside") << "    " << inside << "    ";
    // After a continuation the leading blanks go. The 11-character quoted word is then padded to
    // column 16.
    QTest::newRow("after a continuation") << "   \"\"\"a   b\"\"\"   x" << int(BlockState::CONTINUED)
                                          << "\"\"\"a   b\"\"\"" + b(5) + "x";
}

void TestEditorText::reformatKeepsTripleQuotedText()
{
    QFETCH(QString, line);
    QFETCH(int, prevState);
    QFETCH(QString, expected);
    // `prevState` is passed explicitly here; the `reformat` test relies on the default.
    QCOMPARE(reformatLineText(line, ReformatWidths(), prevState), expected);
}

void TestEditorText::reformatWidthsFromSettings()
{
    // Clears settings first so that the defaults checked below are not affected by earlier runs.
    vgtest::clearSettings();
    ReformatWidths w = ::reformatWidthsFromSettings();
    QCOMPARE(w.command, 16);
    QCOMPARE(w.type, 4);
    QCOMPARE(w.id, 4);
    QCOMPARE(w.name, 8);
    {
        QSettings s;
        s.beginGroup(Keys::GROUP_REFORMAT);
        s.setValue(Keys::COMMAND, 10);
        s.setValue(Keys::ID, 6);
    }
    w = ::reformatWidthsFromSettings();
    // With command 10 and ID 6: "fix" plus 7 blanks fills 10 columns, "1" plus 6 blanks fills 7,
    // and "all" still fills 9.
    QCOMPARE(reformatLineText("fix 1 all nve", w), "fix       1      all      nve");

    // Values the preferences cannot store read as their defaults.
    {
        QSettings s;
        s.beginGroup(Keys::GROUP_REFORMAT);
        // A huge number, a non-number, zero and a negative value each fall back to their default
        // width.
        s.setValue(Keys::COMMAND, 2000000000);
        s.setValue(Keys::TYPE, "wide");
        s.setValue(Keys::ID, 0);
        s.setValue(Keys::NAME, -3);
    }
    w = ::reformatWidthsFromSettings();
    QCOMPARE(w.command, 16);
    QCOMPARE(w.type, 4);
    QCOMPARE(w.id, 4);
    QCOMPARE(w.name, 8);
    // Clears settings so that these bad values do not reach later tests.
    vgtest::clearSettings();
}

void TestEditorText::uncomment_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // Only the hash is removed: 3 blanks before it plus 2 after give 5 leading blanks.
    QTest::newRow("leading blanks stay") << "   #  run 10" << "     run 10";
    QTest::newRow("trailing comment stays") << "run 10 # go" << "run 10 # go";
    QTest::newRow("only first hash") << "##x" << "#x";
    QTest::newRow("no comment") << "run 10" << "run 10";
    QTest::newRow("empty") << "" << "";
}

void TestEditorText::uncomment()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(uncommentText(line), expected);
}

void TestEditorText::commentSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("commented");
    QTest::newRow("two lines") << "a\nb" << "#a\n#b\n";
    // A final line break leaves an empty last line, which is commented too and gives a lone "#".
    QTest::newRow("with final break") << "a\nb\n" << "#a\n#b\n#\n";
    QTest::newRow("empty") << "" << "#\n";
}

void TestEditorText::commentSelection()
{
    QFETCH(QString, selection);
    QFETCH(QString, commented);
    QCOMPARE(commentSelectionText(selection), commented);
    // Uncommenting the commented lines gives the selection back, plus the line break
    // that every operation appends.
    QCOMPARE(uncommentSelectionText(commented.chopped(1)), selection + '\n');
}

void TestEditorText::definedIds()
{
    const QString script = "group mobile type 1\n"
                           "fix 1 all nve\n"
                           "fix 2 mobile &\n   langevin 1 1 1 1\n"
                           "fix 1 all nvt\n"
                           "print \"fix 9 all\"\n"
                           "fix \"q x\" all nve\n"
                           "Fix 3 all nve\n"
                           "# fix 4 all nve\n"
                           "fix";
    // IDs come in first-seen order without duplicates, and the quotes are removed from "q x". The
    // print string, the capitalised "Fix", the commented line and the bare "fix" add nothing.
    QCOMPARE(scanDefinedIds(script, "fix"), QStringList({"1", "2", "q x"}));
    QCOMPARE(scanDefinedIds(script, "group"), QStringList({"mobile"}));
    QCOMPARE(scanDefinedIds(QString(), "fix"), QStringList());

    // The one-pass scan skips lines it need not tokenize; it finds what tokenizing every
    // line finds, also where quotes, continuations and triple quotes hide or make IDs.
    const QStringList commands{"fix", "group", "compute", "variable"};
    // The pieces mix quotes, continuation ampersands, triple quotes and lookalike words such as
    // "fixed" and "fix#x".
    const QStringList pieces{
        "fix a all nve", "  \tgroup g type 1", "compute &", "  c1 all temp", "print \"\"\"",
        "fix inside all nve", "\"\"\"", "fix#x all nve", "fixed 1 2", "variable 'v w' equal 1",
        "run 10 &", "fix notacommand", "fix b all &", "# comment &", "  nve", "set atom 1 charge 0",
        "print 'open", "fix c all nve", "compute d all pe # \"\"\" not open", "variable e index 1 2",
        "group g2 &", "variable f equal 3", "", "   ", "fix a all nvt"};
    // Every ordering of a sliding window over the pieces, so that each kind of line
    // follows each state.
    for (int start = 0; start < pieces.size(); ++start) {
        QStringList lines;
        // With 25 pieces and a stride of 3, which share no factor, each start visits every piece
        // exactly once.
        for (int k = 0; k < pieces.size(); ++k) lines << pieces.at((start + 3 * k) % pieces.size());
        const QString text = lines.join('\n');
        InputScanner reference;
        reference.scan(text);
        QHash<QString, QStringList> expected;
        for (const auto &cmd : reference.commands) {
            // This restates the rule under test: at least two words, a first word from the list,
            // and a non-empty second word kept once, in first-seen order.
            if (cmd.words.size() < 2 || !commands.contains(cmd.words.at(0).text)) continue;
            QStringList &list = expected[cmd.words.at(0).text];
            if (!cmd.words.at(1).text.isEmpty() && !list.contains(cmd.words.at(1).text)) list << cmd.words.at(1).text;
        }
        // Commands that defined nothing are dropped, so the key set must match `scanDefinedIds`
        // exactly.
        expected.removeIf([](const auto &entry) { return entry.value().isEmpty(); });
        QCOMPARE(scanDefinedIds(text, commands), expected);
    }
}

void TestEditorText::variableReferences()
{
    // The empty name is dropped, "a" appears once though given twice, and only the one-letter name
    // also gets the `$a` form. The result comes out sorted.
    const QStringList list = variableReferenceList({"gui_run", "a", "", "temp"}, {"a", "b2"});
    QCOMPARE(list, QStringList({"$a", "${a}", "${b2}", "${gui_run}", "${temp}", "v_a", "v_b2",
                                "v_gui_run", "v_temp"}));
    // `gui_run` is listed even when both inputs are empty.
    QCOMPARE(variableReferenceList({}, {}), QStringList({"${gui_run}", "v_gui_run"}));
}

void TestEditorText::helpIndex()
{
    QCOMPARE(index.pair.value("lj/cut"), "pair_lj.html");
    QCOMPARE(index.fix.value("nve"), "fix_nve.html");
    QCOMPARE(index.angle.value("charmm/kk"), "angle_charmm.html");
    QCOMPARE(index.command.value("run"), "run.html");
    QCOMPARE(index.command.value("kspace_style"), "kspace_style.html");
    // Two-word keys such as "dump image" are not stored as commands.
    QVERIFY(!index.command.contains("dump image"));

    HelpIndex h;
    // Leading blanks and a third field are ignored. The one-field line "lonely" is skipped.
    parseHelpIndex("a.html cmd\nb.html cmd\n  c.html   fix   x  extra\nlonely\nd.html dump image\n"
                   "e.html kspace_style pppm",
                   h);
    QCOMPARE(h.command.value("cmd"), "b.html"); // a later line replaces an earlier one
    QCOMPARE(h.fix.value("x"), "c.html");
    // `kspace_style` maps to its fixed page rather than the page given on its line.
    QCOMPARE(h.command.value("kspace_style"), "kspace_style.html");
    // Only "cmd" and "kspace_style" end up in the command map.
    QCOMPARE(h.command.size(), 2);

    HelpIndex none;
    // A failed load returns false and leaves the index empty.
    QVERIFY(!loadHelpIndex("/nonexistent/help.table", none));
    QVERIFY(none.command.isEmpty());
}

void TestEditorText::helpPage_data()
{
    QTest::addColumn<QStringList>("lines"); // the last line is looked up
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::newRow("pair style page") << QStringList{"pair_style lj/cut 2.5"} << "pair_lj.html"
                                     << "pair_style lj/cut";
    QTest::newRow("fix style") << QStringList{"fix 1 all nve"} << "fix_nve.html" << "fix nve";
    QTest::newRow("kspace always") << QStringList{"kspace_style pppm 1e-4"} << "kspace_style.html"
                                   << "kspace_style";
    // An unknown style falls back to the page of the command itself.
    QTest::newRow("unknown pair style") << QStringList{"pair_style nosuch 2.5"}
                                        << "pair_style.html" << "pair_style";
    QTest::newRow("dump has no style map") << QStringList{"dump 1 all image 100 a.png type type"}
                                           << "dump.html" << "dump";
    QTest::newRow("continued line") << QStringList{"fix 1 all &", "  nve"} << "fix_nve.html"
                                    << "fix nve";
    QTest::newRow("comment") << QStringList{"# fix 1 all nve"} << "" << "";
    QTest::newRow("blank") << QStringList{"   "} << "" << "";
    // A command that has no page still reports its name, with an empty page.
    QTest::newRow("command without page") << QStringList{"frobnicate 1"} << ""
                                          << "frobnicate";
}

void TestEditorText::helpPage()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, page);
    QFETCH(QString, name);
    // The states a highlighter stores: the command-spec field is added for lines that begin a command.
    int state = 0;
    // Every line but the last is tokenized, only to carry the block state forward to the line that
    // is looked up.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const LineTokens lt = tokenizeLine(lines[i], state);
        state = lt.state;
        // The only multi-line row continues a `fix`, so the spec field is set to `fix`'s row plus
        // one, and only on nonzero states.
        if (state) state = BlockState::withSpecField(state, syntax.specIndex.value("fix") + 1);
    }
    QString p, n;
    // `findHelpPage` reports its results through `p` and `n`.
    findHelpPage(&syntax, index, state, lines.last(), p, n);
    QCOMPARE(p, page);
    QCOMPARE(n, name);
}

VG_TEST_MAIN_CORE(TestEditorText)
#include "tst_editortext.moc"

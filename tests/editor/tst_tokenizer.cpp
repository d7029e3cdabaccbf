/*
 * Exercises the line tokenizer. tokenizeLine splits one script line into typed Tokens, starting
 * from the state returned for the line before, and returns a new packed state. That state holds
 * flags (CONTINUED, GLUED, COMMENT, the quote kinds, TRIPLE_QUOTE) plus an argument index and a
 * spec field placed at BlockState shifts. Callers must therefore feed lines in order, passing each
 * result's state to the next call. argumentTexts, isNumberWord and findVarRefs are covered too,
 * and describe renders tokens compactly so the table rows can be compared as strings.
 */
#include "editor/tokenizer.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// Compact form of a line's tokens: <type><start>+<length>[@arg][n][v][j], blank-separated.
QString describe(const LineTokens &lt)
{
    // Indexed by int(t.type), so the letter order must follow TokType's declaration order.
    static const char types[] = {'W', 'S', 'T', 'C', '&', 'R'};
    QStringList parts;
    for (const Token &t : lt.tokens) {
        // For example "W4+4@1n" is a word at column 4, four characters long, argument 1, numeric.
        QString s = QStringLiteral("%1%2+%3").arg(QLatin1Char(types[int(t.type)])).arg(t.start).arg(t.length);
        if (t.arg >= 0)
            s += QStringLiteral("@%1").arg(t.arg);
        if (t.numeric)
            s += QLatin1Char('n');
        if (t.hasVarRef)
            s += QLatin1Char('v');
        if (t.joined)
            s += QLatin1Char('j');
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// Packs flags, spec and argument index the way the tokenizer does; state(CONTINUED, 1) is
// CONTINUED with 1 shifted by ARG_SHIFT.
constexpr int state(int bits, int arg, int spec = 0)
{
    return bits | (spec << BlockState::SPEC_SHIFT) | (arg << BlockState::ARG_SHIFT);
}

// Positions inside the line, tokens in order and not overlapping, a valid state.
void checkInvariants(const QString &line, const LineTokens &lt)
{
    QVERIFY(lt.state >= 0);
    // Valid states use only the low 27 bits.
    QCOMPARE(lt.state & ~0x07ffffff, 0);
    int end = 0;
    for (const Token &t : lt.tokens) {
        QVERIFY(t.length >= 1);
        // Requiring start >= end rules out overlaps but allows adjacent tokens, such as the pieces
        // of one word.
        QVERIFY(t.start >= end);
        QVERIFY(t.start + t.length <= line.size());
        end = t.start + t.length;
    }
}

} // namespace

class TestTokenizer : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void specFieldCarry();
    void argumentTextsJoinPieces();
    void numberWords_data();
    void numberWords();
    void varRefs();
    void hostileInput_data();
    void hostileInput();
};

void TestTokenizer::lines_data()
{
    // Each row feeds its lines in order, carrying the state; per line the expected
    // tokens and state.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QList<int>>("states");

    using namespace BlockState;
    QTest::newRow("command with number") << QStringList{"run 1000"} << QStringList{"W0+3@0 W4+4@1n"}
                                         << QList<int>{0};
    // The comment runs from '#' to the line end and carries no argument index.
    QTest::newRow("comment after words")
        << QStringList{"fix 1 all nve # note"} << QStringList{"W0+3@0 W4+1@1n W6+3@2 W10+3@3 C14+6"}
        << QList<int>{0};
    // A '#' inside a word starts no comment.
    QTest::newRow("hash inside a word") << QStringList{"fix 1 all nve#x"}
                                        << QStringList{"W0+3@0 W4+1@1n W6+3@2 W10+5@3"} << QList<int>{0};
    QTest::newRow("double-quoted argument")
        << QStringList{"print \"a b\" x"} << QStringList{"W0+5@0 S6+5@1 W12+1@2"} << QList<int>{0};
    QTest::newRow("escaped quote in single quotes")
        << QStringList{"print 'it\\'s' x"} << QStringList{"W0+5@0 S6+7@1 W14+1@2"} << QList<int>{0};
    // Quoted pieces glued to a word share its argument index 0, so argumentTexts can join them
    // later.
    QTest::newRow("quoted piece inside a word")
        << QStringList{"a\"b c\"d 5"} << QStringList{"W0+1@0 S1+5@0 W6+1@0 W8+1@1n"} << QList<int>{0};
    QTest::newRow("escaped quote outside quotes")
        << QStringList{"print a\\\"b"} << QStringList{"W0+5@0 W6+4@1"} << QList<int>{0};
    // The state stores the last argument index, 1, so "2.5" on the next line becomes argument 2.
    QTest::newRow("blank continuation")
        << QStringList{"pair_style lj/cut &", "   2.5"} << QStringList{"W0+10@0 W11+6@1 &18+1", "W3+3@2n"}
        << QList<int>{state(CONTINUED, 1), 0};
    // An '&' right after a word marks it joined, and a next line starting at column 0 continues
    // the same argument 3.
    QTest::newRow("glued continuation")
        << QStringList{"variable a string abc&", "def"}
        << QStringList{"W0+8@0 W9+1@1 W11+6@2 W18+3@3j &21+1", "W0+3@3j"}
        << QList<int>{state(CONTINUED | GLUED, 3), 0};
    // Indentation breaks the glue, so "def" starts a new argument 4.
    QTest::newRow("glued continuation, next line indented")
        << QStringList{"variable a string abc&", "  def"}
        << QStringList{"W0+8@0 W9+1@1 W11+6@2 W18+3@3j &21+1", "W2+3@4"}
        << QList<int>{state(CONTINUED | GLUED, 3), 0};
    // Glued to the word above, a '#' is inside a word and starts no comment.
    QTest::newRow("glued continuation, hash")
        << QStringList{"print abc&", "#x y"} << QStringList{"W0+5@0 W6+3@1j &9+1", "W0+2@1j W3+1@2"}
        << QList<int>{state(CONTINUED | GLUED, 1), 0};
    // A comment ending in '&' carries on, the comment token stopping before the '&'; "end" is
    // still comment, and its state ends the chain.
    QTest::newRow("continued comment")
        << QStringList{"# note &", "still & more &", "end", "run 1"}
        << QStringList{"C0+7 &7+1", "C0+13 &13+1", "C0+3", "W0+3@0 W4+1@1n"}
        << QList<int>{state(CONTINUED | COMMENT, 0), state(CONTINUED | COMMENT, 0), 0, 0};
    QTest::newRow("comment after words continued")
        << QStringList{"run 10 # x &", "y"} << QStringList{"W0+3@0 W4+2@1n C7+4 &11+1", "C0+1"}
        << QList<int>{state(CONTINUED | COMMENT, 1), 0};
    // A triple-quoted string spans lines without '&' and sets TRIPLE_QUOTE without CONTINUED.
    QTest::newRow("triple quotes over lines")
        << QStringList{"print \"\"\"", "free text", "more & text &", "done\"\"\" x"}
        << QStringList{"W0+5@0 T6+3@1", "T0+9@1", "T0+13@1", "T0+7@1 W8+1@2"}
        << QList<int>{state(TRIPLE_QUOTE, 1), state(TRIPLE_QUOTE, 1), state(TRIPLE_QUOTE, 1), 0};
    // The "x" glued after the closing quotes keeps the string's argument 1.
    QTest::newRow("triple quotes on one line")
        << QStringList{"print \"\"\"a \"b\" c\"\"\"x y"} << QStringList{"W0+5@0 T6+13@1 W19+1@1 W21+1@2"}
        << QList<int>{0};
    QTest::newRow("blank line inside triple quotes")
        << QStringList{"print \"\"\"a", "", "b\"\"\""} << QStringList{"W0+5@0 T6+4@1", "", "T0+4@1"}
        << QList<int>{state(TRIPLE_QUOTE, 1), state(TRIPLE_QUOTE, 1), 0};
    // Four quotes form two empty strings, not an opening triple quote.
    QTest::newRow("four quotes are not triple quotes")
        << QStringList{"print \"\"\"\" x"} << QStringList{"W0+5@0 S6+2@1 S8+2@1 W11+1@2"} << QList<int>{0};
    QTest::newRow("double quote continued")
        << QStringList{"print \"abc &", "def\""} << QStringList{"W0+5@0 S6+5@1 &11+1", "S0+4@1"}
        << QList<int>{state(CONTINUED | DOUBLE_QUOTE, 1), 0};
    QTest::newRow("single quote continued, then glued word")
        << QStringList{"print 'a &", "b'c d"} << QStringList{"W0+5@0 S6+3@1 &9+1", "S0+2@1 W2+1@1 W4+1@2"}
        << QList<int>{state(CONTINUED | SINGLE_QUOTE, 1), 0};
    QTest::newRow("quote still open on the next line")
        << QStringList{"print 'a &", "b &", "c'"} << QStringList{"W0+5@0 S6+3@1 &9+1", "S0+2@1 &2+1", "S0+2@1"}
        << QList<int>{state(CONTINUED | SINGLE_QUOTE, 1), state(CONTINUED | SINGLE_QUOTE, 1), 0};
    // A string closing right before '&' leaves the state GLUED, so "c" joins argument 1.
    QTest::newRow("string closed right before a glued ampersand")
        << QStringList{"print 'a &", "b'&", "c"} << QStringList{"W0+5@0 S6+3@1 &9+1", "S0+2@1 &2+1", "W0+1@1j"}
        << QList<int>{state(CONTINUED | SINGLE_QUOTE, 1), state(CONTINUED | GLUED, 1), 0};
    // A blank line ends the continuation and resets the state to 0.
    QTest::newRow("blank line ends a continuation")
        << QStringList{"run &", "", "fix"} << QStringList{"W0+3@0 &4+1", "", "W0+3@0"}
        << QList<int>{state(CONTINUED, 0), 0, 0};
    // A lone '&' gives CONTINUED with argument index 0.
    QTest::newRow("ampersand alone") << QStringList{"&"} << QStringList{"&0+1"} << QList<int>{CONTINUED};
    QTest::newRow("ampersand alone keeps the running index")
        << QStringList{"fix 1 &", "  &", "all"} << QStringList{"W0+3@0 W4+1@1n &6+1", "&2+1", "W0+3@2"}
        << QList<int>{state(CONTINUED, 1), state(CONTINUED, 1), 0};
    // The v flag marks references inside words and inside single quotes alike.
    QTest::newRow("variable reference flag")
        << QStringList{"print ${x}y 'a$b' 12"} << QStringList{"W0+5@0 W6+5@1v S12+5@2v W18+2@3n"}
        << QList<int>{0};
    // Quoted digits are a string token, never numeric.
    QTest::newRow("quoted number is not numeric")
        << QStringList{"run \"5\""} << QStringList{"W0+3@0 S4+3@1"} << QList<int>{0};
}

void TestTokenizer::lines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, tokens);
    QFETCH(QList<int>, states);
    int prev = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const LineTokens lt = tokenizeLine(lines.at(i), prev);
        checkInvariants(lines.at(i), lt);
        QCOMPARE(describe(lt), tokens.at(i));
        QCOMPARE(lt.state, states.at(i));
        // None of these rows leave a quote open without a continuation.
        QVERIFY(!lt.unterminated);
        prev = lt.state;
    }
}

void TestTokenizer::specFieldCarry()
{
    using namespace BlockState;
    // A caller-written spec field travels through continued lines and stops after.
    const int withSpec = withSpecField(state(CONTINUED, 2), 42);
    LineTokens lt = tokenizeLine(QStringLiteral("  a b &"), withSpec);
    QCOMPARE(specField(lt.state), 42);
    QCOMPARE(argField(lt.state), 4);
    lt = tokenizeLine(QStringLiteral("c"), lt.state);
    // A line without '&' ends the continuation and clears both fields.
    QCOMPARE(lt.state, 0);
    // A state without carry-over bits passes no spec on.
    lt = tokenizeLine(QStringLiteral("run &"), withSpecField(0, 42));
    QCOMPARE(specField(lt.state), 0);
    // A triple-quoted string opened on a continued line keeps it.
    lt = tokenizeLine(QStringLiteral("\"\"\"x"), withSpec);
    QCOMPARE(lt.state, state(TRIPLE_QUOTE, 3, 42));
    // The argument index saturates at 255.
    lt = tokenizeLine(QStringLiteral("x &"), withArgField(CONTINUED, 255));
    QCOMPARE(lt.tokens.first().arg, 256);
    QCOMPARE(argField(lt.state), 255);
    // A negative state counts as none.
    lt = tokenizeLine(QStringLiteral("run 1"), -1);
    QCOMPARE(describe(lt), QStringLiteral("W0+3@0 W4+1@1n"));

    // Unterminated quotes without '&'.
    lt = tokenizeLine(QStringLiteral("print \"abc"), 0);
    QVERIFY(lt.unterminated);
    QCOMPARE(lt.state, 0);
    QCOMPARE(describe(lt), QStringLiteral("W0+5@0 S6+4@1"));
    // A continued single quote that never closes on a line without '&' makes the whole line one
    // string.
    lt = tokenizeLine(QStringLiteral("abc x"), state(CONTINUED | SINGLE_QUOTE, 1));
    QVERIFY(lt.unterminated);
    QCOMPARE(describe(lt), QStringLiteral("S0+5@1"));
}

void TestTokenizer::argumentTextsJoinPieces()
{
    const QString line = QStringLiteral("print a\"b c\"d 'e' # x &");
    const LineTokens lt = tokenizeLine(line, 0);
    // Pieces sharing an argument index are joined with their quotes; the comment and '&' carry no
    // index, giving 3 entries.
    const QHash<int, QString> texts = argumentTexts(lt, line);
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.value(0), QStringLiteral("print"));
    QCOMPARE(texts.value(1), QStringLiteral("a\"b c\"d"));
    QCOMPARE(texts.value(2), QStringLiteral("'e'"));
}

void TestTokenizer::numberWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("number");
    // Accepted forms include ':' ranges, '*' wildcards, D exponents, a leading or trailing dot and
    // a non-ASCII decimal digit.
    const char *yes[] = {"-1.5e-3", "+2", "3:", "1:2:3", "*", "2*", "*2", "1*3", "12.", ".5",
                         "1.e5", "1.5D-3", "7d2", "0", "-.5E+10", "٣"};
    // Rejected forms include a lone sign or dot, an exponent without digits, hex, commas, "inf"
    // and a trailing suffix.
    const char *no[] = {"", "-", "+", "e5", "1,0", "0x10", ".", ".e5", "1e", "1e+", "1.2.3", ":",
                        "--1", "1e5x", "1 2", "inf", "1.5f"};
    for (const char *w : yes)
        QTest::newRow(w) << QString::fromUtf8(w) << true;
    for (const char *w : no)
        QTest::newRow(*w ? w : "empty") << QString::fromUtf8(w) << false;
}

void TestTokenizer::numberWords()
{
    QFETCH(QString, word);
    QFETCH(bool, number);
    QCOMPARE(isNumberWord(word), number);
}

void TestTokenizer::varRefs()
{
    // Here "$(a*(b+c))" matches nested parentheses (length 10), "$yz" takes one character (16,
    // length 2), the escaped "\$z" is skipped and the lone final '$' has length 1.
    const QString text = QStringLiteral("${x}+$(a*(b+c))-$yz \\$z $");
    const QList<Token> refs = findVarRefs(text);
    QCOMPARE(refs.size(), 4);
    const QList<QPair<int, int>> expected{{0, 4}, {5, 10}, {16, 2}, {24, 1}};
    for (int i = 0; i < refs.size(); ++i) {
        QCOMPARE(refs.at(i).type, TokType::VarRef);
        QCOMPARE(refs.at(i).arg, -1);
        QCOMPARE(qMakePair(refs.at(i).start, refs.at(i).length), expected.at(i));
    }
    // Unclosed forms run to the end of the text.
    QCOMPARE(findVarRefs(QStringLiteral("a ${abc")).first().length, 5);
    // "$((x)" never balances, so it runs to the end: length 5.
    QCOMPARE(findVarRefs(QStringLiteral("$((x)")).first().length, 5);
    // Any character after '$' is a one-character name.
    QCOMPARE(findVarRefs(QStringLiteral("$ $$")).size(), 2);
}

void TestTokenizer::hostileInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nested braces") << QString(QStringLiteral("${").repeated(10000));
    QTest::newRow("nested parens") << QString(QStringLiteral("print $(").repeated(10000));
    QTest::newRow("1 MB line") << QString(QStringLiteral("fix 1 all \"ab 'c\" ").repeated(60000));
    QTest::newRow("1 MB of quotes") << QString(1 << 20, QLatin1Char('"'));
    QTest::newRow("1 MB of escapes") << QString(QStringLiteral("\\'").repeated(1 << 19));
    QTest::newRow("NUL bytes") << QString::fromUtf8(QByteArray("run \0 1 '\0&\n\0\"\"\"\0", 17));
    QTest::newRow("invalid UTF-8") << QString::fromUtf8(QByteArray("pr\xff\xfe int \xc3 \"\xed\xa0\x80 &\n&"));
    QTest::newRow("last line continued") << QStringLiteral("run 1 &\n  2 &");
    QTest::newRow("odd spaces") << QString::fromUtf8("run\u00a01\u2003&\u3000\n\u0085x\r\n");
    QTest::newRow("many ampersand lines") << QString(QStringLiteral("a&\n").repeated(100000));
}

void TestTokenizer::hostileInput()
{
    QFETCH(QString, text);
    int prev = 0;
    // Splits on '\n' and carries the state across lines, as an editor would.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const LineTokens lt = tokenizeLine(line, prev);
        checkInvariants(line, lt);
        // Stops at the first failed check, so a huge input reports one failure instead of
        // thousands.
        if (QTest::currentTestFailed())
            return;
        // The result is unused; the call only has to return on this input.
        argumentTexts(lt, line);
        for (const Token &r : findVarRefs(line))
            QVERIFY(r.start >= 0 && r.length >= 1 && r.start + r.length <= line.size());
        prev = lt.state;
    }
}

VG_TEST_MAIN_CORE(TestTokenizer)
#include "tst_tokenizer.moc"

/*
 * Splits one line of an input script into tokens and returns a state value, which the call for the
 * next line takes back as prevState. This lets strings, comments and continued commands span
 * several lines. The state packs flag bits (triple, single and double quote, comment, continued,
 * glued) together with the index of the argument running at the end of the line and a spec value
 * carried across continued lines. LineScanner handles one line: it first finishes whatever the
 * previous state left open, then scans whitespace-separated words, numbers them as arguments, and
 * splits each word into plain pieces and string pieces. Helpers turn tokens back into per-argument
 * text, find variable references and recognise numeric words.
 */
#include "editor/tokenizer.h"

#include <QStringView>

#include <algorithm>

namespace {

using namespace BlockState;

const QChar DQ = QLatin1Char('"');
const QChar SQ = QLatin1Char('\'');
const QChar BACKSLASH = QLatin1Char('\\');

inline bool isQuote(QChar c)
{
    return c == DQ || c == SQ;
}

bool isNumberText(QStringView word);

// An argument index beyond ARG_MASK is stored as ARG_MASK, because the state field holds no more.
inline int clampArg(int arg)
{
    return std::clamp(arg, 0, ARG_MASK);
}

// Three double quotes starting at column from or later, or -1.
int findTriple(const QString &line, int from)
{
    return line.indexOf(QLatin1String("\"\"\""), from);
}

// The closing quote q searched from column from up to limit; a backslash hides a
// directly following quote of the same kind. -1 when the string stays open.
int findClosingQuote(const QString &line, int from, int limit, QChar q)
{
    for (int k = from; k < limit; ++k) {
        const QChar c = line.at(k);
        if (c == BACKSLASH) {
            if (k + 1 < limit && line.at(k + 1) == q)
                ++k;
            continue;
        }
        if (c == q)
            return k;
    }
    return -1;
}

class LineScanner
{
public:
    // A negative prevState means there is no previous line and is read as 0. The spec field is
    // kept only when carriesOver accepts the state; otherwise it is reset to 0.
    LineScanner(const QString &line, int prev) : line(line), n(int(line.size()))
    {
        S = prev < 0 ? 0 : prev;
        arg = argField(S);
        specCarry = carriesOver(S) ? specField(S) : 0;
    }

    LineTokens run();

private:
    void add(int start, int length, TokType type, int argIndex)
    {
        Token t;
        t.start = start;
        t.length = length;
        t.type = type;
        t.arg = argIndex;
        out.tokens.append(t);
    }
    int fields(int runningArg) const
    {
        // Packs the carried spec and the clamped argument index into the upper fields of the
        // state.
        return (specCarry << SPEC_SHIFT) | (clampArg(runningArg) << ARG_SHIFT);
    }
    void setFlags(int firstTok, int wordStart, int wordEnd, bool quoted, bool joined);
    // Scans one word from pos; returns false when the line ended inside it (open
    // triple-quoted string), with the state already set.
    bool scanWord(int idx, int wordStart, int firstTok, bool quoted, bool joined);

    const QString &line;
    const int n;
    int S = 0;
    int arg = 0;
    int specCarry = 0;
    int limit = 0;
    int amp = -1;
    int pos = 0;
    int running = -1;
    QChar openQuote;
    LineTokens out;
};

void LineScanner::setFlags(int firstTok, int wordStart, int wordEnd, bool quoted, bool joined)
{
    // Every token of a word shares flags computed from the word's full text, so a word split into
    // plain and string pieces is marked as a whole. A quoted word is never numeric.
    const QStringView text = QStringView(line).mid(wordStart, wordEnd - wordStart);
    const bool hasVar = text.contains(QLatin1Char('$'));
    const bool numeric = !quoted && isNumberText(text);
    for (int i = firstTok; i < out.tokens.size(); ++i) {
        Token &t = out.tokens[i];
        t.hasVarRef = hasVar;
        t.numeric = numeric;
        t.joined = joined;
    }
}

bool LineScanner::scanWord(int idx, int wordStart, int firstTok, bool quoted, bool joined)
{
    // piece marks the start of the plain run not yet emitted as a token.
    int piece = pos;
    auto flushPiece = [&](int end) {
        if (end > piece)
            add(piece, end - piece, TokType::Word, idx);
    };
    while (pos < limit && !line.at(pos).isSpace()) {
        const QChar c = line.at(pos);
        if (c == BACKSLASH) {
            // A backslash before a quote keeps that quote from opening a string.
            pos += (pos + 1 < limit && isQuote(line.at(pos + 1))) ? 2 : 1;
            continue;
        }
        // Exactly three double quotes open a triple-quoted string. Four or more fall through to
        // the ordinary quote case.
        if (c == DQ && pos + 2 < limit && line.at(pos + 1) == DQ && line.at(pos + 2) == DQ
            && !(pos + 3 < limit && line.at(pos + 3) == DQ)) {
            flushPiece(pos);
            const int close = findTriple(line, pos + 3);
            // The closing triple must end before limit, that is, before the trailing '&' or the
            // line end.
            if (close >= 0 && close + 2 < limit) {
                add(pos, close + 3 - pos, TokType::TripleString, idx);
                pos = piece = close + 3;
                quoted = true;
                continue;
            }
            // The string runs past this line: the line ends here, the word's
            // flags are left unset.
            add(pos, n - pos, TokType::TripleString, idx);
            out.state = TRIPLE_QUOTE | fields(running);
            return false;
        }
        if (isQuote(c)) {
            flushPiece(pos);
            const int k = findClosingQuote(line, pos + 1, limit, c);
            if (k >= 0) {
                add(pos, k + 1 - pos, TokType::String, idx);
                pos = piece = k + 1;
                quoted = true;
                continue;
            }
            // An unclosed ordinary quote runs to limit and is remembered in openQuote. run() turns
            // it into a quote state when the line continues, and marks the line unterminated
            // otherwise.
            add(pos, limit - pos, TokType::String, idx);
            openQuote = c;
            pos = piece = limit;
            quoted = true;
            break;
        }
        ++pos;
    }
    flushPiece(pos);
    setFlags(firstTok, wordStart, pos, quoted, joined);
    return true;
}

LineTokens LineScanner::run()
{
    // last is the last non-space column, so a line of only spaces counts as blank.
    int last = n - 1;
    while (last >= 0 && line.at(last).isSpace())
        --last;
    if (last < 0) {
        // A blank line ends a continuation; only a triple-quoted string goes on.
        if (S & TRIPLE_QUOTE)
            out.state = TRIPLE_QUOTE | (specCarry << SPEC_SHIFT) | (arg << ARG_SHIFT);
        return out;
    }

    if (line.at(last) == QLatin1Char('&')) {
        // Inside a continued comment, a trailing '&' continues the comment again, and everything
        // before it is comment text.
        if (S & COMMENT) {
            if (last > 0)
                add(0, last, TokType::Comment, -1);
            add(last, 1, TokType::Continuation, -1);
            out.state = CONTINUED | COMMENT | fields(arg);
            return out;
        }
        // limit keeps the '&' out of the words, and amp remembers its column.
        limit = last;
        amp = last;
    } else {
        if (S & COMMENT) {
            add(0, n, TokType::Comment, -1);
            return out;
        }
        limit = n;
    }

    bool newArg = true;
    int lastWordTok = -1; // first token of the last word started on this line
    bool glued = false;

    // A triple-quoted string carried from above ends only at a closing triple before limit.
    // Without one, the whole line stays in the string under the same argument index.
    if (S & TRIPLE_QUOTE) {
        const int h = findTriple(line, 0);
        if (h < 0 || h + 2 >= limit) {
            add(0, n, TokType::TripleString, arg);
            out.state = TRIPLE_QUOTE | fields(arg);
            return out;
        }
        add(0, h + 3, TokType::TripleString, arg);
        pos = h + 3;
        running = arg;
        newArg = false;
    } else if (S & (SINGLE_QUOTE | DOUBLE_QUOTE)) {
        const QChar q = (S & DOUBLE_QUOTE) ? DQ : SQ;
        const int k = findClosingQuote(line, 0, limit, q);
        if (k < 0) {
            if (limit > 0)
                add(0, limit, TokType::String, arg);
            setFlags(0, 0, limit, true, false);
            // Only a trailing '&' carries the open quote on; without one, the command ends here
            // and the line is marked unterminated.
            if (amp >= 0) {
                add(amp, 1, TokType::Continuation, -1);
                out.state = CONTINUED | (q == DQ ? DOUBLE_QUOTE : SINGLE_QUOTE) | fields(arg);
            } else {
                out.unterminated = true;
            }
            return out;
        }
        add(0, k + 1, TokType::String, arg);
        pos = k + 1;
        running = arg;
        newArg = false;
    } else if ((S & CONTINUED) && (S & GLUED)) {
        running = arg;
        glued = limit > 0 && !line.at(0).isSpace();
        newArg = !glued;
    } else if (S & CONTINUED) {
        running = arg;
    } else {
        running = -1;
    }

    // The closing part of a string carried over from the line above, and whatever is
    // glued to it, belongs to the same argument.
    if (!newArg && !glued) {
        // Continues after the carried string's close, so any characters up to the next space join
        // the same argument.
        if (!scanWord(arg, 0, 0, true, false))
            return out;
        newArg = true;
    }

    bool comment = false;
    while (pos < limit) {
        const QChar c = line.at(pos);
        if (c.isSpace()) {
            ++pos;
            newArg = true;
            continue;
        }
        // '#' starts a comment only at the start of a word; inside a word it is ordinary text. The
        // glued first word of a line never starts a comment.
        if (c == QLatin1Char('#') && !glued) {
            add(pos, limit - pos, TokType::Comment, -1);
            comment = true;
            break;
        }
        // A new word gets the next index, while a glued first word reuses the carried one.
        const int idx = newArg ? running + 1 : arg;
        running = std::max(running, idx);
        lastWordTok = int(out.tokens.size());
        if (!scanWord(idx, pos, lastWordTok, false, glued))
            return out;
        glued = false;
        newArg = true;
    }

    // Without a trailing '&' the state stays 0, so the command ends here, and an open quote marks
    // the line unterminated.
    if (amp < 0) {
        out.unterminated = !openQuote.isNull();
        return out;
    }

    int bits = CONTINUED;
    // At most one extra flag is added. A '&' in column 0 adds none, and GLUED needs a non-space
    // character right before the '&'.
    if (amp == 0) {
        // '&' alone
    } else if (comment) {
        bits |= COMMENT;
    } else if (!openQuote.isNull()) {
        bits |= (openQuote == DQ) ? DOUBLE_QUOTE : SINGLE_QUOTE;
    } else if (!line.at(amp - 1).isSpace()) {
        bits |= GLUED;
        // Marks the tokens of the last word as joined, since that word goes on into the next line.
        if (lastWordTok >= 0) {
            for (int i = lastWordTok; i < out.tokens.size(); ++i)
                out.tokens[i].joined = true;
        }
    }
    add(amp, 1, TokType::Continuation, -1);
    out.state = bits | fields(running);
    return out;
}

} // namespace

LineTokens tokenizeLine(const QString &line, int prevState)
{
    return LineScanner(line, prevState).run();
}

// Joins, per argument index, the text of all its tokens on this line in order, so the string and
// plain pieces of one word come back together. Comment and continuation tokens are left out, and
// any token that reaches past the line is clipped to it.
QHash<int, QString> argumentTexts(const LineTokens &tokens, const QString &line)
{
    QHash<int, QString> texts;
    const int n = int(line.size());
    for (const Token &t : tokens.tokens) {
        if (t.arg < 0 || t.type == TokType::Comment || t.type == TokType::Continuation)
            continue;
        if (t.start < 0 || t.start >= n)
            continue;
        texts[t.arg] += QStringView(line).mid(t.start, std::min(t.length, n - t.start));
    }
    return texts;
}

// A "$x" reference is two characters long. "${...}" runs to the first '}' or the end, "$(...)"
// runs to the matching ')' by depth or the end, and a final lone '$' is one character. A '$' after
// a backslash is skipped. For example, "a${b}c$d" gives references at 1 with length 4 and at 6
// with length 2.
QList<Token> findVarRefs(const QString &text)
{
    QList<Token> refs;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (text.at(i) != QLatin1Char('$') || (i > 0 && text.at(i - 1) == BACKSLASH)) {
            ++i;
            continue;
        }
        int len = 2;
        if (i + 1 >= n) {
            len = 1;
        } else if (text.at(i + 1) == QLatin1Char('{')) {
            const int close = text.indexOf(QLatin1Char('}'), i + 2);
            len = (close < 0 ? n : close + 1) - i;
        } else if (text.at(i + 1) == QLatin1Char('(')) {
            int depth = 0;
            int j = i + 1;
            for (; j < n; ++j) {
                if (text.at(j) == QLatin1Char('('))
                    ++depth;
                else if (text.at(j) == QLatin1Char(')') && --depth == 0)
                    break;
            }
            len = (j < n ? j + 1 : n) - i;
        }
        Token t;
        t.start = i;
        t.length = len;
        t.type = TokType::VarRef;
        t.arg = -1;
        refs.append(t);
        i += len;
    }
    return refs;
}

bool isNumberWord(const QString &word)
{
    return isNumberText(word);
}

namespace {

// Accepts an optional sign followed by either a range or wildcard form, or a decimal. The range
// form uses only digits, '*' and ':', with at least one digit or '*'. The decimal needs at least
// one digit and may end in an exponent (e, E, d or D) with at least one digit. For example,
// "-2.5d3" and ".5" pass, while "1e", "." and "+" fail.
bool isNumberText(QStringView word)
{
    const int n = int(word.size());
    int i = 0;
    if (i < n && (word.at(i) == QLatin1Char('+') || word.at(i) == QLatin1Char('-')))
        ++i;
    if (i >= n)
        return false;

    // Ranges and wildcards: 2:5, *, 3*, *3, 1:2:3
    bool rangeForm = true;
    bool anyDigitOrStar = false;
    for (int j = i; j < n; ++j) {
        const QChar c = word.at(j);
        if (c.isDigit() || c == QLatin1Char('*')) {
            anyDigitOrStar = true;
        } else if (c != QLatin1Char(':')) {
            rangeForm = false;
            break;
        }
    }
    // For example, "2:5", "*" and "-3*" pass here, while "::" has no digit and fails the decimal
    // test as well.
    if (rangeForm && anyDigitOrStar)
        return true;

    // Decimal form with an optional exponent (e, E, d, D).
    int digits = 0;
    while (i < n && word.at(i).isDigit()) {
        ++i;
        ++digits;
    }
    if (i < n && word.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && word.at(i).isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n) {
        const QChar e = word.at(i);
        if (e != QLatin1Char('e') && e != QLatin1Char('E') && e != QLatin1Char('d')
            && e != QLatin1Char('D'))
            return false;
        ++i;
        if (i < n && (word.at(i) == QLatin1Char('+') || word.at(i) == QLatin1Char('-')))
            ++i;
        int expDigits = 0;
        while (i < n && word.at(i).isDigit()) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

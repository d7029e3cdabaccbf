/*
 * Turns script text into logical commands, joining continued lines and multi-line strings. Each
 * line is tokenized with the state the line before left, and its argument pieces are appended to
 * the words of the command being gathered. A line whose state does not carry over closes that
 * command. Quote and continuation problems are recorded as diagnostics with their line, and finish
 * must come after the last line to keep an unclosed command.
 */
#include "editor/inputscanner.h"
#include "editor/tokenizer.h"

#include <QStringView>

void InputScanner::scan(const QString &text)
{
    int lineNo = 0;
    // Lines are numbered from 1, and an empty text or a trailing newline still feeds one empty
    // last line.
    qsizetype from = 0;
    // Split by hand so that a huge script is not copied into a list of lines first.
    while (true) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype end = nl < 0 ? text.size() : nl;
        feedLine(++lineNo, text.mid(from, end - from));
        if (nl < 0)
            break;
        from = nl + 1;
    }
    finish(lineNo);
}

void InputScanner::feedLine(int lineNo, const QString &line)
{
    const LineTokens lt = tokenizeLine(line, state);
    if (lt.unterminated)
        diagnostics.append({UnbalancedQuotes, lineNo});
    for (const Token &t : lt.tokens) {
        if (t.arg < 0 || t.type == TokType::Comment || t.type == TokType::Continuation)
            continue;
        if (current.words.isEmpty())
            current.firstLine = lineNo;
        if (current.words.size() <= t.arg)
            current.words.resize(t.arg + 1);
        Word &w = current.words[t.arg];
        // A word built from several pieces or lines keeps the line of its first piece.
        if (w.text.isEmpty())
            w.line = lineNo;
        w.text += QStringView(line).mid(t.start, t.length);
        if (t.type != TokType::Word)
            w.quoted = true;
    }
    state = lt.state;
    if (!BlockState::carriesOver(state))
        flush();
}

void InputScanner::flush()
{
    if (!current.words.isEmpty()) {
        const QLatin1String triple("\"\"\"");
        for (Word &w : current.words) {
            w.hasVarRef = w.text.contains(QLatin1Char('$'));
            const qsizetype n = w.text.size();
            // Outer quotes are stripped only after hasVarRef is taken: a nine-character """ab"""
            // loses three characters at each end and 'ab' loses one, while a five-character """""
            // loses only one because n must exceed 5.
            if (n >= 2) {
                const QChar first = w.text.front();
                if ((first == QLatin1Char('"') || first == QLatin1Char('\''))
                    && w.text.back() == first) {
                    const int cut = (n > 5 && w.text.startsWith(triple) && w.text.endsWith(triple))
                                        ? 3
                                        : 1;
                    w.text = w.text.mid(cut, n - 2 * cut);
                }
            }
        }
        commands.append(current);
    }
    current = LogicalCommand();
}

void InputScanner::finish(int lastLine)
{
    if (state & BlockState::TRIPLE_QUOTE)
        diagnostics.append({OpenTripleQuote, lastLine});
    if (state & BlockState::CONTINUED)
        diagnostics.append({TrailingContinuation, lastLine});
    // Commands and diagnostics keep accumulating across scans, but state resets so another text
    // starts fresh.
    flush();
    state = 0;
}

/*
 * Shortens lines that arrive in pieces by carrying the current line's length from call to call.
 * `shorten` does the work and reports through `whole` when a piece can be shown unchanged, so
 * `filter` can hand back the caller's own string instead of a copy.
 */
#include "output/longlines.h"

QString shortenedLineMark()
{
    return QStringLiteral(" [... the rest of this long line is not shown here]");
}

QString LongLineLimiter::filter(QStringView input)
{
    bool whole = false;
    const QString out = shorten(input, &whole);
    return whole ? input.toString() : out;
}

QString LongLineLimiter::filter(const QString &input)
{
    bool whole = false;
    const QString out = shorten(input, &whole);
    return whole ? input : out;
}

QString LongLineLimiter::shorten(QStringView input, bool *whole)
{
    *whole = false;
    // A pair of surrogates split between two pieces is handled as one: the first half
    // waits for the second.
    QString joined;
    QStringView piece = input;
    bool untouched = true; // `piece` is `input`
    if (!pendingHigh.isNull()) {
        joined = pendingHigh + input.toString();
        piece = joined;
        pendingHigh = QChar();
        untouched = false;
    }
    // A trailing high surrogate is held back for the next piece, so this piece is no longer the
    // input as given.
    if (!piece.isEmpty() && piece.back().isHighSurrogate()) {
        pendingHigh = piece.back();
        piece.chop(1);
        untouched = false;
    }
    if (maxLength <= 0) {
        *whole = untouched;
        return untouched ? QString() : piece.toString();
    }
    QString out;
    // Nothing is copied until a line first crosses the limit; then the text before that line is
    // copied and everything after it is appended as it is scanned.
    bool copiedAll = true; // `out` would equal the piece so far
    qsizetype at = 0;
    while (at < piece.size()) {
        qsizetype end = piece.indexOf(u'\n', at);
        const bool ends = end >= 0;
        if (!ends) end = piece.size();
        const qsizetype length = end - at;
        if (lineLength + length <= maxLength) {
            if (!copiedAll) out += piece.mid(at, length);
            lineLength += length;
        } else {
            if (copiedAll) {
                out = piece.left(at).toString();
                copiedAll = false;
            }
            // Only the first crossing adds the head and the mark. For example, with a limit of 10,
            // a seen length of 6 and a part of 8, it keeps 4 characters and the mark, and the
            // length becomes 14, so later parts of that line add nothing.
            if (lineLength <= maxLength) {
                // The line crosses the limit here: keep its head, never half a pair.
                qsizetype keep = maxLength - lineLength;
                if (keep > 0 && keep < length && piece.at(at + keep).isLowSurrogate()) --keep;
                out += piece.mid(at, keep);
                out += shortenedLineMark();
            }
            lineLength += length;
        }
        // The line feed is kept and the length restarts at zero.
        if (ends) {
            if (!copiedAll) out += QLatin1Char('\n');
            lineLength = 0;
            at = end + 1;
        } else {
            at = end;
        }
    }
    if (copiedAll && untouched) {
        *whole = true;
        return QString();
    }
    return copiedAll ? piece.toString() : out;
}

QString shortenLongLines(const QString &text, int maxLength)
{
    LongLineLimiter limiter(maxLength);
    return limiter.filter(text);
}

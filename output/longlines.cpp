#include "output/longlines.h"

#include <QString>

QString breakLongLines(const QString &text, int maxLength)
{
    if (maxLength <= 0 || text.size() <= maxLength) return text;
    QString out;
    qsizetype copied = 0; // text before this position is in `out`
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), lineStart);
        if (end < 0) end = text.size();
        for (qsizetype at = lineStart + maxLength; at < end; at += maxLength) {
            // Never between the two halves of a surrogate pair.
            if (text.at(at).isLowSurrogate()) ++at;
            if (at >= end) break;
            out += QStringView(text).mid(copied, at - copied);
            out += QLatin1Char('\n');
            copied = at;
        }
        lineStart = end + 1;
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

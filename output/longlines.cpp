#include "output/longlines.h"

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

int breakLongBlocks(QTextDocument *document, int from, int to, int maxLength, QList<int> *pieces)
{
    if (!document || maxLength <= 0) return 0;
    QTextCursor cursor(document);
    int breaks = 0;
    for (QTextBlock block = document->findBlock(qMax(0, from)); block.isValid() && block.position() <= to;
         block = block.next()) {
        // The length counts the block's separator; the next block is the rest of this one.
        const int length = block.length() - 1;
        if (length <= maxLength) continue;
        int at = block.position() + maxLength;
        if (document->characterAt(at).isLowSurrogate()) ++at;
        if (at >= block.position() + length) continue;
        if (breaks == 0) cursor.beginEditBlock();
        cursor.setPosition(at);
        cursor.insertBlock();
        if (pieces) pieces->append(cursor.blockNumber());
        ++breaks;
        ++to;
    }
    if (breaks > 0) cursor.endEditBlock();
    return breaks;
}

/*
 * Breaks over-long blocks at a fixed length within one undoable edit, starting at the block that
 * holds `from` and going on while a block starts at or before `to`.
 */
#include "output/longblocks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
        // A break that would fall inside a surrogate pair moves one place past its low half, so
        // the pair stays in one block.
        if (document->characterAt(at).isLowSurrogate()) ++at;
        if (at >= block.position() + length) continue;
        if (breaks == 0) cursor.beginEditBlock();
        cursor.setPosition(at);
        cursor.insertBlock();
        if (pieces) pieces->append(cursor.blockNumber());
        ++breaks;
        // Each inserted separator shifts later positions by one, so raising `to` keeps the range's
        // end on the same character.
        ++to;
    }
    if (breaks > 0) cursor.endEditBlock();
    return breaks;
}

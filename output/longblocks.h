// Very long lines of a text view's document shown in pieces (see longlines.h).
#pragma once

#include "output/longlines.h"

#include <QList>

class QTextDocument;

// Breaks the blocks of the document that start in [from, to] and are longer than
// `maxLength` into blocks of that length, in one edit; returns the number of breaks.
// The block numbers of the blocks that continue a broken line are appended to
// `pieces` when it is given, in ascending order.
int breakLongBlocks(QTextDocument *document, int from, int to, int maxLength,
                    QList<int> *pieces = nullptr);

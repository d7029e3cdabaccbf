// Very long lines are shown in pieces: laying out a line of megabytes takes the text
// views seconds, and a view lays out its last line again for every piece appended to it.
#pragma once

#include <QList>

class QString;
class QTextDocument;

// Longest line the views show as one line.
constexpr int maxShownLineLength = 8192;

// Breaks lines longer than `maxLength` into pieces of that length.
QString breakLongLines(const QString &text, int maxLength);

// Breaks the blocks of the document that start in [from, to] and are longer than
// `maxLength` into blocks of that length, in one edit; returns the number of breaks.
// The block numbers of the blocks that continue a broken line are appended to
// `pieces` when it is given, in ascending order.
int breakLongBlocks(QTextDocument *document, int from, int to, int maxLength,
                    QList<int> *pieces = nullptr);

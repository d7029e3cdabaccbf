// Very long lines are shown in pieces: laying out a line of megabytes takes the text
// views seconds, and a view lays out its last line again for every piece appended to it.
#pragma once

class QString;

// Longest line the views show as one line.
constexpr int maxShownLineLength = 8192;

// Breaks lines longer than `maxLength` into pieces of that length.
QString breakLongLines(const QString &text, int maxLength);


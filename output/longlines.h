// Very long lines are shown shortened, never cut into several lines: laying out a line
// of many megabytes takes a text view seconds for every repaint. What the views save
// or export comes from the whole text, not from what they show.
#pragma once

#include <QString>
#include <QStringView>

// Longest line the views show whole.
constexpr int maxShownLineLength = 1 << 20;

// Put where a line was shortened; nothing of the line after it is shown.
QString shortenedLineMark();

// Shortens the lines of a text that arrives in pieces (a line may continue over many
// pieces): each line keeps its first `maxLength` characters and the mark. Line feeds
// are never added or removed, so the number of lines stays what it is.
class LongLineLimiter
{
public:
    explicit LongLineLimiter(int maxLength = maxShownLineLength) : maxLength(maxLength) {}

    // What to show of the next piece of the text; a piece shown whole is shared, not copied.
    QString filter(QStringView piece);
    QString filter(const QString &piece);
    // The next piece starts a new line.
    void reset()
    {
        lineLength = 0;
        pendingHigh = QChar();
    }

private:
    // The shortened piece, or a null string with `whole` set when the piece is shown as it is.
    QString shorten(QStringView piece, bool *whole);

    int maxLength;
    qsizetype lineLength = 0; // characters of the current line seen so far
    QChar pendingHigh;        // first half of a pair whose second half is still to come
};

// The whole text with its long lines shortened.
QString shortenLongLines(const QString &text, int maxLength = maxShownLineLength);

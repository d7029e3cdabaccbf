// Marks the engine's warning and error lines and its error-page addresses in the
// output view, and keeps the view's summary label up to date.
#pragma once

#include <QObject>
#include <QTextCharFormat>

class QLabel;
class QRegularExpression;
class QStringView;
class QTextBlock;
class QTextDocument;

// The view tells the marker which lines are new; nothing runs over every appended line
// but a test of its first character and a substring search, and only the lines that
// pass get formats.
class FlagWarnings : public QObject
{
    Q_OBJECT

public:
    FlagWarnings(QLabel *label, QTextDocument *document);

    static QString summaryText(int flagged, qint64 lines);
    static const QRegularExpression &warningPattern();
    static const QRegularExpression &errorUrlPattern();
    // Whether the line may need a mark: the cheap tests before the patterns.
    static bool mayBeMarked(QStringView line);
    // Whether the line is a warning or error line.
    static bool isWarningLine(QStringView line);

    void reset();
    void updateSummary();

    // Marks the block after its text was added or has grown; a block marked before is
    // counted once however often it is marked.
    void markBlock(QTextBlock block);
    // Counts flagged lines that never reach the document (dropped as too old at once).
    void countUnshown(int flagged);
    // The number of lines shown in the summary; without it, the document's count.
    void setLineCount(qint64 lines);

    // Number of lines marked as warning or error since the last reset, including those
    // that have left the view.
    int flaggedCount() const { return nflagged; }
    // Whether the line was marked as warning or error when it was last marked.
    static bool isFlagged(const QTextBlock &block);
    // Drops the marks of a block that now holds other text than the line it was marked
    // for; the count keeps that line, as it keeps every line that left the view.
    static void clearMarks(QTextBlock block);

private:
    void scheduleSummary();

    QTextCharFormat warningFormat;
    QTextCharFormat urlFormat;
    QLabel *summary;
    QTextDocument *document;
    int nflagged = 0;
    int shownFlagged = -1;
    qint64 lineCount = -1;
    qint64 nlines = 0;
    qint64 shownLines = -1;
    bool updatePending = false;
};

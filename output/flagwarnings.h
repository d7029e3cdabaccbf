// Marks the engine's warning and error lines and its error-page addresses in the
// output view, and keeps the view's summary label up to date.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QLabel;
class QRegularExpression;
class QTextBlock;
class QTextDocument;

class FlagWarnings : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    FlagWarnings(QLabel *label, QTextDocument *document);

    static QString summaryText(int flagged, int lines);
    static const QRegularExpression &warningPattern();
    static const QRegularExpression &errorUrlPattern();

    void reset();
    void updateSummary();

    // Number of lines of the document that are marked as warning or error.
    int flaggedCount() const { return nflagged; }
    // Whether the line was marked as warning or error when it was last highlighted.
    static bool isFlagged(const QTextBlock &block);

protected:
    void highlightBlock(const QString &text) override;

private:
    void scheduleSummary();

    QTextCharFormat warningFormat;
    QTextCharFormat urlFormat;
    QLabel *summary;
    QTextDocument *document;
    int nflagged = 0;
    int shownFlagged = -1;
    int nlines = 0;
    int shownLines = -1;
    bool updatePending = false;
};

// Colours input scripts one line at a time from the tokenizer and the command specs,
// and underlines words the engine does not know once the cursor has left them.
#pragma once

#include <QColor>
#include <QHash>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <array>
#include <climits>

class VarnokSyntax;
enum class CmdCat : quint8;

// WCAG relative luminance and contrast ratio of two colours.
double wcagLuminance(const QColor &color);
double wcagContrast(const QColor &a, const QColor &b);

class Highlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    static constexpr int NUM_FORMATS = 14;
    // State of a line whose highlighting is still to come; real states are never negative.
    static constexpr int PENDING = -2;
    // Documents up to this many lines are always highlighted at once.
    static constexpr int LAZY_MIN_LINES = 20000;

    Highlighter(const VarnokSyntax *syntax, QTextDocument *document);
    ~Highlighter() override;

    // Large documents: the first eagerLines lines are highlighted at once and the rest
    // in short slices from the event loop, so that a big file shows without a freeze.
    // deferBeyond goes before the text is loaded (totalLines is its line count);
    // rehighlightLazily redoes a loaded document (new styles) the same way.
    void deferBeyond(int eagerLines, int totalLines);
    // Highlights a document loaded while the highlighter was idle (and attaches to it
    // when needed): a large one as after deferBeyond, its first eagerLines lines at
    // once and the rest from the event loop.
    void attach(QTextDocument *document, int eagerLines);
    void rehighlightLazily(int eagerLines);
    bool isPending() const { return lazyTimer.isActive(); }
    // Highlights what is left at once.
    void finishNow();

    const QTextCharFormat &cmdFormat(CmdCat category) const;
    const QTextCharFormat &format(int slot) const { return formats[slot]; }
    QColor underline() const { return underlineColor; }

public slots:
    void setCursorPos(int block, int column);

signals:
    void highlightingDone();

protected:
    void highlightBlock(const QString &text) override;

private:
    const QTextCharFormat &colorFormat(const QString &word);
    // Colours one line that follows a line leaving prevState, handing each coloured
    // span to setFormat(start, length, format) (later spans win); returns its state.
    template <typename SetFormat>
    int colorLine(const QString &text, int prevState, int blockNo, SetFormat &&setFormat);
    // Highlights one pending line straight into its layout; returns its state.
    int highlightDirectly(const QTextBlock &block, int prevState, int blockNo);
    // Highlights pending lines in order for at most budgetMs (all of them when < 0);
    // true when none are left.
    bool highlightPending(int budgetMs);
    void startLazy(int eagerLines);
    void watchEdits(QTextDocument *document);

    std::array<QTextCharFormat, NUM_FORMATS> formats;
    QHash<QString, QTextCharFormat> colorFormats;
    QColor underlineColor;
    QColor baseColor;
    const VarnokSyntax *syntax;
    int cursorBlock = -1;
    int cursorColumn = -1;
    // Lines from this number on are left pending when asked to highlight.
    int deferFrom = INT_MAX;
    // No pending line lies before this one (edits move it back).
    int scanFrom = 0;
    QTimer lazyTimer;
    QMetaObject::Connection editWatch;
};

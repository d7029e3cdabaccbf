// Colours input scripts one line at a time from the tokenizer and the command specs,
// and underlines words the engine does not know once the cursor has left them.
#pragma once

#include <QColor>
#include <QHash>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>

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

    Highlighter(const VarnokSyntax *syntax, QTextDocument *document);

    const QTextCharFormat &cmdFormat(CmdCat category) const;
    const QTextCharFormat &format(int slot) const { return formats[slot]; }
    QColor underline() const { return underlineColor; }

public slots:
    void setCursorPos(int block, int column);

protected:
    void highlightBlock(const QString &text) override;

private:
    const QTextCharFormat &colorFormat(const QString &word);

    std::array<QTextCharFormat, NUM_FORMATS> formats;
    QHash<QString, QTextCharFormat> colorFormats;
    QColor underlineColor;
    QColor baseColor;
    const VarnokSyntax *syntax;
    int cursorBlock = -1;
    int cursorColumn = -1;
};

// Loading a large text into the editor piece by piece, apart from the view, and the
// switch to unwrapped lines that keeps a text with very long lines responsive.
#include "editor/codeeditor.h"

#include "core/userfile.h"

#include <QPlainTextDocumentLayout>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <memory>

namespace {
constexpr int LONG_LINE = 20000;

// Whether a line of the text is longer than LONG_LINE characters (its line end counted).
bool hasLongLine(const QString &text)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = nl < 0 ? text.size() : nl;
        if (end + 1 - start > LONG_LINE) return true;
        if (nl < 0) return false;
        start = nl + 1;
    }
}
} // namespace

bool CodeEditor::loadText(const QString &text, const std::function<bool(qint64, qint64)> &progress)
{
    QTextDocument *old = document();
    if (text.size() <= LOAD_PIECE) {
        old->setPlainText(text);
        return true;
    }
    // Filled apart from the view: no layout pass, repaint, highlighting or undo step
    // per piece, and a cancel leaves the shown text untouched.
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(old->defaultFont());
    doc->setDefaultTextOption(old->defaultTextOption());
    doc->setDocumentMargin(old->documentMargin());
    doc->setUseDesignMetrics(old->useDesignMetrics());
    doc->setMaximumBlockCount(old->maximumBlockCount());
    doc->setUndoRedoEnabled(false);
    // A highlighter made with the document as its parent goes with the text. Moved while
    // the new document is empty, it queues no pass over the whole text; blocked signals
    // keep it idle while the text goes in, so the owner decides how the text is
    // highlighted (documentReplaced).
    const QList<QSyntaxHighlighter *> highlighters =
        old->findChildren<QSyntaxHighlighter *>(Qt::FindDirectChildrenOnly);
    for (QSyntaxHighlighter *h : highlighters) {
        h->setParent(doc.get());
        h->setDocument(doc.get());
    }
    bool loaded = true;
    {
        const QSignalBlocker quiet(doc.get());
        QTextCursor end(doc.get());
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype next = wholeLinePieceEnd(text, at, LOAD_PIECE);
            end.insertText(text.mid(at, next - at));
            at = next;
            if (progress && !progress(at, text.size())) {
                loaded = false;
                break;
            }
        }
        // Laid out once, as a whole, rather than after every piece.
        if (loaded) doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
    }
    if (!loaded) {
        for (QSyntaxHighlighter *h : highlighters) {
            h->setParent(old);
            h->setDocument(old);
        }
        emit documentReplaced(old);
        return false;
    }
    doc->setUndoRedoEnabled(true);
    doc->setModified(old->isModified());

    // The wrapping is decided before the view lays the text out.
    applyLongLineMode(hasLongLine(text), true);
    disconnect(old, &QTextDocument::contentsChange, this, &CodeEditor::guardLongLines);
    // The first document belongs to the view, which deletes it in setDocument; a loaded
    // one is ours.
    const bool ours = old->parent() == this;
    doc->setParent(this);
    QTextDocument *shown = doc.release();
    setDocument(shown);
    // The gutter's width follows the line count, which no signal reported.
    updateLineNumberAreaWidth(0);
    connect(shown, &QTextDocument::contentsChange, this, &CodeEditor::guardLongLines);
    if (ours) delete old;
    emit documentReplaced(shown);
    return true;
}

// Wrapping a line of hundreds of kilobytes takes the toolkit minutes; such a text is
// shown unwrapped instead. The change signal comes before the layout, so the switch
// happens before any wrapping is attempted. A whole text replaced by one without such
// lines gets back the wrapping that was switched off here.
void CodeEditor::guardLongLines(int from, int, int charsAdded)
{
    const bool wholeText = from == 0 && charsAdded >= document()->characterCount() - 1;
    if (charsAdded < LONG_LINE && !(unwrappedForLongLine && wholeText)) return;
    bool longLine = false;
    if (charsAdded >= LONG_LINE) {
        const QTextBlock last = document()->findBlock(from + charsAdded);
        for (QTextBlock b = document()->findBlock(from); b.isValid() && !longLine; b = b.next()) {
            longLine = b.length() > LONG_LINE;
            if (b == last) break;
        }
    }
    applyLongLineMode(longLine, wholeText);
}

void CodeEditor::applyLongLineMode(bool longLine, bool wholeText)
{
    if (longLine && lineWrapMode() != QPlainTextEdit::NoWrap) {
        unwrappedForLongLine = true;
        setLineWrapMode(QPlainTextEdit::NoWrap);
    } else if (!longLine && wholeText && unwrappedForLongLine) {
        unwrappedForLongLine = false;
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
}

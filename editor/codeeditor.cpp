/*
 * Implements the script editor: a plain-text editor with a line-number gutter, keyword completion
 * popups, line reformatting, commenting, run-line marking and a context menu for help, runs and
 * files. Tokenizer states from the syntax highlighter (previousState) drive completion,
 * reformatting and help lookup. A run follows the executing line through beginRunMarking,
 * markRunLine and endRunMarking, and userActed stops the cursor from following once the user
 * types, moves or scrolls. Actions the editor does not own itself, such as opening files, running
 * and editing variables, go through optional `hooks` callbacks that are checked for emptiness
 * before each call.
 */
#include "editor/codeeditor.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/manualurl.h"
#include "core/openurl.h"
#include "core/viewchrome.h"
#include "editor/editortext.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

namespace {
const QString TUTORIAL_URL = QStringLiteral("https://tutorials.varnok.example/");

// Column in `after` that corresponds to column `col` of `before`, counting the
// non-blank characters in front of it, so that reformatting keeps the cursor on its word.
int mapColumn(const QString &before, int col, const QString &after)
{
    // A cursor at or past the end of the old line goes to the end of the new one.
    if (col >= before.size()) return int(after.size());
    int nonBlank = 0;
    for (int i = 0; i < col; ++i)
        if (!before.at(i).isSpace()) ++nonBlank;
    // On a word the cursor lands on the same non-blank character; on a blank it lands just after
    // the preceding non-blank. With before "a  b", col 3 (on 'b') and after "a b", nonBlank is 1
    // and the result is 2.
    const bool onWord = !before.at(col).isSpace();
    int seen = 0;
    for (int i = 0; i < after.size(); ++i) {
        if (after.at(i).isSpace()) continue;
        if (onWord && seen == nonBlank) return i;
        ++seen;
        // Blank case: before "ab  c", col 2, after "ab c": the second non-blank is at 1, so the
        // result is 2, right after "ab".
        if (!onWord && seen == nonBlank) return i + 1;
    }
    // A blank cursor with no non-blank in front of it falls through the loop and goes to column 0.
    return nonBlank == 0 ? 0 : int(after.size());
}

// What the lines above leave open at the start of block: the highlighter's state of
// the line above, or, where it has none yet (no highlighter, or one still on its way
// through a large file), the lines tokenized anew from the last state it left.
int previousState(const QTextBlock &block)
{
    const QTextBlock prev = block.previous();
    // The first block starts in state 0.
    if (!prev.isValid()) return 0;
    // A negative user state means the highlighter has not yet stored one for that block.
    if (prev.userState() >= 0) return prev.userState();
    QTextBlock from = prev;
    while (from.isValid() && from.userState() < 0) from = from.previous();
    int scanned = from.isValid() ? from.userState() : 0;
    for (QTextBlock b = from.isValid() ? from.next() : block.document()->firstBlock();
         b.isValid() && b != block; b = b.next())
        scanned = tokenizeLine(b.text(), scanned).state;
    return scanned;
}
} // namespace

LineNumberArea::LineNumberArea(CodeEditor *editor) : QWidget(editor), codeEditor(editor) {}

QSize LineNumberArea::sizeHint() const
{
    return QSize(codeEditor->lineNumberAreaWidth(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent *event)
{
    codeEditor->lineNumberAreaPaintEvent(event);
}

CodeEditor::CodeEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    // Every completer is created before any is configured, so the loop below can treat all of them
    // alike.
    QCompleter **completers[] = {
        &commandCompleter,  &fixCompleter,      &computeCompleter,   &dumpCompleter,
        &atomCompleter,     &pairCompleter,     &bondCompleter,      &angleCompleter,
        &dihedralCompleter, &improperCompleter, &kspaceCompleter,    &regionCompleter,
        &integrateCompleter, &minimizeCompleter, &variableCompleter, &unitsCompleter,
        &groupCompleter,    &varNameCompleter,  &fixIDCompleter,     &computeIDCompleter,
        &fileCompleter,     &extraCompleter,    &colorCompleter,     &imageKwCompleter};
    for (QCompleter **c : completers)
        *c = new QCompleter(this);

    helpShortcut = new QShortcut(QKeySequence::fromString(QStringLiteral("Ctrl+?")), this);
    // WidgetShortcut: the help key works only while the editor itself has the focus.
    helpShortcut->setContext(Qt::WidgetShortcut);
    connect(helpShortcut, &QShortcut::activated, this, &CodeEditor::getHelp);

    for (QCompleter **c : completers) {
        QCompleter *completer = *c;
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
        completer->setWidget(this);
        completer->setMaxVisibleItems(16);
        completer->setWrapAround(false);
        // Every popup inserts its choice through insertCompletedCommand, which replaces the word
        // at the cursor.
        connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
                &CodeEditor::insertCompletedCommand);
    }

    HelpIndex index;
    // The help tables are loaded once here and copied into fields; findHelp rebuilds an index from
    // these copies.
    loadHelpIndex(QStringLiteral(":/help_index.table"), index);
    commandHelp = index.command;
    fixHelp = index.fix;
    computeHelp = index.compute;
    pairHelp = index.pair;
    bondHelp = index.bond;
    angleHelp = index.angle;
    dihedralHelp = index.dihedral;
    improperHelp = index.improper;

    setBackgroundRole(QPalette::Light);
    lineNumberArea = new LineNumberArea(this);
    lineNumberArea->setBackgroundRole(QPalette::Dark);
    lineNumberArea->setAutoFillBackground(true);

    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    // The margin is set before the first resize, so text never starts under the gutter.
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
    setCursorWidth(2);
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::guardLongLines);
    // Cursor moves and scroll-bar actions count as user activity during run marking; see
    // userActed.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::userActed);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &CodeEditor::userActed);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, &CodeEditor::userActed);
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::setFont(const QFont &font)
{
    lineNumberArea->setFont(font);
    document()->setDefaultFont(font);
    // The gutter is measured in its own font: a new font gives it a new width.
    updateLineNumberAreaWidth(0);
    const QRect cr = contentsRect();
    // The gutter's geometry is set at once rather than waiting for the next resize.
    lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

// Measured with the gutter's font, which is the font its numbers are drawn in.
int CodeEditor::lineNumberAreaWidth()
{
    int digits = 1;
    // Digits of the largest line number: 1234 blocks gives 4, and an empty document still counts
    // as one digit.
    for (int max = std::max(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    // Two extra digit widths leave room for the '>' and '<' around a highlighted number; the 3
    // pixels are a fixed pad.
    return 3 + lineNumberArea->fontMetrics().horizontalAdvance(QLatin1Char('9')) * (digits + 2);
}

void CodeEditor::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void CodeEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    // On a scroll the gutter is scrolled by the same amount; otherwise only the requested strip is
    // repainted.
    if (dy)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberAreaWidth(), rect.height());
    // An update of the whole viewport rechecks the width, which may change as the block count
    // gains a digit.
    if (rect.contains(viewport()->rect())) updateLineNumberAreaWidth(0);
}

void CodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void CodeEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    QPainter painter(lineNumberArea);
    const int width = lineNumberAreaWidth();
    const int height = lineNumberArea->fontMetrics().height();
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    // Blocks are walked from the first visible one until their top passes the bottom of the
    // repaint rectangle.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const QString number = QString::number(block.blockNumber() + 1);
            QString text;
            // The highlighted line is drawn as ">n<" on dark red for an error, dark green
            // otherwise; other lines get a trailing space.
            if (highlightLine != NO_LINE && block.blockNumber() == highlightLine) {
                text = QLatin1Char('>') + number + QLatin1Char('<');
                painter.fillRect(0, top, width, height, highlightError ? Qt::darkRed : Qt::darkGreen);
                painter.setPen(Qt::white);
            } else {
                text = number + QLatin1Char(' ');
                painter.setPen(palette().color(QPalette::WindowText));
            }
            painter.drawText(0, top, width, height, Qt::AlignRight, text);
        }
        block = block.next();
        // Each block's top is the previous one's bottom, so wrapped blocks of several lines stay
        // aligned.
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

void CodeEditor::setCursor(int line)
{
    const QTextBlock block = document()->findBlockByNumber(line);
    // Negative or out-of-range line numbers leave the cursor where it is.
    if (line < 0 || !block.isValid()) return;
    setTextCursor(QTextCursor(block));
}

void CodeEditor::setHighlight(int line, bool error)
{
    setMark(line, error);
    setCursor(line);
}

void CodeEditor::setMark(int line, bool error)
{
    // A fixed mark ends any run marking, so later ticks no longer count the user's moves.
    markingRun = false;
    highlightLine = line;
    highlightError = error;
    repaint();
}

void CodeEditor::beginRunMarking()
{
    markingRun = true;
    userActedInRun = false;
}

bool CodeEditor::endRunMarking()
{
    // True only when a run was being marked and the user acted during it; marking stops either
    // way.
    const bool acted = markingRun && userActedInRun;
    markingRun = false;
    return acted;
}

void CodeEditor::markRunLine(int line)
{
    // The first tick of a run starts marking even without beginRunMarking.
    if (!markingRun) {
        markingRun = true;
        userActedInRun = false;
    }
    // The same line already marked as running needs no repaint.
    if (line == highlightLine && !highlightError) return;
    const int previous = highlightLine;
    highlightLine = line;
    highlightError = false;
    // Only the gutter rows of the old and new line are repainted, not the whole gutter.
    updateGutterRow(previous);
    updateGutterRow(line);

    const QTextBlock block = document()->findBlockByNumber(line);
    // Once the user has acted the mark still moves, but the cursor stays where the user left it.
    if (userActedInRun || line < 0 || !block.isValid()) return;
    // followingRun is true while the cursor is moved here, so the resulting cursorPositionChanged
    // is not taken as the user's act; the rollback restores it on return.
    const QScopedValueRollback<bool> following(followingRun, true);
    setTextCursor(QTextCursor(block));
}

void CodeEditor::updateGutterRow(int line)
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (line < 0 || !block.isValid() || !block.isVisible()) return;
    const QRect row = blockBoundingGeometry(block).translated(contentOffset()).toAlignedRect();
    // Rows scrolled above or below the gutter need no repaint.
    if (row.bottom() < 0 || row.top() > lineNumberArea->height()) return;
    lineNumberArea->update(0, row.top(), lineNumberArea->width(), row.height());
}

// Typing, moving the cursor or scrolling while a run is marked: the run stops moving
// the cursor and the view until its marking ends.
void CodeEditor::userActed()
{
    if (markingRun && !followingRun) userActedInRun = true;
}

void CodeEditor::setVariableOverrides(const QList<VariableEntry> &entries)
{
    variableOverrides.clear();
    for (const VariableEntry &entry : entries)
        if (isOverridden(entry)) variableOverrides.insert(entry.name, entry);
    // The viewport repaint redraws the override boxes in paintEvent.
    viewport()->update();
}

void CodeEditor::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (variableOverrides.isEmpty()) return;

    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);

    const QPointF offset = contentOffset();
    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF geom = blockBoundingGeometry(block).translated(offset);
        if (geom.top() > event->rect().bottom()) break;
        // Only visible blocks that overlap the repaint rectangle are checked for an overridden
        // index variable.
        if (block.isVisible() && geom.top() + geom.height() >= event->rect().top()) {
            const IndexVariableMatch match = matchIndexVariable(block.text());
            QTextLayout *layout = block.layout();
            if (match.matched && layout && isMarkedOverride(variableOverrides, match)) {
                const int s = match.start;
                const int e = s + match.length;
                const QTextLine first = layout->lineForTextPosition(s);
                // The last character's line is looked up at e - 1, because position e may already
                // belong to the next wrapped line.
                const QTextLine last = layout->lineForTextPosition(e > s ? e - 1 : s);
                if (first.isValid() && last.isValid()) {
                    for (int ln = first.lineNumber(); ln <= last.lineNumber(); ++ln) {
                        const QTextLine tl = layout->lineAt(ln);
                        // Each wrapped line gets its own box, clipped to the part of the match
                        // that lies on it and padded 2 pixels to each side.
                        const qreal x1 = tl.cursorToX(std::max(s, tl.textStart()));
                        const qreal x2 = tl.cursorToX(std::min(e, tl.textStart() + tl.textLength()));
                        const QRectF box(geom.left() + x1 - 2, geom.top() + tl.y() + 0.5,
                                         x2 - x1 + 4, tl.height() - 1);
                        painter.drawRoundedRect(box, 2, 2, Qt::AbsoluteSize);
                    }
                }
            }
        }
        block = block.next();
    }
}

bool CodeEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && !variableOverrides.isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QTextCursor cursor = cursorForPosition(viewport()->mapFromGlobal(help->globalPos()));
        const QString line = cursor.block().text();
        const int pos = cursor.positionInBlock();
        const IndexVariableMatch match = matchIndexVariable(line);
        // The range is inclusive at the end, so hovering just after the name still shows the
        // value.
        if (match.matched && isMarkedOverride(variableOverrides, match) && pos >= match.start
            && pos <= match.start + match.length) {
            const QString value = variableOverrides.value(match.name).value;
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("Value is overridden from the Set Variables dialog: %1")
                                   .arg(value),
                               this);
            return true;
        }
        // Away from a marked variable any open tooltip is hidden before normal handling.
        QToolTip::hideText();
    }
    return QPlainTextEdit::event(event);
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    // Before the key is handled: a tick must never move the cursor under a typist.
    userActed();
    const int key = event->key();
    const bool popupOpen = currentCompleter && currentCompleter->popup()->isVisible();
    if (popupOpen) {
        switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With a popup open these keys are ignored and not passed to the base class, so the
            // editor neither inserts a tab or newline nor reformats.
            event->ignore();
            return;
        default:
            break;
        }
    } else {
        if (key == Qt::Key_Tab) {
            // Tab reformats the line and is never inserted as a character.
            reformatCurrentLine();
            return;
        }
        if (key == Qt::Key_Backtab) {
            runCompletion();
            return;
        }
        // The line is reformatted before the base class inserts the newline, so the old line is
        // the one reformatted.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && reformatOnReturn)
            reformatCurrentLine();
    }
    QPlainTextEdit::keyPressEvent(event);
    // Automatic completion runs after the key has changed the text.
    if (automaticCompletion) applyTypingRule();
}

void CodeEditor::applyTypingRule()
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    if (line.isEmpty()) return;
    const int p = cursor.positionInBlock();
    const int i = blankBeforeCursor(line, p);
    // The popup opens once the cursor is more than two columns past position i, or when the
    // character after i is '$'.
    if (p - i > 2)
        runCompletion();
    else if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('$'))
        runCompletion();
    // A popup still open within one column of i, for example after deleting back, is closed.
    if (currentCompleter && currentCompleter->popup()->isVisible() && p - i <= 1)
        currentCompleter->popup()->hide();
}

// Drags never change the text when they leave: the selection stays where it is.
void CodeEditor::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void CodeEditor::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    QPlainTextEdit::dragLeaveEvent(event);
}

bool CodeEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasUrls() || source->hasText();
}

void CodeEditor::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Dropped URLs open only the first one as a file through the hook, after the cursor moves to
    // the start.
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (urls.isEmpty()) {
            event->ignore();
            return;
        }
        event->accept();
        const QString path = urls.first().toLocalFile();
        if (hooks.openFile) {
            moveCursor(QTextCursor::Start);
            hooks.openFile(path);
        }
    } else if (data->hasText()) {
        event->accept();
        QTextCursor at = cursorForPosition(event->position().toPoint());
        QTextCursor cursor = textCursor();
        // Dropped text removes the current selection and copies it to the clipboard, then inserts
        // the text at the drop point.
        if (cursor.hasSelection()) {
            QApplication::clipboard()->setText(cursor.selection().toPlainText());
            cursor.removeSelectedText();
        }
        at.insertText(data->text());
        setTextCursor(at);
    } else {
        event->ignore();
        return;
    }
    // Let the base class finish the drag (drop caret, state) without inserting again.
    setReadOnly(true);
    QPlainTextEdit::dropEvent(event);
    setReadOnly(false);
}

// ---- completion -------------------------------------------------------------

QCompleter *CodeEditor::completerFor(const CompletionTarget &target) const
{
    switch (target.kind) {
    case CompletionKind::Command: return commandCompleter;
    case CompletionKind::Group: return groupCompleter;
    case CompletionKind::Variable: return varNameCompleter;
    case CompletionKind::Compute: return computeIDCompleter;
    case CompletionKind::Fix: return fixIDCompleter;
    case CompletionKind::File: return fileCompleter;
    case CompletionKind::Extra: return extraCompleter;
    case CompletionKind::Style: break;
    default: return nullptr;
    }
    switch (target.category) {
    case StyleCat::Fix: return fixCompleter;
    case StyleCat::Compute: return computeCompleter;
    case StyleCat::Dump: return dumpCompleter;
    case StyleCat::Atom: return atomCompleter;
    case StyleCat::Pair: return pairCompleter;
    case StyleCat::Bond: return bondCompleter;
    case StyleCat::Angle: return angleCompleter;
    case StyleCat::Dihedral: return dihedralCompleter;
    case StyleCat::Improper: return improperCompleter;
    case StyleCat::Kspace: return kspaceCompleter;
    case StyleCat::Region: return regionCompleter;
    case StyleCat::Integrate: return integrateCompleter;
    case StyleCat::Minimize: return minimizeCompleter;
    case StyleCat::Variable: return variableCompleter;
    case StyleCat::Units: return unitsCompleter;
    case StyleCat::Extra: return extraCompleter;
    case StyleCat::Color: return colorCompleter;
    case StyleCat::ImageKw: return imageKwCompleter;
    default: return nullptr;
    }
}

void CodeEditor::runCompletion()
{
    QAbstractItemView *previous = currentCompleter ? currentCompleter->popup() : nullptr;
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    if (!syntax || line.trimmed().isEmpty()) return;

    const CompletionTarget target =
        syntax->completionTarget(previousState(cursor.block()), line, cursor.positionInBlock());
    // A kind past Extra, by enum order, has no completer and is ignored.
    if (target.kind == CompletionKind::None || target.kind > CompletionKind::Extra) return;
    const QString word = line.mid(target.start, target.length);

    if (target.kind == CompletionKind::Command) {
        currentCompleter = commandCompleter;
        currentCompleter->setCompletionPrefix(word);
        // Another completer's popup still showing is hidden before this one opens.
        if (previous && previous != currentCompleter->popup()) previous->hide();
        // A command word that already equals the completion closes the popup and clears
        // currentCompleter.
        if (currentCompleter->currentCompletion() == word) {
            if (currentCompleter->popup()->isVisible()) currentCompleter->popup()->hide();
            currentCompleter = nullptr;
            return;
        }
        popupCompletion(word, nullptr);
        return;
    }

    QCompleter *completer = completerFor(target);
    if (!completer) return;
    // File names that contain a directory part get no completion, and an open popup is closed.
    if (target.kind == CompletionKind::File && word.contains(QLatin1Char('/'))) {
        if (previous && previous->isVisible()) previous->hide();
        return;
    }
    currentCompleter = completer;
    popupCompletion(word, previous);
}

void CodeEditor::popupCompletion(const QString &prefix, QAbstractItemView *previousPopup)
{
    if (!currentCompleter) return;
    currentCompleter->setCompletionPrefix(prefix);
    QAbstractItemView *popup = currentCompleter->popup();
    if (previousPopup && previousPopup != popup) previousPopup->hide();
    // No popup when the prefix is already the full completion.
    if (currentCompleter->currentCompletion() == prefix) {
        if (popup->isVisible()) popup->hide();
        return;
    }
    QRect rect = cursorRect();
    // The popup is as wide as its widest entry plus a scroll bar.
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    popup->setAlternatingRowColors(true);
    currentCompleter->complete(rect);
}

void CodeEditor::insertCompletedCommand(const QString &text)
{
    auto *completer = qobject_cast<QCompleter *>(sender());
    // Only signals from completers attached to this editor are taken.
    if (!completer || completer->widget() != this) return;
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const WordRange range = wordAtCursor(block.text(), cursor.positionInBlock());
    // The whole word around the cursor is selected and replaced, not just the part typed.
    cursor.setPosition(block.position() + range.start);
    cursor.setPosition(block.position() + range.end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    setTextCursor(cursor);
}

// ---- reformatting and comments ----------------------------------------------

QString CodeEditor::reformatLine(const QString &line, int prevState)
{
    const QString result = reformatLineText(line, reformatWidthsFromSettings(), prevState);
    const QStringList words = splitLine(line);
    // A group, variable, compute or fix line with arguments calls the matching list setter after
    // formatting.
    if (words.size() > 1) {
        const QString &cmd = words.first();
        if (cmd == QLatin1String("group")) setGroupList();
        else if (cmd == QLatin1String("variable")) setVarNameList();
        else if (cmd == QLatin1String("compute")) setComputeIDList();
        else if (cmd == QLatin1String("fix")) setFixIDList();
    }
    return result;
}

void CodeEditor::replaceCurrentLine(const QString &text)
{
    const QTextCursor current = textCursor();
    const QTextBlock block = current.block();
    const QString before = block.text();
    // The column is computed before the text changes, from the old and new line.
    const int column = mapColumn(before, current.positionInBlock(), text);
    QTextCursor cursor(block);
    // One edit block makes the replacement a single undo step.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
    cursor.setPosition(block.position() + column);
    setTextCursor(cursor);
}

void CodeEditor::reformatCurrentLine()
{
    const QTextBlock block = textCursor().block();
    const QString line = block.text();
    const QString formatted = reformatLine(line, previousState(block));
    if (formatted != line) replaceCurrentLine(formatted);
}

void CodeEditor::commentLine()
{
    QTextCursor cursor(textCursor().block());
    // The '#' goes at the start of the line, before any indentation.
    cursor.insertText(QStringLiteral("#"));
}

void CodeEditor::uncommentLine()
{
    const QString line = textCursor().block().text();
    const QString changed = uncommentText(line);
    if (changed != line) replaceCurrentLine(changed);
}

void CodeEditor::commentSelection()
{
    QTextCursor cursor = textCursor();
    cursor.insertText(commentSelectionText(cursor.selection().toPlainText()));
    setTextCursor(cursor);
}

void CodeEditor::uncommentSelection()
{
    QTextCursor cursor = textCursor();
    cursor.insertText(uncommentSelectionText(cursor.selection().toPlainText()));
    setTextCursor(cursor);
}

// ---- help and context menu --------------------------------------------------

void CodeEditor::findHelp(QString &page, QString &name)
{
    const QTextBlock block = textCursor().block();
    HelpIndex index;
    index.command = commandHelp;
    index.fix = fixHelp;
    index.compute = computeHelp;
    index.pair = pairHelp;
    index.bond = bondHelp;
    index.angle = angleHelp;
    index.dihedral = dihedralHelp;
    index.improper = improperHelp;
    // The lookup uses the tokenizer state left by the lines above, like completion does.
    findHelpPage(syntax, index, previousState(block), block.text(), page, name);
}

void CodeEditor::setDocver()
{
    // Without a gitBranch hook an empty branch name is passed to manualBranchPath.
    docver = manualBranchPath(hooks.gitBranch ? hooks.gitBranch() : QString());
}

void CodeEditor::openDocPage(const QString &page)
{
    // The manual branch path is worked out on first use and then kept.
    if (docver.isEmpty()) setDocver();
    openUrlOrWarn(this, manualUrl(docver, page));
}

void CodeEditor::getHelp()
{
    QString page, name;
    findHelp(page, name);
    if (docver.isEmpty()) setDocver();
    if (!page.isEmpty()) openDocPage(page);
}

// The page, path or URL travels as the triggering action's data; a non-action sender gives an
// empty string.
static QString senderData(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    return action ? action->data().toString() : QString();
}

void CodeEditor::openHelp()
{
    openDocPage(senderData(sender()));
}

void CodeEditor::openUrl()
{
    openUrlOrWarn(this, QUrl(senderData(sender()), QUrl::TolerantMode));
}

void CodeEditor::viewFile()
{
    if (hooks.viewFile) hooks.viewFile(senderData(sender()));
}

void CodeEditor::inspectFile()
{
    if (hooks.inspectFile) hooks.inspectFile(senderData(sender()));
}

QMenu *CodeEditor::buildContextMenu(const QPoint &pos)
{
    // Without a selection the cursor moves to the click, so help and file entries refer to the
    // clicked line.
    if (!textCursor().hasSelection()) setTextCursor(cursorForPosition(pos));
    QString page, name;
    findHelp(page, name);

    QMenu *menu = createStandardContextMenu();
    menu->addSeparator();
    if (textCursor().hasSelection()) {
        addMenuAction(menu, QStringLiteral("Comment out selection"),
                      QStringLiteral(":/icons/comment-out.svg"), this, &CodeEditor::commentSelection);
        addMenuAction(menu, QStringLiteral("Uncomment selection"),
                      QStringLiteral(":/icons/uncomment.svg"), this, &CodeEditor::uncommentSelection);
    } else {
        addMenuAction(menu, QStringLiteral("Comment out line"),
                      QStringLiteral(":/icons/comment-out.svg"), this, &CodeEditor::commentLine);
        addMenuAction(menu, QStringLiteral("Uncomment line"), QStringLiteral(":/icons/uncomment.svg"),
                      this, &CodeEditor::uncommentLine);
    }
    menu->addSeparator();

    // The hooks are read when the entry fires, so a menu outliving a change stays safe.
    auto callHook = [this](std::function<void()> EditorHooks::*hook) {
        return [this, hook] {
            if (hooks.*hook) (hooks.*hook)();
        };
    };
    // A running job offers stop; otherwise the two run entries appear.
    if (hooks.isRunning && hooks.isRunning()) {
        addMenuAction(menu, QStringLiteral("Stop VARNOK"), QStringLiteral(":/icons/process-stop.svg"),
                      this, callHook(&EditorHooks::stopRun));
    } else {
        addMenuAction(menu, QStringLiteral("Run VARNOK from Editor Buffer"),
                      QStringLiteral(":/icons/system-run.svg"), this,
                      callHook(&EditorHooks::runBuffer));
        addMenuAction(menu, QStringLiteral("Run VARNOK from File"),
                      QStringLiteral(":/icons/run-file.svg"), this, callHook(&EditorHooks::runFile));
    }
    menu->addSeparator();

    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    if (matchIndexVariable(line).matched) {
        addMenuAction(menu, QStringLiteral("Set Variables..."),
                      QStringLiteral(":/icons/preferences-desktop.svg"), this,
                      callHook(&EditorHooks::editVariables));
        menu->addSeparator();
    }
    if (!name.isEmpty()) {
        addMenuAction(menu, QStringLiteral("Display available completions for '%1'").arg(name),
                      QStringLiteral(":/icons/expand-text.svg"), this, &CodeEditor::runCompletion);
        menu->addSeparator();
    }
    if (!page.isEmpty()) {
        addMenuAction(menu, QStringLiteral("Reformat '%1' command").arg(name),
                      QStringLiteral(":/icons/format-indent-less-3.svg"), this,
                      &CodeEditor::reformatCurrentLine);
        menu->addSeparator();
        auto *action = addMenuAction(menu, QStringLiteral("View Documentation for '%1'").arg(name),
                                     QStringLiteral(":/icons/system-help.svg"), this,
                                     &CodeEditor::openHelp);
        action->setData(page);
        // A name of several words, such as a style with its command, gets a second entry for the
        // page of its first word.
        const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() > 1) {
            action = addMenuAction(menu, QStringLiteral("View Documentation for '%1'").arg(parts.first()),
                                   QStringLiteral(":/icons/system-help.svg"), this,
                                   &CodeEditor::openHelp);
            action->setData(parts.first() + QStringLiteral(".html"));
        }
    }
    if (!line.isEmpty()) {
        const WordRange range = wordAtCursor(line, cursor.positionInBlock());
        const QString word = line.mid(range.start, range.end - range.start).trimmed();
        // The word under the cursor is offered only when it names an existing file; isRestartFile
        // decides between inspect and view.
        if (!word.isEmpty() && QFileInfo(word).isFile()) {
            QAction *action;
            if (isRestartFile(word))
                action = addMenuAction(menu, QStringLiteral("Inspect restart file '%1'").arg(word),
                                       QStringLiteral(":/icons/document-open.svg"), this,
                                       &CodeEditor::inspectFile);
            else
                action = addMenuAction(menu, QStringLiteral("View file '%1'").arg(word),
                                       QStringLiteral(":/icons/document-open.svg"), this,
                                       &CodeEditor::viewFile);
            action->setData(word);
        }
    }
    auto *action = addMenuAction(menu, QStringLiteral("VARNOK Commands Overview"),
                                 QStringLiteral(":/icons/help-browser.svg"), this, &CodeEditor::openHelp);
    action->setData(QStringLiteral("/Commands_all.html"));
    action = addMenuAction(menu, QStringLiteral("VARNOK Manual"), QStringLiteral(":/icons/help-browser.svg"),
                           this, &CodeEditor::openHelp);
    // Empty data opens the manual's start page.
    action->setData(QString());
    action = addMenuAction(menu, QStringLiteral("VARNOK Tutorial"),
                           QStringLiteral(":/icons/tutorial-logo.png"), this, &CodeEditor::openUrl);
    action->setData(TUTORIAL_URL);
    return menu;
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu(event->pos());
    // exec blocks until the menu closes, so the menu can be deleted right after.
    menu->exec(event->globalPos());
    delete menu;
}

#include "output/logwindow.h"

#include "core/appfonts.h"
#include "core/atomicsavedialogs.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/layoutmode.h"
#include "core/messages.h"
#include "core/openurl.h"
#include "core/shortcutregistry.h"
#include "core/viewchrome.h"
#include "core/viewhost.h"
#include "core/windowplacement.h"
#include "output/flagwarnings.h"
#include "output/outputscrollbar.h"
#include "output/shellprotocol.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSpacerItem>
#include <QTextBlock>
#include <QUrl>

#include <utility>

namespace {
template <class Receiver, class Slot>
QShortcut *addShortcut(Receiver *receiver, const QKeySequence &keys, Slot slot)
{
    auto *shortcut = new QShortcut(keys, receiver);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, receiver, slot);
    return shortcut;
}

QAction *makeAction(QWidget *view, const QString &text, const QString &icon)
{
    auto *action = new QAction(QIcon(icon), text, view);
    return action;
}

// Slots that the toolkit's text view and the scroll area under it keep private: no
// public call does their work, so they are found by name, and each binding is checked
// (LogWindow::boundToToolkit), as another version of the toolkit may lack them.
namespace ToolkitSlots {
// Pages or steps the view through its document when the user clicks the vertical bar.
constexpr char verticalBarAction[] = "_q_verticalScrollbarActionTriggered(int)";
// Shows or hides the bars and lays them out after a change of a range.
constexpr char showOrHideScrollBars[] = "_q_showOrHideScrollBars()";
} // namespace ToolkitSlots

QMetaMethod toolkitSlot(const QObject *object, const char *signature)
{
    const int index = object->metaObject()->indexOfSlot(signature);
    return index < 0 ? QMetaMethod() : object->metaObject()->method(index);
}

} // namespace

LogWindow::LogWindow(const QString &file, ViewHost *mainwin, QWidget *parent)
    : QPlainTextEdit(parent), runFile(file), mainwin(mainwin)
{
    if (!dockedLayout()) {
        resize(storedWindowSize(Keys::LOGX, Keys::LOGY, QSize(500, 320)));
    }
    document()->setDefaultFont(monoFontFromSettings());
    // Nobody edits the log: an undo record of every append would only cost time and memory.
    document()->setUndoRedoEnabled(false);
    // The text edit pages through the document itself on clicks beside the handle.
    setVerticalScrollBar(new OutputScrollBar(Qt::Vertical, this));
    const QMetaMethod pageThrough = toolkitSlot(this, ToolkitSlots::verticalBarAction);
    toolkitBound = pageThrough.isValid()
        && connect(verticalScrollBar(), QMetaMethod::fromSignal(&QScrollBar::actionTriggered), this,
                   pageThrough);
    setHorizontalScrollBar(new OutputScrollBar(Qt::Horizontal, this));
    // The scroll area lays out its bars again after each change of a range, which raises
    // both bars in turn and so repaints both whole whenever both are shown; an append
    // changes the vertical range every time. Only a range that starts or stops scrolling
    // changes that layout.
    const QMetaMethod showOrHide = toolkitSlot(this, ToolkitSlots::showOrHideScrollBars);
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()}) {
        if (!showOrHide.isValid()
            || !disconnect(bar, QMetaMethod::fromSignal(&QScrollBar::rangeChanged), this,
                           showOrHide)) {
            toolkitBound = false;
            continue;
        }
        connect(bar, &QScrollBar::rangeChanged, this,
                [this, showOrHide, scrolls = bar->minimum() < bar->maximum()](int min,
                                                                              int max) mutable {
                    if ((min < max) == scrolls) return;
                    scrolls = min < max;
                    showOrHide.invoke(this, Qt::QueuedConnection);
                });
    }
    if (!toolkitBound) qWarning("Output view: a private slot of the toolkit's text view is gone");

    summary = new QLabel(FlagWarnings::summaryText(0, 0));
    summary->setMargin(1);
    auto *frame = new QFrame;
    frame->setAutoFillBackground(true);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(2);
    auto *button = new QPushButton(QIcon(QStringLiteral(":/icons/warning.svg")), QString());
    button->setToolTip(QStringLiteral("Jump to next warning"));
    connect(button, &QPushButton::released, this, &LogWindow::nextWarning);
    auto *box = new QHBoxLayout(frame);
    box->addWidget(summary, 10);
    box->addWidget(button, 1);
    // The box keeps the size of its text: a new count that does not change it then asks
    // the view for no new layout, which would raise and repaint both scroll bars.
    box->setSizeConstraint(QLayout::SetFixedSize);

    // The summary box floats at the bottom centre, over the text.
    auto *grid = new QGridLayout(this);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0, 1, 3);
    grid->addWidget(frame, 1, 1, Qt::AlignHCenter);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 5);

    flagWarnings = new FlagWarnings(summary, document());

    saveAction = makeAction(this, QStringLiteral("&Save Log to File ..."),
                            QStringLiteral(":/icons/document-save-as.svg"));
    connect(saveAction, &QAction::triggered, this, &LogWindow::saveAs);
    scopeShortcut(this, saveAction, QKeySequence(Qt::CTRL | Qt::Key_S));
    yamlAction = makeAction(this, QStringLiteral("&Export YAML Data to File ..."),
                            QStringLiteral(":/icons/yaml-file-icon.svg"));
    connect(yamlAction, &QAction::triggered, this, &LogWindow::extractYaml);
    scopeShortcut(this, yamlAction, QKeySequence(Qt::CTRL | Qt::Key_Y));
    urlAction = makeAction(this, QStringLiteral("Open &URL in Web Browser"),
                           QStringLiteral(":/icons/help-browser.svg"));
    connect(urlAction, &QAction::triggered, this, &LogWindow::openErrorUrl);
    nextAction = makeAction(this, QStringLiteral("&Jump to next warning or error"),
                            QStringLiteral(":/icons/warning.svg"));
    connect(nextAction, &QAction::triggered, this, &LogWindow::nextWarning);
    scopeShortcut(this, nextAction, QKeySequence(Qt::CTRL | Qt::Key_N));
    closeAction = makeAction(this, QStringLiteral("&Close"), QStringLiteral(":/icons/window-close.svg"));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    scopeShortcut(this, closeAction, QKeySequence(Qt::CTRL | Qt::Key_W));
    quitAction = makeAction(this, QStringLiteral("&Quit"), QStringLiteral(":/icons/application-exit.svg"));
    connect(quitAction, &QAction::triggered, this, &LogWindow::quit);
    scopeShortcut(this, quitAction, QKeySequence(Qt::CTRL | Qt::Key_Q));
    addShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_Slash), &LogWindow::stopRun);
    addShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_Return), &LogWindow::runBuffer);

    menuBar = new QMenuBar(this);
    auto *fileMenu = new QMenu(QStringLiteral("&File"), menuBar);
    fileMenu->setObjectName(Cfg::VIEW_FILE_MENU);
    fileMenu->addAction(saveAction);
    fileMenu->addAction(yamlAction);
    fileMenu->addAction(nextAction);
    fileMenu->addSeparator();
    fileMenu->addAction(closeAction);
    fileMenu->addAction(quitAction);
    if (installViewMenuBar(menuBar, fileMenu, mainwin ? mainwin->sharedMenus() : QList<QMenu *>()))
        setViewportMargins(0, menuBar->sizeHint().height(), 0, 0);
    applyWindowFlags(this);
}

LogWindow::~LogWindow() = default;

void LogWindow::reset(const QString &file)
{
    runFile = file;
    clear();
    flagWarnings->reset();
    spool.reset();
    decoder.resetState();
    trimmedLines = 0;
    pendingHigh.clear();
    limiter.reset();
    heldReturn = false;
}

void LogWindow::appendEngineOutput(const QString &piece)
{
    QString more = pendingHigh.isEmpty() ? piece : std::exchange(pendingHigh, QString()) + piece;
    if (!more.isEmpty() && more.back().isHighSurrogate()) {
        pendingHigh = more.back();
        more.chop(1);
    }
    // The text comes in whole characters: a character the engine's output left open
    // before it is not continued by it.
    decoder.resetState();
    appendCapturedOutput(more.toUtf8());
}

void LogWindow::appendCapturedOutput(QByteArrayView bytes, qint64 followingBytes)
{
    if (bytes.isEmpty()) return;
    spool.append(bytes);

    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // Lines that would leave the view within this append are counted on the bytes,
    // not decoded or laid out. A byte stands for a character here: the kept tail has
    // at most the characters the view keeps.
    qsizetype start = lastLinesStart(bytes, maxLines);
    if (bytes.size() - start > maxChars) {
        const qsizetype nl = bytes.indexOf('\n', bytes.size() - maxChars);
        if (nl >= 0) start = nl + 1;
    }
    // A flood's backlog: what waits behind this append fills the view by itself.
    if (followingBytes >= maxChars) start = qMax(start, bytes.lastIndexOf('\n') + 1);
    if (start > 0) {
        // The head leaves the view at once; it ends before the line feed at start - 1.
        const QByteArrayView head = bytes.first(start - 1);
        // The head's first line continues the view's last one: whether the joined line
        // is a warning is told by the start of each, as far as "WARNING" reaches.
        // A carriage return held back from the last append belongs to that line.
        const QString lastText =
            cursor.block().text() + (heldReturn ? QStringLiteral("\r") : QString());
        const qsizetype firstEnd = head.indexOf('\n');
        const QByteArrayView firstPart = head.first(firstEnd < 0 ? head.size() : firstEnd);
        const QString firstLine = lastText.left(engineWarningStartLength)
            + QString::fromUtf8(firstPart.first(qMin(firstPart.size(), engineWarningStartLength)));
        int flagged = FlagWarnings::isWarningLine(firstLine) ? 1 : 0;
        if (firstEnd >= 0) flagged += countWarningLines(head.sliced(firstEnd + 1));
        if (FlagWarnings::isFlagged(cursor.block())) --flagged;
        flagWarnings->countUnshown(flagged);
        // What leaves: the view's lines but its note, the last of them joined with the
        // head's first, and the head's lines, one more than its line feeds.
        const qint64 viewLines = doc->blockCount() - (trimmedLines > 0 ? 1 : 0);
        const qint64 headLines = head.count('\n') + 1;
        trimmedLines += viewLines - 1 + headLines;
        doc->clear();
        cursor = QTextCursor(doc);
        // The shown tail starts a line: what the head left open is no part of it.
        decoder.resetState();
        limiter.reset();
        heldReturn = false;
        bytes = bytes.sliced(start);
        cursor.insertText(earlierLinesNote(trimmedLines) + QLatin1Char('\n'));
    }
    QString shown = limiter.filter(decoder.decode(bytes));
    keepOutputLines(shown, heldReturn);
    QTextBlock block = doc->lastBlock();
    // In an edit block the insertion leaves the cursor's column to be found when it is
    // asked for, instead of laying out the open last line for it at once: the paint that
    // shows the line lays it out, after the appends of its tick.
    cursor.beginEditBlock();
    cursor.insertText(shown);
    cursor.endEditBlock();
    // The first line continues the view's last one; the others are new blocks, one per
    // line of the text, tested on the text itself.
    if (FlagWarnings::mayBeMarked(block.text()) || block.userState() > 0) flagWarnings->markBlock(block);
    for (qsizetype at = shown.indexOf(QLatin1Char('\n')); at >= 0 && block.isValid();) {
        block = block.next();
        const qsizetype end = shown.indexOf(QLatin1Char('\n'), at + 1);
        const QStringView line = QStringView(shown).mid(at + 1, (end < 0 ? shown.size() : end) - at - 1);
        if (FlagWarnings::mayBeMarked(line)) flagWarnings->markBlock(block);
        at = end;
    }
    trimTo(maxLines);
    flagWarnings->setLineCount(totalLines());
    followEnd();
}

void LogWindow::setUpForRunOutput(QPlainTextEdit &view)
{
    view.setReadOnly(true);
    view.setCenterOnScroll(true);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
}

void LogWindow::followEnd()
{
    // The view follows the output as it comes, down but not sideways: the end of a long
    // last line (an error message) must not push the starts of all lines out of view.
    // The cursor ends at the end of the output, where Jump to next warning goes on from;
    // an append at the end carries it along, so that it is set only after a move.
    QTextCursor end = textCursor();
    if (!end.atEnd() || end.hasSelection()) {
        QScrollBar *across = horizontalScrollBar();
        const int column = across->value();
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
        across->setValue(column);
    }
    // The vertical part of showing the cursor, as the text edit does it; its horizontal
    // part would scroll to the end of a long open last line and back on every append.
    QScrollBar *down = verticalScrollBar();
    const qreal lineHeight = unwrappedLineHeight();
    if (lineHeight <= 0) {
        // Wrapped lines differ in height: the text edit finds the end's place.
        const QRect cursor = cursorRect();
        if (cursor.top() >= 0 && cursor.bottom() < viewport()->height()) return;
        if (centerOnScroll())
            centerCursor();
        else
            down->setValue(down->maximum());
        return;
    }
    // Every line is a block of one height: the end's place follows from its number and
    // the first line shown, whose layout the last paint made. Neither the open last line,
    // which the next append grows again, nor the lines in between are laid out for it.
    const int lastLine = document()->blockCount() - 1;
    const qreal height = viewport()->height();
    const qreal endTop =
        contentOffset().y() + (lastLine - firstVisibleBlock().blockNumber()) * lineHeight;
    if (endTop >= 0 && endTop + lineHeight <= height) return;
    // The end in the middle, as the text edit centres it: the whole lines that fit above
    // the middle of the end's line stand above it.
    const int top = centerOnScroll() ? lastLine - int((height - lineHeight) / (2 * lineHeight))
                                     : down->maximum();
    // Scrolled by its bar the text edit lays out every line it passes, to move the shown
    // part along, though a move past a page paints it anew anyway: without updates the
    // view only moves, and is then painted once.
    viewport()->setUpdatesEnabled(false);
    down->setValue(top);
    viewport()->setUpdatesEnabled(true);
}

qreal LogWindow::unwrappedLineHeight() const
{
    if (lineWrapMode() != NoWrap) return 0;
    const QTextBlock first = firstVisibleBlock();
    return first.isValid() ? blockBoundingRect(first).height() : 0;
}

void LogWindow::appendNote(const QString &text)
{
    const QString note = QLatin1Char('[') + text + QStringLiteral("]\n");
    appendEngineOutput(spool.hasOutput() ? QLatin1Char('\n') + note : note);
}

void LogWindow::trimTo(int lines)
{
    QTextDocument *doc = document();
    const int noteBlocks = trimmedLines > 0 ? 1 : 0;
    int excess = doc->blockCount() - noteBlocks - lines;
    // Past the character budget, the lines up to the one it falls in go too.
    const qsizetype over = doc->characterCount() - maxChars;
    if (over > 0) {
        const int firstKept = doc->findBlock(int(over)).blockNumber() + 1;
        excess = qMax(excess, qMin(firstKept, doc->blockCount() - 1) - noteBlocks);
    }
    if (excess <= 0) return;
    trimmedLines += excess;
    const QString note = earlierLinesNote(trimmedLines);
    // The note replaces the lines that go (and the note before, if any) up to the end of
    // the last of them: a line break put in before the first kept line would leave that
    // line's marks on the note's part of its block.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(doc->findBlockByNumber(noteBlocks + excess).position() - 1,
                       QTextCursor::KeepAnchor);
    cursor.insertText(note);
    FlagWarnings::clearMarks(doc->firstBlock());
    cursor.endEditBlock();
}

bool LogWindow::checkYaml() const
{
    return spool.yamlSeen();
}

QString LogWindow::defaultName(const QString &suffix) const
{
    return QDir::current().absoluteFilePath(defaultFileStem(runFile) + suffix);
}

bool LogWindow::writeSpooled(const QString &name, bool yamlOnly)
{
    return saveFileAtomically(
        this, QStringLiteral("LogWindow Warning"), QFileInfo(name).absoluteFilePath(),
        [&](QIODevice &out) { return yamlOnly ? spool.writeYaml(out) : spool.writeLog(out); });
}

bool LogWindow::saveToFile(const QString &chosen)
{
    return writeSpooled(ensureFileSuffix(chosen, QStringLiteral("log")), false);
}

bool LogWindow::extractYamlToFile(const QString &chosen)
{
    if (!writeSpooled(ensureFileSuffix(chosen, QStringLiteral("yaml")), true)) return false;
    // A partial table must not pass for the whole one: the file starts with a comment
    // naming the cut, and the user is told.
    if (spool.yamlCut())
        warning(this, QStringLiteral("VARNOK-GUI Warning"),
                QStringLiteral("The exported YAML data is incomplete"),
                QStringLiteral("The first %1 lines of the output were dropped to keep the saved "
                               "output under %2 MiB; the YAML data among them is missing from the "
                               "exported file, which says so in its first line.")
                    .arg(spool.droppedLines())
                    .arg(double(spool.limit()) / (1 << 20), 0, 'g', 4));
    return true;
}

void LogWindow::saveAs()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Log to File"),
                                                      defaultName(QStringLiteral(".log")),
                                                      Cfg::FILTER_LOG);
    if (!name.isEmpty()) saveToFile(name);
}

void LogWindow::extractYaml()
{
    if (!checkYaml()) {
        warning(this, QStringLiteral("VARNOK-GUI Warning"), QStringLiteral("No YAML data to export"),
                QStringLiteral("The output holds no YAML block."));
        return;
    }
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save YAML data to File"),
                                                      defaultName(QStringLiteral(".yaml")),
                                                      Cfg::FILTER_YAML);
    if (!name.isEmpty()) extractYamlToFile(name);
}

void LogWindow::nextWarning()
{
    if (flagWarnings->flaggedCount() <= 0) return;
    // The marker has matched every line against the warning pattern already; its marks
    // are read instead of matching a long log's lines again. A line counts when it
    // starts at or after the cursor.
    const int from = textCursor().selectionEnd();
    QTextBlock block = document()->findBlock(from);
    if (block.isValid() && block.position() < from) block = block.next();
    auto nextFlagged = [](QTextBlock b) {
        while (b.isValid() && !FlagWarnings::isFlagged(b)) b = b.next();
        return b;
    };
    QTextBlock found = nextFlagged(block);
    if (!found.isValid()) found = nextFlagged(document()->begin());
    if (!found.isValid()) return;
    QTextCursor next(found);
    // The last line has no line after it: go to the end so the next call wraps.
    if (!next.movePosition(QTextCursor::NextBlock)) next.movePosition(QTextCursor::End);
    setTextCursor(next);
}

void LogWindow::openErrorUrl()
{
    if (!errorPage.isEmpty()) openUrlOrWarn(this, QUrl(errorPage));
}

void LogWindow::stopRun()
{
    if (mainwin) mainwin->stopRun();
}

void LogWindow::runBuffer()
{
    if (mainwin) mainwin->runBuffer();
}

void LogWindow::quit()
{
    if (mainwin) mainwin->quit();
}

QMenu *LogWindow::buildContextMenu(const QPoint &pos)
{
    if (!textCursor().hasSelection()) setTextCursor(cursorForPosition(pos));
    QMenu *menu = createStandardContextMenu(pos);
    menu->addSeparator();
    menu->addAction(saveAction);
    if (checkYaml()) menu->addAction(yamlAction);
    const QString url = errorUrlInLine(textCursor().block().text());
    if (!url.isEmpty()) {
        errorPage = url;
        menu->addAction(urlAction);
    }
    menu->addAction(nextAction);
    menu->addSeparator();
    menu->addAction(closeAction);
    menu->addAction(quitAction);
    return menu;
}

void LogWindow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LogWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QTextCursor cursor = textCursor();
        const QString word = wordAt(cursor.block().text(), cursor.positionInBlock());
        const auto match = engineErrorUrlPattern().match(word);
        if (match.hasMatch()) {
            errorPage = match.captured(1);
            if (!errorPage.isEmpty()) {
                openUrlOrWarn(this, QUrl(errorPage));
                return;
            }
        }
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

void LogWindow::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    layoutViewMenuBar(this, menuBar);
}

void LogWindow::closeEvent(QCloseEvent *event)
{
    if (!isMaximized() && !dockedLayout()) {
        QSettings settings;
        settings.setValue(Keys::LOGX, width());
        settings.setValue(Keys::LOGY, height());
    }
    QPlainTextEdit::closeEvent(event);
}

void LogWindow::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) reassertMonoFont(document());
}

#include "output/logwindow.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"
#include "core/viewhost.h"
#include "core/windowhelpers.h"
#include "output/flagwarnings.h"
#include "output/longblocks.h"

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
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShortcut>
#include <QSpacerItem>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>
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
} // namespace

namespace {
QTextBlock nextYamlBlock(QTextBlock block)
{
    for (; block.isValid(); block = block.next())
        if (isYamlLine(block.text())) return block;
    return {};
}
} // namespace

QStringList yamlLines(const QTextDocument *document)
{
    QStringList lines;
    for (QTextBlock block = nextYamlBlock(document->begin()); block.isValid();
         block = nextYamlBlock(block.next()))
        lines.append(block.text());
    return lines;
}

LogWindow::LogWindow(const QString &file, ViewHost *mainwin, QWidget *parent)
    : QPlainTextEdit(parent), runFile(file), mainwin(mainwin)
{
    if (!dockedLayout()) {
        resize(storedWindowSize(Keys::LOGX, Keys::LOGY, QSize(500, 320)));
    }
    document()->setDefaultFont(monoFontFromSettings());
    // Nobody edits the log: an undo record of every append would only cost time and memory.
    document()->setUndoRedoEnabled(false);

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

    // The summary box floats at the bottom centre, over the text.
    auto *grid = new QGridLayout(this);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0, 1, 3);
    grid->addWidget(frame, 1, 1);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 5);

    flagWarnings = new FlagWarnings(summary, document());
    // The engine may print a line of megabytes, possibly over many update ticks: it is
    // shown in pieces, as soon as each append is complete and before it is painted.
    connect(document(), &QTextDocument::contentsChange, this, &LogWindow::noteChange);
    connect(document(), &QTextDocument::contentsChanged, this, &LogWindow::splitLongLines);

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
    pieceBlocks.clear();
    flagWarnings->reset();
}

void LogWindow::appendEngineOutput(const QString &text)
{
    if (text.isEmpty()) return;
    moveCursor(QTextCursor::End);
    insertPlainText(text);
    moveCursor(QTextCursor::End);
}

void LogWindow::appendNote(const QString &text)
{
    appendPlainText(QLatin1Char('[') + text + QStringLiteral("]\n"));
}

void LogWindow::noteChange(int from, int charsRemoved, int charsAdded)
{
    // The highlighter reports its restyling as text removed and added again, merged
    // into the append it follows; only a change that shrinks the text (the log being
    // cleared) invalidates what was learnt about it.
    if (charsRemoved > charsAdded) {
        yamlSeen = false;
        yamlCheckedTo = 0;
        pieceBlocks.clear();
    }
    if (breakingLines || charsAdded <= 0) return;
    addedFrom = addedFrom < 0 ? from : qMin(addedFrom, from);
    addedTo = qMax(addedTo, from + charsAdded);
}

void LogWindow::splitLongLines()
{
    if (breakingLines || addedFrom < 0) return;
    const int from = std::exchange(addedFrom, -1);
    const int to = std::exchange(addedTo, -1);
    const QScopedValueRollback<bool> breaking(breakingLines, true);
    const qsizetype known = pieceBlocks.size();
    breakLongBlocks(document(), from, to, maxShownLineLength, &pieceBlocks);
    if (known > 0 && known < pieceBlocks.size() && pieceBlocks.at(known) < pieceBlocks.at(known - 1))
        std::sort(pieceBlocks.begin(), pieceBlocks.end());
}

bool LogWindow::checkYaml() const
{
    if (!yamlSeen) {
        // The log only grows between resets: lines looked at before need no second look.
        // The last line may still grow, so it is looked at again next time.
        QTextBlock from = document()->findBlock(yamlCheckedTo);
        if (!from.isValid()) from = document()->begin();
        yamlSeen = nextYamlBlock(from).isValid();
        yamlCheckedTo = document()->lastBlock().position();
    }
    return yamlSeen;
}

QString LogWindow::defaultName(const QString &suffix) const
{
    return QDir::current().absoluteFilePath(defaultFileStem(runFile) + suffix);
}

bool LogWindow::writeText(const QString &name, const QString &text)
{
    return saveFileAtomically(this, QStringLiteral("LogWindow Warning"),
                              QFileInfo(name).absoluteFilePath(), text.toUtf8());
}

QString LogWindow::logText() const
{
    QString text;
    auto piece = pieceBlocks.cbegin();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int number = block.blockNumber();
        while (piece != pieceBlocks.cend() && *piece < number) ++piece;
        const bool joined = piece != pieceBlocks.cend() && *piece == number;
        if (number > 0 && !joined) text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

bool LogWindow::saveToFile(const QString &chosen)
{
    QString text = logText();
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    return writeText(ensureFileSuffix(chosen, QStringLiteral("log")), text);
}

bool LogWindow::extractYamlToFile(const QString &chosen)
{
    QString text;
    for (const QString &line : yamlLines(document())) text += line + QLatin1Char('\n');
    return writeText(ensureFileSuffix(chosen, QStringLiteral("yaml")), text);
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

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
#include "output/shellprotocol.h"

#include <QBuffer>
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
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSpacerItem>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QUrl>

#include <memory>
#include <vector>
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

// While a run appends a few lines per tick, the range and the value change every time
// but the handle moves a pixel only now and then; a repaint of the whole bar on every
// change (whose fill the toolkit spreads over its thread pool) is paid for nothing.
// The bar repaints when what it draws changes: the handle, or an end reached or left.
// Both bars of the view are of this kind.
class OutputScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    // An append changes the range, then the value: the look is compared once both are
    // done, so that the passing state in between (the end left) costs no repaint. In a
    // short output every line moves the handle: a new range is shown a few times a
    // second, a new value (the user's, or the view following) at once.
    void sliderChange(SliderChange change) override
    {
        if (!drawn.valid || (change != SliderRangeChange && change != SliderValueChange)) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (change == SliderRangeChange) {
            if (grownCheck == 0) grownCheck = startTimer(100);
            return;
        }
        if (checkQueued) return;
        checkQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this]() {
                checkQueued = false;
                repaintIfChanged();
            },
            Qt::QueuedConnection);
    }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != grownCheck) {
            QScrollBar::timerEvent(event);
            return;
        }
        killTimer(std::exchange(grownCheck, 0));
        repaintIfChanged();
    }
    void paintEvent(QPaintEvent *event) override
    {
        drawn = shown();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        bool valid = false;
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look &o) const
        {
            return valid == o.valid && handle == o.handle && atStart == o.atStart
                && atEnd == o.atEnd;
        }
    };
    Look shown() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {true,
                style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }
    void repaintIfChanged()
    {
        if (!(shown() == drawn)) update();
    }
    Look drawn;
    bool checkQueued = false;
    int grownCheck = 0;
};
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
    connect(verticalScrollBar(), SIGNAL(actionTriggered(int)), this,
            SLOT(_q_verticalScrollbarActionTriggered(int)));
    setHorizontalScrollBar(new OutputScrollBar(Qt::Horizontal, this));
    // The scroll area lays out its bars again after each change of a range, which raises
    // both bars in turn and so repaints both whole whenever both are shown; an append
    // changes the vertical range every time. Only a range that starts or stops scrolling
    // changes that layout.
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()}) {
        if (!disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars())))
            continue;
        connect(bar, &QScrollBar::rangeChanged, this,
                [this, scrolls = bar->minimum() < bar->maximum()](int min, int max) mutable {
                    if ((min < max) == scrolls) return;
                    scrolls = min < max;
                    QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars",
                                              Qt::QueuedConnection);
                });
    }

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
    delete std::exchange(oldSpool, nullptr);
    oldSpoolLines = 0;
    spoolLines = 0;
    if (spoolFile && spoolFile->isOpen() && !spoolBroken) {
        spoolBroken = !spoolFile->resize(0) || !spoolFile->seek(0);
    }
    unspooled.clear();
    cutLines = 0;
    cutBytes = 0;
    anyOutput = false;
    newlines = 0;
    openLine.clear();
    yamlSeen = false;
    trimmedLines = 0;
    pendingHigh.clear();
    limiter.reset();
}

void LogWindow::spool(const QString &more)
{
    if (!spoolBroken && !spoolFile) {
        spoolFile = new QTemporaryFile(scratchTemplate(Scratch::SPOOL), this);
        spoolBroken = !spoolFile->open();
    }
    if (!spoolBroken) {
        const QByteArray bytes = more.toUtf8();
        // A file that holds half the cap is closed at a line end, or anywhere once it
        // holds the whole cap without one (the text is whole characters).
        qsizetype split = bytes.size();
        if (spoolFile->pos() + bytes.size() >= spoolLimit / 2) {
            const qsizetype nl = bytes.lastIndexOf('\n');
            if (nl >= 0) split = nl + 1;
        }
        auto put = [this](const char *data, qsizetype size) {
            if (size == 0) return true;
            if (spoolFile->write(data, size) != size) return false;
            spoolLines += QByteArrayView(data, size).count('\n');
            return true;
        };
        bool written = put(bytes.constData(), split);
        if (written && spoolFile->pos() >= spoolLimit / 2 &&
            ((split > 0 && bytes.at(split - 1) == '\n') || spoolFile->pos() >= spoolLimit))
            written = rotateSpool();
        written = written && put(bytes.constData() + split, bytes.size() - split);
        if (written) {
            if (oldSpool && oldSpool->size() + spoolFile->pos() > spoolLimit) dropOldSpool();
            return;
        }
        // A full disk: from here on the text is kept in memory, after what was spooled.
        spoolBroken = true;
        QByteArray kept;
        for (QTemporaryFile *file : {oldSpool, spoolFile}) {
            if (!file) continue;
            file->flush();
            file->seek(0);
            kept += file->readAll();
        }
        dropOldSpool();
        unspooled = QString::fromUtf8(kept);
        trimUnspooled();
        return;
    }
    unspooled += more;
    trimUnspooled();
}

// Starts a new spool file; the current one becomes the older, and the older one goes.
bool LogWindow::rotateSpool()
{
    if (!spoolFile->flush()) return false;
    auto *next = new QTemporaryFile(scratchTemplate(Scratch::SPOOL), this);
    if (!next->open()) {
        delete next;
        return false;
    }
    dropOldSpool();
    oldSpool = std::exchange(spoolFile, next);
    oldSpoolLines = std::exchange(spoolLines, 0);
    return true;
}

void LogWindow::dropOldSpool()
{
    if (!oldSpool) return;
    if (!spoolBroken) {
        cutLines += oldSpoolLines;
        cutBytes += oldSpool->size();
    }
    delete oldSpool;
    oldSpool = nullptr;
    oldSpoolLines = 0;
}

void LogWindow::trimUnspooled()
{
    // A character is counted as two bytes, about what it takes in the spool.
    const qsizetype limit = qsizetype(spoolLimit / 2);
    if (unspooled.size() <= limit) return;
    qsizetype cut = unspooled.size() - limit / 2;
    const qsizetype nl = unspooled.indexOf(u'\n', cut);
    if (nl >= 0) cut = nl + 1;
    else if (unspooled.at(cut).isLowSurrogate()) ++cut;
    const QStringView dropped = QStringView(unspooled).left(cut);
    cutLines += dropped.count(u'\n');
    cutBytes += dropped.toUtf8().size();
    unspooled.remove(0, cut);
}

QString LogWindow::cutNote() const
{
    if (cutBytes == 0) return QString();
    return QStringLiteral("[output cut here: the first %1 lines (%2 bytes) of the output were dropped to keep "
                          "the saved output under %3 MiB]\n")
        .arg(cutLines)
        .arg(cutBytes)
        .arg(double(spoolLimit) / (1 << 20), 0, 'g', 4);
}

void LogWindow::scanLines(QStringView added)
{
    qsizetype at = 0;
    for (;;) {
        const qsizetype nl = added.indexOf(u'\n', at);
        if (nl < 0) break;
        ++newlines;
        if (!yamlSeen) {
            if (openLine.isEmpty())
                yamlSeen = isYamlLine(added.mid(at, nl - at).toString());
            else
                yamlSeen = isYamlLine(openLine + added.mid(at, nl - at).toString());
        }
        openLine.clear();
        at = nl + 1;
    }
    // The last line stays open until its line feed comes; its head is enough to tell
    // a YAML line, and a megabyte line is none.
    if (at < added.size() && openLine.size() < 65536) openLine += added.mid(at);
}

void LogWindow::appendEngineOutput(const QString &piece)
{
    // The first half of a surrogate pair waits for its second half, so that neither
    // the spool nor the view ever holds half a character.
    QString more = pendingHigh.isEmpty() ? piece : std::exchange(pendingHigh, QString()) + piece;
    if (!more.isEmpty() && more.back().isHighSurrogate()) {
        pendingHigh = more.back();
        more.chop(1);
    }
    if (more.isEmpty()) return;
    spool(more);
    anyOutput = true;
    scanLines(more);

    QString shown = limiter.filter(more);
    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // Lines that would leave the view within this append are counted, not laid out.
    qsizetype start = lastLinesStart(shown, maxLines);
    if (shown.size() - start > maxChars) {
        const qsizetype nl = shown.indexOf(u'\n', shown.size() - maxChars);
        if (nl >= 0) start = nl + 1;
    }
    if (start > 0) {
        int flagged = 0;
        QStringView head = QStringView(shown).left(start - 1);
        const qsizetype firstEnd = head.indexOf(u'\n');
        const QString firstLine = cursor.block().text() + head.left(firstEnd < 0 ? head.size() : firstEnd).toString();
        const bool lastWasFlagged = FlagWarnings::isFlagged(cursor.block());
        for (qsizetype at = 0; at <= head.size();) {
            qsizetype nl = head.indexOf(u'\n', at);
            if (nl < 0) nl = head.size();
            const QStringView line = at == 0 ? QStringView(firstLine) : head.mid(at, nl - at);
            if (FlagWarnings::isWarningLine(line)) ++flagged;
            at = nl + 1;
        }
        if (lastWasFlagged) --flagged;
        flagWarnings->countUnshown(flagged);
        trimmedLines += doc->blockCount() - (trimmedLines > 0 ? 1 : 0) - 1 + head.count(u'\n') + 1;
        doc->clear();
        cursor = QTextCursor(doc);
        shown.remove(0, start);
        cursor.insertText(QStringLiteral("[%1 earlier lines are not shown here; Save Log to File writes the whole output]\n")
                              .arg(trimmedLines));
    }
    QTextBlock block = doc->lastBlock();
    cursor.insertText(shown);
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
    const QRect cursor = cursorRect();
    const QRect shown = viewport()->rect();
    if (cursor.top() >= shown.top() && cursor.bottom() <= shown.bottom()) return;
    if (centerOnScroll())
        centerCursor();
    else
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogWindow::appendNote(const QString &text)
{
    const QString note = QLatin1Char('[') + text + QStringLiteral("]\n");
    appendEngineOutput(anyOutput ? QLatin1Char('\n') + note : note);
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
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(doc->findBlockByNumber(noteBlocks).position());
    cursor.setPosition(doc->findBlockByNumber(noteBlocks + excess).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    trimmedLines += excess;
    const QString note =
        QStringLiteral("[%1 earlier lines are not shown here; Save Log to File writes the whole output]")
            .arg(trimmedLines);
    cursor.setPosition(0);
    if (noteBlocks == 0) {
        cursor.insertText(note + QLatin1Char('\n'));
    } else {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(note);
    }
    cursor.endEditBlock();
}

bool LogWindow::checkYaml() const
{
    return yamlSeen || isYamlLine(openLine);
}

QString LogWindow::defaultName(const QString &suffix) const
{
    return QDir::current().absoluteFilePath(defaultFileStem(runFile) + suffix);
}

QString LogWindow::fullText() const
{
    if (spoolBroken || !spoolFile) return cutNote() + unspooled;
    QByteArray kept;
    for (QTemporaryFile *file : {oldSpool, spoolFile}) {
        if (!file) continue;
        file->flush();
        QFile in(file->fileName());
        if (!in.open(QIODevice::ReadOnly)) return QString();
        kept += in.readAll();
    }
    return cutNote() + QString::fromUtf8(kept);
}

// Writes the whole output, or only its YAML lines, from the spool to the file, a
// block at a time: a long run's output need not fit in memory twice.
bool LogWindow::writeSpooled(const QString &name, bool yamlOnly)
{
    auto write = [&](QIODevice &out) -> QString {
        std::vector<std::unique_ptr<QIODevice>> inputs;
        if (!spoolBroken && spoolFile) {
            for (QTemporaryFile *spooled : {oldSpool, spoolFile}) {
                if (!spooled) continue;
                spooled->flush();
                auto file = std::make_unique<QFile>(spooled->fileName());
                if (!file->open(QIODevice::ReadOnly))
                    return QStringLiteral("Cannot read the output kept for saving: ") + file->errorString();
                inputs.push_back(std::move(file));
            }
        } else {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(unspooled.toUtf8());
            buffer->open(QIODevice::ReadOnly);
            inputs.push_back(std::move(buffer));
        }
        bool endsWithNewline = true;
        auto put = [&](const QByteArray &bytes) {
            if (bytes.isEmpty()) return true;
            endsWithNewline = bytes.endsWith('\n');
            return out.write(bytes) == bytes.size();
        };
        if (!yamlOnly && !put(cutNote().toUtf8())) return out.errorString();
        // A line may go on from one spool file into the next.
        QByteArray line;
        for (const auto &in : inputs) {
            while (!in->atEnd()) {
                if (!yamlOnly) {
                    if (!put(in->read(1 << 20))) return out.errorString();
                    continue;
                }
                line += in->readLine();
                if (!line.endsWith('\n') && in->atEnd()) break;
                if (line.endsWith('\n')) line.chop(1);
                if (isYamlLine(QString::fromUtf8(line)) && !put(line + '\n')) return out.errorString();
                line.clear();
            }
        }
        if (!line.isEmpty() && isYamlLine(QString::fromUtf8(line)) && !put(line + '\n')) return out.errorString();
        // The saved log always ends with a line end.
        if (!yamlOnly && !endsWithNewline && !put(QByteArrayLiteral("\n"))) return out.errorString();
        return QString();
    };
    return saveFileAtomically(this, QStringLiteral("LogWindow Warning"), QFileInfo(name).absoluteFilePath(),
                              write);
}

bool LogWindow::saveToFile(const QString &chosen)
{
    return writeSpooled(ensureFileSuffix(chosen, QStringLiteral("log")), false);
}

bool LogWindow::extractYamlToFile(const QString &chosen)
{
    return writeSpooled(ensureFileSuffix(chosen, QStringLiteral("yaml")), true);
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

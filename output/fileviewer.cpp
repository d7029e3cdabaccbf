/*
 * Shows one file read-only in a plain-text view that has its own File menu. The constructor reads
 * the text through readViewerText under a busy dialog that can cancel the read, then shortens long
 * lines. It hands the text to appendPiece, which inserts it in pieces ending where
 * wholeLinePieceEnd says, rescheduling itself from the event loop until all of it is in, then
 * emitting loaded. Quit and stop forward to the host window when there is one.
 */
#include "output/fileviewer.h"

#include "core/appfonts.h"
#include "core/constants.h"
#include "core/messages.h"
#include "core/shortcutregistry.h"
#include "core/userfile.h"
#include "core/viewchrome.h"
#include "core/viewhost.h"
#include "output/longlines.h"

#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>


FileViewer::FileViewer(const QString &file, ViewHost *mainwin, const QString &title,
                       QWidget *parent)
    : QPlainTextEdit(parent), menuBar(new QMenuBar(this)), fileName(file), mainwin(mainwin)
{
    auto *fileMenu = new QMenu(QStringLiteral("&File"), menuBar);
    fileMenu->setObjectName(Cfg::VIEW_FILE_MENU);
    auto *closeAct = fileMenu->addAction(QIcon(QStringLiteral(":/icons/window-close.svg")),
                                         QStringLiteral("&Close"));
    connect(closeAct, &QAction::triggered, this, &QWidget::close);
    scopeShortcut(this, closeAct, QKeySequence(Qt::CTRL | Qt::Key_W));
    auto *quitAct = fileMenu->addAction(QIcon(QStringLiteral(":/icons/application-exit.svg")),
                                        QStringLiteral("&Quit"));
    connect(quitAct, &QAction::triggered, this, &FileViewer::quit);
    scopeShortcut(this, quitAct, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Without a host, Quit would do nothing, so it is hidden.
    if (!mainwin) quitAct->setVisible(false);
    // When installViewMenuBar returns true, a top margin of the bar's height keeps the text from
    // being drawn under the bar.
    if (installViewMenuBar(menuBar, fileMenu, mainwin ? mainwin->sharedMenus() : QList<QMenu *>()))
        setViewportMargins(0, menuBar->sizeHint().height(), 0, 0);

    auto *stop = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Slash), this);
    // This context lets Ctrl+/ fire only while this viewer or one of its children has focus.
    stop->setContext(Qt::WidgetWithChildrenShortcut);
    connect(stop, &QShortcut::activated, this, &FileViewer::stopRun);

    // A decompressor that takes long gets a busy dialog from which it can be cancelled.
    QString text;
    {
        // The dialog lives only in this block, so it is destroyed before the text is laid out.
        DelayedBusyDialog busy(QStringLiteral("Decompressing %1 ...").arg(fileName),
                               QStringLiteral("VARNOK-GUI - Viewer"), Qt::ApplicationModal);
        // The lambda lets the reader poll the dialog and stop when the user cancels.
        text = readViewerText(fileName, 30000, [&busy] { return busy.cancelRequested(); });
    }
    document()->setDefaultFont(monoFontFromSettings());
    // Nothing here is ever undone; the history would only double the memory.
    document()->setUndoRedoEnabled(false);
    // pendingText holds the whole text until appendPiece has inserted its last piece; isLoading
    // compares against it.
    pendingText = shortenLongLines(text);
    // The first piece goes in now; any further pieces come from the event loop.
    appendPiece();
    // Later pieces are inserted through their own cursor, so the view stays at the top.
    moveCursor(QTextCursor::Start);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);

    setViewChrome(this, QSize(800, 500));
    setWindowTitle(title.isEmpty() ? QStringLiteral("VARNOK-GUI - Viewer - ") + fileName : title);
    applyWindowFlags(this);
}

void FileViewer::appendPiece()
{
    const qsizetype end = wholeLinePieceEnd(pendingText, loadAt, SHOW_PIECE);
    if (loadAt == 0) {
        setPlainText(end == pendingText.size() ? pendingText : pendingText.first(end));
    } else {
        // A separate cursor appends without moving the view's cursor or its scroll position.
        QTextCursor tail(document());
        tail.movePosition(QTextCursor::End);
        tail.insertText(pendingText.sliced(loadAt, end - loadAt));
    }
    loadAt = end;
    if (loadAt < pendingText.size()) {
        // A zero timer lets the window paint and take input between pieces. Because the timer is
        // bound to this, it does not fire after the viewer is destroyed.
        QTimer::singleShot(0, this, &FileViewer::appendPiece);
        return;
    }
    // Frees the buffer. With loadAt and the size both 0, isLoading is false from now on.
    pendingText = QString();
    loadAt = 0;
    emit loaded();
}

void FileViewer::quit()
{
    if (mainwin) mainwin->quit();
}

void FileViewer::stopRun()
{
    if (mainwin) mainwin->stopRun();
}

void FileViewer::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // The menu bar is not in a layout, so it is placed again for the new width.
    layoutViewMenuBar(this, menuBar);
}

void FileViewer::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // A font change, for example from the style, would replace the document's monospace font; it
    // is set again.
    if (event->type() == QEvent::FontChange) reassertMonoFont(document());
}

/*
 * A line edit whose Tab key completes the last word of a shell command line. `WordCompleter`
 * matches only the text after `wordStart()` and puts the earlier part back in front of the match.
 * `event()` sends Tab, Backtab and Enter to `completeWord()` or to the popup. `completeWord()`
 * either steps through an open popup or starts a completion, emitting `completing` first.
 */
#include "shellprompt.h"

#include "output/shellprotocol.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

QStringList WordCompleter::splitPath(const QString &path) const
{
    // For "ls -l do", `wordStart` is 6, so only "do" is matched.
    return {path.mid(wordStart(path))};
}

QString WordCompleter::pathFromIndex(const QModelIndex &index) const
{
    const QString prefix = completionPrefix();
    // With the prefix "ls -l do" and the match "docs", the line becomes "ls -l docs".
    return prefix.left(wordStart(prefix)) + QCompleter::pathFromIndex(index);
}

bool ShellPrompt::event(QEvent *e)
{
    if (e->type() != QEvent::KeyPress) return QLineEdit::event(e);
    auto *key = static_cast<QKeyEvent *>(e);
    QCompleter *c = completer();
    if (c && c->popup() && c->popup()->isVisible()) {
        if (key->key() == Qt::Key_Backtab) {
            completeWord(-1);
            e->accept();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const bool selected = c->popup()->selectionModel() &&
                                  c->popup()->selectionModel()->hasSelection();
            // With an entry selected, Enter only closes the popup and is not passed on, so the
            // line is not submitted. With nothing selected, the key reaches QLineEdit as usual.
            c->popup()->hide();
            if (!selected) QLineEdit::event(e);
            e->accept();
            return true;
        }
    }
    // Tab never leaves the prompt, completer or not.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
        completeWord(+1);
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void ShellPrompt::completeWord(int step)
{
    QCompleter *c = completer();
    if (!c || isReadOnly()) return;
    QAbstractItemView *popup = c->popup();
    if (popup && popup->isVisible()) {
        const int n = c->completionModel()->rowCount();
        if (n <= 0) return;
        // Without a selection, Tab starts at the first row and Backtab at the last.
        int target = step < 0 ? n - 1 : 0;
        const QModelIndex current = popup->currentIndex();
        if (current.isValid() && current.row() >= 0 && popup->selectionModel() &&
            popup->selectionModel()->hasSelection())
            target = ((current.row() + step) % n + n) % n;
        popup->setCurrentIndex(c->completionModel()->index(target, 0));
        return;
    }
    const QString line = text();
    if (line.isEmpty()) return;
    // Emitted before the prefix is set, so a slot connected directly can swap the model before the
    // matches are counted.
    Q_EMIT completing(line);
    c->setCompletionPrefix(line);
    const int count = c->completionCount();
    // A single match replaces the line at once, through `pathFromIndex`. No match leaves the line
    // as it is.
    if (count == 1) {
        c->setCurrentRow(0);
        setText(c->currentCompletion());
    } else if (count > 1) {
        c->complete();
    }
}

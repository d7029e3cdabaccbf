/*
 * Answers modal dialogs by polling. Every 10 ms a timer looks at the active modal widget, records
 * its class, title and message texts in `seen`, and then either lets the hook handle it or answers
 * it by its type. The file-dialog helpers plug into that hook, so a file dialog that does not yet
 * show the wanted path is simply tried again at the next poll.
 */
#include "testsupport_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace vgtest {

AutoAnswer::AutoAnswer(QMessageBox::StandardButton button, bool acceptDialogs)
    : m_button(button), m_accept(acceptDialogs)
{
    connect(&m_timer, &QTimer::timeout, this, &AutoAnswer::poll);
    // The dialog is recorded on every poll while it stays visible, so a dialog the hook leaves
    // open can appear in `seen` many times.
    m_timer.start(10);
}

AutoAnswer::~AutoAnswer() = default;

bool AutoAnswer::sawText(const QString &part) const
{
    for (const auto &s : seen)
        if (s.text.contains(part) || s.informative.contains(part) || s.title.contains(part))
            return true;
    return false;
}

void AutoAnswer::poll()
{
    QWidget *w = QApplication::activeModalWidget();
    // With no visible modal widget, nothing is recorded or answered.
    if (!w || !w->isVisible()) return;
    SeenDialog d;
    d.className = QString::fromLatin1(w->metaObject()->className());
    d.title = w->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        d.text = box->text();
        d.informative = box->informativeText();
    }
    seen.append(d);
    // Recording happens before the hook, so dialogs the hook handles itself still count in `seen`.
    if (m_hook && m_hook(w)) return;
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        // Fallback order: the asked-for button, then the default button, then the escape button,
        // then the first button; a box without buttons is ended with done(0).
        QAbstractButton *b = box->button(m_button);
        if (!b) b = box->defaultButton();
        if (!b) b = box->escapeButton();
        if (!b && !box->buttons().isEmpty()) b = box->buttons().first();
        if (b)
            b->click();
        else
            box->done(0);
        return;
    }
    if (auto *dlg = qobject_cast<QDialog *>(w)) {
        if (m_accept)
            dlg->accept();
        else
            dlg->reject();
        return;
    }
    w->close();
}

bool fillAndAcceptFileDialog(QWidget *widget, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(widget);
    if (!dialog) return false;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    dialog->selectFile(wanted);
    // selectFile may not take while the dialog is still loading its folder, so the second try
    // types the name into the dialog's own file-name field.
    if (dialog->selectedFiles().value(0) != wanted) {
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            edit->setText(QFileInfo(wanted).fileName());
            // A folder the dialog cannot show (one that does not exist) takes the whole path.
            if (dialog->selectedFiles().value(0) != wanted) edit->setText(wanted);
        }
    }
    if (dialog->selectedFiles().value(0) != wanted) return false;
    static_cast<QDialog *>(dialog)->accept();
    return true;
}

void answerFileDialog(AutoAnswer &answer, const QString &path)
{
    // The counter is shared by every copy of the lambda, so tries add up across polls: at 10 ms
    // per poll, 1000 tries come to about ten seconds before the dialog is rejected.
    auto attempts = std::make_shared<int>(0);
    answer.setHook([path, attempts](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) return false;
        if (path.isEmpty())
            dialog->reject();
        else if (!fillAndAcceptFileDialog(dialog, path) && ++*attempts > 1000)
            dialog->reject();
        return true;
    });
}

} // namespace vgtest

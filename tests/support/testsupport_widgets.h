// Test helpers that need widgets: automatic answers to modal dialogs and file dialogs.
#pragma once

#include "testsupport_gui.h"

#include <QDialogButtonBox>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace vgtest {

// A seen modal box or dialog.
struct SeenDialog {
    QString className;
    QString title;
    QString text;
    QString informative;
};

// Answers every modal dialog that opens while it exists. A message box is answered
// with `button` when it has it, else with its default/escape button; another dialog
// is accepted or rejected per `acceptDialogs`. An optional hook sees each dialog first
// and may handle it itself (return true).
class AutoAnswer : public QObject
{
    Q_OBJECT
public:
    explicit AutoAnswer(QMessageBox::StandardButton button = QMessageBox::Ok,
                        bool acceptDialogs = true);
    ~AutoAnswer() override;
    void setButton(QMessageBox::StandardButton b) { m_button = b; }
    void setAcceptDialogs(bool accept) { m_accept = accept; }
    void setHook(std::function<bool(QWidget *)> hook) { m_hook = std::move(hook); }
    QList<SeenDialog> seen;
    int count() const { return seen.size(); }
    bool sawText(const QString &part) const;

private:
    void poll();
    QTimer m_timer;
    QMessageBox::StandardButton m_button;
    bool m_accept;
    std::function<bool(QWidget *)> m_hook;
};

// One answer to a file dialog: puts `path` in and accepts once the dialog shows it. A
// dialog still reading its folder may put its own proposal back after the first
// try, so false means "not yet": call again at the next poll.
bool fillAndAcceptFileDialog(QWidget *dialog, const QString &path);
// Answers every file dialog with `path` that way (and rejects a dialog that does not
// take the name within ten seconds, so the test fails instead of hanging); an empty
// `path` cancels every file dialog. Other dialogs get the default answers.
void answerFileDialog(AutoAnswer &answer, const QString &path);

} // namespace vgtest

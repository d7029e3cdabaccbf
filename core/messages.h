// Message boxes and the standard questions, all with the same look: an icon
// picture from the resources, the application icon and standard buttons with icons.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QWidget;
class QMessageBox;
class QDialog;
class QDialogButtonBox;
class QProgressDialog;

// Modal boxes with an Ok button; a non-empty informative text is shown as one
// rich-text paragraph.
void information(QWidget *parent, const QString &title, const QString &text,
                 const QString &informative = QString());
void warning(QWidget *parent, const QString &title, const QString &text,
             const QString &informative = QString());
void critical(QWidget *parent, const QString &title, const QString &text,
              const QString &informative = QString());

// Prepares a caller-built box: icon picture, application window icon, Ok button, styled.
void setDialogIcons(QMessageBox &box, const QString &iconPath);
// A question in the look of `window`: its icon and font, and `picture` (a resource
// path) at 64 x 64.
void prepareQuestionBox(QMessageBox &box, QWidget *window, const QString &picture);
// Puts the standard icons on the standard buttons the box has.
void styleMessageBoxButtons(QMessageBox &box);
void styleDialogButtons(QDialogButtonBox *box);
// Styled Ok and Cancel buttons that accept and reject `dialog`; the caller places them.
QDialogButtonBox *okCancelButtons(QDialog *dialog);

// The texts of a box in the look of its window (see prepareQuestionBox); empty
// informative and detailed texts are left out.
struct WindowBoxText {
    QString title;
    QString text;
    QString informative;
    QString detailed;                                        // behind the box's details button
    QString picture = QStringLiteral(":/icons/warning.svg"); // beside the text
};
// A Yes/No question in the look of `window`: No is the default unless `defaultYes`,
// Escape answers No. True only for Yes.
bool askYesNo(QWidget *window, const WindowBoxText &box, bool defaultYes = false);
// The same look with one Ok button.
void tellInWindowLook(QWidget *window, const WindowBoxText &box);

// "Open it anyway?" for a file that does not look like a `kind` file; true only for Yes.
bool confirmUnexpectedFile(QWidget *parent, const QString &path, const QString &kind);
// Yes, No or Cancel (a QMessageBox::StandardButton value).
int showUnsavedChangesDialog(QWidget *parent, const QString &name, const QString &informative);

// "A run is active": Ok to stop it and go on with `informative`, Cancel to keep it.
// True only for Ok.
bool confirmStopRun(QWidget *parent, const QString &informative);

// For an outside program that reports no progress: a busy dialog with Cancel that
// shows once the wait has lasted a second. Call cancelRequested() while waiting; it
// lets events through once the dialog shows and says whether Cancel was pressed.
class DelayedBusyDialog
{
public:
    DelayedBusyDialog(const QString &label, const QString &title, Qt::WindowModality modality,
                      QWidget *parent = nullptr);
    ~DelayedBusyDialog();
    DelayedBusyDialog(const DelayedBusyDialog &) = delete;
    DelayedBusyDialog &operator=(const DelayedBusyDialog &) = delete;
    bool cancelRequested();

private:
    QString label, title;
    Qt::WindowModality modality;
    QWidget *parent;
    QElapsedTimer waiting;
    std::unique_ptr<QProgressDialog> dialog;
};

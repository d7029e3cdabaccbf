/*
 * Builds every message box through shared helpers. showMessage backs the three Ok boxes,
 * prepareQuestion gives questions the help picture and the parent's icon and font, and
 * prepareWindowBox fills a WindowBoxText into a box in a window's look. BUTTON_ICONS puts icons
 * only on the standard buttons a box already has, so buttons are set before styling.
 * DelayedBusyDialog creates its progress dialog on the first poll after one second.
 */
#include "core/messages.h"

#include "core/constants.h"
#include "core/viewchrome.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>

namespace {

// One row of the button-to-icon table, with the icon given as a resource path.
struct ButtonIcon {
    QMessageBox::StandardButton button;
    const char *icon;
};

// Ok and Yes share one icon; the standard-button values of QMessageBox and
// QDialogButtonBox coincide, so one table serves both.
const ButtonIcon BUTTON_ICONS[] = {
    {QMessageBox::Ok, ":/icons/dialog-ok.svg"},
    {QMessageBox::Yes, ":/icons/dialog-ok.svg"},
    {QMessageBox::No, ":/icons/dialog-no.svg"},
    {QMessageBox::Cancel, ":/icons/dialog-cancel.svg"},
    {QMessageBox::Close, ":/icons/window-close.svg"},
};

void setIconPixmap(QMessageBox &box, const QString &iconPath)
{
    // The size comes from the style's message-box icon metric and is rendered at the box's device
    // pixel ratio, so the picture stays sharp on high-density screens.
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    box.setIconPixmap(QIcon(iconPath).pixmap(QSize(size, size), box.devicePixelRatio(),
                                             QIcon::Normal, QIcon::Off));
}

void showMessage(QWidget *parent, const QString &title, const QString &text,
                 const QString &informative, const QString &iconPath)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    if (!informative.isEmpty()) box.setInformativeText(QString("<p>%1</p>").arg(informative));
    // setDialogIcons also adds and styles the Ok button, so showMessage sets no buttons of its
    // own.
    setDialogIcons(box, iconPath);
    box.exec();
}

// The questions take the parent's icon and font so that they look part of that window.
void prepareQuestion(QMessageBox &box, QWidget *parent, const QString &title)
{
    box.setWindowTitle(title);
    // Without a parent, the box gets an empty window icon and keeps its own font.
    box.setWindowIcon(parent ? parent->windowIcon() : QIcon());
    setIconPixmap(box, ":/icons/system-help.svg");
    if (parent) box.setFont(parent->font());
}

// A box for askYesNo and tellInWindowLook, before its buttons.
void prepareWindowBox(QMessageBox &box, QWidget *window, const WindowBoxText &texts)
{
    box.setWindowTitle(texts.title);
    box.setText(texts.text);
    if (!texts.informative.isEmpty()) box.setInformativeText(texts.informative);
    if (!texts.detailed.isEmpty()) box.setDetailedText(texts.detailed);
    // prepareQuestionBox reads the window's icon and font without a check, so askYesNo and
    // tellInWindowLook need a non-null window.
    prepareQuestionBox(box, window, texts.picture);
}

} // namespace

void information(QWidget *parent, const QString &title, const QString &text,
                 const QString &informative)
{
    showMessage(parent, title, text, informative, ":/icons/help-tutorial.svg");
}

void warning(QWidget *parent, const QString &title, const QString &text,
             const QString &informative)
{
    showMessage(parent, title, text, informative, ":/icons/warning.svg");
}

void critical(QWidget *parent, const QString &title, const QString &text,
              const QString &informative)
{
    showMessage(parent, title, text, informative, ":/icons/process-stop.svg");
}

void setDialogIcons(QMessageBox &box, const QString &iconPath)
{
    setIconPixmap(box, iconPath);
    setProgramIcon(&box);
    // Ok is set before styling, because styleMessageBoxButtons reaches only the buttons the box
    // already has.
    box.setStandardButtons(QMessageBox::Ok);
    styleMessageBoxButtons(box);
}

void styleMessageBoxButtons(QMessageBox &box)
{
    // box.button gives null for a button the box lacks, and that row is skipped. A Yes/No box gets
    // two icons, the one for Yes being Ok's.
    for (const auto &row : BUTTON_ICONS)
        if (QAbstractButton *button = box.button(row.button)) button->setIcon(QIcon(row.icon));
}

void styleDialogButtons(QDialogButtonBox *box)
{
    if (!box) return;
    for (const auto &row : BUTTON_ICONS) {
        const auto which = static_cast<QDialogButtonBox::StandardButton>(row.button);
        if (QPushButton *button = box->button(which)) button->setIcon(QIcon(row.icon));
    }
}

QDialogButtonBox *okCancelButtons(QDialog *dialog)
{
    // The button box is a child of the dialog, which deletes it; the caller only places it in a
    // layout.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    styleDialogButtons(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

bool confirmUnexpectedFile(QWidget *parent, const QString &path, const QString &kind)
{
    QMessageBox box(parent);
    prepareQuestion(box, parent, "Unexpected File Type");
    // One multi-argument substitution: a per-cent sign in the file name stays as it is.
    box.setText(QString("\"%1\" does not look like a %2 file.")
                    .arg(QFileInfo(path).fileName(), kind));
    box.setInformativeText("Do you want to open it anyway?");
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    styleMessageBoxButtons(box);
    // Default and Escape are both No, so Enter or Escape declines unless Yes is clicked.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void prepareQuestionBox(QMessageBox &box, QWidget *window, const QString &picture)
{
    box.setWindowIcon(window->windowIcon());
    // A fixed 64 x 64 picture, unlike the style-sized one from setIconPixmap.
    box.setIconPixmap(QIcon(picture).pixmap(QSize(64, 64), box.devicePixelRatio()));
    box.setFont(window->font());
}

bool askYesNo(QWidget *window, const WindowBoxText &texts, bool defaultYes)
{
    QMessageBox box(window);
    prepareWindowBox(box, window, texts);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    styleMessageBoxButtons(box);
    return box.exec() == QMessageBox::Yes;
}

void tellInWindowLook(QWidget *window, const WindowBoxText &texts)
{
    QMessageBox box(window);
    prepareWindowBox(box, window, texts);
    box.setStandardButtons(QMessageBox::Ok);
    styleMessageBoxButtons(box);
    box.exec();
}

int showUnsavedChangesDialog(QWidget *parent, const QString &name, const QString &informative)
{
    QMessageBox box(parent);
    prepareQuestion(box, parent, "Unsaved Changes");
    box.setText("The buffer " + name + " has changes");
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    styleMessageBoxButtons(box);
    // The result is exec's StandardButton value. No escape button is set, and with Cancel present
    // Qt makes Escape answer Cancel.
    return box.exec();
}

bool confirmStopRun(QWidget *parent, const QString &informative)
{
    QMessageBox box(parent);
    prepareQuestion(box, parent, "VARNOK Run Active");
    box.setText("VARNOK is still running");
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Stopping loses the run: it must be chosen, never the default.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    styleMessageBoxButtons(box);
    return box.exec() == QMessageBox::Ok;
}

DelayedBusyDialog::DelayedBusyDialog(const QString &label, const QString &title,
                                     Qt::WindowModality modality, QWidget *parent)
    : label(label), title(title), modality(modality), parent(parent)
{
    // Started at construction, so the one-second delay counts from the moment the wait begins.
    waiting.start();
}

DelayedBusyDialog::~DelayedBusyDialog() = default;

bool DelayedBusyDialog::cancelRequested()
{
    // Example: polls at 400 ms and 900 ms return false and show nothing, and the first poll at
    // 1000 ms or later creates the dialog. A range of 0 to 0 gives a busy indicator. A minimum
    // duration of 0 shows it at once, instead of after the progress dialog's own default delay.
    if (!dialog && waiting.elapsed() >= 1000) {
        dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 0, parent);
        dialog->setWindowTitle(title);
        dialog->setWindowModality(modality);
        dialog->setMinimumDuration(0);
        dialog->show();
    }
    // Before the dialog exists no events are processed, so early polls cost almost nothing.
    if (!dialog) return false;
    // Processing events lets the dialog paint and take clicks between polls; otherwise wasCanceled
    // would never change.
    QCoreApplication::processEvents();
    return dialog->wasCanceled();
}

/*
 * Lays out an optional picture beside a column of bold title, status line, progress bar and Cancel
 * button. Each update shows the dialog and runs pending events, so it repaints and can handle a
 * Cancel click while the caller keeps working in its own loop.
 */
#include "tutorials/downloadprogress.h"

#include "core/messages.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

DownloadProgress::DownloadProgress(const QString &title, const QPixmap &pixmap, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle("VARNOK-GUI - Download");
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(500);

    auto *row = new QHBoxLayout(this);
    auto *picture = new QLabel;
    if (!pixmap.isNull())
        picture->setPixmap(pixmap.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(picture);

    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(QString("<b>%1</b>").arg(title)));
    statusText = new QLabel;
    // Plain text, so a file name holding markup characters is shown exactly as given.
    statusText->setTextFormat(Qt::PlainText);
    column->addWidget(statusText);
    progress = new QProgressBar;
    column->addWidget(progress);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    styleDialogButtons(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    row->addLayout(column);
}

void DownloadProgress::setBusy(const QString &text)
{
    // A range of 0 to 0 makes the bar show an indefinite busy state instead of a fraction.
    setProgress(text, 0, 0);
}

void DownloadProgress::setProgress(const QString &text, int value, int maximum)
{
    statusText->setText(text);
    progress->setRange(0, maximum);
    progress->setValue(value);
    show();
    QCoreApplication::processEvents();
}

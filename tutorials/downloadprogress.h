// Window-modal progress dialog of a batch of downloads, with a Cancel button.
// Cancel, Escape and closing reject it; the caller ends it with accept().
#pragma once

#include <QDialog>

class QLabel;
class QPixmap;
class QProgressBar;

class DownloadProgress : public QDialog
{
    Q_OBJECT

public:
    DownloadProgress(const QString &title, const QPixmap &pixmap, QWidget *parent = nullptr);

    // `text` with a busy bar.
    void setBusy(const QString &text);
    void setProgress(const QString &text, int value, int maximum);

    QLabel *statusText = nullptr;
    QProgressBar *progress = nullptr;
};

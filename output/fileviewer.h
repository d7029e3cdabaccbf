// Read-only view of one text file; compressed files are read through an outside
// decompressor chosen by the file's last suffix.
#pragma once

#include "output/viewertext.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QMenuBar;
class ViewHost;

class FileViewer : public QPlainTextEdit
{
    Q_OBJECT

public:
    FileViewer(const QString &file, ViewHost *mainwin = nullptr, const QString &title = QString(),
               QWidget *parent = nullptr);

public Q_SLOTS:
    void quit();
    void stopRun();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QMenuBar *menuBar;
    QString fileName;
    ViewHost *mainwin;
};

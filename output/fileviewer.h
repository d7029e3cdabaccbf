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

    // A large text shows its first part at once; the rest follows in pieces from the
    // event loop, so that the window appears without waiting for all of it.
    static constexpr qsizetype SHOW_PIECE = 1 << 18;
    bool isLoading() const { return loadAt < pendingText.size(); }

Q_SIGNALS:
    void loaded();

public Q_SLOTS:
    void quit();
    void stopRun();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void appendPiece();

    QMenuBar *menuBar;
    QString pendingText;
    qsizetype loadAt = 0;
    QString fileName;
    ViewHost *mainwin;
};

// Read-only view of one text file; compressed files are read through an outside
// decompressor chosen by the file's last suffix.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenuBar;
class ViewHost;

// An outside program that writes the decompressed file to its standard output.
struct Decompressor {
    QString suffix;
    QString program;
    QStringList extraArgs;
};

// The decompressor for the file's last suffix (case-sensitive), if any.
std::optional<Decompressor> decompressorFor(const QString &fileName);
// Arguments for running the decompressor on the file.
QStringList decompressorArguments(const Decompressor &dec, const QString &fileName);

// The text a viewer shows for the file: its contents, the decompressed contents,
// or an explanatory message. `timeoutMs` bounds the start of a decompressor and
// each wait for more of its output; `cancelRequested`, when given, is asked a few
// times a second while a decompressor runs and stops it by returning true.
QString readViewerText(const QString &fileName, int timeoutMs = 30000,
                       const std::function<bool()> &cancelRequested = {});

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

// The output view of a run: the engine's captured screen output with its warnings
// and errors marked, a summary box, saving and YAML export.
#pragma once

#include "output/logtext.h"
#include "output/longlines.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class FlagWarnings;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTemporaryFile;
class ViewHost;

class LogWindow : public QPlainTextEdit
{
    Q_OBJECT

public:
    LogWindow(const QString &file, ViewHost *mainwin, QWidget *parent = nullptr);
    ~LogWindow() override;

    void reset(const QString &file);
    bool checkYaml() const;

    // Appends the engine's output, which may end inside a line that the next output
    // continues. The view keeps the newest `maxLines` lines and a note line in place
    // of the older ones; the whole text goes to a private spool file, from which the
    // log is saved and the YAML data exported.
    void appendEngineOutput(const QString &text);
    // Appends a note of the program's own in brackets, "[text]", on a line of its own
    // after the output.
    void appendNote(const QString &text);
    // Moves the cursor to the end of the output, keeping the view's horizontal position.
    void followEnd();
    // Lines the view keeps; lowering it takes effect with the next append.
    void setMaxLines(int lines) { maxLines = qMax(1, lines); }
    int maxLinesShown() const { return maxLines; }
    // Lines of the whole output since the last reset, as the summary counts them.
    qint64 totalLines() const { return anyOutput ? newlines + 1 : 0; }
    // The whole output since the last reset, as saved.
    QString fullText() const;

    static constexpr int defaultMaxLines = 200000;
    // Characters the view keeps at most: long lines leave fewer lines in the view, so
    // that a flood of them costs no more memory than the cap's worth of short lines.
    static constexpr qsizetype defaultMaxChars = qsizetype(16) << 20;
    void setMaxChars(qsizetype chars) { maxChars = qMax<qsizetype>(1, chars); }
    // The kept output's cap: beyond it the oldest part is dropped, at a line start,
    // down to half of it, and a saved log starts with a note of what was cut.
    static constexpr qint64 defaultSpoolLimit = qint64(256) << 20;
    void setSpoolLimit(qint64 bytes) { spoolLimit = qMax<qint64>(1024, bytes); }
    // The note a saved log starts with once output was cut; empty before.
    QString cutNote() const;

    // Dialog-free parts of the two save commands: write to the chosen name (the
    // suffix added when it has none); a failure is reported in a warning box.
    bool saveToFile(const QString &name);
    bool extractYamlToFile(const QString &name);

    // The context menu for a click at the position (viewport coordinates); the
    // caller owns it.
    QMenu *buildContextMenu(const QPoint &pos);

    FlagWarnings *warnings() const { return flagWarnings; }
    QLabel *summaryLabel() const { return summary; }
    QString errorUrl() const { return errorPage; }

public Q_SLOTS:
    void extractYaml();
    void quit();
    void saveAs();
    void stopRun();
    void runBuffer();
    void nextWarning();
    void openErrorUrl();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString defaultName(const QString &suffix) const;
    bool writeSpooled(const QString &name, bool yamlOnly);
    void spool(const QString &more);
    bool rotateSpool();
    void dropOldSpool();
    void trimUnspooled();
    void trimTo(int lines);
    void scanLines(QStringView added);

    QString runFile;
    ViewHost *mainwin;
    QString errorPage;
    FlagWarnings *flagWarnings;
    QLabel *summary;
    QMenuBar *menuBar;
    QAction *saveAction;
    QAction *yamlAction;
    QAction *urlAction;
    QAction *nextAction;
    QAction *closeAction;
    QAction *quitAction;

    int maxLines = defaultMaxLines;
    qsizetype maxChars = defaultMaxChars;
    // The whole output: on disk in the spool, or here when the spool cannot be written.
    // The spool is two files: the older one is dropped whole once both together pass
    // the cap, so that no tick ever rewrites the kept output.
    QTemporaryFile *spoolFile = nullptr;
    QTemporaryFile *oldSpool = nullptr;
    qint64 spoolLines = 0;
    qint64 oldSpoolLines = 0;
    bool spoolBroken = false;
    QString unspooled;
    qint64 spoolLimit = defaultSpoolLimit;
    // What the cap dropped from the start of the kept output.
    qint64 cutLines = 0;
    qint64 cutBytes = 0;
    // What is known of the whole output: whether anything came, its line feeds, its
    // last (still open) line, whether a YAML line was among its lines.
    bool anyOutput = false;
    qint64 newlines = 0;
    QString openLine;
    bool yamlSeen = false;
    // Lines dropped from the top of the view; the first block is then the note.
    qint64 trimmedLines = 0;
    LongLineLimiter limiter;
    QString pendingHigh;
};

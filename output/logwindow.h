// The output view of a run: the engine's captured screen output with its warnings
// and errors marked, a summary box, saving and YAML export.
#pragma once

#include "output/logtext.h"
#include "output/longlines.h"
#include "output/outputspool.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

class FlagWarnings;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class ViewHost;

class LogWindow : public QPlainTextEdit
{
    Q_OBJECT

public:
    LogWindow(const QString &file, ViewHost *mainwin, QWidget *parent = nullptr);
    ~LogWindow() override;

    void reset(const QString &file);
    bool checkYaml() const;

    // Appends the engine's output as captured (UTF-8), which may end inside a line or a
    // character that the next output continues. The view keeps the newest `maxLines`
    // lines and a note line in place of the older ones: lines that leave the view
    // within the append are counted, never decoded. The whole output goes to the
    // spool, from which the log is saved and the YAML data exported. `followingBytes`
    // is the output that came after this and waits: when it alone fills the view, the
    // whole lines of this append would leave at once and are only counted.
    // Callers hand it a bounded part at a time (engine/outputpacing.h).
    void appendCapturedOutput(QByteArrayView utf8, qint64 followingBytes = 0);
    // appendCapturedOutput for text of whole characters (a note, or output in pieces);
    // the first half of a surrogate pair at the end waits for its second half.
    void appendEngineOutput(const QString &text);
    // Appends a note of the program's own in brackets, "[text]", on a line of its own
    // after the output.
    void appendNote(const QString &text);
    // Moves the cursor to the end of the output, keeping the view's horizontal position.
    void followEnd();
    // How a run's output is shown: read-only, unwrapped, the end centred. The main
    // window sets its output view up so; tests and benchmarks use the same set-up.
    static void setUpForRunOutput(QPlainTextEdit &view);
    // Lines the view keeps; lowering it takes effect with the next append.
    void setMaxLines(int lines) { maxLines = qMax(1, lines); }
    int maxLinesShown() const { return maxLines; }
    // Lines of the whole output since the last reset, as the summary counts them.
    qint64 totalLines() const { return spool.totalLines(); }
    // The whole output since the last reset, as saved.
    QString fullText() { return spool.fullText(); }

    static constexpr int defaultMaxLines = 200000;
    // Characters the view keeps at most: long lines leave fewer lines in the view, so
    // that a flood of them costs no more memory than the cap's worth of short lines.
    static constexpr qsizetype defaultMaxChars = qsizetype(16) << 20;
    void setMaxChars(qsizetype chars) { maxChars = qMax<qsizetype>(1, chars); }
    // The kept output's cap: beyond it the oldest part is dropped, at a line start,
    // down to half of it, and a saved log starts with a note of what was cut.
    static constexpr qint64 defaultSpoolLimit = OutputSpool::defaultLimit;
    void setSpoolLimit(qint64 bytes) { spool.setLimit(bytes); }
    // The note a saved log starts with once output was cut; empty before.
    QString cutNote() const { return spool.cutNote(); }

    // Dialog-free parts of the two save commands: write to the chosen name (the
    // suffix added when it has none); a failure is reported in a warning box, and so
    // is an export that lacks YAML data the cap dropped.
    bool saveToFile(const QString &name);
    bool extractYamlToFile(const QString &name);

    // The context menu for a click at the position (viewport coordinates); the
    // caller owns it.
    QMenu *buildContextMenu(const QPoint &pos);

    FlagWarnings *warnings() const { return flagWarnings; }
    // Whether every private slot of the toolkit that the view binds to was found.
    bool boundToToolkit() const { return toolkitBound; }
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
    // The height of every line where lines are not wrapped, else 0.
    qreal unwrappedLineHeight() const;
    void trimTo(int lines);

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
    // The whole output, its line count and YAML detection.
    OutputSpool spool;
    // Decodes what the view shows; a character may continue in the next append.
    QStringDecoder decoder{QStringDecoder::Utf8};
    // Lines dropped from the top of the view; the first block is then the note.
    qint64 trimmedLines = 0;
    LongLineLimiter limiter;
    QString pendingHigh;
    bool toolkitBound = false;
    bool heldReturn = false; // a carriage return that ended the last append
};

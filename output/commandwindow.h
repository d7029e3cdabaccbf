// The command window: the user's shell beside the editor, talking through pipes,
// with a prompt line, history, completion, aliases and files handed to the main window.
#pragma once

#include "core/viewhost.h"
#include "output/commandhistory.h"
#include "output/longlines.h"
#include "output/shelljobs.h"
#include "output/shellprotocol.h"

#include <QPointer>
#include <QStringDecoder>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QStringListModel;
class QTimer;
class ShellPrompt;
class WordCompleter;

class CommandWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CommandWindow(ViewHost *gui, QWidget *parent = nullptr);
    ~CommandWindow() override;

    // The shell to start: the "shell" setting, else $SHELL when offered, else bash, else sh.
    static QString preferredShell();
    // The POSIX-style shells found on this machine, sorted; never empty.
    static QStringList availableShells();
    // File names of the executables on the search path (scanned once).
    static QStringList pathCommands();

    void startShell();
    void sendLine(const QString &line);
    void sendWhenIdle(const QStringList &lines);
    void sendTerminalSize();
    void consume(const QString &text);
    void appendOutput(const QString &text);
    void updatePrompt();
    void openReported();
    void changeDirectory(const QString &dir);
    void updateCompleter(const QString &text);
    void refreshCompletions();
    void refreshFileNames();

    // State, for the main window and for tests.
    bool isBusy() const { return stream.busy; }
    bool isSyncing() const { return stream.syncing; }
    bool isShellRunning() const;
    QString workingDirectory() const { return stream.cwd; }
    QString shellProgram() const { return shell; }
    QString doneMarkerText() const { return doneMarker; }
    QString openMarkerText() const { return openMarker; }
    const QStringList &commandHistory() const { return history; }
    QProcess *shellProcess() const { return process; }
    QPlainTextEdit *outputView() const { return output; }
    ShellPrompt *prompt() const { return input; }
    QLabel *promptText() const { return promptLabel; }
    WordCompleter *wordCompleter() const { return completer; }
    QStringListModel *commandList() const { return commandModel; }
    QStringListModel *fileList() const { return fileModel; }

    static constexpr int maxHistory = 200;
    static constexpr int maxLines = 5000;

public Q_SLOTS:
    void submit();
    void readOutput();
    void shellFinished();
    void interrupt();
    void killCommand();
    void restartShell();
    void clearScrollback();
    void editAliases();
    void changeToInputDirectory();
    void quit();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void createMenuBar();
    void stopShell();
    void onDone();
    void queueOutput(const QString &text);
    void flushOutput();
    void appendToView(const QString &text);
    void saveHistory();
    void signalCommand(int signal);
    QList<qint64> signalTargets() const;
    void checkSignalled();

    ViewHostRef gui;
    QProcess *process = nullptr;
    QPlainTextEdit *output = nullptr;
    ShellPrompt *input = nullptr;
    QLabel *promptLabel = nullptr;
    QMenuBar *menuBar = nullptr;
    QPushButton *killButton = nullptr;
    WordCompleter *completer = nullptr;
    QStringListModel *commandModel = nullptr;
    QStringListModel *fileModel = nullptr;
    QString shell;
    QString doneMarker, openMarker;
    QString fileNamesDir;
    QStringList history;
    // Entries of `history` that were read from the settings; the rest were typed here.
    qsizetype historyLoaded = 0;
    int historyIndex = 0;
    int lastColumns = 0;
    int lastLines = 0;
    bool sizePending = true;
    QStringList sendQueue;
    // Shell output waiting for the next batched append to the view.
    QString pendingOutput;
    QTimer *flushTimer = nullptr;
    // Watches a signalled command until the shell is idle again.
    QTimer *signalTimer = nullptr;
    int signalTicks = 0;
    int quietTicks = 0;
    // The signal last sent to the command; Kill follows it by ancestry.
    int sentSignal = 0;
    // The shell's processes when the command was sent: background jobs Kill spares.
    QList<ProcessStamp> earlierJobs;
    // Long lines are shown shortened; the view's last line may still be growing.
    LongLineLimiter lineLimiter;
    bool lineOpen = false;
    // Line splitting, markers, busy/syncing state and the working directory.
    ShellStream stream;
    // Keeps multi-byte characters that straddle two reads intact.
    QStringDecoder decoder{QStringDecoder::System};
};

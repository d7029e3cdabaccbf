/*
 * Runs the user's shell as a child process over merged pipes and shows it as an output view above
 * a prompt line. Shell output passes from readOutput through the decoder into the ShellStream. The
 * stream's display events are batched into the view by a timer, and its done events end the busy
 * state. Each submitted command is followed by a sentinel line whose done marker signals that the
 * command is over. While a command is busy or the shell is syncing, queued lines and terminal
 * sizes wait for onDone. Interrupt and Kill signal the command's processes rather than the shell,
 * and typed history is merged back into the settings when the window goes.
 */
#include "commandwindow.h"

#include "core/appfonts.h"
#include "core/constants.h"
#include "core/imagefiles.h"
#include "core/settings.h"
#include "core/shortcutregistry.h"
#include "core/viewchrome.h"
#include "output/shellaliases.h"
#include "output/shelljobs.h"
#include "output/shellprompt.h"
#include "output/shellreports.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace {

// Shells that understand the POSIX or csh lines the window sends.
const QStringList offeredShellNames = {
    QStringLiteral("bash"), QStringLiteral("zsh"),  QStringLiteral("sh"),
    QStringLiteral("dash"), QStringLiteral("tcsh"), QStringLiteral("csh"),
    QStringLiteral("ksh"),  QStringLiteral("mksh"), QStringLiteral("ksh93")};

// The file name must match an offered name exactly, and the path must be an existing executable
// file; "/usr/bin/fish" fails on its name alone.
bool isOfferedShell(const QString &path)
{
    const QFileInfo info(path);
    return offeredShellNames.contains(info.fileName()) && info.isFile() && info.isExecutable();
}

// Resolves the shell kind from the program path before building the alias line.
QString aliasCommand(const QString &program, const ShellAlias &alias)
{
    return aliasCommand(shellKind(program), alias.first, alias.second);
}

// Ends the shell together with everything it started in the foreground or background:
// the shell leads its own process group.
void killShellGroup(QProcess *process)
{
    const qint64 pid = process->processId();
    // A negative pid signals the whole process group with that id, and the setsid in startShell
    // makes the shell's pid its group id. A pid of 0 would mean "this program's own group", so it
    // is skipped.
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    // Also ends the shell through QProcess, so it tracks the state even when no pid was available.
    process->kill();
}

} // namespace

CommandWindow::CommandWindow(ViewHost *mainWindow, QWidget *parent)
    : QWidget(parent), gui(mainWindow)
{
    output = new QPlainTextEdit;
    input = new ShellPrompt;
    promptLabel = new QLabel;
    completer = new WordCompleter(this);
    commandModel = new QStringListModel(this);
    fileModel = new QStringListModel(this);
    // A flood of output reaches the view in batches: laying out lines that scroll
    // away before the next paint would only stall the event loop.
    flushTimer = new QTimer(this);
    // The timer starts with the first queued piece, and later pieces join it until it fires, so
    // the view takes at most about forty appends a second.
    flushTimer->setSingleShot(true);
    flushTimer->setInterval(25);
    connect(flushTimer, &QTimer::timeout, this, &CommandWindow::flushOutput);
    signalTimer = new QTimer(this);
    // Repeats every 50 ms, so checkSignalled's limit of 100 ticks is five seconds.
    signalTimer->setInterval(50);
    connect(signalTimer, &QTimer::timeout, this, &CommandWindow::checkSignalled);
    // The shell starts in the program's current folder until the stream reports another.
    stream.cwd = QDir::currentPath();

    output->setReadOnly(true);
    output->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Blocks beyond maxLines are dropped from the top; appendToView also relies on this limit.
    output->setMaximumBlockCount(maxLines);
    const QFont font = monoFontFromSettings();
    output->setFont(font);
    input->setFont(font);

    input->setToolTip(QStringLiteral(
        "Commands run in the foreground and hold the prompt until they\n"
        "finish, as they would in a terminal.  Start a graphical or\n"
        "long-running program with a trailing \"&\" to keep the prompt\n"
        "free -- there is no job control here to background it after\n"
        "the fact with Ctrl-Z."));
    setFocusProxy(input);
    // Up and Down on the input browse the history. A font change on the output or a resize of its
    // viewport resends the terminal size.
    input->installEventFilter(this);
    output->installEventFilter(this);
    output->viewport()->installEventFilter(this);

    connect(input, &QLineEdit::returnPressed, this, &CommandWindow::submit);
    connect(input, &QLineEdit::textEdited, this, &CommandWindow::updateCompleter);
    connect(input, &ShellPrompt::completing, this, &CommandWindow::updateCompleter);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setModel(commandModel);
    input->setCompleter(completer);

    promptLabel->setFont(font);
    promptLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    input->setMinimumWidth(240);

    killButton = new QPushButton;
    killButton->setIcon(QIcon(QStringLiteral(":/icons/skull.svg")));
    killButton->setToolTip(QStringLiteral("Kill the running command"));
    killButton->setEnabled(false);
    styleToolButtons(toolButtonSize(killButton), {killButton});
    connect(killButton, &QPushButton::released, this, &CommandWindow::killCommand);

    auto *row = new QHBoxLayout;
    row->addWidget(promptLabel, 0);
    row->addWidget(input, 10);
    row->addWidget(killButton, 0);
    auto *column = new QVBoxLayout;
    column->addWidget(output, 10);
    column->addLayout(row);
    createMenuBar();
    column->setMenuBar(menuBar);
    setLayout(column);

    // Only the newest maxHistory stored entries are kept. Everything from historyLoaded onward was
    // typed in this window, and an index equal to the size means an empty prompt.
    history = settingList(QSettings(), Keys::CMDHISTORY, maxHistory, ListKeep::Back);
    historyLoaded = history.size();
    historyIndex = int(history.size());

    applyWindowFlags(this);
    resize(800, 400);
    // The kill button exists by now, so the prompt is fully set up before the shell's first output
    // arrives.
    updatePrompt();
    startShell();
}

CommandWindow::~CommandWindow()
{
    // Saved first, because saving does not depend on the shell still running.
    saveHistory();
    if (process) {
        // The window is going: nothing the shell still says may reach it.
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            // End of input lets an idle shell exit by itself; only a shell still busy after two
            // seconds has its group killed.
            process->closeWriteChannel();
            if (!process->waitForFinished(2000)) {
                // A command still holding the shell would otherwise outlive the program.
                killShellGroup(process);
                process->waitForFinished(2000);
            }
        }
    }
}

void CommandWindow::saveHistory()
{
    QSettings settings;
    // Another window on the same settings may have saved since this one read them.
    settings.sync();
    // Only the entries typed since the last save are merged. With 200 loaded and 3 typed, mid(200)
    // passes those 3, and historyLoaded then moves past them so a later save does not add them
    // again.
    const QStringList stored = settingList(settings, Keys::CMDHISTORY, maxHistory, ListKeep::Back);
    settings.setValue(Keys::CMDHISTORY,
                      mergeCommandHistory(stored, history.mid(historyLoaded), maxHistory));
    settings.sync();
    historyLoaded = history.size();
}

void CommandWindow::createMenuBar()
{
    menuBar = new QMenuBar;
    auto *fileMenu = new QMenu(QStringLiteral("&File"), menuBar);
    fileMenu->setObjectName(Cfg::VIEW_FILE_MENU);
    addMenuAction(fileMenu, QStringLiteral("&Interrupt Command"),
                  QStringLiteral(":/icons/process-stop.svg"), this, &CommandWindow::interrupt);
    addMenuAction(fileMenu, QStringLiteral("&Kill Command"), QStringLiteral(":/icons/skull.svg"),
                  this, &CommandWindow::killCommand);
    addMenuAction(fileMenu, QStringLiteral("&Restart Shell"),
                  QStringLiteral(":/icons/system-restart.svg"), this, &CommandWindow::restartShell);
    addMenuAction(fileMenu, QStringLiteral("C&lear Output"), QStringLiteral(":/icons/edit-delete.svg"),
                  this, &CommandWindow::clearScrollback);
    addMenuAction(fileMenu, QStringLiteral("Change to Input &Directory"),
                  QStringLiteral(":/icons/document-open.svg"), this,
                  &CommandWindow::changeToInputDirectory);
    fileMenu->addSeparator();
    addMenuAction(fileMenu, QStringLiteral("Command &Aliases..."),
                  QStringLiteral(":/icons/preferences-desktop.svg"), this, &CommandWindow::editAliases);
    fileMenu->addSeparator();
    QAction *closeAction = addMenuAction(fileMenu, QStringLiteral("&Close"),
                                         QStringLiteral(":/icons/window-close.svg"), this,
                                         &QWidget::close);
    QAction *quitAction = addMenuAction(fileMenu, QStringLiteral("&Quit"),
                                        QStringLiteral(":/icons/application-exit.svg"), this,
                                        &CommandWindow::quit);
    scopeShortcut(this, closeAction, QKeySequence(Qt::CTRL | Qt::Key_W));
    scopeShortcut(this, quitAction, QKeySequence(Qt::CTRL | Qt::Key_Q));
    QList<QMenu *> shared;
    // Without a main window there are no shared menus, and Quit is hidden because quit() would do
    // nothing.
    if (gui)
        shared = gui->sharedMenus();
    else
        quitAction->setVisible(false);
    installViewMenuBar(menuBar, fileMenu, shared);
}

QString CommandWindow::preferredShell()
{
    // A configured shell is returned as it is, without the offered-shell check that $SHELL must
    // pass.
    const QString chosen = settingString(QSettings(), Keys::SHELL);
    if (!chosen.isEmpty()) return chosen;
    const QString login = qEnvironmentVariable("SHELL");
    if (!login.isEmpty() && isOfferedShell(login)) return login;
    for (const char *name : {"bash", "sh"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    // The last resort, returned without checking that it exists.
    return QStringLiteral("/bin/sh");
}

QStringList CommandWindow::availableShells()
{
    // $SHELL comes first, so its path wins over a PATH copy with the same name. Empty entries,
    // from an unset variable or a program not found, give empty names and are skipped.
    QStringList candidates{qEnvironmentVariable("SHELL")};
    for (const char *name : {"bash", "zsh", "sh", "tcsh", "ksh"})
        candidates << QStandardPaths::findExecutable(QString::fromLatin1(name));
    QStringList shells;
    QSet<QString> names;
    for (const QString &path : candidates) {
        const QString name = QFileInfo(path).fileName().toLower();
        // Duplicates are detected by lowercased file name, and the first path seen is kept.
        if (name.isEmpty() || names.contains(name) || !isOfferedShell(path)) continue;
        names.insert(name);
        shells << path;
    }
    // Ensures the list is never empty, even if the fallback is not an offered shell.
    if (shells.isEmpty()) shells << preferredShell();
    // Sorted by full path, not by shell name.
    shells.sort(Qt::CaseSensitive);
    return shells;
}

QStringList CommandWindow::pathCommands()
{
    static QStringList commands;
    // The scan result is cached for the program's life. An empty result counts as "not scanned",
    // so a PATH with no executables is scanned again on every call.
    if (!commands.isEmpty()) return commands;
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QStringList entries =
            QDir(folder).entryList(QDir::Files | QDir::Executable | QDir::NoDotAndDotDot, QDir::Unsorted);
        commands << entries;
    }
    // A command found in several folders appears once.
    commands.removeDuplicates();
    commands.sort(Qt::CaseSensitive);
    return commands;
}

bool CommandWindow::isShellRunning() const
{
    return process && process->state() == QProcess::Running;
}

void CommandWindow::stopShell()
{
    if (!process) return;
    // Disconnecting first keeps the killed shell's finished signal from reaching shellFinished and
    // printing its exit message.
    disconnect(process, nullptr, this, nullptr);
    killShellGroup(process);
    process->waitForFinished(2000);
    delete process;
    process = nullptr;
}

void CommandWindow::startShell()
{
    stopShell();
    // Per-shell state starts over. A pending size with zeroed last values is sent once the new
    // shell is idle. Lines queued for the old shell are dropped. The decoder is reset so a
    // half-read character from the old shell cannot prefix the new output.
    sizePending = true;
    lastColumns = 0;
    lastLines = 0;
    sendQueue.clear();
    decoder.resetState();

    // A folder removed since it was reported would make every start fail.
    if (!QFileInfo(stream.cwd).isDir()) stream.cwd = QDir::currentPath();

    process = new QProcess(this);
    // Error output is interleaved into the same stream, so messages and markers arrive in the
    // order the shell wrote them.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(stream.cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A dumb terminal type tells programs not to send cursor-control sequences that the plain-text
    // view cannot render.
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    // Through a pipe, Python would otherwise hold its output until its buffer fills.
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    // Nothing the window sends belongs in the user's history file.
    env.insert(QStringLiteral("HISTFILE"), QString());
    process->setProcessEnvironment(env);
    // Its own session: no controlling terminal to grab, and one group to end on restart.
    // A program started with SIGINT or SIGQUIT ignored would pass that on to every
    // command, and Interrupt could not tell foreground from background.
    process->setChildProcessModifier([] {
        ::setsid();
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
    });
    connect(process, &QProcess::readyReadStandardOutput, this, &CommandWindow::readOutput);
    connect(process, &QProcess::finished, this, &CommandWindow::shellFinished);

    shell = preferredShell();
    // A fresh random token for each start makes the markers unlikely to appear in ordinary output.
    const QString token = markerToken(QRandomGenerator::global()->generate());
    doneMarker = doneMarkerFor(token);
    openMarker = openMarkerFor(token);
    stream.reset(doneMarker, openMarker);

    process->start(shell, shellArguments(shell), QIODevice::ReadWrite);
    // On failure the process object stays, but it is not running; isShellRunning is false, and
    // submit reports that no shell is running.
    if (!process->waitForStarted(5000)) {
        appendOutput(QStringLiteral("Cannot run \"%1\": %2\n").arg(shell, process->errorString()));
        return;
    }
    appendOutput(shell + QLatin1Char('\n'));
    // The setup lines below run before any user command; while syncing, sendWhenIdle and
    // sendTerminalSize hold back.
    stream.syncing = true;
    const ShellKind kind = shellKind(shell);
    sendLine(startupLine(kind));
    for (const ShellAlias &alias : ShellAliases::aliases()) {
        const QString line = aliasCommand(shell, alias);
        if (!line.isEmpty()) sendLine(line);
    }
    if (gui)
        for (const QString &line : viewerCommands(kind, openMarker)) sendLine(line);
    // The sentinel goes last, so its done marker arrives only after every setup line has run.
    sendLine(sentinelCommand(kind, doneMarker));
}

void CommandWindow::restartShell()
{
    appendOutput(QStringLiteral("\n[restarting the shell]\n"));
    // The old command cannot finish any more, so the prompt is freed at once.
    stream.busy = false;
    updatePrompt();
    startShell();
}

void CommandWindow::sendLine(const QString &line)
{
    if (!process) return;
    // Encoded in the local 8-bit encoding, with a line feed so the shell reads it as one line.
    process->write(line.toLocal8Bit() + '\n');
}

void CommandWindow::sendWhenIdle(const QStringList &lines)
{
    // While a command runs, the lines would be read by that command as its input, so they wait for
    // onDone.
    if (stream.busy || stream.syncing) {
        sendQueue << lines;
        return;
    }
    for (const QString &line : lines) sendLine(line);
}

void CommandWindow::sendTerminalSize()
{
    if (!isShellRunning()) return;
    const QFontMetricsF metrics(output->font());
    // The width of '0' gives the columns and the line spacing gives the lines: an 800 by 400 pixel
    // viewport with 8-pixel digits and 16-pixel lines gives 100 columns and 25 lines.
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    const qreal spacing = metrics.lineSpacing();
    // The negated comparisons also reject NaN.
    if (!(advance > 0) || !(spacing > 0)) return;
    const int columns = int(output->viewport()->width() / advance);
    const int lines = int(output->viewport()->height() / spacing);
    // Fewer than 20 columns, as when the view is squeezed, is not sent; an unchanged size is not
    // resent.
    if (columns < 20 || lines < 1) return;
    if (columns == lastColumns && lines == lastLines) return;
    // A busy command would read the size line as its input, so the size is marked pending and
    // onDone sends it.
    if (stream.busy || stream.syncing) {
        sizePending = true;
        return;
    }
    lastColumns = columns;
    lastLines = lines;
    sizePending = false;
    const QString line = terminalSizeLine(shellKind(shell), columns, lines);
    if (!line.isEmpty()) sendLine(line);
}

void CommandWindow::readOutput()
{
    if (!process) return;
    // The decoder keeps a multi-byte character that is split across two reads intact.
    consume(decoder.decode(process->readAllStandardOutput()));
}

void CommandWindow::consume(const QString &text)
{
    for (const ShellEvent &event : stream.consume(text)) {
        if (event.type == ShellEvent::Show) {
            queueOutput(event.text);
        } else {
            // Pending output is written before the done handling, so it appears before the prompt
            // changes or reported files open.
            flushOutput();
            onDone();
        }
    }
}

void CommandWindow::onDone()
{
    updatePrompt();
    // Deferred, so opening files, which may show dialogs, runs after this read slot returns.
    if (!stream.reportedFiles.isEmpty()) QTimer::singleShot(0, this, &CommandWindow::openReported);
    // The queue is emptied before sending, so the queued lines are sent only once.
    const QStringList queued = std::exchange(sendQueue, {});
    for (const QString &line : queued) sendLine(line);
    if (sizePending) sendTerminalSize();
}

void CommandWindow::queueOutput(const QString &text)
{
    // Every piece of shell output ends with a line feed, so pieces join line by line.
    pendingOutput += text;
    // The timer starts only when idle, so the 25 ms count from the first piece; a steady flood
    // still flushes every 25 ms.
    if (!flushTimer->isActive()) flushTimer->start();
}

void CommandWindow::flushOutput()
{
    // Stopping the timer keeps a direct flush from being followed by an empty timed one.
    flushTimer->stop();
    if (pendingOutput.isEmpty()) return;
    const QString text = std::exchange(pendingOutput, {});
    appendToView(text);
}

void CommandWindow::appendOutput(const QString &text)
{
    // Earlier shell output is written first, so window messages keep their place in the order.
    flushOutput();
    appendToView(text);
}

void CommandWindow::appendToView(const QString &text)
{
    // Lines beyond what the view keeps would be laid out only to be dropped again.
    const qsizetype start = lastLinesStart(text, maxLines);
    // A positive start means the text alone holds more lines than the view keeps. The view is then
    // replaced, so no earlier long line continues.
    if (start > 0) lineLimiter.reset();
    QString shown = lineLimiter.filter(collapseCarriageReturns(text.mid(start)));
    // A text without a final line feed is the head of a line that the next one continues.
    const bool endsLine = shown.endsWith(QLatin1Char('\n'));
    // appendPlainText starts its own block, so a kept final line feed would add an empty line.
    if (endsLine) shown.chop(1);
    if (start > 0) {
        // When the new lines fill the view, dropping the old ones one by one costs more
        // than starting afresh.
        output->setPlainText(shown);
    } else if (lineOpen) {
        QTextCursor end(output->document());
        end.movePosition(QTextCursor::End);
        end.insertText(shown);
    } else {
        output->appendPlainText(shown);
    }
    lineOpen = !endsLine;
    // Scrolls to the newest output.
    output->moveCursor(QTextCursor::End);
}

void CommandWindow::shellFinished()
{
    // Output still in the pipe is drained, so it appears before the exit message.
    readOutput();
    stream.busy = false;
    updatePrompt();
    appendOutput(QStringLiteral("\n[the shell exited; use File > Restart Shell to start a new one]\n"));
}

void CommandWindow::interrupt()
{
    signalCommand(SIGINT);
}

void CommandWindow::killCommand()
{
    signalCommand(SIGKILL);
}

QList<qint64> CommandWindow::signalTargets() const
{
    // Callers check isShellRunning first, so process is set.
    const qint64 shellPid = process->processId();
    // Kill reaches what ignores SIGINT as well; Interrupt only what would take it.
    return sentSignal == SIGKILL ? commandProcesses(shellPid, earlierJobs) : foregroundProcesses(shellPid);
}

void CommandWindow::signalCommand(int signal)
{
    // Only a running command is signalled; an idle shell is left alone.
    if (!isShellRunning() || !stream.busy) return;
    sentSignal = signal;
    // The shell itself is spared: it keeps its folder, variables and aliases.
    if (signalProcesses(signalTargets(), signal) == 0 && signal == SIGINT) {
        // Nothing was signalled, so no done marker needs asking for again.
        appendOutput(QStringLiteral("[nothing to interrupt: no process of the running command takes SIGINT; "
                                    "use File > Kill Command]\n"));
        return;
    }
    // Even a SIGKILL that reached nothing starts the watch, so a missing done marker is still
    // asked for again.
    signalTicks = 0;
    quietTicks = 0;
    signalTimer->start();
}

void CommandWindow::checkSignalled()
{
    // Watch for at most five seconds: a command that ignores the signal keeps running.
    if (!stream.busy || !isShellRunning() || ++signalTicks > 100) {
        signalTimer->stop();
        return;
    }
    // While any target remains, the quiet count starts over.
    if (!signalTargets().isEmpty()) {
        quietTicks = 0;
        return;
    }
    // A done marker already on its way gets a moment to arrive. When none comes, the
    // command read the line that asks for it from the shell's input: ask again.
    if (++quietTicks < 6) return;
    signalTimer->stop();
    sendLine(sentinelCommand(shellKind(shell), doneMarker));
}

void CommandWindow::clearScrollback()
{
    output->clear();
    // The next text starts a new block instead of continuing the cleared line.
    lineOpen = false;
    lineLimiter.reset();
}

void CommandWindow::updatePrompt()
{
    // Filtered view events can arrive in the constructor before the kill button is built; nothing
    // is updated then.
    if (!killButton) return;
    const bool busy = stream.busy;
    input->setReadOnly(busy);
    killButton->setEnabled(busy);
    if (busy) {
        promptLabel->setText(QStringLiteral("running >"));
        input->setPlaceholderText(
            QStringLiteral("command running -- append \"&\" to background the next one"));
        return;
    }
    // Half the window width once it is wider than 241 px, else 120 px: an 800 px window gives 400
    // px. Eliding from the left keeps the end of the path visible.
    const int room = width() > 241 ? width() / 2 : 120;
    const QFontMetrics metrics(promptLabel->font());
    promptLabel->setText(
        metrics.elidedText(stream.cwd + QLatin1Char('$'), Qt::ElideLeft, room));
    promptLabel->setToolTip(stream.cwd);
    input->setPlaceholderText(QStringLiteral("enter a command"));
}

void CommandWindow::submit()
{
    if (stream.busy) return;
    const QString text = input->text();
    // Blank input is cleared without being sent, and it does not enter the history.
    if (text.trimmed().isEmpty()) {
        input->clear();
        return;
    }
    if (!isShellRunning()) {
        appendOutput(QStringLiteral("No shell is running. Use File > Restart Shell.\n"));
        return;
    }
    appendOutput(QStringLiteral("%1$ %2\n").arg(stream.cwd, text));
    input->clear();
    // Only a repeat of the last entry is skipped; older duplicates are removed in
    // refreshCompletions.
    if (history.isEmpty() || history.last() != text) {
        history.append(text);
        refreshCompletions();
    }
    historyIndex = int(history.size());
    // Busy is set before sending, so lines from sendWhenIdle queue up behind the command.
    stream.busy = true;
    updatePrompt();
    // A snapshot taken before the command starts, so Kill spares background jobs that were started
    // earlier.
    earlierJobs = shellDescendants(process->processId());
    sendLine(text);
    // The sentinel follows the command, so its done marker arrives only when the command is over.
    sendLine(sentinelCommand(shellKind(shell), doneMarker));
}

void CommandWindow::openReported()
{
    // Emptying the list first means a report is acted on only once.
    const QStringList reports = std::exchange(stream.reportedFiles, {});
    if (reports.isEmpty() || !gui) return;
    const ReportPlan plan = planReports(reports, stream.cwd, [](const QString &path) {
        return isImageFile(path) || isMovieFile(path);
    });
    // Each call may run a dialog of the main window, so its pointer is checked anew.
    for (const ReportPlan::Step &step : plan.steps) {
        if (step.kind == ReportPlan::Step::Message)
            appendOutput(step.text + QLatin1Char('\n'));
        else if (gui)
            gui->viewFile(step.text);
    }
    if (!plan.images.isEmpty() && gui) gui->openImageFiles(plan.images);
    if (!plan.edits.isEmpty() && gui) {
        if (plan.edits.size() > 1)
            appendOutput(QStringLiteral("edit: the editor holds one file at a time, opening \"%1\"\n")
                             .arg(QFileInfo(plan.edits.first()).fileName()));
        // Only the first edit request is opened; the message names it when there were several.
        gui->openFile(plan.edits.first());
    }
    for (const QString &path : plan.plots)
        if (!gui || !gui->plotFile(path)) break;
}

void CommandWindow::changeDirectory(const QString &dir)
{
    if (dir.isEmpty() || !isShellRunning()) return;
    const ShellKind kind = shellKind(shell);
    // The sentinel after the change of folder brings a done marker, so the prompt is updated
    // through onDone.
    sendWhenIdle({changeDirectoryLine(kind, dir), sentinelCommand(kind, doneMarker)});
}

void CommandWindow::changeToInputDirectory()
{
    changeDirectory(QDir::currentPath());
}

void CommandWindow::editAliases()
{
    const ShellAliasList before = ShellAliases::aliases();
    ShellAliases dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const ShellAliasList after = ShellAliases::aliases();
    // The dialog has already changed the settings, and a shell started later takes them up in
    // startShell.
    if (!isShellRunning()) return;
    QSet<QString> kept;
    for (const ShellAlias &alias : after) kept.insert(alias.first);
    QStringList lines;
    for (const ShellAlias &alias : before) {
        // Only names missing after the edit are unaliased. Every current alias is resent, so
        // changed definitions replace the old ones.
        if (kept.contains(alias.first)) continue;
        const QString line = unaliasLine(alias.first);
        if (!line.isEmpty()) lines << line;
    }
    for (const ShellAlias &alias : after) {
        const QString line = aliasCommand(shell, alias);
        if (!line.isEmpty()) lines << line;
    }
    if (!lines.isEmpty()) sendWhenIdle(lines);
}

void CommandWindow::quit()
{
    if (gui) gui->quit();
}

void CommandWindow::updateCompleter(const QString &text)
{
    // In command position the command list is used, filled lazily on first use.
    if (atCommandPosition(text)) {
        if (completer->model() != commandModel) completer->setModel(commandModel);
        if (commandModel->rowCount() == 0) refreshCompletions();
        return;
    }
    // The file list is read again only when switching to it or after the folder changed.
    if (completer->model() == fileModel && fileNamesDir == stream.cwd) return;
    refreshFileNames();
    completer->setModel(fileModel);
}

void CommandWindow::refreshCompletions()
{
    // Typed commands come first, sorted, followed by the PATH commands not already among them in
    // their own sorted order. For example, history {ls, make} with PATH {cat, ls} gives ls, make,
    // cat.
    QStringList list = history;
    list.removeDuplicates();
    list.sort(Qt::CaseSensitive);
    QSet<QString> seen(list.cbegin(), list.cend());
    for (const QString &command : pathCommands())
        if (!seen.contains(command)) list << command;
    commandModel->setStringList(list);
}

void CommandWindow::refreshFileNames()
{
    QStringList names;
    const QFileInfoList entries =
        QDir(stream.cwd).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries)
        names << (entry.isDir() ? entry.fileName() + QLatin1Char('/') : entry.fileName());
    fileModel->setStringList(names);
    fileNamesDir = stream.cwd;
}

bool CommandWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == input && e->type() == QEvent::KeyPress &&
        !(completer->popup() && completer->popup()->isVisible())) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Up) {
            // At the oldest entry Up does nothing. With 3 entries and an index of 3, Up shows
            // entry 2, and Down moves back to 3, an empty prompt.
            if (historyIndex > 0) input->setText(history.at(--historyIndex));
            return true;
        }
        if (key == Qt::Key_Down) {
            if (historyIndex < history.size()) ++historyIndex;
            input->setText(historyIndex < history.size() ? history.at(historyIndex) : QString());
            return true;
        }
    }
    if ((watched == output->viewport() && e->type() == QEvent::Resize) ||
        (watched == output && e->type() == QEvent::FontChange)) {
        sendTerminalSize();
        updatePrompt();
    }
    // The event is passed on, so the view still handles its resize and font change.
    return QWidget::eventFilter(watched, e);
}

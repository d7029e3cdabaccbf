// The text side of the command window's shell: the lines written to each kind of
// shell, the marker lines it prints back, and the splitting of its output. Nothing
// here touches a process or a widget, so all of it can be exercised directly.
#pragma once

#include "output/longlines.h"

#include <QList>
#include <QString>
#include <QStringList>

// The dialect spoken to the shell, derived from the program's file name.
enum class ShellKind { Posix = 0, Zsh = 1, Csh = 2, Cmd = 3 };

ShellKind shellKind(const QString &program);
// Arguments the shell is started with.
QStringList shellArguments(const QString &program);

// POSIX single quoting; '' for an empty text.
QString singleQuoted(const QString &text);
// Single quoting that the shell of the kind takes literally: for csh every "!" is
// escaped as well.
QString shellQuoted(ShellKind kind, const QString &text);

// "__VGUI_DONE_<token>_" / "__VGUI_OPEN_<token>_", the token in 8 lower-case hex digits.
QString markerToken(quint32 value);
QString doneMarkerFor(const QString &token);
QString openMarkerFor(const QString &token);

// Silences the prompts and history expansion of the kind.
QString startupLine(ShellKind kind);
// Makes the shell print `marker`, the last exit status, "_" and its working directory
// on a line of their own. The marker is assembled by the shell, so the line itself
// never contains it: a command that reads and echoes its standard input cannot
// fake the end of a command.
QString sentinelCommand(ShellKind kind, const QString &marker);
// Definitions of the open/edit/plot commands that print reports after `openMarker`.
QStringList viewerCommands(ShellKind kind, const QString &openMarker);
// "export COLUMNS=.. LINES=.." or its csh form; empty for Cmd.
QString terminalSizeLine(ShellKind kind, int columns, int lines);
QString changeDirectoryLine(ShellKind kind, const QString &dir);

// Alias names the shells accept as one word without quoting.
bool isAliasName(const QString &name);
// The alias definition of the kind; empty for Cmd and for a name that is no shell word.
QString aliasCommand(ShellKind kind, const QString &name, const QString &expansion);
// "unalias <name> 2>/dev/null"; empty for a name that is no shell word.
QString unaliasLine(const QString &name);

// Keeps only the last state of lines rewritten with carriage returns.
QString collapseCarriageReturns(const QString &text);

// Where the last `count` lines of the text begin; a final line feed ends the last line.
qsizetype lastLinesStart(QStringView text, int count);

// Start of the last word of a command line (after blanks and | & ( ;).
int wordStart(const QString &text);
// True when the last word of the line stands where a command name is expected.
bool atCommandPosition(const QString &text);

// What the shell's output amounts to, in order.
struct ShellEvent {
    enum Type { Show, Done };
    Type type = Show;
    // Show: lines to show, each ended by a line feed, except the head of a line too long
    // to wait for, which the next Show continues.
    QString text;
};

// Cuts the shell's output into lines, hides start-up noise, takes out the marker
// lines and tracks the busy/syncing state and the working directory they report.
class ShellStream
{
public:
    // Forgets everything and expects the markers of a freshly started shell.
    void reset(const QString &doneMarker, const QString &openMarker);

    QList<ShellEvent> consume(const QString &text);

    // A line without a line feed longer than this is shown as far as it came, so that
    // output without line feeds neither grows without bound nor stays invisible; the
    // rest of the line continues it.
    static constexpr int maxPendingLine = 1 << 16;

    bool busy = false;
    bool syncing = false;
    QString cwd;
    QStringList reportedFiles;
    const QString &pending() const { return buffer; }

private:
    void handleLine(QStringView line, QString &show, QList<ShellEvent> &events);
    void flushShow(QString &show, QList<ShellEvent> &events);

    QString doneMarker, openMarker;
    QString buffer;
    qsizetype scanned = 0; // prefix of `buffer` already searched for a line feed
};

#include "shellprotocol.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr QLatin1String markerStem("__VGUI_");

struct Viewer {
    const char *name;
    const char *verb;
};
// The commands each shell gets for handing files to the main window.
constexpr Viewer VIEWERS[] = {{"open", "show"}, {"edit", "edit"}, {"plot", "plot"}};

// Output lines of shells that find no terminal; they mean nothing to the user.
constexpr QLatin1String noiseIoctl("Inappropriate ioctl for device");
constexpr QLatin1String noiseJobs("no job control in this shell");

// The marker cut in two, so that a line can make the shell print it without
// containing it.
std::pair<QString, QString> splitMarker(const QString &marker)
{
    const qsizetype half = marker.size() / 2;
    return {marker.left(half), marker.mid(half)};
}

} // namespace

ShellKind shellKind(const QString &program)
{
    const QString name = QFileInfo(program).fileName().toLower();
    if (name.startsWith(QLatin1String("cmd"))) return ShellKind::Cmd;
    if (name.endsWith(QLatin1String("csh"))) return ShellKind::Csh;
    if (name.endsWith(QLatin1String("zsh"))) return ShellKind::Zsh;
    return ShellKind::Posix;
}

QStringList shellArguments(const QString &program)
{
    switch (shellKind(program)) {
    case ShellKind::Cmd:
        return {};
    case ShellKind::Csh:
    case ShellKind::Zsh:
        return {QStringLiteral("-i")};
    case ShellKind::Posix:
        break;
    }
    // Without a terminal, bash's line editor would only get in the way.
    if (QFileInfo(program).fileName().contains(QLatin1String("bash")))
        return {QStringLiteral("--noediting"), QStringLiteral("-i")};
    return {QStringLiteral("-i")};
}

QString singleQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellQuoted(ShellKind kind, const QString &text)
{
    QString quoted = singleQuoted(text);
    // csh expands history references even inside single quotes; a backslash keeps the
    // "!" and is itself removed.
    if (kind == ShellKind::Csh) quoted.replace(QLatin1Char('!'), QLatin1String("\\!"));
    return quoted;
}

QString markerToken(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

QString doneMarkerFor(const QString &token)
{
    return markerStem + QStringLiteral("DONE_") + token + QLatin1Char('_');
}

QString openMarkerFor(const QString &token)
{
    return markerStem + QStringLiteral("OPEN_") + token + QLatin1Char('_');
}

QString startupLine(ShellKind kind)
{
    switch (kind) {
    case ShellKind::Posix:
        // Only bash knows "set +H"; dash rejects it, so ask only a shell that has the
        // option on.
        // The history file is dropped too: what the window sends is no command the user
        // typed, and the window keeps its own history.
        return QStringLiteral("PS1='' ; PS2='' ; unset PROMPT_COMMAND 2>/dev/null ; unset HISTFILE ; "
                              "case $- in *H*) set +H ;; esac");
    case ShellKind::Zsh:
        return QStringLiteral("PS1='' ; PS2='' ; RPROMPT='' ; PROMPT_EOL_MARK='' ; "
                              "precmd() { : } ; preexec() { : } ; unsetopt banghist 2>/dev/null ; "
                              "unset HISTFILE");
    case ShellKind::Csh:
        return QStringLiteral("set prompt = \"\" ; set prompt2 = \"\" ; unset edit ; "
                              "unset savehist ; unset histfile");
    case ShellKind::Cmd:
        return QStringLiteral("@echo off");
    }
    return {};
}

QString sentinelCommand(ShellKind kind, const QString &marker)
{
    const auto [head, tail] = splitMarker(marker);
    switch (kind) {
    case ShellKind::Posix:
    case ShellKind::Zsh:
        return QStringLiteral("printf '\\n%s%s%s_%s\\n' %1 %2 \"$?\" \"$PWD\"")
            .arg(singleQuoted(head), singleQuoted(tail));
    case ShellKind::Csh:
        return QStringLiteral("set _vgstatus = $status ; echo \"\" ; "
                              "echo \"%1\"\"%2${_vgstatus}_${cwd}\"")
            .arg(head, tail);
    case ShellKind::Cmd:
        // The caret is cmd's escape character: it vanishes from the printed text.
        return QStringLiteral("echo %1^%2%errorlevel%_%CD%").arg(head, tail);
    }
    return {};
}

QStringList viewerCommands(ShellKind kind, const QString &openMarker)
{
    QStringList lines;
    for (const Viewer &v : VIEWERS) {
        const QString name = QString::fromLatin1(v.name);
        const QString verb = QString::fromLatin1(v.verb);
        const QString func = QStringLiteral("__vgui_") + verb;
        switch (kind) {
        case ShellKind::Posix:
        case ShellKind::Zsh:
            lines << QStringLiteral("%1() { if [ \"$#\" -gt 0 ]; then printf '%2%3_%s\\n' \"$@\"; "
                                    "fi; }")
                         .arg(func, openMarker, verb);
            lines << QStringLiteral("alias gui-%1='%2'").arg(name, func);
            lines << QStringLiteral("command -v %1 >/dev/null 2>&1 || %1() { %2 \"$@\"; }")
                         .arg(name, func);
            break;
        case ShellKind::Csh: {
            const QString p = QStringLiteral("'printf \"%1%2_%s\\n\" \\!*'").arg(openMarker, verb);
            lines << QStringLiteral("alias gui-%1 %2").arg(name, p);
            lines << QStringLiteral("which %1 >& /dev/null || alias %1 %2").arg(name, p);
            break;
        }
        case ShellKind::Cmd:
            break;
        }
    }
    return lines;
}

QString terminalSizeLine(ShellKind kind, int columns, int lines)
{
    switch (kind) {
    case ShellKind::Posix:
    case ShellKind::Zsh:
        return QStringLiteral("export COLUMNS=%1 LINES=%2").arg(columns).arg(lines);
    case ShellKind::Csh:
        return QStringLiteral("setenv COLUMNS %1 ; setenv LINES %2").arg(columns).arg(lines);
    case ShellKind::Cmd:
        break;
    }
    return {};
}

QString changeDirectoryLine(ShellKind kind, const QString &dir)
{
    if (kind == ShellKind::Cmd)
        return QStringLiteral("cd /d \"%1\"").arg(QDir::toNativeSeparators(dir));
    return QStringLiteral("cd ") + shellQuoted(kind, dir);
}

bool isAliasName(const QString &name)
{
    // Characters every supported shell takes literally in a command word; no quoting,
    // no expansion, no "=" that would end the name, and no leading "-" option.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_.+@][A-Za-z0-9_.+@-]*$"));
    return word.match(name).hasMatch();
}

QString aliasCommand(ShellKind kind, const QString &name, const QString &expansion)
{
    if (!isAliasName(name)) return {};
    switch (kind) {
    case ShellKind::Posix:
    case ShellKind::Zsh:
        return QStringLiteral("alias %1=%2").arg(name, singleQuoted(expansion));
    case ShellKind::Csh:
        return QStringLiteral("alias %1 %2").arg(name, shellQuoted(kind, expansion));
    case ShellKind::Cmd:
        break;
    }
    return {};
}

QString unaliasLine(const QString &name)
{
    if (!isAliasName(name)) return {};
    return QStringLiteral("unalias %1 2>/dev/null").arg(name);
}

QString collapseCarriageReturns(const QString &text)
{
    if (!text.contains(QLatin1Char('\r'))) return text;
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString &part : parts) {
        const qsizetype cr = part.lastIndexOf(QLatin1Char('\r'));
        if (cr >= 0) part.remove(0, cr + 1);
    }
    return parts.join(QLatin1Char('\n'));
}

qsizetype lastLinesStart(QStringView text, int count)
{
    if (count <= 0) return text.size();
    qsizetype pos = text.size();
    if (text.endsWith(u'\n')) --pos;
    for (int n = 0; n < count; ++n) {
        if (pos <= 0) return 0;
        pos = text.lastIndexOf(u'\n', pos - 1);
        if (pos < 0) return 0;
    }
    return pos + 1;
}

namespace {
bool endsWord(QChar c)
{
    return c.isSpace() || c == QLatin1Char('|') || c == QLatin1Char('&') ||
           c == QLatin1Char('(') || c == QLatin1Char(';');
}
} // namespace

int wordStart(const QString &text)
{
    for (qsizetype i = text.size(); i > 0; --i) {
        if (endsWord(text.at(i - 1))) return int(i);
    }
    return 0;
}

bool atCommandPosition(const QString &text)
{
    int p = wordStart(text);
    while (p > 0 && text.at(p - 1).isSpace()) --p;
    if (p == 0) return true;
    const QChar c = text.at(p - 1);
    return c == QLatin1Char('|') || c == QLatin1Char('&') || c == QLatin1Char('(') ||
           c == QLatin1Char(';');
}

void ShellStream::reset(const QString &done, const QString &open)
{
    doneMarker = done;
    openMarker = open;
    buffer.clear();
    scanned = 0;
    busy = false;
    syncing = false;
    reportedFiles.clear();
}

void ShellStream::flushShow(QString &show, QList<ShellEvent> &events)
{
    if (show.isEmpty()) return;
    events.append({ShellEvent::Show, show});
    show.clear();
}

void ShellStream::handleLine(QStringView line, QString &show, QList<ShellEvent> &events)
{
    const bool mayHoldMarker = !doneMarker.isEmpty() && line.contains(markerStem);
    if (mayHoldMarker) {
        const qsizetype o = line.indexOf(openMarker);
        if (o >= 0) {
            reportedFiles.append(line.mid(o + openMarker.size()).toString());
            return;
        }
        const qsizetype d = line.indexOf(doneMarker);
        if (d >= 0) {
            flushShow(show, events);
            const QStringView rest = line.mid(d + doneMarker.size());
            const qsizetype i = rest.indexOf(QLatin1Char('_'));
            const bool wasBusy = busy;
            busy = false;
            syncing = false;
            if (i > 0) {
                bool ok = false;
                int status = rest.left(i).toInt(&ok);
                if (!ok) status = 0;
                // Only a real folder is taken: anything else would become the start
                // folder of the next shell and the base of reported relative paths.
                const QString dir = rest.mid(i + 1).toString();
                const QFileInfo info(dir);
                if (info.isAbsolute() && info.isDir()) cwd = dir;
                if (status != 0 && wasBusy)
                    events.append({ShellEvent::Show, QStringLiteral("[exit status %1]\n").arg(status)});
            }
            events.append(ShellEvent{ShellEvent::Done, QString()});
            return;
        }
    }
    if (syncing) return;
    if (line.contains(noiseIoctl) || line.contains(noiseJobs)) return;
    show += line;
    show += QLatin1Char('\n');
}

QList<ShellEvent> ShellStream::consume(const QString &text)
{
    QList<ShellEvent> events;
    QString show;
    buffer += text;
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = buffer.indexOf(QLatin1Char('\n'), std::max(start, scanned));
        if (nl < 0) break;
        QStringView line = QStringView(buffer).mid(start, nl - start);
        // A carriage return right before the line feed belongs to the line end.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        handleLine(line, show, events);
        start = nl + 1;
    }
    buffer.remove(0, start);
    scanned = buffer.size();

    if (buffer.size() > maxPendingLine) {
        // Keep a tail long enough for a marker line with the longest folder path, so
        // that a marker arriving right after the flood is still recognised.
        constexpr qsizetype keep = 8192;
        qsizetype cut = buffer.size() - keep;
        if (buffer.at(cut - 1).isHighSurrogate()) --cut;
        if (!syncing) show += QStringView(buffer).left(cut);
        buffer.remove(0, cut);
        scanned = buffer.size();
    }
    flushShow(show, events);
    return events;
}

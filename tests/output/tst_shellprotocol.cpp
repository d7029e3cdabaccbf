/*
 * Checks the shell protocol helpers: how a shell program is classified and started, the command
 * lines built for each shell kind, quoting and alias-name checks, word splitting for completion,
 * and the text filters that collapse carriage returns, shorten long lines and find trailing lines.
 * ShellStream is driven the way a reader drives it: it is reset with the done and open markers,
 * then fed raw output through consume, which returns Show and Done events and keeps an unfinished
 * line pending. Its public busy, syncing and cwd fields are set before feeding and checked
 * afterwards, because a done marker clears the first two and may update the folder.
 */
#include "output/shellprotocol.h"

#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The token is the eight-digit lowercase hex form of a number, and both markers below are built
// from it; every stream test resets with these exact strings.
const QString token = QStringLiteral("0123abcd");
const QString done = QStringLiteral("__VGUI_DONE_0123abcd_");
const QString open = QStringLiteral("__VGUI_OPEN_0123abcd_");

// Everything a stream shows, joined; Done events as "<done>".
QString render(const QList<ShellEvent> &events)
{
    QString out;
    // Show events add their text verbatim and any other event adds the placeholder, so one string
    // comparison checks both the shown text and where each command ended.
    for (const ShellEvent &e : events) out += e.type == ShellEvent::Show ? e.text : QStringLiteral("<done>");
    return out;
}
} // namespace

class TestShellProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void markers()
    {
        // 0x0123abcd prints as "0123abcd" and zero keeps its leading zeros, so a token is always
        // eight characters.
        QCOMPARE(markerToken(0x0123abcd), token);
        QCOMPARE(markerToken(0), QStringLiteral("00000000"));
        QCOMPARE(doneMarkerFor(token), done);
        // The 12-character prefix "__VGUI_DONE_", the 8-character token and a closing underscore
        // give 21; the status and folder follow right after it.
        QCOMPARE(done.size(), 21);
        QCOMPARE(openMarkerFor(token), open);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("args");
        // Only the bash row expects a flag besides -i, and cmd gets no arguments at all.
        QTest::newRow("bash") << "/usr/bin/bash" << int(ShellKind::Posix)
                              << QStringList{"--noediting", "-i"};
        QTest::newRow("dash") << "/usr/bin/dash" << int(ShellKind::Posix) << QStringList{"-i"};
        QTest::newRow("zsh") << "/usr/bin/zsh" << int(ShellKind::Zsh) << QStringList{"-i"};
        QTest::newRow("tcsh") << "/usr/bin/tcsh" << int(ShellKind::Csh) << QStringList{"-i"};
        // A full Windows path in upper case is still recognised as cmd.
        QTest::newRow("cmd") << "C:/Windows/System32/CMD.EXE" << int(ShellKind::Cmd) << QStringList{};
        QTest::newRow("pwsh") << "pwsh.exe" << int(ShellKind::Posix) << QStringList{"-i"};
        // The kind is matched regardless of case, yet this row expects only -i, so /opt/Bash does
        // not get the extra flag that /usr/bin/bash gets.
        QTest::newRow("Bash upper") << "/opt/Bash" << int(ShellKind::Posix) << QStringList{"-i"};
    }
    void kinds()
    {
        QFETCH(QString, program);
        QFETCH(int, kind);
        QFETCH(QStringList, args);
        QCOMPARE(int(shellKind(program)), kind);
        QCOMPARE(shellArguments(program), args);
    }

    void lineBuilders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sentinel");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("cd");
        QTest::addColumn<QString>("alias");
        // Each sentinel prints a blank line and then the done marker, status and folder. The
        // marker is split into two quoted parts so that a shell echoing the typed line never shows
        // the whole marker. A single quote in a path or alias body is closed, escaped and reopened
        // as '\''.
        QTest::newRow("posix") << int(ShellKind::Posix)
                               << "printf '\\n%s%s%s_%s\\n' '__VGUI_DON' 'E_0123abcd_' \"$?\" \"$PWD\""
                               << "export COLUMNS=80 LINES=24" << "cd '/tmp/it'\\''s'"
                               << "alias say='echo it'\\''s'";
        QTest::newRow("zsh") << int(ShellKind::Zsh)
                             << "printf '\\n%s%s%s_%s\\n' '__VGUI_DON' 'E_0123abcd_' \"$?\" \"$PWD\""
                             << "export COLUMNS=80 LINES=24" << "cd '/tmp/it'\\''s'"
                             << "alias say='echo it'\\''s'";
        // csh copies $status into _vgstatus first, because the echo commands that follow would
        // overwrite it before the marker is printed.
        QTest::newRow("csh") << int(ShellKind::Csh)
                             << "set _vgstatus = $status ; echo \"\" ; echo \"__VGUI_DON\"\"E_0123abcd_${_vgstatus}_${cwd}\""
                             << "setenv COLUMNS 80 ; setenv LINES 24" << "cd '/tmp/it'\\''s'"
                             << "alias say 'echo it'\\''s'";
        // cmd breaks the marker with a caret, which it drops when echoing. cmd has no size line
        // and no alias line, so both expected values are empty.
        QTest::newRow("cmd") << int(ShellKind::Cmd) << "echo __VGUI_DON^E_0123abcd_%errorlevel%_%CD%"
                             << "" << "cd /d \"/tmp/it's\"" << "";
    }
    void lineBuilders()
    {
        QFETCH(int, kind);
        QFETCH(QString, sentinel);
        QFETCH(QString, size);
        QFETCH(QString, cd);
        QFETCH(QString, alias);
        const auto k = ShellKind(kind);
        QCOMPARE(sentinelCommand(k, done), sentinel);
        // The built command must not contain the marker itself, so that the shell's echo of the
        // command line cannot be taken for the real marker.
        QVERIFY(!sentinelCommand(k, done).contains(done));
        QCOMPARE(terminalSizeLine(k, 80, 24), size);
        QCOMPARE(changeDirectoryLine(k, "/tmp/it's"), cd);
        QCOMPARE(aliasCommand(k, "say", "echo it's"), alias);
        // Nothing the window sends may hold the done marker itself.
        const QStringList sent = viewerCommands(k, open) << startupLine(k);
        for (const QString &line : sent)
            QVERIFY2(!line.contains(done), qPrintable(line));
    }

    void startupLines()
    {
        // dash rejects "set +H"; only a shell that has the option is asked to drop it.
        QVERIFY(!startupLine(ShellKind::Posix).contains("; set +H 2>/dev/null"));
        QVERIFY(startupLine(ShellKind::Posix).contains("case $- in *H*) set +H ;; esac"));
        // csh gets an empty prompt and continuation prompt, and editing and history saving are
        // switched off, so prompts do not mix into the output that is read back.
        QCOMPARE(startupLine(ShellKind::Csh),
                 "set prompt = \"\" ; set prompt2 = \"\" ; unset edit ; unset savehist ; unset histfile");
        // @echo off keeps cmd from echoing its prompts and commands.
        QCOMPARE(startupLine(ShellKind::Cmd), "@echo off");
    }

    void viewerLines()
    {
        const QStringList posix = viewerCommands(ShellKind::Posix, open);
        // Posix shells get nine lines. The show function prints one open-marker line per argument,
        // a gui- alias points to it, and open is defined only when no open command already exists.
        // Entry 5 repeats that fallback for edit.
        QCOMPARE(posix.size(), 9);
        // The check on "$#" makes a call with no arguments print nothing.
        QCOMPARE(posix.at(0),
                 "__vgui_show() { if [ \"$#\" -gt 0 ]; then printf '__VGUI_OPEN_0123abcd_show_%s\\n' \"$@\"; fi; }");
        QCOMPARE(posix.at(1), "alias gui-open='__vgui_show'");
        QCOMPARE(posix.at(2), "command -v open >/dev/null 2>&1 || open() { __vgui_show \"$@\"; }");
        QCOMPARE(posix.at(5), "command -v edit >/dev/null 2>&1 || edit() { __vgui_edit \"$@\"; }");
        QCOMPARE(viewerCommands(ShellKind::Zsh, open), posix);
        const QStringList csh = viewerCommands(ShellKind::Csh, open);
        // csh has no shell functions, so each helper is an alias: \!* inserts the alias's
        // arguments, and `which ... >&` tests for an existing plot before defining one.
        QCOMPARE(csh.size(), 6);
        QCOMPARE(csh.at(4), "alias gui-plot 'printf \"__VGUI_OPEN_0123abcd_plot_%s\\n\" \\!*'");
        QCOMPARE(csh.at(5), "which plot >& /dev/null || alias plot 'printf \"__VGUI_OPEN_0123abcd_plot_%s\\n\" \\!*'");
        // cmd gets no viewer helpers.
        QVERIFY(viewerCommands(ShellKind::Cmd, open).isEmpty());
    }

    void quoting()
    {
        // Empty text still becomes a quoted empty word, and a lone quote becomes '' + \' + '': the
        // quoting is closed, an escaped quote is added, and the quoting is reopened.
        QCOMPARE(singleQuoted(""), "''");
        QCOMPARE(singleQuoted("a b"), "'a b'");
        QCOMPARE(singleQuoted("'"), "''\\'''");
        QCOMPARE(aliasCommand(ShellKind::Posix, "ll", "ls -laCF"), "alias ll='ls -laCF'");
        QCOMPARE(aliasCommand(ShellKind::Csh, "ll", "ls -laCF"), "alias ll 'ls -laCF'");
        // csh substitutes history even inside single quotes; the other shells do not.
        QCOMPARE(shellQuoted(ShellKind::Csh, "run!2 it's"), "'run\\!2 it'\\''s'");
        QCOMPARE(shellQuoted(ShellKind::Posix, "run!2"), "'run!2'");
        // changeDirectoryLine and aliasCommand escape ! for csh as well, while zsh keeps it
        // unchanged.
        QCOMPARE(changeDirectoryLine(ShellKind::Csh, "/a/run!2"), "cd '/a/run\\!2'");
        QCOMPARE(aliasCommand(ShellKind::Csh, "hi", "echo hi!"), "alias hi 'echo hi\\!'");
        QCOMPARE(aliasCommand(ShellKind::Zsh, "hi", "echo hi!"), "alias hi='echo hi!'");
    }

    void aliasNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        // Accepted names use letters, digits and - + . _ @. The refused names hold blanks, shell
        // metacharacters, quotes, a slash, a line feed, a leading dash, an equals sign, a leading
        // tilde or a non-ASCII letter, or they are empty.
        for (const char *ok : {"ll", "ls", "gui-open", "g++", "..", "x_1", "a.b", "me@host"})
            QTest::newRow(ok) << QString::fromLatin1(ok) << true;
        for (const char *bad : {"", "a b", "rm;x", "$(x)", "a=b", "-x", "`x`", "a'b", "a/b", "a\nb",
                                "*", "~x", "a|b", "a>b", "é"})
            QTest::newRow(bad) << QString::fromUtf8(bad) << false;
    }
    void aliasNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isAliasName(name), valid);
        // A refused name never reaches a shell line.
        QCOMPARE(aliasCommand(ShellKind::Posix, name, "x").isEmpty(), !valid);
        QCOMPARE(aliasCommand(ShellKind::Csh, name, "x").isEmpty(), !valid);
        // unaliasLine takes no kind and likewise returns empty for a refused name.
        QCOMPARE(unaliasLine(name).isEmpty(), !valid);
    }

    void wordStarts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("command");
        // wordStart gives the index where the last word, the one at the end of the text, begins.
        // atCommandPosition says whether that word is a command name rather than an argument.
        QTest::newRow("empty") << "" << 0 << true;
        QTest::newRow("one word") << "gr" << 0 << true;
        QTest::newRow("leading blanks") << "  gr" << 2 << true;
        QTest::newRow("file") << "cd sr" << 3 << false;
        // In "cat notes.txt | gr" the blank after | sits at index 15, so the word starts at 16; it
        // follows a pipe, which is a command position.
        QTest::newRow("pipe") << "cat notes.txt | gr" << 16 << true;
        // No blank is needed around the operator for the next word to count as a command.
        QTest::newRow("pipe no blank") << "cat x|gr" << 6 << true;
        QTest::newRow("and") << "make && ./ru" << 8 << true;
        QTest::newRow("semicolon") << "cd a;ls" << 5 << true;
        // The word after ( is a command again, because ( opens a subshell.
        QTest::newRow("subshell") << "(ec" << 1 << true;
        // A trailing blank starts a new, empty word at the very end, and here that word is an
        // argument of ls.
        QTest::newRow("trailing blank") << "ls " << 3 << false;
        // After a trailing |, the empty word at index 4 is a command.
        QTest::newRow("trailing pipe") << "ls |" << 4 << true;
        QTest::newRow("option") << "ls -l sr" << 6 << false;
    }
    void wordStarts()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(bool, command);
        QCOMPARE(wordStart(text), start);
        QCOMPARE(atCommandPosition(text), command);
    }

    void carriageReturns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Within each line only the text after the last carriage return is kept: "10%\r20%\r30%\n"
        // keeps just 30%, and "abc\r" leaves an empty line.
        QTest::newRow("plain") << "a\nb\n" << "a\nb\n";
        QTest::newRow("progress") << "10%\r20%\r30%\n" << "30%\n";
        QTest::newRow("two lines") << "a\rb\nc\rd" << "b\nd";
        QTest::newRow("trailing cr") << "abc\r" << "";
        // A carriage return at the start of a line removes nothing, so both line feeds stay.
        QTest::newRow("empty parts") << "\n\r\n" << "\n\n";
    }
    void carriageReturns()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(collapseCarriageReturns(text), shown);
    }

    void longLines_data()
    {
        // The mark is appended where a line was cut, and the limit of 4 below counts UTF-16 units.
        const QString mark = shortenedLineMark();
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "abc\nde" << "abc\nde";
        // A line exactly at the limit stays whole.
        QTest::newRow("exact") << "abcd\nabcd\n" << "abcd\nabcd\n";
        QTest::newRow("long") << "abcdefghij\nxy\nabcde" << "abcd" + mark + "\nxy\nabcd" + mark;
        QTest::newRow("empty lines kept") << "\n\nabcdef\n\n" << "\n\nabcd" + mark + "\n\n";
        // Cutting after four units would split the surrogate pair, so the cut moves back to three
        // units and the pair is dropped whole.
        QTest::newRow("pair kept whole") << QString("abc") + QChar(0xD83D) + QChar(0xDE00) + "de"
                                         << "abc" + mark;
    }
    // A long line keeps its head and stays one line, however the text is cut into
    // pieces on its way.
    void longLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(shortenLongLines(text, 4), shown);
        // Feeding the text one, two or three characters at a time must give the same result, so
        // the limiter has to carry the current line length from one filter call to the next.
        for (int piece = 1; piece <= 3; ++piece) {
            LongLineLimiter limiter(4);
            QString joined;
            for (qsizetype at = 0; at < text.size(); at += piece)
                joined += limiter.filter(QStringView(text).mid(at, piece));
            QCOMPARE(joined, shown);
        }
        // Pieces handed over as strings come out the same; one shown whole is shared,
        // so a flood of text is not held twice.
        for (int piece = 1; piece <= 3; ++piece) {
            LongLineLimiter limiter(4);
            QString joined;
            for (qsizetype at = 0; at < text.size(); at += piece) {
                const QString part = text.mid(at, piece);
                const QString out = limiter.filter(part);
                if (shown == text) QVERIFY(out.isEmpty() || out.constData() == part.constData());
                joined += out;
            }
            QCOMPARE(joined, shown);
        }
    }

    void lastLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tail");
        // lastLinesStart returns the index where the last count lines begin. A final line feed
        // ends the last line rather than starting an empty one, so "a\nb\nc\n" with a count of 2
        // starts at index 2, giving "b\nc\n".
        QTest::newRow("empty") << "" << 2 << "";
        QTest::newRow("fewer lines") << "a\nb\n" << 3 << "a\nb\n";
        QTest::newRow("exactly") << "a\nb\n" << 2 << "a\nb\n";
        QTest::newRow("cut") << "a\nb\nc\n" << 2 << "b\nc\n";
        QTest::newRow("no final feed") << "a\nb\nc" << 2 << "b\nc";
        // "a\n\n\n" holds the lines "a", "" and "", so the last two lines are the two empty ones.
        QTest::newRow("empty lines") << "a\n\n\n" << 2 << "\n\n";
        QTest::newRow("only feeds") << "\n\n\n" << 1 << "\n";
        // A count of zero gives the end of the text, so the tail is empty.
        QTest::newRow("none") << "a\nb\n" << 0 << "";
        QTest::newRow("none of nothing") << "" << 0 << "";
    }
    void lastLines()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, tail);
        QCOMPARE(text.mid(lastLinesStart(text, count)), tail);
    }

    void chunkedInput()
    {
        ShellStream s;
        s.reset(done, open);
        // Text without a line feed is held back and nothing is shown yet.
        QCOMPARE(render(s.consume("ab")), QString());
        // \r\n becomes \n, and the unfinished "d" stays pending.
        QCOMPARE(render(s.consume("c\r\nd")), "abc\n");
        QCOMPARE(s.pending(), "d");
        // A carriage return and its line feed split over two reads.
        QCOMPARE(render(s.consume("e\r")), QString());
        // Lone carriage returns pass through unchanged; collapsing them is a separate step.
        QCOMPARE(render(s.consume("\nx\r\ry\n")), "de\nx\r\ry\n");
        QCOMPARE(s.pending(), QString());
    }

    void markerLines_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("cwdChanged");
        const QString tmp = QDir::tempPath();
        // Each input ends with a done marker followed by the status, an underscore and a folder.
        // cwd changes only when the status part is non-empty and the folder is an absolute path
        // that exists.
        QTest::newRow("status 2 busy") << true << "out\n\n" + done + "2_" + tmp + "\n"
                                       << "out\n\n[exit status 2]\n<done>" << true;
        QTest::newRow("status 2 idle") << false << "\n" + done + "2_" + tmp + "\n" << "\n<done>" << true;
        QTest::newRow("status 0") << true << done + "0_" + tmp + "\n" << "<done>" << true;
        // Text that comes before the marker on the same line is not shown.
        QTest::newRow("text before marker dropped") << true << "x" + done + "0_" + tmp + "\n"
                                                    << "<done>" << true;
        // A status that is not a number, or is too large, gives no status line, but the folder is
        // still taken.
        QTest::newRow("non-numeric status") << true << done + "zz_" + tmp + "\n" << "<done>" << true;
        QTest::newRow("huge status") << true << done + "99999999999_" + tmp + "\n" << "<done>" << true;
        QTest::newRow("no underscore") << true << done + "0\n" << "<done>" << false;
        QTest::newRow("empty rest") << true << done + "\n" << "<done>" << false;
        QTest::newRow("empty status") << true << done + "_" + tmp + "\n" << "<done>" << false;
        QTest::newRow("relative folder") << true << done + "0_tmp\n" << "<done>" << false;
        QTest::newRow("missing folder") << true << done + "0_/no/such/folder/x\n" << "<done>" << false;
        // Text left over from an unexpanded sentinel line is not a folder, so cwd stays unchanged.
        QTest::newRow("garbage folder") << true << done + "0_%s\\n' \"$?\" \"$PWD\"" + "\n" << "<done>"
                                        << false;
        // A marker carrying another token is plain text and ends nothing.
        QTest::newRow("old token") << true << "__VGUI_DONE_ffffffff_0_/\n"
                                   << "__VGUI_DONE_ffffffff_0_/\n" << false;
        // An open-marker line is swallowed, and only the line after it is shown.
        QTest::newRow("open marker hidden") << true << open + "show_my_file.txt\nrest\n" << "rest\n"
                                            << false;
        // Both shell warning lines are dropped, and the line between them is kept.
        QTest::newRow("noise") << true << "bash: no job control in this shell\nok\n"
                                          "x: Inappropriate ioctl for device\n"
                               << "ok\n" << false;
    }
    void markerLines()
    {
        QFETCH(bool, busy);
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QFETCH(bool, cwdChanged);
        ShellStream s;
        s.reset(done, open);
        s.cwd = QStringLiteral("/");
        s.busy = busy;
        QCOMPARE(render(s.consume(input)), shown);
        QCOMPARE(s.cwd, cwdChanged ? QDir::tempPath() : QStringLiteral("/"));
        // Any Done clears both busy and syncing.
        if (shown.contains("<done>")) QVERIFY(!s.busy && !s.syncing);
    }

    void reportsAndSyncing()
    {
        ShellStream s;
        s.reset(done, open);
        s.syncing = true;
        s.cwd = "/";
        // Start-up noise is hidden until the first done marker, reports are not.
        QCOMPARE(render(s.consume("$ $ junk\n" + open + "show_my_file.txt\n" + open + "edit_\n")),
                 QString());
        // Whatever follows the open marker on each line is stored as given, even "edit_" with
        // nothing after it.
        QCOMPARE(s.reportedFiles, (QStringList{"show_my_file.txt", "edit_"}));
        // The sentinel's leading blank line is hidden while syncing, unlike in the idle row of
        // markerLines, and text after Done is shown again.
        QCOMPARE(render(s.consume("\n" + done + "0_/\nafter\n")), "<done>after\n");
        QVERIFY(!s.syncing);
        // reset also empties the collected reports.
        s.reset(done, open);
        QVERIFY(s.reportedFiles.isEmpty());
    }

    void floodWithoutLineFeeds()
    {
        ShellStream s;
        s.reset(done, open);
        s.busy = true;
        // Forty chunks of 65536 'y' with no line feed make one line of 2621440 characters.
        const QString chunk(64 * 1024, QLatin1Char('y'));
        qsizetype shown = 0;
        qsizetype feeds = 0;
        for (int i = 0; i < 40; ++i) {
            for (const ShellEvent &e : s.consume(chunk)) {
                shown += e.text.count(QLatin1Char('y'));
                feeds += e.text.count(QLatin1Char('\n'));
            }
            // The pending part stays bounded, so an endless line is shown in pieces instead of
            // being held.
            QVERIFY(s.pending().size() <= ShellStream::maxPendingLine);
        }
        QVERIFY(shown > 0);
        // The done marker right after the flood still ends the command.
        const QList<ShellEvent> events = s.consume("\n" + done + "0_/\n");
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last().type, ShellEvent::Done);
        for (const ShellEvent &e : events) shown += e.text.count(QLatin1Char('y'));
        // Every y pushed in comes back out: 40 × 65536 = 2621440.
        QCOMPARE(shown, 40 * chunk.size()); // nothing lost
        // The flood is one line: no line feed was added on the way.
        for (const ShellEvent &e : events) feeds += e.text.count(QLatin1Char('\n'));
        QCOMPARE(feeds, 1);
        // The Done event also cleared busy.
        QVERIFY(!s.busy);
    }
};

VG_TEST_MAIN_CORE(TestShellProtocol)
#include "tst_shellprotocol.moc"

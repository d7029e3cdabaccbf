// Shell output through the command window's line splitter and marker parser.
#include "output/shellprotocol.h"

#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString done = doneMarkerFor(QStringLiteral("00000000"));
const QString open = openMarkerFor(QStringLiteral("00000000"));

void checkAt(bool ok, int line)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken at line %d\n", line);
        std::abort();
    }
}
#define check(x) checkAt((x), __LINE__)

struct Result {
    QString shown;
    QStringList reports;
    QString cwd;
    bool busy;
};

// The first byte picks the chunk size, so that splitting is fuzzed too.
Result run(const QString &text, int chunk)
{
    ShellStream s;
    s.reset(done, open);
    s.cwd = QStringLiteral("/");
    s.busy = true;
    s.syncing = false;
    Result r;
    for (qsizetype i = 0; i < text.size(); i += chunk) {
        for (const ShellEvent &e : s.consume(text.mid(i, chunk))) {
            if (e.type == ShellEvent::Show) {
                // Only the head of an overlong line may come without its line feed.
                check(e.text.endsWith(QLatin1Char('\n')) || !s.pending().isEmpty());
                check(!e.text.contains(done) && !e.text.contains(open));
                r.shown += e.text;
            } else {
                check(!s.busy && !s.syncing);
            }
        }
        check(s.pending().size() <= ShellStream::maxPendingLine);
        check(!s.pending().contains(QLatin1Char('\n')));
        const QFileInfo cwd(s.cwd);
        check(s.cwd == QStringLiteral("/") || (cwd.isAbsolute() && cwd.isDir()));
    }
    r.reports = s.reportedFiles;
    r.cwd = s.cwd;
    r.busy = s.busy;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int chunk = 1 + data[0] % 16;
    // Control bytes stand for the markers and a real folder, so that the fuzzer
    // reaches the marker handling without having to guess them.
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    text.replace(QChar(1), done).replace(QChar(2), open).replace(QChar(3), QStringLiteral("/tmp"));
    text.replace(QChar(4), QStringLiteral("2_/tmp\n"));

    const Result whole = run(text, int(text.size()) + 1);
    const Result pieces = run(text, chunk);
    // How the output is cut into reads changes nothing.
    check(whole.shown == pieces.shown);
    check(whole.reports == pieces.reports);
    check(whole.cwd == pieces.cwd);
    check(whole.busy == pieces.busy);

    const QString collapsed = collapseCarriageReturns(text);
    check(!collapsed.contains(QLatin1Char('\r')));
    check(collapsed.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')));

    // Shortening keeps every line and the head of each, whether the text comes whole
    // or in pieces.
    const int width = 1 + data[0] % 7;
    const QString shortened = shortenLongLines(text, width);
    LongLineLimiter limiter(width);
    QString pieceByPiece;
    for (qsizetype at = 0; at < text.size(); at += chunk) pieceByPiece += limiter.filter(QStringView(text).mid(at, chunk));
    check(pieceByPiece == shortened);
    check(shortened.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')));
    const QStringList original = text.split(QLatin1Char('\n'));
    const QStringList shown = shortened.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString &line = shown.at(i);
        if (original.at(i).size() <= width) {
            check(line == original.at(i));
        } else {
            check(line.endsWith(shortenedLineMark()));
            const QString head = line.chopped(shortenedLineMark().size());
            check(head.size() <= width && original.at(i).startsWith(head));
        }
    }

    const int start = wordStart(text);
    check(start >= 0 && start <= text.size());

    // The tail kept for the view: whole lines, as many as asked for unless the text
    // has fewer.
    const int count = data[0] % 5;
    const qsizetype tailStart = lastLinesStart(text, count);
    check(tailStart >= 0 && tailStart <= text.size());
    check(tailStart == 0 || tailStart == text.size() || text.at(tailStart - 1) == QLatin1Char('\n'));
    QString tail = text.mid(tailStart);
    if (tail.endsWith(QLatin1Char('\n'))) tail.chop(1);
    const qsizetype tailLines = tailStart == text.size() ? 0 : tail.count(QLatin1Char('\n')) + 1;
    check(tailLines <= count);
    check(tailStart == 0 || tailLines == count);
    return 0;
}

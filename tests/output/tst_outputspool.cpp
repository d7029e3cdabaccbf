// The kept output of a run without a window: bytes in arbitrary pieces, the line
// count, YAML detection, the cap with its note, the saved log and the YAML export, on
// disk and in memory (when no file can grow), a disk that fills mid-run and the
// room coming back.
#include "output/outputspool.h"

#include "output/logtext.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Lowers a limit of the process while it lives. RLIMIT_FSIZE stops files from growing
// past it, as a full disk does: a write there fails (its signal ignored), one that
// crosses it puts the bytes before it only. RLIMIT_NOFILE at the lowest free file
// descriptor lets no file be opened, while the open ones stay usable.
class ResourceLimit
{
public:
    ResourceLimit(int resource, qint64 value)
        : resource(resource), oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        set = ::getrlimit(resource, &old) == 0;
        struct rlimit low = old;
        low.rlim_cur = rlim_t(value);
        set = set && ::setrlimit(resource, &low) == 0;
    }
    ~ResourceLimit()
    {
        if (set) ::setrlimit(resource, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    bool set = false;

private:
    int resource;
    struct rlimit old = {};
    void (*oldHandler)(int);
};

// No file can grow while it lives, as on a full disk from the start: every write of
// the spool fails, and it keeps the output in memory.
class NoRoomForFiles
{
public:
    NoRoomForFiles() : limit(RLIMIT_FSIZE, 0) {}
    bool set() const { return limit.set; }

private:
    ResourceLimit limit;
};

// Appends the text's bytes in pieces of `step` bytes, cutting through characters.
void appendInPieces(OutputSpool &spool, const QByteArray &bytes, qsizetype step)
{
    for (qsizetype at = 0; at < bytes.size(); at += step)
        spool.append(QByteArrayView(bytes).sliced(at, qMin(step, bytes.size() - at)));
}

QString saved(OutputSpool &spool, bool yaml)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const QString error = yaml ? spool.writeYaml(out) : spool.writeLog(out);
    return error.isEmpty() ? QString::fromUtf8(out.data()) : "<error: " + error + ">";
}

int lowestFreeDescriptor()
{
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) ::close(fd);
    return fd;
}

QByteArray numberedLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += QByteArray("line ") + QByteArray::number(i) + " 1.5 -0.0625\n";
    return lines;
}

// Where two texts part, with the lines around it.
QByteArray firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at)) ++at;
    const qsizetype from = at > 30 ? qMax<qsizetype>(0, expected.lastIndexOf('\n', at - 30)) : 0;
    return "at byte " + QByteArray::number(at) + ": got \"" + actual.mid(from, 80)
        + "\", expected \"" + expected.mid(from, 80) + "\"";
}

// The descriptors of the files this process holds open in the temporary folder: the
// spool's (which may have no name there yet).
QList<int> spoolDescriptors()
{
    const QByteArray folder = QDir(QDir::tempPath()).canonicalPath().toLocal8Bit() + '/';
    QList<int> found;
    const QStringList fds =
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        char target[4096];
        const ssize_t n =
            ::readlink(("/proc/self/fd/" + fd).toLocal8Bit().constData(), target, sizeof target);
        if (n > 0 && QByteArrayView(target, n).startsWith(folder)) found << fd.toInt();
    }
    return found;
}

// A figure of /proc/self/status in KiB, -1 when there is none.
long statusKiB(const QByteArray &key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

QString yamlLinesOf(const QString &text)
{
    QString yaml;
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts))
        if (isYamlLine(line)) yaml += line + "\n";
    return yaml;
}
} // namespace

class TestOutputSpool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { vgtest::clearSettings(); }

    void storage_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("on disk") << false;
        QTest::newRow("in memory") << true;
    }

    // Everything that came is saved as it came, whatever the pieces cut through.
    void keepsEverything_data() { storage_data(); }
    void keepsEverything()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoRoomForFiles> noRoom(inMemory ? new NoRoomForFiles : nullptr);
        QVERIFY(!noRoom || noRoom->set());
        OutputSpool spool;
        QVERIFY(!spool.hasOutput());
        QCOMPARE(spool.totalLines(), 0);
        QCOMPARE(saved(spool, false), QString());

        const QString text = "VARNOK (2 Sep 2026)\nWARNING: ÄÖ € 😀 line\nStep Temp\n0 1.5\nkeywo";
        appendInPieces(spool, text.toUtf8(), 3);
        QVERIFY(!spool.yamlSeen());
        QCOMPARE(spool.totalLines(), 5);
        QCOMPARE(spool.fullText(), text);
        spool.append("rds: ['Step', 'Temp']\n");
        QVERIFY(spool.yamlSeen());
        QCOMPARE(spool.totalLines(), 6);
        QVERIFY(!spool.isCut());
        QCOMPARE(spool.cutNote(), QString());
        // The saved log ends with a line end; the export has the YAML lines alone.
        QCOMPARE(saved(spool, false), text + "rds: ['Step', 'Temp']\n");
        spool.append("data:\n  - [0, 1.5]\nlast");
        QCOMPARE(saved(spool, false), text + "rds: ['Step', 'Temp']\ndata:\n  - [0, 1.5]\nlast\n");
        QCOMPARE(saved(spool, true), QString("keywords: ['Step', 'Temp']\ndata:\n  - [0, 1.5]\n"));

        spool.reset();
        QVERIFY(!spool.hasOutput());
        QVERIFY(!spool.yamlSeen());
        spool.append("only line\n");
        QCOMPARE(spool.totalLines(), 2);
        QCOMPARE(spool.fullText(), QString("only line\n"));
        // An open last line that is a YAML line counts.
        spool.append("---");
        QVERIFY(spool.yamlSeen());
    }

    // Past the cap the oldest part goes at a line start: the note says how many lines
    // and bytes, the rest is the output from there on, whole, and the line count is
    // the whole output's.
    void capDropsTheOldestLines_data() { storage_data(); }
    void capDropsTheOldestLines()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoRoomForFiles> noRoom(inMemory ? new NoRoomForFiles : nullptr);
        QVERIFY(!noRoom || noRoom->set());
        OutputSpool spool;
        const qint64 limit = 64 * 1024;
        spool.setLimit(limit);
        QByteArray all;
        for (int chunk = 0; chunk < 100; ++chunk) {
            QByteArray bytes;
            for (int i = 0; i < 200; ++i)
                bytes += QString("line %1 ÄÖ 1.5e+00\n").arg(chunk * 200 + i).toUtf8();
            // Pieces that end inside characters, as the capture hands them over.
            appendInPieces(spool, bytes, 1001);
            all += bytes;
        }
        QCOMPARE(spool.totalLines(), 20001);
        QVERIFY(spool.isCut());
        const QString log = saved(spool, false);
        QVERIFY(log.toUtf8().size() < limit + 200);
        const QString note = spool.cutNote();
        QVERIFY(log.startsWith(note));
        const QRegularExpression counts(
            R"(^\[output cut here: the first (\d+) lines \((\d+) bytes\) of the output were dropped to keep )"
            R"(the saved output under 0.0625 MiB\]\n$)");
        const QRegularExpressionMatch m = counts.match(note);
        QVERIFY2(m.hasMatch(), qPrintable(note));
        QCOMPARE(m.captured(1).toLongLong(), spool.droppedLines());
        QCOMPARE(m.captured(2).toLongLong(), spool.droppedBytes());
        const QByteArray rest = log.mid(note.size()).toUtf8();
        QVERIFY(rest.startsWith(QString("line %1 ÄÖ").arg(spool.droppedLines()).toUtf8()));
        QVERIFY(all.endsWith(rest));
        QCOMPARE(spool.droppedBytes(), all.size() - rest.size());
        QCOMPARE(spool.fullText(), note + QString::fromUtf8(rest));
        // Without YAML data nothing of it was cut: the export has no comment.
        QCOMPARE(spool.yamlCutComment(), QString());
        QCOMPARE(saved(spool, true), QString());

        spool.reset();
        QVERIFY(!spool.isCut());
        spool.append("only line\n");
        QCOMPARE(saved(spool, false), QString("only line\n"));
    }

    // A YAML block longer than the cap: the export says first that its start was cut,
    // then has the YAML lines kept, as they came.
    void cutYamlExportSaysSo_data() { storage_data(); }
    void cutYamlExportSaysSo()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoRoomForFiles> noRoom(inMemory ? new NoRoomForFiles : nullptr);
        QVERIFY(!noRoom || noRoom->set());
        OutputSpool spool;
        const qint64 limit = 8 * 1024;
        spool.setLimit(limit);
        QByteArray all = "Step Temp\n---\nkeywords: ['Step', 'Temp']\ndata:\n";
        for (int i = 0; i < 1400; ++i) all += QString("  - [%1, 1.5]\n").arg(i).toUtf8();
        all += "...\nLoop time\n";
        appendInPieces(spool, all, 333);
        QVERIFY(spool.yamlCut());
        const QString comment = spool.yamlCutComment();
        QCOMPARE(comment,
                 QString("# output cut here: the first %1 lines (%2 bytes) of the output were "
                         "dropped to keep "
                         "the saved output under %3 MiB; the YAML data among them is missing from "
                         "this file\n")
                     .arg(spool.droppedLines())
                     .arg(spool.droppedBytes())
                     .arg(double(limit) / (1 << 20), 0, 'g', 4));
        const QString rest = saved(spool, false).mid(spool.cutNote().size());
        QVERIFY(QString::fromUtf8(all).endsWith(rest));
        const QString yaml = saved(spool, true);
        QCOMPARE(yaml, comment + yamlLinesOf(rest));
        QVERIFY(yaml.endsWith("  - [1399, 1.5]\n...\n"));

        // YAML that starts after the cut is whole: no comment.
        spool.reset();
        QByteArray text;
        for (int i = 0; i < 1000; ++i) text += QString("plain line %1\n").arg(i).toUtf8();
        text += "---\nkeywords: ['Step']\ndata:\n  - [0]\n...\n";
        appendInPieces(spool, text, 500);
        QVERIFY(spool.isCut());
        QVERIFY(!spool.yamlCut());
        QCOMPARE(saved(spool, true), QString("---\nkeywords: ['Step']\ndata:\n  - [0]\n...\n"));
    }

    // A line longer than the cap is cut between characters, never inside one.
    void longLineCutBetweenCharacters_data() { storage_data(); }
    void longLineCutBetweenCharacters()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoRoomForFiles> noRoom(inMemory ? new NoRoomForFiles : nullptr);
        QVERIFY(!noRoom || noRoom->set());
        OutputSpool spool;
        spool.setLimit(4096);
        QByteArray line = "x";
        while (line.size() < 40000) line += "€😀é";
        const QByteArray all = "first\n" + line + "\nlast\n";
        appendInPieces(spool, all, 777);
        QVERIFY(spool.isCut());
        QCOMPARE(spool.totalLines(), 4);
        const QString log = saved(spool, false);
        const QString rest = log.mid(spool.cutNote().size());
        QVERIFY(!rest.contains(QChar::ReplacementCharacter));
        QVERIFY(all.endsWith(rest.toUtf8()));
        QCOMPARE(spool.droppedBytes(), all.size() - rest.toUtf8().size());
        QVERIFY(rest.endsWith("\nlast\n"));
    }

    // The disk fills mid-run (the files stop growing past `fileLimit` bytes once
    // `fullAfter` bytes came), or no new file can be opened: every byte that came is in
    // the saved log all the same, in order, whichever write fails; only the cap drops any.
    void fullDiskKeepsEverything_data()
    {
        QTest::addColumn<qint64>("spoolLimit");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("step"); // 0: a line at a time
        QTest::addColumn<qint64>("fullAfter");
        QTest::addColumn<qint64>("fileLimit"); // -1: no file can be opened instead
        const qint64 mib = 1 << 20;
        QTest::newRow("at a line end")
            << mib << 6000 << 0 << qint64(0) << qint64(numberedLines(3000).size());
        QTest::newRow("inside a line") << mib << 6000 << 0 << qint64(0) << qint64(20000);
        QTest::newRow("pieces through lines") << mib << 6000 << 1001 << qint64(0) << qint64(20000);
        // Files of 32 KiB: no next file can be opened, or the second one fills with the
        // first still kept, or after the cap dropped older output.
        const qint64 small = 64 * 1024;
        QTest::newRow("no next file") << small << 2800 << 0 << qint64(1000) << qint64(-1);
        QTest::newRow("in the second file") << small << 2800 << 0 << qint64(40000) << qint64(2000);
        QTest::newRow("after a cut") << small << 6000 << 1001 << qint64(100000) << qint64(2000);
    }
    void fullDiskKeepsEverything()
    {
        QFETCH(qint64, spoolLimit);
        QFETCH(int, lineCount);
        QFETCH(int, step);
        QFETCH(qint64, fullAfter);
        QFETCH(qint64, fileLimit);
        const QByteArray all = numberedLines(lineCount);
        OutputSpool spool;
        spool.setLimit(spoolLimit);
        {
            std::unique_ptr<ResourceLimit> full;
            for (qsizetype at = 0; at < all.size();) {
                if (!full && at >= fullAfter) {
                    const qint64 value = fileLimit >= 0 ? fileLimit : lowestFreeDescriptor();
                    QVERIFY(value >= 0);
                    full = std::make_unique<ResourceLimit>(
                        fileLimit >= 0 ? RLIMIT_FSIZE : RLIMIT_NOFILE, value);
                    QVERIFY(full->set);
                }
                const qsizetype size = step > 0 ? qMin<qsizetype>(step, all.size() - at)
                                                : all.indexOf('\n', at) + 1 - at;
                spool.append(QByteArrayView(all).sliced(at, size));
                at += size;
            }
        }
        QCOMPARE(spool.totalLines(), lineCount + 1);
        QCOMPARE(spool.isCut(), all.size() > spoolLimit);
        const QString log = saved(spool, false);
        const QString note = spool.cutNote();
        QVERIFY(log.startsWith(note));
        const QByteArray rest = log.mid(note.size()).toUtf8();
        const QByteArray expected = all.mid(spool.droppedBytes());
        QVERIFY2(rest == expected, firstDifference(rest, expected).constData());
        QCOMPARE(spool.droppedLines(), all.first(spool.droppedBytes()).count('\n'));
        QCOMPARE(spool.fullText(), log);

        // The room is back: the next run goes to a file again, and is kept whole.
        spool.reset();
        const QByteArray next = numberedLines(500);
        appendInPieces(spool, next, 777);
        QCOMPARE(spoolDescriptors().size(), 1);
        QCOMPARE(saved(spool, false), QString::fromUtf8(next));
    }

    // The files' bytes cannot all be read back when the disk fills: the saved log says
    // that the start is missing, not that the cap dropped it, and keeps the rest whole.
    void shortReadBackSaysSo()
    {
        OutputSpool spool;
        spool.setLimit(1 << 20);
        const QByteArray before = numberedLines(100);
        spool.append(before);
        const QList<int> files = spoolDescriptors();
        QCOMPARE(files.size(), 1);
        QVERIFY(::ftruncate(files.first(), 0) == 0);
        const QByteArray after = "after\n---\nkeywords: ['Step']\n";
        {
            ResourceLimit full(RLIMIT_FSIZE, 1);
            QVERIFY(full.set);
            spool.append(after);
        }
        QCOMPARE(spool.droppedLines(), 100);
        QCOMPARE(spool.droppedBytes(), before.size());
        const QString note = spool.cutNote();
        QVERIFY2(note.contains("are missing") && !note.contains("under"), qPrintable(note));
        QCOMPARE(saved(spool, false), note + QString::fromUtf8(after));
        QVERIFY(!spool.yamlCut());
    }

    // Lines that end in a carriage return and a line feed are the view's lines without
    // the carriage return: their YAML is seen and exported, as clean lines.
    void crLfYamlExported_data() { storage_data(); }
    void crLfYamlExported()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoRoomForFiles> noRoom(inMemory ? new NoRoomForFiles : nullptr);
        QVERIFY(!noRoom || noRoom->set());
        const QByteArray block =
            "Step Temp\r\n---\r\nkeywords: ['Step', 'Temp']\r\ndata:\r\n  - [0, 1.5]\r\n...\r\n"
            "Loop time\r\n";
        for (const qsizetype step : {1, 2, 1000}) {
            OutputSpool spool;
            appendInPieces(spool, block, step);
            QCOMPARE(saved(spool, true),
                     QString("---\nkeywords: ['Step', 'Temp']\ndata:\n  - [0, 1.5]\n...\n"));
            QCOMPARE(saved(spool, false), QString::fromUtf8(block));
        }
        // Without a keywords line, and with the open last line a YAML line.
        OutputSpool spool;
        spool.append("Step\r\n---\r\n");
        QVERIFY(spool.yamlSeen());
        spool.reset();
        spool.append("Step\r\n...\r");
        QVERIFY(spool.yamlSeen());
        QCOMPARE(saved(spool, true), QString("...\n"));
    }

    // Held in memory past its cap, the output costs about the cap, not copies of it.
    void memoryFallBackStaysNearTheCap()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps freed memory in quarantine");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the sanitizer's allocator keeps freed memory in quarantine");
#endif
#endif
        NoRoomForFiles noRoom;
        QVERIFY(noRoom.set());
        const qint64 cap = qint64(64) << 20;
        const qint64 total = qint64(320) << 20;
        QByteArray piece;
        while (piece.size() < 64 * 1024) piece += "step 12345 1.5 -0.0625 2.75e+03 0.5\n";
        piece.truncate(64 * 1024);
        // Sampled after every append: the kernel's own peak misses memory the heap
        // gave back since.
        const long before = statusKiB("VmRSS:");
        long peak = before;
        {
            OutputSpool spool;
            spool.setLimit(cap);
            for (qint64 done = 0; done < total; done += piece.size()) {
                spool.append(piece);
                peak = qMax(peak, statusKiB("VmRSS:"));
            }
            QVERIFY(spool.isCut());
        }
        QVERIFY(before > 0 && peak > 0);
        QVERIFY2(peak - before < cap / 1024 * 5 / 4,
                 qPrintable(QString("%1 KiB above the start for a cap of %2 KiB")
                                .arg(peak - before)
                                .arg(cap / 1024)));
    }
};

VG_TEST_MAIN_CORE(TestOutputSpool)
#include "tst_outputspool.moc"

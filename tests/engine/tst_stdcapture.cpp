// Capture of the process's standard output: self-test, chunked reads, the drain,
// trimming, diagnostics, and output printed by the engine on the worker thread.
#include "core/outputsilencer.h"
#include "engine/stdcapture.h"
#include "engine/varnokrunner.h"
#include "engine/varnokwrapper.h"
#include "fdutil.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Writes straight to the standard-output descriptor, as the engine's stdio does.
void writeOut(const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Binary bytes, NULs and UTF-8 sequences that chunk borders will cut through.
std::string pattern(size_t size)
{
    const std::string unit = std::string("thermo \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ", 17) +
                             std::string("\0\x01\xff\r\n", 5);
    std::string out;
    while (out.size() < size) out += unit;
    out.resize(size);
    out.back() = 'Z';
    return out;
}

void openEngine(VarnokWrapper &w)
{
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *argv[] = {a0, a1, a2};
    silenceStdout();
    w.open(3, argv);
    restoreStdout();
}

} // namespace

class TestStdCapture : public QObject
{
    Q_OBJECT
private slots:
    void chunksAndTotals()
    {
        const auto original = fdIdentity(STDOUT_FILENO);
        StdCapture c;
        QVERIFY2(c.ok, c.error.c_str());
        QVERIFY(c.error.empty());
        QVERIFY(c.getChunk().empty()); // not capturing
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str()); // the self-test passed
        QVERIFY(fdIdentity(STDOUT_FILENO) != original);
        QVERIFY(c.getChunk().empty()); // the marker was consumed, nothing waits
        QCOMPARE(c.total, std::uint64_t(0));

        std::printf("%s", std::string(100, 'a').c_str());
        QCOMPARE(c.getChunk(), std::string(100, 'a'));
        writeOut(std::string(40, 'b'));
        QCOMPARE(c.getChunk(), std::string(40, 'b'));
        QVERIFY(c.getChunk().empty());
        QCOMPARE(c.total, std::uint64_t(140));
        // The output was taken long before the reader had to stop: nothing waited.
        QCOMPARE(c.getBufferUse(), 0.0);

        QVERIFY(c.endCapture());
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        QVERIFY(c.getCapture().empty());
        QVERIFY(!c.endCapture());
        QVERIFY(c.getChunk().empty());

        // The object serves the next capture; counters start afresh.
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        QCOMPARE(c.total, std::uint64_t(0));
        QCOMPARE(c.getBufferUse(), 0.0);
        std::printf("rest\n");
        QVERIFY(c.endCapture());
        QCOMPARE(c.getCapture(), std::string("rest"));
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    // The test entry keeps the test log off descriptor 1: a toolkit message logged
    // during a capture shows in the log, not among the captured bytes.
    void testLogBesideCapture()
    {
        StdCapture c;
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        std::printf("before\n");
        qInfo("a toolkit message during a capture");
        std::printf("after\n");
        QVERIFY(c.endCapture());
        QCOMPARE(c.getCapture(), std::string("before\nafter"));
    }

    void endWithoutCapture()
    {
        StdCapture c;
        QVERIFY(!c.endCapture());
        QVERIFY(c.getCapture().empty());
        QVERIFY(c.probeRunEnd().empty());
        QCOMPARE(c.readPipe(), 0);
    }

    void trimming_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("trailing breaks") << QByteArray("abc\r\n\n") << QByteArray("abc");
        QTest::newRow("only breaks kept") << QByteArray("\n\n") << QByteArray("\n\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("inner breaks kept") << QByteArray("\r\na\nb\n") << QByteArray("\r\na\nb");
        QTest::newRow("no break") << QByteArray("x") << QByteArray("x");
    }
    void trimming()
    {
        QFETCH(QByteArray, printed);
        QFETCH(QByteArray, expected);
        StdCapture c;
        c.beginCapture();
        writeOut(printed.toStdString());
        QVERIFY(c.endCapture());
        QCOMPARE(QByteArray::fromStdString(c.getCapture()), expected);
    }

    void nothingLostUnderLoad_data()
    {
        QTest::addColumn<bool>("lineEnds");
        QTest::newRow("binary and UTF-8 lines") << true;
        QTest::newRow("megabytes without a line end") << false;
    }
    void nothingLostUnderLoad()
    {
        // A writer thread fills the pipe much faster than one tick drains it;
        // every byte must come back, in order, across the chunks and the drain.
        QFETCH(bool, lineEnds);
        const auto original = fdIdentity(STDOUT_FILENO);
        const std::string sent = lineEnds ? pattern(3 * 1024 * 1024 + 17)
                                          : std::string(3 * 1024 * 1024 + 17, 'x');
        StdCapture c;
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        std::atomic<bool> done{false};
        std::thread writer([&] {
            size_t at = 0, step = 1;
            while (at < sent.size()) {
                const size_t n = std::min(step, sent.size() - at);
                writeOut(sent.substr(at, n));
                at += n;
                step = step * 7 % 100003 + 1; // uneven write sizes
            }
            done = true;
        });
        std::string got;
        std::uint64_t sum = 0;
        size_t largest = 0;
        while (!done) {
            const std::string chunk = c.getChunk();
            sum += chunk.size();
            largest = std::max(largest, chunk.size());
            got += chunk;
            if (chunk.empty()) std::this_thread::yield();
        }
        writer.join();
        QVERIFY(largest > 0);
        QCOMPARE(c.total, sum);
        QVERIFY(c.getBufferUse() >= 0.0 && c.getBufferUse() <= 1.0);
        QVERIFY(c.endCapture());
        got += c.getCapture();
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        QCOMPARE(got.size(), sent.size());
        QVERIFY(got == sent);
    }

    // One tick reads on while the writer keeps printing, far past one pipe-full, but
    // returns even when the writer never stops.
    void tickDrainsAFlood()
    {
        StdCapture c;
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> written{0};
        std::thread writer([&] {
            const std::string line = pattern(4096);
            while (!stop) {
                writeOut(line);
                written += line.size();
            }
        });
        // Let the writer fill the pipe and wait on it.
        QElapsedTimer t;
        t.start();
        while (written < 65536 && t.elapsed() < 60000) std::this_thread::yield();
        size_t largest = 0;
        // Twenty ticks return although the writer never stops (a tick that waited for
        // the writer would hang here).
        for (int i = 0; i < 20; ++i) largest = std::max(largest, c.getChunk().size());
        // A tick reads past one pipe-full only when the writer gets the processor within
        // the tick; on a loaded machine that can take many ticks, so keep ticking.
        for (t.restart(); largest <= 65536 && t.elapsed() < 60000;)
            largest = std::max(largest, c.getChunk().size());
        stop = true;
        // Unblock a writer that waits on a full pipe.
        while (!c.getChunk().empty()) {}
        writer.join();
        QVERIFY(c.endCapture());
        QVERIFY2(largest > 65536, QByteArray::number(qulonglong(largest)).constData());
    }

    // The reader keeps the engine writing while nobody takes the output, up to its
    // limit; from then on the engine waits, and only that time counts as buffer use.
    void readerHeldAtItsLimit()
    {
        const std::size_t limit = 256 * 1024;
        StdCapture c(limit);
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        // Within the limit the writer finishes with nobody taking anything.
        const std::string small = pattern(limit / 2);
        std::thread first([&] { writeOut(small); });
        first.join();
        QCOMPARE(c.getBufferUse(), 0.0);

        // Far beyond the limit and the pipe, the writer waits until the output is taken.
        const std::string flood = pattern(16 * 1024 * 1024);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            writeOut(flood);
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (c.getBufferUse() == 0.0 && t.elapsed() < 60000) QTest::qWait(5);
        const double use = c.getBufferUse();
        QVERIFY(!done);
        std::string got;
        while (!done) {
            got += c.getChunk();
            std::this_thread::yield();
        }
        writer.join();
        QVERIFY(c.endCapture());
        got += c.getCapture();
        QVERIFY2(use > 0.0 && use <= 1.0, QByteArray::number(use).constData());
        QVERIFY(got == small + flood);
    }

    // Output that crosses the limit in one write, after the reader took what came
    // before: the buffer stops at its limit and the reader holds there, although the
    // pipe emptied. The figure goes by the amounts, whenever the reader ran.
    void holdsWhenOneWriteCrossesTheLimit()
    {
        const std::size_t limit = 64 * 1024;
        StdCapture c(limit);
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        const std::string first = pattern(40000);
        const std::string second = pattern(60000);
        writeOut(first);
        // The pipe is empty once the reader has taken the first write (either end of a
        // pipe tells what it holds).
        auto inPipe = [] {
            int n = 0;
            return ioctl(STDOUT_FILENO, FIONREAD, &n) == 0 ? n : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(inPipe(), 0, 60000);
        QCOMPARE(c.getBufferUse(), 0.0);
        writeOut(second);
        QTRY_VERIFY_WITH_TIMEOUT(c.getBufferUse() > 0.0, 60000);
        QVERIFY(c.endCapture());
        QVERIFY(c.getCapture() == first + second);
    }

    // A flood of long lines taken a bounded part at a time: no take is larger than its
    // bound, however much waits, and together they are the output in order.
    void boundedTakes()
    {
        const std::size_t bound = 100000;
        StdCapture c(1 << 20);
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        std::string line = pattern(20000);
        line.back() = '\n';
        std::string sent;
        for (int i = 0; i < 200; ++i) sent += std::to_string(i) + line;
        std::atomic<bool> done{false};
        std::thread writer([&] {
            writeOut(sent);
            done = true;
        });
        std::string got;
        std::size_t largest = 0;
        QElapsedTimer t;
        t.start();
        while ((!done || c.waitingBytes() > 0) && t.elapsed() < 120000) {
            const std::string chunk = c.getChunk(bound);
            largest = std::max(largest, chunk.size());
            got += chunk;
            if (chunk.empty()) std::this_thread::yield();
        }
        const bool ended = done;
        if (!ended)
            while (!c.getChunk().empty()) {} // unblock the writer before failing
        writer.join();
        QVERIFY(ended);
        QVERIFY(c.endCapture());
        QVERIFY2(largest <= bound, QByteArray::number(qulonglong(largest)).constData());
        QCOMPARE(c.total, std::uint64_t(got.size()));
        got += c.getCapture(); // which drops a final line feed
        QVERIFY(got == sent || got + "\n" == sent);
    }

    void drainOfAFullPipe()
    {
        // Nobody reads while exactly one pipe-full is written: the drain's first
        // read is a full one, takes all of it and then finds the pipe empty.
        StdCapture c;
        c.beginCapture();
        const std::string sent = pattern(65536);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            writeOut(sent);
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 60000) std::this_thread::yield();
        const bool fitted = done;
        if (!fitted) c.getChunk(); // unblock the writer before failing
        writer.join();
        QVERIFY2(fitted, "the pipe holds less than 64 KiB");
        QVERIFY(c.endCapture());
        QVERIFY(c.getCapture() == sent);
    }

    void probeRunEnd()
    {
        StdCapture c;
        c.beginCapture();
        std::printf("unread tail\n");
        const std::string reason = c.probeRunEnd();
        QVERIFY2(reason.find("the capture stayed intact for the whole run") == 0, reason.c_str());
        int readEnd = -1, writeEnd = -1, saved = -1;
        QCOMPARE(std::sscanf(reason.c_str() + reason.find("(stdout fd 1, pipe "),
                             "(stdout fd 1, pipe %d/%d, saved %d)", &readEnd, &writeEnd, &saved),
                 3);
        // Programs started meanwhile must not inherit the pipe or the saved stdout.
        for (int fd : {readEnd, writeEnd, saved})
            QVERIFY2(fd > 2 && (fcntl(fd, F_GETFD) & FD_CLOEXEC), qPrintable(QString::number(fd)));
        QCOMPARE(c.total, std::uint64_t(0));
        std::printf("after probe\n");
        QVERIFY(c.endCapture());
        QCOMPARE(c.getCapture(), std::string("unread tail\nafter probe"));
    }

    void probeAfterStdoutWasMovedAway()
    {
        // Something in the run pointed standard output elsewhere: the end marker
        // never reaches the pipe, what did arrive is kept, and ending the capture
        // still puts the original standard output back.
        const auto original = fdIdentity(STDOUT_FILENO);
        StdCapture c;
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        std::printf("before the move\n");
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        QVERIFY(null >= 0);
        QVERIFY(dup2(null, STDOUT_FILENO) >= 0);
        ::close(null);
        const std::string reason = c.probeRunEnd();
        QVERIFY2(reason.find("stdout no longer feeds the capture pipe: a marker written at the end "
                             "of the run did not come back (stdout fd 1, pipe ") == 0,
                 reason.c_str());
        QVERIFY(c.endCapture());
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        QCOMPARE(c.getCapture(), std::string("before the move"));
    }

    void probeOfASilentRun()
    {
        // A run that printed nothing at all: the probe finds the pipe intact and
        // leaves nothing behind.
        StdCapture c;
        c.beginCapture();
        const std::string reason = c.probeRunEnd();
        QVERIFY2(reason.find("the capture stayed intact for the whole run -- a marker written at "
                             "its end came back -- so the library's output went elsewhere (") == 0,
                 reason.c_str());
        QVERIFY(c.endCapture());
        QVERIFY(c.getCapture().empty());
        QVERIFY(c.ok);
    }

    void drainBeyondOneRead()
    {
        // With a pipe larger than one read, the drain goes on after a full read and
        // collects everything that waits.
        StdCapture c;
        c.beginCapture();
        if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4 * 65536) < 4 * 65536) {
            c.endCapture();
            QSKIP("the pipe cannot be enlarged here");
        }
        const std::string sent = pattern(3 * 65536 + 100);
        writeOut(sent); // fits: nobody needs to read meanwhile
        QVERIFY(c.endCapture());
        QVERIFY(c.getCapture() == sent);
    }

    void restartWhileCapturing()
    {
        const auto original = fdIdentity(STDOUT_FILENO);
        StdCapture c;
        c.beginCapture();
        std::printf("first run\n");
        c.beginCapture(); // ends the first capture, starts a new one
        QVERIFY2(c.ok, c.error.c_str());
        QCOMPARE(c.getCapture(), std::string("first run"));
        std::printf("second run\n");
        QVERIFY(c.endCapture());
        QCOMPARE(c.getCapture(), std::string("second run"));
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    void silenceAndCapture()
    {
        const auto original = fdIdentity(STDOUT_FILENO);
        StdCapture c;
        silenceStdout();
        c.beginCapture(); // undoes the silence before redirecting
        QVERIFY(!isStdoutSilenced());
        QVERIFY2(c.ok, c.error.c_str());
        silenceStdout(); // ignored: the capture owns standard output
        QVERIFY(!isStdoutSilenced());
        std::printf("still captured\n");
        restoreStdout();
        QCOMPARE(c.getChunk(), std::string("still captured\n"));
        QVERIFY(c.endCapture());
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        silenceStdout(); // works again once the capture ended
        QVERIFY(isStdoutSilenced());
        restoreStdout();
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    void foreignBytesFailTheSelfTest()
    {
        // b saves a's redirected descriptor; ending b puts standard output back on
        // a's pipe, so a stray line lands there before a's next self-test.
        const auto original = fdIdentity(STDOUT_FILENO);
        StdCapture a;
        a.beginCapture();
        StdCapture b;
        QVERIFY(a.endCapture());
        b.beginCapture();
        QVERIFY2(b.ok, b.error.c_str());
        QVERIFY(b.endCapture());
        std::printf("stray\n");
        a.beginCapture();
        QVERIFY(!a.ok);
        QVERIFY2(a.error.find("the capture pipe returned something other than the test marker "
                              "(stdout fd 1, pipe ") == 0,
                 a.error.c_str());
        // A failed self-test does not stop the capture, and later ones skip it.
        std::printf("kept\n");
        QCOMPARE(a.getChunk(), std::string("kept\n"));
        QVERIFY(a.probeRunEnd().empty());
        QVERIFY(a.endCapture());
        a.beginCapture();
        std::printf("again\n");
        QVERIFY(a.endCapture());
        QCOMPARE(a.getCapture(), std::string("again"));
        QVERIFY(!a.ok);
        // a puts back the standard output it saved first.
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    void refusesWhenStdoutCannotBeDuplicated()
    {
        const auto original = fdIdentity(STDOUT_FILENO);
        int maxFd = 0;
        if (DIR *d = opendir("/proc/self/fd")) {
            while (dirent *e = readdir(d)) maxFd = std::max(maxFd, atoi(e->d_name));
            closedir(d);
        }
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit low = old;
        low.rlim_cur = rlim_t(maxFd + 8);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        // Take every free descriptor, then give back two: room for the pipe, none
        // for the duplicate of standard output.
        std::vector<int> fillers;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
        QVERIFY(fillers.size() >= 2);
        ::close(fillers.back());
        fillers.pop_back();
        ::close(fillers.back());
        fillers.pop_back();
        auto *c = new StdCapture;
        for (int fd : fillers) ::close(fd);
        setrlimit(RLIMIT_NOFILE, &old);

        QVERIFY(!c->ok);
        QVERIFY2(c->error.find("stdout could not be duplicated (stdout fd 1, pipe ") == 0,
                 c->error.c_str());
        QVERIFY2(c->error.find(", saved -1)") != std::string::npos, c->error.c_str());
        const std::string error = c->error;
        c->beginCapture();
        QCOMPARE(fdIdentity(STDOUT_FILENO), original); // not redirected
        QVERIFY(c->getChunk().empty());
        QVERIFY(!c->endCapture());
        QCOMPARE(c->error, error);
        delete c;
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    void stdoutWithoutDescriptor()
    {
        // A process started with fd 1 closed: the capture attaches it to the null
        // device, so that it has something to save and put back.
        const int keep = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        QVERIFY(keep >= 0);
        ::close(STDOUT_FILENO);
        bool ok = false;
        std::pair<dev_t, ino_t> attached, restored;
        std::string captured;
        {
            StdCapture c;
            ok = c.ok;
            attached = fdIdentity(STDOUT_FILENO);
            c.beginCapture();
            std::printf("into the pipe\n");
            c.endCapture();
            restored = fdIdentity(STDOUT_FILENO);
            captured = c.getCapture();
        }
        dup2(keep, STDOUT_FILENO);
        ::close(keep);
        QVERIFY(ok);
        QCOMPARE(attached, pathIdentity("/dev/null"));
        QCOMPARE(restored, pathIdentity("/dev/null"));
        QCOMPARE(captured, std::string("into the pipe"));
    }

    void destroyedWhileCapturing()
    {
        // Standard output must not stay on a pipe whose reader is gone: the next
        // write would raise SIGPIPE.
        const auto original = fdIdentity(STDOUT_FILENO);
        {
            StdCapture c;
            c.beginCapture();
        }
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        silenceStdout(); // the capture flag was cleared
        QVERIFY(isStdoutSilenced());
        restoreStdout();
    }

    void engineOutputOnWorker_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("normal") << "print hello\nprint 'second line'\n"
                                << QStringList{"hello\nsecond line"} << QStringList{};
        QTest::newRow("failing") << "print before\nno_such_command 1 2\nprint after\n"
                                 << QStringList{"before\n", "ERROR"} << QStringList{"after"};
    }
    void engineOutputOnWorker()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const auto original = fdIdentity(STDOUT_FILENO);
        VarnokWrapper w;
        openEngine(w);
        QVERIFY(w.version() > 0);
        StdCapture c;
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());

        // Owned here: a deletion on `finished` could come in the waits below, before the
        // last call on the runner.
        auto runner = std::make_unique<VarnokRunner>();
        runner->setupRun(&w, input.toStdString(), std::string(), true);
        QSignalSpy spy(runner.get(), &VarnokRunner::resultReady);
        runner->start();
        std::string got;
        QElapsedTimer t;
        t.start();
        while (spy.isEmpty() && t.elapsed() < 60000) {
            got += c.getChunk();
            spy.wait(10);
        }
        const bool ended = runner->wait(60000);
        QVERIFY(c.endCapture());
        QVERIFY(ended);
        QCOMPARE(spy.count(), 1);
        got += c.getCapture();
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        for (const QString &p : present)
            QVERIFY2(got.find(p.toStdString()) != std::string::npos, got.c_str());
        for (const QString &a : absent)
            QVERIFY2(got.find(a.toStdString()) == std::string::npos, got.c_str());
        w.close();
    }
};

VG_TEST_MAIN_CORE(TestStdCapture)
#include "tst_stdcapture.moc"

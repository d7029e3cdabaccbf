// Pacing of a run's captured output: bounded takes, whether more waits, the backlog at
// a run's end and the drain of the ended capture, over output written to the capture.
#include "engine/outputpacing.h"
#include "engine/stdcapture.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

constexpr std::size_t bound = 64 * 1024;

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

// Numbered lines of `width` characters, `size` bytes in all, so that a lost or moved
// part shows.
std::string numberedLines(std::size_t size, std::size_t width = 1000)
{
    std::string out;
    for (int i = 0; out.size() < size; ++i) {
        std::string line = std::to_string(i) + ' ';
        line.resize(width - 1, 'x');
        out += line + '\n';
    }
    out.resize(size);
    return out;
}

} // namespace

class TstOutputPacing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Output that waits in the capture: every take is within the bound, "more waits"
    // holds exactly while output is left, and a take names what follows it.
    void waitingOutput_data()
    {
        QTest::addColumn<qulonglong>("size");
        QTest::newRow("less than a take") << qulonglong(100);
        QTest::newRow("exactly three takes") << qulonglong(3 * bound);
        QTest::newRow("five takes and a rest") << qulonglong(5 * bound + 1000);
        QTest::newRow("more than the pipe holds") << qulonglong(40 * bound + 3);
    }
    void waitingOutput()
    {
        QFETCH(qulonglong, size);
        StdCapture c;
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        OutputPacing pacing(c, bound);
        const std::string sent = numberedLines(size);
        writeOut(sent);

        std::string got;
        for (int takes = 0;; ++takes) {
            QVERIFY(takes <= int(size / bound) + 1);
            const std::size_t before = c.waitingBytes();
            QCOMPARE(pacing.backlog(), before > bound);
            const OutputTake take = pacing.take();
            if (take.bytes.empty()) break;
            QVERIFY(take.bytes.size() <= bound);
            QCOMPARE(take.bytes.size(), std::min(before, bound));
            const std::size_t after = c.waitingBytes();
            QCOMPARE(take.following, after);
            QCOMPARE(take.moreWaits, after > 0);
            got += take.bytes;
        }
        QVERIFY(got == sent);
        QVERIFY(c.endCapture());
    }

    // A flood taken tick by tick while it is written, then a backlog at the run's end
    // taken as the end takes it, then the drain of the ended capture: every part is
    // within the bound and together they are the output, in order.
    void floodTakenAndDrained()
    {
        StdCapture c(std::size_t(4) << 20);
        c.beginCapture();
        QVERIFY2(c.ok, c.error.c_str());
        OutputPacing pacing(c, bound);
        const std::string live = numberedLines(std::size_t(6) << 20, 2000);
        const std::string backlog = numberedLines(10 * bound + 5);
        // The rest the end drains: more than one take, after the backlog was taken.
        const std::string rest = numberedLines(3 * bound + 77, 300) + "\nend\n";

        std::atomic<bool> done{false};
        std::thread writer([&] {
            writeOut(live);
            done = true;
        });
        std::string got;
        std::size_t largest = 0;
        QElapsedTimer guard;
        guard.start();
        while ((!done || c.waitingBytes() > 0) && guard.elapsed() < vgtest::HANG_GUARD_MS) {
            const OutputTake take = pacing.take();
            largest = std::max(largest, take.bytes.size());
            got += take.bytes;
            if (!take.moreWaits) std::this_thread::yield();
        }
        const bool ended = done;
        if (!ended)
            while (!c.getChunk().empty()) {} // unblock the writer before failing
        writer.join();
        QVERIFY(ended);
        QVERIFY(got == live);

        writeOut(backlog);
        while (pacing.backlog()) {
            const OutputTake take = pacing.take();
            QVERIFY(take.moreWaits);
            largest = std::max(largest, take.bytes.size());
            got += take.bytes;
        }
        QVERIFY(c.waitingBytes() <= bound);
        writeOut(rest);
        QVERIFY(c.endCapture());
        int pieces = 0;
        pacing.drainEnded([&](std::string_view piece) {
            ++pieces;
            largest = std::max(largest, piece.size());
            got += piece;
        });
        QVERIFY(pieces >= 4);
        QVERIFY2(largest <= bound, std::to_string(largest).c_str());
        // The ended capture drops the final line end.
        QVERIFY(got + '\n' == live + backlog + rest);
    }
};

VG_TEST_MAIN_CORE(TstOutputPacing)
#include "tst_outputpacing.moc"

// Helpers shared by the engine library tests: an instance per test, a
// capture of standard output, a worker thread and the melt input.
#ifndef VG_ENGINETEST_H
#define VG_ENGINETEST_H

#include "tests/support/ljmelt.h"
#include "varnok.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace enginetest {

// An engine instance for one test.
struct Engine {
    void *h = nullptr;
    explicit Engine(const QByteArrayList &extra = {})
    {
        QByteArrayList words = {"VARNOK-GUI", "-log", "none"};
        words += extra;
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(w.data());
        h = varnok_open_no_mpi((int)argv.size(), argv.data(), nullptr);
    }
    ~Engine() { varnok_close(h); }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    void run(const QByteArray &text) { varnok_commands_string(h, text.constData()); }
    QString error()
    {
        char buf[1024];
        if (!varnok_has_error(h)) return {};
        varnok_get_last_error_message(h, buf, sizeof buf);
        return QString::fromLocal8Bit(buf);
    }
    int intItem(const char *what) { return *static_cast<int *>(varnok_last_thermo(h, what, 0)); }
    // step of the last thermo row
    int64_t step() { return *static_cast<int64_t *>(varnok_last_thermo(h, "step", 0)); }
    // step being integrated
    int64_t liveStep() { return (int64_t)varnok_get_thermo(h, "step"); }
};

// Standard output of the process diverted into a file, as the front end diverts fd 1.
class Capture {
public:
    Capture()
    {
        fflush(stdout);
        path = dir.filePath("stdout.txt");
        saved = dup(1);
        int fd = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    QString text()
    {
        if (saved >= 0) {
            fflush(stdout);
            dup2(saved, 1);
            close(saved);
            saved = -1;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }
    ~Capture() { text(); }

private:
    QTemporaryDir dir;
    QString path;
    int saved = -1;
};

inline QByteArray melt(int cells, double temp = 3.0)
{
    return vgtest::ljMeltInput(vgtest::ljMeltCube(cells,
                                                  "velocity all create " + QByteArray::number(temp) + " 87287 loop geom",
                                                  "neighbor 0.3 bin\nneigh_modify every 1 delay 0 check yes\nfix 1 all nve\n"));
}

inline double printedValue(const QString &out, const QString &tag)
{
    QRegularExpression re("^" + tag + " (\\S+)$", QRegularExpression::MultilineOption);
    auto m = re.match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// An equal-style formula evaluated by the engine.
inline double equalValue(Engine &e, const QByteArray &formula)
{
    e.run("variable tst_eq equal " + formula + "\n");
    auto p = static_cast<double *>(varnok_extract_variable(e.h, "tst_eq", nullptr));
    double v = p ? *p : std::nan("");
    varnok_free(p);
    e.run("variable tst_eq delete\n");
    return v;
}

// Per-atom attributes (names of compute property/atom), one row per atom in storage order.
inline QVector<QVector<double>> atomValues(Engine &e, const QByteArray &names)
{
    e.run("compute tst_prop all property/atom " + names + " " + names.split(' ').first() + "\n");
    QVector<QVector<double>> out;
    auto rows = static_cast<double **>(varnok_extract_compute(e.h, "tst_prop", 1, 2));
    auto *n = static_cast<int *>(varnok_extract_compute(e.h, "tst_prop", 1, 4));
    const int cols = (int)names.split(' ').size();
    for (int i = 0; rows && n && i < *n; ++i) {
        QVector<double> row;
        for (int c = 0; c < cols; ++c) row.append(rows[i][c]);
        out.append(row);
    }
    e.run("uncompute tst_prop\n");
    return out;
}

// A data file (atom style full) of cells^3 sites on a slightly jittered cubic
// grid: types and charges alternate along x, neighbours along x form bonded
// pairs (cells must be even).
inline QByteArray bondedGridData(int cells, double spacing = 1.12)
{
    const int n = cells * cells * cells;
    const double len = cells * spacing;
    QByteArray t = "bonded grid\n\n" + QByteArray::number(n) + " atoms\n2 atom types\n"
        + QByteArray::number(n / 2) + " bonds\n1 bond types\n\n";
    for (const char *d : {"x", "y", "z"})
        t += "0 " + QByteArray::number(len, 'g', 17) + " " + d + "lo " + d + "hi\n";
    t += "\nMasses\n\n1 1.0\n2 1.5\n\nAtoms # full\n\n";
    for (int i = 0; i < n; ++i) {
        const int ix = i % cells, iy = (i / cells) % cells, iz = i / (cells * cells);
        const double pos[3] = {(ix + 0.5) * spacing + 0.07 * std::sin(1.7 * i),
                               (iy + 0.5) * spacing + 0.07 * std::sin(2.3 * i),
                               (iz + 0.5) * spacing + 0.07 * std::sin(3.1 * i)};
        t += QByteArray::number(i + 1) + " " + QByteArray::number(i / 2 + 1) + " "
            + QByteArray::number(ix % 2 + 1) + (ix % 2 ? " -0.5" : " 0.5");
        for (double p : pos) t += " " + QByteArray::number(p, 'g', 17);
        t += "\n";
    }
    t += "\nBonds\n\n";
    for (int b = 0; b < n / 2; ++b)
        t += QByteArray::number(b + 1) + " 1 " + QByteArray::number(2 * b + 1) + " "
            + QByteArray::number(2 * b + 2) + "\n";
    return t;
}

// A digest of the exact bits of some numbers: pins results that must not change by a single bit.
inline QByteArray bitsDigest(const QVector<double> &values)
{
    return QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(values.constData()),
                                               int(values.size() * sizeof(double))),
                                    QCryptographicHash::Md5)
        .toHex();
}

// reading the message clears it, so read it once
#define VERIFY_NO_ERROR(engine)                                                                                        \
    do {                                                                                                               \
        QString err_ = (engine).error();                                                                               \
        QVERIFY2(err_.isEmpty(), qPrintable(err_));                                                                    \
    } while (0)

// Runs input on a second thread, as the front end's worker does. Leaving the
// scope releases the thermo lock, stops a run still going and waits for the thread.
class Worker {
public:
    Worker(Engine &e, QByteArray script) : e_(e), t_([this, script] {
        e_.run(script);
        done = true;
    }) {}
    ~Worker()
    {
        varnok_last_thermo(e_.h, "unlock", 0);
        // a request after the input ended would be kept for the next input
        if (!done) varnok_force_timeout(e_.h);
        t_.join();
    }
    std::atomic<bool> done{false};

private:
    Engine &e_;
    std::thread t_;
};

// A hang guard: generous enough for a loaded machine running the sanitizer build.
template <class Pred> inline bool waitFor(Pred p, int ms = 60000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!p()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace enginetest

using namespace enginetest;

#endif

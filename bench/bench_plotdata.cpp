// Data-file readers: MB/s, rows/s and peak memory on 1,000,000-row files of every
// format (10 columns) and a 1,000-block x 1,000-row block file, against
// pandas.read_csv (C engine, Debian's python3-pandas) on the same files in the same
// run. Peak memory is the growth of the resident size while reading, against the
// file's size, for the reader alone and for the import dialog's read (block reader
// first, then the plain one). Goal: peak at most 1.0x the file size for CSV,
// whitespace, YAML and block files; time at most 0.8 of pandas' on the uniform CSV and
// on a skewed one whose first 2,000 rows hold 17-digit numbers and the rest small
// integers (sized from its head, the columns would be regrown again and again).
// Usage: bench_plotdata [rows] (default 1000000).
#include "bench/benchsupport.h"
#include "plotdata/plotblockdata.h"
#include "plotdata/plotimport.h"
#include "plotdata/plotreaders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

// Resets the peak resident size of this process (Linux: clear_refs 5).
void resetPeak()
{
    malloc_trim(0); // memory freed by the last read goes back first, so growth shows
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// VmRSS or VmHWM in MiB.
double statusMiB(const char *key)
{
    return std::max(statusKiB(key), 0L) / 1024.0;
}

QByteArray number(double v)
{
    return QByteArray::number(v, 'g', 8);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The same 10-column table in the four formats.
void makeTables(const QString &dir, int rows)
{
    QRandomGenerator rng(20260902);
    QByteArray csv, ws, yaml, json;
    const int cols = 10;
    QByteArray header;
    for (int c = 0; c < cols; ++c)
        header += (c ? "," : "") + QByteArray("c") + QByteArray::number(c);
    csv = header + "\n";
    ws = "# " + QByteArray(header).replace(',', ' ') + "\n";
    yaml = "---\nkeywords: [" + QByteArray(header).replace(",", ", ") + "]\ndata:\n";
    json = "[\n";
    for (int r = 0; r < rows; ++r) {
        QByteArray line;
        for (int c = 0; c < cols; ++c) {
            const double v = c == 0 ? r : (rng.generateDouble() - 0.5) * 1000.0;
            line += (c ? "," : "") + number(v);
        }
        csv += line + "\n";
        ws += QByteArray(line).replace(',', ' ') + "\n";
        yaml += "  - [" + QByteArray(line).replace(",", ", ") + "]\n";
        json += "[" + line + (r + 1 < rows ? "],\n" : "]\n");
    }
    json += "]\n";
    writeFile(dir + "/table.csv", csv);
    writeFile(dir + "/table.dat", ws);
    writeFile(dir + "/table.yaml", yaml);
    writeFile(dir + "/table.json", json);
}

void makeBlocks(const QString &dir, int blocks, int rows)
{
    QRandomGenerator rng(7);
    QByteArray text = "# Time-averaged data for fix avg\n# TimeStep Number-of-rows\n# Row c_a c_b c_c\n";
    for (int b = 0; b < blocks; ++b) {
        text += QByteArray::number(qint64(b + 1) * 1000) + " " + QByteArray::number(rows) + "\n";
        for (int r = 0; r < rows; ++r)
            text += QByteArray::number(r + 1) + " " + number(rng.generateDouble()) + " " + number(rng.generateDouble() * 100) +
                    " " + number(-rng.generateDouble()) + "\n";
    }
    writeFile(dir + "/blocks.dat", text);
}

// 8 columns: the first 2,000 rows (or a 500th of them) of 17-digit numbers, the rest
// small integers, about 23 bytes a row.
void makeSkewed(const QString &dir, int rows)
{
    QRandomGenerator rng(41);
    const int cols = 8;
    const int longRows = std::min(2000, std::max(1, rows / 500));
    QByteArray csv;
    for (int c = 0; c < cols; ++c) csv += (c ? "," : "") + QByteArray("s") + QByteArray::number(c);
    csv += "\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c) csv += ',';
            if (r < longRows)
                csv += QByteArray::number(rng.generateDouble(), 'f', 17);
            else
                csv += QByteArray::number(rng.bounded(100));
        }
        csv += '\n';
    }
    writeFile(dir + "/skewed.csv", csv);
}

struct Figure {
    double seconds = 0, peakMiB = 0;
    long long rows = 0;
};

template <class F> Figure measure(F &&read)
{
    Figure best;
    for (int k = 0; k < 3; ++k) {
        resetPeak();
        const double base = statusMiB("VmRSS:");
        QElapsedTimer t;
        t.start();
        const long long rows = read();
        const double s = t.nsecsElapsed() * 1e-9;
        const double peak = statusMiB("VmHWM:") - base;
        if (k == 0 || s < best.seconds) best = {s, peak, rows};
    }
    return best;
}

// pandas.read_csv on the CSV, whitespace and block files: seconds and peak MiB.
QMap<QString, Figure> pandasFigures(const QString &dir)
{
    const char *script = R"PY(
import sys, time, resource, pandas as pd
d, name = sys.argv[1], sys.argv[2]
def peak(): return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
kw = {
  'table.csv': dict(sep=','),
  'skewed.csv': dict(sep=','),
  'table.dat': dict(sep=r'\s+', comment='#', header=None),
  'blocks.dat': dict(sep=r'\s+', comment='#', header=None, names=range(4)),
}[name]
base = peak()
best = None
for k in range(3):
    t = time.perf_counter()
    df = pd.read_csv(d + '/' + name, engine='c', **kw)
    s = time.perf_counter() - t
    best = s if best is None else min(best, s)
    n = len(df)
    del df
print(name, best, peak() - base, n)
)PY";
    QMap<QString, Figure> out;
    // one process per file, so that each peak is its own
    for (const QString name : {"table.csv", "skewed.csv", "table.dat", "blocks.dat"}) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), dir, name});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "pandas baseline failed: %s\n", p.readAllStandardError().constData());
            continue;
        }
        const QByteArray line = p.readAllStandardOutput().trimmed();
        if (qEnvironmentVariableIsSet("VG_BENCH_DEBUG")) std::fprintf(stderr, "%s\n", line.constData());
        const QList<QByteArray> w = line.split(' ');
        if (w.size() == 4) out[QString::fromLatin1(w[0])] = {w[1].toDouble(), w[2].toDouble(), w[3].toLongLong()};
    }
    return out;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    makeTables(dir.path(), rows);
    makeSkewed(dir.path(), rows);
    makeBlocks(dir.path(), 1000, rows / 1000);
    const QMap<QString, Figure> pandas = pandasFigures(dir.path());

    std::printf("%-12s %9s %9s %12s %9s %10s %12s | %9s %9s %8s\n", "file", "MB", "MB/s", "rows/s", "peak MiB",
                "peak/size", "import/size", "pandas s", "ratio", "pd peak");
    struct Goal {
        double time = -1, peakBySize = 0,
               peakByTable = 0; // against pandas, the file, the table's values
    };
    QMap<QString, Goal> goals;
    for (const QString name :
         {"table.csv", "skewed.csv", "table.dat", "table.yaml", "table.json", "blocks.dat"}) {
        const QString path = dir.path() + "/" + name;
        const double mb = QFile(path).size() / 1e6;
        const Figure f = measure([&]() -> long long {
            QString error;
            if (name == "blocks.dat") {
                const PlotBlockData d = loadPlotBlockData(path, &error);
                long long n = 0;
                for (const auto &b : d.blocks) n += b.data.columns.front().size();
                return n;
            }
            const PlotData d = loadPlotData(path, &error);
            if (!error.isEmpty()) std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
            return d.columns.empty() ? 0 : (long long)d.columns.front().size();
        });
        const Figure import = measure([&]() -> long long {
            const ImportSource s = readImportSource(path);
            if (!s.ok) std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(s.error));
            return s.ok ? 1 : 0;
        });
        const double size = mb * 1e6 / 1048576.0; // MiB
        const auto pd = pandas.find(name);
        const double tableMiB =
            double(f.rows) * (name == "skewed.csv" ? 8 : 10) * sizeof(double) / 1048576.0;
        goals[name] = {pd != pandas.end() ? f.seconds / pd->seconds : -1.0, f.peakMiB / size,
                       f.peakMiB / tableMiB};
        if (pd != pandas.end())
            std::printf("%-12s %9.1f %9.1f %12.0f %9.1f %10.2f %12.2f | %9.3f %8.2fx %8.1f\n", qPrintable(name), mb,
                        mb / f.seconds, f.rows / f.seconds, f.peakMiB, f.peakMiB / size, import.peakMiB / size,
                        pd->seconds, pd->seconds / f.seconds, pd->peakMiB);
        else
            std::printf("%-12s %9.1f %9.1f %12.0f %9.1f %10.2f %12.2f | %9s\n", qPrintable(name), mb, mb / f.seconds,
                        f.rows / f.seconds, f.peakMiB, f.peakMiB / size, import.peakMiB / size, "-");
    }
    std::printf("ratio = pandas time / our time (above 1: faster than pandas); peak = resident growth while reading;\n"
                "import = the import dialog's read (block reader, then the plain reader); goal: peak/size <= 1.00\n");
    std::printf("load: %s\n", loadAverage().constData());
    for (const QString name : {"table.csv", "skewed.csv"}) {
        const auto g = goals.value(name);
        std::printf("%s time vs pandas (goal <= 0.8): %.2f\n", qPrintable(name), g.time);
        std::printf("%s peak vs file size (goal <= 1.0): %.2f\n", qPrintable(name), g.peakBySize);
        // Small integers take ~3 bytes a value in the file and 8 in the table: there the
        // table alone is well above the file's size, and the peak can only match the table.
        std::printf("%s peak vs the table's values (goal <= 1.0): %.2f\n", qPrintable(name),
                    g.peakByTable);
    }
    return 0;
}

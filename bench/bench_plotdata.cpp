// Data-file readers: MB/s, rows/s and peak memory on 1,000,000-row files of every
// format (10 columns) and a 1,000-block x 1,000-row block file, against
// pandas.read_csv (C engine, Debian's python3-pandas) on the same files in the same
// run, its reads alternating with ours over three rounds. Peak memory is the growth
// of the resident size while reading, against the file's size, for the reader alone
// and for the import dialog's read (block reader first, then the plain one). Goal: peak at
// most 1.0x the file size for CSV, whitespace, YAML and block files; time at most 0.8 of pandas' on
// the uniform CSV and on a skewed one whose first 2,000 rows hold 17-digit numbers and the rest
// small integers (sized from its head, the columns would be regrown again and again). Usage:
// bench_plotdata [rows] (default 1000000).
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
#include <memory>
#include <vector>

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

// One read: its wall time and the growth of the resident size while it ran.
template <class F> Figure measureOnce(F &&read)
{
    resetPeak();
    const double base = statusMiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    const long long rows = read();
    const double s = t.nsecsElapsed() * 1e-9;
    return {s, statusMiB("VmHWM:") - base, rows};
}

// The rounds of one reader: its fastest time and its largest peak.
Figure summary(const std::vector<Figure> &rounds)
{
    Figure out = rounds.empty() ? Figure() : rounds.front();
    for (const Figure &f : rounds) {
        out.seconds = std::min(out.seconds, f.seconds);
        out.peakMiB = std::max(out.peakMiB, f.peakMiB);
    }
    return out;
}

// pandas.read_csv (C engine) in a Python child that stays up over the rounds, so
// that its reads alternate with ours. The child measures its own peak the way this
// process does (VmHWM after clear_refs); its rusage would carry this process's
// high-water mark over fork and exec. Besides the growth while reading, it reports
// its whole high-water mark, interpreter and pandas included.
class PandasReader
{
public:
    PandasReader(const QString &dir, const QString &name) : m_name(name)
    {
        const char *script = R"PY(
import gc, sys, time
try:
    import pandas as pd
except ImportError:
    print('unavailable', flush=True)
    sys.exit(0)
def status(key):
    with open('/proc/self/status') as f:
        for line in f:
            if line.startswith(key): return int(line.split()[1]) / 1024.0
    return -1.0
d, name = sys.argv[1], sys.argv[2]
kw = {
  'table.csv': dict(sep=','),
  'skewed.csv': dict(sep=','),
  'table.dat': dict(sep=r'\s+', comment='#', header=None),
  'blocks.dat': dict(sep=r'\s+', comment='#', header=None, names=range(4)),
}[name]
print('ready', flush=True)
for _ in sys.stdin:
    gc.collect()
    with open('/proc/self/clear_refs', 'w') as f: f.write('5')
    base = status('VmRSS:')
    t = time.perf_counter()
    df = pd.read_csv(d + '/' + name, engine='c', **kw)
    s = time.perf_counter() - t
    hwm = status('VmHWM:')
    n = len(df)
    del df
    print(s, hwm - base, n, hwm, flush=True)
)PY";
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QString::fromLatin1(script), dir, name});
        const QByteArray first = reply();
        if (first != "ready") {
            m_error = first == "unavailable" || first.isEmpty()
                ? QByteArray("pandas not available")
                : "pandas baseline failed: " + first;
            if (m_process.state() != QProcess::NotRunning) m_process.kill();
        }
    }
    ~PandasReader()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool ok() const { return m_error.isEmpty(); }
    QByteArray error() const { return m_error; }
    double processPeakMiB() const { return m_processPeak; }

    // One read; false (with the reason in error()) when the child failed.
    bool read(Figure *out)
    {
        if (!ok()) return false;
        m_process.write("read\n");
        const QList<QByteArray> w = reply().split(' ');
        if (w.size() != 4) {
            m_error = "pandas baseline failed on " + m_name.toLatin1() + ": "
                + m_process.readAllStandardError().trimmed();
            return false;
        }
        *out = {w[0].toDouble(), w[1].toDouble(), w[2].toLongLong()};
        m_processPeak = std::max(m_processPeak, w[3].toDouble());
        return true;
    }

private:
    // The child's next line; empty when it ended or took longer than ten minutes.
    QByteArray reply()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(600000)) return QByteArray();
        return m_process.readLine().trimmed();
    }

    QString m_name;
    QProcess m_process;
    QByteArray m_error;
    double m_processPeak = 0;
};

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
    const int rounds = 3;
    QTemporaryDir dir;
    makeTables(dir.path(), rows);
    makeSkewed(dir.path(), rows);
    makeBlocks(dir.path(), 1000, rows / 1000);

    std::printf("%-12s %9s %9s %12s %9s %10s %12s | %9s %9s %8s %8s\n", "file", "MB", "MB/s",
                "rows/s", "peak MiB", "peak/size", "import/size", "pandas s", "ratio", "pd peak",
                "pd proc");
    struct Goal {
        double time = -1, peakBySize = 0,
               peakByTable = 0; // against pandas, the file, the table's values
    };
    QMap<QString, Goal> goals;
    QByteArray pandasError;
    for (const QString name :
         {"table.csv", "skewed.csv", "table.dat", "table.yaml", "table.json", "blocks.dat"}) {
        const QString path = dir.path() + "/" + name;
        const double mb = QFile(path).size() / 1e6;
        const auto ours = [&]() -> long long {
            QString error;
            if (name == "blocks.dat") {
                const PlotBlockData d = loadPlotBlockData(path, &error);
                long long n = 0;
                for (const auto &b : d.blocks) n += b.data.columns.front().size();
                return n;
            }
            const PlotData d = loadPlotData(path, &error);
            if (!error.isEmpty())
                std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
            return d.columns.empty() ? 0 : (long long)d.columns.front().size();
        };
        const auto imported = [&]() -> long long {
            const ImportSource s = readImportSource(path);
            if (!s.ok) std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(s.error));
            return s.ok ? 1 : 0;
        };
        // pandas reads the delimited files; its reads alternate with ours, first every
        // other round, so that a change in the machine's load falls on both sides.
        std::unique_ptr<PandasReader> pandas;
        if (name.endsWith(QLatin1String(".csv")) || name.endsWith(QLatin1String(".dat"))) {
            pandas = std::make_unique<PandasReader>(dir.path(), name);
            if (!pandas->ok()) {
                pandasError = pandas->error();
                pandas.reset();
            }
        }
        std::vector<Figure> fs, imports, pds;
        for (int round = 0; round < rounds; ++round) {
            Figure pd;
            const bool pandasFirst = round % 2 == 1;
            if (pandas && pandasFirst && pandas->read(&pd)) pds.push_back(pd);
            fs.push_back(measureOnce(ours));
            imports.push_back(measureOnce(imported));
            if (pandas && !pandasFirst && pandas->read(&pd)) pds.push_back(pd);
        }
        if (pandas && int(pds.size()) < rounds) {
            pandasError = pandas->error();
            pds.clear();
        }
        const Figure f = summary(fs), import = summary(imports);
        const double size = mb * 1e6 / 1048576.0; // MiB
        const double tableMiB =
            double(f.rows) * (name == "skewed.csv" ? 8 : 10) * sizeof(double) / 1048576.0;
        if (!pds.empty()) {
            const Figure pd = summary(pds);
            goals[name] = {f.seconds / pd.seconds, f.peakMiB / size, f.peakMiB / tableMiB};
            std::printf("%-12s %9.1f %9.1f %12.0f %9.1f %10.2f %12.2f | %9.3f %8.2fx %8.1f %8.1f\n",
                        qPrintable(name), mb, mb / f.seconds, f.rows / f.seconds, f.peakMiB,
                        f.peakMiB / size, import.peakMiB / size, pd.seconds, pd.seconds / f.seconds,
                        pd.peakMiB, pandas->processPeakMiB());
        } else {
            goals[name] = {-1.0, f.peakMiB / size, f.peakMiB / tableMiB};
            std::printf("%-12s %9.1f %9.1f %12.0f %9.1f %10.2f %12.2f | %9s\n", qPrintable(name),
                        mb, mb / f.seconds, f.rows / f.seconds, f.peakMiB, f.peakMiB / size,
                        import.peakMiB / size, "-");
        }
    }
    std::printf(
        "ratio = pandas time / our time (above 1: faster than pandas); peak = resident growth "
        "while reading\n(VmHWM after clear_refs, for pandas in its own process); pd proc = the "
        "pandas process's whole\nhigh-water mark, interpreter included; import = the import "
        "dialog's read (block reader, then the\nplain reader); %d rounds, pandas and ours "
        "alternating; times are the fastest, peaks the largest\nof the rounds; goal: peak/size "
        "<= 1.00\n",
        rounds);
    if (!pandasError.isEmpty()) std::printf("%s\n", pandasError.constData());
    std::printf("load: %s\n", loadAverage().constData());
    for (const QString name : {"table.csv", "skewed.csv"}) {
        const auto g = goals.value(name);
        if (g.time >= 0)
            std::printf("%s time vs pandas (goal <= 0.8): %.2f\n", qPrintable(name), g.time);
        else
            std::printf("%s time vs pandas (goal <= 0.8): pandas not available\n",
                        qPrintable(name));
        std::printf("%s peak vs file size (goal <= 1.0): %.2f\n", qPrintable(name), g.peakBySize);
        // Small integers take ~3 bytes a value in the file and 8 in the table: there the
        // table alone is well above the file's size, and the peak can only match the table.
        std::printf("%s peak vs the table's values (goal <= 1.0): %.2f\n", qPrintable(name),
                    g.peakByTable);
    }
    return 0;
}

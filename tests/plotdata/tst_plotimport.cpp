// The table operations behind the column-selection dialog: reading a file once,
// names and renames, computed columns (sequential and parallel), block reduction,
// the row preselection and the dialog's texts.
#include "numerics/compiledexpression.h"
#include "plotdata/plotfile.h"
#include "plotdata/plotimport.h"
#include "plotdata/plotreaders.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Registered so that QTest::addColumn and QFETCH can carry ReductionChoice values in the
// data-driven reduction test.
Q_DECLARE_METATYPE(ReductionChoice)

namespace {

// Sets the fields directly instead of going through setColumnNames and appendRow, so tests can
// build repeated names, empty columns or columns of unequal length.
PlotData table(const QStringList &names, const std::vector<std::vector<double>> &columns)
{
    PlotData d;
    d.names = names;
    d.columns = columns;
    return d;
}

PlotDataBlock block(std::int64_t step, const PlotData &data)
{
    PlotDataBlock b;
    b.timestep = step;
    b.data = data;
    return b;
}

// Blocks of columns t and v: block k (1-based) has v = k * t over t = 1, 2, 3.
PlotBlockData rampBlocks(int count)
{
    // Block k gets timestep 100 * k; for example rampBlocks(5) spans steps 100 to 500, and block 3
    // has v = {3, 6, 9}.
    PlotBlockData blocks;
    blocks.kind = AveFileKind::AveTime;
    for (int k = 1; k <= count; ++k)
        blocks.blocks.push_back(block(100 * k, table({"t", "v"}, {{1, 2, 3}, {1.0 * k, 2.0 * k, 3.0 * k}})));
    return blocks;
}

// Returns an empty path when the file cannot be opened. The QFile closes when f leaves scope, so
// the text is on disk before a reader opens the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(text);
    return path;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    // Compares raw bytes rather than using operator==, so a NaN matches the same NaN and -0
    // differs from +0; this makes "bit for bit" literal.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

class TstPlotImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lists which fixtures must come back as blocks and which as a plain table.
    void readsBlockFilesFirstThenTables_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("blocks");
        for (const char *f : {"avetime_vector.dat", "avetime_vector.yaml", "histo.dat", "correlate.dat",
                              "correlate_long.dat", "chunk.dat", "generic.dat", "blocks_random.dat"})
            QTest::newRow(f) << QString(f) << true;
        for (const char *f : {"avetime_scalar.dat", "avetime_scalar.yaml", "columns.dat", "thermo.csv",
                              "thermo_kv.yaml"})
            QTest::newRow(f) << QString(f) << false;
    }
    void readsBlockFilesFirstThenTables()
    {
        QFETCH(QString, file);
        QFETCH(bool, blocks);
        const ImportSource s = readImportSource(vgtest::fixturePath("plotdata/fixtures/" + file));
        QVERIFY2(s.ok, qPrintable(s.error));
        // For these fixtures a source yields blocks or table rows, never both.
        QCOMPARE(!s.blocks.blocks.empty(), blocks);
        QCOMPARE(tableRowCount(s.table) > 0, !blocks);
    }

    // A reader looks at the cancel flag as it goes: set while a table, a block file or
    // a JSON file is read, it stops them at the next piece, and nothing is kept.
    void cancelStopsTheReaders()
    {
        QTemporaryDir dir;
        std::atomic_bool cancel(false);
        // Over several read pieces; the flag is set when the first line arrives.
        const QString path = writeFile(dir, "big.dat", QByteArray("1 2 3 4\n").repeated(1 << 20));
        qsizetype lines = 0;
        QString error;
        const bool read = streamPlotLines(
            path,
            [&](QByteArrayView) {
                ++lines;
                // The callback always returns true, so only the cancel flag can end the read
                // early.
                cancel = true;
                return true;
            },
            &error, PlotReadLimits(), &cancel);
        QVERIFY(!read);
        QCOMPARE(error, "reading was cancelled: " + path);
        // Fewer than half of the lines seen shows that the stop came well before the end of the
        // file.
        QVERIFY2(lines < (1 << 20) / 2, qPrintable(QString::number(lines)));

        const QString json =
            writeFile(dir, "big.json", "[" + QByteArray("[1, 2],").repeated(1 << 20) + "[1, 2]]");
        QVERIFY(loadPlotData(json, &error, &cancel).columns.empty());
        QCOMPARE(error, "reading was cancelled: " + json);
        QVERIFY(
            loadPlotBlockData(vgtest::fixturePath("plotdata/fixtures/histo.dat"), &error, &cancel)
                .blocks.empty());
        for (const QString &file :
             {path, json, vgtest::fixturePath("plotdata/fixtures/histo.dat")}) {
            // A cancelled read is reported through the cancelled flag with an empty error, so a
            // caller can tell it apart from a failure.
            const ImportSource s = readImportSource(file, &cancel);
            QVERIFY(s.cancelled);
            QVERIFY(!s.ok && s.error.isEmpty());
            QVERIFY(s.table.columns.empty() && s.blocks.blocks.empty());
        }
        // With the flag cleared the same file reads in full, so cancelling leaves nothing behind
        // that blocks a later read.
        cancel = false;
        QVERIFY(readImportSource(path, &cancel).ok);
    }

    void refusesWhatIsNoTable()
    {
        QTemporaryDir dir;
        // Prose is neither blocks nor a table: the plain reader's message.
        const ImportSource prose = readImportSource(writeFile(dir, "notes.txt", "hello there\nno numbers\n"));
        QVERIFY(!prose.ok);
        QVERIFY(!prose.error.isEmpty());
        // The message must say more than the bare path that an empty read would give.
        QVERIFY(prose.error != dir.filePath("notes.txt"));
        // A header without rows reads without a message: the path names the file.
        const QString header = writeFile(dir, "header.csv", "a,b,c\n");
        const ImportSource empty = readImportSource(header);
        QVERIFY(!empty.ok);
        QVERIFY(empty.blocks.blocks.empty() && empty.table.columns.empty());
        QVERIFY(!empty.error.isEmpty());
        // A folder is refused before anything is read.
        const ImportSource folder = readImportSource(dir.path());
        QVERIFY(!folder.ok);
        QVERIFY(!folder.error.isEmpty());
    }

    // Running out of memory while reading is a read error, not the end of the
    // program: a child process with little address space reads a file whose columns
    // need more than it has.
    void notEnoughMemoryIsAReadError()
    {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the sanitizer's own allocator cannot run under an address-space limit");
#endif
#endif
        QTemporaryDir dir;
        // 32 MB of one-digit fields: 128 MB of values.
        const QString path = writeFile(dir, "big.dat", QByteArray("1 2 3 4 5 6 7 8\n").repeated(2 << 20));
        // VmSize in /proc/self/status is the process's virtual size in kB; -1 means the line or
        // file was not found, and the test then fails.
        const long vmKiB = [] {
            QFile f("/proc/self/status");
            if (!f.open(QIODevice::ReadOnly)) return -1L;
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').first().toLong();
            return -1L;
        }();
        QVERIFY(vmKiB > 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The limit is the current address space plus 64 MiB. That leaves room to run, but
            // less than the 128 MB the values need, so the read must fail while allocating.
            const rlim_t limit = rlim_t(vmKiB) * 1024 + (rlim_t(64) << 20);
            const struct rlimit r = {limit, limit};
            // Exit codes: 3 if the limit cannot be set, 1 for any other outcome, 0 only for the
            // expected not-enough-memory error. _exit skips the atexit handlers and stdio flushing
            // inherited from the parent.
            if (setrlimit(RLIMIT_AS, &r) != 0) _exit(3);
            const ImportSource s = readImportSource(path);
            _exit(!s.ok && s.error == notEnoughMemoryText(path) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // The message is the fixed text followed by the path exactly as given.
        QCOMPARE(notEnoughMemoryText("/d/x.dat"), QString("not enough memory to read /d/x.dat"));
    }

    void columnNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        const QString reserved = "Column names must not contain '{', '}', or ':'.";
        QTest::newRow("free") << "Temp2" << "";
        QTest::newRow("colon") << "a:b" << reserved;
        QTest::newRow("open brace") << "a{" << reserved;
        QTest::newRow("close brace") << "}" << reserved;
        QTest::newRow("taken") << "Temp" << "There already is a column named 'Temp'.";
        // Names are compared case-sensitively, so "temp" is accepted beside "Temp".
        QTest::newRow("case differs") << "temp" << "";
    }
    void columnNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QCOMPARE(checkColumnName(name, {"Step", "Temp"}), error);
    }

    void renamesFollowIntoExpressions()
    {
        ImportTable t = ImportTable::fromTable(table({"Step", "Temp"}, {{0, 1, 2}, {3, 4, 5}}));
        // {Temp:max} is the name:accessor form, which gives one value for the whole column; a
        // later rename must rewrite it along with plain {Temp}.
        QVERIFY(addComputedColumn(t, "rel", "{Temp}/{Temp:max}").isEmpty());
        QVERIFY(addComputedColumn(t, "twice", " {rel}*2 ").isEmpty());

        // A name with a reserved character would turn {Temp:max} into a broken reference.
        RenameResult r = renameColumn(t, 1, "T:x");
        QCOMPARE(r.outcome, RenameOutcome::Refused);
        QCOMPARE(r.name, QString("Temp"));
        QCOMPARE(t.computed[0].expression, QString("{Temp}/{Temp:max}"));

        // The new name is trimmed before use, and both {Temp} and {Temp:max} follow it to {T}.
        r = renameColumn(t, 1, "  T  ");
        QCOMPARE(r.outcome, RenameOutcome::Renamed);
        QCOMPARE(t.data.names, QStringList({"Step", "T", "rel", "twice"}));
        QCOMPARE(t.computed[0].expression, QString("{T}/{T:max}"));
        std::vector<double> values;
        // The rewritten expression still evaluates, so every reference it holds names a live
        // column.
        QVERIFY(evaluateColumn(t.data, t.computed[0].expression, values).isEmpty());

        // Renaming a computed column renames its entry and the references to it.
        QCOMPARE(renameColumn(t, 2, "ratio").outcome, RenameOutcome::Renamed);
        QCOMPARE(t.computed[0].name, QString("ratio"));
        QCOMPARE(t.computed[1].expression, QString("{ratio}*2"));

        // A name that trims to the current one is Unchanged; a blank one is Restored, and r.name
        // gives back the current name for the editor.
        QCOMPARE(renameColumn(t, 1, " T ").outcome, RenameOutcome::Unchanged);
        r = renameColumn(t, 1, "   ");
        QCOMPARE(r.outcome, RenameOutcome::Restored);
        QCOMPARE(r.name, QString("T"));
        r = renameColumn(t, 1, "Step");
        QCOMPARE(r.outcome, RenameOutcome::Refused);
        QCOMPARE(r.error, QString("There already is a column named 'Step'."));
        QCOMPARE(t.data.names, QStringList({"Step", "T", "ratio", "twice"}));
    }

    void renameOfADuplicateNameKeepsReferences()
    {
        // {a} means the first column named a; renaming the second one must not move it.
        ImportTable t = ImportTable::fromTable(table({"a", "a"}, {{1, 2}, {10, 20}}));
        QVERIFY(addComputedColumn(t, "c", "{a}+1").isEmpty());
        // Renaming the second "a" leaves {a}, which still means the first column of that name.
        QCOMPARE(renameColumn(t, 1, "b").outcome, RenameOutcome::Renamed);
        QCOMPARE(t.computed[0].expression, QString("{a}+1"));
        // Renaming the first "a" is the one that moves the reference.
        QCOMPARE(renameColumn(t, 0, "first").outcome, RenameOutcome::Renamed);
        QCOMPARE(t.computed[0].expression, QString("{first}+1"));
    }

    void evaluatesExpressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<std::vector<double>>("expected");
        // row is the 0-based row index, available as a variable without braces.
        QTest::newRow("row index") << "row" << std::vector<double>{0, 1, 2, 3};
        QTest::newRow("mean") << "{a:mean}" << std::vector<double>{2.5, 2.5, 2.5, 2.5};
        QTest::newRow("offset from first") << "{a}-{a:first}" << std::vector<double>{0, 1, 2, 3};
        // area is 2 in every row, so row i gives (i + 1) * 16021.766 / 2.
        QTest::newRow("ratio") << "{pe}/{area}*16021.766"
                               << std::vector<double>{16021.766 / 2, 2 * 16021.766 / 2, 3 * 16021.766 / 2,
                                                      4 * 16021.766 / 2};
        // Traced for a = 1: 1*1 + 4 - 1 = 4; for a = 4: 16 + 4 - 1 = 19.
        QTest::newRow("same column twice, min and max") << "{a}*{a}+{a:max}-{a:min}"
                                                       << std::vector<double>{4, 7, 12, 19};
        QTest::newRow("constant") << "2^3" << std::vector<double>{8, 8, 8, 8};
    }
    void evaluatesExpressions()
    {
        QFETCH(QString, expression);
        QFETCH(std::vector<double>, expected);
        const PlotData d = table({"a", "pe", "area"}, {{1, 2, 3, 4}, {1, 2, 3, 4}, {2, 2, 2, 2}});
        // Starting with one stale value shows that evaluateColumn replaces the vector's contents
        // rather than appending to them.
        std::vector<double> values{99};
        QCOMPARE(evaluateColumn(d, expression, values), QString());
        QCOMPARE(values.size(), expected.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            QVERIFY2(std::abs(values[i] - expected[i]) <= 1e-12 * std::abs(expected[i]),
                     qPrintable(QString("row %1: %2").arg(i).arg(values[i])));
    }

    void evaluationErrors()
    {
        const PlotData d = table({"a"}, {{1, 0, -1}});
        std::vector<double> values;
        // A bare name is a variable without a value: the library's text and the hint.
        const QString bare = evaluateColumn(d, "x*2", values);
        QVERIFY2(bare.startsWith("No value specified for variable x"), qPrintable(bare));
        QVERIFY(bare.endsWith("\nColumn values are referenced as {name}."));
        // On an error the output vector is left empty.
        QVERIFY(values.empty());
        QVERIFY(evaluateColumn(d, "{b}+1", values).startsWith("No column named 'b'."));
        QVERIFY(!evaluateColumn(d, "{a}+", values).isEmpty());
        // An unknown accessor name is an error, just as an unknown column is.
        QVERIFY(!evaluateColumn(d, "{a:median}", values).isEmpty());
        // Division by zero and non-finite results are values.
        QCOMPARE(evaluateColumn(d, "1/{a}", values), QString());
        // With a = {1, 0, -1}, 1/a gives 1, then +inf; the square root of -1 gives NaN. Neither
        // stops evaluation.
        QCOMPARE(values[0], 1.0);
        QVERIFY(std::isinf(values[1]));
        QCOMPARE(evaluateColumn(d, "sqrt({a})", values), QString());
        QVERIFY(std::isnan(values[2]));
        // No rows: nothing to evaluate and nothing wrong.
        QCOMPARE(evaluateColumn(table({"a"}, {{}}), "{a}*2", values), QString());
        QVERIFY(values.empty());
    }

    void boundEvaluationMatchesTheNamedOne()
    {
        const PlotData d = table({"a", "b"}, {{0.5, -2, 3e10, 7}, {1, 2, 3, -4}});
        const QString expr = "{a}*{b}+sin({a})-{b:mean}/(row+1)+max({a},{b})";
        std::vector<double> values;
        QCOMPARE(evaluateColumn(d, expr, values), QString());
        // substituteColumnRefs turns each {name} or {name:accessor} into a plain variable and
        // records, in refs, its column index and accessor. The loop rebuilds each row's variables
        // by hand and requires evaluateColumn to return exactly the same doubles.
        const ColumnRefExpr rewritten = substituteColumnRefs(expr, d.names);
        const CompiledExpression compiled(rewritten.expression);
        QVERIFY(compiled.ok);
        for (std::size_t r = 0; r < values.size(); ++r) {
            std::map<std::string, double> vars{{"row", double(r)}};
            for (const ColumnRef &ref : rewritten.refs)
                vars[ref.variable.toStdString()] = ref.accessor.isEmpty()
                                                       ? d.columns[std::size_t(ref.column)][r]
                                                       : columnAccessor(d.columns[std::size_t(ref.column)], ref.accessor);
            QCOMPARE(values[r], compiled.evaluate(vars));
        }
    }

    // Rows over several blocks, the row number, an accessor and a column shorter than
    // the table (its missing rows are NaN): the values of the per-row program, bit for bit.
    void columnValuesEqualTheRowProgramBitForBit()
    {
        const std::size_t rows = 1000;
        // "short" holds 300 of the 1000 rows, so rows 300 to 999 read it as missing.
        PlotData d = table({"a", "b", "short"}, {{}, {}, {}});
        for (std::size_t i = 0; i < rows; ++i) {
            d.columns[0].push_back(std::sin(double(i)) * 1e3);
            d.columns[1].push_back(double(i % 7) - 3.0);
            if (i < 300) d.columns[2].push_back(std::cos(double(i)));
        }
        for (const QString expr : {"{a}*{b}+sin({short})", "exp({a}/1000)*row-{b:mean}+atan2({a},{b})",
                                   "2^3+{a:max}", "{short}"}) {
            std::vector<double> values;
            QCOMPARE(evaluateColumn(d, expr, values, SumExecution::Sequential), QString());
            QCOMPARE(values.size(), rows);
            const ColumnRefExpr rewritten = substituteColumnRefs(expr, d.names);
            const CompiledExpression compiled(rewritten.expression);
            QVERIFY(compiled.ok);
            std::vector<double> expected;
            for (std::size_t r = 0; r < rows; ++r) {
                std::map<std::string, double> vars{{"row", double(r)}};
                for (const ColumnRef &ref : rewritten.refs) {
                    const std::vector<double> &col = d.columns[std::size_t(ref.column)];
                    vars[ref.variable.toStdString()] =
                        !ref.accessor.isEmpty() ? columnAccessor(col, ref.accessor)
                        : r < col.size()        ? col[r]
                                                : std::numeric_limits<double>::quiet_NaN();
                }
                expected.push_back(compiled.evaluate(vars));
            }
            QVERIFY2(sameBits(values, expected), qPrintable(expr));
        }
    }

    void parallelEqualsSequential()
    {
        // b takes the value 0 once every 97 rows, so {a}/{b} yields infinities, and log({b}) gives
        // NaN for negative b. The comparison must also hold on these values.
        const std::size_t rows = 250001;
        PlotData d = table({"a", "b", "c"}, {{}, {}, {}});
        for (std::size_t i = 0; i < rows; ++i) {
            d.columns[0].push_back(std::sin(double(i)) * 1e3);
            d.columns[1].push_back(double(i % 97) - 48.0); // zeros: infinities below
            d.columns[2].push_back(std::cos(double(i) * 0.37));
        }
        for (const QString expr : {"{a}*{b}+sin({c})", "{a}/{b}+row*{c:mean}", "log({b})-{a:last}"}) {
            std::vector<double> parallel, sequential;
            QCOMPARE(evaluateColumn(d, expr, parallel, SumExecution::Parallel), QString());
            QCOMPARE(evaluateColumn(d, expr, sequential, SumExecution::Sequential), QString());
            QCOMPARE(parallel.size(), rows);
            // Parallel evaluation must produce the same bits as sequential, including every
            // infinity and NaN.
            QVERIFY2(sameBits(parallel, sequential), qPrintable(expr));
        }
    }

    void addsComputedColumns()
    {
        ImportTable t = ImportTable::fromTable(table({"pe", "area"}, {{1, 2}, {4, 4}}));
        // errLower starts empty; resizing it to two entries lets the test check that a new column
        // also grows it when it is non-empty.
        t.errLower.resize(2);
        const QString both = "Enter both a column name and an expression.";
        QCOMPARE(addComputedColumn(t, " ", "{pe}"), both);
        QCOMPARE(addComputedColumn(t, "n", "  "), both);
        QCOMPARE(addComputedColumn(t, "pe", "{pe}"), QString("There already is a column named 'pe'."));
        QCOMPARE(addComputedColumn(t, "p:e", "{pe}"), QString("Column names must not contain '{', '}', or ':'."));
        // A bare name is an unknown variable. A failed add leaves the names and error lists at
        // their old sizes.
        const QString failed = addComputedColumn(t, "n", "pe/2");
        QVERIFY(failed.startsWith("Could not evaluate the expression:\nNo value specified for variable pe"));
        QVERIFY(failed.endsWith("\nColumn values are referenced as {name}."));
        QCOMPARE(t.data.names.size(), 2);
        QCOMPARE(t.errUpper.size(), std::size_t(2));

        // Name and expression are trimmed before they are stored; pe / area = {1/4, 2/4}.
        QCOMPARE(addComputedColumn(t, " density ", " {pe}/{area} "), QString());
        QCOMPARE(t.data.names.last(), QString("density"));
        QCOMPARE(t.data.columns.back(), std::vector<double>({0.25, 0.5}));
        QCOMPARE(t.computed.size(), 1);
        QCOMPARE(t.computed[0].expression, QString("{pe}/{area}"));
        QCOMPARE(t.errUpper.size(), std::size_t(3));
        QCOMPARE(t.errLower.size(), std::size_t(3));
        // The new column gets an empty error list, that is, no error bars.
        QVERIFY(t.errUpper.back().empty());

        // A computed column may use an earlier one.
        QCOMPARE(addComputedColumn(t, "d2", "{density}*2"), QString());
        // density {0.25, 0.5} doubled gives {0.5, 1.0}, evaluated from the column just added.
        QCOMPARE(t.data.columns.back(), std::vector<double>({0.5, 1.0}));
    }

    void reductionStatus_data()
    {
        QTest::addColumn<ReductionChoice>("choice");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::vector<double>>("v");
        QTest::addColumn<bool>("bars");
        // Builds an averaging choice over blocks from..to, counted from 1, with the given error
        // type.
        const auto avg = [](int from, int to, BlockErrorType type) {
            ReductionChoice c;
            c.average = true;
            c.from = from;
            c.to = to;
            c.errorType = type;
            return c;
        };
        ReductionChoice single;
        single.average = false;
        single.block = 3;
        // With one block there is no spread to show, so the status explains that error bars need
        // two blocks and none are made.
        QTest::newRow("one block, std dev") << avg(1, 1, BlockErrorType::StdDev)
                                            << "averaged 1 of 1 block(s); error bars need at least two blocks"
                                            << std::vector<double>{1, 2, 3} << false;
        QTest::newRow("one block, none") << avg(1, 1, BlockErrorType::None) << "averaged 1 of 1 block(s)"
                                         << std::vector<double>{1, 2, 3} << false;
        // The range 5..2 is read as blocks 2 to 5: the mean of k over 2..5 is 3.5, so v = 3.5 *
        // {1, 2, 3}.
        QTest::newRow("reversed range") << avg(5, 2, BlockErrorType::StdErr) << "averaged 4 of 4 block(s)"
                                        << std::vector<double>{3.5, 7, 10.5} << true;
        // Block 3 alone has step 300 and v = 3 * {1, 2, 3}.
        QTest::newRow("single") << single << "block 3 of 5, step 300, 3 row(s)" << std::vector<double>{3, 6, 9}
                                << false;
    }
    void reductionStatus()
    {
        QFETCH(ReductionChoice, choice);
        QFETCH(QString, status);
        QFETCH(std::vector<double>, v);
        QFETCH(bool, bars);
        ImportTable t;
        QCOMPARE(reduceBlocks(t, rampBlocks(5), choice), status);
        QCOMPARE(t.data.columns[1], v);
        QCOMPARE(t.errUpper.size(), std::size_t(2));
        QCOMPARE(!t.errUpper[1].empty(), bars);
        // None of these choices fills errLower; the MinMax case in reductionDropsOtherShapes does.
        QVERIFY(t.errLower.empty());
    }

    void reductionDropsOtherShapes()
    {
        PlotBlockData blocks = rampBlocks(3);
        // The first block now has two rows, so it does not match the three-row blocks and is
        // dropped from the average.
        blocks.blocks[0].data = table({"t", "v"}, {{1, 2}, {5, 5}});
        ImportTable t;
        // average is left at its default, which the status text shows is averaging.
        ReductionChoice c;
        c.from = 1;
        c.to = 3;
        c.errorType = BlockErrorType::MinMax;
        QCOMPARE(reduceBlocks(t, blocks, c),
                 QString("averaged 2 of 3 block(s); 1 dropped for having a different number of rows"));
        QCOMPARE(t.errLower.size(), std::size_t(2));
        // The remaining blocks 2 and 3 average to v = 2.5 * {1, 2, 3}; the minimum is 2 * {1, 2,
        // 3}, so the lower bar, mean minus minimum, is {0.5, 1, 1.5}.
        QCOMPARE(t.errLower[1], std::vector<double>({0.5, 1.0, 1.5}));
    }

    void reductionKeepsRenamesAndComputedColumns()
    {
        const PlotBlockData blocks = rampBlocks(3);
        ImportTable t;
        ReductionChoice c;
        c.from = 1;
        c.to = 3;
        reduceBlocks(t, blocks, c);
        QCOMPARE(renameColumn(t, 0, "time").outcome, RenameOutcome::Renamed);
        QCOMPARE(addComputedColumn(t, "twice", "{time}*2"), QString());
        QCOMPARE(addComputedColumn(t, "more", "{twice}+{v}"), QString());
        QCOMPARE(addComputedColumn(t, "scaled", "{v}/{v:max}"), QString());

        c.average = false;
        c.block = 1;
        // Changing to block 1 alone keeps the rename and recomputes each computed column from the
        // new data: time = v = {1, 2, 3}, so twice = {2, 4, 6}, more = {3, 6, 9} and scaled = v /
        // 3.
        reduceBlocks(t, blocks, c);
        QCOMPARE(t.data.names, QStringList({"time", "v", "twice", "more", "scaled"}));
        QCOMPARE(t.data.columns[3], std::vector<double>({3, 6, 9}));
        QCOMPARE(t.data.columns[4], std::vector<double>({1.0 / 3, 2.0 / 3, 1.0}));
        QCOMPARE(t.errUpper.size(), std::size_t(5));
        QCOMPARE(t.computed.size(), 3);
    }

    void reductionOfOtherColumnsKeepsTheirNames()
    {
        // Blocks whose columns differ: a user's name stays with the column it was given
        // to, what referred to a vanished column goes silently, and neither a rename nor
        // a computed column makes two columns of one name.
        PlotBlockData blocks;
        // The two layouts share t and a. Only the first has b, and only the second has c and d.
        blocks.blocks.push_back(block(10, table({"t", "a", "b"}, {{1, 2}, {3, 4}, {5, 6}})));
        blocks.blocks.push_back(block(20, table({"t", "a", "c", "d"}, {{1, 2}, {3, 4}, {7, 8}, {9, 9}})));
        ImportTable t;
        ReductionChoice c;
        c.average = false;
        c.block = 1;
        reduceBlocks(t, blocks, c);
        QCOMPARE(renameColumn(t, 0, "c").outcome, RenameOutcome::Renamed);
        QCOMPARE(renameColumn(t, 1, "alpha").outcome, RenameOutcome::Renamed);
        QCOMPARE(addComputedColumn(t, "s", "{alpha}+{c}"), QString());
        QCOMPARE(addComputedColumn(t, "u", "{b}*2"), QString());
        // In block 1, "d" is still free, so a computed column may take it.
        QCOMPARE(addComputedColumn(t, "d", "{alpha}"), QString());
        c.block = 2;
        // In block 2, the rename of t to c would collide with the file's c, so t keeps its own
        // name. The computed u referred to the vanished b and is dropped, and the computed d would
        // clash with the file's d, so it is dropped too. s = alpha + c = {3 + 7, 4 + 8}.
        reduceBlocks(t, blocks, c);
        // t keeps its own name: c is a file column of this block; {c} now means that one.
        QCOMPARE(t.data.names, QStringList({"t", "alpha", "c", "d", "s"}));
        QCOMPARE(t.data.columns[4], std::vector<double>({10, 12}));
        QCOMPARE(t.computed.size(), 1);
        QCOMPARE(t.errUpper.size(), std::size_t(5));
        // Back to the first layout: the matching columns keep the user's names.
        QCOMPARE(renameColumn(t, 3, "delta").outcome, RenameOutcome::Renamed);
        c.block = 1;
        reduceBlocks(t, blocks, c);
        // Back on block 1, the rename to delta went with d, which is absent here. s referred to c,
        // which is also absent, so no computed column remains.
        QCOMPARE(t.data.names, QStringList({"t", "alpha", "b"}));
        QVERIFY(t.computed.isEmpty());
    }

    void rowSelection_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<bool>>("keptY");
        QTest::addColumn<int>("keptX");
        QTest::addColumn<int>("defaultX");
        QTest::addColumn<QList<int>>("defaultY");
        QTest::addColumn<QList<bool>>("y");
        QTest::addColumn<int>("x");
        // Nothing is kept: x takes defaultX and y takes the default columns 1 and 3.
        QTest::newRow("preselection") << 4 << QList<bool>() << -1 << 0 << QList<int>{1, 3}
                                      << QList<bool>{false, true, false, true} << 0;
        // The kept y flags apply to columns 0 and 1 by position; columns 2 and 3, new, take the
        // defaults, and the kept x of 1 stays.
        QTest::newRow("kept by position, new ones preselected")
            << 4 << QList<bool>{true, false} << 1 << 0 << QList<int>{2, 3} << QList<bool>{true, false, true, true} << 1;
        // A kept x of 5 is clamped to the last column, 1. That column is x, so it is left out of y
        // even though defaultY lists it.
        QTest::newRow("x clamped, never y") << 2 << QList<bool>() << 5 << 0 << QList<int>{0, 1}
                                            << QList<bool>{true, false} << 1;
        // The only column becomes x, leaving no y.
        QTest::newRow("one column") << 1 << QList<bool>() << -1 << 0 << QList<int>() << QList<bool>{false} << 0;
        // With no columns, x is -1, and the default index 1 is ignored because no column 1 exists.
        QTest::newRow("no columns") << 0 << QList<bool>() << -1 << 0 << QList<int>{1} << QList<bool>() << -1;
    }
    void rowSelection()
    {
        QFETCH(int, columns);
        QFETCH(QList<bool>, keptY);
        QFETCH(int, keptX);
        QFETCH(int, defaultX);
        QFETCH(QList<int>, defaultY);
        QFETCH(QList<bool>, y);
        QFETCH(int, x);
        const RowSelection s = selectRows(columns, keptY, keptX, defaultX, defaultY);
        QCOMPARE(s.y, y);
        QCOMPARE(s.x, x);
    }

    void texts()
    {
        // Up to six significant digits, with exponent form for large values, as the three cases
        // show.
        QCOMPARE(previewText(2.5e6), QString("2.5e+06"));
        QCOMPARE(previewText(0.1), QString("0.1"));
        QCOMPARE(previewText(1.0 / 3), QString("0.333333"));
        QCOMPARE(previewRowCount(table({"a"}, {std::vector<double>(3)})), 3);
        // The preview shows at most 8 rows; a shorter table shows all of its rows.
        QCOMPARE(previewRowCount(table({"a"}, {std::vector<double>(1000)})), 8);
        QCOMPARE(tableSummaryText(table({"a", "b"}, {{}, {}})), QString("0 rows, 2 columns"));
        QCOMPARE(tableSummaryText(PlotData()), QString("0 rows, 0 columns"));

        PlotBlockData blocks = rampBlocks(5);
        QCOMPARE(blockSummaryText(blocks), QString("5 block(s), steps 100 to 500, 3 rows each"));
        QCOMPARE(blockRangeText(blocks, 5, 2), QString("(steps 200 to 500)"));
        QCOMPARE(blockStepText(blocks, 4), QString("(step 400)"));
        blocks.blocks[1].data = table({"t", "v"}, {{1}, {1}});
        blocks.blocks[4].timestep = std::int64_t(1) << 40;
        // When block sizes differ, the summary gives a range of row counts instead of "each", and
        // a 64-bit step, here 2^40, is printed in full.
        QCOMPARE(blockSummaryText(blocks), QString("5 block(s), steps 100 to 1099511627776, 1 to 3 rows"));
    }
};

VG_TEST_MAIN_CORE(TstPlotImport)
#include "tst_plotimport.moc"

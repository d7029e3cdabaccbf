/*
 * Keeps a plot table together with its error bars, its user-added computed columns and the file's
 * own column names. It reads a file by trying the block reader first, then the plain readers. The
 * computed columns always sit last in the table. renameColumn, addComputedColumn and reduceBlocks
 * keep their names and expressions in step with the file columns. evaluateColumn compiles an
 * expression with {name} references and evaluates it over every row. It uses a block program when
 * one can be built, falls back to a per-row program, and splits large tables into parallel chunks.
 * The remaining functions format counts and steps for the dialog.
 */
#include "plotdata/plotimport.h"

#include "numerics/compiledexpression.h"
#include "numerics/leptonmini/blockprogram.h"
#include "numerics/leptonmini/expressionprogram.h"
#include "numerics/leptonmini/parsedexpression.h"
#include "plotdata/plotreaders.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace {

// Tables above this many rows are evaluated in parallel chunks.
constexpr std::size_t parallel_rows = 100000;

QString evaluationError(const std::exception &e)
{
    QString text = QString::fromUtf8(e.what());
    // Typically a column name written without braces.
    if (text.contains(QLatin1String("No value specified for variable")))
        text += QStringLiteral("\nColumn values are referenced as {name}.");
    return text;
}

// The computed columns are the last ones; the first index of them.
int firstComputed(const ImportTable &table)
{
    // Example: 5 names with 2 computed columns gives 3. The result is clamped at 0 if the counts
    // disagree.
    return std::max(0, int(table.data.names.size()) - int(table.computed.size()));
}

// errUpper gets one entry per column. errLower grows only when it already holds entries, because
// an empty errLower means the table has no lower bars (see errors()).
void appendComputed(ImportTable &table, const ComputedColumn &column, std::vector<double> values)
{
    table.data.addColumn(column.name, std::move(values));
    table.errUpper.emplace_back();
    if (!table.errLower.empty()) table.errLower.emplace_back();
    table.computed.append(column);
}

// Block numbers are 1-based and clamped: with 3 blocks, number 0 gives the first block and number
// 9 the third.
const PlotDataBlock *blockAt(const PlotBlockData &blocks, int number)
{
    if (blocks.blocks.empty()) return nullptr;
    const int last = int(blocks.blocks.size()) - 1;
    return &blocks.blocks[std::size_t(std::clamp(number - 1, 0, last))];
}

QString stepOf(const PlotBlockData &blocks, int number)
{
    const PlotDataBlock *b = blockAt(blocks, number);
    // The timestep is cast to qint64 so it prints as an integer. The text is empty when there are
    // no blocks.
    return b ? QString::number(qint64(b->timestep)) : QString();
}

} // namespace

ImportTable ImportTable::fromTable(const PlotData &table)
{
    ImportTable t;
    t.data = table;
    // One empty error vector per column and no lower errors. sourceNames keeps the file's names so
    // that reduceBlocks can match columns by position.
    t.errUpper.resize(table.columns.size());
    t.sourceNames = table.names;
    return t;
}

PlotErrors ImportTable::errors() const
{
    PlotErrors e;
    e.errUpper = errUpper;
    // Pads or cuts the error vectors to exactly one per column.
    e.errUpper.resize(data.columns.size());
    if (!errLower.empty()) {
        e.errLower = errLower;
        e.errLower.resize(data.columns.size());
    }
    return e;
}

QString notEnoughMemoryText(const QString &path)
{
    return QStringLiteral("not enough memory to read %1").arg(path);
}

ImportSource readImportSource(const QString &path, const std::atomic_bool *cancel)
{
    ImportSource source;
    QString error;
    // Reads the flag at each stage, because cancellation can arrive from another thread at any
    // time.
    const auto stopped = [cancel]() { return cancel && cancel->load(); };
    try {
        // Each reader reads the file line by line, never whole. The block reader's
        // complaint is never shown: most files are plain tables, and a file that cannot
        // be read gives the plain readers' message just as well.
        source.blocks = loadPlotBlockData(path, nullptr, cancel);
        // A file holding at least one block is a block file, and the plain readers are never run
        // on it.
        if (!source.blocks.blocks.empty() && !stopped()) {
            source.ok = true;
            return source;
        }
        source.blocks = PlotBlockData();
        if (!stopped()) source.table = loadPlotData(path, &error, cancel);
        // Checked again after the plain read: a read cancelled part way leaves a partial table,
        // which is dropped here.
        if (stopped()) {
            source = ImportSource();
            source.cancelled = true;
            return source;
        }
        // A plain table counts as read only when it has at least one row.
        source.ok = tableRowCount(source.table) > 0;
    } catch (const std::bad_alloc &) {
        // A file larger than memory is a read error, not the end of the program.
        source = ImportSource();
        error = notEnoughMemoryText(path);
    }
    if (!source.ok) {
        source.table = PlotData();
        // A file that reads without complaint but holds no rows names itself.
        source.error = error.isEmpty() ? path : error;
    }
    return source;
}

int tableRowCount(const PlotData &data)
{
    // Counts rows in the first column only.
    return data.columns.empty() ? 0 : int(data.columns.front().size());
}

QString checkColumnName(const QString &name, const QStringList &names)
{
    // Braces delimit column references in expressions ({name}), and ':' is refused along with
    // them. The duplicate test is an exact, case-sensitive match.
    if (name.contains(QLatin1Char('{')) || name.contains(QLatin1Char('}')) || name.contains(QLatin1Char(':')))
        return QStringLiteral("Column names must not contain '{', '}', or ':'.");
    if (names.contains(name)) return QStringLiteral("There already is a column named '%1'.").arg(name);
    return {};
}

RenameResult renameColumn(ImportTable &table, int column, const QString &text)
{
    RenameResult result;
    if (column < 0 || column >= table.data.names.size()) return result;
    const QString old = table.data.names[column];
    const QString name = text.trimmed();
    result.name = old;
    // An unchanged name returns the old name and changes nothing. An empty one asks the caller to
    // show the old name again.
    if (name == old) return result;
    if (name.isEmpty()) {
        result.outcome = RenameOutcome::Restored;
        return result;
    }
    result.error = checkColumnName(name, table.data.names);
    if (!result.error.isEmpty()) {
        result.outcome = RenameOutcome::Refused;
        return result;
    }
    // A reference resolves to the first column of its name; with a duplicate name
    // before this column the expressions never meant this one.
    const bool referenced = table.data.names.indexOf(old) == column;
    QStringList names = table.data.names;
    names[column] = name;
    table.data.renameColumns(names);
    // Negative for a file column, so in that case no computed column takes the new name.
    const int computedIndex = column - firstComputed(table);
    for (int i = 0; i < table.computed.size(); ++i) {
        ComputedColumn &c = table.computed[i];
        if (i == computedIndex) c.name = name;
        // Each computed column's expression is rewritten by renameColumnRefs, so existing
        // expressions keep pointing at the renamed column.
        if (referenced) c.expression = renameColumnRefs(c.expression, old, name);
    }
    result.outcome = RenameOutcome::Renamed;
    result.name = name;
    return result;
}

QString evaluateColumn(const PlotData &data, const QString &expression, std::vector<double> &values,
                       SumExecution exec)
{
    const std::size_t rows = std::size_t(tableRowCount(data));
    // Rewrites the {name} references into variables and records which column, and which accessor
    // if any, each one names.
    const ColumnRefExpr rewritten = substituteColumnRefs(expression, data.names);
    if (!rewritten.ok) return rewritten.error;
    const CompiledExpression compiled(rewritten.expression);
    if (!compiled.ok) return compiled.error;

    // Slots: row, then the per-row references, then the per-column constants.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Example: two plain references and one accessor reference give slots [row, refA, refB,
    // constC]. `bound` then starts as [0, 0, 0, the accessor value].
    std::vector<std::string> names{"row"};
    std::vector<double> bound{0.0};
    std::vector<const std::vector<double> *> perRow;
    for (const ColumnRef &ref : rewritten.refs) {
        // A reference to a column that does not exist gets no slot.
        if (!ref.accessor.isEmpty() || ref.column < 0 || std::size_t(ref.column) >= data.columns.size())
            continue;
        names.push_back(ref.variable.toStdString());
        bound.push_back(0.0);
        perRow.push_back(&data.columns[std::size_t(ref.column)]);
    }
    for (const ColumnRef &ref : rewritten.refs) {
        if (ref.accessor.isEmpty() || ref.column < 0 || std::size_t(ref.column) >= data.columns.size())
            continue;
        names.push_back(ref.variable.toStdString());
        // An accessor is computed once over its whole column and stays the same for every row.
        bound.push_back(columnAccessor(data.columns[std::size_t(ref.column)], ref.accessor));
    }

    values.clear();
    // An empty table leaves `values` empty and reports no error.
    if (rows == 0) return {};
    const LeptonMini::ExpressionProgram &program = *compiled.program;
    std::vector<int> binding;
    try {
        // Maps the names to the program's variables and may throw, for instance on a variable with
        // no value. The message goes through evaluationError.
        binding = program.bindVariables(names);
    } catch (const std::exception &e) {
        return evaluationError(e);
    }
    values.assign(rows, 0.0);

    // Every row is computed by the same code in whichever chunk holds it, so the
    // parallel values equal the sequential ones bit for bit.
    struct Chunk {
        std::size_t begin = 0, end = 0;
        std::size_t failed = std::numeric_limits<std::size_t>::max();
        QString error;
    };
    const auto run = [&](Chunk &chunk) {
        // Each chunk works on its own copy of the slots, so parallel chunks never write to shared
        // inputs.
        std::vector<double> local = bound;
        std::size_t r = chunk.begin;
        try {
            for (; r < chunk.end; ++r) {
                local[0] = double(r);
                for (std::size_t k = 0; k < perRow.size(); ++k) {
                    const std::vector<double> &col = *perRow[k];
                    // A row past the end of a short column reads NaN.
                    local[k + 1] = r < col.size() ? col[r] : nan;
                }
                values[r] = program.evaluate(local.data(), binding);
            }
        } catch (const std::exception &e) {
            // Records the failing row. Rows before it in this chunk are already written.
            chunk.failed = r;
            chunk.error = evaluationError(e);
        }
    };
    // The rows go through a block program (each operation over a block of rows, the
    // per-row program's values bit for bit); the per-row program stays the fallback
    // that finds the row an evaluation fails at.
    std::unique_ptr<LeptonMini::BlockProgram> block;
    std::vector<const double *> rowData;
    std::vector<std::vector<double>> padded; // columns of a damaged table, shorter than it
    std::vector<double> rowIndex;
    try {
        // The block program takes the per-row slots (row plus plain references) apart from the
        // constants, in the same order as `bound`.
        std::vector<std::string> rowNames(names.begin(), names.begin() + std::ptrdiff_t(perRow.size() + 1));
        std::vector<std::string> constantNames(names.begin() + std::ptrdiff_t(perRow.size() + 1), names.end());
        block = std::make_unique<LeptonMini::BlockProgram>(
            std::vector<LeptonMini::ParsedExpression>{*compiled.parsed}, rowNames, constantNames);
    } catch (const std::exception &) {
        // When no block program can be built, every chunk runs through the per-row program.
        block.reset();
    }
    if (block) {
        // "row" costs a column of its own only where the expression reads it.
        if (std::find(binding.begin(), binding.end(), 0) != binding.end()) {
            rowIndex.resize(rows);
            for (std::size_t r = 0; r < rows; ++r) rowIndex[r] = double(r);
        }
        // A null pointer stands for the row column when the expression does not read "row".
        rowData.push_back(rowIndex.empty() ? nullptr : rowIndex.data());
        for (const std::vector<double> *col : perRow) {
            if (col->size() >= rows) {
                rowData.push_back(col->data());
                continue;
            }
            // Short columns are padded with NaN to the table length, which matches what run()
            // reads past their end.
            padded.emplace_back(rows, nan);
            std::copy(col->begin(), col->end(), padded.back().begin());
            rowData.push_back(padded.back().data());
        }
    }
    const double *constants = bound.data() + perRow.size() + 1;
    const auto runBlocks = [&](Chunk &chunk) {
        std::vector<const double *> from(rowData.size());
        for (std::size_t k = 0; k < rowData.size(); ++k)
            from[k] = rowData[k] ? rowData[k] + chunk.begin : nullptr;
        double *out = values.data() + chunk.begin;
        try {
            block->evaluate(from.data(), constants, chunk.end - chunk.begin, &out);
        } catch (const std::exception &) {
            // On failure, the whole chunk is rerun row by row to find the failing row and its
            // message.
            run(chunk);
        }
    };
    const auto evaluateChunk = [&](Chunk &chunk) {
        if (block)
            runBlocks(chunk);
        else
            run(chunk);
    };

    std::vector<Chunk> chunks;
    const int threads = QThread::idealThreadCount();
    if (exec == SumExecution::Parallel && rows > parallel_rows && threads > 1) {
        const std::size_t count = std::size_t(threads) * 4;
        // Example: 1,000,000 rows on 8 threads gives count 32 and step 31,250, so 32 chunks.
        const std::size_t step = (rows + count - 1) / count;
        for (std::size_t b = 0; b < rows; b += step) {
            Chunk c;
            c.begin = b;
            c.end = std::min(rows, b + step);
            chunks.push_back(c);
        }
        // Each chunk writes only its own range of `values` and its own Chunk, so chunks need no
        // lock.
        QtConcurrent::blockingMap(chunks, evaluateChunk);
    } else {
        Chunk c;
        c.end = rows;
        chunks.push_back(c);
        evaluateChunk(chunks.back());
    }
    for (const Chunk &c : chunks) {
        if (c.error.isEmpty()) continue;
        // Chunks are in row order: the first failure is the one the loop meets first.
        values.resize(c.failed);
        return c.error;
    }
    return {};
}

QString addComputedColumn(ImportTable &table, const QString &nameText, const QString &expressionText)
{
    const QString name = nameText.trimmed();
    const QString expression = expressionText.trimmed();
    if (name.isEmpty() || expression.isEmpty())
        return QStringLiteral("Enter both a column name and an expression.");
    const QString refused = checkColumnName(name, table.data.names);
    // The name is checked before the expression is evaluated, so a refused name never costs an
    // evaluation.
    if (!refused.isEmpty()) return refused;
    std::vector<double> values;
    const QString error = evaluateColumn(table.data, expression, values);
    if (!error.isEmpty()) return QStringLiteral("Could not evaluate the expression:\n%1").arg(error);
    appendComputed(table, {name, expression}, std::move(values));
    return {};
}

QString reduceBlocks(ImportTable &table, const PlotBlockData &blocks, const ReductionChoice &choice)
{
    if (blocks.blocks.empty()) return {};
    // The user's names of the file columns; the computed columns come back below.
    const QStringList remembered = table.data.names.mid(0, firstComputed(table));
    const QStringList previousSource = table.sourceNames;
    QString status;
    if (choice.average) {
        // The choice uses 1-based block numbers, while averageBlocks takes 0-based indices.
        BlockAverage average = averageBlocks(blocks, choice.from - 1, choice.to - 1, choice.errorType);
        table.data = std::move(average.mean);
        table.errUpper = std::move(average.errUpper);
        table.errLower = std::move(average.errLower);
        // Example: 3 used and 1 dropped reads "averaged 3 of 4 block(s); 1 dropped for having a
        // different number of rows".
        status = QStringLiteral("averaged %1 of %2 block(s)").arg(average.used).arg(average.used + average.dropped);
        if (average.dropped > 0)
            status += QStringLiteral("; %1 dropped for having a different number of rows").arg(average.dropped);
        if (table.errUpper.empty() && choice.errorType != BlockErrorType::None)
            status += QStringLiteral("; error bars need at least two blocks");
    } else {
        table.data = singleBlock(blocks, choice.block - 1);
        table.errUpper.clear();
        table.errLower.clear();
        status = QStringLiteral("block %1 of %2, step %3, %4 row(s)")
                     .arg(choice.block)
                     .arg(blocks.blocks.size())
                     .arg(stepOf(blocks, choice.block))
                     .arg(tableRowCount(table.data));
    }
    // By position, as long as the reduction produced the same column there: a user's
    // name on another column would mislabel its values and mislead the expressions.
    table.sourceNames = table.data.names;
    QStringList names = table.data.names;
    // Example: the old sources were "t","v" and the user renamed v to "speed". A new reduction
    // that gives "t","v" shows "t","speed". If column 1 is now "w", it keeps "w", and a remembered
    // name that is some other column's source name is not reused.
    for (int i = 0; i < names.size() && i < remembered.size() && i < previousSource.size(); ++i) {
        const int taken = int(table.sourceNames.indexOf(remembered[i]));
        if (names[i] == previousSource[i] && (taken < 0 || taken == i)) names[i] = remembered[i];
    }
    table.data.renameColumns(names);
    const std::size_t columns = table.data.columns.size();
    table.errUpper.resize(columns);
    if (!table.errLower.empty()) table.errLower.resize(columns);

    QList<ComputedColumn> again;
    again.swap(table.computed);
    // Computed columns are evaluated again over the new table, in their old order. A column is
    // dropped silently if its name now clashes or its expression fails.
    for (const ComputedColumn &c : again) {
        if (table.data.names.contains(c.name)) continue;
        std::vector<double> values;
        if (evaluateColumn(table.data, c.expression, values).isEmpty())
            appendComputed(table, c, std::move(values));
    }
    return status;
}

RowSelection selectRows(int columns, const QList<bool> &keptY, int keptX, int defaultX,
                        const QList<int> &defaultY)
{
    RowSelection s;
    for (int i = 0; i < columns; ++i)
        s.y.append(i < keptY.size() ? keptY[i] : defaultY.contains(i));
    if (columns > 0) {
        s.x = std::clamp(keptX >= 0 ? keptX : defaultX, 0, columns - 1);
        // The x column is never also ticked as y.
        s.y[s.x] = false;
    }
    return s;
}

QString tableSummaryText(const PlotData &data)
{
    return QStringLiteral("%1 rows, %2 columns").arg(tableRowCount(data)).arg(data.columns.size());
}

int previewRowCount(const PlotData &data)
{
    // The preview shows at most 8 rows.
    return std::min(tableRowCount(data), 8);
}

QString previewText(double value)
{
    // Six significant digits in 'g' format: 1234567 shows as 1.23457e+06.
    return QString::number(value, 'g', 6);
}

QString blockSummaryText(const PlotBlockData &blocks)
{
    if (blocks.blocks.empty()) return {};
    int fewest = std::numeric_limits<int>::max();
    int most = 0;
    for (const PlotDataBlock &b : blocks.blocks) {
        fewest = std::min(fewest, tableRowCount(b.data));
        most = std::max(most, tableRowCount(b.data));
    }
    // Example: blocks of 10, 10 and 12 rows read "10 to 12 rows", while equal blocks read "10 rows
    // each".
    const QString rows = fewest == most ? QStringLiteral("%1 rows each").arg(most)
                                        : QStringLiteral("%1 to %2 rows").arg(fewest).arg(most);
    return QStringLiteral("%1 block(s), steps %2 to %3, %4")
        .arg(blocks.blocks.size())
        .arg(qint64(blocks.blocks.front().timestep))
        .arg(qint64(blocks.blocks.back().timestep))
        .arg(rows);
}

QString blockRangeText(const PlotBlockData &blocks, int from, int to)
{
    // The smaller number is shown first, so a from/to pair given in reverse still reads from low
    // to high.
    return QStringLiteral("(steps %1 to %2)").arg(stepOf(blocks, std::min(from, to)), stepOf(blocks, std::max(from, to)));
}

QString blockStepText(const PlotBlockData &blocks, int block)
{
    return QStringLiteral("(step %1)").arg(stepOf(blocks, block));
}

// The table behind the column-selection dialog and every operation on it that needs
// no window: reading a file once as a block file or a plain table, column-name checks
// and renames, computed columns, block reduction, the choice of the ticked rows and
// the dialog's texts. Headless: the dialog only shows what these return.
#pragma once

#include "numerics/parallel.h"
#include "plotdata/blockaverage.h"
#include "plotdata/plotblockdata.h"
#include "plotdata/plotdata.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// A column computed from an expression, as the user entered it (trimmed).
struct ComputedColumn {
    QString name;
    QString expression;
};

// The table that the dialog shows and returns. errUpper has one entry per column of
// data; errLower is empty or has one entry per column. The computed columns are the
// last computed.size() columns of data, in order, and never have error bars.
struct ImportTable {
    PlotData data;
    std::vector<std::vector<double>> errUpper;
    std::vector<std::vector<double>> errLower;
    QList<ComputedColumn> computed;
    // The file columns' names as the file or the last reduction gave them, before the
    // user's renames: a later reduction gives back a user's name only to a column that
    // has the same name and position as the one renamed.
    QStringList sourceNames;

    // A plain table: one empty upper error vector per column, no lower ones.
    static ImportTable fromTable(const PlotData &table);
    // Copies of the error lists sized to the column count (lower ones only when present).
    PlotErrors errors() const;
};

// A data file read once: the block reader first, then the plain readers. ok with
// blocks (at least one) for a block file, ok with table for a table with at least one
// row; otherwise error holds the reader's message or, without one, the path.
struct ImportSource {
    bool ok = false;
    bool cancelled = false; // `cancel` was set: nothing read, no error to tell
    QString error;
    PlotBlockData blocks;
    PlotData table;
};
// Never throws for want of memory: that is the read error notEnoughMemoryText(path).
// The readers look at `cancel` (set from another thread) as they go and stop soon
// after it is set.
ImportSource readImportSource(const QString &path, const std::atomic_bool *cancel = nullptr);
QString notEnoughMemoryText(const QString &path); // "not enough memory to read <path>"


// Rows of a table: the length of its first column, 0 without columns.
int tableRowCount(const PlotData &data);

// The error text for a new or renamed column name (not empty), empty when acceptable:
// '{', '}' and ':' are reserved by the reference syntax; names must be unique.
QString checkColumnName(const QString &name, const QStringList &names);

enum class RenameOutcome {
    Unchanged, // the trimmed text is the old name
    Restored,  // empty text: the field gets the old name back, no message
    Refused,   // error says why; the field gets the old name back
    Renamed,
};
struct RenameResult {
    RenameOutcome outcome = RenameOutcome::Unchanged;
    QString name; // what the field shows afterwards
    QString error;
};
// Renames one column to the trimmed text; a computed column keeps its entry, and the
// expressions follow the name when their references meant this column.
RenameResult renameColumn(ImportTable &table, int column, const QString &text);

// Evaluates the expression ({name}, {name:first|last|min|max|mean}, row) for every row
// of the table into values; the error text, empty on success. NaN and infinite
// results are values, not errors. Variables are bound by position once; tables of
// more than 100,000 rows are split into chunks evaluated in parallel, with the values
// of the sequential loop. On failure values hold the rows before the failing one.
QString evaluateColumn(const PlotData &data, const QString &expression, std::vector<double> &values,
                       SumExecution exec = SumExecution::Parallel);

// Adds a computed column from the two field texts; the message to show, empty when
// added. The table is unchanged on failure.
QString addComputedColumn(ImportTable &table, const QString &name, const QString &expression);

// The block controls: averaging (from/to, 1-based, either order, with error bars) or
// one 1-based block.
struct ReductionChoice {
    bool average = true;
    int from = 1;
    int to = 1;
    BlockErrorType errorType = BlockErrorType::StdDev;
    int block = 1;
};
// Rebuilds the table from the blocks, then gives the file columns their user names
// back by position (where the reduction produced the same column) and evaluates the computed columns again in order (one that fails
// or whose name is now taken is dropped). Returns the status text.
QString reduceBlocks(ImportTable &table, const PlotBlockData &blocks, const ReductionChoice &choice);

// Which rows are ticked after the table changed: kept states by position (keptX -1 for
// none), the preselection beyond them; the x column is clamped and never ticked as y.
struct RowSelection {
    QList<bool> y;
    int x = -1; // -1 only without columns
};
RowSelection selectRows(int columns, const QList<bool> &keptY, int keptX, int defaultX,
                        const QList<int> &defaultY);

// Texts of the dialog.
QString tableSummaryText(const PlotData &data);    // "%1 rows, %2 columns"
int previewRowCount(const PlotData &data);         // at most 8
QString previewText(double value);                 // six significant digits
QString blockSummaryText(const PlotBlockData &blocks);
QString blockRangeText(const PlotBlockData &blocks, int from, int to); // 1-based, either order
QString blockStepText(const PlotBlockData &blocks, int block);         // 1-based

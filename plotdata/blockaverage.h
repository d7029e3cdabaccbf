// Reducing a block file to one table: one block, or the row-by-row mean of a range of
// blocks with error bars; and the per-kind preselection of the import dialog. Headless.
#pragma once

#include "plotdata/plotblockdata.h"

#include <QList>
#include <QString>
#include <vector>

enum class BlockErrorType {
    None = 0,
    StdDev = 1,
    StdErr = 2,
    MinMax = 3,
};

struct BlockAverage {
    PlotData mean;                              // the reference block's names, one row per row
    std::vector<std::vector<double>> errUpper;  // per column; empty without errors
    std::vector<std::vector<double>> errLower;  // per column; only for MinMax
    int used = 0;                               // blocks in the mean
    int dropped = 0;                            // blocks of the range with another shape
};

struct AveImportDefaults {
    bool average = false;
    int x = 0;
    QList<int> y;
};

// A copy of one block's table; the index is clamped; empty without blocks.
PlotData singleBlock(const PlotBlockData &data, int index);
// The mean of the blocks between first and last (either order, clamped). The block at
// the larger index is the reference: blocks of another shape are dropped. Errors need
// at least two blocks; all error values are non-negative distances from the mean.
BlockAverage averageBlocks(const PlotBlockData &data, int first, int last, BlockErrorType type);
AveImportDefaults aveImportDefaults(const PlotBlockData &data);
QString blockErrorTypeName(BlockErrorType type);

/*
 * Reduces a block file to one table and picks the import dialog's preselection. singleBlock copies
 * one clamped block. averageBlocks takes the block at the larger clamped index as the shape
 * reference, sums the same-shaped blocks of the range cell by cell, divides by their count, and
 * then derives per-cell error bars from each used block's deviation from that mean.
 * aveImportDefaults reads the first block's column names and, by file kind, chooses x, the y
 * columns and whether averaging is preselected. It leans on helpers that build the generic y list,
 * detect running correlation results and find the one varying chunk coordinate.
 */
#include "plotdata/blockaverage.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

std::size_t rowsOf(const PlotData &d)
{
    return d.columns.empty() ? 0 : d.columns.front().size();
}

// Every column index but x whose name is not skipped; when that leaves nothing and
// there are at least two columns, the one other column next to the start.
QList<int> generalY(const QStringList &names, int x, const QStringList &skip)
{
    QList<int> y;
    for (int i = 0; i < names.size(); ++i)
        if (i != x && !skip.contains(names[i])) y.append(i);
    // The fallback ignores `skip`: names {"Bin","Coord"} with x = 1 and skip {"Bin"} leave
    // nothing, so column 0, "Bin", is taken anyway.
    if (y.isEmpty() && names.size() >= 2) y.append(x == 0 ? 1 : 0);
    return y;
}

int indexOr(const QStringList &names, const QString &name, int fallback)
{
    const int i = int(names.indexOf(name));
    return i >= 0 ? i : fallback;
}

// Correlation files average unless the blocks carry growing sample counts, which
// means each block already holds the running result.
bool correlateAverages(const PlotBlockData &data, const QStringList &names)
{
    const int n = int(names.indexOf(QStringLiteral("Ncount")));
    // With fewer than two blocks or no Ncount column there is nothing to compare, so averaging is
    // assumed.
    if (data.blocks.size() < 2 || n < 0) return true;
    double previous = 0.0;
    for (std::size_t b = 0; b < data.blocks.size(); ++b) {
        const PlotData &d = data.blocks[b].data;
        if (std::size_t(n) >= d.columns.size() || d.columns[std::size_t(n)].empty()) return true;
        const double value = d.columns[std::size_t(n)].front();
        // First Ncount values of 10, 20, 30 grow strictly and mean running results (no averaging);
        // 10, 20, 20 stops at the third block. The negated comparison also treats NaN as not
        // growing.
        if (b > 0 && !(value > previous)) return true;
        previous = value;
    }
    return false;
}

// The one coordinate column whose values vary, or -1.
int chunkCoordinate(const PlotBlockData &data, const QStringList &names)
{
    QList<int> coords;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(QLatin1String("Coord"))) coords.append(i);
    if (coords.isEmpty()) return -1;
    // The block with the most rows is inspected, the earliest one on ties; at least two rows are
    // needed to see any variation.
    const PlotData *longest = nullptr;
    for (const PlotDataBlock &b : data.blocks)
        if (!longest || rowsOf(b.data) > rowsOf(*longest)) longest = &b.data;
    if (!longest || longest->columns.empty() || rowsOf(*longest) < 2) return -1;
    int choice = -1;
    for (int c : coords) {
        if (std::size_t(c) >= longest->columns.size()) return -1;
        const std::vector<double> &col = longest->columns[std::size_t(c)];
        const bool varies = std::any_of(col.begin(), col.end(), [&](double v) { return v != col.front(); });
        if (!varies) continue;
        // A second varying coordinate makes the choice ambiguous, so no column is chosen.
        if (choice >= 0) return -1;
        choice = c;
    }
    return choice;
}

} // namespace

PlotData singleBlock(const PlotBlockData &data, int index)
{
    if (data.blocks.empty()) return PlotData();
    const int last = int(data.blocks.size()) - 1;
    // With 4 blocks, index -3 gives block 0 and index 10 gives block 3.
    return data.blocks[std::size_t(std::clamp(index, 0, last))].data;
}

BlockAverage averageBlocks(const PlotBlockData &data, int first, int last, BlockErrorType type)
{
    BlockAverage result;
    if (data.blocks.empty()) return result;
    const int top = int(data.blocks.size()) - 1;
    // first = 5, last = 2 with 4 blocks gives lo = 2 and hi = 3, so block 3 is the reference.
    const int lo = std::clamp(std::min(first, last), 0, top);
    const int hi = std::clamp(std::max(first, last), 0, top);
    const PlotData &ref = data.blocks[std::size_t(hi)].data;
    // An empty reference leaves the result with no mean table and used = 0.
    if (ref.columns.empty() || ref.columns.front().empty()) return result;
    const std::size_t c = ref.columns.size(), r = ref.columns.front().size();

    std::vector<const PlotData *> used;
    for (int b = lo; b <= hi; ++b) {
        const PlotData &d = data.blocks[std::size_t(b)].data;
        // Shape means the column count and the length of the first column. The reference lies in
        // the range and matches itself, so n is at least 1 and the division below never divides by
        // zero.
        if (d.columns.size() == c && d.columns.front().size() == r) used.push_back(&d);
        else ++result.dropped;
    }
    const std::size_t n = used.size();
    result.used = int(n);

    std::vector<std::vector<double>> mean(c, std::vector<double>(r, 0.0));
    for (const PlotData *d : used)
        for (std::size_t j = 0; j < c; ++j)
            for (std::size_t i = 0; i < r; ++i)
                mean[j][i] += d->columns[j][i];
    for (auto &col : mean)
        for (double &v : col)
            v /= double(n);

    // The sums are held column by column, so the mean table is rebuilt row by row under the
    // reference's names.
    result.mean.setColumnNames(ref.names);
    std::vector<double> row(c);
    for (std::size_t i = 0; i < r; ++i) {
        for (std::size_t j = 0; j < c; ++j)
            row[j] = mean[j][i];
        result.mean.appendRow(row);
    }

    // With no error type or a single block, errUpper stays empty; errLower stays empty for every
    // type but MinMax.
    if (type == BlockErrorType::None || n < 2) return result;
    result.errUpper.assign(c, std::vector<double>(r, 0.0));
    if (type == BlockErrorType::MinMax) {
        result.errLower.assign(c, std::vector<double>(r, 0.0));
        for (const PlotData *d : used)
            for (std::size_t j = 0; j < c; ++j)
                for (std::size_t i = 0; i < r; ++i) {
                    const double dev = d->columns[j][i] - mean[j][i];
                    // Both bounds start at 0, so they are never negative. Values 1, 2, 6 have mean
                    // 3, which gives upper 3 (from 6) and lower 2 (from 1).
                    result.errUpper[j][i] = std::max(result.errUpper[j][i], dev);
                    result.errLower[j][i] = std::max(result.errLower[j][i], -dev);
                }
        return result;
    }
    for (const PlotData *d : used)
        for (std::size_t j = 0; j < c; ++j)
            for (std::size_t i = 0; i < r; ++i) {
                const double dev = d->columns[j][i] - mean[j][i];
                result.errUpper[j][i] += dev * dev;
            }
    // StdDev is sqrt(sum/(n-1)), and StdErr is sqrt(sum/(n(n-1))), which is StdDev/sqrt(n). Values
    // 1 and 3 have mean 2 and squared sum 2, which gives StdDev 1.414 and StdErr 1.
    const double denominator = type == BlockErrorType::StdErr ? double(n - 1) * double(n) : double(n - 1);
    for (auto &col : result.errUpper)
        for (double &v : col)
            v = std::sqrt(v * (1.0 / denominator));
    return result;
}

AveImportDefaults aveImportDefaults(const PlotBlockData &data)
{
    AveImportDefaults d;
    // Without blocks or names the defaults stay: x = 0, no y and no averaging.
    if (data.blocks.empty() || data.blocks.front().data.names.isEmpty()) return d;
    const QStringList &names = data.blocks.front().data.names;
    const int m = int(names.size());
    switch (data.kind) {
    case AveFileKind::AveTime:
        d.x = indexOr(names, QStringLiteral("Row"), 0);
        d.y = generalY(names, d.x, {});
        break;
    case AveFileKind::AveHisto: {
        d.average = true;
        d.x = indexOr(names, QStringLiteral("Coord"), 0);
        const int share = int(names.indexOf(QStringLiteral("Count/Total")));
        // Only the Count/Total column when there is one; otherwise every column but x and Bin.
        d.y = share >= 0 ? QList<int>{share} : generalY(names, d.x, {QStringLiteral("Bin")});
        break;
    }
    case AveFileKind::AveCorrelate: {
        d.average = correlateAverages(data, names);
        const int delta = int(names.indexOf(QStringLiteral("TimeDelta")));
        const QStringList skip{QStringLiteral("Index"), QStringLiteral("Ncount")};
        if (delta >= 0) {
            d.x = delta;
            d.y = generalY(names, d.x, skip);
        } else {
            // Without TimeDelta, x is column 1 when there are two or more columns. With more than
            // three columns, y is column 3 onward, so columns 0 to 2 are left out.
            d.x = m > 1 ? 1 : 0;
            if (m > 3) {
                for (int i = 3; i < m; ++i)
                    d.y.append(i);
            } else {
                d.y = generalY(names, d.x, skip);
            }
        }
        break;
    }
    case AveFileKind::AveCorrelateLong:
        d.x = indexOr(names, QStringLiteral("Time"), 0);
        d.y = generalY(names, d.x, {});
        break;
    case AveFileKind::AveChunk: {
        const int coord = chunkCoordinate(data, names);
        // Averaging and a Coord x are chosen only when exactly one coordinate varies; Chunk,
        // OrigID and every Coord column are then kept out of y. Otherwise x stays 0.
        if (coord >= 0) {
            d.average = true;
            d.x = coord;
            QStringList skip{QStringLiteral("Chunk"), QStringLiteral("OrigID")};
            for (const QString &name : names)
                if (name.startsWith(QLatin1String("Coord"))) skip.append(name);
            d.y = generalY(names, d.x, skip);
        } else {
            d.y = generalY(names, 0, {});
        }
        break;
    }
    default:
        // Generic files and other kinds plot every column but the first against it.
        d.y = generalY(names, 0, {});
        break;
    }
    return d;
}

QString blockErrorTypeName(BlockErrorType type)
{
    switch (type) {
    case BlockErrorType::StdDev: return QStringLiteral("standard deviation");
    case BlockErrorType::StdErr: return QStringLiteral("standard error of the mean");
    case BlockErrorType::MinMax: return QStringLiteral("min/max of the blocks");
    default: return QStringLiteral("none");
    }
}

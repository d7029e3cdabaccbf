// Drawing a series in time proportional to the pixels rather than the points.
//
// Lines are reduced per pixel column to the first, lowest, highest and last point of
// each unbroken stretch (the extremes with their neighbours), which keeps every spike
// and the envelope of the line to within a row of antialiasing ink; the polyline is
// split at non-finite points. For a series whose x values are finite
// and ascending, SeriesSummary keeps the lowest and highest point of blocks of 2^k
// points, so a zoom, pan or resize finds each column's points by binary search and
// their extremes in O(log n). Dense dots and error bars are thinned per pixel; for an
// ascending series the summaries also give the pixel rows a block's dots occupy and
// the extremes of its bars' ends, so a zoom costs time in the pixels there too.
// Everything here works in pixel coordinates and knows nothing of widgets.
#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Linear map of a data rectangle onto a plot area; y grows upwards.
struct PlotMapping {
    QRectF area;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    // Values are scaled by these before differences are taken: 1 (exact, so the map is
    // the plain one) unless a span exceeds the largest double, then 0.5. Set by fitSpans().
    double xscale = 1, yscale = 1;

    double px(double x) const
    {
        return area.left() + (x * xscale - xmin * xscale) / (xmax * xscale - xmin * xscale) * area.width();
    }
    double py(double y) const
    {
        return area.bottom() - (y * yscale - ymin * yscale) / (ymax * yscale - ymin * yscale) * area.height();
    }
    // Chooses the scales for the current bounds.
    void fitSpans();
    // False for non-finite bounds or spans that are not positive: nothing can be placed.
    bool usable() const;
};

// Polylines in one buffer: run k is points [ends[k-1], ends[k]).
struct Polylines {
    std::vector<QPointF> points;
    std::vector<std::size_t> ends;

    void clear();
    void close(); // ends the open run, if it has points
    std::size_t runCount() const { return ends.size(); }
};

// Min/max summaries of one point list, kept in step with it by sync().
class SeriesSummary
{
public:
    // Adds the points appended since the last sync in amortised O(1) each; any other
    // change (a new list, fewer points, changed end or middle points) rebuilds. An
    // in-place edit of other points must call invalidate().
    void sync(const QList<QPointF> &points);
    void invalidate();
    // The points from `index` on were replaced or removed, those before it are unchanged
    // (the list may have moved): the next sync keeps the summaries of that prefix.
    void invalidateFrom(qsizetype index);

    qsizetype size() const { return count; }
    // All x finite and non-decreasing: the precondition of the fast paths.
    bool ascending() const { return ascendingX && !tooLarge; }
    // Ascending indices of the points whose y is not finite.
    const std::vector<std::uint32_t> &gaps() const { return gapIndex; }
    // Indices of the lowest and highest finite y in [a, b) of the synced list; -1 when
    // there is none.
    void minMax(const QPointF *points, qsizetype a, qsizetype b, qsizetype &lo,
                qsizetype &hi) const;

    // Per block also the largest step in y between neighbouring points (infinite across
    // a gap), for finding the pixel rows dots occupy: a block whose steps stay under a
    // pixel row occupies every row between its extremes. Built on demand, after sync().
    void syncSteps(const QList<QPointF> &points);
    bool hasSteps() const;

    // Per block the extremes of the error bars' ends (y + |upper|, y - |lower|, lower
    // as upper unless as long as the points), bounds on the widest hole between the
    // ends in value order and the widest gap between neighbouring stems; built on
    // demand after sync(), again whenever the error lists are other lists. An in-place
    // edit of them calls invalidate(). Thinned, a block whose bars all show and whose
    // stems overlap draws one stem over its extremes, and ends without a hole of a
    // pixel row put a cap in every row they span.
    void syncBars(const QList<QPointF> &points, const QList<double> &upper,
                  const QList<double> &lower);
    bool hasBars(const QList<double> &upper, const QList<double> &lower) const;

    // Sets rows[r] (r = floor(Y) - rowTop) for every point of [a, b) with a finite y
    // whose pixel Y lies in [top, bottom]; each row set the first time goes to `touched`.
    // Needs hasSteps().
    void markRows(const QPointF *points, qsizetype a, qsizetype b, const PlotMapping &map,
                  double top, double bottom, double rowTop, std::vector<char> &rows,
                  std::vector<qsizetype> &touched) const;

private:
    static constexpr qsizetype LEAF = 64;
    static constexpr std::uint32_t NONE = 0xffffffffu;
    // The values are kept beside the indices: merging then reads no points, whose
    // extremes lie scattered through memory.
    struct Extremes {
        double yLo = std::numeric_limits<double>::infinity();
        double yHi = -std::numeric_limits<double>::infinity();
        std::uint32_t lo = NONE, hi = NONE;
    };
    void append(const QPointF *points, qsizetype from, qsizetype to);
    static void merge(Extremes &into, const Extremes &other);
    // The leaf of LEAF points at p (indices relative to p) when its y values are all
    // finite; its x order against `previous` and within is ANDed into `ordered`.
    static bool fastLeaf(const QPointF *p, double previous, bool &ordered, Extremes &leaf);

    // levels[k][j]: extremes of points [j * LEAF * 2^k, (j + 1) * LEAF * 2^k).
    std::vector<std::vector<Extremes>> levels;
    std::vector<std::vector<double>> steps; // same shape as levels, as far as built
public:
    struct BarBlock {
        double topLo, topHi, bottomLo, bottomHi; // pixel-independent, in data units
        // Bounds on the widest hole between the shown top ends and between the bottom
        // ends in value order; the widest gap between neighbouring stems (infinite:
        // some bar does not show).
        double topHole, bottomHole, gap;
    };
    const std::vector<std::vector<BarBlock>> &barLevels() const { return bars; }
    static constexpr qsizetype leafSize() { return LEAF; }
    // The block of level k at position j covers points [j * LEAF * 2^k, (j + 1) * LEAF * 2^k).
private:
    std::vector<std::vector<BarBlock>> bars;
    const double *barUpper = nullptr, *barLower = nullptr;
    qsizetype barUpperSize = -1, barLowerSize = -1;
    std::vector<std::uint32_t> gapIndex;
    const QPointF *data = nullptr;
    qsizetype count = 0;
    QPointF firstSeen, middleSeen, lastSeen;
    bool ascendingX = true;
    bool tooLarge = false;
    bool prefixVouched = false; // by invalidateFrom, until the next sync
};

// The line through `points` as drawn in `clip` (pixel coordinates, normally the plot
// area widened by the pen): reduced per pixel column, split at non-finite points,
// clipped. `summary`, when given and synced to `points`, is used for ascending x.
void reduceLines(const QList<QPointF> &points, const PlotMapping &map, const QRectF &clip,
                 const SeriesSummary *summary, Polylines &out);
// The same line through every point, unreduced (split and clipped alike).
void rawLines(const QList<QPointF> &points, const PlotMapping &map, const QRectF &clip,
              Polylines &out);

// A wide solid line as strokes the rasterizer draws in time proportional to its length.
// One stroked polyline that overlaps itself, as a dense line does in every pixel column,
// costs time that grows far faster than its length (most of a second for a few thousand
// points 3 pixels wide). Here every step between points in the same or neighbouring
// pixel columns widens that column's vertical bar (x at the column's centre, from its
// lowest to its highest y), and the longer steps become short polylines of at most
// `maxPieceSegments` segments that share their end points, so round caps join them.
struct WideLineStrokes {
    std::vector<QLineF> bars; // vertical, top to bottom, one per touched pixel column
    Polylines pieces;
};
void wideLineStrokes(const Polylines &runs, std::size_t maxPieceSegments, WideLineStrokes &out);

// Centres of the dots of radius `radius` that can touch the plot area. When there are
// more than `thinAbove` candidates, only the first dot per pixel is kept.
std::vector<QPointF> reduceDots(const QList<QPointF> &points, const PlotMapping &map,
                                double radius, qsizetype thinAbove,
                                const SeriesSummary *summary);
// The same into `out`, whose storage a caller that draws again and again can keep.
void reduceDots(const QList<QPointF> &points, const PlotMapping &map, double radius,
                qsizetype thinAbove, const SeriesSummary *summary, std::vector<QPointF> &out);

// Stems and caps of the error bars (half cap width `capHalf`); bars of `upper`
// (symmetric unless `lower` matches `points` in length), magnitudes drawn, none where
// both errors are 0. More than `thinAbove` bars are merged per pixel: overlapping stems
// of a pixel column become one, caps of one pixel become one line over their extent.
std::vector<QLineF> errorBarLines(const QList<QPointF> &points, const QList<double> &upper,
                                  const QList<double> &lower, const PlotMapping &map,
                                  double capHalf, qsizetype thinAbove,
                                  const SeriesSummary *summary);
void errorBarLines(const QList<QPointF> &points, const QList<double> &upper,
                   const QList<double> &lower, const PlotMapping &map, double capHalf,
                   qsizetype thinAbove, const SeriesSummary *summary, std::vector<QLineF> &out);

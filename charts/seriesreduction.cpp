#include "charts/seriesreduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Beyond this a pixel coordinate only needs to be far away; keeping it finite keeps
// the clipping arithmetic finite.
constexpr double FAR_PIXEL = 1e300;

double pixel(double v)
{
    return std::isnan(v) ? v : std::clamp(v, -FAR_PIXEL, FAR_PIXEL);
}

// x - x is 0 exactly for finite x and NaN otherwise; unlike std::isfinite this stays
// free of branches (it matters in the passes over every point).
inline bool isFiniteFast(double x)
{
    return x - x == 0;
}

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool sameBits(const QPointF &a, const QPointF &b)
{
    return std::memcmp(&a, &b, sizeof(QPointF)) == 0;
}

// First index in [from, to) whose pixel x is not below `edge`; points ascend in x.
qsizetype firstAtOrRightOf(const QPointF *pts, qsizetype from, qsizetype to,
                           const PlotMapping &map, double edge)
{
    const QPointF *it = std::partition_point(
        pts + from, pts + to, [&](const QPointF &p) { return map.px(p.x()) < edge; });
    return it - pts;
}

// Liang-Barsky: clips the segment a-b to r; t0 and t1 tell where it was cut.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &r, double &t0, double &t1)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    t0 = 0.0;
    t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const QPointF start = a;
    if (t0 > 0) a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    if (t1 < 1) b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

void clipRuns(const Polylines &in, const QRectF &clip, Polylines &out)
{
    out.clear();
    std::size_t begin = 0;
    for (std::size_t end : in.ends) {
        if (end - begin == 1) {
            if (clip.contains(in.points[begin])) {
                out.points.push_back(in.points[begin]);
                out.close();
            }
        }
        bool open = false;
        for (std::size_t j = begin; j + 1 < end; ++j) {
            QPointF a = in.points[j];
            QPointF b = in.points[j + 1];
            double t0, t1;
            if (!clipSegment(a, b, clip, t0, t1)) {
                out.close();
                open = false;
                continue;
            }
            if (!open || t0 > 0) {
                out.close();
                out.points.push_back(a);
            }
            out.points.push_back(b);
            open = t1 >= 1;
            if (!open) out.close();
        }
        out.close();
        begin = end;
    }
}

// Collects the first, lowest, highest and last point of an unbroken stretch that
// falls into one pixel column (all its points are finite).
class ColumnGroup
{
public:
    bool empty() const { return first < 0; }
    void start(qsizetype i)
    {
        first = last = lo = hi = i;
    }
    void add(const QPointF *pts, qsizetype i)
    {
        last = i;
        if (pts[i].y() < pts[lo].y()) lo = i;
        if (pts[i].y() > pts[hi].y()) hi = i;
    }
    void set(qsizetype f, qsizetype l, qsizetype low, qsizetype high)
    {
        first = f;
        last = l;
        lo = low;
        hi = high;
    }
    // The extremes keep their neighbours, so the strokes next to a spike keep the slant
    // they have in the full line and tint the same pixels.
    void flush(const QPointF *pts, const PlotMapping &map, Polylines &out)
    {
        if (first < 0) return;
        qsizetype idx[8] = {first, lo - 1, lo, lo + 1, hi - 1, hi, hi + 1, last};
        std::sort(idx, idx + 8);
        qsizetype prev = -1;
        for (qsizetype i : idx) {
            if (i == prev || i < first || i > last) continue;
            prev = i;
            out.points.emplace_back(pixel(map.px(pts[i].x())), pixel(map.py(pts[i].y())));
        }
        first = -1;
    }

private:
    qsizetype first = -1, last = -1, lo = -1, hi = -1;
};

void linesByScan(const QPointF *pts, qsizetype n, const PlotMapping &map, const QRectF &clip,
                 Polylines &out)
{
    // Columns are device pixels, so that a group never straddles two of them.
    const double left = std::floor(clip.left());
    const double ncol = std::max(1.0, std::ceil(clip.right()) - left);
    ColumnGroup group;
    double column = -2;
    for (qsizetype i = 0; i < n; ++i) {
        const double X = map.px(pts[i].x());
        if (!finitePoint(pts[i]) || std::isnan(X) || std::isnan(map.py(pts[i].y()))) {
            group.flush(pts, map, out);
            out.close();
            continue;
        }
        // Everything beyond the clip on one side is one column: only its ends can show.
        const double c = std::clamp(std::floor(X - left), -1.0, ncol);
        if (group.empty() || c != column) {
            group.flush(pts, map, out);
            group.start(i);
            column = c;
        } else {
            group.add(pts, i);
        }
    }
    group.flush(pts, map, out);
    out.close();
}

void linesBySummary(const QPointF *pts, qsizetype n, const PlotMapping &map, const QRectF &clip,
                    const SeriesSummary &summary, Polylines &out)
{
    const double left = std::floor(clip.left());
    const qsizetype ncol = std::max<qsizetype>(1, qsizetype(std::ceil(clip.right()) - left));
    // Group 0 lies left of the clip, groups 1 .. ncol are its pixel columns, group
    // ncol + 1 lies right of it.
    std::vector<qsizetype> bound(ncol + 3);
    bound[0] = 0;
    for (qsizetype c = 0; c <= ncol; ++c)
        bound[c + 1] = firstAtOrRightOf(pts, bound[c], n, map, left + double(c));
    bound[ncol + 2] = n;

    const std::vector<std::uint32_t> &gaps = summary.gaps();
    auto finiteY = [&](qsizetype i) { return std::isfinite(pts[i].y()); };
    ColumnGroup group;
    for (qsizetype g = 0; g <= ncol + 1; ++g) {
        const qsizetype a = bound[g];
        const qsizetype e = bound[g + 1];
        if (a == e) continue;
        if (g == 0) {
            // Only the last point left of the clip reaches into it.
            if (finiteY(e - 1)) {
                group.set(e - 1, e - 1, e - 1, e - 1);
                group.flush(pts, map, out);
            }
            continue;
        }
        if (g == ncol + 1) {
            if (finiteY(a)) {
                group.set(a, a, a, a);
                group.flush(pts, map, out);
            }
            out.close();
            break;
        }
        auto gap = std::lower_bound(gaps.begin(), gaps.end(), std::uint32_t(a));
        qsizetype s = a;
        while (s < e) {
            const qsizetype stop = (gap != gaps.end() && qsizetype(*gap) < e) ? qsizetype(*gap) : e;
            if (stop > s) {
                qsizetype lo, hi;
                summary.minMax(pts, s, stop, lo, hi);
                group.set(s, stop - 1, lo, hi);
                group.flush(pts, map, out);
            }
            if (stop < e) {
                out.close();
                ++gap;
            }
            s = stop + 1;
        }
    }
    out.close();
}

} // namespace

void PlotMapping::fitSpans()
{
    xscale = std::isinf(xmax - xmin) ? 0.5 : 1.0;
    yscale = std::isinf(ymax - ymin) ? 0.5 : 1.0;
}

bool PlotMapping::usable() const
{
    const double sx = xmax * xscale - xmin * xscale;
    const double sy = ymax * yscale - ymin * yscale;
    return std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0 && area.width() > 0
           && area.height() > 0;
}

void Polylines::clear()
{
    points.clear();
    ends.clear();
}

void Polylines::close()
{
    const std::size_t start = ends.empty() ? 0 : ends.back();
    if (points.size() > start) ends.push_back(points.size());
}

void SeriesSummary::invalidate()
{
    levels.clear();
    steps.clear();
    bars.clear();
    barUpperSize = barLowerSize = -1;
    gapIndex.clear();
    data = nullptr;
    count = 0;
    ascendingX = true;
    tooLarge = false;
    prefixVouched = false;
}

void SeriesSummary::invalidateFrom(qsizetype index)
{
    // Only whole leaves survive; the points after them are summarised again.
    const qsizetype blocks = std::min(index, count) / LEAF;
    if (blocks == 0 || tooLarge) {
        invalidate();
        return;
    }
    for (std::size_t k = 0; k < levels.size(); ++k) levels[k].resize(std::size_t(blocks >> k));
    for (std::size_t k = 0; k < steps.size(); ++k)
        steps[k].resize(std::min(steps[k].size(), std::size_t(blocks >> k)));
    bars.clear(); // the error lists are replaced together with the points
    barUpperSize = barLowerSize = -1;
    const qsizetype kept = blocks * LEAF;
    gapIndex.erase(std::lower_bound(gapIndex.begin(), gapIndex.end(), std::uint32_t(kept)),
                   gapIndex.end());
    count = kept;
    prefixVouched = true;
}

void SeriesSummary::sync(const QList<QPointF> &points)
{
    const QPointF *d = points.constData();
    const qsizetype n = points.size();
    const bool extends = count > 0 && n >= count
                         && (prefixVouched
                             || (d == data && sameBits(d[0], firstSeen)
                                 && sameBits(d[count / 2], middleSeen)
                                 && sameBits(d[count - 1], lastSeen)));
    prefixVouched = false;
    if (!extends) invalidate();
    if (n >= qsizetype(NONE)) {
        tooLarge = true;
    } else {
        append(d, count, n);
    }
    data = d;
    count = n;
    if (n > 0) {
        firstSeen = d[0];
        middleSeen = d[n / 2];
        lastSeen = d[n - 1];
    }
}

void SeriesSummary::append(const QPointF *pts, qsizetype from, qsizetype to)
{
    // One pass over the new points (it is bound by memory): their order and gaps, and
    // the leaves they complete, free of branches but for the rare gap; leaves whose
    // values are all finite take the straight-line path.
    bool ordered = ascendingX;
    double previous = from > 0 ? pts[from - 1].x() : -std::numeric_limits<double>::infinity();
    auto check = [&](qsizetype i) {
        const double x = pts[i].x();
        ordered &= isFiniteFast(x) & (x >= previous);
        previous = x;
        if (!isFiniteFast(pts[i].y())) gapIndex.push_back(std::uint32_t(i));
    };
    if (levels.empty()) levels.emplace_back();
    if (levels[0].empty()) levels[0].reserve(std::size_t(to / LEAF));
    qsizetype i = from;
    for (qsizetype block = qsizetype(levels[0].size()); (block + 1) * LEAF <= to; ++block) {
        Extremes leaf;
        const qsizetype start = block * LEAF;
        if (start >= from && fastLeaf(pts + start, previous, ordered, leaf)) {
            leaf.lo += std::uint32_t(start);
            leaf.hi += std::uint32_t(start);
            previous = pts[start + LEAF - 1].x();
        } else {
            for (qsizetype j = start; j < start + LEAF; ++j) {
                if (j >= from) check(j);
                const double y = pts[j].y();
                // NaN fails both tests; infinities are gaps too and must not win.
                const bool finite = isFiniteFast(y);
                const bool lower = finite & (y < leaf.yLo);
                const bool higher = finite & (y > leaf.yHi);
                leaf.lo = lower ? std::uint32_t(j) : leaf.lo;
                leaf.yLo = lower ? y : leaf.yLo;
                leaf.hi = higher ? std::uint32_t(j) : leaf.hi;
                leaf.yHi = higher ? y : leaf.yHi;
            }
        }
        i = start + LEAF;
        levels[0].push_back(leaf);
        // Each completed pair of blocks completes one block of the next level.
        for (std::size_t k = 0; levels[k].size() % 2 == 0; ++k) {
            Extremes up = levels[k][levels[k].size() - 2];
            merge(up, levels[k].back());
            if (levels.size() == k + 1) levels.emplace_back();
            levels[k + 1].push_back(up);
        }
    }
    for (; i < to; ++i) check(i);
    ascendingX = ordered;
}

bool SeriesSummary::fastLeaf(const QPointF *p, double previous, bool &ordered, Extremes &leaf)
{
    // Straight-line code over the leaf: no gap can be recorded here, so a leaf with a
    // y that is not finite goes the careful way. x * 0 and y * 0 are 0 for finite values
    // and NaN otherwise.
    double low = p[0].y(), high = low, finite = 0;
    double before = previous;
    bool rising = true;
    for (qsizetype k = 0; k < LEAF; ++k) {
        const double x = p[k].x();
        const double y = p[k].y();
        low = y < low ? y : low;
        high = y > high ? y : high;
        finite += y * 0 + x * 0;
        rising &= x >= before;
        before = x;
    }
    if (!(finite == 0)) return false;
    ordered &= rising;
    std::uint32_t lo = 0, hi = 0;
    while (!(p[lo].y() == low)) ++lo;
    while (!(p[hi].y() == high)) ++hi;
    leaf.lo = lo;
    leaf.hi = hi;
    leaf.yLo = low;
    leaf.yHi = high;
    return true;
}

void SeriesSummary::syncSteps(const QList<QPointF> &points)
{
    if (tooLarge || levels.empty() || points.constData() != data || points.size() != count) return;
    const QPointF *pts = points.constData();
    // |a - b|, infinite where either is not finite (NaN would pass every comparison).
    auto step = [](double a, double b) {
        const double d = std::fabs(b - a);
        return d == d ? d : std::numeric_limits<double>::infinity();
    };
    if (steps.empty()) steps.emplace_back();
    for (std::size_t leaf = steps[0].size(); leaf < levels[0].size(); ++leaf) {
        const qsizetype start = qsizetype(leaf) * LEAF;
        double largest = 0;
        for (qsizetype i = start; i + 1 < start + LEAF; ++i)
            largest = std::max(largest, step(pts[i].y(), pts[i + 1].y()));
        steps[0].push_back(largest);
        for (std::size_t k = 0; steps[k].size() % 2 == 0; ++k) {
            const std::size_t n = steps[k].size();
            // The step where the two halves meet belongs to the block above them.
            const qsizetype joint = qsizetype(n - 1) * (LEAF << k);
            const double up = std::max({steps[k][n - 2], steps[k][n - 1],
                                        step(pts[joint - 1].y(), pts[joint].y())});
            if (steps.size() == k + 1) steps.emplace_back();
            steps[k + 1].push_back(up);
        }
    }
}

void SeriesSummary::syncBars(const QList<QPointF> &points, const QList<double> &upper,
                             const QList<double> &lower)
{
    if (tooLarge || levels.empty() || points.constData() != data || points.size() != count
        || upper.size() != count)
        return;
    const bool ownLower = lower.size() == count;
    if (upper.constData() != barUpper || upper.size() < barUpperSize
        || (ownLower ? lower.constData() : nullptr) != barLower
        || (ownLower ? lower.size() : -1) < barLowerSize || bars.size() > levels.size())
        bars.clear();
    barUpper = upper.constData();
    barLower = ownLower ? lower.constData() : nullptr;
    barUpperSize = upper.size();
    barLowerSize = ownLower ? lower.size() : -1;
    const QPointF *pts = points.constData();
    const double *up = upper.constData();
    const double *low = ownLower ? lower.constData() : up;
    constexpr double INF = std::numeric_limits<double>::infinity();
    auto ends = [&](qsizetype i, double &top, double &bottom) {
        const double u = std::fabs(up[i]);
        const double l = std::fabs(low[i]);
        top = pts[i].y() + u;
        bottom = pts[i].y() - l;
        // Bars that are not drawn (no length, not finite) make a block irregular.
        return (u > 0 || l > 0) && std::isfinite(pts[i].x()) && std::isfinite(top)
               && std::isfinite(bottom);
    };
    // Between neighbours: how far apart their stems are.
    auto joint = [&](qsizetype i, BarBlock &b) {
        double t0, b0, t1, b1;
        if (!ends(i, t0, b0) || !ends(i + 1, t1, b1)) {
            b.gap = INF;
            return;
        }
        b.gap = std::max(b.gap, std::max(b0, b1) - std::min(t0, t1));
    };
    // A bound on the widest hole between the m values in value order: the farthest any
    // value lies outside the range of those before it, in the lesser of both orders.
    // It needs no sorting, and unlike the steps between neighbours it stays small for
    // values that jitter about a slowly moving level.
    auto hole = [](const double *v, int m) {
        double bound[2] = {0, 0};
        for (int dir = 0; dir < 2 && m > 0; ++dir) {
            const int first = dir == 0 ? 0 : m - 1;
            const int inc = dir == 0 ? 1 : -1;
            double lo = v[first], hi = lo, far = 0;
            for (int k = first + inc; k >= 0 && k < m; k += inc) {
                far = std::max({far, v[k] - hi, lo - v[k]});
                lo = std::min(lo, v[k]);
                hi = std::max(hi, v[k]);
            }
            bound[dir] = far;
        }
        return std::min(bound[0], bound[1]);
    };
    // The hole bound of the union of two sets, each with its own bound and range: a
    // hole lies within one of the ranges or between them.
    auto unionHole = [](double h1, double lo1, double hi1, double h2, double lo2, double hi2) {
        if (!(lo1 <= hi1)) return h2;
        if (!(lo2 <= hi2)) return h1;
        return std::max({h1, h2, std::max(lo1, lo2) - std::min(hi1, hi2)});
    };
    if (bars.empty()) bars.emplace_back();
    double tops[LEAF], bottoms[LEAF];
    for (std::size_t leaf = bars[0].size(); leaf < levels[0].size(); ++leaf) {
        const qsizetype start = qsizetype(leaf) * LEAF;
        BarBlock b{INF, -INF, INF, -INF, 0, 0, -INF};
        int shown = 0;
        for (qsizetype i = start; i < start + LEAF; ++i) {
            double top, bottom;
            if (!ends(i, top, bottom)) {
                b.gap = INF;
                continue;
            }
            tops[shown] = top;
            bottoms[shown] = bottom;
            ++shown;
            b.topLo = std::min(b.topLo, top);
            b.topHi = std::max(b.topHi, top);
            b.bottomLo = std::min(b.bottomLo, bottom);
            b.bottomHi = std::max(b.bottomHi, bottom);
            if (i + 1 < start + LEAF) joint(i, b);
        }
        b.topHole = hole(tops, shown);
        b.bottomHole = hole(bottoms, shown);
        bars[0].push_back(b);
        for (std::size_t k = 0; bars[k].size() % 2 == 0; ++k) {
            const std::size_t n = bars[k].size();
            const BarBlock &l = bars[k][n - 2];
            const BarBlock &r = bars[k][n - 1];
            BarBlock u{std::min(l.topLo, r.topLo),
                       std::max(l.topHi, r.topHi),
                       std::min(l.bottomLo, r.bottomLo),
                       std::max(l.bottomHi, r.bottomHi),
                       unionHole(l.topHole, l.topLo, l.topHi, r.topHole, r.topLo, r.topHi),
                       unionHole(l.bottomHole, l.bottomLo, l.bottomHi, r.bottomHole, r.bottomLo,
                                 r.bottomHi),
                       std::max(l.gap, r.gap)};
            joint(qsizetype(n - 1) * (LEAF << k) - 1, u);
            if (bars.size() == k + 1) bars.emplace_back();
            bars[k + 1].push_back(u);
        }
    }
}

bool SeriesSummary::hasBars(const QList<double> &upper, const QList<double> &lower) const
{
    const bool ownLower = lower.size() == count;
    return !tooLarge && !levels.empty() && bars.size() == levels.size()
           && bars[0].size() == levels[0].size() && upper.constData() == barUpper
           && upper.size() == barUpperSize && (ownLower ? lower.constData() : nullptr) == barLower;
}

bool SeriesSummary::hasSteps() const
{
    return !tooLarge && !levels.empty() && steps.size() == levels.size()
           && steps[0].size() == levels[0].size();
}

void SeriesSummary::markRows(const QPointF *pts, qsizetype a, qsizetype b, const PlotMapping &map,
                             double top, double bottom, double rowTop, std::vector<char> &rows,
                             std::vector<qsizetype> &touched) const
{
    auto markRange = [&](double yTop, double yBottom) {
        yTop = std::max(yTop, top);
        yBottom = std::min(yBottom, bottom);
        if (!(yTop <= yBottom)) return;
        const qsizetype last = qsizetype(std::floor(yBottom) - rowTop);
        for (qsizetype r = qsizetype(std::floor(yTop) - rowTop); r <= last; ++r) {
            if (rows[std::size_t(r)]) continue;
            rows[std::size_t(r)] = 1;
            touched.push_back(r);
        }
    };
    auto scan = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const double y = pts[i].y();
            if (!std::isfinite(y)) continue;
            const double Y = map.py(y);
            markRange(Y, Y);
        }
    };
    // A step in y of this size moves a point by at most one pixel row (with a margin
    // for rounding): every row between the block's extremes then holds one of its points.
    const double rowsPerUnit = map.area.height() / (map.ymax * map.yscale - map.ymin * map.yscale) * map.yscale;
    const double continuous = 0.999 / rowsPerUnit;
    auto visit = [&](auto &self, std::size_t k, qsizetype j) -> void {
        const Extremes &e = levels[k][std::size_t(j)];
        if (e.lo == NONE) return;
        if (steps[k][std::size_t(j)] <= continuous) {
            markRange(map.py(e.yHi), map.py(e.yLo));
            return;
        }
        if (k == 0) {
            scan(j * LEAF, (j + 1) * LEAF);
            return;
        }
        self(self, k - 1, 2 * j);
        self(self, k - 1, 2 * j + 1);
    };
    b = std::min(b, count);
    qsizetype blockLo = (a + LEAF - 1) / LEAF;
    qsizetype blockHi = b / LEAF;
    if (blockLo >= blockHi) {
        scan(a, b);
        return;
    }
    scan(a, blockLo * LEAF);
    scan(blockHi * LEAF, b);
    for (std::size_t k = 0; blockLo < blockHi; ++k) {
        if (blockLo & 1) visit(visit, k, blockLo++);
        if (blockHi & 1) visit(visit, k, --blockHi);
        blockLo >>= 1;
        blockHi >>= 1;
    }
}

void SeriesSummary::merge(Extremes &into, const Extremes &other)
{
    if (other.lo != NONE && (into.lo == NONE || other.yLo < into.yLo)) {
        into.lo = other.lo;
        into.yLo = other.yLo;
    }
    if (other.hi != NONE && (into.hi == NONE || other.yHi > into.yHi)) {
        into.hi = other.hi;
        into.yHi = other.yHi;
    }
}

void SeriesSummary::minMax(const QPointF *pts, qsizetype a, qsizetype b, qsizetype &lo,
                           qsizetype &hi) const
{
    Extremes acc;
    auto scan = [&](qsizetype from, qsizetype to) {
        for (qsizetype j = from; j < to; ++j) {
            const double y = pts[j].y();
            if (!std::isfinite(y)) continue;
            if (acc.lo == NONE || y < acc.yLo) {
                acc.lo = std::uint32_t(j);
                acc.yLo = y;
            }
            if (acc.hi == NONE || y > acc.yHi) {
                acc.hi = std::uint32_t(j);
                acc.yHi = y;
            }
        }
    };
    b = std::min(b, count);
    qsizetype blockLo = (a + LEAF - 1) / LEAF;
    qsizetype blockHi = b / LEAF;
    if (tooLarge || blockLo >= blockHi) {
        scan(a, b);
    } else {
        scan(a, blockLo * LEAF);
        scan(blockHi * LEAF, b);
        for (std::size_t k = 0; blockLo < blockHi; ++k) {
            if (blockLo & 1) merge(acc, levels[k][blockLo++]);
            if (blockHi & 1) merge(acc, levels[k][--blockHi]);
            blockLo >>= 1;
            blockHi >>= 1;
        }
    }
    lo = acc.lo == NONE ? -1 : qsizetype(acc.lo);
    hi = acc.hi == NONE ? -1 : qsizetype(acc.hi);
}

void reduceLines(const QList<QPointF> &points, const PlotMapping &map, const QRectF &clip,
                 const SeriesSummary *summary, Polylines &out)
{
    out.clear();
    if (!map.usable() || points.isEmpty()) return;
    Polylines reduced;
    if (summary && summary->size() == points.size() && summary->ascending())
        linesBySummary(points.constData(), points.size(), map, clip, *summary, reduced);
    else
        linesByScan(points.constData(), points.size(), map, clip, reduced);
    clipRuns(reduced, clip, out);
}

void rawLines(const QList<QPointF> &points, const PlotMapping &map, const QRectF &clip,
              Polylines &out)
{
    out.clear();
    if (!map.usable()) return;
    Polylines all;
    for (const QPointF &p : points) {
        const double X = pixel(map.px(p.x()));
        const double Y = pixel(map.py(p.y()));
        if (!finitePoint(p) || std::isnan(X) || std::isnan(Y)) {
            all.close();
            continue;
        }
        all.points.emplace_back(X, Y);
    }
    all.close();
    clipRuns(all, clip, out);
}

void wideLineStrokes(const Polylines &runs, std::size_t maxPieceSegments, WideLineStrokes &out)
{
    out.bars.clear();
    out.pieces.clear();
    maxPieceSegments = std::max<std::size_t>(1, maxPieceSegments);
    // The bar being widened: its column and extent. Points arrive in drawing order, so
    // a column can be visited again later (x not ascending); it then gets another bar.
    bool barOpen = false;
    double barColumn = 0, barTop = 0, barBottom = 0;
    auto closeBar = [&]() {
        if (barOpen) out.bars.emplace_back(barColumn + 0.5, barTop, barColumn + 0.5, barBottom);
        barOpen = false;
    };
    auto widen = [&](double column, double y0, double y1) {
        if (barOpen && column != barColumn) closeBar();
        if (!barOpen) {
            barOpen = true;
            barColumn = column;
            barTop = barBottom = y0;
        }
        barTop = std::min({barTop, y0, y1});
        barBottom = std::max({barBottom, y0, y1});
    };
    std::size_t pieceSegments = 0;
    auto endPiece = [&]() {
        out.pieces.close();
        pieceSegments = 0;
    };
    std::size_t begin = 0;
    for (std::size_t end : runs.ends) {
        if (end - begin == 1) {
            // A lone point is a dot as wide as the pen.
            const QPointF &p = runs.points[begin];
            widen(std::floor(p.x()), p.y(), p.y());
            closeBar();
        }
        for (std::size_t j = begin; j + 1 < end; ++j) {
            const QPointF &a = runs.points[j];
            const QPointF &b = runs.points[j + 1];
            const double ca = std::floor(a.x());
            const double cb = std::floor(b.x());
            if (std::fabs(cb - ca) <= 1) {
                endPiece();
                // The step lies within one column or crosses into the next: the bar of
                // the column it ends in covers it to within a pixel.
                if (ca == cb)
                    widen(cb, a.y(), b.y());
                else {
                    widen(ca, a.y(), a.y());
                    widen(cb, a.y(), b.y());
                }
                continue;
            }
            closeBar();
            if (pieceSegments == maxPieceSegments) endPiece();
            if (pieceSegments == 0) out.pieces.points.push_back(a);
            out.pieces.points.push_back(b);
            ++pieceSegments;
        }
        endPiece();
        closeBar();
        begin = end;
    }
}

std::vector<QPointF> reduceDots(const QList<QPointF> &points, const PlotMapping &map,
                                double radius, qsizetype thinAbove,
                                const SeriesSummary *summary)
{
    std::vector<QPointF> out;
    reduceDots(points, map, radius, thinAbove, summary, out);
    return out;
}

void reduceDots(const QList<QPointF> &points, const PlotMapping &map, double radius,
                qsizetype thinAbove, const SeriesSummary *summary, std::vector<QPointF> &out)
{
    out.clear();
    if (!map.usable()) return;
    const QRectF box = map.area.adjusted(-radius, -radius, radius, radius);
    const QPointF *pts = points.constData();
    qsizetype from = 0, to = points.size();
    if (summary && summary->size() == points.size() && summary->ascending()) {
        from = firstAtOrRightOf(pts, 0, to, map, box.left());
        to = std::partition_point(pts + from, pts + to,
                                  [&](const QPointF &p) { return map.px(p.x()) <= box.right(); })
             - pts;
    }
    const bool thin = to - from > thinAbove;
    // Cells are device pixels.
    const double cellLeft = std::floor(box.left());
    const double cellTop = std::floor(box.top());
    const qsizetype cols = qsizetype(std::ceil(box.right()) - cellLeft) + 1;
    const qsizetype rows = qsizetype(std::ceil(box.bottom()) - cellTop) + 1;
    if (thin && summary && summary->size() == points.size() && summary->ascending()
        && summary->hasSteps()) {
        // Per pixel column the rows its points occupy, from the summaries: one dot at the
        // centre of each occupied cell, in time that follows the pixels, not the points.
        std::vector<char> occupied(std::size_t(rows), 0);
        std::vector<qsizetype> touched;
        qsizetype a = from;
        for (qsizetype c = 0; c < cols && a < to; ++c) {
            const qsizetype e = firstAtOrRightOf(pts, a, to, map, cellLeft + double(c + 1));
            if (e == a) continue;
            summary->markRows(pts, a, e, map, box.top(), box.bottom(), cellTop, occupied, touched);
            std::sort(touched.begin(), touched.end());
            for (qsizetype r : touched) {
                out.emplace_back(cellLeft + double(c) + 0.5, cellTop + double(r) + 0.5);
                occupied[std::size_t(r)] = 0;
            }
            touched.clear();
            a = e;
        }
        return;
    }
    std::vector<bool> taken(thin ? std::size_t(cols * rows) : 0);
    for (qsizetype i = from; i < to; ++i) {
        if (!finitePoint(pts[i])) continue;
        const double X = map.px(pts[i].x());
        const double Y = map.py(pts[i].y());
        if (!(X >= box.left() && X <= box.right() && Y >= box.top() && Y <= box.bottom()))
            continue;
        if (thin) {
            const std::size_t cell = std::size_t(qsizetype(std::floor(Y) - cellTop) * cols
                                                 + qsizetype(std::floor(X) - cellLeft));
            if (taken[cell]) continue;
            taken[cell] = true;
        }
        out.emplace_back(X, Y);
    }
}

namespace {

// The error bars of one pixel column, thinned: per pixel row the stems that start
// there (topmost start, lowest end) and the caps there (their extent).
class BarColumn
{
public:
    BarColumn(double rowTop, qsizetype rows, double capHalf)
        : rowTop(rowTop), capHalf(capHalf), cells(std::size_t(rows))
    {
    }
    void addStem(double x, double top, double bottom)
    {
        Cell &cell = at(top);
        if (top < cell.top) {
            cell.top = float(top);
            cell.topX = float(x);
        }
        cell.bottom = std::max(cell.bottom, float(bottom));
    }
    void addCap(double x, double y)
    {
        Cell &cell = at(y);
        if (cell.capLo == NONE) cell.capY = float(y);
        cell.capLo = std::min(cell.capLo, float(x));
        cell.capHi = std::max(cell.capHi, float(x));
    }
    // True when every row from pixel y0 to y1 (y0 <= y1, inside the column) holds a cap.
    bool capsInRows(double y0, double y1) const
    {
        const std::size_t last = std::size_t(std::floor(y1) - rowTop);
        for (std::size_t r = std::size_t(std::floor(y0) - rowTop); r <= last; ++r)
            if (cells[r].capLo == NONE) return false;
        return true;
    }
    // Overlapping stems merge into runs in row order; each run is one stem from its
    // topmost end to its lowest one. Caps of one row become one line over their extent.
    void flush(std::vector<QLineF> &out)
    {
        std::sort(touched.begin(), touched.end());
        float runTop = 0, runX = 0, runBottom = -NONE;
        auto closeRun = [&]() {
            if (runBottom > -NONE) out.emplace_back(runX, runBottom, runX, runTop);
            runBottom = -NONE;
        };
        for (std::size_t r : touched) {
            Cell &cell = cells[r];
            if (cell.top != NONE) {
                if (runBottom > -NONE && cell.top <= runBottom + 1) {
                    runBottom = std::max(runBottom, cell.bottom);
                } else {
                    closeRun();
                    runTop = cell.top;
                    runX = cell.topX;
                    runBottom = cell.bottom;
                }
            }
            if (cell.capLo != NONE)
                out.emplace_back(cell.capLo - capHalf, cell.capY, cell.capHi + capHalf, cell.capY);
            cell = Cell();
        }
        closeRun();
        touched.clear();
    }

private:
    static constexpr float NONE = std::numeric_limits<float>::infinity();
    struct Cell {
        float top = NONE, topX = 0, bottom = -NONE;
        float capY = 0, capLo = NONE, capHi = -NONE;
    };
    Cell &at(double y)
    {
        const std::size_t r = std::size_t(std::floor(y) - rowTop);
        Cell &cell = cells[r];
        if (cell.top == NONE && cell.capLo == NONE) touched.push_back(r);
        return cell;
    }
    double rowTop;
    double capHalf;
    std::vector<Cell> cells;
    std::vector<std::size_t> touched;
};

// The thinned bars of an ascending series column by column, from the bar summaries:
// a regular block (see SeriesSummary::syncBars) adds one stem over its extremes and a
// cap in every row its top and bottom ends span, across its x extent; the others are
// split down to points.
void summarisedBars(const QPointF *pts, const QList<double> &upper, const QList<double> &lower,
                    const PlotMapping &map, const QRectF &box, qsizetype from, qsizetype to,
                    const SeriesSummary &summary, BarColumn &column, std::vector<QLineF> &out)
{
    const bool ownLower = lower.size() == upper.size();
    const double colLeft = std::floor(box.left());
    const double rowsPerUnit =
        map.area.height() / (map.ymax * map.yscale - map.ymin * map.yscale) * map.yscale;
    const double regular = 0.999 / rowsPerUnit;
    const auto &levels = summary.barLevels();
    const qsizetype LEAF = SeriesSummary::leafSize();

    // What a bar adds: its stem, the cap at its top, the cap at its bottom.
    enum : unsigned { STEM = 1, TOP = 2, BOTTOM = 4, ALL = 7 };
    auto pointBar = [&](qsizetype i, unsigned parts) {
        const double up = std::fabs(upper[i]);
        const double lo = ownLower ? std::fabs(lower[i]) : up;
        if (!(up > 0 || lo > 0) || !finitePoint(pts[i])) return;
        const double X = map.px(pts[i].x());
        const double top = pixel(map.py(pts[i].y() + up));
        const double bottom = pixel(map.py(pts[i].y() - lo));
        if (!(X >= box.left() && X <= box.right()) || std::isnan(top) || std::isnan(bottom)
            || top > box.bottom() || bottom < box.top())
            return;
        if (parts & STEM)
            column.addStem(X, std::max(top, box.top()), std::min(bottom, box.bottom()));
        if ((parts & TOP) && top >= box.top()) column.addCap(X, top);
        if ((parts & BOTTOM) && bottom <= box.bottom()) column.addCap(X, bottom);
    };
    // A cap in every row from pixel y0 to y1 (y0 <= y1) inside the box, over [x0, x1].
    auto capRows = [&](double y0, double y1, double x0, double x1) {
        y0 = std::max(y0, box.top());
        y1 = std::min(y1, box.bottom());
        if (!(y0 <= y1)) return;
        for (double r = std::floor(y0); r <= std::floor(y1); ++r) {
            const double y = std::clamp(r + 0.5, y0, y1);
            column.addCap(x0, y);
            column.addCap(x1, y);
        }
    };
    // The caps of a block's ends lying from pixel y0 to y1 are settled without their
    // points when the ends step by less than a row (a cap in every row they span), when
    // they all lie in one row, or when every row they span holds a cap already: the
    // points could then only widen caps by less than the column.
    auto settleCaps = [&](bool smooth, double y0, double y1, double x0, double x1) {
        const double t = std::max(y0, box.top());
        const double b = std::min(y1, box.bottom());
        if (!(t <= b)) return true;
        if (smooth || std::floor(t) == std::floor(b)) {
            capRows(y0, y1, x0, x1);
            return true;
        }
        return column.capsInRows(t, b);
    };
    // What of `parts` the bars of points [first, last] with the extremes and bounds of
    // `b` add without their points; returns the parts that still need the points.
    auto settle = [&](const SeriesSummary::BarBlock &b, qsizetype first, qsizetype last,
                      unsigned parts) -> unsigned {
        if (!(b.topHi >= b.bottomLo)) return 0; // no bar shows
        const double top = pixel(map.py(b.topHi));
        const double bottom = pixel(map.py(b.bottomLo));
        if (top > box.bottom() || bottom < box.top()) return 0;
        const double x0 = map.px(pts[first].x());
        const double x1 = map.px(pts[last].x());
        if ((parts & STEM) && b.gap <= regular) {
            // Overlapping stems: one over their extremes.
            column.addStem(x0, std::max(top, box.top()), std::min(bottom, box.bottom()));
            parts &= ~STEM;
        }
        if ((parts & TOP) && settleCaps(b.topHole <= regular, top, pixel(map.py(b.topLo)), x0, x1))
            parts &= ~TOP;
        if ((parts & BOTTOM)
            && settleCaps(b.bottomHole <= regular, pixel(map.py(b.bottomHi)), bottom, x0, x1))
            parts &= ~BOTTOM;
        return parts;
    };
    auto visit = [&](auto &self, std::size_t k, qsizetype j, unsigned parts) -> void {
        const qsizetype first = j * (LEAF << k);
        const qsizetype last = first + (LEAF << k) - 1;
        parts = settle(levels[k][std::size_t(j)], first, last, parts);
        if (!parts) return;
        if (k == 0) {
            for (qsizetype i = first; i <= last; ++i) pointBar(i, parts);
            return;
        }
        self(self, k - 1, 2 * j, parts);
        self(self, k - 1, 2 * j + 1, parts);
    };
    // Points [i0, i1) of one leaf that shares its points with a neighbouring column:
    // their extremes come from one quick pass, their stems overlap where the leaf's do;
    // the holes between their ends are not known.
    auto part = [&](qsizetype i0, qsizetype i1) {
        if (i0 >= i1) return;
        const SeriesSummary::BarBlock &leaf = levels[0][std::size_t(i0 / LEAF)];
        constexpr double INF = std::numeric_limits<double>::infinity();
        SeriesSummary::BarBlock b{INF, -INF, INF, -INF, INF, INF, leaf.gap};
        if (leaf.gap < INF) { // every bar of the leaf shows
            for (qsizetype i = i0; i < i1; ++i) {
                const double y = pts[i].y();
                const double top = y + std::fabs(upper[i]);
                const double bottom = y - std::fabs(ownLower ? lower[i] : upper[i]);
                b.topLo = std::min(b.topLo, top);
                b.topHi = std::max(b.topHi, top);
                b.bottomLo = std::min(b.bottomLo, bottom);
                b.bottomHi = std::max(b.bottomHi, bottom);
            }
        }
        const unsigned parts = leaf.gap < INF ? settle(b, i0, i1 - 1, ALL) : ALL;
        if (parts)
            for (qsizetype i = i0; i < i1; ++i) pointBar(i, parts);
    };

    qsizetype a = from;
    for (qsizetype c = 0; a < to; ++c) {
        const qsizetype e = firstAtOrRightOf(pts, a, to, map, colLeft + double(c + 1));
        if (e == a) continue;
        qsizetype blockLo = (a + LEAF - 1) / LEAF;
        qsizetype blockHi = e / LEAF;
        if (blockLo >= blockHi) {
            // Within one leaf or across the border of two.
            const qsizetype border = std::min(e, (a / LEAF + 1) * LEAF);
            part(a, border);
            part(border, e);
        } else {
            // Whole blocks first: the caps they settle often settle the partial leaves.
            const qsizetype head = blockLo * LEAF;
            const qsizetype tail = blockHi * LEAF;
            for (std::size_t k = 0; blockLo < blockHi; ++k) {
                if (blockLo & 1) visit(visit, k, blockLo++, ALL);
                if (blockHi & 1) visit(visit, k, --blockHi, ALL);
                blockLo >>= 1;
                blockHi >>= 1;
            }
            part(a, head);
            part(tail, e);
        }
        column.flush(out);
        a = e;
    }
}

} // namespace

std::vector<QLineF> errorBarLines(const QList<QPointF> &points, const QList<double> &upper,
                                  const QList<double> &lower, const PlotMapping &map,
                                  double capHalf, qsizetype thinAbove,
                                  const SeriesSummary *summary)
{
    std::vector<QLineF> out;
    errorBarLines(points, upper, lower, map, capHalf, thinAbove, summary, out);
    return out;
}

void errorBarLines(const QList<QPointF> &points, const QList<double> &upper,
                   const QList<double> &lower, const PlotMapping &map, double capHalf,
                   qsizetype thinAbove, const SeriesSummary *summary, std::vector<QLineF> &out)
{
    out.clear();
    if (!map.usable() || upper.size() != points.size()) return;
    const bool ownLower = lower.size() == points.size();
    const double pad = capHalf + 1;
    const QRectF box = map.area.adjusted(-pad, -pad, pad, pad);
    const QPointF *pts = points.constData();
    qsizetype from = 0, to = points.size();
    const bool ascending = summary && summary->size() == points.size() && summary->ascending();
    if (ascending) {
        from = firstAtOrRightOf(pts, 0, to, map, box.left());
        to = std::partition_point(pts + from, pts + to,
                                  [&](const QPointF &p) { return map.px(p.x()) <= box.right(); })
             - pts;
    }
    const bool thin = to - from > thinAbove;

    struct Bar {
        float x, top, bottom;
        bool capTop, capBottom;
    };
    const double colLeft = std::floor(box.left());
    const double rowTop = std::floor(box.top());
    const qsizetype rows = qsizetype(std::ceil(box.bottom()) - rowTop) + 1;
    BarColumn column(rowTop, thin ? rows : 0, capHalf);
    qsizetype current = -1;
    std::vector<Bar> unordered; // thinning bars of a series whose x is not ascending
    auto thinBar = [&](const Bar &bar) {
        column.addStem(bar.x, bar.top, bar.bottom);
        if (bar.capTop) column.addCap(bar.x, bar.top);
        if (bar.capBottom) column.addCap(bar.x, bar.bottom);
    };

    if (thin && ascending && summary->hasBars(upper, lower)) {
        summarisedBars(pts, upper, lower, map, box, from, to, *summary, column, out);
        return;
    }

    for (qsizetype i = from; i < to; ++i) {
        const double up = std::fabs(upper[i]);
        const double lo = ownLower ? std::fabs(lower[i]) : up;
        if (!(up > 0 || lo > 0) || !finitePoint(pts[i])) continue;
        const double X = map.px(pts[i].x());
        const double top = pixel(map.py(pts[i].y() + up));
        const double bottom = pixel(map.py(pts[i].y() - lo));
        if (!(X >= box.left() && X <= box.right()) || std::isnan(top) || std::isnan(bottom)
            || top > box.bottom() || bottom < box.top())
            continue;
        // A stem is vertical: cutting it at the widened area changes nothing visible.
        const double t = std::max(top, box.top());
        const double b = std::min(bottom, box.bottom());
        const bool capTop = top >= box.top();
        const bool capBottom = bottom <= box.bottom();
        if (!thin) {
            out.emplace_back(X, b, X, t);
            if (capTop) out.emplace_back(X - capHalf, top, X + capHalf, top);
            if (capBottom) out.emplace_back(X - capHalf, bottom, X + capHalf, bottom);
            continue;
        }
        const Bar bar{float(X), float(t), float(b), capTop, capBottom};
        if (!ascending) {
            unordered.push_back(bar);
            continue;
        }
        // Ascending x: columns arrive one after the other.
        const qsizetype c = qsizetype(std::floor(X) - colLeft);
        if (c != current) {
            column.flush(out);
            current = c;
        }
        thinBar(bar);
    }
    if (!unordered.empty()) {
        std::sort(unordered.begin(), unordered.end(),
                  [](const Bar &l, const Bar &r) { return std::floor(l.x) < std::floor(r.x); });
        for (const Bar &bar : unordered) {
            const qsizetype c = qsizetype(std::floor(bar.x) - colLeft);
            if (c != current) {
                column.flush(out);
                current = c;
            }
            thinBar(bar);
        }
    }
    column.flush(out);
}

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

bool PlotMapping::usable() const
{
    const double sx = xmax - xmin;
    const double sy = ymax - ymin;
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
    gapIndex.clear();
    data = nullptr;
    count = 0;
    ascendingX = true;
    tooLarge = false;
}

void SeriesSummary::sync(const QList<QPointF> &points)
{
    const QPointF *d = points.constData();
    const qsizetype n = points.size();
    const bool extends = count > 0 && d == data && n >= count && sameBits(d[0], firstSeen)
                         && sameBits(d[count / 2], middleSeen)
                         && sameBits(d[count - 1], lastSeen);
    if (!extends) invalidate();
    if (n >= qsizetype(NONE)) {
        tooLarge = true;
    } else {
        for (qsizetype i = count; i < n; ++i) append(d, i);
    }
    data = d;
    count = n;
    if (n > 0) {
        firstSeen = d[0];
        middleSeen = d[n / 2];
        lastSeen = d[n - 1];
    }
}

void SeriesSummary::append(const QPointF *pts, qsizetype i)
{
    const QPointF &p = pts[i];
    if (!std::isfinite(p.x()) || (i > 0 && p.x() < pts[i - 1].x())) ascendingX = false;
    if (!std::isfinite(p.y())) gapIndex.push_back(std::uint32_t(i));
    if ((i + 1) % LEAF != 0) return;

    Extremes leaf;
    for (qsizetype j = i + 1 - LEAF; j <= i; ++j) {
        if (!std::isfinite(pts[j].y())) continue;
        if (leaf.lo == NONE || pts[j].y() < pts[leaf.lo].y()) leaf.lo = std::uint32_t(j);
        if (leaf.hi == NONE || pts[j].y() > pts[leaf.hi].y()) leaf.hi = std::uint32_t(j);
    }
    if (levels.empty()) levels.emplace_back();
    levels[0].push_back(leaf);
    // Each completed pair of blocks completes one block of the next level.
    for (std::size_t k = 0; levels[k].size() % 2 == 0; ++k) {
        Extremes up = levels[k][levels[k].size() - 2];
        merge(pts, up, levels[k].back());
        if (levels.size() == k + 1) levels.emplace_back();
        levels[k + 1].push_back(up);
    }
}

void SeriesSummary::merge(const QPointF *pts, Extremes &into, const Extremes &other)
{
    if (other.lo != NONE && (into.lo == NONE || pts[other.lo].y() < pts[into.lo].y()))
        into.lo = other.lo;
    if (other.hi != NONE && (into.hi == NONE || pts[other.hi].y() > pts[into.hi].y()))
        into.hi = other.hi;
}

void SeriesSummary::minMax(const QPointF *pts, qsizetype a, qsizetype b, qsizetype &lo,
                           qsizetype &hi) const
{
    Extremes acc;
    auto scan = [&](qsizetype from, qsizetype to) {
        for (qsizetype j = from; j < to; ++j) {
            if (!std::isfinite(pts[j].y())) continue;
            if (acc.lo == NONE || pts[j].y() < pts[acc.lo].y()) acc.lo = std::uint32_t(j);
            if (acc.hi == NONE || pts[j].y() > pts[acc.hi].y()) acc.hi = std::uint32_t(j);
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
            if (blockLo & 1) merge(pts, acc, levels[k][blockLo++]);
            if (blockHi & 1) merge(pts, acc, levels[k][--blockHi]);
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

std::vector<QPointF> reduceDots(const QList<QPointF> &points, const PlotMapping &map,
                                double radius, qsizetype thinAbove,
                                const SeriesSummary *summary)
{
    std::vector<QPointF> out;
    if (!map.usable()) return out;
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
    return out;
}

std::vector<QLineF> errorBarLines(const QList<QPointF> &points, const QList<double> &upper,
                                  const QList<double> &lower, const PlotMapping &map,
                                  double capHalf, qsizetype thinAbove,
                                  const SeriesSummary *summary)
{
    std::vector<QLineF> out;
    if (!map.usable() || upper.size() != points.size()) return out;
    const bool ownLower = lower.size() == points.size();
    const double pad = capHalf + 1;
    const QRectF box = map.area.adjusted(-pad, -pad, pad, pad);
    const QPointF *pts = points.constData();
    qsizetype from = 0, to = points.size();
    if (summary && summary->size() == points.size() && summary->ascending()) {
        from = firstAtOrRightOf(pts, 0, to, map, box.left());
        to = std::partition_point(pts + from, pts + to,
                                  [&](const QPointF &p) { return map.px(p.x()) <= box.right(); })
             - pts;
    }

    struct Bar {
        double x, top, bottom;
        bool capTop, capBottom;
        qsizetype column;
    };
    std::vector<Bar> bars;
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
        Bar bar{X, std::max(top, box.top()), std::min(bottom, box.bottom()), top >= box.top(),
                bottom <= box.bottom(), qsizetype(std::floor(X) - std::floor(box.left()))};
        bars.push_back(bar);
    }

    auto addCap = [&](double x, double y) { out.emplace_back(x - capHalf, y, x + capHalf, y); };
    if (qsizetype(bars.size()) <= thinAbove) {
        out.reserve(bars.size() * 3);
        for (const Bar &b : bars) {
            out.emplace_back(b.x, b.bottom, b.x, b.top);
            if (b.capTop) addCap(b.x, b.top);
            if (b.capBottom) addCap(b.x, b.bottom);
        }
        return out;
    }

    // Thin per pixel column: bucket the bars by column, merge stems that touch within a
    // pixel, keep one cap per pixel row.
    const qsizetype cols = qsizetype(std::ceil(box.right()) - std::floor(box.left())) + 1;
    std::vector<std::size_t> start(std::size_t(cols) + 1, 0);
    for (const Bar &b : bars) ++start[std::size_t(b.column) + 1];
    for (qsizetype c = 0; c < cols; ++c) start[c + 1] += start[c];
    std::vector<Bar> sorted(bars.size());
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (const Bar &b : bars) sorted[fill[std::size_t(b.column)]++] = b;
    }
    struct Cap {
        double row, x, y; // row: quarter pixel rows
        bool operator<(const Cap &o) const { return row < o.row || (row == o.row && x < o.x); }
    };
    std::vector<Cap> caps;
    for (qsizetype c = 0; c < cols; ++c) {
        auto first = sorted.begin() + std::ptrdiff_t(start[c]);
        auto last = sorted.begin() + std::ptrdiff_t(start[c + 1]);
        if (first == last) continue;
        std::sort(first, last, [](const Bar &l, const Bar &r) { return l.top < r.top; });
        Bar stem = *first;
        caps.clear();
        for (auto it = first; it != last; ++it) {
            if (it != first) {
                if (it->top <= stem.bottom + 1) {
                    stem.bottom = std::max(stem.bottom, it->bottom);
                } else {
                    out.emplace_back(stem.x, stem.bottom, stem.x, stem.top);
                    stem = *it;
                }
            }
            if (it->capTop) caps.push_back({std::floor(it->top * 4), it->x, it->top});
            if (it->capBottom) caps.push_back({std::floor(it->bottom * 4), it->x, it->bottom});
        }
        out.emplace_back(stem.x, stem.bottom, stem.x, stem.top);
        // Quarter pixel rows: caps that would tint different rows stay apart; caps of one
        // row become one line over all of them.
        std::sort(caps.begin(), caps.end());
        for (std::size_t k = 0; k < caps.size();) {
            std::size_t e = k;
            while (e + 1 < caps.size() && caps[e + 1].row == caps[k].row) ++e;
            out.emplace_back(caps[k].x - capHalf, caps[k].y, caps[e].x + capHalf, caps[k].y);
            k = e + 1;
        }
    }
    return out;
}

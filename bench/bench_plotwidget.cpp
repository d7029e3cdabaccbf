// Drawing cost of the plot widget against the raw polyline.
//
// One series of 1e4, 1e5, 1e6 and 1e7 points (a noisy walk with single-point spikes,
// ascending x) is drawn into a 1200x800 image in Lines, Points and Lines + Points,
// with and without error bars: the first draw (summaries built from scratch) and the
// redraw after a zoom (median and slowest of several zooms and pans). The baseline is the same
// series drawn as one antialiased polyline through every point, and for the first
// draw a one-pass per-pixel envelope (the chart's frame and axes, then each pixel
// column's lowest and highest value in one pass over the points, drawn as a polyline),
// both in the same run. Goals: the first draw within 1.1x the envelope; every redraw
// after a zoom under 16 ms, median and slowest, at 1e6 and 1e7 points in every mode
// (printed as goal lines at the end). Times are CPU time of the drawing thread, medians
// of 5 first draws (each after the envelope); the zooms reach from half the data down
// to a ten-thousandth of it.
//
// Arguments: optionally the largest and the smallest point count (default 10000000
// and 10000).
#include "charts/plotwidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

const QSize imageSize(1200, 800);

void makeData(qsizetype n, PlotSeries &s)
{
    QRandomGenerator rng(42);
    s.points.clear();
    s.upper.clear();
    s.points.reserve(n);
    s.upper.reserve(n);
    double y = 0;
    for (qsizetype i = 0; i < n; ++i) {
        y += rng.generateDouble() - 0.5;
        const double spike = (i % 100003 == 17) ? 200.0 : 0.0;
        s.points.append(QPointF(double(i), y + spike));
        s.upper.append(0.5 + rng.generateDouble());
    }
    s.summary.invalidate();
}

// CPU time of this thread in milliseconds: on a shared, loaded machine the wall clock
// also counts the time other processes hold the core.
double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double drawMs(const PlotWidget &w, QImage &img)
{
    const double start = cpuMs();
    QPainter p(&img);
    w.doRender(p, QRectF(QPointF(0, 0), imageSize));
    p.end();
    return cpuMs() - start;
}

double rawPolylineMs(const PlotSeries &s, double ymin, double ymax, QImage &img)
{
    const double start = cpuMs();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), Qt::white);
    const QRectF area(60, 30, imageSize.width() - 80, imageSize.height() - 80);
    p.setClipRect(area);
    p.setPen(QPen(s.color, s.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double n = double(s.points.size());
    std::vector<QPointF> mapped;
    mapped.reserve(s.points.size());
    for (const QPointF &q : s.points)
        mapped.emplace_back(area.left() + q.x() / n * area.width(),
                            area.bottom() - (q.y() - ymin) / (ymax - ymin) * area.height());
    p.drawPolyline(mapped.data(), int(mapped.size()));
    p.end();
    return cpuMs() - start;
}

// The baseline of a first draw: the same chart without the series (frame, grid, ticks
// and labels), then one pass over the points that keeps each pixel column's lowest and
// highest y, drawn as one antialiased polyline down and up the columns.
double envelopeMs(const PlotWidget &frame, const PlotSeries &s, double xmin, double xmax,
                  double ymin, double ymax, QImage &img)
{
    const double start = cpuMs();
    QPainter p(&img);
    frame.doRender(p, QRectF(QPointF(0, 0), imageSize));
    const QRectF area(60, 30, imageSize.width() - 80, imageSize.height() - 80);
    const int columns = int(area.width());
    std::vector<double> lo(std::size_t(columns), 1e300), hi(std::size_t(columns), -1e300);
    const double sx = columns / (xmax - xmin);
    for (const QPointF &q : s.points) {
        const int c = int((q.x() - xmin) * sx);
        if (c < 0 || c >= columns) continue;
        lo[std::size_t(c)] = std::min(lo[std::size_t(c)], q.y());
        hi[std::size_t(c)] = std::max(hi[std::size_t(c)], q.y());
    }
    std::vector<QPointF> line;
    line.reserve(2 * std::size_t(columns));
    const double sy = area.height() / (ymax - ymin);
    for (int c = 0; c < columns; ++c) {
        if (lo[std::size_t(c)] > hi[std::size_t(c)]) continue;
        line.emplace_back(area.left() + c + 0.5, area.bottom() - (lo[std::size_t(c)] - ymin) * sy);
        line.emplace_back(area.left() + c + 0.5, area.bottom() - (hi[std::size_t(c)] - ymin) * sy);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(area);
    p.setPen(QPen(s.color, s.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(line.data(), int(line.size()));
    p.end();
    return cpuMs() - start;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qsizetype largest = 10000000;
    if (argc > 1) largest = QByteArray(argv[1]).toLongLong();
    qsizetype smallest = 10000;
    if (argc > 2) smallest = QByteArray(argv[2]).toLongLong();

    QImage img(imageSize, QImage::Format_ARGB32_Premultiplied);
    {
        PlotWidget warmUp; // fonts and glyph caches are loaded outside the timings
        drawMs(warmUp, img);
    }
    std::printf("%-9s %-13s %-5s %10s %10s %12s %12s %12s %9s %9s %9s\n", "points", "mode",
                "bars", "first ms", "zoom ms", "slowest ms", "envelope ms", "raw line ms",
                "first/env", "first/raw", "zoom/raw");
    QList<QByteArray> goalLines;
    for (qsizetype n = smallest; n <= largest; n *= 10) {
        PlotSeries line, dots;
        makeData(n, line);
        double ymin = line.points[0].y(), ymax = ymin;
        for (const QPointF &q : line.points) {
            ymin = std::min(ymin, q.y());
            ymax = std::max(ymax, q.y());
        }
        const double raw = rawPolylineMs(line, ymin, ymax, img);
        PlotWidget frame;
        frame.setXRange(0, double(n));
        frame.setYRange(ymin, ymax);
        // Each first draw is set against an envelope drawn just before it: under a
        // shared machine's load both see the same conditions.
        auto envelope = [&] { return envelopeMs(frame, line, 0, double(n), ymin, ymax, img); };

        struct Case {
            const char *name;
            bool lines, points;
        };
        for (const Case &c : {Case{"Lines", true, false}, Case{"Points", false, true},
                              Case{"LinesPoints", true, true}}) {
            for (bool bars : {false, true}) {
                PlotWidget w;
                w.setXRange(0, double(n));
                w.setYRange(ymin, ymax);
                QList<double> upper = line.upper;
                if (!bars) line.upper.clear();
                if (c.points) {
                    dots.mode = ChartDisplayMode::Points;
                    dots.pointSize = 4;
                    dots.color = Qt::blue;
                    dots.points = line.points;
                    dots.summary.invalidate();
                    if (bars && !c.lines) dots.upper = upper;
                    else dots.upper.clear();
                    w.addSeries(&dots);
                }
                if (c.lines) w.addSeries(&line);
                std::vector<double> envs, firsts;
                for (int k = 0; k < 5; ++k) {
                    line.summary.invalidate();
                    dots.summary.invalidate();
                    envs.push_back(envelope());
                    firsts.push_back(drawMs(w, img));
                }
                const double env = median(envs);
                const double first = median(firsts);

                std::vector<double> zooms;
                auto zoomTo = [&](double width, double start) {
                    w.setXRange(start, start + width);
                    zooms.push_back(drawMs(w, img));
                };
                // Zooms and pans over a tenth to a half of the data, then deeper zooms
                // down to a ten-thousandth of it.
                for (int k = 0; k < 7; ++k) {
                    const double width = double(n) * (0.1 + 0.06 * k);
                    zoomTo(width, (double(n) - width) * (k / 6.0));
                }
                for (int k = 0; k < 6; ++k) {
                    const double width = double(n) * std::pow(10.0, -2.0 - 0.5 * k);
                    zoomTo(width, (double(n) - width) * ((k + 0.5) / 6.0));
                }
                const double zoom = median(zooms);
                const double slowest = *std::max_element(zooms.begin(), zooms.end());
                std::printf(
                    "%-9lld %-13s %-5s %10.2f %10.2f %12.2f %12.2f %12.2f %9.3f %9.3f %9.3f\n",
                    static_cast<long long>(n), c.name, bars ? "yes" : "no", first, zoom, slowest,
                    env, raw, first / env, first / raw, zoom / raw);
                std::fflush(stdout);
                if (n >= 1000000) {
                    const QByteArray what = QByteArray::number(double(n), 'g', 2) + " points, "
                                            + c.name + (bars ? " with error bars" : "");
                    goalLines << "zoom median at " + what + " (goal <= 16 ms): "
                                     + QByteArray::number(zoom, 'f', 2);
                    goalLines << "slowest zoom at " + what + " (goal <= 16 ms): "
                                     + QByteArray::number(slowest, 'f', 2);
                }
                line.upper = upper;
            }
        }
    }
    if (!goalLines.isEmpty()) std::printf("\n");
    for (const QByteArray &line : goalLines) std::printf("%s\n", line.constData());
    return 0;
}

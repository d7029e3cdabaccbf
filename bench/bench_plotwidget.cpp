// Drawing cost of the plot widget against the raw polyline.
//
// One series of 1e4, 1e5, 1e6 and 1e7 points (a noisy walk with single-point spikes,
// ascending x) is drawn into a 1200x800 image in Lines, Points and Lines + Points,
// with and without error bars: the first draw (summaries built from scratch) and the
// redraw after a zoom (median of several zooms and pans). The baseline is the same
// series drawn as one antialiased polyline through every point, in the same run.
// Goals: a redraw after a zoom under 16 ms at 1e7 points in Lines mode; the first
// draw of 1e6 points under 16 ms.
//
// Arguments: optionally the largest point count (default 10000000).
#include "charts/plotwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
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

double drawMs(const PlotWidget &w, QImage &img)
{
    QElapsedTimer t;
    t.start();
    QPainter p(&img);
    w.doRender(p, QRectF(QPointF(0, 0), imageSize));
    p.end();
    return t.nsecsElapsed() / 1e6;
}

double rawPolylineMs(const PlotSeries &s, double ymin, double ymax, QImage &img)
{
    QElapsedTimer t;
    t.start();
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
    return t.nsecsElapsed() / 1e6;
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

    QImage img(imageSize, QImage::Format_ARGB32_Premultiplied);
    {
        PlotWidget warmUp; // fonts and glyph caches are loaded outside the timings
        drawMs(warmUp, img);
    }
    std::printf("%-9s %-13s %-5s %10s %10s %12s %9s %9s\n", "points", "mode", "bars", "first ms",
                "zoom ms", "raw line ms", "first/raw", "zoom/raw");
    for (qsizetype n = 10000; n <= largest; n *= 10) {
        PlotSeries line, dots;
        makeData(n, line);
        double ymin = line.points[0].y(), ymax = ymin;
        for (const QPointF &q : line.points) {
            ymin = std::min(ymin, q.y());
            ymax = std::max(ymax, q.y());
        }
        const double raw = rawPolylineMs(line, ymin, ymax, img);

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
                line.summary.invalidate();
                const double first = drawMs(w, img);

                std::vector<double> zooms;
                for (int k = 0; k < 7; ++k) {
                    // Zooms and pans over a tenth to a half of the data.
                    const double width = double(n) * (0.1 + 0.06 * k);
                    const double start = (double(n) - width) * (k / 6.0);
                    w.setXRange(start, start + width);
                    zooms.push_back(drawMs(w, img));
                }
                const double zoom = median(zooms);
                std::printf("%-9lld %-13s %-5s %10.2f %10.2f %12.2f %9.3f %9.3f\n",
                            static_cast<long long>(n), c.name, bars ? "yes" : "no", first, zoom,
                            raw, first / raw, zoom / raw);
                std::fflush(stdout);
                line.upper = upper;
            }
        }
    }
    return 0;
}

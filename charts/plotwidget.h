// The program's own chart canvas: title, two linear axes with ticks, labels and
// titles, major and minor grid, frame, series as polylines or dots with optional
// error bars, reference-line labels and a legend. No input handling and no signals:
// callers set ranges, titles and series and the widget repaints. Large series cost
// time in proportion to the pixels (see seriesreduction.h).
#pragma once

#include "charts/chartpalette.h"
#include "charts/seriesreduction.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

enum class LegendPos { Off = 0, TopLeft = 1, TopRight = 2, BottomLeft = 3, BottomRight = 4 };
// Where a reference line's label sits along the line: top, middle, bottom of the plot
// area for a vertical line; left, middle, right for a horizontal one.
enum class RefAnchor { TopLeft = 0, Center = 1, BottomRight = 2 };

// One drawable series, owned by its caller; the widget keeps a pointer while it is
// listed. After changing a listed series, call update() on the widget.
struct PlotSeries {
    ChartDisplayMode mode = ChartDisplayMode::Lines; // Lines: polyline; else one dot per point
    // Data coordinates in drawing order. Change them by appending or by assigning a
    // new list; an in-place edit of existing points also calls summary.invalidate().
    QList<QPointF> points;
    QList<double> upper; // bars only when as long as points
    QList<double> lower; // symmetric bars from upper unless as long as points
    // (an in-place edit of either list also calls summary.invalidate())
    QColor errorColor;   // invalid: color
    double errorWidth = 1.5;
    QColor color = Qt::black;
    double lineWidth = 1.0;
    Qt::PenStyle penStyle = Qt::SolidLine;
    double pointSize = 8.0;
    QString name; // legend text; empty: no legend row
    bool visible = true;
    bool isRefLine = false; // labelled, never in the legend
    QString label;
    RefAnchor labelAnchor = RefAnchor::TopLeft;
    // Min/max summaries of points, brought up to date when the series is painted.
    mutable SeriesSummary summary;
};

class PlotWidget : public QWidget
{
public:
    struct Axis {
        double min = 0;
        double max = 1;
        QString title;
        QString labelFormat = QStringLiteral("%g");
        int minorTicks = 4; // minor grid lines per major interval
        bool grid = true;
        bool minorGrid = true;
    };

    explicit PlotWidget(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    void setTitle(const QString &text);
    void setXTitle(const QString &text);
    void setYTitle(const QString &text);
    QString xTitle() const { return xAxis.title; }
    QString yTitle() const { return yAxis.title; }
    // Stored as given; a range whose max is not above its min is drawn as a unit-wide
    // range around its centre.
    void setXRange(double min, double max);
    void setYRange(double min, double max);
    void setXLabelFormat(const QString &format);
    void setGrid(bool major, bool minor);
    void setLegendPos(LegendPos pos);
    // Point size (0 or less: the painter's font), gap to the line in pixels, white box.
    void setRefLabelStyle(double size, double gap, bool boxed);

    bool hasSeries(const PlotSeries *s) const { return series.contains(s); }
    void addSeries(const PlotSeries *s);
    void removeSeries(const PlotSeries *s);
    void clearSeries();

    // Paints the whole chart into `rect` with the painter's font as base font.
    void doRender(QPainter &painter, const QRectF &rect) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Axis xAxis;
    Axis yAxis;
    QString title;
    QList<const PlotSeries *> series;
    LegendPos legendPos = LegendPos::Off;
    double refLabelSize = 0;
    double refLabelGap = 4;
    bool refLabelBoxed = false;
};

// The one viewer of a chart window: a plot widget showing one chart column, with the
// throttled redraw of live data.
#pragma once

#include "charts/chartcolumn.h"

#include <QString>
#include <QWidget>

class ChartViewer : public QWidget
{
    Q_OBJECT

public:
    explicit ChartViewer(QWidget *parent = nullptr);
    ~ChartViewer() override;

    // Shows the column (null: nothing); the plot holds its series while it is shown.
    void setColumn(ChartColumn *column);
    ChartColumn *shownColumn() const { return column; }
    // A live point of the shown column; the plot is refreshed and rezoomed at most once
    // per update interval.
    void addPoint(double x, double y);

    void setXAxisRange(double min, double max);
    void setYAxisRange(double min, double max);
    void setTLabel(const QString &text);
    void setXLabel(const QString &text);
    void setYLabel(const QString &text);
    void setXLabelFormat(const QString &format);
    void setLegendPos(LegendPos pos);
    void setRefLabelStyle(double size, double gap, bool boxed);
    QString getXLabel() const;
    QString getYLabel() const;

    // Acting on the shown column, which must be set.
    void setDisplayStyle(ChartDisplayMode mode, const QColor &color, double width, double pointSize);
    void setSmoothStyle(ChartDisplayMode mode, const QColor &color, double width, double pointSize);
    void setErrorStyle(const QColor &color, double width);
    void setFitCurve(const QList<QPointF> &points, const QString &name);
    void clearFitCurve();
    void addOverlaySeries(const QList<QPointF> &points, const QString &name, const QColor &color,
                          const QList<double> &upper, const QList<double> &lower);
    void setReferenceLines(const QList<RefLine> &lines);
    void updateSmooth();
    void resetZoom();
    DataRect getMinMax() const;
    QString getName() const;

    PlotWidget *plot = nullptr;
    int updateInterval = 500; // milliseconds between throttled refreshes

private:
    ChartColumn *column = nullptr;
};

// The "Chart Style" dialog: display mode, colour, line width and point size of a chart's
// raw and processed series, its error bars, and the window's legend placement.
#pragma once

#include "charts/chartcolumn.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;

class ChartStyleDialog : public QDialog
{
    Q_OBJECT

public:
    ChartStyleDialog(const ChartStyle &style, QWidget *parent);
    // The style as the controls show it.
    ChartStyle style() const;

private:
    struct SeriesRows {
        QComboBox *mode = nullptr;
        QDoubleSpinBox *width = nullptr;
        QDoubleSpinBox *pointSize = nullptr;
    };
    QGroupBox *seriesGroup(const QString &title, const QString &name, SeriesStyle &series,
                           SeriesRows &rows);
    SeriesStyle readSeries(const SeriesStyle &series, const SeriesRows &rows) const;

    ChartStyle chosen; // the colour buttons write their choice into it
    SeriesRows raw;
    SeriesRows smooth;
    QDoubleSpinBox *errorWidth = nullptr;
    QComboBox *placement = nullptr;
};

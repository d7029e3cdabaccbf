// The Charts Settings tab: defaults of the chart windows (title, plotted series, how
// raw and processed data and error bars are drawn, smoothing, grid, window size). It
// only reads the settings; the dialog's accept finds its controls by object name.
#pragma once

#include <QWidget>

class QSettings;

class ChartsTab : public QWidget
{
    Q_OBJECT

public:
    ChartsTab(QSettings *settings, QWidget *parent = nullptr);

private:
    QSettings *settings;
};

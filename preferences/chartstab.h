// The Charts Settings tab: defaults of the chart windows (title, plotted series, how
// raw and processed data and error bars are drawn, smoothing, grid, window size). Its
// controls are built from the declared settings, and the dialog's OK stores them.
#pragma once

#include <QWidget>

class SettingControls;

class ChartsTab : public QWidget
{
    Q_OBJECT

public:
    ChartsTab(SettingControls &controls, QWidget *parent = nullptr);
};

// The vocabulary of chart looks: display modes, the ten-colour palette whose indices
// the settings store, the colours of added series, the configured fallback colours, and
// the widget factories that the chart style dialog and the preferences' chart tab share,
// so both offer the same ranges, steps and items. The widgets come without a parent.
#pragma once

#include <QColor>
#include <QString>

class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QPushButton;
struct IntSetting;

enum class ChartDisplayMode { Lines = 0, Points = 1, LinesPoints = 2 };

struct PaletteEntry {
    const char *name; // UTF-8
    QColor color;
};

constexpr int CHART_PALETTE_SIZE = 10;

// Colour of palette entry `index`; Black outside 0 .. 9.
QColor chartPaletteColor(int index);
// Colour of the k-th series (from 0) added to a chart from another file: five colours
// in turn.
QColor chartOverlayColor(qsizetype k);
// The palette colour whose index `key` of group "charts" stores, `defaultIndex` when
// the key is missing; Black for an index outside the palette.
QColor configuredChartColor(const IntSetting &brush);

// Pen width 0.5 .. 20 in steps of 0.5.
QDoubleSpinBox *makeLineWidthSpin(double value);
// Dot diameter 1 .. 40 in steps of 1.
QDoubleSpinBox *makePointSizeSpin(double value);
// The palette names in order; the item index is the palette index.
QComboBox *makeChartColorCombo(int index);
// "Lines", "Points", "Lines + Points" with the ChartDisplayMode values as item data.
QComboBox *makeChartModeCombo(int index);
// "Raw", "Smooth", "Both"; the item index is the choice.
QComboBox *makePlotChoiceCombo(int index);
// A button showing `color` by name and as its background; a click opens a colour
// dialog titled `title` and stores an accepted choice into `color`, which must outlive
// `dialog` (the connection's context).
QPushButton *makeColorButton(QColor &color, QDialog *dialog, const QString &title);

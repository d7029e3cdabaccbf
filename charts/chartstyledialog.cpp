/*
 * Edits a copy of a ChartStyle. The constructor copies the given style into chosen, builds one
 * group per series plus the error-bar and legend groups, and keeps pointers to the mode, width,
 * point-size and placement widgets. Colour buttons write straight into chosen. The other values
 * stay in their widgets until style() reads them back over a copy of chosen. Widgets get object
 * names such as "rawMode" or "errorColor".
 */
#include "charts/chartstyledialog.h"

#include "charts/chartpalette.h"
#include "core/messages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

template <class Widget> Widget *named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

ChartStyleDialog::ChartStyleDialog(const ChartStyle &style, QWidget *parent)
    : QDialog(parent), chosen(style)
{
    setWindowTitle(QStringLiteral("Chart Style"));
    auto *layout = new QVBoxLayout(this);
    // seriesGroup stores the widget pointers into raw and smooth, which style() reads later.
    // chosen is already set by the initialiser list, so its fields seed the controls.
    layout->addWidget(
        seriesGroup(QStringLiteral("Raw data"), QStringLiteral("raw"), chosen.raw, raw));
    layout->addWidget(seriesGroup(QStringLiteral("Processed data"), QStringLiteral("smooth"),
                                  chosen.smooth, smooth));

    auto *errorGroup = new QGroupBox(QStringLiteral("Error bars"));
    errorGroup->setToolTip(
        QStringLiteral("Applies to the error bars of every series of this chart.\n"
                       "Only imported data can carry error bars."));
    auto *errorForm = new QFormLayout(errorGroup);
    errorWidth = named(makeLineWidthSpin(chosen.errorWidth), QStringLiteral("errorWidth"));
    errorForm->addRow(
        QStringLiteral("Color:"),
        named(makeColorButton(chosen.errorColor, this, QStringLiteral("Series Color")),
              QStringLiteral("errorColor")));
    errorForm->addRow(QStringLiteral("Line width:"), errorWidth);
    layout->addWidget(errorGroup);

    auto *legendGroup = new QGroupBox(QStringLiteral("Legend"));
    auto *legendForm = new QFormLayout(legendGroup);
    placement = named(new QComboBox, QStringLiteral("legend"));
    // Items are listed in display order, not by value: Bottom right carries 4 and Bottom left
    // carries 3, so the selection is always looked up by its data.
    placement->addItem(QStringLiteral("Off"), 0);
    placement->addItem(QStringLiteral("Top left"), 1);
    placement->addItem(QStringLiteral("Top right"), 2);
    placement->addItem(QStringLiteral("Bottom right"), 4);
    placement->addItem(QStringLiteral("Bottom left"), 3);
    // findData gives -1 for a value that has no item, and std::max turns that into item 0, Off.
    placement->setCurrentIndex(std::max(0, placement->findData(int(chosen.legend))));
    legendForm->addRow(QStringLiteral("Placement:"), placement);
    layout->addWidget(legendGroup);

    layout->addWidget(okCancelButtons(this));
}

QGroupBox *ChartStyleDialog::seriesGroup(const QString &title, const QString &name,
                                         SeriesStyle &series, SeriesRows &rows)
{
    auto *group = new QGroupBox(title);
    auto *form = new QFormLayout(group);
    rows.mode = named(makeChartModeCombo(int(series.mode)), name + QStringLiteral("Mode"));
    rows.width = named(makeLineWidthSpin(series.width), name + QStringLiteral("Width"));
    rows.pointSize = named(makePointSizeSpin(series.pointSize), name + QStringLiteral("PointSize"));
    form->addRow(QStringLiteral("Display:"), rows.mode);
    form->addRow(QStringLiteral("Color:"),
                 named(makeColorButton(series.color, this, QStringLiteral("Series Color")),
                       name + QStringLiteral("Color")));
    form->addRow(QStringLiteral("Line width:"), rows.width);
    form->addRow(QStringLiteral("Point size:"), rows.pointSize);
    return group;
}

SeriesStyle ChartStyleDialog::readSeries(const SeriesStyle &series, const SeriesRows &rows) const
{
    // The colour comes from the series in chosen, where its button stored any pick. The mode comes
    // from the item data, not the item index.
    return {ChartDisplayMode(rows.mode->currentData().toInt()), series.color, rows.width->value(),
            rows.pointSize->value()};
}

ChartStyle ChartStyleDialog::style() const
{
    // Starting from chosen keeps errorColor and every field that the dialog has no widget for.
    ChartStyle out = chosen;
    out.raw = readSeries(chosen.raw, raw);
    out.smooth = readSeries(chosen.smooth, smooth);
    out.errorWidth = errorWidth->value();
    out.legend = LegendPos(placement->currentData().toInt());
    return out;
}

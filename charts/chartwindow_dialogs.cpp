// The chart window's settings, its "Chart Style" and "Reference Lines" dialogs and
// adding data from another file.
#include "charts/chartstyledialog.h"
#include "charts/chartviewer.h"
#include "charts/chartwindow.h"
#include "charts/referencelinesdialog.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "plotdata/plotdatadialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace {

// Sets a widget's value with its signals blocked, restoring the previous blocking state.
template<class Widget, class Apply>
void quietly(Widget *widget, Apply apply)
{
    // Restoring the earlier blocking state instead of always unblocking keeps the widget silent
    // when a caller had already blocked its signals.
    const bool was = widget->blockSignals(true);
    apply(widget);
    widget->blockSignals(was);
}

} // namespace

// With a host the title setting is a pattern in which "%f" becomes the file name, so "%f thermo"
// for "run.log" gives "run.log thermo". Without a host (plots and result windows) the title is the
// file name without its folder.
void ChartWindow::applyChartSettings()
{
    QSettings settings;
    settings.beginGroup(Keys::GROUP_CHARTS);
    if (mainWindow)
        titleEdit->setText(readSetting(settings, Decl::TITLE)
                               .replace(QStringLiteral("%f"), fileName));
    else
        titleEdit->setText(QFileInfo(fileName).fileName());

    // The stored choice doubles as the smoothing selector's index: 0 shows raw only, 1 shows
    // smooth only, and any other value shows both. The spins are set with signals blocked so no
    // redraw runs on half-applied values; syncSmoothControls then applies them once.
    const int choice = readSetting(settings, Decl::SMOOTHCHOICE);
    showSmooth = choice != 0;
    showRaw = choice != 1;
    quietly(smoothCombo, [&](QComboBox *c) { c->setCurrentIndex(choice); });
    quietly(smoothWindowSpin, [&](QSpinBox *s) {
        s->setValue(readSetting(settings, Decl::SMOOTHWINDOW));
    });
    quietly(smoothOrderSpin, [&](QSpinBox *s) {
        // The maximum comes from the window spin set just above, so a stored order larger than the
        // window allows is clamped to that maximum rather than rejected.
        s->setMaximum(maxSmoothOrder(smoothWindowSpin->value()));
        s->setValue(qMin(readSetting(settings, Decl::SMOOTHORDER), s->maximum()));
    });
    syncSmoothControls(true);

    legendPos = LegendPos(readSetting(settings, Decl::LEGEND));
    // Qt reports -1 for a font sized in pixels, so 9 points stands in as the default label size
    // when none is stored.
    double fontSize = font().pointSizeF();
    if (fontSize <= 0) fontSize = 9.0;
    refLabelSize = settingDouble(settings, Keys::REFLABELSIZE, fontSize);
    refLabelGap = readSetting(settings, Decl::REFLABELDIST);
    refLabelBoxed = readSetting(settings, Decl::REFLABELBOX);
    settings.endGroup();
    // The legend and label style reach the viewer only after all settings are read, so the viewer
    // never sees a mix of old and new values.
    viewer->setLegendPos(legendPos);
    viewer->setRefLabelStyle(refLabelSize, refLabelGap, refLabelBoxed);
}

void ChartWindow::changeStyle()
{
    ChartColumn *column = shownColumn();
    if (columns.empty() || !viewer || !column) return;
    // The dialog opens on the shown chart's raw, smooth and error styles together with the
    // window's legend position.
    ChartStyleDialog dialog(columnStyle(*column, legendPos), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const ChartStyle style = dialog.style();

    // The viewer shows the window's shown column.
    const SeriesStyle &raw = style.raw;
    const SeriesStyle &smooth = style.smooth;
    viewer->setDisplayStyle(raw.mode, raw.color, raw.width, raw.pointSize);
    viewer->setSmoothStyle(smooth.mode, smooth.color, smooth.width, smooth.pointSize);
    viewer->setErrorStyle(style.errorColor, style.errorWidth);

    // Only the legend position is saved to the settings; the series styles stay with this viewer.
    legendPos = style.legend;
    viewer->setLegendPos(legendPos);
    QSettings settings;
    settings.beginGroup(Keys::GROUP_CHARTS);
    settings.setValue(Keys::LEGEND, int(legendPos));
    settings.endGroup();
    // Redraws the chart within the current slider window so the new styles show.
    if (!columns.empty()) applySliderWindow();
}

void ChartWindow::referenceLines()
{
    if (columns.empty()) return;
    // The lines themselves live only in refLines, while the label size, gap and box are also saved
    // for later windows.
    ReferenceLinesDialog dialog({refLines, refLabelSize, refLabelGap, refLabelBoxed}, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const ReferenceLines chosen = dialog.referenceLines();

    refLines = chosen.lines;
    refLabelSize = chosen.labelSize;
    refLabelGap = chosen.labelGap;
    refLabelBoxed = chosen.labelBoxed;
    viewer->setRefLabelStyle(refLabelSize, refLabelGap, refLabelBoxed);
    QSettings settings;
    settings.beginGroup(Keys::GROUP_CHARTS);
    settings.setValue(Keys::REFLABELSIZE, refLabelSize);
    settings.setValue(Keys::REFLABELDIST, refLabelGap);
    settings.setValue(Keys::REFLABELBOX, refLabelBoxed);
    settings.endGroup();
    // Only the shown chart receives the new lines.
    if (ChartColumn *column = shownColumn()) setColumnReferenceLines(viewer->plot, *column, refLines);
}

void ChartWindow::addDataFile()
{
    if (columns.empty()) return;
    const QString title = QStringLiteral("Add Data from File");
    const QString path = QFileDialog::getOpenFileName(this, title, QDir::currentPath(), Cfg::FILTER_DATA);
    if (path.isEmpty()) return;
    const PlotChoice choice = askPlotChoice(path, this);
    if (choice.cancelled) return;
    // askPlotChoice tells apart a cancelled choice, a file that could not be read (which has its
    // own error text), and a dialog closed without accepting.
    if (!choice.read) {
        critical(this, title, QStringLiteral("Could not read data from file:"), choice.error);
        return;
    }
    if (!choice.accepted) return;
    const PlotData &data = choice.data;
    const PlotErrors &errors = choice.errors;
    const QList<int> &yColumns = choice.yColumns;
    const int xColumn = choice.xColumn;
    const int count = int(data.columns.size());
    ChartColumn *column = shownColumn();
    if (yColumns.isEmpty() || xColumn < 0 || xColumn >= count || !column || !viewer) return;

    // Overlay colours continue from the overlays the chart already has: with 2 present, the new
    // ones take colours 2, 3 and so on. Any y index outside the table is skipped without taking a
    // colour.
    qsizetype k = columnOverlayCount(*column);
    for (int y : yColumns) {
        if (y < 0 || y >= count) continue;
        QList<QPointF> points;
        QList<double> upper, lower;
        columnSeries(data, errors, xColumn, y, points, upper, lower);
        addColumnOverlay(viewer->plot, *column, points, data.names.value(y), chartOverlayColor(k),
                         upper, lower);
        ++k;
    }
    // The sliders are reset so their range covers the added data as well.
    resetRangeSliders();
}

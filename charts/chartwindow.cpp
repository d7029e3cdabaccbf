/*
 * Shows a set of charts in one window. Each ChartColumn in columns is one y series, the data combo
 * picks which one the single ChartViewer shows, and activeColumn indexes that column. Charts come
 * either live, from thermo rows passed to takeThermoRow and finishRun, or all at once from
 * loadData. The plot and smoothing controls write their choice into every column, and the range
 * sliders narrow the shown column's axes. Because the viewer's plot holds series owned by the
 * columns, resetCharts and the destructor detach it before columns are cleared. Without a host
 * ViewHost, the window gains an x-label edit and an Add Data entry, and hides units, norm, Stop
 * and Quit.
 */
#include "charts/chartwindow.h"
#include "charts/chartdata.h"

#include "charts/chartpalette.h"
#include "charts/chartviewer.h"
#include "core/atomicsavedialogs.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/imageexport.h"
#include "core/layoutmode.h"
#include "core/messages.h"
#include "core/rangeslider.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/shortcutregistry.h"
#include "core/smallwidgets.h"
#include "core/viewchrome.h"
#include "core/viewhost.h"
#include "core/windowplacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {

// The slider works in positions 0 .. 1000 with a tick every 100; updateXRange and updateYRange
// hand these positions to sliderSpan, and resetRangeSliders restores this full span.
RangeSlider *makeRangeSlider(const QString &toolTip)
{
    auto *slider = new RangeSlider(Qt::Horizontal);
    slider->setMinimum(0);
    slider->setMaximum(1000);
    slider->setLowerValue(0);
    slider->setUpperValue(1000);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(100);
    slider->setToolTip(toolTip);
    return slider;
}

QSpinBox *makeSmoothSpin(int min, int max, const QString &toolTip)
{
    auto *spin = new QSpinBox;
    spin->setRange(min, max);
    spin->setToolTip(toolTip);
    // Without keyboard tracking, a typed number is reported once when editing ends rather than
    // once per key, so updateSmooth does not run for every digit.
    spin->setKeyboardTracking(false);
    return spin;
}

} // namespace

ChartWindow::ChartWindow(const QString &fileName, ViewHost *mainWindow, QWidget *parent)
    : QWidget(parent), mainWindow(mainWindow), fileName(fileName)
{
    menuBar = new QMenuBar;
    fileMenu = new QMenu(QStringLiteral("&File"), menuBar);

    auto *controls = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    auto *bottom = new QHBoxLayout;
    for (QBoxLayout *box : {static_cast<QBoxLayout *>(controls), static_cast<QBoxLayout *>(top),
                            static_cast<QBoxLayout *>(bottom)})
        box->setSpacing(6);

    fileMenu->setObjectName(Cfg::VIEW_FILE_MENU);
    // Without a host there are no shared menus to add next to the File menu.
    installViewMenuBar(menuBar, fileMenu, mainWindow ? mainWindow->sharedMenus() : QList<QMenu *>());
    menuBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    buildTopRow(top);
    buildBottomRow(bottom);
    controls->addLayout(top);
    controls->addWidget(new QHline);
    controls->addLayout(bottom);
    controls->addWidget(new QHline);

    populateFileMenu();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addLayout(controls);
    viewer = new ChartViewer(this);
    layout->addWidget(viewer, 1);
    applyChartSettings();

    // The signals are connected only after every widget and the viewer exist, since the handlers
    // reach them.
    connect(titleEdit, &QLineEdit::editingFinished, this, &ChartWindow::updateTLabel);
    connect(yLabelEdit, &QLineEdit::editingFinished, this, &ChartWindow::updateYLabel);
    // The x-label edit exists only in a window without a host.
    if (xLabelEdit)
        connect(xLabelEdit, &QLineEdit::editingFinished, this, &ChartWindow::updateXLabel);
    connect(smoothCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ChartWindow::selectSmooth);
    connect(smoothWindowSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            &ChartWindow::updateSmooth);
    connect(smoothOrderSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            &ChartWindow::updateSmooth);
    connect(columnsCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ChartWindow::changeChart);
    connect(xRangeSlider, &RangeSlider::sliderMoved, this, &ChartWindow::updateXRange);
    connect(yRangeSlider, &RangeSlider::sliderMoved, this, &ChartWindow::updateYRange);

    applyWindowFlags(this);
    // A docked window takes its size from its layout; otherwise the size that closeEvent saved is
    // reused.
    if (!dockedLayout()) resize(storedWindowSize(Decl::CHARTX, Decl::CHARTY));
}

void ChartWindow::buildTopRow(QHBoxLayout *top)
{
    titleEdit = new QLineEdit;
    yLabelEdit = new QLineEdit;
    if (!mainWindow) xLabelEdit = new QLineEdit;
    smoothCombo = makePlotChoiceCombo(0);
    smoothWindowSpin = makeSmoothSpin(SMOOTH_WINDOW_MIN, SMOOTH_WINDOW_MAX,
                                      QStringLiteral("Smoothing Window Size"));
    smoothOrderSpin = makeSmoothSpin(SMOOTH_ORDER_MIN, SMOOTH_ORDER_MAX,
                                     QStringLiteral("Smoothing Order"));
    columnsCombo = new QComboBox;

    top->addWidget(menuBar);
    top->addWidget(new QLabel(QStringLiteral("Title:")));
    // With a host there is no x-label edit, so the title gets twice the stretch of the y-label
    // edit.
    top->addWidget(titleEdit, mainWindow ? 2 : 1);
    if (xLabelEdit) {
        top->addWidget(new QLabel(QStringLiteral("X-Axis:")));
        top->addWidget(xLabelEdit, 1);
    }
    top->addWidget(new QLabel(QStringLiteral("Y-Axis:")));
    top->addWidget(yLabelEdit, 1);
    auto *unitsTitle = new QLabel(QStringLiteral("Units:"));
    unitsLabel = new QLabel(QStringLiteral("[lj]"));
    unitsLabel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *normTitle = new QLabel(QStringLiteral("Norm:"));
    normBox = new QCheckBox;
    normBox->setChecked(false);
    // The norm box only displays the state set through setNorm; the user cannot toggle it.
    normBox->setEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(unitsTitle), static_cast<QWidget *>(unitsLabel),
                       static_cast<QWidget *>(normTitle), static_cast<QWidget *>(normBox)}) {
        top->addWidget(w);
        // Only a hosted window shows units and norm.
        if (!mainWindow) w->hide();
    }
    top->addWidget(new QLabel(QStringLiteral(" Data:")));
    top->addWidget(columnsCombo, 1);
}

void ChartWindow::buildBottomRow(QHBoxLayout *bottom)
{
    xRangeSlider = makeRangeSlider(QStringLiteral("Adjust x-axis data range"));
    yRangeSlider = makeRangeSlider(QStringLiteral("Adjust y-axis data range"));

    auto *styleButton = makeToolButton(QStringLiteral(":/icons/preferences-desktop-personal.svg"),
                                       QStringLiteral("Chart Style..."));
    auto *refButton = makeToolButton(QStringLiteral(":/icons/reference-lines.svg"),
                                     QStringLiteral("Reference Lines..."));
    auto *postButton = makeToolButton(QStringLiteral(":/icons/chart-smooth.svg"),
                                      QStringLiteral("Postprocess..."));
    styleToolButtons(toolButtonSize(styleButton), {styleButton, refButton, postButton});
    connect(styleButton, &QPushButton::clicked, this, &ChartWindow::changeStyle);
    connect(refButton, &QPushButton::clicked, this, &ChartWindow::referenceLines);
    connect(postButton, &QPushButton::clicked, this, &ChartWindow::postProcess);

    bottom->addWidget(styleButton);
    bottom->addWidget(refButton);
    bottom->addWidget(postButton);
    bottom->addWidget(new QLabel(QStringLiteral("X:")));
    bottom->addWidget(xRangeSlider);
    bottom->addWidget(new QLabel(QStringLiteral("Y:")));
    bottom->addWidget(yRangeSlider);
    bottom->addWidget(new QLabel(QStringLiteral("Plot:")));
    bottom->addWidget(smoothCombo);
    bottom->addWidget(new QLabel(QStringLiteral(" Smooth:")));
    bottom->addWidget(smoothWindowSpin);
    bottom->addWidget(smoothOrderSpin);
}

void ChartWindow::populateFileMenu()
{
    addMenuAction(fileMenu, QStringLiteral("&Save Graph As..."),
                  QStringLiteral(":/icons/document-save-as.svg"), this, &ChartWindow::saveAs);
    auto *copyAction = addMenuAction(fileMenu, QStringLiteral("Copy &Graph to Clipboard"),
                                     QStringLiteral(":/icons/edit-copy.svg"), this, &ChartWindow::copy);
    scopeShortcut(this, copyAction, QKeySequence(QKeySequence::Copy));
    addMenuAction(fileMenu, QStringLiteral("&Export data to CSV..."),
                  QStringLiteral(":/icons/csv-file-icon.svg"), this, &ChartWindow::exportCsv);
    addMenuAction(fileMenu, QStringLiteral("Export data to &Gnuplot..."),
                  QStringLiteral(":/icons/txt-file-icon.svg"), this, &ChartWindow::exportDat);
    addMenuAction(fileMenu, QStringLiteral("Export data to &YAML..."),
                  QStringLiteral(":/icons/yaml-file-icon.svg"), this, &ChartWindow::exportYaml);
    fileMenu->addSeparator();
    addMenuAction(fileMenu, QStringLiteral("Chart &Style..."),
                  QStringLiteral(":/icons/preferences-desktop-personal.svg"), this,
                  &ChartWindow::changeStyle);
    addMenuAction(fileMenu, QStringLiteral("&Reference Lines..."),
                  QStringLiteral(":/icons/reference-lines.svg"), this, &ChartWindow::referenceLines);
    addMenuAction(fileMenu, QStringLiteral("&Postprocess..."), QStringLiteral(":/icons/chart-smooth.svg"),
                  this, &ChartWindow::postProcess);
    if (!mainWindow)
        addMenuAction(fileMenu, QStringLiteral("&Add Data from File..."),
                      QStringLiteral(":/icons/application-plot.svg"), this, &ChartWindow::addDataFile);
    fileMenu->addSeparator();
    auto *stopAction = addMenuAction(fileMenu, QStringLiteral("Stop &Run"),
                                     QStringLiteral(":/icons/process-stop.svg"), this,
                                     &ChartWindow::stopRun);
    scopeShortcut(this, stopAction, QKeySequence(Qt::CTRL | Qt::Key_Slash));
    auto *closeAction = addMenuAction(fileMenu, QStringLiteral("&Close"),
                                      QStringLiteral(":/icons/window-close.svg"), this, &QWidget::close);
    scopeShortcut(this, closeAction, QKeySequence(Qt::CTRL | Qt::Key_W));
    auto *quitAction = addMenuAction(fileMenu, QStringLiteral("&Quit"),
                                     QStringLiteral(":/icons/application-exit.svg"), this,
                                     &ChartWindow::quit);
    scopeShortcut(this, quitAction, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Without a host, Stop and Quit stay in the menu but hidden; stopRun then does nothing, and
    // quit would only close the window.
    if (!mainWindow) {
        stopAction->setVisible(false);
        quitAction->setVisible(false);
    }
}

ChartWindow::~ChartWindow()
{
    // Closing a shown window moves the focus out of an edit, whose editingFinished
    // would reach this half-destroyed window.
    for (QWidget *child : findChildren<QWidget *>()) child->blockSignals(true);
    // The plot refers to the columns' series: let go of them before the columns go.
    viewer->setColumn(nullptr);
    columns.clear();
}

// ---- run hand-off ----------------------------------------------------------------------

void ChartWindow::reset(const QString &newFileName)
{
    // A new run keeps the window but drops its charts, row gaps and reference lines. The title and
    // x-label text stay as typed.
    fileName = newFileName;
    resetCharts();
    refLines.clear();
    applyChartSettings();
    yLabelEdit->clear();
}

void ChartWindow::setUnits(const QString &units)
{
    unitsLabel->setText(units);
}

void ChartWindow::setNorm(bool norm)
{
    normBox->setChecked(norm);
}

QString ChartWindow::unitsText() const
{
    return unitsLabel->text();
}

bool ChartWindow::normChecked() const
{
    return normBox->isChecked();
}

void ChartWindow::setRangeEnabled(bool enabled)
{
    xRangeSlider->setEnabled(enabled);
    yRangeSlider->setEnabled(enabled);
    smoothCombo->setEnabled(enabled);
    // The smoothing spins follow the same switch, but they also depend on the plot choice and on
    // whether a fit curve is shown.
    syncSmoothControls(enabled);
}

QStringList ChartWindow::chartNames() const
{
    QStringList names;
    names.reserve(columnsCombo->count());
    // The names come from the combo, which holds one item per column in column order.
    for (int j = 0; j < columnsCombo->count(); ++j) names << columnsCombo->itemText(j);
    return names;
}

void ChartWindow::takeThermoRow(qint64 step, const QStringList &keywords, const QList<double> &values)
{
    // The present charts are kept only if chartsFitThermo accepts the row against their names and
    // last step; otherwise they are rebuilt from this row's keywords. A window with no charts
    // needs no test.
    if (!columns.empty() && !chartsFitThermo(chartNames(), getStep(), step, keywords)) resetCharts();
    addThermoRow(step, keywords, values);
}

void ChartWindow::finishRun(qint64 step, const QStringList &keywords, const QList<double> &values)
{
    // No fit test here: after the last row an input may have moved the engine's step
    // (clear, reset_timestep) without a new row, and the run's charts must stay.
    addThermoRow(step, keywords, values);
    resetZoom();
    setRangeEnabled(true);
}

void ChartWindow::addThermoRow(qint64 step, const QStringList &keywords, const QList<double> &values)
{
    // Charts are made from the first row only, and each takes its keyword's position as id. With
    // keywords Step, Temp, Press, the charts are Temp with id 1 and Press with id 2.
    if (columns.empty())
        for (int i = 0; i < keywords.size(); ++i)
            if (keywords[i] != QLatin1String("Step")) addChart(keywords[i], i);
    // The step column has no chart; addData passes it by, and a step that is not
    // after a chart's last point.
    for (int i = 0; i < values.size(); ++i) addData(step, values[i], i);
}

void ChartWindow::noteMissingRows(const ThermoGap &gap)
{
    rowGaps << gap;
}

QList<ThermoGap> ChartWindow::missingRows() const
{
    return rowGaps;
}

qint64 ChartWindow::getStep() const
{
    // Returns -1 when there are no charts; otherwise the last step of the first column.
    return columns.empty() ? -1 : columnLastStep(*columns.front());
}

void ChartWindow::resetCharts()
{
    // The plot lets go of its series, and the viewer of its column, before the columns that own
    // them are destroyed.
    viewer->plot->clearSeries();
    viewer->setColumn(nullptr);
    columns.clear();
    rowGaps.clear();
    {
        // Blocked so that clearing the combo does not call changeChart while the charts are being
        // dropped.
        const QSignalBlocker block(columnsCombo);
        columnsCombo->clear();
    }
    // -1 means no shown column until addChart or loadData sets one.
    activeColumn = -1;
}

void ChartWindow::addChart(const QString &name, int id)
{
    // A new column starts with the configured style defaults before any data arrive.
    auto column = std::make_unique<ChartColumn>(id, name);
    applyColumnStyleDefaults(*column);
    columns.push_back(std::move(column));
    columnsCombo->addItem(name, id);
    columnsCombo->show();

    // The first chart becomes the shown one and sets the y label; later charts are only listed in
    // the combo.
    if (columns.size() == 1) {
        activeColumn = 0;
        yLabelEdit->setText(name);
        if (viewer->shownColumn() != columns.front().get()) viewer->setColumn(columns.front().get());
    }
    if (titleEdit && !columns.empty()) viewer->setTLabel(titleEdit->text());

    const int choice = smoothCombo->currentIndex();
    // Plot choices are 0 Raw, 1 Smooth and 2 Both. showRaw is false only for 1, and showSmooth is
    // false only for 0.
    showRaw = choice != 1;
    showSmooth = choice != 0;
    syncSmoothControls(true);
    updateSmooth();
    // Reapplies the current slider positions to the new data extent.
    applySliderWindow();
}

ChartColumn *ChartWindow::columnById(int id) const
{
    // Ids are unique (thermo column indexes, or ordinals of data columns). Live charts
    // are made in thermo column order with ids 1, 2, ... after "Step": try the matching
    // place first, so that a row costs O(1) per chart.
    for (int guess : {id - 1, id})
        if (guess >= 0 && guess < int(columns.size()) && columns[std::size_t(guess)]->id == id)
            return columns[std::size_t(guess)].get();
    // Falls back to a full scan when neither guess matches. No chart has the id of the Step
    // keyword's position, so its value ends here with nullptr.
    for (const auto &column : columns)
        if (column->id == id) return column.get();
    return nullptr;
}

void ChartWindow::addData(qint64 step, double value, int id)
{
    ChartColumn *column = columnById(id);
    if (!column) return;
    // The shown column goes through the viewer, whose throttle decides when to redraw; the other
    // columns only store the point.
    if (column == shownColumn()) {
        viewer->addPoint(double(step), value);
        return;
    }
    appendLivePoint(*column, double(step), value);
}

ChartColumn *ChartWindow::shownColumn() const
{
    // Guards against the -1 left by resetCharts and against any index past the columns.
    if (activeColumn < 0 || activeColumn >= int(columns.size())) return nullptr;
    return columns[std::size_t(activeColumn)].get();
}

void ChartWindow::resetZoom()
{
    if (ChartColumn *column = shownColumn()) resetColumnZoom(viewer->plot, *column);
}

int ChartWindow::activeIndex() const
{
    if (columns.empty()) return -1;
    // Maps the combo's item data (the column id) back to a position; an unmatched id yields 0, the
    // first column.
    const int id = columnsCombo->currentData().toInt();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->id == id) return int(i);
    return 0;
}

ChartViewer *ChartWindow::currentChart() const
{
    // The single viewer stands for the current chart once any chart exists.
    return columns.empty() ? nullptr : viewer;
}

void ChartWindow::setProcessedLabel(const QString &label)
{
    if (ChartColumn *column = shownColumn()) column->processedLabel = label;
    // Item 1 of the plot choice is the processed series, shown under this label.
    smoothCombo->setItemText(1, label);
}

void ChartWindow::presentResultWindow(ChartWindow *window, const QString &title)
{
    // Qt deletes the result window once it is closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    setViewChrome(window);
    // A receiver of resultWindowCreated takes over placing the window; with none connected, it
    // opens as a free window.
    if (isSignalConnected(QMetaMethod::fromSignal(&ChartWindow::resultWindowCreated)))
        emit resultWindowCreated(window, title);
    else
        window->show();
}

void ChartWindow::changeChart(int)
{
    // The combo's item data is the column id, not its position; an id that no column has falls
    // back to position 0.
    const int id = columnsCombo->currentData().toInt();
    int index = -1;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->id == id) {
            index = int(i);
            break;
        }
    if (index < 0 && !columns.empty()) index = 0;
    activeColumn = index;
    if (ChartColumn *column = shownColumn()) {
        viewer->setColumn(column);
        // Reference lines belong to the window, so each newly shown column gets them again. The
        // column's own y label and processed label replace the controls' text.
        setColumnReferenceLines(viewer->plot, *column, refLines);
        yLabelEdit->setText(column->label);
        smoothCombo->setItemText(1, column->processedLabel);
    }
    syncSmoothControls(true);
    // The sliders go back to their full span, matching the zoom that setColumn reset.
    resetRangeSliders();
}

// ---- smoothing, titles and ranges ---------------------------------------------------------

void ChartWindow::selectSmooth(int)
{
    // Uses the same mapping as addChart: index 2, Both, sets both flags.
    const int index = smoothCombo->currentIndex();
    showRaw = index != 1;
    showSmooth = index != 0;
    syncSmoothControls(true);
    updateSmooth();
    // The ranges are reapplied only when a chart exists to take them.
    if (!columns.empty()) applySliderWindow();
}

void ChartWindow::limitSmoothOrder()
{
    // The spin clamps its value to the new maximum and reports the change itself.
    smoothOrderSpin->setMaximum(maxSmoothOrder(smoothWindowSpin->value()));
}

void ChartWindow::updateSmooth()
{
    // The order is limited first, so the value read below is already clamped to what the current
    // window allows.
    limitSmoothOrder();
    const int window = smoothWindowSpin->value();
    const int order = smoothOrderSpin->value();
    if (columns.empty()) return;
    // Every column takes the visibility and smoothing settings, so switching charts keeps them;
    // only the shown column is redrawn.
    for (const auto &column : columns) {
        hideColumnSeries(*column, !showRaw, !showSmooth);
        column->showRaw = showRaw;
        column->showSmooth = showSmooth;
        column->smoothWindow = window;
        column->smoothOrder = order;
    }
    if (ChartColumn *column = shownColumn()) refreshColumn(viewer->plot, *column);
}

void ChartWindow::syncSmoothControls(bool on)
{
    const ChartColumn *column = shownColumn();
    const bool fitShown = column && columnFitShown(*column);
    // The spins are enabled only when enabling is allowed, the smoothed series is shown, and the
    // shown column has no fit curve.
    const bool enabled = on && showSmooth && !fitShown;
    smoothWindowSpin->setEnabled(enabled);
    smoothOrderSpin->setEnabled(enabled);
}

void ChartWindow::updateTLabel()
{
    if (!columns.empty()) viewer->setTLabel(titleEdit->text());
}

void ChartWindow::updateXLabel()
{
    if (xLabelEdit && !columns.empty()) viewer->setXLabel(xLabelEdit->text());
}

void ChartWindow::updateYLabel()
{
    ChartColumn *column = shownColumn();
    if (!column) return;
    const QString text = yLabelEdit->text();
    // The label is kept in the column so that changeChart can restore it when the chart is shown
    // again.
    setColumnLabel(*column, text);
    viewer->setYLabel(text);
    viewer->plot->update();
}

void ChartWindow::updateXRange(int lower, int upper)
{
    const ChartColumn *column = shownColumn();
    if (!column) return;
    const DataRect r = columnMinMax(*column);
    // sliderSpan turns the slider positions, out of 0 .. 1000, into x limits from the column's
    // left-to-right extent.
    const auto [from, to] = sliderSpan(r.left(), r.right(), lower, upper);
    viewer->setXAxisRange(from, to);
}

void ChartWindow::updateYRange(int lower, int upper)
{
    const ChartColumn *column = shownColumn();
    if (!column) return;
    const DataRect r = columnMinMax(*column);
    // Does the same for y, using the extent from bottom to top.
    const auto [from, to] = sliderSpan(r.bottom(), r.top(), lower, upper);
    viewer->setYAxisRange(from, to);
}

void ChartWindow::applySliderWindow()
{
    if (columns.empty()) return;
    // Pushes the current slider positions through to the axes after the data or visibility change.
    updateXRange(xRangeSlider->lowerValue(), xRangeSlider->upperValue());
    updateYRange(yRangeSlider->lowerValue(), yRangeSlider->upperValue());
}

void ChartWindow::resetRangeSliders()
{
    for (RangeSlider *slider : {xRangeSlider, yRangeSlider}) {
        slider->setLowerValue(0);
        slider->setUpperValue(1000);
        // update() repaints the slider with its handles at both ends.
        slider->update();
    }
}

void ChartWindow::installCustomCurve(ChartViewer *target, const QList<QPointF> &points,
                                     const QString &curveName, const QString &processedLabel)
{
    // The curve goes to target, while the label is stored on this window's shown column and in its
    // plot choice.
    target->setFitCurve(points, curveName);
    if (ChartColumn *column = shownColumn()) column->processedLabel = processedLabel;
    smoothCombo->setItemText(1, processedLabel);
    resetRangeSliders();
    // Index 2, Both, shows the raw data together with the curve; changing the index runs
    // selectSmooth.
    smoothCombo->setCurrentIndex(2);
}

// ---- imported data --------------------------------------------------------------------------

void ChartWindow::loadData(const PlotData &data, int xColumn, const QList<int> &yColumns,
                           const PlotErrors &errors)
{
    // Starts from empty, so a rejected table leaves an empty window.
    resetCharts();
    const int count = int(data.columns.size());
    // Needs a non-empty first column, at least one y column and an x column in range; otherwise
    // nothing is charted.
    if (count == 0 || data.columns.front().empty() || yColumns.isEmpty() || xColumn < 0
        || xColumn >= count)
        return;

    int k = 0;
    for (int y : yColumns) {
        // An out-of-range y column is skipped without using an id, so ids stay 0, 1, 2, ... in
        // chart order, as columnById's guess expects.
        if (y < 0 || y >= count) continue;
        // QList::value gives an empty name when the entry is missing.
        addChart(data.names.value(y), k);
        QList<QPointF> points;
        QList<double> upper, lower;
        columnSeries(data, errors, xColumn, y, points, upper, lower);
        setColumnPoints(*columns.back(), points, upper, lower);
        ++k;
    }

    const QString xName = data.names.value(xColumn);
    viewer->setXLabel(xName);
    // Imported x values may be fractional, unlike live steps, which the constructor formats with
    // %d.
    viewer->setXLabelFormat(QStringLiteral("%.6g"));
    if (!columns.empty()) {
        // Keeps a valid index even if addChart left none.
        if (activeColumn < 0) activeColumn = 0;
        viewer->setColumn(columns[std::size_t(activeColumn)].get());
    }
    if (xLabelEdit) xLabelEdit->setText(xName);
    xRangeSlider->setEnabled(true);
    yRangeSlider->setEnabled(true);
    smoothCombo->setEnabled(true);
    syncSmoothControls(true);
    resetZoom();
}

// ---- host commands --------------------------------------------------------------------------

void ChartWindow::quit()
{
    // Without a host, Quit only closes this window.
    if (mainWindow)
        mainWindow->quit();
    else
        close();
}

void ChartWindow::stopRun()
{
    if (mainWindow) mainWindow->stopRun();
}

void ChartWindow::closeEvent(QCloseEvent *event)
{
    // The size is remembered only for a normal, undocked window, and the constructor restores it
    // next time.
    if (!isMaximized() && !dockedLayout()) {
        QSettings settings;
        settings.setValue(Keys::CHARTX, width());
        settings.setValue(Keys::CHARTY, height());
    }
    QWidget::closeEvent(event);
}

// ---- export ----------------------------------------------------------------------------------

void ChartWindow::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && !columns.empty()) {
        const QImage image = viewer->grab().toImage();
        if (!image.isNull()) {
            clipboard->setImage(image, QClipboard::Clipboard);
            // On systems with a selection clipboard, the image goes there too.
            if (clipboard->supportsSelection()) clipboard->setImage(image, QClipboard::Selection);
            return;
        }
    }
    // Reached when there are no charts, no clipboard, or the grab gives an empty image.
    std::fputs("Copy graph to clipboard currently not available\n", stderr);
}

void ChartWindow::saveAs()
{
    if (columns.empty()) return;
    // The default name joins the file's stem, the current chart's name and .png; for example, a
    // stem "melt" and a chart "Temp" give melt.Temp.png.
    const QString name = defaultFileStem(fileName) + "." + columnsCombo->currentText() + ".png";
    QImage image = viewer->grab().toImage();
    exportImage(this, &image, QStringLiteral("ChartWindow"), name);
}

PlotData ChartWindow::chartsToPlotData() const
{
    // Every chart is exported, not just the shown one, as the columns of one table.
    std::vector<ChartExportColumn> charts;
    charts.reserve(columns.size());
    for (const auto &column : columns) charts.push_back(columnExport(*column));
    return chartExportTable(charts);
}

void ChartWindow::writeExport(const QString &title, const QString &defaultName,
                              const QString &filter, const QString &suffix, const QString &text)
{
    // The dialog starts in the process's current directory; an empty result means the user
    // cancelled.
    const QString chosen = QFileDialog::getSaveFileName(this, title, QDir::current().filePath(defaultName), filter);
    if (chosen.isEmpty()) return;
    // Written as a whole or not at all; a failure is reported and an old file stays.
    const QString path = ensureFileSuffix(chosen, suffix);
    // Missing rows are reported only once the file is saved, and only if any gap was noted.
    if (saveFileAtomically(this, title, path, text.toUtf8()) && !rowGaps.isEmpty())
        warnMissingRows(title, path);
}

void ChartWindow::warnMissingRows(const QString &title, const QString &path)
{
    // Hundreds of gaps would make a box taller than the screen: the first ones stand
    // for them, with the count of the rest.
    constexpr qsizetype LISTED = 10;
    QStringList listed;
    for (qsizetype i = 0; i < std::min(rowGaps.size(), LISTED); ++i)
        listed << thermoGapText(rowGaps[i]);
    // With 13 gaps, the box lists 10 and then "and 3 more gaps".
    if (rowGaps.size() > LISTED) listed << QString("and %1 more gaps").arg(rowGaps.size() - LISTED);
    warning(this, title,
            QString("The data written to %1 miss thermo rows:").arg(QDir::toNativeSeparators(path)),
            listed.join("<br>")
                + "<br><br>VARNOK printed them faster than they could be taken; the file holds the "
                  "rows the charts have, without those.");
}

void ChartWindow::exportDat()
{
    // No file dialog opens when there is nothing to export; the same holds for CSV and YAML.
    if (columns.empty()) return;
    writeExport(QStringLiteral("Save Chart as Gnuplot data"), defaultFileStem(fileName) + ".dat",
                Cfg::FILTER_GNUPLOT, QStringLiteral("dat"), writePlotDat(chartsToPlotData(), fileName, EXPORT_EXACT_COLUMNS));
}

void ChartWindow::exportCsv()
{
    if (columns.empty()) return;
    writeExport(QStringLiteral("Save Chart as CSV data"), defaultFileStem(fileName) + ".csv",
                Cfg::FILTER_CSV, QStringLiteral("csv"), writePlotCsv(chartsToPlotData(), EXPORT_EXACT_COLUMNS));
}

void ChartWindow::exportYaml()
{
    if (columns.empty()) return;
    writeExport(QStringLiteral("Save Chart as YAML data"), defaultFileStem(fileName) + ".yaml",
                Cfg::FILTER_YAML, QStringLiteral("yaml"), writePlotYaml(chartsToPlotData(), EXPORT_EXACT_COLUMNS));
}

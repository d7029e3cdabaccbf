// The chart window's Postprocess command: the dialog, the working data and the hand-over
// to the operations, whose outcomes (charts/postprocess.h) are computed off the GUI
// thread and then drawn into the chart, reported, or opened as result windows.
#include "charts/chartviewer.h"
#include "charts/chartwindow.h"
#include "charts/eosdialogs.h"
#include "charts/postprocess.h"
#include "charts/postprocessdialog.h"
#include "core/backgroundjob.h"

#include "core/messages.h"

#include <QComboBox>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace {

// Title of the command's message boxes.
const QString POSTPROCESS = QStringLiteral("Postprocess");
const QString WORKING = QStringLiteral("Postprocessing the chart data...");

} // namespace

// One Postprocess command from the accepted dialog on: the chart it started on, the
// points it was given, and the stages that turn the choice into a curve in the chart,
// a result window or a message. The window may close while a job runs off the GUI
// thread, so every stage after one looks at `window` first.
class ChartWindow::PostProcessCommand
{
public:
    // The chart name is read once here, so jobs and result windows keep it even if the viewer
    // changes later.
    PostProcessCommand(ChartWindow *window, ChartColumn *column, ColumnPoints taken)
        : window(window), column(column), taken(std::move(taken)),
          chartName(window->viewer->getName())
    {}

    void run(const PostProcessChoice &choice);

private:
    bool stillShown() const;
    void restore();
    void overlay(int index);
    void autocorrelation(const WorkingData &data, int maxLag);
    void transform(const WorkingData &data, const PostProcessChoice &choice);
    void equationOfState(const WorkingData &data, double xLo, double xHi);
    void fitCurve(const WorkingData &data, const PostProcessChoice &choice, double xLo, double xHi);
    void applyCurve(const CurveOutcome &outcome);
    void openResult(const TransformOutcome &outcome);

    // QPointer becomes null when the window is deleted; the column pointer is only compared until
    // stillShown has found it among the window's columns.
    QPointer<ChartWindow> window;
    ChartColumn *column;
    const ColumnPoints taken;
    const QString chartName;
};

// The chart the command started on, still on display with the points it was given;
// a chart that replaced it (a new run's columns) is left alone.
bool ChartWindow::PostProcessCommand::stillShown() const
{
    // A later stage goes on only if three things hold: the window still exists, its viewer still
    // shows this column, and the column is still one of the window's columns.
    if (!window || window->viewer->shownColumn() != column) return false;
    const auto &columns = window->columns;
    if (std::none_of(columns.begin(), columns.end(),
                     [this](const std::unique_ptr<ChartColumn> &c) { return c.get() == column; }))
        return false;
    // The check finally asks columnStartsWith whether the column's data still begins with the
    // taken points.
    return columnStartsWith(*column, taken.points);
}

void ChartWindow::PostProcessCommand::run(const PostProcessChoice &choice)
{
    if (!stillShown()) return;
    // Restore and overlay need no range. Autocorrelation uses all the taken points and ignores the
    // chosen x range.
    if (choice.op == PostProcessOp::Restore) return restore();
    WorkingData data =
        workingData(taken.points, taken.upper, taken.lower, int(taken.points.size()));
    if (choice.op == PostProcessOp::Overlay) return overlay(choice.overlayIndex);
    if (choice.op == PostProcessOp::Autocorrelation) return autocorrelation(data, choice.parameter);

    bool tooFew = false;
    // When fewer than 2 points fall in the range, the full data is used instead, as the warning
    // says.
    data = restrictToRange(data, choice.rangeFrom, choice.rangeTo, choice.rangeDecimals, &tooFew);
    if (tooFew)
        warning(
            window, POSTPROCESS,
            QStringLiteral("Fewer than 2 data points in the selected x-range; using full data."));
    // Checked again because the warning's modal loop lets a run replace the chart meanwhile.
    if (!stillShown()) return;
    if (choice.op == PostProcessOp::Fourier || choice.op == PostProcessOp::StructureFactor)
        return transform(data, choice);

    // The data has at least 2 points here: postProcess demands 2, and a range with fewer falls
    // back to the full data. So both iterators can be dereferenced.
    const auto [xLoIt, xHiIt] = std::minmax_element(data.x.begin(), data.x.end());
    if (choice.op == PostProcessOp::BirchMurnaghan) return equationOfState(data, *xLoIt, *xHiIt);
    fitCurve(data, choice, *xLoIt, *xHiIt);
}

void ChartWindow::PostProcessCommand::restore()
{
    // Removes the fit curve and puts the label, sliders and smoothing selector back to their plain
    // state. Smoothing index 0 means raw only.
    clearColumnFitCurve(window->viewer->plot, *column);
    window->setProcessedLabel(QStringLiteral("Smooth"));
    window->resetRangeSliders();
    window->selectSmooth(0);
}

void ChartWindow::PostProcessCommand::overlay(int index)
{
    // The index comes from otherCharts, which holds indices into columns. A chart without raw data
    // passes null to overlayOutcome.
    if (index < 0 || index >= int(window->columns.size())) return;
    const ChartColumn &other = *window->columns[std::size_t(index)];
    applyCurve(overlayOutcome(other.raw ? &other.raw->points : nullptr,
                              window->columnsCombo->itemText(index)));
}

void ChartWindow::PostProcessCommand::autocorrelation(const WorkingData &data, int maxLag)
{
    // The job captures copies of the values and the name, so the thread never touches the window.
    // An empty outcome ends the command without a message.
    const auto outcome = runOffGuiThread<TransformOutcome>(
        window, WORKING, [y = data.y, maxLag, name = chartName]() {
            return autocorrelationOutcome(y, maxLag, name);
        });
    // Result windows hold their own copy of the data, so only the window's survival matters here,
    // not whether the chart is still shown.
    if (outcome && window) openResult(*outcome);
}

void ChartWindow::PostProcessCommand::transform(const WorkingData &data,
                                                const PostProcessChoice &choice)
{
    const auto outcome =
        runOffGuiThread<TransformOutcome>(window, WORKING, [data, choice, name = chartName]() {
            // Fourier and structure factor share the k range, the point count and the window; only
            // the structure factor takes the density.
            if (choice.op == PostProcessOp::Fourier)
                return fourierOutcome(data.x, data.y, choice.kFrom, choice.kTo, choice.points,
                                      choice.kind, choice.window, name);
            return structureFactorOutcome(data.x, data.y, choice.density, choice.kFrom, choice.kTo,
                                          choice.points, choice.window, name);
        });
    if (outcome && window) openResult(*outcome);
}

void ChartWindow::PostProcessCommand::equationOfState(const WorkingData &data, double xLo,
                                                      double xHi)
{
    ChartViewer *viewer = window->viewer;
    PlotWidget *plot = viewer->plot;
    EosSetup setup;
    setup.xTitle = plot->xTitle();
    // An empty y-axis title falls back to the chart's name.
    setup.yTitle = plot->yTitle().isEmpty() ? chartName : plot->yTitle();
    int atoms = 0;
    {
        EosAtomsDialog dialog(setup, window);
        if (dialog.exec() == QDialog::Accepted) atoms = dialog.setup().atoms;
    }
    // An atom count below 1 covers a cancelled dialog. The dialog is scoped so it is destroyed
    // before the job starts.
    if (atoms < 1 || !stillShown()) return;
    const auto outcome = runOffGuiThread<EosOutcome>(window, WORKING, [data, xLo, xHi, atoms]() {
        return birchMurnaghanOutcome(data, xLo, xHi, atoms);
    });
    if (!outcome || !stillShown()) return;
    if (!outcome->ok) {
        warning(window, POSTPROCESS, outcome->message);
        return;
    }
    window->installCustomCurve(viewer, outcome->points, QStringLiteral("EOS fit"),
                               QStringLiteral("EOS fit"));
    // The raw data is switched to points in the column's own colour, width and size, so the fitted
    // line stays distinct from it.
    viewer->setDisplayStyle(ChartDisplayMode::Points, column->rawColor, column->rawWidth,
                            column->rawPointSize);
    // Deleted with the window should it close while the result is shown.
    auto *result = new EosResultDialog(eosReportRows(*outcome, atoms), window);
    // Because it is parented to the window and deletes itself on close, the report does not
    // outlive either.
    result->setAttribute(Qt::WA_DeleteOnClose);
    result->exec();
}

void ChartWindow::PostProcessCommand::fitCurve(const WorkingData &data,
                                               const PostProcessChoice &choice, double xLo,
                                               double xHi)
{
    const auto outcome = runOffGuiThread<CurveOutcome>(window, WORKING, [data, choice, xLo, xHi]() {
        switch (choice.op) {
        case PostProcessOp::Polynomial: return polynomialOutcome(data, choice.parameter, xLo, xHi);
        case PostProcessOp::CustomFit:
            return customFitOutcome(choice.expression, choice.parameters, choice.label, data, xLo,
                                    xHi);
        case PostProcessOp::MaxwellBoltzmann:
            return maxwellBoltzmannOutcome(data, choice.parameter, choice.weighting);
        // Any other operation plots the expression over the data's x span without fitting the
        // data.
        default: return customFunctionOutcome(choice.expression, xLo, xHi);
        }
    });
    if (outcome && stillShown()) applyCurve(*outcome);
}

void ChartWindow::PostProcessCommand::applyCurve(const CurveOutcome &outcome)
{
    if (!outcome.ok) {
        // A failed outcome is reported under the outcome's own title, not under POSTPROCESS.
        warning(window, outcome.title, outcome.message);
        return;
    }
    window->installCustomCurve(window->viewer, outcome.points, outcome.curveName,
                               outcome.processedLabel);
    // A non-empty message on success is shown as information after the curve is drawn.
    if (!outcome.message.isEmpty()) information(window, outcome.title, outcome.message);
}

void ChartWindow::PostProcessCommand::openResult(const TransformOutcome &outcome)
{
    if (!outcome.ok) {
        warning(window, POSTPROCESS, outcome.message);
        return;
    }
    // The result window has no host and no parent, and its file name is this window's name plus
    // the outcome's suffix. The table's column 0 is charted as x and column 1 as y.
    auto *result = new ChartWindow(window->fileName + outcome.fileSuffix, nullptr, nullptr);
    result->setWindowTitle(outcome.windowTitle);
    result->loadData(outcome.table, 0, {1}, PlotErrors());
    window->presentResultWindow(result, outcome.announcement);
}

void ChartWindow::postProcess()
{
    if (columns.empty() || !viewer) return;
    ChartColumn *column = viewer->shownColumn();
    if (!column) return;
    // Taken now: a run may add points to the chart, or replace it, while the dialog is open.
    ColumnPoints taken = columnPoints(*column);
    const QList<QPointF> &points = taken.points;
    if (points.size() < 2) {
        warning(this, POSTPROCESS, QStringLiteral("Not enough data points to analyze."));
        return;
    }

    PostProcessSetup setup;
    setup.n = int(points.size());
    // The x bounds are found by a search rather than from the first and last points, because the
    // points need not be in x order.
    const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                              [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    setup.xMin = lo->x();
    setup.xMax = hi->x();
    // Overlay is offered only when another chart exists. otherCharts lists every chart except the
    // active one, each under its selector text and its index.
    setup.offerOverlay = columns.size() > 1;
    setup.offerRestore = columnFitShown(*column);
    const int active = activeIndex();
    for (int i = 0; i < int(columns.size()); ++i)
        if (i != active) setup.otherCharts.append({columnsCombo->itemText(i), i});

    PostProcessChoice choice;
    {
        PostProcessDialog dialog(setup, this);
        if (dialog.exec() != QDialog::Accepted) return;
        choice = dialog.choice();
    }
    PostProcessCommand(this, column, std::move(taken)).run(choice);
}

// The chart window's Postprocess command: the dialog, the working data and the hand-over
// to the operations, whose outcomes (charts/postprocess.h) are computed off the GUI
// thread and then drawn into the chart, reported, or opened as result windows.
#include "charts/chartviewer.h"
#include "charts/chartwindow.h"
#include "charts/eosequation.h"
#include "charts/postprocess.h"
#include "charts/postprocessdialog.h"
#include "core/backgroundjob.h"

#include "core/messages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString POSTPROCESS = QStringLiteral("Postprocess");
const QString WORKING = QStringLiteral("Postprocessing the chart data...");

// The atom count per conventional cell, after showing which columns the fit will use;
// 0 when the user cancels.
int askEosAtoms(QWidget *parent, const QString &xTitle, const QString &yTitle)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Birch-Murnaghan EOS Fit \u2014 Column Setup"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("The Birch-Murnaghan EOS fit expects volume on the "
                                                "x-axis and cohesive energy on the y-axis.\n\n"
                                                "This chart has:")));
    auto *axes = new QFormLayout;
    // Axis titles are the user's text: shown as typed inside the bold markup.
    auto *xLabel = new QLabel(QStringLiteral("<b>") + xTitle.toHtmlEscaped() + QStringLiteral("</b>"));
    auto *yLabel = new QLabel(QStringLiteral("<b>") + yTitle.toHtmlEscaped() + QStringLiteral("</b>"));
    xLabel->setObjectName(QStringLiteral("xAxis"));
    yLabel->setObjectName(QStringLiteral("yAxis"));
    xLabel->setTextFormat(Qt::RichText);
    yLabel->setTextFormat(Qt::RichText);
    axes->addRow(QStringLiteral("x-axis:"), xLabel);
    axes->addRow(QStringLiteral("y-axis:"), yLabel);
    layout->addLayout(axes);
    layout->addWidget(new QLabel(QStringLiteral(
        "\nAtoms per unit cell N: the lattice constant is derived as\n  a\u2080 = \u221B(N \u00D7 V\u2080)\n"
        "Use the conventional unit cell (e.g. N=4 for FCC, N=2 for BCC/HCP).\n"
        "Set N=1 only when the x-axis is already the conventional cell volume.")));
    auto *atomsForm = new QFormLayout;
    auto *atoms = new QSpinBox;
    atoms->setObjectName(QStringLiteral("atoms"));
    atoms->setRange(1, 1000);
    atoms->setValue(1);
    atoms->setToolTip(QStringLiteral("Number of atoms in the conventional unit cell\n(e.g. 4 for FCC, "
                                     "2 for BCC/HCP).\nUse N=1 when x is already the conventional "
                                     "cell volume."));
    atomsForm->addRow(QStringLiteral("Atoms per unit cell N:"), atoms);
    layout->addLayout(atomsForm);
    auto *buttons = okCancelButtons(&dialog);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return 0;
    return atoms->value();
}

void showEosResult(QWidget *parent, const EosOutcome &outcome, int atoms)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Birch-Murnaghan EOS Fit"));
    auto *layout = new QVBoxLayout(dialog);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("equation"));
    picture->setPixmap(QPixmap::fromImage(birchMurnaghanEquationImage()));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto *where = new QLabel(QStringLiteral("where <i>V</i> is the unit cell volume and "
                                            "<i>V</i><sub>0</sub> the equilibrium volume."));
    where->setAlignment(Qt::AlignCenter);
    layout->addWidget(where);
    auto *form = new QFormLayout;
    int row = 0;
    for (const auto &[text, value] : eosReportRows(outcome, atoms)) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::RichText);
        auto *number = new QLabel(value);
        number->setObjectName(QStringLiteral("value%1").arg(row++));
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, number);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    styleDialogButtons(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->exec();
}

} // namespace

void ChartWindow::postProcess()
{
    if (columns.empty() || !viewer) return;
    ChartColumn *column = viewer->shownColumn();
    if (!column) return;
    // Taken now: a run may add points to the chart, or replace it, while the dialog is open.
    const ColumnPoints taken = columnPoints(*column);
    const int n = int(taken.points.size());
    if (n < 2) {
        warning(this, POSTPROCESS, QStringLiteral("Not enough data points to analyze."));
        return;
    }
    const QList<QPointF> &points = taken.points;
    const QList<double> &upper = taken.upper;
    const QList<double> &lower = taken.lower;
    const QString chartName = viewer->getName();

    PostProcessSetup setup;
    setup.n = n;
    const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                              [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    setup.xMin = lo->x();
    setup.xMax = hi->x();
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

    QPointer<ChartWindow> self(this);
    // The chart the command started on, still on display with the points it was given;
    // a chart that replaced it (a new run's columns) is left alone.
    const auto stillShown = [&]() {
        if (!self || viewer->shownColumn() != column) return false;
        if (std::none_of(columns.begin(), columns.end(),
                         [column](const std::unique_ptr<ChartColumn> &c) { return c.get() == column; }))
            return false;
        return columnStartsWith(*column, points);
    };
    if (!stillShown()) return;

    const auto applyCurve = [&](const CurveOutcome &outcome) {
        if (!outcome.ok) {
            warning(this, outcome.title, outcome.message);
            return;
        }
        installCustomCurve(viewer, outcome.points, outcome.curveName, outcome.processedLabel);
        if (!outcome.message.isEmpty()) information(this, outcome.title, outcome.message);
    };
    const auto openResult = [&](const TransformOutcome &outcome) {
        if (!outcome.ok) {
            warning(this, POSTPROCESS, outcome.message);
            return;
        }
        auto *window = new ChartWindow(fileName + outcome.fileSuffix, nullptr, nullptr);
        window->setWindowTitle(outcome.windowTitle);
        window->loadData(outcome.table, 0, {1}, PlotErrors());
        presentResultWindow(window, outcome.announcement);
    };

    if (choice.op == PostProcessOp::Restore) {
        clearColumnFitCurve(viewer->plot, *column);
        setProcessedLabel(QStringLiteral("Smooth"));
        resetRangeSliders();
        selectSmooth(0);
        return;
    }

    WorkingData data = workingData(points, upper, lower, n);

    if (choice.op == PostProcessOp::Overlay) {
        const int idx = choice.overlayIndex;
        if (idx < 0 || idx >= int(columns.size())) return;
        const ChartColumn &other = *columns[std::size_t(idx)];
        applyCurve(overlayOutcome(other.raw ? &other.raw->points : nullptr, columnsCombo->itemText(idx)));
        return;
    }

    if (choice.op == PostProcessOp::Autocorrelation) {
        const int maxLag = choice.parameter;
        const auto outcome = runOffGuiThread<TransformOutcome>(this, WORKING, [y = data.y, maxLag, chartName]() {
            return autocorrelationOutcome(y, maxLag, chartName);
        });
        if (outcome && self) openResult(*outcome);
        return;
    }

    bool tooFew = false;
    data = restrictToRange(data, choice.rangeFrom, choice.rangeTo, choice.rangeDecimals, &tooFew);
    if (tooFew)
        warning(this, POSTPROCESS,
                QStringLiteral("Fewer than 2 data points in the selected x-range; using full data."));
    if (!stillShown()) return;

    if (choice.op == PostProcessOp::Fourier || choice.op == PostProcessOp::StructureFactor) {
        const auto outcome = runOffGuiThread<TransformOutcome>(this, WORKING, [data, choice, chartName]() {
            if (choice.op == PostProcessOp::Fourier)
                return fourierOutcome(data.x, data.y, choice.kFrom, choice.kTo, choice.points,
                                      choice.kind, choice.window, chartName);
            return structureFactorOutcome(data.x, data.y, choice.density, choice.kFrom, choice.kTo,
                                          choice.points, choice.window, chartName);
        });
        if (outcome && self) openResult(*outcome);
        return;
    }

    const auto [xLoIt, xHiIt] = std::minmax_element(data.x.begin(), data.x.end());
    const double xLo = *xLoIt;
    const double xHi = *xHiIt;

    if (choice.op == PostProcessOp::BirchMurnaghan) {
        const QString yTitle = viewer->plot->yTitle().isEmpty() ? chartName : viewer->plot->yTitle();
        const int atoms = askEosAtoms(this, viewer->plot->xTitle(), yTitle);
        if (atoms < 1 || !stillShown()) return;
        const auto outcome = runOffGuiThread<EosOutcome>(this, WORKING, [data, xLo, xHi, atoms]() {
            return birchMurnaghanOutcome(data, xLo, xHi, atoms);
        });
        if (!outcome || !stillShown()) return;
        if (!outcome->ok) {
            warning(this, POSTPROCESS, outcome->message);
            return;
        }
        installCustomCurve(viewer, outcome->points, QStringLiteral("EOS fit"), QStringLiteral("EOS fit"));
        viewer->setDisplayStyle(ChartDisplayMode::Points, column->rawColor, column->rawWidth,
                                column->rawPointSize);
        showEosResult(this, *outcome, atoms);
        return;
    }

    const auto outcome = runOffGuiThread<CurveOutcome>(this, WORKING, [data, choice, xLo, xHi]() {
        switch (choice.op) {
        case PostProcessOp::Polynomial:
            return polynomialOutcome(data, choice.parameter, xLo, xHi);
        case PostProcessOp::CustomFit:
            return customFitOutcome(choice.expression, choice.parameters, choice.label, data, xLo, xHi);
        case PostProcessOp::MaxwellBoltzmann:
            return maxwellBoltzmannOutcome(data, choice.parameter, choice.weighting);
        default:
            return customFunctionOutcome(choice.expression, xLo, xHi);
        }
    });
    if (outcome && stillShown()) applyCurve(*outcome);
}

/*
 * Builds a form dialog in which every row that an operation can show is added once, in a fixed
 * order, and its form row index is recorded. Choosing an operation asks postProcessRows for that
 * operation's plan, shows or hides the recorded rows, and sets the range and parameter labels. The
 * operation selector carries operation codes as item data, and separators carry none. choice()
 * reads every control when the dialog is accepted, whether or not its row is visible, so the
 * caller must decide from the operation which fields apply.
 */
#include "charts/postprocessdialog.h"

#include "core/messages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Minimum width of the free-text fields made by textEdit.
constexpr int FIELD_MIN_WIDTH = 260;
// Used by every number field here; choice() passes rangeFrom's decimals on, so restrictToRange
// widens the range by half a unit in the sixth place, e.g. 5e-7.
constexpr int DECIMALS = 6;

// Decimals are set before range and value because QDoubleSpinBox rounds both to its current
// decimals, which default to two; in the other order, 1e-15 would round to 0.
QDoubleSpinBox *numberSpin(double min, double max, double value, const QString &name)
{
    auto *spin = new QDoubleSpinBox;
    spin->setObjectName(name);
    spin->setDecimals(DECIMALS);
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

QLineEdit *textEdit(const QString &placeholder, const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumWidth(FIELD_MIN_WIDTH);
    return edit;
}

// With withData each item's data is its position; choice() casts that data to FourierKind or
// FourierWindow, so the item order must follow those enums. Without data, the position itself is
// read, as for MaxwellWeighting.
QComboBox *selector(const QString &name, const QStringList &items, const QString &toolTip,
                    bool withData)
{
    auto *combo = new QComboBox;
    combo->setObjectName(name);
    for (int i = 0; i < items.size(); ++i) {
        if (withData)
            combo->addItem(items[i], i);
        else
            combo->addItem(items[i]);
    }
    combo->setToolTip(toolTip);
    return combo;
}

// "from [spin] to [spin] ..." in a row without margins; the number fields take the width.
QWidget *spanRow(const QList<QWidget *> &widgets)
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    // Only QDoubleSpinBox fields get stretch 1; labels and the integer gridPoints box keep their
    // natural width.
    for (QWidget *w : widgets) box->addWidget(w, qobject_cast<QDoubleSpinBox *>(w) ? 1 : 0);
    return row;
}

} // namespace

PostProcessDialog::PostProcessDialog(const PostProcessSetup &setup, QWidget *parent)
    : QDialog(parent), n(setup.n)
{
    setWindowTitle(QStringLiteral("Postprocess Chart Data"));
    form = new QFormLayout(this);
    // Records the row just added as form->rowCount() - 1, so it must run right after its addRow.
    // The Analysis row and the button row are never recorded and stay visible.
    auto remember = [this](PostProcessRow row) { rows.append({row, form->rowCount() - 1}); };

    operation = new QComboBox;
    operation->setObjectName(QStringLiteral("operation"));
    for (const PostProcessEntry &entry : postProcessEntries(setup.offerOverlay, setup.offerRestore)) {
        // A separator item has no data, which showRowsFor uses to ignore it.
        if (entry.separator)
            operation->insertSeparator(operation->count());
        else
            operation->addItem(entry.text, int(entry.op));
    }
    form->addRow(QStringLiteral("Analysis:"), operation);

    form->addRow(new QLabel(QStringLiteral("Removes the fitted or overlaid curve and returns\n"
                                           "the plot to smoothing the raw data.")));
    remember(PostProcessRow::Explanation);

    column = new QComboBox;
    column->setObjectName(QStringLiteral("column"));
    // Each item's data is the other chart's index; with no other charts the selector is empty and
    // choice() reports -1.
    for (const auto &[text, index] : setup.otherCharts) column->addItem(text, index);
    column->setToolTip(QStringLiteral("The column whose data is copied onto the current chart.\n"
                                      "The copy takes the overlay slot a fitted curve would use,\n"
                                      "so the next fit or overlay replaces it."));
    form->addRow(QStringLiteral("Column:"), column);
    remember(PostProcessRow::Column);

    // Left without text here; showRowsFor labels the spin box and sets its range whenever a plan
    // names it.
    parameterLabel = new QLabel;
    parameter = new QSpinBox;
    parameter->setObjectName(QStringLiteral("parameter"));
    form->addRow(parameterLabel, parameter);
    remember(PostProcessRow::Parameter);

    expression = textEdit(QStringLiteral("e.g. 2*x^2 + 3*sin(x)"), QStringLiteral("expression"));
    form->addRow(QStringLiteral("f(x) ="), expression);
    remember(PostProcessRow::Expression);

    parameters = textEdit(QStringLiteral("name=guess, e.g. a=1, b=0.5"), QStringLiteral("parameters"));
    form->addRow(QStringLiteral("Parameters:"), parameters);
    remember(PostProcessRow::Parameters);

    weighting = selector(
        QStringLiteral("weighting"),
        {QStringLiteral("by bin population"), QStringLiteral("by error bars (1/sigma^2)"),
         QStringLiteral("none (uniform)")},
        QStringLiteral("Which residuals the fit cares about most.\nBy bin population: every bin "
                       "counts in proportion to the samples it\nholds, so the fit follows the bulk "
                       "of the distribution and its peak.\nBy error bars: the textbook weighting, "
                       "which favors the points with\nthe smallest uncertainty -- usually the "
                       "sparse tail of a histogram."),
        false);
    form->addRow(QStringLiteral("Weighting:"), weighting);
    remember(PostProcessRow::Weighting);

    transform = selector(
        QStringLiteral("transform"),
        {QStringLiteral("Cosine (spectral density)"), QStringLiteral("Sine"),
         QStringLiteral("Power spectrum")},
        QStringLiteral("Cosine: 2 Int y(x) cos(kx) dx -- the spectral density when the data\nis a "
                       "correlation function (Wiener-Khinchin).\nSine: 2 Int y(x) sin(kx) dx.\n"
                       "Power: |Int y(x) exp(-ikx) dx|^2, insensitive to where the data\nstarts on "
                       "the x axis.\nk is the angular frequency, in rad per x unit."),
        true);
    form->addRow(QStringLiteral("Transform:"), transform);
    remember(PostProcessRow::Transform);

    window = selector(
        QStringLiteral("window"), {QStringLiteral("none"), QStringLiteral("Hann taper")},
        QStringLiteral("A Hann taper fades the data to zero toward the end of the range,\n"
                       "suppressing the ringing caused by truncating data (a correlation\n"
                       "function, or g(r)-1 at the compute's cutoff) before it has decayed\n"
                       "to zero, at the price of some broadening."),
        true);
    form->addRow(QStringLiteral("Window:"), window);
    remember(PostProcessRow::Window);

    gridFrom = numberSpin(0.0, 1e15, 0.0, QStringLiteral("gridFrom"));
    // The default end of the output grid comes from the chart's point count and x extent.
    gridTo = numberSpin(0.0, 1e15, defaultGridEnd(setup.n, setup.xMin, setup.xMax),
                        QStringLiteral("gridTo"));
    gridPoints = new QSpinBox;
    gridPoints->setObjectName(QStringLiteral("gridPoints"));
    gridPoints->setRange(2, 100000);
    gridPoints->setValue(200);
    form->addRow(QStringLiteral("Output grid:"),
                 spanRow({new QLabel(QStringLiteral("from")), gridFrom, new QLabel(QStringLiteral("to")),
                          gridTo, new QLabel(QStringLiteral("points")), gridPoints}));
    remember(PostProcessRow::Grid);

    // The lower limit keeps the density positive.
    density = numberSpin(1e-15, 1e15, 1.0, QStringLiteral("density"));
    density->setToolTip(QStringLiteral("Number density N/V of the system, in the units of the r "
                                       "axis\ncubed.  It scales S(q) - 1, so getting it wrong "
                                       "stretches the\nstructure away from 1 but moves no peak."));
    form->addRow(QStringLiteral("Density:"), density);
    remember(PostProcessRow::Density);

    label = textEdit(QStringLiteral("optional name for the fitted curve"), QStringLiteral("label"));
    form->addRow(QStringLiteral("Label:"), label);
    remember(PostProcessRow::Label);

    rangeLabel = new QLabel(QStringLiteral("Fit x-range:"));
    // Starts at the chart's whole x extent, which restricts nothing.
    rangeFrom = numberSpin(-1e15, 1e15, setup.xMin, QStringLiteral("rangeFrom"));
    rangeTo = numberSpin(-1e15, 1e15, setup.xMax, QStringLiteral("rangeTo"));
    form->addRow(rangeLabel, spanRow({new QLabel(QStringLiteral("from")), rangeFrom,
                                      new QLabel(QStringLiteral("to")), rangeTo}));
    remember(PostProcessRow::Range);

    auto *buttons = okCancelButtons(this);
    form->addRow(buttons);

    connect(operation, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PostProcessDialog::showRowsFor);
    // currentIndexChanged does not fire for the index the selector already holds, so the first
    // plan is applied by hand.
    showRowsFor(operation->currentIndex());
}

// Linear search through the recorded rows; -1 when a row was never recorded.
int PostProcessDialog::rowOf(PostProcessRow row) const
{
    for (const auto &[r, index] : rows)
        if (r == row) return index;
    return -1;
}

void PostProcessDialog::showRowsFor(int selectorIndex)
{
    const QVariant code = operation->itemData(selectorIndex);
    // A separator has no code, and the rows then stay as they were.
    if (!code.isValid()) return;
    const auto op = PostProcessOp(code.toInt());
    const PostProcessRows plan = postProcessRows(op, n);
    for (const auto &[row, index] : rows) form->setRowVisible(index, plan.contains(row));
    // An empty label means the plan hides the range row, so its old text is left in place.
    if (!plan.rangeLabel.isEmpty()) rangeLabel->setText(plan.rangeLabel);
    if (!plan.parameterLabel.isEmpty()) {
        parameterLabel->setText(plan.parameterLabel);
        // Range and value are reset on every switch, so a value chosen for one operation does not
        // carry over to the next.
        parameter->setRange(plan.parameterMin, plan.parameterMax);
        parameter->setValue(plan.parameterValue);
        if (op == PostProcessOp::MaxwellBoltzmann)
            parameter->setToolTip(QStringLiteral(
                "Degrees of freedom per atom: the exponent of the prefactor is\nd/2 - 1, so the "
                "familiar sqrt(E) shape is the free three-\ndimensional case.  Constrained or rigid "
                "molecules have fewer:\na rigid 3-site water has 6 per molecule, so 2 per atom."));
    }
    // Resizes the dialog to fit the rows now visible.
    adjustSize();
}

PostProcessChoice PostProcessDialog::choice() const
{
    PostProcessChoice c;
    c.op = PostProcessOp(operation->currentData().toInt());
    c.parameter = parameter->value();
    c.expression = expression->text();
    c.parameters = parameters->text();
    c.label = label->text();
    // Read by position, which matches MaxwellWeighting's values; transform and window are read
    // from their item data.
    c.weighting = MaxwellWeighting(weighting->currentIndex());
    c.kind = FourierKind(transform->currentData().toInt());
    c.window = FourierWindow(window->currentData().toInt());
    c.kFrom = gridFrom->value();
    c.kTo = gridTo->value();
    c.points = gridPoints->value();
    c.density = density->value();
    c.rangeFrom = rangeFrom->value();
    c.rangeTo = rangeTo->value();
    c.rangeDecimals = rangeFrom->decimals();
    c.overlayIndex = column->currentData().isValid() ? column->currentData().toInt() : -1;
    return c;
}

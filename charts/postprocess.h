// Post-processing of a chart's raw points, without any window: the operations and the
// rows of the dialog that each one shows, the working data and its x-range restriction,
// the fit-parameter text, and every operation's outcome as a record: the curve for the
// chart's fit slot or the table of a result window, with the texts the user is shown.
// The outcome functions are pure, so the window may run them on another thread.
#pragma once

#include "numerics/fits.h"
#include "numerics/signal.h"
#include "plotdata/plotdata.h"

#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>
#include <vector>

// The selector carries these codes as item data; the code, not the position, decides.
enum class PostProcessOp {
    Autocorrelation = 0,
    Polynomial = 1,
    BirchMurnaghan = 2,
    CustomFunction = 3,
    CustomFit = 4,
    MaxwellBoltzmann = 5,
    Fourier = 6,
    StructureFactor = 7,
    Overlay = 8,
    Restore = 9,
};

// One selector entry; a separator has no text.
struct PostProcessEntry {
    bool separator = false;
    PostProcessOp op = PostProcessOp::CustomFunction;
    QString text;
};

// The selector's entries in their order. Overlay is offered only when the window holds
// another chart, Restore only while the chart shows a fit curve with points.
QList<PostProcessEntry> postProcessEntries(bool offerOverlay, bool offerRestore);

// Dialog rows that come and go with the operation.
enum class PostProcessRow {
    Explanation,
    Column,
    Parameter,
    Expression,
    Parameters,
    Weighting,
    Transform,
    Window,
    Grid,
    Density,
    Label,
    Range,
};

// What the dialog shows for an operation, for a chart of n raw points.
struct PostProcessRows {
    QList<PostProcessRow> shown;
    QString rangeLabel;     // empty: the range row is hidden
    QString parameterLabel; // the integer spin box, when shown: set anew on every switch
    int parameterMin = 1;
    int parameterMax = 1;
    int parameterValue = 1;
    bool contains(PostProcessRow row) const { return shown.contains(row); }
};
PostProcessRows postProcessRows(PostProcessOp op, int n);

// The "to" end of the Fourier output grid: pi over the mean spacing, 1 when the points
// have no spread.
double defaultGridEnd(int n, double xMin, double xMax);

// x, y and the error magnitude of each point. With an upper value for every point,
// err = (|upper| + |lower|) / 2 (lower = upper unless one exists for every point);
// otherwise 0.
struct WorkingData {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> err;
    int size() const { return int(x.size()); }
};
WorkingData workingData(const QList<QPointF> &points, const QList<double> &upper,
                        const QList<double> &lower, int n);

// Keeps the points within [lo, hi] widened by 1e-12 of the larger limit plus half a unit
// in the last of `decimals` places. hi <= lo keeps everything; fewer than two kept points
// keep everything too and set *tooFew.
WorkingData restrictToRange(const WorkingData &data, double lo, double hi, int decimals,
                            bool *tooFew);

// "name=guess" pairs separated by commas, in text order; ok false (and an empty list)
// for a part that is not exactly one name and one number, or when no part is left.
QList<FitParam> parseFitParams(const QString &text, bool *ok);

// A result drawn into the chart's fit slot. On failure title and message are the warning
// to show and nothing else changes; on success the curve is installed and a non-empty
// message is the report shown under the title.
struct CurveOutcome {
    bool ok = false;
    QString title;
    QString message;
    QList<QPointF> points;
    QString curveName;
    QString processedLabel;
};

// `points` is the other chart's raw series, null when it has none.
CurveOutcome overlayOutcome(const QList<QPointF> *points, const QString &selectorText);
CurveOutcome customFunctionOutcome(const QString &expression, double xLo, double xHi);
CurveOutcome customFitOutcome(const QString &expression, const QString &parameterText,
                              const QString &label, const WorkingData &data, double xLo,
                              double xHi);
CurveOutcome polynomialOutcome(const WorkingData &data, int degree, double xLo, double xHi);

// Weighting selector positions of the Maxwell-Boltzmann fit.
enum class MaxwellWeighting { Population = 0, ErrorBars = 1, Uniform = 2 };
QString maxwellBoltzmannExpression(int dimensions);
CurveOutcome maxwellBoltzmannOutcome(const WorkingData &data, int dimensions,
                                     MaxwellWeighting weighting);

// The equation-of-state fit, its curve over [xLo, xHi] and the lattice constant of
// `atoms` atoms per cell.
struct EosOutcome {
    bool ok = false;
    QString message; // the warning on failure
    EosFit fit;
    QList<QPointF> points;
    double latticeConstant = 0.0;
};
EosOutcome birchMurnaghanOutcome(const WorkingData &data, double xLo, double xHi, int atoms);
// Rows of the result dialog: rich-text label and the value's text.
QList<QPair<QString, QString>> eosReportRows(const EosOutcome &outcome, int atoms);

// A table for a new result window, or the warning that replaces it.
struct TransformOutcome {
    bool ok = false;
    QString message;
    PlotData table;
    QString fileSuffix;
    QString windowTitle;
    QString announcement;
};

// m points from the smaller to the larger end, both included; empty when they are equal.
std::vector<double> outputGrid(double from, double to, int points);
// Sorts the pairs by x (then y) when some x is below its predecessor.
void sortByX(std::vector<double> &x, std::vector<double> &y);

TransformOutcome autocorrelationOutcome(const std::vector<double> &y, int maxLag,
                                        const QString &chartName);
TransformOutcome fourierOutcome(std::vector<double> x, std::vector<double> y, double kFrom,
                                double kTo, int points, FourierKind kind, FourierWindow window,
                                const QString &chartName);
TransformOutcome structureFactorOutcome(std::vector<double> x, std::vector<double> y,
                                        double density, double kFrom, double kTo, int points,
                                        FourierWindow window, const QString &chartName);

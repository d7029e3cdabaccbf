// User-defined curves: sampling an expression of one variable, and fitting named
// parameters of an expression to data by Levenberg-Marquardt with exact
// symbolic derivatives.
#pragma once

#include "numerics/fits.h"
#include "numerics/parallel.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

struct CustomCurve
{
    bool ok = false;
    QString error;
    QList<QPointF> points; // samples with a finite value, in sample order
};

struct CustomFit
{
    bool ok = false;
    QString error;
    QList<FitParam> params; // trimmed names, fitted values, input order
    QList<QPointF> curve;   // the fitted expression sampled over the interval
    double rms = 0.0;       // of the plain (unweighted) residuals
    int iterations = 0;
};

// Samples the expression at npoints + 1 evenly spaced x from xmin to xmax
// (npoints below 1 counts as 1), keeping the finite values.
CustomCurve evalCustomCurve(const QString &expression, double xmin, double xmax, int npoints,
                            const QString &variable);

// Fits params (start values in, fitted values out) to (xs, ys). weights with one
// entry per point make a weighted fit (entries <= 0 or NaN count nothing);
// any other length means unweighted. The curve is sampled as evalCustomCurve does.
// The model is evaluated over the points in parallel unless exec says otherwise;
// the result does not depend on it.
CustomFit fitCustomCurve(const QString &expression, const QList<FitParam> &params,
                         const std::vector<double> &xs, const std::vector<double> &ys, double xmin,
                         double xmax, int npoints, const QString &variable,
                         const std::vector<double> &weights,
                         SumExecution exec = SumExecution::Parallel);

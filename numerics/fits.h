// Linear least-squares fits for chart post-processing: polynomials and the
// third-order Birch-Murnaghan equation of state, with their evaluators.
#pragma once

#include <QString>

#include <array>
#include <vector>

// One named fit parameter: start value on input, fitted value on output.
struct FitParam
{
    QString name;
    double value = 0.0;
};

struct PolyFit
{
    std::vector<double> coeffs; // c0 .. cd, ascending powers of x
    double rms = 0.0;
    bool ok = false;
};

struct EosFit
{
    std::array<double, 4> coeffs{}; // E(t) = c0 + c1 t + c2 t^2 + c3 t^3, t = V^(-2/3)
    double vol0 = 0.0;
    double energy0 = 0.0;
    double bulk0 = 0.0;
    double bulk0Prime = 0.0;
    double rms = 0.0;
    bool ok = false;
};

double evalPolynomial(const std::vector<double> &coefficients, double x);
double evalBirchMurnaghan(const EosFit &fit, double V);

// Least squares in x centred and scaled onto [-1, 1], so that data far from x = 0
// keep their accuracy; the coefficients are converted back to powers of x.
// Fails (ok false) for mismatched lengths, a negative degree, degree >= points,
// non-finite data, fewer distinct x values than degree + 1, or when the solution
// gives non-finite coefficients or residual.
PolyFit polynomialFit(const std::vector<double> &x, const std::vector<double> &y, int degree);

// Solved and examined in t = V^(-2/3) centred and scaled like the polynomial fit,
// so that a narrow volume range still gives accurate derivatives at the minimum.
// Fails for mismatched lengths, fewer than 4 distinct volumes, a volume that is
// not a positive finite number, when no positive minimum exists, or when the
// results at the minimum are not finite; the coefficients are kept in the last
// two cases.
EosFit birchMurnaghanFit(const std::vector<double> &V, const std::vector<double> &E);

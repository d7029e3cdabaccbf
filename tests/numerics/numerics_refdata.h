// Access to the committed numpy/scipy reference values (gen_reference.py).
#pragma once

#include "tests/support/testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

// Reads the committed reference fixture and parses it. If the file cannot be opened, the result is
// an empty object, so later lookups return empty values instead of failing here.
inline QJsonObject numericsReference()
{
    QFile f(vgtest::fixturePath("numerics/fixtures/numerics_reference.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A value that is not an array gives an empty vector, and an element that is not a number becomes
// 0.
inline std::vector<double> toVec(const QJsonValue &v)
{
    std::vector<double> out;
    for (const QJsonValue &e : v.toArray())
        out.push_back(e.toDouble());
    return out;
}

// Returns 0 for an empty vector. A NaN never replaces the running maximum, because comparisons
// against it are false.
inline double maxAbs(const std::vector<double> &v)
{
    double m = 0.0;
    for (double a : v)
        m = std::max(m, std::abs(a));
    return m;
}

// JSON tables: an array of rows (the first row fixes the width; other rows are
// skipped) or an object of equally long columns. Parsed whole. Headless.
#pragma once

#include "plotdata/plotdata.h"

#include <QByteArray>
#include <QString>

namespace plotparse {
// The table of a JSON file's bytes (a leading byte-order mark skipped); the path is
// named in the refusal of a table too wide. Empty with *error set on failure.
PlotData readJsonTable(const QByteArray &file, QString *error, const QString &path);
} // namespace plotparse

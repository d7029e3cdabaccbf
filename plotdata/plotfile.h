// Reading a user's data file within the limits of PlotReadLimits: whole, or line by
// line without ever holding it whole. Headless.
#pragma once

#include "plotdata/plotlimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <functional>

// Reads a user's data file: refuses what is not a regular file, and what reports a
// size above the limit before reading it; stops with a message as soon as the file
// (one that grows while read) or one line passes its limit, without reading on. A
// missing file gives "cannot open file: <path>". False with *error set on failure.
// A reader given `cancel` looks at it before every piece it reads and stops, false
// with cancelledText(path), once it is set (from another thread).
bool readPlotFile(const QString &path, QByteArray *bytes, QString *error,
                  const PlotReadLimits &limits = PlotReadLimits(),
                  const std::atomic_bool *cancel = nullptr);

// Reads a user's data file as readPlotFile does, line by line: each line (ended by
// "\n", "\r\n" or a lone "\r", untrimmed, a leading byte-order mark dropped) goes to `line` as soon
// as it is whole, and the file is never held whole. Reading stops early, successfully, when `line`
// returns false.
bool streamPlotLines(const QString &path, const std::function<bool(QByteArrayView)> &line,
                     QString *error, const PlotReadLimits &limits = PlotReadLimits(),
                     const std::atomic_bool *cancel = nullptr);

/*
 * Turns the bytes of a JSON file into a table that is either an array of numeric rows or an object
 * whose members are equally long columns. Each refusal sets the error through fail and returns an
 * empty table, so a caller sees either data or a message.
 */
#include "plotdata/plotjson.h"

#include "plotdata/plotfields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace plotparse {

PlotData readJsonTable(const QByteArray &file, QString *error, const QString &path)
{
    const QByteArrayView text = withoutByteOrderMark(file);
    // The file's own bytes are reused when no byte-order mark was stripped; only the shorter view
    // is copied otherwise.
    const QByteArray bytes = text.size() == file.size() ? file : text.toByteArray();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, parseError.errorString());
        return PlotData();
    }
    PlotData data;
    if (doc.isArray()) {
        const QJsonArray rows = doc.array();
        if (rows.isEmpty() || !rows.first().isArray()) {
            fail(error, QStringLiteral("unsupported JSON array shape"));
            return PlotData();
        }
        // The first row fixes the width: with a first row [1,2,3] there are three generic columns,
        // and later rows of two or four elements are skipped.
        const qsizetype width = rows.first().toArray().size();
        if (width < 1) {
            fail(error, QStringLiteral("no JSON rows found"));
            return PlotData();
        }
        if (width > maxPlotColumns) {
            fail(error, tooWideText(path));
            return PlotData();
        }
        data.setColumnNames(genericColumnNames(int(width)));
        std::vector<double> values;
        for (const QJsonValue &element : rows) {
            if (!element.isArray()) continue;
            const QJsonArray r = element.toArray();
            if (r.size() != width) continue;
            values.clear();
            for (const QJsonValue &v : r) values.push_back(v.toDouble(0));
            data.appendRow(values);
        }
        return data;
    }
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        // The member count is checked before any array is read, so a too-wide object costs no
        // column copies.
        if (object.size() > maxPlotColumns) {
            fail(error, tooWideText(path));
            return PlotData();
        }
        // Stays -1 until the first member is seen; every later member must match that first
        // length.
        qsizetype length = -1;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isArray()) {
                fail(error, QStringLiteral("JSON object values must be arrays"));
                return PlotData();
            }
            const qsizetype n = it.value().toArray().size();
            if (length >= 0 && n != length) {
                fail(error, QStringLiteral("JSON columns have unequal length"));
                return PlotData();
            }
            length = n;
        }
        // This covers an empty object, where length is still -1, as well as columns with no
        // elements.
        if (length <= 0) {
            fail(error, QStringLiteral("no JSON data found"));
            return PlotData();
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::vector<double> column;
            column.reserve(std::size_t(length));
            for (const QJsonValue &v : it.value().toArray()) column.push_back(v.toDouble(0));
            // Columns are added in QJsonObject's iteration order, which need not be the order of
            // the file.
            data.addColumn(it.key(), std::move(column));
        }
        return data;
    }
    fail(error, QStringLiteral("unsupported JSON document"));
    return PlotData();
}

} // namespace plotparse

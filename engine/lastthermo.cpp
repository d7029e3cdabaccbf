/*
 * Reads the engine's published thermo data through VarnokWrapper items that come back as untyped
 * pointers, null when the engine has none. Both readers first compare the engine's row counter
 * with the caller's last serial without locking. Only when it has moved do they take the "lock"
 * item, read, and send "unlock" on every path past that point. readThermoRows walks the kept rows
 * by serial. thermoValue and thermoStep copy values out with memcpy, so no alignment of the
 * engine's buffers is assumed.
 */
#include "engine/lastthermo.h"

#include "engine/varnokwrapper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

int thermoInt(VarnokWrapper &wrapper, const char *item)
{
    const auto *value = static_cast<const int *>(wrapper.lastThermo(item, 0));
    // A missing item reads as 0, so a null "setup" counts as not in set-up and a null "num" as no
    // columns.
    return value ? *value : 0;
}

// The engine bumps its row counter from the worker thread.
qint64 rowCounter(const void *counter)
{
    // A GCC atomic builtin: an acquire load reads the 64-bit counter whole without taking the
    // engine's lock.
    return qint64(__atomic_load_n(static_cast<const std::int64_t *>(counter), __ATOMIC_ACQUIRE));
}

} // namespace

ThermoRow readLastThermo(VarnokWrapper &wrapper, qint64 known, bool columns)
{
    ThermoRow row;
    if (const auto *line = static_cast<const int *>(wrapper.lastThermo("line", 0))) row.line = *line;
    // The engine keeps the text in place while it lives and never tears it.
    if (const auto *name = static_cast<const char *>(wrapper.lastThermo("imagename", 0)))
        row.imageName = QString::fromLocal8Bit(name);
    // Line and image name are read before this return, so a set-up reading still carries them.
    if (thermoInt(wrapper, "setup") != 0) {
        row.inSetup = true;
        return row;
    }
    if (!columns) return row;
    const void *serial = wrapper.lastThermo("serial", 0);
    // Without a counter, or with known below 0, the columns are always read.
    if (serial && known >= 0 && rowCounter(serial) == known) {
        row.serial = known;
        row.unchanged = true;
        return row;
    }
    wrapper.lastThermo("lock", 0);
    // Bumped under this lock with every row: the counter read here names this row.
    if (serial) row.serial = rowCounter(serial);
    row.step = thermoStep(wrapper.lastThermo("step", 0));
    const int count = thermoInt(wrapper, "num");
    for (int i = 0; i < count; ++i) {
        const auto *keyword = static_cast<const char *>(wrapper.lastThermo("keyword", i));
        row.keywords << (keyword ? QString::fromLocal8Bit(keyword) : QString());
        const auto *type = static_cast<const int *>(wrapper.lastThermo("type", i));
        row.values << thermoValue(wrapper.lastThermo("data", i), type);
    }
    wrapper.lastThermo("unlock", 0);
    return row;
}

ThermoRows readThermoRows(VarnokWrapper &wrapper, qint64 after)
{
    ThermoRows read;
    read.serial = after;
    const void *serial = wrapper.lastThermo("serial", 0);
    if (serial && after >= 0 && rowCounter(serial) == after) return read;
    wrapper.lastThermo("lock", 0);
    // Rows are kept with their serial under this lock: none up to this count comes later.
    const qint64 counted = serial ? rowCounter(serial) : -1;
    qint64 last = after;
    QStringList keywords;
    QList<const char *> keywordItems;
    while (const void *rowSerial = wrapper.thermoRow(last, "serial", 0)) {
        ThermoRow row;
        row.serial = thermoStep(rowSerial);
        // Lost is ORed over the rows, so one flagged row marks the whole reading.
        if (const auto *lost = static_cast<const int *>(wrapper.thermoRow(last, "lost", 0)))
            read.lost = read.lost || *lost != 0;
        row.step = thermoStep(wrapper.thermoRow(last, "step", 0));
        if (const void *number = wrapper.thermoRow(last, "row", 0)) row.number = thermoStep(number);
        const auto *num = static_cast<const int *>(wrapper.thermoRow(last, "num", 0));
        const int count = num ? *num : 0;
        // The rows under one header share their keyword texts: convert them once.
        keywordItems.resize(count);
        keywords.resize(count);
        for (int i = 0; i < count; ++i) {
            const auto *keyword = static_cast<const char *>(wrapper.thermoRow(last, "keyword", i));
            // Pointers are compared, so rows that share the engine's keyword text reuse the
            // converted string; a null keyword always resets the entry to empty.
            if (keyword != keywordItems[i] || !keyword) {
                keywordItems[i] = keyword;
                keywords[i] = keyword ? QString::fromLocal8Bit(keyword) : QString();
            }
            const auto *type = static_cast<const int *>(wrapper.thermoRow(last, "type", i));
            row.values << thermoValue(wrapper.thermoRow(last, "data", i), type);
        }
        row.keywords = keywords;
        // A row that does not move on would be read for ever.
        if (row.serial <= last) break;
        last = row.serial;
        read.rows << row;
    }
    wrapper.lastThermo("unlock", 0);
    // After 10, with rows 11 and 12 read and the counter at 14, the next reading starts after 14;
    // without a counter (-1) it starts after 12.
    read.serial = std::max(last, counted);
    return read;
}

double thermoValue(const void *data, const int *type)
{
    if (!data) return 0.0;
    // A null type pointer falls to code 0 and reads an int32.
    switch (type ? *type : 0) {
    case 0: {
        std::int32_t v;
        std::memcpy(&v, data, sizeof v);
        return double(v);
    }
    case 2: {
        double v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case 4: {
        std::int64_t v;
        std::memcpy(&v, data, sizeof v);
        return double(v);
    }
    default: return 0.0;
    }
}

qint64 thermoStep(const void *step)
{
    if (!step) return 0;
    std::int64_t v;
    std::memcpy(&v, step, sizeof v);
    return qint64(v);
}

#include "engine/lastthermo.h"

#include "engine/varnokwrapper.h"

#include <cstdint>
#include <cstring>

namespace {

int thermoInt(VarnokWrapper &wrapper, const char *item)
{
    const auto *value = static_cast<const int *>(wrapper.lastThermo(item, 0));
    return value ? *value : 0;
}

// The engine bumps its row counter from the worker thread.
qint64 rowCounter(const void *counter)
{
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
    if (thermoInt(wrapper, "setup") != 0) {
        row.inSetup = true;
        return row;
    }
    if (!columns) return row;
    const void *serial = wrapper.lastThermo("serial", 0);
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

double thermoValue(const void *data, const int *type)
{
    if (!data) return 0.0;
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

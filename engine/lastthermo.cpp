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

} // namespace

ThermoRow readLastThermo(VarnokWrapper &wrapper)
{
    ThermoRow row;
    if (thermoInt(wrapper, "setup") != 0) {
        row.inSetup = true;
        return row;
    }
    wrapper.lastThermo("lock", 0);
    row.step = thermoStep(wrapper.lastThermo("step", 0));
    const int columns = thermoInt(wrapper, "num");
    for (int i = 0; i < columns; ++i) {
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

bool chartsFitThermo(const QStringList &chartNames, qint64 lastChartStep, qint64 step,
                     const QStringList &keywords)
{
    if (lastChartStep > step) return false;
    int j = 0;
    int matches = 0;
    for (const QString &keyword : keywords) {
        if (keyword == QLatin1String("Step")) continue;
        if (j < chartNames.size() && chartNames[j] == keyword)
            ++matches;
        else
            return false;
        ++j;
    }
    return matches == chartNames.size();
}

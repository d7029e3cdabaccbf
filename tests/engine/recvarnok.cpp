#include "recvarnok.h"

#include "varnok.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rec {

std::vector<std::string> calls;
bool failOpen = false;
int datatype = 0;
int nameResult = 1;
std::string nameBytes;
int hasError = 0;
bool variableNull = false;
double variableValue = 0.0;
void *lastVariable = nullptr;
std::map<std::string, std::vector<std::string>> ids;
std::map<std::string, std::vector<std::string>> styles;
std::map<std::string, int> settings;
std::vector<std::pair<std::string, std::function<void()>>> onCommand;
std::string pendingError;
bool thermoScripted = false;
int thermoSetup = 0;
std::int64_t thermoStep = 0;
std::vector<std::string> thermoKeywords;
std::vector<double> thermoValues;
int thermoLine = -1;
std::string imageName;
std::int64_t thermoSerial = -1;
std::vector<KeptRow> thermoRows;
std::int64_t thermoLostBefore = -1;

namespace {
int instance;

std::string h(void *p)
{
    return p == &instance ? "h" : p ? "?" : "null";
}

std::string s(const char *t)
{
    return t ? std::string(t) : std::string("<nullptr>");
}

void log(std::string line)
{
    calls.push_back(std::move(line));
}

int fill(char *buf, int size)
{
    if (buf && size > 0)
        std::memcpy(buf, nameBytes.data(), std::min<size_t>(nameBytes.size(), size_t(size)));
    return nameResult;
}

// Copies a listed name with its NUL; 0 when the index is not listed.
int fillName(const std::vector<std::string> &names, int idx, char *buf, int size)
{
    if (idx < 0 || size_t(idx) >= names.size() || !buf || size <= 0) return 0;
    const std::string &name = names[size_t(idx)];
    const size_t n = std::min<size_t>(name.size(), size_t(size) - 1);
    std::memcpy(buf, name.data(), n);
    buf[n] = '\0';
    return 1;
}

void runHooks(const char *text)
{
    const std::string t = text ? text : "";
    for (auto &hook : onCommand)
        if (t.compare(0, hook.first.size(), hook.first) == 0) {
            hook.second();
            return;
        }
}

int thermoNum;
int thermoType = 2;
} // namespace

void reset()
{
    calls.clear();
    failOpen = false;
    datatype = 0;
    nameResult = 1;
    nameBytes.clear();
    hasError = 0;
    variableNull = false;
    variableValue = 0.0;
    lastVariable = nullptr;
    ids.clear();
    styles.clear();
    settings.clear();
    onCommand.clear();
    pendingError.clear();
    thermoScripted = false;
    thermoSetup = 0;
    thermoStep = 0;
    thermoKeywords.clear();
    thermoValues.clear();
    thermoLine = -1;
    imageName.clear();
    thermoSerial = -1;
    thermoRows.clear();
    thermoLostBefore = -1;
}

void *handle()
{
    return &instance;
}

} // namespace rec

using rec::h;
using rec::log;
using rec::s;
using std::to_string;

extern "C" {

void *varnok_open_no_mpi(int argc, char **argv, void *ptr)
{
    std::string line = "varnok_open_no_mpi(" + to_string(argc);
    for (int i = 0; i < argc; ++i) line += "," + s(argv[i]);
    log(line + "," + h(ptr) + ")");
    return rec::failOpen ? nullptr : rec::handle();
}
void varnok_close(void *p) { log("varnok_close(" + h(p) + ")"); }
void varnok_mpi_finalize(void) { log("varnok_mpi_finalize()"); }
void varnok_kokkos_finalize(void) { log("varnok_kokkos_finalize()"); }
void varnok_python_finalize(void) { log("varnok_python_finalize()"); }
int varnok_version(void *p)
{
    log("varnok_version(" + h(p) + ")");
    return 20260902;
}
char *varnok_command(void *p, const char *cmd)
{
    log("varnok_command(" + h(p) + "," + s(cmd) + ")");
    rec::runHooks(cmd);
    return nullptr;
}
void varnok_commands_string(void *p, const char *text)
{
    log("varnok_commands_string(" + h(p) + "," + s(text) + ")");
    rec::runHooks(text);
}
void varnok_file(void *p, const char *path) { log("varnok_file(" + h(p) + "," + s(path) + ")"); }
int varnok_extract_setting(void *p, const char *name)
{
    log("varnok_extract_setting(" + h(p) + "," + s(name) + ")");
    const auto it = rec::settings.find(s(name));
    return it != rec::settings.end() ? it->second : 7;
}
void *varnok_extract_global(void *p, const char *name)
{
    log("varnok_extract_global(" + h(p) + "," + s(name) + ")");
    return rec::handle();
}
void *varnok_extract_pair(void *p, const char *name)
{
    log("varnok_extract_pair(" + h(p) + "," + s(name) + ")");
    return rec::handle();
}
void *varnok_extract_atom(void *p, const char *name)
{
    log("varnok_extract_atom(" + h(p) + "," + s(name) + ")");
    return rec::handle();
}
void *varnok_extract_compute(void *p, const char *id, int style, int type)
{
    log("varnok_extract_compute(" + h(p) + "," + s(id) + "," + to_string(style) + "," +
        to_string(type) + ")");
    return rec::handle();
}
void *varnok_extract_fix(void *p, const char *id, int style, int type, int row, int col)
{
    log("varnok_extract_fix(" + h(p) + "," + s(id) + "," + to_string(style) + "," +
        to_string(type) + "," + to_string(row) + "," + to_string(col) + ")");
    return rec::handle();
}
void *varnok_extract_variable(void *p, const char *name, const char *group)
{
    log("varnok_extract_variable(" + h(p) + "," + s(name) + "," + s(group) + ")");
    if (rec::variableNull) return nullptr;
    auto *v = static_cast<double *>(std::malloc(sizeof(double)));
    *v = rec::variableValue;
    rec::lastVariable = v;
    return v;
}
int varnok_extract_variable_datatype(void *p, const char *name)
{
    log("varnok_extract_variable_datatype(" + h(p) + "," + s(name) + ")");
    return rec::datatype;
}
void varnok_free(void *ptr)
{
    log(std::string("varnok_free(") +
        (ptr == nullptr ? "null" : ptr == rec::lastVariable ? "variable" : "?") + ")");
    std::free(ptr);
}
int varnok_id_count(void *p, const char *category)
{
    log("varnok_id_count(" + h(p) + "," + s(category) + ")");
    const auto it = rec::ids.find(s(category));
    return it != rec::ids.end() ? int(it->second.size()) : 3;
}
int varnok_has_id(void *p, const char *category, const char *name)
{
    log("varnok_has_id(" + h(p) + "," + s(category) + "," + s(name) + ")");
    return 1;
}
int varnok_id_name(void *p, const char *category, int idx, char *buffer, int size)
{
    log("varnok_id_name(" + h(p) + "," + s(category) + "," + to_string(idx) + "," +
        to_string(size) + ")");
    const auto it = rec::ids.find(s(category));
    return it != rec::ids.end() ? rec::fillName(it->second, idx, buffer, size) : rec::fill(buffer, size);
}
int varnok_style_count(void *p, const char *category)
{
    log("varnok_style_count(" + h(p) + "," + s(category) + ")");
    const auto it = rec::styles.find(s(category));
    return it != rec::styles.end() ? int(it->second.size()) : 4;
}
int varnok_style_name(void *p, const char *category, int idx, char *buffer, int size)
{
    log("varnok_style_name(" + h(p) + "," + s(category) + "," + to_string(idx) + "," +
        to_string(size) + ")");
    const auto it = rec::styles.find(s(category));
    return it != rec::styles.end() ? rec::fillName(it->second, idx, buffer, size) : rec::fill(buffer, size);
}
int varnok_variable_info(void *p, int idx, char *buffer, int size)
{
    log("varnok_variable_info(" + h(p) + "," + to_string(idx) + "," + to_string(size) + ")");
    return rec::fill(buffer, size);
}
double varnok_get_thermo(void *p, const char *keyword)
{
    log("varnok_get_thermo(" + h(p) + "," + s(keyword) + ")");
    return 2.5;
}
void *varnok_last_thermo(void *p, const char *what, int index)
{
    log("varnok_last_thermo(" + h(p) + "," + s(what) + "," + to_string(index) + ")");
    if (!rec::thermoScripted) return rec::handle();
    const std::string w = s(what);
    rec::thermoNum = int(rec::thermoKeywords.size());
    if (w == "setup") return &rec::thermoSetup;
    if (w == "step") return &rec::thermoStep;
    if (w == "num") return &rec::thermoNum;
    if (w == "line") return &rec::thermoLine;
    if (w == "lock" || w == "unlock") return rec::handle();
    if (w == "imagename") return const_cast<char *>(rec::imageName.c_str());
    if (w == "serial") return rec::thermoSerial >= 0 ? &rec::thermoSerial : nullptr;
    if (index < 0 || size_t(index) >= rec::thermoKeywords.size()) return nullptr;
    if (w == "keyword") return const_cast<char *>(rec::thermoKeywords[size_t(index)].c_str());
    if (w == "type") return &rec::thermoType;
    if (w == "data") return &rec::thermoValues[size_t(index)];
    return nullptr;
}
void *varnok_thermo_row(void *p, int64_t after, const char *what, int index)
{
    log("varnok_thermo_row(" + h(p) + "," + to_string(after) + "," + s(what) + "," + to_string(index) + ")");
    static int lost = 0;
    static int num = 0;
    static int type = 2;
    for (rec::KeptRow &row : rec::thermoRows) {
        if (row.serial <= after) continue;
        const std::string w = s(what);
        num = int(row.values.size());
        lost = after < rec::thermoLostBefore;
        if (w == "serial") return &row.serial;
        if (w == "step") return &row.step;
        if (w == "row") return row.number > 0 ? &row.number : nullptr;
        if (w == "num") return &num;
        if (w == "lost") return &lost;
        if (index < 0 || size_t(index) >= row.values.size()) return nullptr;
        if (w == "keyword") return const_cast<char *>(row.keywords[size_t(index)].c_str());
        if (w == "type") return &type;
        if (w == "data") return &row.values[size_t(index)];
        return nullptr;
    }
    return nullptr;
}
int varnok_is_running(void *p)
{
    log("varnok_is_running(" + h(p) + ")");
    return 2;
}
void varnok_force_timeout(void *p) { log("varnok_force_timeout(" + h(p) + ")"); }
int varnok_has_error(void *p)
{
    log("varnok_has_error(" + h(p) + ")");
    return rec::pendingError.empty() ? rec::hasError : 1;
}
int varnok_get_last_error_message(void *p, char *buffer, int size)
{
    log("varnok_get_last_error_message(" + h(p) + "," + to_string(size) + ")");
    if (!rec::pendingError.empty()) {
        const std::vector<std::string> message{rec::pendingError};
        rec::pendingError.clear();
        rec::fillName(message, 0, buffer, size);
        return 1;
    }
    return rec::fill(buffer, size);
}
int varnok_config_has_package(const char *pkg)
{
    log("varnok_config_has_package(" + s(pkg) + ")");
    return 5;
}
int varnok_config_accelerator(const char *pkg, const char *category, const char *setting)
{
    log("varnok_config_accelerator(" + s(pkg) + "," + s(category) + "," + s(setting) + ")");
    return 1;
}
int varnok_config_has_omp_support(void)
{
    log("varnok_config_has_omp_support()");
    return 1;
}
int varnok_config_has_png_support(void)
{
    log("varnok_config_has_png_support()");
    return 0;
}
int varnok_config_has_jpeg_support(void)
{
    log("varnok_config_has_jpeg_support()");
    return 1;
}
int varnok_config_has_curl_support(void)
{
    log("varnok_config_has_curl_support()");
    return 0;
}
int varnok_has_gpu_device(void)
{
    log("varnok_has_gpu_device()");
    return 0;
}

} // extern "C"

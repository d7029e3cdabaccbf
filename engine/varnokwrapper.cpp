/*
 * Wraps the engine's C interface around one optional handle: open creates it once, close or
 * finalize release it, and almost every call returns a neutral value (0, null, empty) while it is
 * absent. Strings pass in as local 8-bit text; names and messages come back through fixed buffers
 * that fromBuffer decodes, and the list helpers build on the count and name calls.
 */
#include "engine/varnokwrapper.h"

#include "varnok.h"

#include <QByteArray>

#include <cstring>

namespace {

constexpr int BUFLEN = 1024;

// Engine names and messages come back in fixed buffers that need not be
// terminated: decode up to the first NUL or the whole buffer.
QString fromBuffer(const char *buf)
{
    // A name "pair" followed by a NUL decodes 4 bytes; a buffer with no NUL in its 1024 bytes is
    // decoded whole.
    const void *nul = std::memchr(buf, '\0', BUFLEN);
    const int len = nul ? int(static_cast<const char *>(nul) - buf) : BUFLEN;
    return QString::fromLocal8Bit(buf, len);
}

int mapStyle(int style)
{
    // Styles 0 to 2 pass unchanged; anything else becomes -1.
    return (style >= 0 && style <= 2) ? style : -1;
}

// The engine's type code 3 is not used by the front end; its indices 3 and 4
// stand for the row and column counts.
int mapType(int type)
{
    // Front-end type 2 stays 2, 3 becomes 4 and 4 becomes 5; 5 or a negative type gives -1.
    static const int types[] = {0, 1, 2, 4, 5};
    return (type >= 0 && type <= 4) ? types[type] : -1;
}

} // namespace

VarnokWrapper::VarnokWrapper() : varnok(nullptr) {}

void VarnokWrapper::open(int argc, char **argv)
{
    // A second open while a handle exists is ignored, so the first arguments stand.
    if (!varnok) varnok = varnok_open_no_mpi(argc, argv, nullptr);
}

void VarnokWrapper::close()
{
    if (varnok) varnok_close(varnok);
    // Cleared either way, so a later open creates a new handle.
    varnok = nullptr;
}

void VarnokWrapper::finalize()
{
    if (!varnok) return;
    // The handle is closed before the MPI, Kokkos and Python finalize calls; with no handle none
    // of them run.
    varnok_close(varnok);
    varnok_mpi_finalize();
    varnok_kokkos_finalize();
    varnok_python_finalize();
    varnok = nullptr;
}

int VarnokWrapper::version()
{
    return varnok ? varnok_version(varnok) : 0;
}

void VarnokWrapper::command(const QString &line)
{
    // The QByteArray from toLocal8Bit lives until the end of the statement, so the pointer stays
    // valid through the call.
    if (varnok) varnok_command(varnok, line.toLocal8Bit().constData());
}

void VarnokWrapper::commandsString(const QString &text)
{
    if (varnok) varnok_commands_string(varnok, text.toLocal8Bit().constData());
}

void VarnokWrapper::file(const QString &path)
{
    if (varnok) varnok_file(varnok, path.toLocal8Bit().constData());
}

int VarnokWrapper::extractSetting(const char *name)
{
    return varnok ? varnok_extract_setting(varnok, name) : 0;
}

void *VarnokWrapper::extractGlobal(const char *name)
{
    return varnok ? varnok_extract_global(varnok, name) : nullptr;
}

std::optional<QString> VarnokWrapper::globalText(const char *name)
{
    const auto *text = static_cast<const char *>(extractGlobal(name));
    // Null means the engine has no such global or there is no handle; the bytes are read as UTF-8
    // up to their terminator.
    if (!text) return std::nullopt;
    return QString::fromUtf8(text);
}

void *VarnokWrapper::extractPair(const char *name)
{
    return varnok ? varnok_extract_pair(varnok, name) : nullptr;
}

void *VarnokWrapper::extractAtom(const char *name)
{
    return varnok ? varnok_extract_atom(varnok, name) : nullptr;
}

double VarnokWrapper::extractVariable(const char *name)
{
    double value = 0.0;
    void *ptr = nullptr;
    if (varnok) ptr = varnok_extract_variable(varnok, name, nullptr);
    // The double is copied out before the engine's memory is handed to varnok_free.
    if (ptr) value = *static_cast<double *>(ptr);
    varnok_free(ptr);
    return value;
}

int VarnokWrapper::extractVariableDatatype(const QString &name)
{
    if (!varnok) return -1;
    const int type = varnok_extract_variable_datatype(varnok, name.toLocal8Bit().constData());
    // Only types 0 to 3 pass; other values, like a missing handle, give -1.
    return (type >= 0 && type <= 3) ? type : -1;
}

void *VarnokWrapper::extractCompute(const QString &id, int style, int type)
{
    const int s = mapStyle(style);
    const int t = mapType(type);
    // Style and type are mapped before the handle check, and an unknown one goes to the engine as
    // -1.
    if (!varnok) return nullptr;
    return varnok_extract_compute(varnok, id.toLocal8Bit().constData(), s, t);
}

void *VarnokWrapper::extractFix(const QString &id, int style, int type, int row, int column)
{
    const int s = mapStyle(style);
    const int t = mapType(type);
    if (!varnok) return nullptr;
    return varnok_extract_fix(varnok, id.toLocal8Bit().constData(), s, t, row, column);
}

int VarnokWrapper::idCount(const char *category)
{
    return varnok ? varnok_id_count(varnok, category) : 0;
}

int VarnokWrapper::hasId(const char *category, const char *name)
{
    return varnok ? varnok_has_id(varnok, category, name) : 0;
}

QString VarnokWrapper::idName(const char *category, int index)
{
    if (!varnok) return {};
    char buf[BUFLEN];
    // A zero return from the engine yields an empty string rather than the buffer's contents.
    if (varnok_id_name(varnok, category, index, buf, BUFLEN) == 0) return {};
    return fromBuffer(buf);
}

int VarnokWrapper::idName(const char *category, int index, char *buffer, int size)
{
    return varnok ? varnok_id_name(varnok, category, index, buffer, size) : 0;
}

int VarnokWrapper::styleCount(const char *category)
{
    return varnok ? varnok_style_count(varnok, category) : 0;
}

QString VarnokWrapper::styleName(const char *category, int index)
{
    if (!varnok) return {};
    char buf[BUFLEN];
    if (varnok_style_name(varnok, category, index, buf, BUFLEN) == 0) return {};
    return fromBuffer(buf);
}

int VarnokWrapper::styleName(const char *category, int index, char *buffer, int size)
{
    return varnok ? varnok_style_name(varnok, category, index, buffer, size) : 0;
}

QString VarnokWrapper::variableInfo(int index)
{
    if (!varnok) return {};
    char buf[BUFLEN];
    if (varnok_variable_info(varnok, index, buf, BUFLEN) == 0) return {};
    return fromBuffer(buf);
}

int VarnokWrapper::variableInfo(int index, char *buffer, int size)
{
    return varnok ? varnok_variable_info(varnok, index, buffer, size) : 0;
}

double VarnokWrapper::getThermo(const char *keyword)
{
    return varnok ? varnok_get_thermo(varnok, keyword) : 0.0;
}

void *VarnokWrapper::lastThermo(const char *what, int index)
{
    return varnok ? varnok_last_thermo(varnok, what, index) : nullptr;
}

void *VarnokWrapper::thermoRow(qint64 after, const char *what, int index)
{
    return varnok ? varnok_thermo_row(varnok, after, what, index) : nullptr;
}

bool VarnokWrapper::isRunning()
{
    // Without a handle nothing is running.
    return varnok ? varnok_is_running(varnok) != 0 : false;
}

void VarnokWrapper::forceTimeout()
{
    if (varnok) varnok_force_timeout(varnok);
}

// The error calls go to the engine also while closed: it answers a null handle.
bool VarnokWrapper::hasError() const
{
    return varnok_has_error(varnok) != 0;
}

QString VarnokWrapper::lastErrorMessage()
{
    if (varnok_has_error(varnok) == 0) return {};
    char buf[BUFLEN];
    // Zeroed first so that a message the engine leaves unwritten decodes as empty.
    std::memset(buf, 0, BUFLEN);
    varnok_get_last_error_message(varnok, buf, BUFLEN);
    return fromBuffer(buf);
}

int VarnokWrapper::getLastErrorMessage(char *buffer, int size)
{
    // Like the other error calls, forwarded even with no handle.
    return varnok_get_last_error_message(varnok, buffer, size);
}

bool VarnokWrapper::configHasPackage(const char *package) const
{
    // The config and device queries take no handle, so they answer before open too.
    return varnok_config_has_package(package) != 0;
}

bool VarnokWrapper::configAccelerator(const char *package, const char *category,
                                      const char *setting) const
{
    return varnok_config_accelerator(package, category, setting) != 0;
}

bool VarnokWrapper::configHasOmpSupport() const
{
    return varnok_config_has_omp_support() != 0;
}

bool VarnokWrapper::configHasPngSupport() const
{
    return varnok_config_has_png_support() != 0;
}

bool VarnokWrapper::configHasJpegSupport() const
{
    return varnok_config_has_jpeg_support() != 0;
}

bool VarnokWrapper::configHasCurlSupport() const
{
    return varnok_config_has_curl_support() != 0;
}

bool VarnokWrapper::hasGpuDevice() const
{
    return varnok_has_gpu_device() != 0;
}

bool VarnokWrapper::loadLib(const QString &)
{
    // Takes no path into account and always reports success.
    return true;
}

QStringList VarnokWrapper::idNames(const char *category)
{
    QStringList names;
    const int count = idCount(category);
    for (int i = 0; i < count; ++i) {
        const QString name = idName(category, i);
        // Empty names are skipped, so a list position need not match the engine's index.
        if (!name.isEmpty()) names << name;
    }
    return names;
}

QStringList VarnokWrapper::styleNames(const char *category)
{
    QStringList names;
    const int count = styleCount(category);
    for (int i = 0; i < count; ++i) {
        const QString name = styleName(category, i);
        if (!name.isEmpty()) names << name;
    }
    return names;
}

QStringList VarnokWrapper::variableInfos()
{
    QStringList infos;
    const int count = idCount("variable");
    // Unlike idNames, empty entries are kept, so position i is the engine's variable i.
    for (int i = 0; i < count; ++i) infos << variableInfo(i);
    return infos;
}

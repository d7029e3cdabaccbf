// The C interface: every call is guarded, so that no exception and no error
// ever leaves the library.
#include "varnok.h"

#include "engine.h"

#include <cstdlib>
#include <cstring>
#include <new>

#define VK_API __attribute__((visibility("default")))

namespace vk {

namespace {

// Splits the package list into names. It comes from VARNOK_ENGINE_PACKAGES, or "OPENMP,OPT" when
// the variable is unset. Appending a comma to the text makes the last item get flushed. Blank and
// whitespace-only items are dropped, so " OPENMP , ,OPT" yields {"OPENMP","OPT"}.
std::vector<std::string> envPackages()
{
    const char *env = getenv("VARNOK_ENGINE_PACKAGES");
    std::string s = env ? env : "OPENMP,OPT";
    std::vector<std::string> out;
    std::string cur;
    for (char c : s + ",") {
        if (c == ',') {
            // If b was found, a non-blank character exists, so e is valid as well. Only spaces and
            // tabs are trimmed from the ends.
            size_t b = cur.find_first_not_of(" \t"), e = cur.find_last_not_of(" \t");
            if (b != std::string::npos) out.push_back(cur.substr(b, e - b + 1));
            cur.clear();
        } else cur += c;
    }
    return out;
}

// Matches exact text first. When nocase is set, it also accepts equal-length names that differ
// only in letter case, so "kokkos" matches "KOKKOS".
bool listHas(const std::vector<std::string> &l, const std::string &name, bool nocase)
{
    for (auto &p : l) {
        if (p == name) return true;
        if (nocase && p.size() == name.size() && strcasecmp(p.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// Runs one entry point; errors become the error state, never a crash.
template <class F> void guarded(Engine *e, F &&fn)
{
    // Error is caught first so the engine's own message and kind are kept. bad_alloc must come
    // before std::exception because it derives from it.
    try {
        fn();
    } catch (const Error &err) {
        e->setError(err);
    } catch (const std::bad_alloc &) {
        e->setError(Error{"Out of memory", 0, "api.cpp", __LINE__});
    } catch (const std::exception &ex) {
        e->setError(Error{std::string("Internal error: ") + ex.what(), 0, "api.cpp", __LINE__});
    } catch (...) {
        e->setError(Error{"Internal error", 0, "api.cpp", __LINE__});
    }
    // Publishing runs even after a failure, so readers of the published state see this call's
    // result. Its own exceptions are swallowed so that nothing leaves the library.
    try {
        e->publish();
    } catch (...) {
    }
    // Flushes stdout so the call's output reaches the caller before control returns.
    fflush(stdout);
}

// Writes nothing and returns 0 for a null buffer or a non-positive size. Otherwise it copies at
// most size-1 bytes and always NUL-terminates. It returns 1 even when the text was cut, so "hello"
// with size 4 becomes "hel".
int copyOut(const std::string &s, char *buf, int size)
{
    if (!buf || size <= 0) return 0;
    size_t n = std::min(s.size(), (size_t)size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return 1;
}

} // namespace

// The lookup is case-sensitive, so callers must pass upper-case names such as "KOKKOS".
bool Engine::hasPackage(const std::string &p) const { return listHas(packages, p, false); }

// The package list must be loaded before argument parsing, because -package and -kokkos check it.
// Argument errors are caught by guarded and become the error state, so construction still
// succeeds.
Engine::Engine(int argc, char **argv)
{
    if (const char *s = getenv("VARNOK_ENGINE_VERSION")) {
        // A version outside 1..99999999, or a non-numeric one, leaves the default version in
        // place.
        long v = strtol(s, nullptr, 10);
        if (v > 0 && v < 100000000) version = (int)v;
    }
    if (const char *s = getenv("VARNOK_ENGINE_GIT_BRANCH")) gitBranch = s;
    // A negative delay is clamped to zero.
    if (const char *s = getenv("VARNOK_ENGINE_STEP_DELAY_US")) stepDelayUs = std::max(0L, strtol(s, nullptr, 10));
    packages = envPackages();
    clearSystem();
    if (const char *log = getenv("VARNOK_ENGINE_ARGV_LOG")) {
        if (FILE *fp = fopen(log, "a")) {
            // Arguments are joined with single spaces. A null argv or a null entry is logged as an
            // empty string.
            for (int i = 0; i < argc; ++i) fprintf(fp, "%s%s", i ? " " : "", argv && argv[i] ? argv[i] : "");
            fprintf(fp, "\n");
            fclose(fp);
        }
    }
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int mo = (version / 100) % 100;
    char banner[128];
    snprintf(banner, sizeof banner, "VARNOK (%d %s %d)\n", version % 100, (mo >= 1 && mo <= 12) ? months[mo - 1] : "???", version / 10000);
    out(banner);
    guarded(this, [&] {
        std::string logName;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv && argv[i] ? argv[i] : "";
            // Consumes the next argument as the value of the current option. It fails when there
            // is no next argument or when that argument is null.
            auto next = [&](const char *what) -> std::string {
                if (i + 1 >= argc || !argv[i + 1]) VK_FAIL(std::string("Invalid command-line argument: missing value of ") + what);
                return argv[++i];
            };
            if (a == "-log" || a == "-l") logName = next("-log");
            else if (a == "-echo" || a == "-e") {
                std::string v = next("-echo");
                // Only the four listed values are accepted. Only "screen" and "both" turn screen
                // echo on.
                if (v != "screen" && v != "none" && v != "log" && v != "both") VK_FAIL("Invalid -echo setting " + v);
                echoScreen = v == "screen" || v == "both";
            } else if (a == "-cite" || a == "-c") next("-cite");
            else if (a == "-screen" || a == "-sc") next("-screen");
            else if (a == "-nocite" || a == "-nc" || a == "-nonbuf" || a == "-nb") {
            } else if (a == "-suffix" || a == "-sf") {
                // Builds the words of a suffix command. The "hybrid" form takes two more values.
                std::vector<std::string> w = {"suffix", next("-suffix")};
                if (w[1] == "hybrid") {
                    w.push_back(next("-suffix hybrid"));
                    w.push_back(next("-suffix hybrid"));
                }
                cmdSuffix(w);
            } else if (a == "-pk" || a == "-package") {
                std::string pk = next("-package");
                // Only these five lower-case short names are accepted. Each maps to the package
                // name that must be present in the package list.
                static const std::map<std::string, std::string> names = {
                    {"omp", "OPENMP"}, {"intel", "INTEL"}, {"gpu", "GPU"}, {"kokkos", "KOKKOS"}, {"opt", "OPT"}};
                auto it = names.find(pk);
                if (it == names.end()) VK_FAIL("Unknown package " + pk + " in -package argument");
                if (!hasPackage(it->second)) VK_FAIL("Package " + it->second + " is not installed");
                // Every following argument that does not start with '-' becomes a package option.
                // For example, "-pk omp 4 -log x" gives {"package","omp","4"}.
                std::vector<std::string> w = {"package", pk};
                while (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') w.push_back(argv[++i]);
                cmdPackage(w);
            } else if (a == "-kokkos" || a == "-k") {
                // Only "on" and "off" are accepted. Any following arguments that do not start with
                // '-' are skipped.
                std::string onoff = next("-kokkos");
                if (onoff != "on" && onoff != "off") VK_FAIL("Invalid -kokkos setting " + onoff);
                if (onoff == "on" && !hasPackage("KOKKOS")) VK_FAIL("Cannot use -kokkos on without KOKKOS installed");
                while (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') ++i;
            } else if (a == "-var" || a == "-v") {
                // Builds an index-style variable command, so "-var n 1 2" becomes
                // {"variable","n","index","1","2"}.
                std::vector<std::string> w = {"variable", next("-var"), "index"};
                while (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') w.push_back(argv[++i]);
                cmdVariable(w);
            } else {
                // Any other argument fails, including bare positional words.
                VK_FAIL("Invalid command-line argument: " + a);
            }
        }
        // The log file is opened only after every argument has been parsed. A missing name or
        // "none" means no log file is opened.
        if (!logName.empty() && logName != "none") {
            logFile = fopen(logName.c_str(), "w");
            if (!logFile) VK_FAIL("Cannot open logfile " + logName);
        }
    });
}

// Closes the log file if one was opened.
Engine::~Engine()
{
    if (logFile) fclose(logFile);
}

} // namespace vk

using vk::Engine;

// Turns the opaque C handle back into the Engine it was created from.
static Engine *E(void *h) { return static_cast<Engine *>(h); }

namespace {
// Marks the whole execution of an input as running.
struct RunningFlag {
    Engine *e;
    // Clears the timeout flag and the published output first. It marks the input as running only
    // at the end, through beginInput.
    RunningFlag(Engine *en) : e(en)
    {
        e->timeoutExpired = false;
        e->resetPublishedOutput();
        // Kept rows of an earlier input are not this one's. A clear inside an input
        // keeps them: a reader that has not taken them yet still gets them.
        e->thermoFloor = e->thermoSerial.load();
        e->thermoRowCount = 0;
        e->beginInput();
    }
    // Runs after guarded has already published, so the running mark is cleared only once this
    // input's results are out.
    ~RunningFlag()
    {
        // A timeout set for one input (the dry run sets a zero timeout before
        // its input) must not turn the next input's runs into dry runs too.
        e->timerTimeout = -1.0;
        e->timeoutExpired = false;
        e->endInput();
    }
};
} // namespace


namespace vk {

// inputState holds the input serial in its upper bits and the running mark in bit 0. From state 6
// (serial 3, idle) this step goes to serial 4, giving state 9.
void Engine::beginInput()
{
    // a request made while idle (for this input) stays; the new serial and the
    // running mark appear together
    const uint64_t serial = (inputState.load() >> 1) + 1;
    // A single store sets the new serial and the running mark together, so no reader sees one
    // without the other.
    inputState = serial << 1 | 1u;
    running = true;
}

// Clears only the running bit and keeps the serial, so state 9 becomes 8.
void Engine::endInput()
{
    running = false;
    inputState = inputState.load() & ~uint64_t(1);
}

// While running, the request targets the current serial. While idle, it targets the next one, so
// state 9 gives target 4 and state 8 gives target 5.
void Engine::requestStop()
{
    const uint64_t st = inputState.load();
    stopTarget = (st & 1u) ? st >> 1 : (st >> 1) + 1;
}

bool Engine::stopRequested() const
{
    const uint64_t st = inputState.load();
    // True only while an input is running and the target is that input's serial. A target left
    // from an earlier input never matches.
    return (st & 1u) && stopTarget.load() == st >> 1;
}

void Engine::dropStaleStop()
{
    // a single command while idle is the front end preparing the next input:
    // a request left over from the previous one is stale by now
    const uint64_t st = inputState.load();
    if (!(st & 1u)) {
        uint64_t next = (st >> 1) + 1;
        // Clears the target only when it equals the next serial, which is exactly what an idle
        // request sets. Any other target is left untouched.
        stopTarget.compare_exchange_strong(next, 0);
    }
}

} // namespace vk

extern "C" {

VK_API void *varnok_open_no_mpi(int argc, char **argv, void *)
{
    const char *fail = getenv("VARNOK_ENGINE_FAIL_OPEN");
    // Any value other than empty or "0" makes opening fail on purpose.
    if (fail && *fail && strcmp(fail, "0") != 0) return nullptr;
    try {
        // Argument errors do not throw here because the constructor guards them. Only exceptions
        // from outside that guard turn into a null handle.
        return new Engine(argc, argv);
    } catch (...) {
        return nullptr;
    }
}

VK_API void varnok_close(void *h)
{
    // A null handle is ignored.
    if (!h) return;
    delete E(h);
    fflush(stdout);
}

// These finalize calls have no work to do here and return at once.
VK_API void varnok_mpi_finalize(void) {}
VK_API void varnok_kokkos_finalize(void) {}
VK_API void varnok_python_finalize(void) {}

// A null handle reports version 0.
VK_API int varnok_version(void *h) { return h ? E(h)->version : 0; }

// Clears any earlier error under the lock, so each entry point reports only its own failure.
static void clearStale(Engine *e)
{
    std::lock_guard<std::mutex> lk(e->errMutex);
    e->errMessage.clear();
    e->errKind = 0;
    e->hasError = false;
}

// A single command is not wrapped in RunningFlag, so the running mark stays off. It always returns
// null.
VK_API char *varnok_command(void *h, const char *cmd)
{
    if (!h || !cmd) return nullptr;
    Engine *e = E(h);
    clearStale(e);
    e->dropStaleStop();
    vk::guarded(e, [&] { e->command(cmd); });
    return nullptr;
}


VK_API void varnok_commands_string(void *h, const char *text)
{
    if (!h || !text) return;
    Engine *e = E(h);
    clearStale(e);
    // The flag spans the whole input. Its destructor runs after guarded has finished, so running
    // stays true until results are published.
    RunningFlag rf(e);
    e->currentLine = 0;
    vk::guarded(e, [&] { e->commandsString(text); });
}

VK_API void varnok_file(void *h, const char *path)
{
    if (!h || !path) return;
    Engine *e = E(h);
    clearStale(e);
    RunningFlag rf(e);
    e->currentLine = 0;
    vk::guarded(e, [&] { e->file(path); });
}

VK_API int varnok_extract_setting(void *h, const char *name)
{
    if (!h || !name) return 0;
    Engine *e = E(h);
    // Reads the published snapshot, not live state. An unknown name gives 0.
    std::lock_guard<std::mutex> lk(e->pubMutex);
    auto it = e->pub.settings.find(name);
    return it == e->pub.settings.end() ? 0 : it->second;
}

VK_API void *varnok_extract_global(void *h, const char *name)
{
    if (!h || !name) return nullptr;
    Engine *e = E(h);
    std::string n = name;
    if (n == "units") {
        // Text values are copied into fixed buffers owned by the engine and cut to their size.
        // Each call rewrites the same buffer.
        snprintf(e->unitsText, sizeof e->unitsText, "%s", e->units.name.c_str());
        return e->unitsText;
    }
    if (n == "pair_style") {
        snprintf(e->pairStyleText, sizeof e->pairStyleText, "%s", e->pairStyle.c_str());
        return e->pairStyleText;
    }
    if (n == "git_branch") {
        snprintf(e->branchText, sizeof e->branchText, "%s", e->gitBranch.c_str());
        return e->branchText;
    }
    // Numeric values are returned as pointers to the engine's live fields.
    if (n == "boxlo") return e->boxlo;
    if (n == "boxhi") return e->boxhi;
    if (n == "xlattice") return &e->xlattice;
    if (n == "ylattice") return &e->ylattice;
    if (n == "zlattice") return &e->zlattice;
    if (n == "dt") return &e->dt;
    if (n == "ntimestep") return &e->ntimestep;
    if (n == "natoms") {
        // The count is copied into an engine field so the caller gets a stable 64-bit value.
        e->queryBig = (int64_t)e->natoms();
        return &e->queryBig;
    }
    // Takes the largest pairwise cutoff, skipping row and column 0, the global cutoff, and the
    // coulomb cutoff when one applies, then adds the skin. For example, a cutoff of 2.5 with skin
    // 0.3 gives 2.8. With no positive cutoff the result is 0.
    if (n == "neigh_cutmax") {
        double c = 0.0;
        if (e->pairBase != "none")
            for (size_t i = 1; i < e->cut.size(); ++i)
                for (size_t j = 1; j < e->cut[i].size(); ++j) c = std::max(c, e->cut[i][j]);
        c = std::max(c, e->cutGlobal);
        if (e->pairHasCoul()) c = std::max(c, e->cutCoulGlobal);
        e->queryDouble = c > 0.0 ? c + e->skin : 0.0;
        return &e->queryDouble;
    }
    return nullptr;
}

VK_API void *varnok_extract_pair(void *h, const char *name)
{
    if (!h || !name) return nullptr;
    Engine *e = E(h);
    // sigma is served only for "lj/" styles once a box exists.
    if (std::string(name) == "sigma" && e->boxExist && vk::startsWith(e->pairBase, "lj/") && !e->sigmaRows.empty())
        return e->sigmaRows.data();
    // Both names return the same cutoff table.
    if (std::string(name) == "cut_coul" || std::string(name) == "cut") {
        if (e->boxExist && e->pairBase != "none" && !e->cutRows.empty()) return e->cutRows.data();
    }
    return nullptr;
}

VK_API void *varnok_extract_atom(void *h, const char *name)
{
    if (!h || !name) return nullptr;
    Engine *e = E(h);
    std::string n = name;
    // Mass needs a box. Type and id need only non-empty arrays.
    if (n == "mass" && e->boxExist && !e->mass.empty()) return e->mass.data();
    if (n == "type" && !e->type.empty()) return e->type.data();
    if (n == "id" && !e->tag.empty()) return e->tag.data();
    return nullptr;
}

VK_API void *varnok_extract_compute(void *h, const char *id, int style, int type)
{
    if (!h || !id) return nullptr;
    Engine *e = E(h);
    // Refuses while an input is running. The compute is evaluated on each call, and a failed
    // evaluation gives null.
    if (e->running) return nullptr;
    vk::Compute *c = e->findCompute(id);
    if (!c) return nullptr;
    try {
        e->evalCompute(*c);
    } catch (...) {
        return nullptr;
    }
    const bool peratom = e->computeIsPeratom(*c);
    const bool local = c->style == vk::ComputeStyle::BondLocal;
    // For Rdf, type 2 gives the rows, type 4 the row count and type 5 the column count, each
    // stored in the compute's queryInt.
    if (style == 0 && c->style == vk::ComputeStyle::Rdf) {
        if (type == 2) return c->rows.data();
        if (type == 4 || type == 5) {
            c->queryInt = type == 4 ? c->arrayRows : c->arrayCols;
            return &c->queryInt;
        }
        return nullptr;
    }
    // For local data, type 1 gives the values and type 4 their count.
    if (style == 2 && local) {
        if (type == 1) return c->local.data();
        if (type == 4) {
            c->queryInt = (int)c->local.size();
            return &c->queryInt;
        }
        return nullptr;
    }
    if (style == 0 && !peratom && !local) {
        bool hasVector = !c->vector.empty();
        // Msd never offers a scalar. Reduce offers a scalar only when it has no vector.
        bool hasScalar = c->style != vk::ComputeStyle::Msd && (c->style != vk::ComputeStyle::Reduce || !hasVector);
        if (type == 0) return hasScalar ? &c->scalar : nullptr;
        if (type == 1) return hasVector ? c->vector.data() : nullptr;
        if (type == 4) {
            c->queryInt = (int)c->vector.size();
            return hasVector ? &c->queryInt : nullptr;
        }
        return nullptr;
    }
    // Type 1 is valid only with zero columns, type 2 only with one or more. Type 4 gives the atom
    // count and type 5 the column count.
    if (style == 1 && peratom) {
        if (type == 1) return c->ncols == 0 ? c->peratom.data() : nullptr;
        if (type == 2) return c->ncols > 0 ? c->rows.data() : nullptr;
        if (type == 4) {
            c->queryInt = (int)e->natoms();
            return &c->queryInt;
        }
        if (type == 5) {
            c->queryInt = c->ncols;
            return &c->queryInt;
        }
    }
    return nullptr;
}

VK_API void *varnok_extract_fix(void *h, const char *id, int style, int type, int, int)
{
    if (!h || !id) return nullptr;
    Engine *e = E(h);
    vk::Fix *f = e->findFix(id);
    if (!f) return nullptr;
    // Only the global scalar of Nvt and Langevin fixes is served.
    if (style == 0 && type == 0 && (f->style == vk::FixStyle::Nvt || f->style == vk::FixStyle::Langevin)) return &f->scalar;
    return nullptr;
}

VK_API void *varnok_extract_variable(void *h, const char *name, const char *group)
{
    if (!h || !name) return nullptr;
    Engine *e = E(h);
    // Refuses while running. Any exception during lookup or evaluation yields null.
    if (e->running) return nullptr;
    try {
        vk::Variable *var = e->findVariable(name);
        if (!var) return nullptr;
        if (var->style == vk::VarStyle::Atom) {
            // An empty or absent group means bit 1 is used as the mask.
            int bit = group && *group ? e->groupBit(group) : 1;
            std::vector<double> vals = e->evalAtom(var->values[0]);
            // At least one double is allocated so an empty result is still non-null. The caller
            // releases it with varnok_free.
            double *out = static_cast<double *>(malloc(sizeof(double) * std::max<size_t>(1, vals.size())));
            if (!out) return nullptr;
            // Atoms outside the group get 0.0.
            for (size_t i = 0; i < vals.size(); ++i) out[i] = (e->mask[i] & bit) ? vals[i] : 0.0;
            return out;
        }
        double value;
        if (var->style == vk::VarStyle::Equal) value = e->evalEqual(var->values[0]);
        else {
            // Variables that are neither equal nor atom style are read as text. They must parse as
            // a number, or the call returns null.
            std::string t = e->variableText(name);
            if (!vk::isNumber(t)) return nullptr;
            value = strtod(t.c_str(), nullptr);
        }
        double *out = static_cast<double *>(malloc(sizeof(double)));
        if (out) *out = value;
        return out;
    } catch (...) {
        return nullptr;
    }
}

// Returns 0 for equal style, 1 for atom style, 3 for any other style, and -1 for an unknown name
// or null input.
VK_API int varnok_extract_variable_datatype(void *h, const char *name)
{
    if (!h || !name) return -1;
    Engine *e = E(h);
    std::lock_guard<std::mutex> lk(e->pubMutex);
    vk::Variable *var = e->findVariable(name);
    if (!var) return -1;
    if (var->style == vk::VarStyle::Equal) return 0;
    if (var->style == vk::VarStyle::Atom) return 1;
    return 3;
}

// Releases memory returned by varnok_extract_variable.
VK_API void varnok_free(void *p) { free(p); }

VK_API int varnok_id_count(void *h, const char *category)
{
    if (!h || !category) return 0;
    Engine *e = E(h);
    std::lock_guard<std::mutex> lk(e->pubMutex);
    auto it = e->pub.ids.find(category);
    return it == e->pub.ids.end() ? 0 : (int)it->second.size();
}

VK_API int varnok_has_id(void *h, const char *category, const char *name)
{
    if (!h || !category || !name) return 0;
    Engine *e = E(h);
    std::lock_guard<std::mutex> lk(e->pubMutex);
    auto it = e->pub.ids.find(category);
    if (it == e->pub.ids.end()) return 0;
    // Exact, case-sensitive match within the category.
    return std::find(it->second.begin(), it->second.end(), name) != it->second.end() ? 1 : 0;
}

VK_API int varnok_id_name(void *h, const char *category, int idx, char *buffer, int size)
{
    if (!h || !category) return 0;
    Engine *e = E(h);
    std::lock_guard<std::mutex> lk(e->pubMutex);
    auto it = e->pub.ids.find(category);
    // An out-of-range index or unknown category writes an empty string when a buffer is given, and
    // returns 0.
    if (it == e->pub.ids.end() || idx < 0 || (size_t)idx >= it->second.size()) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return vk::copyOut(it->second[idx], buffer, size);
}

VK_API int varnok_style_count(void *h, const char *category)
{
    if (!h || !category) return 0;
    // The style list is rebuilt on each call and read without pubMutex.
    return (int)E(h)->styleList(category).size();
}

VK_API int varnok_style_name(void *h, const char *category, int idx, char *buffer, int size)
{
    if (!h || !category) return 0;
    auto list = E(h)->styleList(category);
    if (idx < 0 || (size_t)idx >= list.size()) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return vk::copyOut(list[idx], buffer, size);
}

VK_API int varnok_variable_info(void *h, int idx, char *buffer, int size)
{
    if (!h) return 0;
    Engine *e = E(h);
    std::lock_guard<std::mutex> lk(e->pubMutex);
    // An out-of-range index writes an empty string when a buffer is given, and returns 0.
    if (idx < 0 || (size_t)idx >= e->pub.variableInfo.size()) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return vk::copyOut(e->pub.variableInfo[idx], buffer, size);
}

VK_API double varnok_get_thermo(void *h, const char *keyword)
{
    if (!h || !keyword) return 0.0;
    Engine *e = E(h);
    std::string k = keyword;
    // The worker may start the next run between these reads; the starting
    // points are read before the current clocks, and nothing goes below zero.
    const bool inRun = e->inRun;
    const double startWall = e->runStartWall.load(), startCpu = e->runStartCpu.load();
    const double el = inRun ? std::max(0.0, vk::wallClock() - startWall) : 0.0;
    // step, cpu, cpuremain and cpuuse come from live counters, so they can be read while an input
    // is running.
    if (k == "step") return (double)e->liveStep.load();
    // "cpu" reports elapsed wall time for the current run, and 0 outside a run.
    if (k == "cpu") return el;
    if (k == "cpuremain") {
        if (!inRun) return 0.0;
        double done = (double)e->runStepsDone.load(), total = (double)e->runStepsTotal.load();
        if (total <= 0.0) return 0.0;
        if (done <= 0.0) return 1.0e9;
        // Projects the remaining time from the pace so far. For example, 10 s for 250 of 1000
        // steps gives 10*750/250 = 30 s. Before the first step it returns 1e9.
        return std::max(0.0, el * (total - done) / done);
    }
    if (k == "cpuuse") {
        if (!inRun || el <= 0.0) return 0.0;
        // Thread CPU time since the run started, as a percentage of wall time. For example, 4.5 s
        // of CPU over 5 s of wall time gives 90.
        return std::max(0.0, 100.0 * (e->threadCpu() - startCpu) / el);
    }
    // Other keywords need engine state and are refused while running.
    if (e->running) return 0.0;
    try {
        int t;
        int64_t iv;
        return e->thermoKeyword(k, t, iv);
    } catch (...) {
        return 0.0;
    }
}

VK_API void *varnok_last_thermo(void *h, const char *what, int index)
{
    // These checks ensure that pointers to the atomic fields can be read by C callers as plain
    // integers.
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "atomic int layout");
    static_assert(sizeof(std::atomic<int64_t>) == sizeof(int64_t), "atomic int64 layout");
    if (!h || !what) return nullptr;
    Engine *e = E(h);
    std::string w = what;
    if (w == "setup") return reinterpret_cast<int *>(&e->setupFlag);
    if (w == "line") return reinterpret_cast<int *>(&e->currentLine);
    if (w == "step") return reinterpret_cast<int64_t *>(&e->thermoStep);
    if (w == "num") return reinterpret_cast<int *>(&e->thermoNum);
    if (w == "serial") return reinterpret_cast<int64_t *>(&e->thermoSerial);
    // "lock" and "unlock" take and release the thermo lock. The engine pointer is returned only as
    // a non-null result.
    if (w == "lock") {
        e->thermoLock.lock();
        return e;
    }
    if (w == "unlock") {
        e->thermoLock.unlock();
        return e;
    }
    if (w == "imagename") {
        static char empty[1] = {0};
        // When there are no images, a static empty string is returned.
        return e->imageCount.load() > 0 ? e->imageNames[e->imageSlot.load()] : empty;
    }
    // The index must be within both the live column count and the stored columns.
    if (index < 0 || index >= e->thermoNum.load() || (size_t)index >= e->thermoCols.size()) return nullptr;
    vk::ThermoColumn &c = e->thermoCols[index];
    if (w == "keyword") return c.keyword;
    if (w == "type") return &c.type;
    if (w == "data") {
        // Type 4 selects the bval field, type 0 the integer field, and any other type the double
        // field.
        if (c.type == 4) return &c.bval;
        if (c.type == 0) return &c.ival;
        return &c.dval;
    }
    return nullptr;
}

VK_API void *varnok_thermo_row(void *h, int64_t after, const char *what, int index)
{
    if (!h || !what) return nullptr;
    Engine *e = E(h);
    // The caller holds the lock while it uses the pointers; this guards the search.
    std::lock_guard<vk::PubLock> lk(e->thermoLock);
    bool lost = false;
    // Finds the kept row that follows serial after. lost reports that rows were dropped before it.
    vk::ThermoRecord *r = e->thermoRowAfter(after, lost);
    if (!r) return nullptr;
    std::string w = what;
    if (w == "serial") return &r->serial;
    if (w == "row") return &r->row;
    if (w == "step") return &r->step;
    if (w == "num") return &r->num;
    if (w == "lost") {
        static int yes = 1, no = 0;
        // Static ints give the caller a pointer that stays valid.
        return lost ? &yes : &no;
    }
    if (index < 0 || (size_t)index >= r->values.size()) return nullptr;
    vk::ThermoValue &v = r->values[index];
    // Keyword strings come from the record's shared keyword list.
    if (w == "keyword") return const_cast<char *>((*r->keywords)[index].c_str());
    if (w == "type") return &v.type;
    if (w == "data") {
        if (v.type == 4) return &v.bval;
        if (v.type == 0) return &v.ival;
        return &v.dval;
    }
    return nullptr;
}

VK_API int varnok_is_running(void *h) { return h && E(h)->running ? 1 : 0; }

VK_API void varnok_force_timeout(void *h)
{
    // Asks the current or next input to stop; see requestStop for which serial it targets.
    if (h) E(h)->requestStop();
}

VK_API int varnok_has_error(void *h) { return h && E(h)->hasError ? 1 : 0; }

VK_API int varnok_get_last_error_message(void *h, char *buffer, int size)
{
    // A null handle still writes a message and reports kind 1.
    if (!h) {
        vk::copyOut("Invalid VARNOK handle", buffer, size);
        return 1;
    }
    Engine *e = E(h);
    std::lock_guard<std::mutex> lk(e->errMutex);
    // The error is reported once: reading it clears the message, kind and flag.
    int kind = e->hasError ? e->errKind : 0;
    vk::copyOut(kind ? e->errMessage : std::string(), buffer, size);
    e->errMessage.clear();
    e->errKind = 0;
    e->hasError = false;
    return kind;
}

VK_API int varnok_config_has_package(const char *pkg)
{
    if (!pkg) return 0;
    // The package list is read from the environment on each call, not from an engine. The match is
    // case-sensitive.
    return vk::listHas(vk::envPackages(), pkg, false) ? 1 : 0;
}

VK_API int varnok_config_accelerator(const char *pkg, const char *category, const char *setting)
{
    if (!pkg || !category || !setting) return 0;
    auto pk = vk::envPackages();
    if (!vk::listHas(pk, pkg, false)) return 0;
    std::string cat = category;
    // For KOKKOS the api setting is matched against the package list ignoring case, so "openmp"
    // matches "OPENMP".
    if (std::string(pkg) == "KOKKOS" && cat == "api") return vk::listHas(pk, setting, true) ? 1 : 0;
    // For other packages, "serial" is always accepted and "openmp" only when OPENMP is listed.
    if (cat == "api") return std::string(setting) == "serial" || (std::string(setting) == "openmp" && vk::listHas(pk, "OPENMP", false));
    // Only double precision is reported.
    if (cat == "precision") return std::string(setting) == "double";
    return 0;
}

VK_API int varnok_config_has_omp_support(void) { return varnok_config_has_package("OPENMP"); }

// Decided at build time by VARNOK_HAVE_PNG.
VK_API int varnok_config_has_png_support(void)
{
#ifdef VARNOK_HAVE_PNG
    return 1;
#else
    return 0;
#endif
}

// Decided at build time by VARNOK_HAVE_JPEG.
VK_API int varnok_config_has_jpeg_support(void)
{
#ifdef VARNOK_HAVE_JPEG
    return 1;
#else
    return 0;
#endif
}

// curl support is always reported as absent.
VK_API int varnok_config_has_curl_support(void) { return 0; }

// Reports a GPU device exactly when the GPU package is listed.
VK_API int varnok_has_gpu_device(void) { return varnok_config_has_package("GPU"); }

} // extern "C"

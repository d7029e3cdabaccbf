// Small helpers shared by the command handlers.
#include "engine.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vk {

// Strips any directory from the source path before throwing, so "src/core/util.cpp" is reported as
// "util.cpp"; the thrown Error carries the message, the code, that short file name and the line.
void fail(const char *file, int line, int code, const std::string &msg)
{
    const char *base = file;
    for (const char *p = file; *p; ++p)
        if (*p == '/') base = p + 1;
    throw Error{msg, code, base, line};
}

double wallClock()
{
    using namespace std::chrono;
    // Uses the monotonic steady clock, so the value has no calendar meaning; only the difference
    // between two calls is useful, as elapsed seconds.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> splitWords(const std::string &s)
{
    std::vector<std::string> out;
    size_t i = 0;
    // Each pass skips a run of whitespace and then takes the following non-whitespace run as one
    // word; the j > i test drops the empty piece that trailing blanks would give, so "  a  b "
    // yields {"a","b"} and an all-blank string yields an empty vector.
    while (i < s.size()) {
        while (i < s.size() && isspace((unsigned char)s[i])) ++i;
        size_t j = i;
        while (j < s.size() && !isspace((unsigned char)s[j])) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool isNumber(const std::string &s)
{
    if (s.empty()) return false;
    const char *b = s.c_str();
    char *e = nullptr;
    errno = 0;
    double d = strtod(b, &e);
    (void)d;
    // strtod must consume the whole string, so "12abc" fails and "1.2.3" fails because parsing
    // stops at the second dot.
    if (e == b || *e != '\0') return false;
    // strtod accepts "nan", "inf" and hex; input numbers are plain decimals
    for (char c : s)
        if (!(isdigit((unsigned char)c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    return true;
}

double numeric(const std::string &s)
{
    if (!isNumber(s)) VK_FAIL("Expected floating point parameter instead of '" + s + "' in input script");
    double d = strtod(s.c_str(), nullptr);
    // A string that passes isNumber can still overflow, as "1e400" parses to infinity, so the
    // parsed value is checked too.
    if (!std::isfinite(d)) VK_FAIL("Floating point parameter '" + s + "' is out of range");
    return d;
}

long long inumeric(const std::string &s)
{
    bool ok = !s.empty();
    for (size_t i = 0; i < s.size() && ok; ++i)
        ok = isdigit((unsigned char)s[i]) || (i == 0 && (s[i] == '-' || s[i] == '+') && s.size() > 1);
    if (!ok) VK_FAIL("Expected integer parameter instead of '" + s + "' in input script");
    errno = 0;
    long long v = strtoll(s.c_str(), nullptr, 10);
    // errno is cleared first so that a stale ERANGE left by an earlier call cannot reject a valid
    // value; strtoll sets it only for values beyond the long long range.
    if (errno == ERANGE) VK_FAIL("Integer parameter '" + s + "' is out of range");
    return v;
}

bool yesno(const std::string &s, const char *cmd)
{
    if (s == "yes" || s == "on") return true;
    if (s == "no" || s == "off") return false;
    // The last case throws, so no value is returned for any word other than yes, on, no or off.
    VK_FAIL(std::string("Expected boolean parameter instead of '") + s + "' in " + cmd + " command");
}

void typeRange(const std::string &s, int nmax, int &lo, int &hi)
{
    // An asterisk gives a range with optional ends: with nmax = 4, "*" gives 1..4, "2*" gives 2..4
    // and "*3" gives 1..3; a plain number gives a one-index range.
    size_t star = s.find('*');
    if (star == std::string::npos) {
        lo = hi = (int)inumeric(s);
    } else {
        std::string a = s.substr(0, star), b = s.substr(star + 1);
        lo = a.empty() ? 1 : (int)inumeric(a);
        hi = b.empty() ? nmax : (int)inumeric(b);
    }
    // Bounds and order are checked after both ends are set, so with nmax = 4 the inputs "0", "5"
    // and "3*2" are all rejected.
    if (lo < 1 || hi > nmax || lo > hi) VK_FAIL("Numeric index " + s + " is out of bounds (1-" + std::to_string(nmax) + ")");
}

std::string fmtg(double v, int prec)
{
    char buf[64];
    // %.*g prints prec significant digits and drops trailing zeros, so fmtg(0.5, 6) gives "0.5".
    snprintf(buf, sizeof buf, "%.*g", prec, v);
    return buf;
}

bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(const std::string &s, const std::string &prefix)
{
    // compare limits the length to what s has, so a prefix longer than s never matches.
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool isRegularFile(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link that points to a regular file passes.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void requireRegularFile(const std::string &path, const std::string &what)
{
    struct stat st;
    // strerror(errno) reports the reason stat failed, such as a missing file or denied permission.
    if (stat(path.c_str(), &st) != 0) VK_FAIL("Cannot open " + what + " " + path + ": " + strerror(errno));
    if (!S_ISREG(st.st_mode)) VK_FAIL("Cannot open " + what + " " + path + ": not a regular file");
}

int clampToInt(double v, int lo, int hi)
{
    // The negated comparison also sends NaN to lo, because every comparison with NaN is false;
    // in-range values are truncated toward zero, so 3.7 gives 3.
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return (int)v;
}

// ---- Park-Miller minimal standard generator
static const int IA = 16807, IM = 2147483647, IQ = 127773, IR = 2836;
// AM maps an integer state in 1..IM-1 onto the open interval (0,1).
static const double AM = 1.0 / IM;

RanPark::RanPark(int seed) : seed_(seed) {}

double RanPark::uniform()
{
    // Schrage's method: IQ and IR are IM / IA and IM % IA, which lets IA * seed_ mod IM be
    // computed without overflowing a 32-bit int; a negative intermediate is brought back into
    // range by adding IM.
    int k = seed_ / IQ;
    seed_ = IA * (seed_ - k * IQ) - IR * k;
    if (seed_ < 0) seed_ += IM;
    return AM * seed_;
}

double RanPark::gaussian()
{
    // The polar method yields two independent normal deviates per accepted pair; the second is
    // cached here and returned by the next call without drawing again.
    if (save_) {
        save_ = false;
        return second_;
    }
    double v1, v2, rsq;
    do {
        v1 = 2.0 * uniform() - 1.0;
        v2 = 2.0 * uniform() - 1.0;
        rsq = v1 * v1 + v2 * v2;
    } while (rsq >= 1.0 || rsq == 0.0);
    double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
    second_ = v1 * fac;
    save_ = true;
    return v2 * fac;
}

// Seed from a position so that velocities do not depend on atom order.
void RanPark::reset(int seed, const double *coord)
{
    // A one-at-a-time style hash mixes the seed bytes and then the bytes of the three coordinates,
    // followed by the final avalanche shifts; equal seed and position always give the same stream
    // whatever the atom order.
    uint32_t hash = 0;
    auto mix = [&hash](const unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            hash += p[i];
            hash += hash << 10;
            hash ^= hash >> 6;
        }
    };
    mix(reinterpret_cast<const unsigned char *>(&seed), sizeof seed);
    mix(reinterpret_cast<const unsigned char *>(coord), 3 * sizeof(double));
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    seed_ = (int)(hash & 0x7ffffff);
    // A zero state would stay zero forever in this multiplicative generator, so 1 is used instead.
    if (seed_ == 0) seed_ = 1;
    // Clearing save_ drops a Gaussian value cached from the previous stream.
    save_ = false;
    // The first few draws after reseeding are discarded before the stream is used.
    for (int i = 0; i < 5; ++i) uniform();
}

Units unitsFor(const std::string &name)
{
    Units u;
    u.name = name;
    // "lj" keeps the default values of Units, setting only the name.
    if (name == "lj") return u;
    if (name == "real") {
        u.boltz = 0.0019872067;
        u.mvv2e = 48.88821291 * 48.88821291;
        u.ftm2v = 1.0 / 48.88821291 / 48.88821291;
        u.qqr2e = 332.06371;
        u.nktv2p = 68568.415;
        u.dt = 1.0;
        u.skin = 2.0;
        return u;
    }
    if (name == "metal") {
        u.boltz = 8.617343e-5;
        u.mvv2e = 1.0364269e-4;
        u.ftm2v = 1.0 / 1.0364269e-4;
        u.qqr2e = 14.399645;
        u.nktv2p = 1.6021765e6;
        u.dt = 0.001;
        u.skin = 2.0;
        return u;
    }
    VK_FAIL("Illegal units command: unknown units '" + name + "'");
}

bool Region::inside(const double *p) const
{
    bool in;
    if (style == "sphere") {
        double dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        in = dx * dx + dy * dy + dz * dz <= r * r;
    } else {
        in = p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2];
    }
    // With interior false the test is inverted, so the region selects the points outside the
    // sphere or box.
    return interior ? in : !in;
}

std::string Variable::current() const
{
    if (style == VarStyle::Loop) {
        int val = loopFirst + which;
        char buf[32];
        // %0*d zero-pads to pad digits: loopFirst 1, which 4 and pad 3 give "005".
        snprintf(buf, sizeof buf, "%0*d", pad, val);
        return buf;
    }
    if (values.empty()) return "";
    // For index style, which is clamped to the last value, so stepping past the end keeps
    // returning the last entry.
    if (style == VarStyle::Index) return values[std::min<size_t>(which, values.size() - 1)];
    return values[0];
}

void PubLock::lock()
{
    std::unique_lock<std::mutex> lk(m_);
    auto me = std::this_thread::get_id();
    // Re-entrant: a thread that already owns the lock passes straight through, and count_ records
    // how many times the owner has locked it.
    cv_.wait(lk, [&] { return count_ == 0 || owner_ == me; });
    owner_ = me;
    ++count_;
}

void PubLock::unlock()
{
    std::lock_guard<std::mutex> lk(m_);
    // an unlock without a matching lock from this thread is ignored
    if (count_ > 0 && owner_ == std::this_thread::get_id()) {
        // Only the unlock that balances the owner's first lock clears the owner and wakes the
        // waiting threads.
        if (--count_ == 0) {
            owner_ = std::thread::id();
            cv_.notify_all();
        }
    }
}

} // namespace vk

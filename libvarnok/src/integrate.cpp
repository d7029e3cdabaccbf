// Runs: set-up, velocity-Verlet steps, thermostats and other fixes, computes,
// the timeout logic.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

namespace vk {

namespace {
// Removes at most one trailing accelerator suffix, the first of the listed ones that matches, so
// "nve/omp" becomes "nve", while a name with none of them comes back unchanged.
std::string stripAccel(const std::string &s)
{
    for (const char *sfx : {"/omp", "/opt", "/intel", "/gpu", "/kk"})
        if (endsWith(s, sfx)) return s.substr(0, s.size() - std::string(sfx).size());
    return s;
}

// Fails unless the exact name is in the style list for the category. When suffixes are on, it
// tries suffix and then suffix2, skipping empty ones. For example, "nve" with suffix "omp" returns
// "nve/omp" only if that variant is itself listed; otherwise it falls through to the plain name.
std::string resolve(const Engine &e, const std::string &category, const std::string &name, const char *what)
{
    auto list = e.styleList(category);
    if (std::find(list.begin(), list.end(), name) == list.end())
        VK_FAIL(std::string("Unrecognized ") + what + " style '" + name + "'");
    if (e.suffixOn)
        for (const std::string &sfx : {e.suffix, e.suffix2}) {
            if (sfx.empty()) continue;
            // The accelerator suffix is stripped first, so an already suffixed name like "nve/opt"
            // is tried as "nve/<suffix>" and not as "nve/opt/<suffix>".
            std::string cand = stripAccel(name) + "/" + sfx;
            if (std::find(list.begin(), list.end(), cand) != list.end()) return cand;
        }
    return name;
}

void checkId(const std::string &id, const char *what)
{
    // The cast to unsigned char keeps isalnum defined for bytes above 127, which are negative as
    // plain char.
    if (id.empty()) VK_FAIL(std::string(what) + " ID must not be empty");
    for (char c : id)
        if (!(isalnum((unsigned char)c) || c == '_' || c == '-'))
            VK_FAIL(std::string(what) + " ID '" + id + "' must have only letters, numbers, underscores or dashes");
}
} // namespace

Fix *Engine::findFix(const std::string &id)
{
    // Linear scan that returns the first fix with this ID, or nullptr. cmdFix relies on the
    // nullptr to tell a new fix from a replacement.
    for (auto &f : fixes)
        if (f->id == id) return f.get();
    return nullptr;
}

Compute *Engine::findCompute(const std::string &id)
{
    // User computes are searched before thermoComputes, so an ID in both lists resolves to the
    // user one; cmdCompute refuses any ID found in either list.
    for (auto &c : computes)
        if (c->id == id) return c.get();
    for (auto &c : thermoComputes)
        if (c->id == id) return c.get();
    return nullptr;
}

double Engine::kineticEnergy(int groupbit)
{
    double ke = 0.0;
    size_t n = natoms();
    for (size_t i = 0; i < n; ++i)
        if (mask[i] & groupbit) {
            const double *vi = &v[3 * i];
            // Mass is per type, indexed by the atom's type. The sum is m·|v|² over group members,
            // and the 0.5·mvv2e is applied once at the end.
            ke += mass[type[i]] * (vi[0] * vi[0] + vi[1] * vi[1] + vi[2] * vi[2]);
        }
    return 0.5 * units.mvv2e * ke;
}

double Engine::computeTemp(int groupbit, double *dofOut)
{
    size_t count = 0, n = natoms();
    for (size_t i = 0; i < n; ++i)
        if (mask[i] & groupbit) ++count;
    // The count of dimension·N degrees of freedom has one dimension's worth removed for the centre
    // of mass. For example, 100 atoms in 3d give 297, and a single atom gives 0, which makes the
    // temperature 0.
    double dof = (double)dimension * count - dimension;
    // dof is reported before the early return, so callers get it even when the temperature itself
    // comes back as 0.
    if (dofOut) *dofOut = dof;
    if (dof <= 0.0 || mass.empty()) return 0.0;
    return 2.0 * kineticEnergy(groupbit) / (dof * units.boltz);
}

double Engine::pressure(double temp)
{
    // Makes sure the virial is up to date for the current positions before it is read.
    ensureEnergy();
    double dof;
    // Group bit 1 is the group that cmdCompute requires for compute pe, so dof here counts that
    // whole group. The temperature comes from the caller, not from this call.
    computeTemp(1, &dof);
    double vol = volume();
    if (vol <= 0.0) return 0.0;
    double w = virial[0] + virial[1] + (dimension == 3 ? virial[2] : 0.0);
    // P = (dof·kB·T + trace of the virial) / (dimension·V), converted by nktv2p. In 2d the zz
    // virial is left out of the trace, and a negative dof is clamped to 0.
    return (std::max(dof, 0.0) * units.boltz * temp + w) / dimension / vol * units.nktv2p;
}

// xx, yy, zz, xy, xz, yz of the pressure tensor: kinetic part and virial
void Engine::pressureTensor(double out[6])
{
    ensureEnergy();
    double kt[6] = {0, 0, 0, 0, 0, 0};
    // Every atom counts here, with no group mask, and the kinetic terms carry no factor of 1/2
    // because the tensor sums m·v_a·v_b.
    for (size_t i = 0; i < natoms(); ++i) {
        double m = mass[type[i]] * units.mvv2e;
        const double *vi = &v[3 * i];
        kt[0] += m * vi[0] * vi[0];
        kt[1] += m * vi[1] * vi[1];
        kt[2] += m * vi[2] * vi[2];
        kt[3] += m * vi[0] * vi[1];
        kt[4] += m * vi[0] * vi[2];
        kt[5] += m * vi[1] * vi[2];
    }
    double vol = volume();
    // A zero or negative volume yields an all-zero tensor instead of a division by zero.
    for (int k = 0; k < 6; ++k) out[k] = vol > 0.0 ? (kt[k] + virial[k]) / vol * units.nktv2p : 0.0;
}

double Engine::targetTemp(const Fix &fx) const
{
    double delta = 0.0;
    // delta is the fraction of the ramp done, clamped to [0,1]. For example, runBegin 0, runEnd
    // 1000, step 250, tstart 300 and tstop 500 give delta 0.25 and a target of 350. When runEnd <=
    // runBegin the target stays at tstart.
    if (runEnd > runBegin) delta = std::min(1.0, std::max(0.0, double(ntimestep - runBegin) / double(runEnd - runBegin)));
    return fx.tstart + delta * (fx.tstop - fx.tstart);
}

// ---- fixes

void Engine::cmdFix(const std::vector<std::string> &a)
{
    // a[0] is the command word, so the ID, group and style are a[1], a[2] and a[3], and everything
    // after them is style arguments.
    if (a.size() < 4) VK_FAIL("Illegal fix command: expected ID, group and style");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Fix command before simulation box is defined");
    checkId(a[1], "Fix");
    auto fx = std::make_unique<Fix>();
    fx->id = a[1];
    fx->group = a[2];
    fx->groupbit = groupBit(a[2]);
    fx->styleName = resolve(*this, "fix", a[3], "fix");
    // Arguments are checked against the base style, so accelerated variants such as "nvt/omp"
    // share the parsing of "nvt".
    std::string base = stripAccel(fx->styleName);
    fx->args.assign(a.begin() + 4, a.end());
    const auto &p = fx->args;
    if (base == "nve") {
        fx->style = FixStyle::Nve;
        if (!p.empty()) VK_FAIL("Illegal fix nve command: no arguments expected");
    } else if (base == "nvt") {
        fx->style = FixStyle::Nvt;
        if (p.size() != 4 || p[0] != "temp") VK_FAIL("Illegal fix nvt command: expected 'temp Tstart Tstop Tdamp'");
        fx->tstart = numeric(p[1]);
        fx->tstop = numeric(p[2]);
        fx->tdamp = numeric(p[3]);
        if (fx->tstart <= 0.0 || fx->tstop <= 0.0 || fx->tdamp <= 0.0) VK_FAIL("Illegal fix nvt command: values must be positive");
    } else if (base == "langevin") {
        fx->style = FixStyle::Langevin;
        if (p.size() < 4) VK_FAIL("Illegal fix langevin command: expected Tstart Tstop damp seed");
        fx->tstart = numeric(p[0]);
        fx->tstop = numeric(p[1]);
        fx->tdamp = numeric(p[2]);
        long long seed = inumeric(p[3]);
        if (fx->tstart < 0.0 || fx->tstop < 0.0 || fx->tdamp <= 0.0) VK_FAIL("Illegal fix langevin command: invalid values");
        // The upper bound keeps the seed within a positive int before the narrowing cast on the
        // next line.
        if (seed <= 0 || seed > 0x7fffffff) VK_FAIL("Illegal fix langevin command: seed must be a positive integer");
        fx->rng = std::make_unique<RanPark>((int)seed);
        // After the four fixed values, the remaining arguments are keyword/value pairs, and "zero"
        // is the only keyword accepted.
        for (size_t i = 4; i < p.size(); i += 2) {
            if (i + 1 >= p.size()) VK_FAIL("Illegal fix langevin command: missing value of " + p[i]);
            if (p[i] == "zero") fx->zeroForce = yesno(p[i + 1], "fix langevin");
            else VK_FAIL("Illegal fix langevin keyword " + p[i]);
        }
    } else if (base == "wall/reflect") {
        fx->style = FixStyle::WallReflect;
        static const char *faces[] = {"xlo", "xhi", "ylo", "yhi", "zlo", "zhi"};
        bool any = false;
        std::string unitsKw = "lattice";
        std::vector<std::pair<int, std::string>> walls;
        // Arguments come in keyword/value pairs. Face index k maps to dimension k/2, and even k is
        // the low side.
        for (size_t i = 0; i < p.size(); i += 2) {
            if (i + 1 >= p.size()) VK_FAIL("Illegal fix wall/reflect command: missing value of " + p[i]);
            int face = -1;
            for (int k = 0; k < 6; ++k)
                if (p[i] == faces[k]) face = k;
            if (face >= 0) {
                if (face >= 4 && dimension == 2) VK_FAIL("Cannot use fix wall/reflect zlo/zhi for a 2d simulation");
                // Reflecting walls are refused on any periodic axis.
                if (periodic[face / 2]) VK_FAIL("Cannot use fix wall/reflect in periodic dimension");
                walls.push_back({face, p[i + 1]});
                any = true;
            } else if (p[i] == "units") {
                if (p[i + 1] != "box" && p[i + 1] != "lattice") VK_FAIL("Illegal fix wall/reflect units " + p[i + 1]);
                unitsKw = p[i + 1];
            } else {
                VK_FAIL("Illegal fix wall/reflect keyword " + p[i]);
            }
        }
        if (!any) VK_FAIL("Illegal fix wall/reflect command: no walls");
        double sc[3];
        // The default "lattice" falls back to box units when no lattice has been defined, so the
        // scale factors are then 1-based box lengths.
        if (unitsKw == "lattice" && latticeStyle == "none") unitsKw = "box";
        latticeSpacing(unitsKw, sc);
        for (auto &w : walls) {
            int d = w.first / 2;
            fx->wallDim[w.first] = 1;
            // EDGE takes the current box bound on that face. Otherwise the value is scaled by the
            // lattice spacing, so "xhi 10" with a spacing of 3 puts the wall at 30.
            fx->wallPos[w.first] = w.second == "EDGE" ? (w.first % 2 ? boxhi[d] : boxlo[d]) : numeric(w.second) * sc[d];
        }
    } else if (base == "enforce2d") {
        fx->style = FixStyle::Enforce2d;
        if (dimension != 2) VK_FAIL("Cannot use fix enforce2d with 3d simulation");
        if (!p.empty()) VK_FAIL("Illegal fix enforce2d command: no arguments expected");
    } else if (base == "setforce") {
        fx->style = FixStyle::SetForce;
        if (p.size() != 3) VK_FAIL("Illegal fix setforce command: expected fx fy fz");
        for (int d = 0; d < 3; ++d) {
            // NULL leaves that component free, and fset stays false for it, so integrateSteps
            // never overwrites it.
            if (p[d] == "NULL") continue;
            fx->fset[d] = true;
            fx->fval[d] = numeric(p[d]);
        }
    } else if (base == "ave/time" || base == "print") {
        createFixOutput(*fx);
    }
    // The lookup happens before the lock is taken. Only the changes to the fixes list below are
    // done under pubMutex.
    Fix *old = findFix(fx->id);
    std::lock_guard<std::mutex> lk(pubMutex);
    if (old) {
        if (old->styleName != fx->styleName) VK_FAIL("Replacing a fix, but new style != old style");
        // Replacement happens in place, so the new fix keeps the old one's position. This matters
        // because integrateSteps applies fixes in list order.
        for (auto &f : fixes)
            if (f.get() == old) f = std::move(fx);
        return;
    }
    fixes.push_back(std::move(fx));
}

void Engine::cmdUnfix(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal unfix command: expected one fix ID");
    if (!eraseById(fixes, a[1])) VK_FAIL("Could not find fix ID " + a[1] + " to delete");
}

// ---- computes

void Engine::cmdCompute(const std::vector<std::string> &a)
{
    if (a.size() < 4) VK_FAIL("Illegal compute command: expected ID, group and style");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Compute command before simulation box is defined");
    checkId(a[1], "Compute");
    // Unlike fixes, computes cannot be redefined; a repeated ID is an error.
    if (findCompute(a[1])) VK_FAIL("Reuse of compute ID '" + a[1] + "'");
    auto c = std::make_unique<Compute>();
    c->id = a[1];
    c->group = a[2];
    c->groupbit = groupBit(a[2]);
    c->styleName = resolve(*this, "compute", a[3], "compute");
    std::string base = stripAccel(c->styleName);
    c->args.assign(a.begin() + 4, a.end());
    const auto &p = c->args;
    // The array is nullptr-terminated, and isProp below walks it up to that sentinel.
    static const char *props[] = {"id", "type", "mol", "mass", "q", "x", "y", "z", "xu", "yu", "zu", "ix", "iy", "iz",
                                  "vx", "vy", "vz", "fx", "fy", "fz", nullptr};
    auto isProp = [](const std::string &s) {
        for (int k = 0; props[k]; ++k)
            if (s == props[k]) return true;
        return false;
    };
    if (base == "temp") {
        c->style = ComputeStyle::Temp;
        // Six slots for the kinetic tensor filled by evalCompute: xx, yy, zz, xy, xz and yz.
        c->vector.assign(6, 0.0);
    } else if (base == "pe") {
        c->style = ComputeStyle::Pe;
        // Group bit 1 is taken here to be group all.
        if (c->groupbit != 1) VK_FAIL("Compute pe must use group all");
    } else if (base == "ke") {
        c->style = ComputeStyle::Ke;
    } else if (base == "ke/atom") {
        c->style = ComputeStyle::KeAtom;
    } else if (base == "pe/atom") {
        c->style = ComputeStyle::PeAtom;
    } else if (base == "property/atom") {
        c->style = ComputeStyle::PropertyAtom;
        if (p.empty()) VK_FAIL("Illegal compute property/atom command: no attributes");
        for (auto &s : p) {
            if (!isProp(s)) VK_FAIL("Compute property/atom for attribute " + s + " is not supported");
            if (s == "q" && !qFlag) VK_FAIL("Compute property/atom for atom property q requires atom attribute q");
            if (s == "mol" && !molFlag) VK_FAIL("Compute property/atom for atom property mol requires molecule IDs");
        }
        // A single attribute gives ncols 0 and a per-atom vector. Two or more give one column per
        // attribute, for example "x y z" gives 3.
        c->ncols = p.size() > 1 ? (int)p.size() : 0;
    } else if (base == "reduce") {
        c->style = ComputeStyle::Reduce;
        if (p.size() < 2) VK_FAIL("Illegal compute reduce command: expected mode and inputs");
        static const char *modes[] = {"sum", "min", "max", "ave", "sumsq", "avesq", "sumabs", "aveabs", nullptr};
        bool ok = false;
        for (int k = 0; modes[k]; ++k) ok |= p[0] == modes[k];
        if (!ok) VK_FAIL("Illegal compute reduce mode " + p[0]);
        c->reduceMode = p[0];
        for (size_t k = 1; k < p.size(); ++k) {
            const std::string &in = p[k];
            if (isProp(in)) continue;
            // An input of the form c_ID[n] is checked here by ID only; the column number is read
            // and range-checked when evalCompute runs.
            if (startsWith(in, "c_")) {
                std::string id = in.substr(2);
                size_t br = id.find('[');
                if (br != std::string::npos) id.erase(br);
                Compute *src = findCompute(id);
                if (!src) VK_FAIL("Compute ID " + id + " for compute reduce does not exist");
                if (!computeIsPeratom(*src))
                    VK_FAIL("Compute reduce compute " + id + " does not calculate per-atom values");
            } else if (startsWith(in, "v_")) {
                Variable *var = findVariable(in.substr(2));
                if (!var) VK_FAIL("Variable name " + in.substr(2) + " for compute reduce does not exist");
                if (var->style != VarStyle::Atom) VK_FAIL("Compute reduce variable " + in.substr(2) + " is not atom-style variable");
            } else {
                VK_FAIL("Illegal compute reduce input " + in);
            }
        }
        // With one input the result is a scalar. With several, for example "sum x y z", the vector
        // gets one slot per input (3).
        if (p.size() > 2) c->vector.assign(p.size() - 1, 0.0);
    } else if (!setupAnalysisCompute(*c, base)) {
        VK_FAIL("Unrecognized compute style '" + base + "'");
    }
    // PeAtom reads eatom in evalCompute, and this flag is set for that style alone.
    if (c->style == ComputeStyle::PeAtom) tallyAtom = true;
    std::lock_guard<std::mutex> lk(pubMutex);
    computes.push_back(std::move(c));
}

void Engine::cmdUncompute(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal uncompute command: expected one compute ID");
    if (!eraseById(computes, a[1])) VK_FAIL("Could not find compute ID " + a[1] + " to delete");
}

static double atomProperty(Engine &e, const std::string &s, size_t i)
{
    double len[3];
    // The box lengths are fetched on every call, although only the unwrapped xu/yu/zu branch uses
    // them.
    e.domainLengths(len);
    if (s == "id") return e.tag[i];
    if (s == "type") return e.type[i];
    if (s == "mol") return e.molecule[i];
    if (s == "mass") return e.mass[e.type[i]];
    if (s == "q") return e.q[i];
    // s[0]-'x' maps x, y and z to 0, 1 and 2. The image and velocity names below use s[1] for the
    // same mapping.
    if (s == "x" || s == "y" || s == "z") return e.x[3 * i + (s[0] - 'x')];
    if (s == "xu" || s == "yu" || s == "zu") {
        int d = s[0] - 'x';
        // The unwrapped coordinate adds the image count times the box length. For example, x = 2
        // with image -1 in a box 10 long gives -8.
        return e.x[3 * i + d] + e.image[3 * i + d] * len[d];
    }
    if (s == "ix" || s == "iy" || s == "iz") return e.image[3 * i + (s[1] - 'x')];
    if (s == "vx" || s == "vy" || s == "vz") return e.v[3 * i + (s[1] - 'x')];
    // Returns 0 when forces have not been allocated for this atom yet.
    if (s == "fx" || s == "fy" || s == "fz") return e.f.size() > 3 * i ? e.f[3 * i + (s[1] - 'x')] : 0.0;
    return 0.0;
}

void Engine::evalCompute(Compute &c)
{
    size_t n = natoms();
    switch (c.style) {
    case ComputeStyle::Temp: {
        double dof;
        c.scalar = computeTemp(c.groupbit, &dof);
        // The tensor is rebuilt from zero on each call. Like pressureTensor it holds m·v_a·v_b
        // without a factor 1/2, but it counts group members only.
        c.vector.assign(6, 0.0);
        for (size_t i = 0; i < n; ++i)
            if (mask[i] & c.groupbit) {
                double m = mass[type[i]] * units.mvv2e;
                const double *vi = &v[3 * i];
                c.vector[0] += m * vi[0] * vi[0];
                c.vector[1] += m * vi[1] * vi[1];
                c.vector[2] += m * vi[2] * vi[2];
                c.vector[3] += m * vi[0] * vi[1];
                c.vector[4] += m * vi[0] * vi[2];
                c.vector[5] += m * vi[1] * vi[2];
            }
        break;
    }
    case ComputeStyle::Pe:
        ensureEnergy();
        // The total is the sum of four energy terms, made current by ensureEnergy first.
        c.scalar = evdwl + ecoul + elong + ebond;
        break;
    case ComputeStyle::Pressure: {
        // args[0] names the temperature compute. An empty argument list looks up an empty ID, and
        // that fails the check below.
        Compute *t = findCompute(c.args.empty() ? std::string() : c.args[0]);
        if (!t || t->style != ComputeStyle::Temp) VK_FAIL("Could not find compute pressure temperature ID");
        // The temperature compute is evaluated first, so the pressure uses a temperature taken at
        // the current step.
        evalCompute(*t);
        c.scalar = pressure(t->scalar);
        c.vector.resize(6);
        pressureTensor(c.vector.data());
        break;
    }
    case ComputeStyle::Ke: c.scalar = kineticEnergy(c.groupbit); break;
    case ComputeStyle::KeAtom:
        // Atoms outside the group keep 0 and still take a slot, so peratom always has one entry
        // per atom.
        c.peratom.assign(n, 0.0);
        for (size_t i = 0; i < n; ++i)
            if (mask[i] & c.groupbit) {
                const double *vi = &v[3 * i];
                c.peratom[i] = 0.5 * units.mvv2e * mass[type[i]] * (vi[0] * vi[0] + vi[1] * vi[1] + vi[2] * vi[2]);
            }
        break;
    case ComputeStyle::PeAtom:
        ensureEnergy();
        c.peratom.assign(n, 0.0);
        // eatom may be shorter than the atom count; any atoms beyond its length stay 0.
        for (size_t i = 0; i < n && i < eatom.size(); ++i)
            if (mask[i] & c.groupbit) c.peratom[i] = eatom[i];
        break;
    case ComputeStyle::PropertyAtom:
        if (c.ncols == 0) {
            c.peratom.assign(n, 0.0);
            for (size_t i = 0; i < n; ++i)
                if (mask[i] & c.groupbit) c.peratom[i] = atomProperty(*this, c.args[0], i);
        } else {
            // Values are stored twice: column by column, and row by row in rowData, with rows[i]
            // pointing at row i.
            c.columns.assign(c.ncols, std::vector<double>(n, 0.0));
            c.rowData.assign(n * c.ncols, 0.0);
            c.rows.assign(n, nullptr);
            for (size_t i = 0; i < n; ++i) {
                // The row pointers are taken after rowData is assigned. A later resize of rowData
                // would leave them dangling, which is why they are rebuilt on every call.
                c.rows[i] = &c.rowData[i * c.ncols];
                if (!(mask[i] & c.groupbit)) continue;
                for (int k = 0; k < c.ncols; ++k) {
                    double val = atomProperty(*this, c.args[k], i);
                    c.columns[k][i] = val;
                    c.rowData[i * c.ncols + k] = val;
                }
            }
        }
        break;
    case ComputeStyle::Reduce: {
        std::vector<double> results;
        for (size_t k = 1; k < c.args.size(); ++k) {
            const std::string &in = c.args[k];
            std::vector<double> vals(n, 0.0);
            if (startsWith(in, "c_")) {
                std::string id = in.substr(2);
                int col = 0;
                size_t br = id.find('[');
                if (br != std::string::npos) {
                    // "c_foo[2]" gives col 2 and ID foo. Without brackets col stays 0, which is
                    // valid only for a source with no columns.
                    col = atoi(id.c_str() + br + 1);
                    id.erase(br);
                }
                Compute *src = findCompute(id);
                if (!src) VK_FAIL("Compute ID " + id + " for compute reduce does not exist");
                // A compute reducing itself would recurse through evalCompute without end.
                if (src == &c) VK_FAIL("Compute reduce cannot use itself");
                // The source is re-evaluated here, so its values belong to the current step even
                // when nothing else has evaluated it.
                evalCompute(*src);
                if (src->ncols > 0) {
                    if (col < 1 || col > src->ncols) VK_FAIL("Compute reduce compute " + id + " column is out of range");
                    vals = src->columns[col - 1];
                } else {
                    vals = src->peratom;
                }
            } else if (startsWith(in, "v_")) {
                Variable *var = findVariable(in.substr(2));
                if (!var || var->style != VarStyle::Atom) VK_FAIL("Variable " + in.substr(2) + " for compute reduce is not an atom-style variable");
                vals = evalAtom(var->values[0]);
            } else {
                for (size_t i = 0; i < n; ++i) vals[i] = atomProperty(*this, in, i);
            }
            const std::string &m = c.reduceMode;
            // min and max start from ±1e300 so that the first group member replaces the start
            // value. The sums start from 0.
            double acc = m == "min" ? 1e300 : m == "max" ? -1e300 : 0.0;
            size_t cnt = 0;
            for (size_t i = 0; i < n && i < vals.size(); ++i) {
                if (!(mask[i] & c.groupbit)) continue;
                double val = vals[i];
                ++cnt;
                if (m == "min") acc = std::min(acc, val);
                else if (m == "max") acc = std::max(acc, val);
                else if (m == "sumsq" || m == "avesq") acc += val * val;
                else if (m == "sumabs" || m == "aveabs") acc += std::fabs(val);
                else acc += val;
            }
            // An empty group leaves min and max at 0 instead of ±1e300.
            if (cnt == 0 && (m == "min" || m == "max")) acc = 0.0;
            // The average modes divide by the number of group members. For example, "ave" over 1,
            // 2 and 3 gives 2, and "avesq" gives 14/3.
            if ((m == "ave" || m == "avesq" || m == "aveabs") && cnt > 0) acc /= (double)cnt;
            results.push_back(acc);
        }
        if (results.size() == 1) c.scalar = results[0];
        else c.vector = results;
        break;
    }
    default: evalAnalysisCompute(c); break;
    }
}

// ---- runs

void Engine::cmdTimestep(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal timestep command: expected one value");
    double d = numeric(a[1]);
    if (d <= 0.0) VK_FAIL("Illegal timestep value " + a[1]);
    dt = d;
    // dtSet records that a timestep was given explicitly, separate from its value.
    dtSet = true;
}

void Engine::cmdResetTimestep(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal reset_timestep command: expected one value");
    long long s = inumeric(a[1]);
    if (s < 0) VK_FAIL("Timestep must be >= 0");
    ntimestep = s;
    thermoStep = s;
    liveStep = s;
    // Setting lastStep to -1 lets every dump write again even when the new step number matches one
    // already written.
    for (auto &d : dumps) d->lastStep = -1;
}

// Steps whose output needs energies or the virial; any other consumer gets
// them through ensureEnergy.
bool Engine::energyNeededAt(int64_t step) const
{
    // The last step of a run always needs energies, because its thermo row is printed there.
    if (step == lastStep) return true;
    if (thermoEvery > 0 && step % thermoEvery == 0) return true;
    for (auto &d : dumps)
        if (d->every > 0 && step % d->every == 0) return true;
    return fixOutputDue(step);
}

bool Engine::timeoutCheck(int64_t step)
{
    // Once expired the flag is sticky, so later steps stop at once without reading the clock
    // again.
    if (timeoutExpired) return true;
    if (stopRequested()) {
        timeoutExpired = true;
        return true;
    }
    // A negative timeout turns the timer off. Zero is checked on every step, and since elapsed
    // time is never negative it expires on the first check. A positive timeout reads the clock
    // only on multiples of timerEvery.
    if (timerTimeout >= 0.0 && (timerTimeout == 0.0 || step % timerEvery == 0)) {
        if (wallClock() - timerStart >= timerTimeout) {
            timeoutExpired = true;
            return true;
        }
    }
    return false;
}

double Engine::threadCpu() const
{
    timespec ts;
    // CLOCK_PROCESS_CPUTIME_ID measures CPU time for the whole process, all threads included. A
    // failed call reports 0.
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0.0;
    return ts.tv_sec + 1e-9 * ts.tv_nsec;
}

void Engine::runSetup()
{
    // Types run from 1 to ntypes, so massSet and mass are indexed by type with slot 0 unused.
    for (int t = 1; t <= ntypes; ++t)
        if (!massSet[t]) VK_FAILN(ERR_MASS, "Not all per-type masses are set. Type " + std::to_string(t) + " is missing.");
    lostWarned = false;
    if (commMulti && !neighMulti) VK_FAIL("Cannot use comm mode multi without multi-style neighbor lists");
    initForces();
    buildNeighbor();
    // The setup force call always asks for energies, because the thermo row at the run's first
    // step needs them.
    computeForces(true);
    for (auto &fx : fixes) {
        // setforce and enforce2d are applied to the setup forces, so the first half-kick in
        // integrateSteps already sees the constrained values. enforce2d zeroes fz only here;
        // velocities are zeroed during the steps.
        if (fx->style == FixStyle::SetForce || fx->style == FixStyle::Enforce2d) {
            size_t n = natoms();
            for (size_t i = 0; i < n; ++i)
                if (mask[i] & fx->groupbit)
                    for (int d = 0; d < 3; ++d) {
                        if (fx->style == FixStyle::Enforce2d ? d == 2 : fx->fset[d]) f[3 * i + d] = fx->style == FixStyle::Enforce2d ? 0.0 : fx->fval[d];
                    }
        }
    }
}

void Engine::scaleVelocities(int groupbit, double factor)
{
    // forParts hands each worker a disjoint range [b, e), so no two workers touch the same atom.
    forParts(natoms(), [&](int, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i)
            if (mask[i] & groupbit)
                for (int d = 0; d < 3; ++d) v[3 * i + d] *= factor;
    });
}

void Engine::integrateSteps(int64_t nsteps)
{
    // dtf is the half-step factor. dtf/m converts a force into the velocity change over dt/2.
    const double dtf = 0.5 * dt * units.ftm2v;
    const size_t n = natoms();
    for (int64_t s = 0; s < nsteps; ++s) {
        // The check is for the step about to start. A timed-out run stops before incrementing, so
        // ntimestep stays at the last completed step.
        if (timeoutCheck(ntimestep + 1)) break;
        ++ntimestep;
        liveStep = ntimestep;
        // initial integration
        for (auto &fx : fixes) {
            if (fx->style == FixStyle::Nvt) {
                double t = computeTemp(fx->groupbit);
                double tt = targetTemp(*fx);
                double tfreq = 1.0 / fx->tdamp;
                // Nosé–Hoover half-step. For example, T = 330, target 300 and tdamp 0.1 give tfreq
                // 10 and etaDotDot = 0.1·100 = 10. etaDot then moves by dt/2 times that, and
                // velocities shrink by exp(-dt/2·etaDot).
                fx->etaDotDot = tt > 0.0 ? (t / tt - 1.0) * tfreq * tfreq : 0.0;
                fx->etaDot += 0.5 * dt * fx->etaDotDot;
                double factor = std::exp(-0.5 * dt * fx->etaDot);
                scaleVelocities(fx->groupbit, factor);
            }
            // The first half-kick is followed by a full drift. For nvt this comes after its
            // thermostat scaling, inside the same fix.
            if (fx->style == FixStyle::Nve || fx->style == FixStyle::Nvt) {
                const int bit = fx->groupbit;
                forParts(n, [&](int, size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) {
                        if (!(mask[i] & bit)) continue;
                        const double dtfm = dtf / mass[type[i]];
                        for (int d = 0; d < 3; ++d) {
                            v[3 * i + d] += dtfm * f[3 * i + d];
                            x[3 * i + d] += dt * v[3 * i + d];
                        }
                    }
                });
            }
        }
        for (auto &fx : fixes) {
            if (fx->style != FixStyle::WallReflect) continue;
            for (size_t i = 0; i < n; ++i) {
                if (!(mask[i] & fx->groupbit)) continue;
                for (int w = 0; w < 6; ++w) {
                    if (!fx->wallDim[w]) continue;
                    int d = w / 2;
                    double &xi = x[3 * i + d];
                    // A position past the wall is mirrored back and the velocity component is
                    // flipped. For example, with the wall at 0, x = -0.2 becomes 0.2.
                    if (w % 2 == 0 && xi < fx->wallPos[w]) {
                        xi = 2.0 * fx->wallPos[w] - xi;
                        v[3 * i + d] = -v[3 * i + d];
                    } else if (w % 2 == 1 && xi > fx->wallPos[w]) {
                        xi = 2.0 * fx->wallPos[w] - xi;
                        v[3 * i + d] = -v[3 * i + d];
                    }
                }
            }
        }
        // Neighbour lists are rebuilt only when neighborDecide asks for it, after positions have
        // moved and been reflected.
        if (neighborDecide()) buildNeighbor();
        // Energies and the virial are computed only on steps whose output uses them.
        computeForces(energyNeededAt(ntimestep));
        // forces from fixes
        for (auto &fx : fixes) {
            if (fx->style == FixStyle::Langevin) {
                double tt = targetTemp(*fx);
                double sumf[3] = {0, 0, 0};
                size_t cnt = 0;
                for (size_t i = 0; i < n; ++i) {
                    if (!(mask[i] & fx->groupbit)) continue;
                    double m = mass[type[i]];
                    // g1 is the friction term, -m/damp times v. Dividing by ftm2v turns it into
                    // force units.
                    double g1 = -m / fx->tdamp / units.ftm2v;
                    // The 24 corresponds to a centred uniform draw of width 1, whose variance is
                    // 1/12, so each random component has variance 2·m·kB·T/(damp·dt) in force
                    // units.
                    double g2 = std::sqrt(m) * std::sqrt(24.0 * units.boltz * tt / fx->tdamp / dt / units.mvv2e) / units.ftm2v;
                    for (int d = 0; d < dimension; ++d) {
                        double fr = g2 * (fx->rng->uniform() - 0.5);
                        f[3 * i + d] += g1 * v[3 * i + d] + fr;
                        sumf[d] += fr;
                    }
                    ++cnt;
                }
                // With zero enabled, the mean random force of the group is subtracted from each
                // member, so the random forces sum to zero. The friction part is not included in
                // the sum.
                if (fx->zeroForce && cnt > 0)
                    for (size_t i = 0; i < n; ++i)
                        if (mask[i] & fx->groupbit)
                            for (int d = 0; d < dimension; ++d) f[3 * i + d] -= sumf[d] / cnt;
                fx->scalar = tt;
            } else if (fx->style == FixStyle::SetForce) {
                for (size_t i = 0; i < n; ++i)
                    if (mask[i] & fx->groupbit)
                        for (int d = 0; d < 3; ++d)
                            if (fx->fset[d]) f[3 * i + d] = fx->fval[d];
            } else if (fx->style == FixStyle::Enforce2d) {
                for (size_t i = 0; i < n; ++i)
                    if (mask[i] & fx->groupbit) {
                        f[3 * i + 2] = 0.0;
                        v[3 * i + 2] = 0.0;
                    }
            }
        }
        // final integration
        for (auto &fx : fixes) {
            if (fx->style != FixStyle::Nve && fx->style != FixStyle::Nvt) continue;
            const int bit = fx->groupbit;
            forParts(n, [&](int, size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) {
                    if (!(mask[i] & bit)) continue;
                    const double dtfm = dtf / mass[type[i]];
                    // Second half-kick with the new forces, which completes velocity-Verlet for
                    // this fix's group.
                    for (int d = 0; d < 3; ++d) v[3 * i + d] += dtfm * f[3 * i + d];
                }
            });
            if (fx->style == FixStyle::Nvt) {
                double t = computeTemp(fx->groupbit);
                double tt = targetTemp(*fx);
                double tfreq = 1.0 / fx->tdamp;
                fx->etaDotDot = tt > 0.0 ? (t / tt - 1.0) * tfreq * tfreq : 0.0;
                fx->etaDot += 0.5 * dt * fx->etaDotDot;
                double factor = std::exp(-0.5 * dt * fx->etaDot);
                scaleVelocities(fx->groupbit, factor);
                // eta integrates etaDot over the full step. The scalar below is the thermostat
                // energy term dof·kB·Tt·(eta + etaDot²/(2·tfreq²)).
                fx->eta += dt * fx->etaDot;
                double dof;
                computeTemp(fx->groupbit, &dof);
                fx->scalar = dof * units.boltz * tt * (fx->eta + 0.5 * fx->etaDot * fx->etaDot / (tfreq * tfreq));
            }
        }
        // vz is zeroed again because the second half-kick may have added to it.
        for (auto &fx : fixes)
            if (fx->style == FixStyle::Enforce2d)
                for (size_t i = 0; i < n; ++i)
                    if (mask[i] & fx->groupbit) v[3 * i + 2] = 0.0;
        runStepsDone = ntimestep - firstStep;
        bool last = ntimestep == lastStep;
        // With thermoEvery 0, a row is printed only on the run's last step.
        if (thermoEvery > 0 ? (ntimestep % thermoEvery == 0 || last) : last) thermoRow(ntimestep, last);
        dumpsAtStep(ntimestep, false);
        fixOutputsAtStep(ntimestep);
        if (restartEvery > 0 && ntimestep % restartEvery == 0 && !restartFiles.empty()) {
            std::string name = restartFiles[0];
            // Two file names alternate on successive restarts. For example, with every 100, step
            // 300 gives (300/100)%2 = 1 and uses the second name.
            if (restartFiles.size() == 2) name = restartFiles[(ntimestep / restartEvery) % 2];
            size_t star = name.find('*');
            // Only the first '*' is replaced by the step number.
            if (star != std::string::npos) name.replace(star, 1, std::to_string(ntimestep));
            writeRestartFile(name);
        }
        if (stepDelayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(stepDelayUs));
    }
}

void Engine::cmdRun(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal run command: expected the number of steps");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Run command before simulation box is defined");
    long long nsteps = inumeric(a[1]);
    bool upto = false, pre = true, post = true;
    bool haveStart = false, haveStop = false;
    long long start = 0, stop = 0;
    for (size_t i = 2; i < a.size();) {
        const std::string &k = a[i];
        if (k == "upto") {
            upto = true;
            ++i;
            continue;
        }
        if (i + 1 >= a.size()) VK_FAIL("Illegal run command: missing value of " + k);
        if (k == "start") {
            haveStart = true;
            start = inumeric(a[i + 1]);
        } else if (k == "stop") {
            haveStop = true;
            stop = inumeric(a[i + 1]);
        } else if (k == "pre") {
            pre = yesno(a[i + 1], "run");
        } else if (k == "post") {
            post = yesno(a[i + 1], "run");
        } else if (k == "every") {
            VK_FAIL("Run keyword every is not supported");
        } else {
            VK_FAIL("Illegal run keyword " + k);
        }
        i += 2;
    }
    (void)pre;
    // With "upto", N is a target step. For example, "run 1000 upto" at step 500 runs 500 steps,
    // and a target already passed gives a negative count and fails.
    if (upto) nsteps -= ntimestep;
    if (nsteps < 0) VK_FAIL("Invalid run command N value: must be >= 0");
    // Bounds the count so that ntimestep + nsteps cannot overflow int64_t.
    if (nsteps > 4000000000000000000LL - ntimestep) VK_FAIL("Too many timesteps");
    firstStep = ntimestep;
    lastStep = ntimestep + nsteps;
    if (haveStart && start > firstStep) VK_FAIL("Run command start value is after start of run");
    if (haveStop && stop < lastStep) VK_FAIL("Run command stop value is before end of run");
    // runBegin and runEnd set the span of the ramp in targetTemp. For example, "run 1000 start 0
    // stop 5000" from step 0 reaches 20% of the ramp at its end.
    runBegin = haveStart ? start : firstStep;
    runEnd = haveStop ? stop : lastStep;

    // Ties the inRun and setupFlag flags to scope, so the destructor clears them however cmdRun
    // leaves, including when an error unwinds it.
    struct RunState {
        Engine &e;
        RunState(Engine &en) : e(en)
        {
            // the starting points first: other threads read them once inRun is set
            e.runStepsDone = 0;
            e.runStartWall = wallClock();
            e.runStartCpu = e.threadCpu();
            e.setupFlag = 1;
            e.inRun = true;
        }
        ~RunState()
        {
            e.inRun = false;
            e.setupFlag = 0;
        }
    };
    // runStepsTotal is set before the constructor raises inRun, so it is already in place when
    // other threads start reading.
    runStepsTotal = nsteps;
    RunState state(*this);
    thermoStep = ntimestep;
    liveStep = ntimestep;
    out("Setting up Verlet run ...\n  Unit style    : " + units.name + "\n  Current step  : " + std::to_string(ntimestep) +
        "\n  Time step     : " + fmtg(dt) + "\n");
    const long buildsBefore = neighBuilds;
    runSetup();
    thermoHeader();
    // The setup row is also marked as the last one when the run has zero steps.
    thermoRow(ntimestep, nsteps == 0);
    dumpsAtStep(ntimestep, true);
    fixOutputsAtStep(ntimestep);
    // setupFlag is cleared only after the setup outputs and before the step loop, so the outputs
    // above run with it set.
    setupFlag = 0;
    double t0 = wallClock();
    integrateSteps(nsteps);
    double elapsed = wallClock() - t0;
    int64_t done = ntimestep - firstStep;
    // A run cut short by the timer has done fewer steps than asked. lastStep is moved to the step
    // actually reached.
    if (done != nsteps && nsteps > 0) {
        // a run cut short by the timer still ends with a row for its last step
        thermoRow(ntimestep, true);
        lastStep = ntimestep;
    }
    thermoFooter();
    totalTime += elapsed;
    // With post off, only the loop-time line is printed; the performance and neighbour-build lines
    // are skipped.
    if (post) {
        char buf[256];
        snprintf(buf, sizeof buf, "Loop time of %g on 1 procs for %lld steps with %zu atoms\n\n", elapsed, (long long)done, natoms());
        out(buf);
        if (done > 0 && elapsed > 0.0) {
            // Throughput is printed only when at least one step ran and the elapsed time was
            // measurable, which avoids a division by zero.
            snprintf(buf, sizeof buf, "Performance: %.3f timesteps/s, %.3g atom-step/s\n", done / elapsed, done * (double)natoms() / elapsed);
            out(buf);
        }
        snprintf(buf, sizeof buf, "Neighbor list builds = %ld\n\n", neighBuilds - buildsBefore);
        out(buf);
    } else {
        char buf[256];
        snprintf(buf, sizeof buf, "Loop time of %g on 1 procs for %lld steps with %zu atoms\n\n", elapsed, (long long)done, natoms());
        out(buf);
    }
}

} // namespace vk

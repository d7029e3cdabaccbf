// Thermodynamic output: keywords, styles one/multi/custom/yaml, the header,
// rows and the published last row that the front end reads.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk {

namespace {
// Fixed keyword lists that thermoHeader uses for the one, multi and yaml styles; custom style uses
// thermoKeywords instead.
const std::vector<std::string> ONE = {"step", "temp", "epair", "emol", "etotal", "press"};
const std::vector<std::string> MULTI = {"step", "cpu", "etotal", "ke", "temp", "pe", "ebond", "eangle", "edihed", "eimp", "evdwl", "ecoul", "elong", "press"};
const std::vector<std::string> YAML = {"step", "temp", "ke", "pe", "ebond", "eangle", "edihed", "eimp", "evdwl", "ecoul", "elong", "press"};

// Maps each thermo keyword to its printed column name. cmdThermoStyle also uses it as the set of
// accepted plain keywords, so a keyword missing here cannot be used in custom style. The map is
// built once, on first call.
const std::map<std::string, std::string> &names()
{
    static const std::map<std::string, std::string> m = {
        {"step", "Step"}, {"elapsed", "Elapsed"}, {"elaplong", "Elaplong"}, {"dt", "Dt"}, {"time", "Time"},
        {"cpu", "CPU"}, {"tpcpu", "T/CPU"}, {"spcpu", "S/CPU"}, {"cpuremain", "CPULeft"}, {"part", "Part"},
        {"timeremain", "TimeoutLeft"}, {"atoms", "Atoms"}, {"temp", "Temp"}, {"press", "Press"}, {"pe", "PotEng"},
        {"ke", "KinEng"}, {"etotal", "TotEng"}, {"enthalpy", "Enthalpy"}, {"evdwl", "E_vdwl"}, {"ecoul", "E_coul"},
        {"epair", "E_pair"}, {"ebond", "E_bond"}, {"eangle", "E_angle"}, {"edihed", "E_dihed"}, {"eimp", "E_impro"},
        {"emol", "E_mol"}, {"elong", "E_long"}, {"etail", "E_tail"}, {"vol", "Volume"}, {"density", "Density"},
        {"lx", "Lx"}, {"ly", "Ly"}, {"lz", "Lz"}, {"xlo", "Xlo"}, {"xhi", "Xhi"}, {"ylo", "Ylo"}, {"yhi", "Yhi"},
        {"zlo", "Zlo"}, {"zhi", "Zhi"}, {"xy", "Xy"}, {"xz", "Xz"}, {"yz", "Yz"}, {"pxx", "Pxx"}, {"pyy", "Pyy"},
        {"pzz", "Pzz"}, {"pxy", "Pxy"}, {"pxz", "Pxz"}, {"pyz", "Pyz"}, {"fmax", "Fmax"}, {"fnorm", "Fnorm"},
        {"nbuild", "Nbuild"}, {"ndanger", "Ndanger"}};
    return m;
}

// Lists the keywords whose values scale with atom count. Only these are divided by the atom count
// under normalization, and only these trigger ensureEnergy. The scan stops at the nullptr
// sentinel.
bool extensive(const std::string &k)
{
    static const char *ext[] = {"pe", "ke", "etotal", "enthalpy", "evdwl", "ecoul", "epair", "ebond", "eangle", "edihed", "eimp", "emol", "elong", "etail", nullptr};
    for (int i = 0; ext[i]; ++i)
        if (k == ext[i]) return true;
    return false;
}
} // namespace

// Keywords without an entry, such as v_, c_ or f_ references, are shown under their own text.
std::string Engine::thermoColumnName(const std::string &kw)
{
    auto it = names().find(kw);
    return it == names().end() ? kw : it->second;
}

// An explicit thermo_modify norm setting wins; otherwise normalization is on only for lj units.
bool Engine::normFlag() const { return thermoNormSet ? thermoNorm : units.name == "lj"; }

// Returns one keyword's value. vtype reports its kind: 2 means a floating value in the return, and
// 4 means an integer that is also stored in ival.
double Engine::thermoKeyword(const std::string &kw, int &vtype, int64_t &ival)
{
    vtype = 2;
    ival = 0;
    // Integer keywords go through this helper, which sets vtype 4 and ival and still returns the
    // value as a double, so callers can read either.
    auto asInt = [&](int64_t v) {
        vtype = 4;
        ival = v;
        return (double)v;
    };
    // Variable references skip normalization and the energy refresh.
    if (startsWith(kw, "v_")) return variableValue(kw.substr(2));
    if (startsWith(kw, "c_") || startsWith(kw, "f_")) {
        std::string id = kw.substr(2);
        int idx = 0;
        // An optional bracket gives a 1-based index: "c_myT[2]" yields id "myT" and idx 2, which
        // reads vector[1]. Without a bracket idx stays 0, meaning the scalar.
        size_t br = id.find('[');
        if (br != std::string::npos) {
            if (id.back() != ']') VK_FAIL("Invalid thermo keyword " + kw);
            idx = (int)inumeric(id.substr(br + 1, id.size() - br - 2));
            id.erase(br);
        }
        if (kw[0] == 'c') {
            Compute *c = findCompute(id);
            if (!c) VK_FAIL("Could not find thermo custom compute ID " + id);
            // Per-atom compute styles have no single global value to show.
            if (c->style == ComputeStyle::KeAtom || c->style == ComputeStyle::PeAtom || c->style == ComputeStyle::PropertyAtom)
                VK_FAIL("Thermo compute " + id + " does not compute a global value");
            // The compute is evaluated fresh before its scalar or vector is read.
            evalCompute(*c);
            if (idx > 0) {
                // The index is 1-based, so idx equal to the vector size reads the last element and
                // anything larger fails.
                if ((size_t)idx > c->vector.size()) VK_FAIL("Thermo compute " + id + " vector is accessed out-of-range");
                return c->vector[idx - 1];
            }
            // A reduce compute that produced a vector must be indexed.
            if (c->style == ComputeStyle::Reduce && !c->vector.empty()) VK_FAIL("Thermo compute " + id + " does not compute a scalar");
            return c->scalar;
        }
        Fix *fx = findFix(id);
        if (!fx) VK_FAIL("Could not find thermo custom fix ID " + id);
        // From a fix, only a scalar is accepted, and only from the Nvt and Langevin styles; any
        // index fails.
        if (idx > 0 || (fx->style != FixStyle::Nvt && fx->style != FixStyle::Langevin))
            VK_FAIL("Thermo fix " + id + " does not compute a scalar");
        return fx->scalar;
    }
    double natom = (double)natoms();
    // With 500 atoms and normalization on, pe reports epot/500. Intensive keywords such as temp
    // keep a factor of 1, and an empty system also keeps 1, which avoids dividing by zero.
    double norm = (normFlag() && natom > 0 && extensive(kw)) ? 1.0 / natom : 1.0;
    if (extensive(kw)) ensureEnergy(); // press and the tensor see to it themselves
    // Potential energy is the sum of these four stored terms. It is computed before matching, so
    // pe, etotal and enthalpy share it.
    double epot = evdwl + ecoul + elong + ebond;
    double len[3];
    domainLengths(len);
    if (kw == "step") return asInt(ntimestep);
    // Counts steps since firstStep: step 1500 with firstStep 1000 gives 500.
    if (kw == "elapsed" || kw == "elaplong") return asInt(ntimestep - firstStep);
    if (kw == "dt") return dt;
    if (kw == "time") return ntimestep * dt;
    // Wall seconds since run start, or 0 outside a run.
    if (kw == "cpu") return inRun ? wallClock() - runStartWall.load() : 0.0;
    // spcpu is steps per wall second and tpcpu is simulated time per wall second. For example, 200
    // steps in 4 s with dt 0.005 give 50 and 0.25. Zero elapsed time or zero steps return 0
    // instead of dividing.
    if (kw == "tpcpu" || kw == "spcpu") {
        double el = inRun ? wallClock() - runStartWall.load() : 0.0;
        double steps = (double)runStepsDone.load();
        if (el <= 0.0 || steps <= 0.0) return 0.0;
        return kw == "spcpu" ? steps / el : steps * dt / el;
    }
    // Extrapolates the average cost per step: 10 s spent on 100 of 400 steps gives 10*300/100 = 30
    // s left.
    if (kw == "cpuremain") {
        double el = inRun ? wallClock() - runStartWall.load() : 0.0;
        double done = (double)runStepsDone.load(), total = (double)runStepsTotal.load();
        return done > 0 ? el * (total - done) / done : 0.0;
    }
    if (kw == "part") return asInt(0);
    // A negative timerTimeout means no timeout and gives 0; otherwise the remaining time is
    // clamped at 0.
    if (kw == "timeremain") return timerTimeout < 0 ? 0.0 : std::max(0.0, timerTimeout - (wallClock() - timerStart));
    if (kw == "atoms") return asInt((int64_t)natoms());
    if (kw == "temp") return computeTemp(1);
    // Pressure is derived from the current temperature.
    if (kw == "press") return pressure(computeTemp(1));
    if (kw == "pe") return epot * norm;
    if (kw == "ke") return kineticEnergy(1) * norm;
    if (kw == "etotal") return (epot + kineticEnergy(1)) * norm;
    if (kw == "enthalpy") {
        double p = pressure(computeTemp(1));
        // Adds P times V, divided by units.nktv2p to convert it to energy units, and normalizes
        // the whole sum.
        return (epot + kineticEnergy(1) + p * volume() / units.nktv2p) * norm;
    }
    if (kw == "evdwl") return evdwl * norm;
    if (kw == "ecoul") return ecoul * norm;
    if (kw == "epair") return (evdwl + ecoul + elong) * norm;
    if (kw == "ebond") return ebond * norm;
    // These terms always report zero.
    if (kw == "eangle" || kw == "edihed" || kw == "eimp" || kw == "etail") return 0.0;
    if (kw == "emol") return ebond * norm;
    if (kw == "elong") return elong * norm;
    if (kw == "vol") return volume();
    if (kw == "density") {
        double m = 0.0;
        // Total mass is summed per atom through the mass of its type.
        for (size_t i = 0; i < natoms(); ++i) m += mass[type[i]];
        double vol = volume();
        // A non-positive volume gives 0 instead of dividing.
        if (vol <= 0.0) return 0.0;
        if (units.name == "real" || units.name == "metal") return m / vol / 0.602214129; // g/cm^3
        // Other unit sets report mass per volume in the engine's own units.
        return m / vol;
    }
    if (kw == "lx") return len[0];
    if (kw == "ly") return len[1];
    if (kw == "lz") return len[2];
    if (kw == "xlo") return boxlo[0];
    if (kw == "xhi") return boxhi[0];
    if (kw == "ylo") return boxlo[1];
    if (kw == "yhi") return boxhi[1];
    if (kw == "zlo") return boxlo[2];
    if (kw == "zhi") return boxhi[2];
    // Tilt factors always report zero.
    if (kw == "xy" || kw == "xz" || kw == "yz") return 0.0;
    // Three-letter keywords starting with p, other than pe, are matched against the six tensor
    // components. The position in comp[] is the position in p[]. An unmatched one such as "pab"
    // falls through to the failure below.
    if (kw.size() == 3 && kw[0] == 'p' && kw != "pe") {
        static const char *comp[] = {"pxx", "pyy", "pzz", "pxy", "pxz", "pyz"};
        for (int k = 0; k < 6; ++k)
            if (kw == comp[k]) {
                double p[6];
                pressureTensor(p);
                return p[k];
            }
    }
    // Treats f as a flat array of components. fmax is the largest absolute component and fnorm is
    // the norm of all components together: components 3 and -4 give fmax 4 and fnorm 5.
    if (kw == "fmax" || kw == "fnorm") {
        double mx = 0.0, sum = 0.0;
        for (double fi : f) {
            mx = std::max(mx, std::fabs(fi));
            sum += fi * fi;
        }
        return kw == "fmax" ? mx : std::sqrt(sum);
    }
    if (kw == "nbuild") return asInt(neighBuilds);
    if (kw == "ndanger") return asInt(0);
    // Any keyword not matched above ends here.
    VK_FAIL("Unknown thermo keyword '" + kw + "'");
}

void Engine::cmdThermo(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal thermo command: expected one value");
    long long n = inumeric(a[1]);
    // Zero is accepted. The upper bound keeps the value within int range because it is stored as
    // an int.
    if (n < 0 || n > 0x7fffffff) VK_FAIL("Illegal thermo output interval " + a[1]);
    thermoEvery = (int)n;
}

void Engine::cmdThermoStyle(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal thermo_style command: missing style");
    const std::string &s = a[1];
    // Preset styles take no keywords. They set the line format to match the style and clear the
    // custom list.
    if (s == "one" || s == "multi" || s == "yaml") {
        if (a.size() != 2) VK_FAIL("Illegal thermo_style " + s + " command: no arguments expected");
        thermoStyle = s;
        thermoLine = s;
        thermoKeywords.clear();
        return;
    }
    if (s != "custom") VK_FAIL("Illegal thermo_style " + s);
    if (a.size() < 3) VK_FAIL("Illegal thermo_style custom command: no keywords");
    std::vector<std::string> kws;
    for (size_t i = 2; i < a.size(); ++i) {
        const std::string &k = a[i];
        // Reference keywords need a name after the prefix. Compute and fix IDs are checked now, up
        // to any bracket, so "c_myT[2]" checks "myT"; variables are only checked when evaluated.
        if (startsWith(k, "v_") || startsWith(k, "c_") || startsWith(k, "f_")) {
            if (k.size() < 3) VK_FAIL("Invalid thermo keyword '" + k + "' in thermo_style command");
            if (k[0] == 'c') {
                // The id starts at offset 2, so the bracket position minus 2 is its length.
                std::string id = k.substr(2, k.find('[') == std::string::npos ? std::string::npos : k.find('[') - 2);
                if (!findCompute(id)) VK_FAIL("Could not find thermo custom compute ID " + id);
            }
            if (k[0] == 'f') {
                std::string id = k.substr(2, k.find('[') == std::string::npos ? std::string::npos : k.find('[') - 2);
                if (!findFix(id)) VK_FAIL("Could not find thermo custom fix ID " + id);
            }
        } else if (!names().count(k)) {
            VK_FAIL("Unknown keyword '" + k + "' in thermo_style custom command");
        }
        kws.push_back(k);
    }
    // This check runs after the loop, so every keyword has already been validated.
    if (kws.size() > 256) VK_FAIL("Too many thermo keywords");
    thermoStyle = "custom";
    // Custom style always resets the line format to one; a later thermo_modify line can change it.
    thermoLine = "one";
    thermoKeywords = kws;
}

// Arguments are key/value pairs after the command name, applied in order. A bad pair fails after
// the earlier pairs have already taken effect.
void Engine::cmdThermoModify(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal thermo_modify command");
    for (size_t i = 1; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal thermo_modify command: missing value of " + a[i]);
        const std::string &k = a[i], &val = a[i + 1];
        if (k == "norm") {
            thermoNormSet = true;
            thermoNorm = yesno(val, "thermo_modify");
        } else if (k == "line") {
            if (val != "one" && val != "multi" && val != "yaml") VK_FAIL("Illegal thermo_modify line " + val);
            thermoLine = val;
        } else if (k == "flush") {
            thermoFlush = yesno(val, "thermo_modify");
        } else if (k == "lost") {
            if (val != "error" && val != "warn" && val != "ignore") VK_FAIL("Illegal thermo_modify lost " + val);
            thermoLost = val;
        } else if (k == "lost/bond") {
            if (val != "error" && val != "warn" && val != "ignore") VK_FAIL("Illegal thermo_modify lost/bond " + val);
        } else if (k == "temp" || k == "press") {
            if (!findCompute(val)) VK_FAIL("Could not find thermo_modify " + k + " compute ID " + val);
        } else {
            VK_FAIL("Illegal thermo_modify keyword " + k);
        }
    }
}

// Chooses the active keyword list, resets the published columns and prints a header in the current
// line format; the multi format prints no header.
void Engine::thermoHeader()
{
    if (thermoStyle == "one") activeKeywords = ONE;
    else if (thermoStyle == "multi") activeKeywords = MULTI;
    else if (thermoStyle == "yaml") activeKeywords = YAML;
    else activeKeywords = thermoKeywords;
    // Forgetting the last printed step lets the first row after a new header print even at the
    // step printed before.
    lastPrinted = -1;
    {
        // Under thermoLock, the published columns are replaced by named, zero-valued entries.
        // thermoNum 0 marks that no row exists yet, and the serial bump marks the header change
        // for readers.
        std::lock_guard<PubLock> lk(thermoLock);
        thermoCols.assign(activeKeywords.size(), ThermoColumn());
        for (size_t i = 0; i < activeKeywords.size(); ++i)
            snprintf(thermoCols[i].keyword, sizeof thermoCols[i].keyword, "%s", thermoColumnName(activeKeywords[i]).c_str());
        thermoNum = 0;
        ++thermoSerial;
    }
    std::string line;
    // The yaml header opens a document and lists the quoted column names; rows follow under data.
    if (thermoLine == "yaml") {
        line = "---\nkeywords: [";
        for (size_t i = 0; i < activeKeywords.size(); ++i)
            line += (i ? ", '" : "'") + thermoColumnName(activeKeywords[i]) + "'";
        line += "]\ndata:\n";
    } else if (thermoLine == "one") {
        for (size_t i = 0; i < activeKeywords.size(); ++i) {
            char buf[128];
            std::string nm = thermoColumnName(activeKeywords[i]);
            // These widths match the row formatting: 10 characters for the first column, then a
            // space and 14 characters for each other column.
            snprintf(buf, sizeof buf, i == 0 ? "%10s" : " %14s", nm.c_str());
            line += buf;
        }
        line += "\n";
    }
    out(line);
}

// Appends a row to the history ring; thermoRow calls it with thermoLock held. It first drops rows
// that readers have already passed, meaning those with a serial at or below thermoFloor.
void Engine::keepThermoRow(int64_t serial, int64_t step, const std::vector<ThermoColumn> &row)
{
    const int64_t floor = thermoFloor.load();
    while (!thermoRing.empty() && thermoRing.front().serial <= floor) {
        thermoRingValues -= thermoRing.front().values.size();
        thermoRing.pop_front();
    }
    ThermoRecord rec;
    rec.serial = serial;
    rec.row = ++thermoRowCount;
    rec.step = step;
    // rows under one header share their keywords
    const ThermoRecord *prev = thermoRing.empty() ? nullptr : &thermoRing.back();
    // The keyword-name vector is shared with the previous record when the names match in order, so
    // rows under one header store their names once.
    bool same = prev && prev->keywords->size() == row.size();
    for (size_t i = 0; same && i < row.size(); ++i) same = (*prev->keywords)[i] == row[i].keyword;
    if (same) {
        rec.keywords = prev->keywords;
    } else {
        auto names = std::make_shared<std::vector<std::string>>();
        for (const ThermoColumn &c : row) names->push_back(c.keyword);
        rec.keywords = std::move(names);
    }
    rec.values.reserve(row.size());
    for (const ThermoColumn &c : row) rec.values.push_back({c.type, c.ival, c.dval, c.bval});
    rec.num = (int)rec.values.size();
    thermoRingValues += rec.values.size();
    thermoRing.push_back(std::move(rec));
    // Trims the oldest rows until both the row budget and the value budget are met, always keeping
    // the newest row. thermoDropped records the last serial discarded so readers can detect the
    // gap.
    while (thermoRing.size() > 1 && (thermoRing.size() > THERMO_KEEP || thermoRingValues > THERMO_KEEP_VALUES)) {
        thermoDropped = thermoRing.front().serial;
        thermoRingValues -= thermoRing.front().values.size();
        thermoRing.pop_front();
    }
}

// The ring is kept in increasing serial order, which upper_bound relies on. lost is set when rows
// after the reader's position were trimmed: with after 5 and thermoDropped 8, lost is true and the
// row with serial 9, if kept, is returned. Null means no newer row.
ThermoRecord *Engine::thermoRowAfter(int64_t after, bool &lost)
{
    after = std::max(after, thermoFloor.load());
    auto it = std::upper_bound(thermoRing.begin(), thermoRing.end(), after,
                               [](int64_t s, const ThermoRecord &r) { return s < r.serial; });
    lost = thermoDropped > after;
    return it == thermoRing.end() ? nullptr : &*it;
}

void Engine::thermoRow(int64_t step, bool last)
{
    (void)last;
    // A repeat call for the step just printed does nothing; thermoHeader resets lastPrinted to -1.
    if (step == lastPrinted) return;
    lastPrinted = step;
    size_t nk = activeKeywords.size();
    std::vector<ThermoColumn> row(nk);
    for (size_t i = 0; i < nk; ++i) {
        int t;
        int64_t iv;
        // Each keyword is evaluated once per row; the integer is kept both as a 64-bit bval and as
        // an int ival.
        double d = thermoKeyword(activeKeywords[i], t, iv);
        snprintf(row[i].keyword, sizeof row[i].keyword, "%s", thermoColumnName(activeKeywords[i]).c_str());
        row[i].type = t;
        row[i].dval = d;
        row[i].bval = iv;
        row[i].ival = (int)iv;
    }
    {
        // The published row, its count and step, and the history are updated together under the
        // lock, so readers see one consistent row. Each row gets a new serial.
        std::lock_guard<PubLock> lk(thermoLock);
        thermoCols = row;
        thermoNum = (int)nk;
        thermoStep = step;
        keepThermoRow(++thermoSerial, step, row);
    }
    std::string line;
    char buf[256];
    if (thermoLine == "yaml") {
        line = "  - [";
        for (size_t i = 0; i < nk; ++i) {
            // Integer keywords print exactly from bval; others print with 15 significant digits.
            if (row[i].type == 4) snprintf(buf, sizeof buf, "%s%lld", i ? ", " : "", (long long)row[i].bval);
            else snprintf(buf, sizeof buf, "%s%.15g", i ? ", " : "", row[i].dval);
            line += buf;
        }
        line += "]\n";
    } else if (thermoLine == "multi") {
        // The multi format prints a banner with the step and wall time, then omits step and cpu
        // from the body. It prints three name = value pairs per line, all formatted as floating
        // values.
        snprintf(buf, sizeof buf, "------------ Step %14lld ----- CPU = %12.7g (sec) -------------", (long long)step,
                 inRun ? wallClock() - runStartWall.load() : 0.0);
        line = buf;
        int col = 0;
        for (size_t i = 0; i < nk; ++i) {
            if (activeKeywords[i] == "step" || activeKeywords[i] == "cpu") continue;
            if (col % 3 == 0) line += "\n";
            snprintf(buf, sizeof buf, "%-8s = %14.4f ", row[i].keyword, row[i].dval);
            line += buf;
            ++col;
        }
        line += "\n";
    } else {
        // Uses the same column widths as the one-line header.
        for (size_t i = 0; i < nk; ++i) {
            if (row[i].type == 4) snprintf(buf, sizeof buf, i == 0 ? "%10lld" : " %14lld", (long long)row[i].bval);
            else snprintf(buf, sizeof buf, i == 0 ? "%10.8g" : " %14.8g", row[i].dval);
            line += buf;
        }
        line += "\n";
    }
    out(line);
}

void Engine::thermoFooter()
{
    // Closes the yaml document; the other formats print no footer.
    if (thermoLine == "yaml") out("...\n");
}

} // namespace vk

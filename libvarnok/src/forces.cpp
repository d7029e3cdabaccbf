// Pair and bond styles, the long-range Coulomb approximation and the
// neighbour lists (cell lists, half lists with periodic ghost images).
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace vk {

namespace {
constexpr int SPECIAL_BIT = 1 << 30;
constexpr long MAX_GHOSTS = 4000000;
const char *ACCEL[] = {"/omp", "/opt", "/intel", "/gpu", "/kk", nullptr};

std::string stripSuffix(const std::string &s)
{
    for (int i = 0; ACCEL[i]; ++i)
        if (endsWith(s, ACCEL[i])) return s.substr(0, s.size() - std::string(ACCEL[i]).size());
    return s;
}

// Newton's third law for one pair: i gets the force, j its opposite, the virial its share.
inline void tallyPairForce(double dx, double dy, double dz, double fpair, double &fxi, double &fyi, double &fzi,
                           double *fj, double *vir)
{
    fxi += dx * fpair;
    fyi += dy * fpair;
    fzi += dz * fpair;
    fj[0] -= dx * fpair;
    fj[1] -= dy * fpair;
    fj[2] -= dz * fpair;
    vir[0] += dx * dx * fpair;
    vir[1] += dy * dy * fpair;
    vir[2] += dz * dz * fpair;
    vir[3] += dx * dy * fpair;
    vir[4] += dx * dz * fpair;
    vir[5] += dy * dz * fpair;
}

} // namespace

int Engine::threadsInUse() const { return nthreads > 1 && endsWith(pairStyle, "/omp") ? nthreads : 1; }

ThreadPool &Engine::pool()
{
    if (!threadPool) threadPool = std::make_unique<ThreadPool>();
    return *threadPool;
}

bool Engine::pairHasCoul() const { return pairBase == "lj/cut/coul/cut" || pairBase == "lj/cut/coul/long"; }
bool Engine::pairNeedsKspace() const { return pairBase == "lj/cut/coul/long"; }

// Resolve a style name against a category: accept listed names, apply the
// active suffix when an accelerated variant exists.
static std::string resolveStyle(const Engine &e, const std::string &category, const std::string &name, const char *what)
{
    auto list = e.styleList(category);
    if (std::find(list.begin(), list.end(), name) == list.end())
        VK_FAIL(std::string("Unrecognized ") + what + " style '" + name + "'");
    if (e.suffixOn && !e.suffix.empty()) {
        for (const std::string &sfx : {e.suffix, e.suffix2}) {
            if (sfx.empty()) continue;
            std::string cand = stripSuffix(name) + "/" + sfx;
            if (std::find(list.begin(), list.end(), cand) != list.end()) return cand;
        }
    }
    return name;
}

void Engine::allocatePairArrays()
{
    int n = ntypes + 1;
    for (auto *arr : {&eps, &sigma, &cut, &softA, &cutsq, &lj1, &lj2, &lj3, &lj4, &offset}) arr->assign(n, std::vector<double>(n, 0.0));
    pairSet.assign(n, std::vector<int>(n, 0));
    sigmaRows.assign(n, nullptr);
    cutRows.assign(n, nullptr);
    for (int i = 0; i < n; ++i) {
        sigmaRows[i] = sigma[i].data();
        cutRows[i] = cut[i].data();
    }
}

void Engine::cmdPairStyle(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal pair_style command: missing style");
    if (a[1] == "none") {
        pairStyle = pairBase = "none";
        pairArgs.clear();
        return;
    }
    std::string name = resolveStyle(*this, "pair", a[1], "pair");
    std::string base = stripSuffix(name);
    std::vector<std::string> args(a.begin() + 2, a.end());
    double c = 0.0, cc = 0.0;
    if (base == "lj/cut" || base == "soft") {
        if (args.size() != 1) VK_FAIL("Illegal pair_style " + a[1] + " command: expected a cutoff");
        c = numeric(args[0]);
    } else if (base == "lj/cut/coul/cut" || base == "lj/cut/coul/long") {
        if (args.empty() || args.size() > 2) VK_FAIL("Illegal pair_style " + a[1] + " command: expected one or two cutoffs");
        c = numeric(args[0]);
        cc = args.size() == 2 ? numeric(args[1]) : c;
    } else if (base == "zero") {
        if (args.empty() || args.size() > 2) VK_FAIL("Illegal pair_style zero command: expected a cutoff");
        c = numeric(args[0]);
        if (args.size() == 2 && args[1] != "nocoeff") VK_FAIL("Illegal pair_style zero keyword " + args[1]);
    }
    if (c <= 0.0 || cc < 0.0) VK_FAIL("Illegal pair_style command: cutoff must be positive");
    if (pairHasCoul() || base == "lj/cut/coul/cut" || base == "lj/cut/coul/long")
        if (!qFlag && (base == "lj/cut/coul/cut" || base == "lj/cut/coul/long"))
            VK_FAIL("Pair style " + name + " requires atom attribute q");
    bool same = base == pairBase;
    pairStyle = name;
    pairBase = base;
    pairArgs = args;
    cutGlobal = c;
    cutCoulGlobal = cc;
    if (!same && boxExist) allocatePairArrays();
    if (base == "zero" && args.size() == 2 && boxExist)
        for (int i = 1; i <= ntypes; ++i)
            for (int j = i; j <= ntypes; ++j) {
                pairSet[i][j] = pairSet[j][i] = 1;
                cut[i][j] = cut[j][i] = c;
            }
}

void Engine::cmdPairCoeff(const std::vector<std::string> &a)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Pair_coeff command before simulation box is defined");
    if (pairBase == "none") VK_FAILN(ERR_PAIR, "Pair_coeff command without a pair style");
    if (a.size() < 3) VK_FAIL("Incorrect args for pair coefficients");
    int ilo, ihi, jlo, jhi;
    typeRange(a[1], ntypes, ilo, ihi);
    typeRange(a[2], ntypes, jlo, jhi);
    std::vector<double> p;
    for (size_t k = 3; k < a.size(); ++k) p.push_back(numeric(a[k]));
    double e = 0, s = 0, A = 0, rc = cutGlobal;
    if (pairBase == "lj/cut" || pairBase == "lj/cut/coul/cut" || pairBase == "lj/cut/coul/long") {
        if (p.size() < 2 || p.size() > 3) VK_FAIL("Incorrect args for pair coefficients");
        e = p[0];
        s = p[1];
        if (p.size() == 3) rc = p[2];
        if (s <= 0.0 || e < 0.0) VK_FAIL("Incorrect args for pair coefficients: sigma must be positive");
    } else if (pairBase == "soft") {
        if (p.empty() || p.size() > 2) VK_FAIL("Incorrect args for pair coefficients");
        A = p[0];
        if (p.size() == 2) rc = p[1];
    } else if (pairBase == "zero") {
        if (p.size() > 1) VK_FAIL("Incorrect args for pair coefficients");
        if (p.size() == 1) rc = p[0];
    }
    if (rc <= 0.0) VK_FAIL("Incorrect args for pair coefficients: cutoff must be positive");
    int count = 0;
    for (int i = ilo; i <= ihi; ++i)
        for (int j = std::max(jlo, i); j <= jhi; ++j) {
            eps[i][j] = eps[j][i] = e;
            sigma[i][j] = sigma[j][i] = s;
            softA[i][j] = softA[j][i] = A;
            cut[i][j] = cut[j][i] = rc;
            pairSet[i][j] = pairSet[j][i] = 1;
            ++count;
        }
    if (count == 0) VK_FAIL("Incorrect args for pair coefficients: no type pairs selected");
}

void Engine::cmdPairModify(const std::vector<std::string> &a)
{
    if (pairBase == "none") VK_FAIL("Pair_modify command before pair_style is defined");
    if (a.size() < 3) VK_FAIL("Illegal pair_modify command");
    for (size_t i = 1; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal pair_modify command: missing value of " + a[i]);
        if (a[i] == "mix") {
            if (a[i + 1] == "geometric") mixArithmetic = false;
            else if (a[i + 1] == "arithmetic") mixArithmetic = true;
            else VK_FAIL("Illegal pair_modify mix value " + a[i + 1]);
        } else if (a[i] == "shift") {
            shiftPair = yesno(a[i + 1], "pair_modify");
        } else if (a[i] == "tail" || a[i] == "compute") {
            yesno(a[i + 1], "pair_modify");
        } else {
            VK_FAIL("Illegal pair_modify keyword " + a[i]);
        }
    }
}

void Engine::cmdBondStyle(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal bond_style command: missing style");
    if (!bondFlag) VK_FAIL("Bond_style command when no bonds allowed");
    if (a[1] == "none") {
        bondStyle = "none";
        return;
    }
    std::string name = resolveStyle(*this, "bond", a[1], "bond");
    std::string base = stripSuffix(name);
    if (base == "zero") {
        if (a.size() > 3 || (a.size() == 3 && a[2] != "nocoeff")) VK_FAIL("Illegal bond_style zero command");
    } else if (a.size() != 2) {
        VK_FAIL("Illegal bond_style " + name + " command: no arguments expected");
    }
    if (bondStyle != name) bondSet.assign(nbondtypes + 1, false);
    bondStyle = name;
    if (base == "zero" && a.size() == 3) bondSet.assign(nbondtypes + 1, true);
}

void Engine::cmdBondCoeff(const std::vector<std::string> &a)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Bond_coeff command before simulation box is defined");
    if (bondStyle == "none") VK_FAIL("Bond_coeff command before bond_style is defined");
    if (a.size() < 2) VK_FAIL("Incorrect args for bond coefficients");
    int lo, hi;
    typeRange(a[1], nbondtypes, lo, hi);
    std::string base = stripSuffix(bondStyle);
    double k = 0, r0 = 0;
    if (base == "harmonic") {
        if (a.size() != 4) VK_FAIL("Incorrect args for bond coefficients");
        k = numeric(a[2]);
        r0 = numeric(a[3]);
    } else if (a.size() > 3) {
        VK_FAIL("Incorrect args for bond coefficients");
    } else if (a.size() == 3) {
        r0 = numeric(a[2]);
    }
    for (int t = lo; t <= hi; ++t) {
        bondK[t] = k;
        bondR0[t] = r0;
        bondSet[t] = true;
    }
}

void Engine::cmdSpecialBonds(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal special_bonds command");
    auto three = [&](size_t i, double &w) {
        w = numeric(a[i + 1]);
        numeric(a[i + 2]);
        numeric(a[i + 3]);
        if (w < 0.0 || w > 1.0) VK_FAIL("Illegal special_bonds weight");
    };
    for (size_t i = 1; i < a.size();) {
        const std::string &k = a[i];
        if (k == "lj/coul" || k == "lj" || k == "coul") {
            if (i + 3 >= a.size()) VK_FAIL("Illegal special_bonds command: expected three weights");
            double w;
            three(i, w);
            if (k != "coul") specialLJ = w;
            if (k != "lj") specialCoul = w;
            i += 4;
        } else if (k == "lj/coul/zero" || k == "zero") {
            specialLJ = specialCoul = 0.0;
            i += 1;
        } else if (k == "fene" || k == "charmm") {
            specialLJ = 0.0;
            specialCoul = 0.0;
            i += 1;
        } else if (k == "amber") {
            specialLJ = specialCoul = 0.0;
            i += 1;
        } else if (k == "angle" || k == "dihedral") {
            if (i + 1 >= a.size()) VK_FAIL("Illegal special_bonds command");
            yesno(a[i + 1], "special_bonds");
            i += 2;
        } else {
            VK_FAIL("Illegal special_bonds keyword " + k);
        }
    }
    lastBuild = -1;
}

void Engine::cmdKspaceStyle(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal kspace_style command: missing style");
    if (a[1] == "none") {
        if (a.size() != 2) VK_FAIL("Illegal kspace_style none command");
        kspaceStyle = "none";
        return;
    }
    std::string name = resolveStyle(*this, "kspace", a[1], "kspace");
    if (a.size() != 3) VK_FAIL("Illegal kspace_style " + a[1] + " command: expected an accuracy");
    double acc = numeric(a[2]);
    if (acc <= 0.0 || acc >= 1.0) VK_FAIL("Illegal kspace_style accuracy " + a[2]);
    kspaceStyle = name;
    kspaceAccuracy = acc;
}

void Engine::cmdNeighbor(const std::vector<std::string> &a)
{
    if (a.size() != 3) VK_FAIL("Illegal neighbor command: expected skin and style");
    double s = numeric(a[1]);
    if (s < 0.0) VK_FAIL("Illegal neighbor skin " + a[1]);
    if (a[2] != "bin" && a[2] != "nsq" && a[2] != "multi") VK_FAIL("Illegal neighbor style " + a[2]);
    skin = s;
    neighMulti = a[2] == "multi";
    lastBuild = -1;
}

void Engine::cmdNeighModify(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal neigh_modify command");
    for (size_t i = 1; i < a.size();) {
        const std::string &k = a[i];
        if (i + 1 >= a.size()) VK_FAIL("Illegal neigh_modify command: missing value of " + k);
        if (k == "every" || k == "delay") {
            long long val = inumeric(a[i + 1]);
            if (val < (k == "every" ? 1 : 0) || val > 1000000000) VK_FAIL("Illegal neigh_modify " + k + " value");
            (k == "every" ? neighEvery : neighDelay) = (int)val;
            i += 2;
        } else if (k == "check") {
            neighCheck = yesno(a[i + 1], "neigh_modify");
            i += 2;
        } else if (k == "once" || k == "cluster") {
            yesno(a[i + 1], "neigh_modify");
            i += 2;
        } else if (k == "page" || k == "one" || k == "binsize") {
            numeric(a[i + 1]);
            i += 2;
        } else if (k == "exclude") {
            parseExclude(a, i);
        } else {
            VK_FAIL("Illegal neigh_modify keyword " + k);
        }
    }
}

void Engine::cmdCommModify(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal comm_modify command");
    for (size_t i = 1; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal comm_modify command: missing value of " + a[i]);
        const std::string &k = a[i];
        if (k == "mode") {
            if (a[i + 1] != "single" && a[i + 1] != "multi") VK_FAIL("Illegal comm_modify mode " + a[i + 1]);
            commMulti = a[i + 1] == "multi";
        } else if (k == "cutoff") {
            if (numeric(a[i + 1]) < 0) VK_FAIL("Illegal comm_modify cutoff");
        } else if (k == "vel") {
            yesno(a[i + 1], "comm_modify");
        } else {
            VK_FAIL("Illegal comm_modify keyword " + k);
        }
    }
}

// ---- set-up of the force tables

void Engine::initForces()
{
    if (pairBase != "none") {
        if (pairNeedsKspace() && kspaceStyle == "none")
            VK_FAILN(ERR_KSPACE, "Pair style " + pairStyle + " requires a KSpace style");
        for (int i = 1; i <= ntypes; ++i)
            for (int j = i; j <= ntypes; ++j) {
                if (pairSet[i][j]) continue;
                if (!pairSet[i][i] || !pairSet[j][j]) VK_FAILN(ERR_PAIR, "All pair coeffs are not set");
                eps[i][j] = eps[j][i] = std::sqrt(eps[i][i] * eps[j][j]);
                double s = mixArithmetic ? 0.5 * (sigma[i][i] + sigma[j][j]) : std::sqrt(sigma[i][i] * sigma[j][j]);
                double c = mixArithmetic ? 0.5 * (cut[i][i] + cut[j][j]) : std::sqrt(cut[i][i] * cut[j][j]);
                sigma[i][j] = sigma[j][i] = s;
                cut[i][j] = cut[j][i] = c;
                softA[i][j] = softA[j][i] = std::sqrt(softA[i][i] * softA[j][j]);
            }
    } else if (kspaceStyle != "none") {
        VK_FAIL("KSpace style requires a pair style with long-range Coulomb");
    }
    if (kspaceStyle != "none" && !pairNeedsKspace()) VK_FAIL("KSpace style is incompatible with pair style " + pairStyle);
    tN = ntypes + 1;
    size_t nn = (size_t)tN * tN;
    for (auto *t : {&tCutsq, &tLj1, &tLj2, &tLj3, &tLj4, &tOff, &tSoftA, &tSoftPref}) t->assign(nn, 0.0);
    double cutmax = 0.0;
    if (pairBase != "none") {
        for (int i = 1; i <= ntypes; ++i)
            for (int j = 1; j <= ntypes; ++j) {
                size_t k = (size_t)i * tN + j;
                double c = cut[i][j], s = sigma[i][j], e = eps[i][j];
                cutsq[i][j] = c * c;
                tCutsq[k] = c * c;
                double s6 = std::pow(s, 6.0);
                tLj1[k] = lj1[i][j] = 48.0 * e * s6 * s6;
                tLj2[k] = lj2[i][j] = 24.0 * e * s6;
                tLj3[k] = lj3[i][j] = 4.0 * e * s6 * s6;
                tLj4[k] = lj4[i][j] = 4.0 * e * s6;
                double off = 0.0;
                if (shiftPair && c > 0.0 && s > 0.0) {
                    double ratio = s / c;
                    off = 4.0 * e * (std::pow(ratio, 12.0) - std::pow(ratio, 6.0));
                }
                tOff[k] = offset[i][j] = off;
                tSoftA[k] = softA[i][j];
                tSoftPref[k] = c > 0.0 ? M_PI / c : 0.0;
                cutmax = std::max(cutmax, c);
            }
    }
    cutCoulsq = 0.0;
    if (pairHasCoul()) {
        cutCoulsq = cutCoulGlobal * cutCoulGlobal;
        cutmax = std::max(cutmax, cutCoulGlobal);
    }
    if (pairNeedsKspace()) gEwald = std::sqrt(-std::log(kspaceAccuracy)) / cutCoulGlobal;
    if (!bonds.empty()) {
        if (bondStyle == "none") VK_FAIL("Bonds are defined but no bond style is set");
        for (int t = 1; t <= nbondtypes; ++t)
            if (!bondSet[t]) VK_FAIL("All bond coeffs are not set");
    }
    neighCutmax = cutmax > 0.0 ? cutmax + skin : 0.0;
    tallyAtom = false;
    for (auto &c : computes)
        if (c->style == ComputeStyle::PeAtom) tallyAtom = true;
    // partners of bonds for the special treatment of bonded pairs
    special.assign(natoms(), {});
    for (auto &b : bonds) {
        special[b.a].push_back(b.b);
        special[b.b].push_back(b.a);
    }
    lastBuild = -1;
}

// ---- neighbour lists

bool Engine::neighborDecide()
{
    if (lastBuild < 0 || xhold.size() != x.size()) return true;
    int64_t ago = ntimestep - lastBuild;
    if (ago < neighDelay) return false;
    if (ago % neighEvery != 0) return false;
    if (!neighCheck) return true;
    double trigger = 0.25 * skin * skin;
    for (size_t i = 0; i < x.size(); i += 3) {
        double dx = x[i] - xhold[i], dy = x[i + 1] - xhold[i + 1], dz = x[i + 2] - xhold[i + 2];
        // written so that a non-numeric position also forces a rebuild, which reports it
        if (!(dx * dx + dy * dy + dz * dz <= trigger)) return true;
    }
    return false;
}

void Engine::setupGhosts()
{
    size_t n = natoms();
    ghostOwner.clear();
    ghostShift.clear();
    if (neighCutmax <= 0.0) return;
    double rc = neighCutmax;
    for (int d = 0; d < dimension; ++d) {
        if (!periodic[d]) continue;
        double L = boxhi[d] - boxlo[d];
        double layers = std::ceil(rc / L);
        if (!(layers * 2.0 * (double)(n + ghostOwner.size()) <= (double)MAX_GHOSTS))
            VK_FAIL("Too many ghost atoms: the box is too small for the interaction cutoff");
        int nm = (int)layers;
        size_t existing = n + ghostOwner.size();
        for (size_t idx = 0; idx < existing; ++idx) {
            int owner = idx < n ? (int)idx : ghostOwner[idx - n];
            double base[3];
            for (int k = 0; k < 3; ++k) base[k] = idx < n ? 0.0 : ghostShift[3 * (idx - n) + k];
            double xd = x[3 * owner + d] + base[d];
            for (int m = -nm; m <= nm; ++m) {
                if (m == 0) continue;
                double xs = xd + m * L;
                if (xs < boxlo[d] - rc || xs >= boxhi[d] + rc) continue;
                if ((long)ghostOwner.size() >= MAX_GHOSTS) VK_FAIL("Too many ghost atoms: the box is too small for the interaction cutoff");
                ghostOwner.push_back(owner);
                double sh[3] = {base[0], base[1], base[2]};
                sh[d] += m * L;
                ghostShift.insert(ghostShift.end(), sh, sh + 3);
            }
        }
    }
}

void Engine::updateGhosts()
{
    size_t n = natoms(), ng = ghostOwner.size();
    xall.resize(3 * (n + ng));
    std::copy(x.begin(), x.end(), xall.begin());
    for (size_t g = 0; g < ng; ++g) {
        const double *xo = &x[3 * ghostOwner[g]];
        const double *sh = &ghostShift[3 * g];
        double *xd = &xall[3 * (n + g)];
        xd[0] = xo[0] + sh[0];
        xd[1] = xo[1] + sh[1];
        xd[2] = xo[2] + sh[2];
    }
}

void Engine::buildNeighbor()
{
    size_t n = natoms();
    // shrink-wrapped boundaries follow the atoms; fixed ones lose atoms that leave
    for (int d = 0; d < 3; ++d) {
        if (periodic[d] || n == 0) continue;
        double lo = 1e300, hi = -1e300;
        for (size_t i = 0; i < n; ++i) {
            double xi = x[3 * i + d];
            if (!std::isfinite(xi)) VK_FAILN(ERR_UNSTABLE, "Non-numeric atom coords - simulation unstable");
            lo = std::min(lo, xi);
            hi = std::max(hi, xi);
        }
        for (int side = 0; side < 2; ++side) {
            char b = boundary[d][side];
            if (b == 's' || b == 'm') {
                double pad = 1e-6 * std::max(1.0, hi - lo);
                if (side == 0) boxlo[d] = b == 'm' ? std::min(boxloOrig[d], lo - pad) : lo - pad;
                else boxhi[d] = b == 'm' ? std::max(boxhiOrig[d], hi + pad) : hi + pad;
            }
        }
        if (d < dimension)
            for (size_t i = 0; i < n; ++i) {
                double xi = x[3 * i + d];
                if (xi < boxlo[d] || xi > boxhi[d]) {
                    const std::string what = "Lost atoms: atom " + std::to_string(tag[i]) + " left the box through a fixed boundary";
                    if (thermoLost == "error") VK_FAILN(ERR_LOST_ATOMS, what);
                    // the atom stays in the system and moves on outside the box
                    if (thermoLost == "warn" && !lostWarned) warning(what);
                    lostWarned = true;
                }
            }
    }
    remapAll();
    setupGhosts();
    updateGhosts();
    size_t ng = ghostOwner.size(), nall = n + ng;
    typeAll.resize(nall);
    std::copy(type.begin(), type.end(), typeAll.begin());
    for (size_t g = 0; g < ng; ++g) typeAll[n + g] = type[ghostOwner[g]];
    xhold = x;
    lastBuild = ntimestep;
    ++neighBuilds;
    neighStart.assign(n + 1, 0);
    neighList.clear();
    if (neighCutmax <= 0.0 || n == 0) return;

    double rc = neighCutmax, rcsq = rc * rc;
    double lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
        lo[d] = 1e300;
        hi[d] = -1e300;
    }
    for (size_t i = 0; i < nall; ++i)
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::min(lo[d], xall[3 * i + d]);
            hi[d] = std::max(hi[d], xall[3 * i + d]);
        }
    // half-cutoff cells with two layers visit fewer candidates than cutoff cells
    double binsize = 0.5 * rc;
    long nb[3];
    auto countBins = [&]() {
        double total = 1.0;
        for (int d = 0; d < 3; ++d) {
            double ext = hi[d] - lo[d];
            nb[d] = std::max<long>(1, (long)std::min(1e9, std::floor(ext / binsize)));
            total *= nb[d];
        }
        return total;
    };
    // a few far-flung atoms must not blow up the bin grid
    double limit = std::max(64.0, 4.0 * (double)nall);
    while (countBins() > limit) binsize *= 1.5;
    long nbins = nb[0] * nb[1] * nb[2];
    auto binOf = [&](const double *p, long c[3]) {
        for (int d = 0; d < 3; ++d) {
            long b = (long)((p[d] - lo[d]) / (hi[d] - lo[d] > 0 ? (hi[d] - lo[d]) : 1.0) * nb[d]);
            c[d] = std::min(std::max(b, 0L), nb[d] - 1);
        }
        return (c[2] * nb[1] + c[1]) * nb[0] + c[0];
    };
    std::vector<long> atomBin(nall);
    binStart.assign(nbins + 1, 0);
    for (size_t i = 0; i < nall; ++i) {
        long c[3];
        atomBin[i] = binOf(&xall[3 * i], c);
        binStart[atomBin[i] + 1]++;
    }
    for (long b = 0; b < nbins; ++b) binStart[b + 1] += binStart[b];
    binAtoms.assign(nall, 0);
    {
        std::vector<int> fill(binStart.begin(), binStart.end() - 1);
        for (size_t i = 0; i < nall; ++i) binAtoms[fill[atomBin[i]]++] = (int)i;
    }
    const long layers = (long)std::ceil(rc / binsize - 1e-9);
    const bool excluding = !neighExcludes.empty();
    // the lists of atoms i0..i1-1; neighStart[i + 1] gets the end of i's list within list
    auto collect = [&](size_t i0, size_t i1, std::vector<int> &list) {
    for (size_t i = i0; i < i1; ++i) {
        const double *xi = &xall[3 * i];
        long c[3];
        binOf(xi, c);
        const std::vector<int> &sp = special[i];
        for (long dz = -layers; dz <= layers; ++dz) {
            long bz = c[2] + dz;
            if (bz < 0 || bz >= nb[2]) continue;
            for (long dy = -layers; dy <= layers; ++dy) {
                long by = c[1] + dy;
                if (by < 0 || by >= nb[1]) continue;
                for (long dx = -layers; dx <= layers; ++dx) {
                    long bx = c[0] + dx;
                    if (bx < 0 || bx >= nb[0]) continue;
                    long b = (bz * nb[1] + by) * nb[0] + bx;
                    for (int k = binStart[b]; k < binStart[b + 1]; ++k) {
                        int j = binAtoms[k];
                        const double *xj = &xall[3 * j];
                        double ddx = xj[0] - xi[0], ddy = xj[1] - xi[1], ddz = xj[2] - xi[2];
                        if ((size_t)j < n) {
                            if ((size_t)j <= i) continue;
                        } else {
                            // each periodic pair once: keep the image "above" atom i
                            if (ddz < 0.0 || (ddz == 0.0 && (ddy < 0.0 || (ddy == 0.0 && ddx <= 0.0)))) continue;
                        }
                        double rsq = ddx * ddx + ddy * ddy + ddz * ddz;
                        if (rsq >= rcsq) continue;
                        int entry = j;
                        if (excluding && pairExcluded(i, (size_t)j < n ? j : ghostOwner[j - n])) continue;
                        if (!sp.empty()) {
                            int owner = (size_t)j < n ? j : ghostOwner[j - n];
                            if (std::find(sp.begin(), sp.end(), owner) != sp.end()) {
                                if (specialLJ == 0.0 && specialCoul == 0.0) continue;
                                entry |= SPECIAL_BIT;
                            }
                        }
                        list.push_back(entry);
                    }
                }
            }
        }
        neighStart[i + 1] = (int)list.size();
    }
    };
    const int parts = threadsInUse();
    if (parts <= 1) {
        neighList.reserve(n * 40);
        collect(0, n, neighList);
        return;
    }
    // each thread lists its own atoms; the parts are joined in order, as one thread would list them
    threadLists.resize(parts);
    pool().run(parts, [&](int t) {
        size_t i0, i1;
        partRange(n, parts, t, i0, i1);
        threadLists[t].clear();
        threadLists[t].reserve((i1 - i0) * 40);
        collect(i0, i1, threadLists[t]);
    });
    size_t total = 0;
    for (int t = 0; t < parts; ++t) {
        size_t i0, i1;
        partRange(n, parts, t, i0, i1);
        for (size_t i = i0; i < i1; ++i) neighStart[i + 1] += (int)total;
        total += threadLists[t].size();
    }
    if (total > 0x7fffffffUL) VK_FAIL("Neighbor list too big");
    neighList.resize(total);
    size_t at = 0;
    for (int t = 0; t < parts; ++t) {
        std::copy(threadLists[t].begin(), threadLists[t].end(), neighList.begin() + at);
        at += threadLists[t].size();
    }
}

// ---- forces

void Engine::computeForces(bool eflag)
{
    size_t n = natoms(), ng = ghostOwner.size(), nall = n + ng;
    updateGhosts();
    fall.assign(3 * nall, 0.0);
    if (tallyAtom) eatom.assign(nall, 0.0);
    double ev = 0, ec = 0, el = 0, eb = 0;
    double vir[6] = {0, 0, 0, 0, 0, 0};
    const double *xa = xall.data();
    double *fa = fall.data();
    const int *ta = typeAll.data();
    const int tn = tN;
    const bool lj = pairBase == "lj/cut" || pairBase == "lj/cut/coul/cut" || pairBase == "lj/cut/coul/long";
    const bool soft = pairBase == "soft";
    const bool coul = pairHasCoul();
    const bool longc = pairNeedsKspace();
    const bool kzero = kspaceStyle.rfind("zero", 0) == 0;
    const double qqrd2e = units.qqr2e;
    const double g = gEwald;
    const double ercut = longc ? std::erfc(g * cutCoulGlobal) / cutCoulGlobal : 0.0;
    const double rc = cutCoulGlobal;
    const double fshift = longc ? (std::erfc(g * rc) / (rc * rc) + 2.0 / std::sqrt(M_PI) * g * std::exp(-g * g * rc * rc) / rc) : 0.0;
    struct Acc {
        double ev = 0, ec = 0, el = 0, vir[6] = {0, 0, 0, 0, 0, 0};
    };
    // the pair forces of atoms i0..i1-1 into fa (and their energies into ea)
    auto kernel = [&](size_t i0, size_t i1, double *fa, double *ea, Acc &acc) {
        (void)ea;
        if (pairBase == "lj/cut" && !tallyAtom) {
            // the common case gets a lean loop of its own
            for (size_t i = i0; i < i1; ++i) {
                const double xi = xa[3 * i], yi = xa[3 * i + 1], zi = xa[3 * i + 2];
                const size_t row = (size_t)ta[i] * tn;
                const double *cutsqRow = &tCutsq[row], *l1 = &tLj1[row], *l2 = &tLj2[row], *l3 = &tLj3[row], *l4 = &tLj4[row], *lo = &tOff[row];
                double fxi = 0, fyi = 0, fzi = 0;
                for (int jj = neighStart[i]; jj < neighStart[i + 1]; ++jj) {
                    int j = neighList[jj];
                    double flj = 1.0;
                    if (j & SPECIAL_BIT) {
                        j &= ~SPECIAL_BIT;
                        flj = specialLJ;
                    }
                    const double dx = xi - xa[3 * j], dy = yi - xa[3 * j + 1], dz = zi - xa[3 * j + 2];
                    const double rsq = dx * dx + dy * dy + dz * dz;
                    const int jt = ta[j];
                    if (rsq >= cutsqRow[jt]) continue;
                    const double r2inv = 1.0 / rsq;
                    const double r6inv = r2inv * r2inv * r2inv;
                    const double fpair = flj * r6inv * (l1[jt] * r6inv - l2[jt]) * r2inv;
                    acc.ev += flj * (r6inv * (l3[jt] * r6inv - l4[jt]) - lo[jt]);
                    tallyPairForce(dx, dy, dz, fpair, fxi, fyi, fzi, fa + 3 * j, acc.vir);
                }
                fa[3 * i] += fxi;
                fa[3 * i + 1] += fyi;
                fa[3 * i + 2] += fzi;
            }
        } else if (pairBase != "none" && pairBase != "zero") {
            for (size_t i = i0; i < i1; ++i) {
                const double xi = xa[3 * i], yi = xa[3 * i + 1], zi = xa[3 * i + 2];
                const int it = ta[i];
                const double *cutsqRow = &tCutsq[(size_t)it * tn];
                double fxi = 0, fyi = 0, fzi = 0;
                const double qi = coul ? q[i] : 0.0;
                for (int jj = neighStart[i]; jj < neighStart[i + 1]; ++jj) {
                    int j = neighList[jj];
                    double flj = 1.0, fc = 1.0;
                    if (j & SPECIAL_BIT) {
                        j &= ~SPECIAL_BIT;
                        flj = specialLJ;
                        fc = specialCoul;
                    }
                    const double dx = xi - xa[3 * j], dy = yi - xa[3 * j + 1], dz = zi - xa[3 * j + 2];
                    const double rsq = dx * dx + dy * dy + dz * dz;
                    const int jt = ta[j];
                    double fpair = 0.0, epair = 0.0;
                    if (rsq < cutsqRow[jt]) {
                        size_t k = (size_t)it * tn + jt;
                        if (lj) {
                            double r2inv = 1.0 / rsq;
                            double r6inv = r2inv * r2inv * r2inv;
                            fpair = flj * r6inv * (tLj1[k] * r6inv - tLj2[k]) * r2inv;
                            if (eflag) {
                                double e = flj * (r6inv * (tLj3[k] * r6inv - tLj4[k]) - tOff[k]);
                                acc.ev += e;
                                epair += e;
                            }
                        } else if (soft) {
                            double r = std::sqrt(rsq);
                            double arg = tSoftPref[k] * r;
                            if (r > 0.0) fpair = flj * tSoftA[k] * std::sin(arg) * tSoftPref[k] / r;
                            if (eflag) {
                                double e = flj * tSoftA[k] * (1.0 + std::cos(arg));
                                acc.ev += e;
                                epair += e;
                            }
                        }
                    }
                    if (coul && rsq < cutCoulsq) {
                        int jo = (size_t)j < n ? j : ghostOwner[j - n];
                        double qq = qqrd2e * qi * q[jo] * fc;
                        if (qq != 0.0) {
                            double r = std::sqrt(rsq);
                            double fc_ = 0.0, e = 0.0;
                            if (!longc) {
                                fc_ = qq / (rsq * r);
                                e = qq / r;
                                acc.ec += e;
                            } else {
                                double erfcr = std::erfc(g * r);
                                double dexp = std::exp(-g * g * rsq);
                                if (kzero) {
                                    // real-space Ewald term only
                                    fc_ = qq * (erfcr / r + 2.0 / std::sqrt(M_PI) * g * dexp) / rsq;
                                    e = qq * erfcr / r;
                                } else {
                                    // damped, shifted force: energy and force go to zero at the cutoff
                                    fc_ = qq * (erfcr / rsq + 2.0 / std::sqrt(M_PI) * g * dexp / r - fshift) / r;
                                    e = qq * (erfcr / r - ercut + fshift * (r - rc));
                                }
                                acc.el += e;
                            }
                            fpair += fc_;
                            if (eflag) epair += e;
                        }
                    }
                    if (fpair != 0.0) {
                        tallyPairForce(dx, dy, dz, fpair, fxi, fyi, fzi, fa + 3 * j, acc.vir);
                    }
                    if (tallyAtom && epair != 0.0) {
                        ea[i] += 0.5 * epair;
                        ea[j] += 0.5 * epair;
                    }
                }
                fa[3 * i] += fxi;
                fa[3 * i + 1] += fyi;
                fa[3 * i + 2] += fzi;
            }
        }
    };
    const bool pairOn = pairBase != "none" && pairBase != "zero";
    const int parts = pairOn ? threadsInUse() : 1;
    if (pairOn && parts <= 1) {
        Acc acc;
        kernel(0, n, fa, tallyAtom ? eatom.data() : nullptr, acc);
        ev += acc.ev, ec += acc.ec, el += acc.el;
        for (int c = 0; c < 6; ++c) vir[c] += acc.vir[c];
    } else if (pairOn) {
        // one force array per thread (part 0 writes the engine's own), reduced in part order
        threadForces.resize(parts);
        threadEatom.resize(parts);
        std::vector<Acc> accs(parts);
        pool().run(parts, [&](int t) {
            double *ft = fa;
            double *et = tallyAtom ? eatom.data() : nullptr;
            if (t > 0) {
                threadForces[t].assign(3 * nall, 0.0);
                ft = threadForces[t].data();
                if (tallyAtom) {
                    threadEatom[t].assign(nall, 0.0);
                    et = threadEatom[t].data();
                }
            }
            size_t i0, i1;
            partRange(n, parts, t, i0, i1);
            // sums on this thread's stack: neighbouring entries of accs share cache lines
            Acc acc;
            kernel(i0, i1, ft, et, acc);
            accs[t] = acc;
        });
        pool().run(parts, [&](int t) {
            size_t k0, k1;
            partRange(nall, parts, t, k0, k1);
            for (int u = 1; u < parts; ++u) {
                const double *src = threadForces[u].data();
                for (size_t k = 3 * k0; k < 3 * k1; ++k) fa[k] += src[k];
                if (tallyAtom)
                    for (size_t k = k0; k < k1; ++k) eatom[k] += threadEatom[u][k];
            }
        });
        for (const Acc &acc : accs) {
            ev += acc.ev, ec += acc.ec, el += acc.el;
            for (int c = 0; c < 6; ++c) vir[c] += acc.vir[c];
        }
    }
    if (pairOn) {
        if (longc && !kzero && eflag) {
            // self energy of the damped, shifted sum
            double qsq = 0.0;
            for (size_t i = 0; i < n; ++i) qsq += q[i] * q[i];
            double eself = -(ercut / 2.0 + g / std::sqrt(M_PI)) * qqrd2e * qsq;
            el += eself;
            if (tallyAtom)
                for (size_t i = 0; i < n; ++i) eatom[i] += -(ercut / 2.0 + g / std::sqrt(M_PI)) * qqrd2e * q[i] * q[i];
        }
    }
    // bonds use the nearest image directly
    if (!bonds.empty() && stripSuffix(bondStyle) == "harmonic") {
        for (const Bond &b : bonds) {
            double d[3] = {x[3 * b.a] - x[3 * b.b], x[3 * b.a + 1] - x[3 * b.b + 1], x[3 * b.a + 2] - x[3 * b.b + 2]};
            minimumImage(d);
            double rsq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            double r = std::sqrt(rsq);
            double dr = r - bondR0[b.type];
            double rk = bondK[b.type] * dr;
            double fbond = r > 0.0 ? -2.0 * rk / r : 0.0;
            if (eflag) {
                eb += rk * dr;
                if (tallyAtom) {
                    eatom[b.a] += 0.5 * rk * dr;
                    eatom[b.b] += 0.5 * rk * dr;
                }
            }
            for (int k = 0; k < 3; ++k) {
                fa[3 * b.a + k] += d[k] * fbond;
                fa[3 * b.b + k] -= d[k] * fbond;
            }
            vir[0] += d[0] * d[0] * fbond;
            vir[1] += d[1] * d[1] * fbond;
            vir[2] += d[2] * d[2] * fbond;
            vir[3] += d[0] * d[1] * fbond;
            vir[4] += d[0] * d[2] * fbond;
            vir[5] += d[1] * d[2] * fbond;
        }
    }
    // fold ghost forces back onto their owners
    for (size_t gidx = 0; gidx < ng; ++gidx) {
        int o = ghostOwner[gidx];
        for (int k = 0; k < 3; ++k) fa[3 * o + k] += fa[3 * (n + gidx) + k];
        if (tallyAtom) eatom[o] += eatom[n + gidx];
    }
    f.assign(fall.begin(), fall.begin() + 3 * n);
    if (dimension == 2)
        for (size_t i = 0; i < n; ++i) f[3 * i + 2] = 0.0;
    if (eflag) {
        evdwl = ev;
        ecoul = ec;
        elong = el;
        ebond = eb;
        energyValid = true;
    }
    for (int k = 0; k < 6; ++k) virial[k] = vir[k];
}

} // namespace vk

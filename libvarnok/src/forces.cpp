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

void Engine::forParts(size_t n, const std::function<void(int, size_t, size_t)> &fn)
{
    const int np = threadsInUse();
    // a few thousand items are not worth waking the threads for
    if (np <= 1 || n < 4096) {
        fn(0, 0, n);
        return;
    }
    pool().run(np, [&](int t) {
        size_t b, e;
        partRange(n, np, t, b, e);
        fn(t, b, e);
    });
}

// Positions at their places: atoms in bin order, then the ghosts.
void Engine::updateGhosts()
{
    const size_t n = natoms(), ng = ghostOwner.size();
    if (perm.size() != n) {
        perm.resize(n);
        for (size_t i = 0; i < n; ++i) perm[i] = (int)i;
    }
    xall.resize(3 * (n + ng));
    forParts(n + ng, [&](int, size_t b, size_t e) {
        for (size_t k = b; k < e; ++k) {
            double *xd = &xall[3 * k];
            if (k < n) {
                const double *xs = &x[3 * (size_t)perm[k]];
                xd[0] = xs[0];
                xd[1] = xs[1];
                xd[2] = xs[2];
            } else {
                const size_t g = k - n;
                const double *xo = &x[3 * (size_t)ghostOwner[g]];
                const double *sh = &ghostShift[3 * g];
                xd[0] = xo[0] + sh[0];
                xd[1] = xo[1] + sh[1];
                xd[2] = xo[2] + sh[2];
            }
        }
    });
}

namespace {

// Shrink-wrapped boundaries follow the atoms; fixed ones lose atoms that leave.
void fitBoundaries(Engine &e)
{
    const size_t n = e.natoms();
    const std::vector<double> &x = e.x;
    for (int d = 0; d < 3; ++d) {
        if (e.periodic[d] || n == 0) continue;
        double lo = 1e300, hi = -1e300;
        for (size_t i = 0; i < n; ++i) {
            double xi = x[3 * i + d];
            if (!std::isfinite(xi)) VK_FAILN(ERR_UNSTABLE, "Non-numeric atom coords - simulation unstable");
            lo = std::min(lo, xi);
            hi = std::max(hi, xi);
        }
        for (int side = 0; side < 2; ++side) {
            char b = e.boundary[d][side];
            if (b == 's' || b == 'm') {
                double pad = 1e-6 * std::max(1.0, hi - lo);
                if (side == 0)
                    e.boxlo[d] = b == 'm' ? std::min(e.boxloOrig[d], lo - pad) : lo - pad;
                else
                    e.boxhi[d] = b == 'm' ? std::max(e.boxhiOrig[d], hi + pad) : hi + pad;
            }
        }
        if (d < e.dimension)
            for (size_t i = 0; i < n; ++i) {
                double xi = x[3 * i + d];
                if (xi < e.boxlo[d] || xi > e.boxhi[d]) {
                    const std::string what = "Lost atoms: atom " + std::to_string(e.tag[i])
                        + " left the box through a fixed boundary";
                    if (e.thermoLost == "error") VK_FAILN(ERR_LOST_ATOMS, what);
                    // the atom stays in the system and moves on outside the box
                    if (e.thermoLost == "warn" && !e.lostWarned) e.warning(what);
                    e.lostWarned = true;
                }
            }
    }
}

// Types by place, and the ghosts of each atom by place, in ghost order (the
// order their forces are added in).
void indexPlaces(Engine &e)
{
    const size_t n = e.natoms(), ng = e.ghostOwner.size(), nall = n + ng;
    const std::vector<int> &perm = e.perm, &ghostOwner = e.ghostOwner;
    e.typeAll.resize(nall);
    for (size_t k = 0; k < n; ++k) e.typeAll[k] = e.type[perm[k]];
    for (size_t g = 0; g < ng; ++g) e.typeAll[n + g] = e.type[ghostOwner[g]];
    std::vector<int> place(n);
    for (size_t k = 0; k < n; ++k) place[perm[k]] = (int)k;
    std::vector<int> &ghostStart = e.ghostStart;
    ghostStart.assign(n + 1, 0);
    for (size_t g = 0; g < ng; ++g) ghostStart[place[ghostOwner[g]] + 1]++;
    for (size_t k = 0; k < n; ++k) ghostStart[k + 1] += ghostStart[k];
    e.ghostOf.resize(ng);
    std::vector<int> fill(ghostStart.begin(), ghostStart.end() - 1);
    for (size_t g = 0; g < ng; ++g) e.ghostOf[fill[place[ghostOwner[g]]]++] = (int)g;
}

// The bins over all places: half-cutoff cells with two layers visit fewer
// candidates than cutoff cells.
struct BinGrid {
    double lo[3], hi[3];
    double binsize;
    long nb[3];
    long layers;

    BinGrid(const std::vector<double> &xall, size_t nall, double rc)
    {
        for (int d = 0; d < 3; ++d) {
            lo[d] = 1e300;
            hi[d] = -1e300;
        }
        for (size_t i = 0; i < nall; ++i)
            for (int d = 0; d < 3; ++d) {
                lo[d] = std::min(lo[d], xall[3 * i + d]);
                hi[d] = std::max(hi[d], xall[3 * i + d]);
            }
        binsize = 0.5 * rc;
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
        layers = (long)std::ceil(rc / binsize - 1e-9);
    }
    long count() const { return nb[0] * nb[1] * nb[2]; }
    long binOf(const double *p, long c[3]) const
    {
        for (int d = 0; d < 3; ++d) {
            long b = (long)((p[d] - lo[d]) / (hi[d] - lo[d] > 0 ? (hi[d] - lo[d]) : 1.0) * nb[d]);
            c[d] = std::min(std::max(b, 0L), nb[d] - 1);
        }
        return (c[2] * nb[1] + c[1]) * nb[0] + c[0];
    }
};

// Sorts the atoms and, apart from them, the ghosts by bin (stable, so the
// order is the same whatever the number of threads).
void sortPlacesByBin(Engine &e, const BinGrid &grid)
{
    const size_t n = e.natoms(), ng = e.ghostOwner.size(), nall = n + ng;
    const long nbins = grid.count();
    std::vector<int> bin(nall);
    e.forParts(nall, [&](int, size_t b, size_t end) {
        long c[3];
        for (size_t k = b; k < end; ++k) bin[k] = (int)grid.binOf(&e.xall[3 * k], c);
    });
    std::vector<int> &binStart = e.binStart, &binGhostStart = e.binGhostStart;
    binStart.assign(nbins + 1, 0);
    binGhostStart.assign(nbins + 1, 0);
    for (size_t k = 0; k < n; ++k) binStart[bin[k] + 1]++;
    for (size_t g = 0; g < ng; ++g) binGhostStart[bin[n + g] + 1]++;
    for (long b = 0; b < nbins; ++b) {
        binStart[b + 1] += binStart[b];
        binGhostStart[b + 1] += binGhostStart[b];
    }
    std::vector<int> fill(binStart.begin(), binStart.end() - 1);
    for (size_t k = 0; k < n; ++k) e.perm[fill[bin[k]]++] = (int)k;
    std::vector<int> gfill(binGhostStart.begin(), binGhostStart.end() - 1), gorder(ng);
    for (size_t g = 0; g < ng; ++g) gorder[gfill[bin[n + g]]++] = (int)g;
    std::vector<int> owner(ng);
    std::vector<double> shift(3 * ng);
    for (size_t g = 0; g < ng; ++g) {
        owner[g] = e.ghostOwner[gorder[g]];
        std::copy_n(&e.ghostShift[3 * (size_t)gorder[g]], 3, &shift[3 * g]);
    }
    e.ghostOwner.swap(owner);
    e.ghostShift.swap(shift);
}

// The neighbour list of the places i0..i1-1 into part P; true when some entry
// carries the special-bond flag. Each pair once: the atom at place i lists the
// partners "above" it (larger z, then y, then x; the larger place on a tie),
// so only bins at or above its own layer in z are searched.
bool collectNeighbors(Engine &e, const BinGrid &grid, Engine::ForcePart &P, size_t i0, size_t i1)
{
    const size_t n = e.natoms(), nall = n + e.ghostOwner.size();
    const double rc = e.neighCutmax, rcsq = rc * rc;
    const long layers = grid.layers;
    const long *nb = grid.nb;
    const bool excluding = !e.neighExcludes.empty();
    const std::vector<double> &xall = e.xall;
    const std::vector<int> &binStart = e.binStart, &binGhostStart = e.binGhostStart, &perm = e.perm,
                           &ghostOwner = e.ghostOwner;
    std::vector<int> &neighStart = e.neighStart;
    const double specialLJ = e.specialLJ, specialCoul = e.specialCoul;
    std::vector<int> &list = P.list; // entries [0, size); the rest is room
    size_t size = 0;
    if (list.size() < (i1 - i0) * 24 + 1024) list.resize((i1 - i0) * 24 + 1024);
    size_t lmin = i0, lmax = i1, gmin = nall, gmax = n;
    bool flagged = false;
    for (size_t i = i0; i < i1; ++i) {
        const double x0 = xall[3 * i], y0 = xall[3 * i + 1], z0 = xall[3 * i + 2];
        long c[3];
        grid.binOf(&xall[3 * i], c);
        const size_t first = size;
        // the candidates at places kb..ke-1 of one bin, appended without a branch
        auto scan = [&](size_t kb, size_t ke, bool sameLayer) {
            if (size + (ke - kb) > list.size()) list.resize(2 * (size + (ke - kb)));
            int *out = list.data() + size;
            for (size_t k = kb; k < ke; ++k) {
                const double *xk = &xall[3 * k];
                const double ddx = xk[0] - x0, ddy = xk[1] - y0, ddz = xk[2] - z0;
                bool keep = ddx * ddx + ddy * ddy + ddz * ddz < rcsq;
                // in a higher layer every candidate lies above
                if (sameLayer)
                    keep = keep
                        && (ddz > 0.0
                            || (ddz == 0.0
                                && (ddy > 0.0
                                    || (ddy == 0.0 && (ddx > 0.0 || (ddx == 0.0 && k > i))))));
                *out = (int)k;
                out += keep;
            }
            size = (size_t)(out - list.data());
        };
        for (long dz = 0; dz <= layers; ++dz) {
            const long bz = c[2] + dz;
            if (bz >= nb[2]) break;
            for (long dy = -layers; dy <= layers; ++dy) {
                const long by = c[1] + dy;
                if (by < 0 || by >= nb[1]) continue;
                for (long dx = -layers; dx <= layers; ++dx) {
                    const long bx = c[0] + dx;
                    if (bx < 0 || bx >= nb[0]) continue;
                    const long b = (bz * nb[1] + by) * nb[0] + bx;
                    scan((size_t)binStart[b], (size_t)binStart[b + 1], dz == 0);
                    scan(n + (size_t)binGhostStart[b], n + (size_t)binGhostStart[b + 1], dz == 0);
                }
            }
        }
        // exclusions and special bonds of the new entries
        const int ai = perm[i];
        const std::vector<int> &sp = e.special[ai];
        if (excluding || !sp.empty()) {
            size_t w = first;
            for (size_t r = first; r < size; ++r) {
                const int k = list[r];
                const int owner = (size_t)k < n ? perm[k] : ghostOwner[k - n];
                if (excluding && e.pairExcluded((size_t)ai, (size_t)owner)) continue;
                int entry = k;
                if (!sp.empty() && std::find(sp.begin(), sp.end(), owner) != sp.end()) {
                    if (specialLJ == 0.0 && specialCoul == 0.0) continue;
                    entry |= SPECIAL_BIT;
                    flagged = true;
                }
                list[w++] = entry;
            }
            size = w;
        }
        for (size_t r = first; r < size; ++r) {
            const size_t k = (size_t)(list[r] & ~SPECIAL_BIT);
            if (k < n)
                lmin = std::min(lmin, k), lmax = std::max(lmax, k + 1);
            else
                gmin = std::min(gmin, k), gmax = std::max(gmax, k + 1);
        }
        if (size > 0x7fffffffUL) VK_FAIL("Neighbor list too big");
        neighStart[i + 1] = (int)size; // within this part's list
    }
    P.lo = lmin, P.hi = lmax;
    P.glo = gmin < gmax ? gmin : 0, P.ghi = gmin < gmax ? gmax : 0;
    return flagged;
}

} // namespace

void Engine::buildNeighbor()
{
    size_t n = natoms();
    fitBoundaries(*this);
    remapAll();
    setupGhosts();
    const size_t ng = ghostOwner.size(), nall = n + ng;
    xhold = x;
    lastBuild = ntimestep;
    ++neighBuilds;
    // places in atom order first, to find the bins
    perm.resize(n);
    for (size_t i = 0; i < n; ++i) perm[i] = (int)i;
    updateGhosts();
    const int np = threadsInUse();
    parts.resize(np);
    neighStart.assign(n + 1, 0);
    specialEntries = false;
    for (int t = 0; t < np; ++t) {
        // no entries until the lists are built: each part writes its own atoms only
        partRange(n, np, t, parts[t].lo, parts[t].hi);
        parts[t].glo = parts[t].ghi = 0;
    }
    binStart.clear();
    binGhostStart.clear();
    if (neighCutmax <= 0.0 || n == 0) {
        indexPlaces(*this);
        return;
    }
    const BinGrid grid(xall, nall, neighCutmax);
    sortPlacesByBin(*this, grid);
    updateGhosts();
    indexPlaces(*this);
    std::vector<char> partSpecial(np, 0);
    auto buildPart = [&](int t) {
        size_t i0, i1;
        partRange(n, np, t, i0, i1);
        partSpecial[t] = collectNeighbors(*this, grid, parts[t], i0, i1);
    };
    if (np <= 1) buildPart(0);
    else pool().run(np, buildPart);
    for (char s : partSpecial) specialEntries |= s != 0;
}

// ---- forces

namespace {

struct Acc {
    double ev = 0, ec = 0, el = 0, vir[6] = {0, 0, 0, 0, 0, 0};
};

struct LjTables {
    const double *cutsq, *lj1, *lj2, *lj3, *lj4, *off;
    size_t tn;
};

// Lennard-Jones pair forces of the atoms at places i0..i1-1 into fa; with
// EFLAG also their energy and virial. SPECIAL: some entries carry the
// special-bond flag and its weight. ONETYPE: all atoms are of type 1.
template <bool EFLAG, bool SPECIAL, bool ONETYPE>
void ljLoop(size_t i0, size_t i1, const int *end, const int *list, const double *xa, const int *ta, const LjTables &T,
            double specialLJ, double *fa, Acc &acc)
{
    double ev = 0.0, v0 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0, v4 = 0.0, v5 = 0.0;
    int jb = 0;
    for (size_t i = i0; i < i1; ++i) {
        const int je = end[i + 1];
        const double xi = xa[3 * i], yi = xa[3 * i + 1], zi = xa[3 * i + 2];
        const size_t row = ONETYPE ? T.tn : (size_t)ta[i] * T.tn;
        const double *cs = T.cutsq + row, *l1 = T.lj1 + row, *l2 = T.lj2 + row;
        const double cs1 = cs[1], l11 = l1[1], l21 = l2[1];
        double fxi = 0.0, fyi = 0.0, fzi = 0.0;
        for (int jj = jb; jj < je; ++jj) {
            int j = list[jj];
            double flj = 1.0;
            if (SPECIAL && (j & SPECIAL_BIT)) {
                j &= ~SPECIAL_BIT;
                flj = specialLJ;
            }
            const double *xj = xa + 3 * (size_t)j;
            const double dx = xi - xj[0], dy = yi - xj[1], dz = zi - xj[2];
            const double rsq = dx * dx + dy * dy + dz * dz;
            const int jt = ONETYPE ? 1 : ta[j];
            if (rsq >= (ONETYPE ? cs1 : cs[jt])) continue;
            const double r2inv = 1.0 / rsq;
            const double r6inv = r2inv * r2inv * r2inv;
            double fpair = r6inv * ((ONETYPE ? l11 : l1[jt]) * r6inv - (ONETYPE ? l21 : l2[jt])) * r2inv;
            if (SPECIAL) fpair *= flj;
            const double fx = dx * fpair, fy = dy * fpair, fz = dz * fpair;
            fxi += fx;
            fyi += fy;
            fzi += fz;
            double *fj = fa + 3 * (size_t)j;
            fj[0] -= fx;
            fj[1] -= fy;
            fj[2] -= fz;
            if (EFLAG) {
                const double e = r6inv * (T.lj3[row + jt] * r6inv - T.lj4[row + jt]) - T.off[row + jt];
                ev += SPECIAL ? flj * e : e;
                v0 += dx * fx;
                v1 += dy * fy;
                v2 += dz * fz;
                v3 += dx * fy;
                v4 += dx * fz;
                v5 += dy * fz;
            }
        }
        fa[3 * i] += fxi;
        fa[3 * i + 1] += fyi;
        fa[3 * i + 2] += fzi;
        jb = je;
    }
    if (EFLAG) {
        acc.ev += ev;
        acc.vir[0] += v0, acc.vir[1] += v1, acc.vir[2] += v2;
        acc.vir[3] += v3, acc.vir[4] += v4, acc.vir[5] += v5;
    }
}

// Newton's third law for one pair: i gets the force, j its opposite, the virial its share.
inline void tallyPairForce(double dx, double dy, double dz, double fpair, double &fxi, double &fyi, double &fzi, double *fj,
                           double *vir, bool eflag)
{
    fxi += dx * fpair;
    fyi += dy * fpair;
    fzi += dz * fpair;
    fj[0] -= dx * fpair;
    fj[1] -= dy * fpair;
    fj[2] -= dz * fpair;
    if (!eflag) return;
    vir[0] += dx * dx * fpair;
    vir[1] += dy * dy * fpair;
    vir[2] += dz * dz * fpair;
    vir[3] += dx * dy * fpair;
    vir[4] += dx * dz * fpair;
    vir[5] += dy * dz * fpair;
}

// What the pair loops of one force evaluation need besides the positions.
struct PairSetup {
    bool eflag, tally;
    bool lj, soft, coul, longc, kzero;
    double qqrd2e, g, ercut, rc, fshift;
};

// The pair forces of the places i0..i1-1 of any pair style into fa (and their
// energies into ea when tallied).
void generalPairs(const Engine &en, const PairSetup &s, size_t i0, size_t i1, const int *list,
                  double *fa, double *ea, Acc &acc)
{
    const size_t n = en.natoms();
    const double *xa = en.xall.data();
    const int *ta = en.typeAll.data();
    const int tn = en.tN;
    const int *end = en.neighStart.data();
    const std::vector<double> &tCutsq = en.tCutsq, &tLj1 = en.tLj1, &tLj2 = en.tLj2,
                              &tLj3 = en.tLj3, &tLj4 = en.tLj4, &tOff = en.tOff;
    const std::vector<double> &tSoftA = en.tSoftA, &tSoftPref = en.tSoftPref, &q = en.q;
    const std::vector<int> &perm = en.perm, &ghostOwner = en.ghostOwner;
    const double specialLJ = en.specialLJ, specialCoul = en.specialCoul, cutCoulsq = en.cutCoulsq;
    const bool eflag = s.eflag, tally = s.tally, lj = s.lj, soft = s.soft, coul = s.coul,
               longc = s.longc, kzero = s.kzero;
    const double qqrd2e = s.qqrd2e, g = s.g, ercut = s.ercut, rc = s.rc, fshift = s.fshift;
    auto ownerOf = [&](size_t k) { return k < n ? perm[k] : ghostOwner[k - n]; };
    int jb = 0;
    for (size_t i = i0; i < i1; ++i) {
        const int je = end[i + 1];
        const double xi = xa[3 * i], yi = xa[3 * i + 1], zi = xa[3 * i + 2];
        const int it = ta[i];
        const double *cutsqRow = &tCutsq[(size_t)it * tn];
        double fxi = 0, fyi = 0, fzi = 0;
        const double qi = coul ? q[perm[i]] : 0.0;
        for (int jj = jb; jj < je; ++jj) {
            int j = list[jj];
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
                double qq = qqrd2e * qi * q[ownerOf((size_t)j)] * fc;
                if (qq != 0.0) {
                    double r = std::sqrt(rsq);
                    double fc_ = 0.0, e = 0.0;
                    if (!longc) {
                        fc_ = qq / (rsq * r);
                        e = qq / r;
                        if (eflag) acc.ec += e;
                    } else {
                        double erfcr = std::erfc(g * r);
                        double dexp = std::exp(-g * g * rsq);
                        if (kzero) {
                            // real-space Ewald term only
                            fc_ = qq * (erfcr / r + 2.0 / std::sqrt(M_PI) * g * dexp) / rsq;
                            e = qq * erfcr / r;
                        } else {
                            // damped, shifted force: energy and force go to zero at the cutoff
                            fc_ = qq * (erfcr / rsq + 2.0 / std::sqrt(M_PI) * g * dexp / r - fshift)
                                / r;
                            e = qq * (erfcr / r - ercut + fshift * (r - rc));
                        }
                        if (eflag) acc.el += e;
                    }
                    fpair += fc_;
                    if (eflag) epair += e;
                }
            }
            if (fpair != 0.0)
                tallyPairForce(dx, dy, dz, fpair, fxi, fyi, fzi, fa + 3 * j, acc.vir, eflag);
            if (tally && epair != 0.0) {
                ea[i] += 0.5 * epair;
                ea[j] += 0.5 * epair;
            }
        }
        fa[3 * i] += fxi;
        fa[3 * i + 1] += fyi;
        fa[3 * i + 2] += fzi;
        jb = je;
    }
}

// The pair forces of the places i0..i1-1 into fa (and their energies into ea).
void pairKernel(const Engine &e, const PairSetup &s, size_t i0, size_t i1, const int *list,
                double *fa, double *ea, Acc &acc)
{
    if (e.pairBase == "lj/cut" && !s.tally) {
        // the common case gets lean loops of its own
        const double *xa = e.xall.data();
        const int *ta = e.typeAll.data();
        const int *end = e.neighStart.data();
        const double specialLJ = e.specialLJ;
        const LjTables T{e.tCutsq.data(), e.tLj1.data(), e.tLj2.data(), e.tLj3.data(),
                         e.tLj4.data(),   e.tOff.data(), (size_t)e.tN};
        const bool one = e.ntypes == 1;
        if (s.eflag) {
            if (e.specialEntries)
                ljLoop<true, true, false>(i0, i1, end, list, xa, ta, T, specialLJ, fa, acc);
            else if (one)
                ljLoop<true, false, true>(i0, i1, end, list, xa, ta, T, specialLJ, fa, acc);
            else
                ljLoop<true, false, false>(i0, i1, end, list, xa, ta, T, specialLJ, fa, acc);
        } else {
            if (e.specialEntries)
                ljLoop<false, true, false>(i0, i1, end, list, xa, ta, T, specialLJ, fa, acc);
            else if (one)
                ljLoop<false, false, true>(i0, i1, end, list, xa, ta, T, specialLJ, fa, acc);
            else
                ljLoop<false, false, false>(i0, i1, end, list, xa, ta, T, specialLJ, fa, acc);
        }
        return;
    }
    generalPairs(e, s, i0, i1, list, fa, ea, acc);
}

// Pair forces of all atoms into e.f (and per-atom energies into e.eatom); the
// energies and virial of the parts are added to total.
void pairForces(Engine &e, const PairSetup &s, Acc &total)
{
    const size_t n = e.natoms(), nall = n + e.ghostOwner.size();
    const bool tally = s.tally;
    std::vector<Engine::ForcePart> &parts = e.parts;
    // each part zeroes and fills only the places its atoms and their partners have
    const int np = (int)parts.size();
    std::vector<Acc> accs(np);
    auto work = [&](int t) {
        Engine::ForcePart &P = parts[t];
        size_t i0, i1;
        partRange(n, np, t, i0, i1);
        P.f.resize(3 * nall);
        std::fill(P.f.begin() + 3 * P.lo, P.f.begin() + 3 * P.hi, 0.0);
        std::fill(P.f.begin() + 3 * P.glo, P.f.begin() + 3 * P.ghi, 0.0);
        if (tally) {
            P.e.resize(nall);
            std::fill(P.e.begin() + P.lo, P.e.begin() + P.hi, 0.0);
            std::fill(P.e.begin() + P.glo, P.e.begin() + P.ghi, 0.0);
        }
        // sums on this thread's stack: neighbouring entries of accs share cache lines
        Acc acc;
        pairKernel(e, s, i0, i1, P.list.data(), P.f.data(), tally ? P.e.data() : nullptr, acc);
        accs[t] = acc;
    };
    if (np == 1)
        work(0);
    else
        e.pool().run(np, work);
    // each atom's force: the parts' shares at its place, then at its ghosts',
    // always in the same order, so the split of this loop does not matter
    e.forParts(n, [&](int, size_t b, size_t end) {
        for (size_t k = b; k < end; ++k) {
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, es = 0.0;
            auto add = [&](size_t place, bool ghost) {
                for (const Engine::ForcePart &P : parts) {
                    if (ghost ? (place < P.glo || place >= P.ghi) : (place < P.lo || place >= P.hi))
                        continue;
                    const double *src = &P.f[3 * place];
                    s0 += src[0];
                    s1 += src[1];
                    s2 += src[2];
                    if (tally) es += P.e[place];
                }
            };
            add(k, false);
            for (int gi = e.ghostStart[k]; gi < e.ghostStart[k + 1]; ++gi)
                add(n + (size_t)e.ghostOf[gi], true);
            double *fd = &e.f[3 * (size_t)e.perm[k]];
            fd[0] = s0;
            fd[1] = s1;
            fd[2] = s2;
            if (tally) e.eatom[e.perm[k]] = es;
        }
    });
    for (const Acc &acc : accs) {
        total.ev += acc.ev, total.ec += acc.ec, total.el += acc.el;
        for (int c = 0; c < 6; ++c) total.vir[c] += acc.vir[c];
    }
    if (s.longc && !s.kzero && s.eflag) {
        // self energy of the damped, shifted sum
        const std::vector<double> &q = e.q;
        const double ercut = s.ercut, g = s.g, qqrd2e = s.qqrd2e;
        double qsq = 0.0;
        for (size_t i = 0; i < n; ++i) qsq += q[i] * q[i];
        double eself = -(ercut / 2.0 + g / std::sqrt(M_PI)) * qqrd2e * qsq;
        total.el += eself;
        if (tally)
            for (size_t i = 0; i < n; ++i)
                e.eatom[i] += -(ercut / 2.0 + g / std::sqrt(M_PI)) * qqrd2e * q[i] * q[i];
    }
}

// Harmonic bond forces, using the nearest image directly; the energy goes to eb.
void bondForces(Engine &e, bool eflag, bool tally, double &eb, double *vir)
{
    const std::vector<double> &x = e.x;
    std::vector<double> &f = e.f;
    for (const Bond &b : e.bonds) {
        double d[3] = {x[3 * b.a] - x[3 * b.b], x[3 * b.a + 1] - x[3 * b.b + 1],
                       x[3 * b.a + 2] - x[3 * b.b + 2]};
        e.minimumImage(d);
        double rsq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        double r = std::sqrt(rsq);
        double dr = r - e.bondR0[b.type];
        double rk = e.bondK[b.type] * dr;
        double fbond = r > 0.0 ? -2.0 * rk / r : 0.0;
        if (eflag) {
            eb += rk * dr;
            if (tally) {
                e.eatom[b.a] += 0.5 * rk * dr;
                e.eatom[b.b] += 0.5 * rk * dr;
            }
        }
        for (int k = 0; k < 3; ++k) {
            f[3 * b.a + k] += d[k] * fbond;
            f[3 * b.b + k] -= d[k] * fbond;
        }
        if (eflag) {
            vir[0] += d[0] * d[0] * fbond;
            vir[1] += d[1] * d[1] * fbond;
            vir[2] += d[2] * d[2] * fbond;
            vir[3] += d[0] * d[1] * fbond;
            vir[4] += d[0] * d[2] * fbond;
            vir[5] += d[1] * d[2] * fbond;
        }
    }
}

} // namespace

void Engine::computeForces(bool eflag)
{
    const size_t n = natoms();
    updateGhosts();
    Acc sum; // pair energies (van der Waals, Coulomb, long-range) and the virial
    double eb = 0;
    PairSetup s;
    s.eflag = eflag;
    s.tally = tallyAtom && eflag;
    s.lj = pairBase == "lj/cut" || pairBase == "lj/cut/coul/cut" || pairBase == "lj/cut/coul/long";
    s.soft = pairBase == "soft";
    s.coul = pairHasCoul();
    s.longc = pairNeedsKspace();
    s.kzero = kspaceStyle.rfind("zero", 0) == 0;
    s.qqrd2e = units.qqr2e;
    s.g = gEwald;
    s.ercut = s.longc ? std::erfc(s.g * cutCoulGlobal) / cutCoulGlobal : 0.0;
    s.rc = cutCoulGlobal;
    const double g = s.g, rc = s.rc;
    s.fshift = s.longc ? (std::erfc(g * rc) / (rc * rc)
                          + 2.0 / std::sqrt(M_PI) * g * std::exp(-g * g * rc * rc) / rc)
                       : 0.0;
    const bool pairOn = pairBase != "none" && pairBase != "zero";
    f.resize(3 * n);
    if (s.tally) eatom.assign(n, 0.0);
    if (pairOn && !parts.empty())
        pairForces(*this, s, sum);
    else
        std::fill(f.begin(), f.end(), 0.0);
    if (!bonds.empty() && stripSuffix(bondStyle) == "harmonic")
        bondForces(*this, eflag, s.tally, eb, sum.vir);
    if (dimension == 2)
        for (size_t i = 0; i < n; ++i) f[3 * i + 2] = 0.0;
    forcesComputed = true;
    energyCurrent = eflag;
    if (eflag) {
        evdwl = sum.ev;
        ecoul = sum.ec;
        elong = sum.el;
        ebond = eb;
        energyValid = true;
        for (int k = 0; k < 6; ++k) virial[k] = sum.vir[k];
    }
}

void Engine::ensureEnergy()
{
    // only for the positions the neighbour lists were built for
    if (energyCurrent || !forcesComputed || perm.size() != natoms() || xhold.size() != x.size()) return;
    std::vector<double> keep;
    keep.swap(f); // fixes may have changed the forces since
    computeForces(true);
    f.swap(keep);
}

} // namespace vk

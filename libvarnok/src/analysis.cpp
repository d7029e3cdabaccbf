// Analysis computes (bond/local, chunk/atom, msd, rdf), the search for close
// atom pairs and the text dumps (atom, custom).
#include "engine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace vk {

namespace {

// Attribute names accepted by compute bond/local; the null entry ends the list for the loop in
// isBondAttr.
const char *BOND_LOCAL_ATTRS[] = {"dist", "dx", "dy", "dz", "engpot", "force", "fx", "fy", "fz",
                                  "engvib", "engrot", "engtrans", "omega", "velvib", nullptr};

bool isBondAttr(const std::string &s)
{
    for (int k = 0; BOND_LOCAL_ATTRS[k]; ++k)
        if (s == BOND_LOCAL_ATTRS[k]) return true;
    return false;
}

} // namespace

// Only these styles give one value per atom, which a c_ column of dump custom requires.
bool Engine::computeIsPeratom(const Compute &c) const
{
    return c.style == ComputeStyle::KeAtom || c.style == ComputeStyle::PeAtom || c.style == ComputeStyle::PropertyAtom ||
           c.style == ComputeStyle::ChunkAtom;
}

// Checks the arguments of the four analysis styles, sets c.style and rejects bad input through
// VK_FAIL; any other base returns false without touching c.
bool Engine::setupAnalysisCompute(Compute &c, const std::string &base)
{
    const auto &p = c.args;
    if (base == "bond/local") {
        c.style = ComputeStyle::BondLocal;
        if (!bondFlag) VK_FAIL("Compute bond/local used when bonds are not allowed");
        if (p.size() != 1) VK_FAIL("Illegal compute bond/local command: expected one attribute");
        if (!isBondAttr(p[0])) VK_FAIL("Invalid keyword " + p[0] + " in compute bond/local command");
    } else if (base == "chunk/atom") {
        c.style = ComputeStyle::ChunkAtom;
        if (p.empty()) VK_FAIL("Illegal compute chunk/atom command: expected a chunk style");
        // Leading arguments each chunk style takes: the style word alone for type and molecule,
        // plus a dim/origin/delta triple per binned dimension, so bin/2d needs 1 + 2*3 = 7; 0
        // marks an unknown style.
        size_t need = p[0] == "type" || p[0] == "molecule" ? 1 : p[0] == "bin/1d" ? 4 : p[0] == "bin/2d" ? 7 : p[0] == "bin/3d" ? 10 : 0;
        if (need == 0) VK_FAIL("Illegal compute chunk/atom style " + p[0]);
        if (p[0] == "molecule" && !molFlag) VK_FAIL("Compute chunk/atom molecule for non-molecular system");
        if (p.size() < need) VK_FAIL("Illegal compute chunk/atom " + p[0] + " command: expected dim origin delta per dimension");
        // Bin settings default to lattice units when a lattice is defined and to box units
        // otherwise; a units keyword after the fixed arguments overrides this, and the last one
        // wins.
        std::string unitsKw = latticeStyle == "none" ? "box" : "lattice";
        for (size_t i = need; i < p.size(); i += 2) {
            if (i + 1 >= p.size()) VK_FAIL("Illegal compute chunk/atom command: missing value of " + p[i]);
            if (p[i] != "units") VK_FAIL("Illegal compute chunk/atom keyword " + p[i]);
            if (p[i + 1] != "box" && p[i + 1] != "lattice" && p[i + 1] != "reduced") VK_FAIL("Illegal compute chunk/atom units " + p[i + 1]);
            unitsKw = p[i + 1];
        }
        // Visits the triples at k = 1, 4, 7; e.g. need 7 visits k = 1 and 4. The origin's numeric
        // result is discarded here, because evalAnalysisCompute converts it again; the width must
        // be above zero, since it later divides positions.
        for (size_t k = 1; k + 2 < need + 1 && need > 1; k += 3) {
            if (p[k] != "x" && p[k] != "y" && p[k] != "z") VK_FAIL("Illegal compute chunk/atom dimension " + p[k]);
            if (p[k] == "z" && dimension == 2) VK_FAIL("Cannot use compute chunk/atom bin z for 2d model");
            if (p[k + 1] != "lower" && p[k + 1] != "center" && p[k + 1] != "upper") numeric(p[k + 1]);
            if (!(numeric(p[k + 2]) > 0.0)) VK_FAIL("Illegal compute chunk/atom bin width " + p[k + 2]);
        }
        // reduceMode carries the units word to evalAnalysisCompute.
        c.reduceMode = unitsKw; // the units of the bin settings
    } else if (base == "msd") {
        c.style = ComputeStyle::Msd;
        for (size_t i = 0; i < p.size(); i += 2) {
            if (i + 1 >= p.size()) VK_FAIL("Illegal compute msd command: missing value of " + p[i]);
            // "com yes" stores "com", so evaluation subtracts the group's centre-of-mass drift;
            // average is checked but not stored.
            if (p[i] == "com") c.reduceMode = yesno(p[i + 1], "compute msd") ? "com" : "";
            else if (p[i] == "average") yesno(p[i + 1], "compute msd");
            else VK_FAIL("Illegal compute msd keyword " + p[i]);
        }
        // Four values: the mean squared displacement along x, y and z, then their sum.
        c.vector.assign(4, 0.0);
        double len[3];
        domainLengths(len);
        // Reference positions are unwrapped (x + image*length) and recorded for the atoms present
        // at creation, so displacements count travel across periodic boundaries; evaluation skips
        // atoms beyond origin.size().
        c.origin.assign(3 * natoms(), 0.0);
        for (size_t i = 0; i < natoms(); ++i)
            for (int d = 0; d < 3; ++d) c.origin[3 * i + d] = x[3 * i + d] + image[3 * i + d] * len[d];
    } else if (base == "rdf") {
        c.style = ComputeStyle::Rdf;
        if (p.empty()) VK_FAIL("Illegal compute rdf command: expected the number of bins");
        long long nbin = inumeric(p[0]);
        if (nbin < 1 || nbin > 100000) VK_FAIL("Illegal compute rdf bin count " + p[0]);
        size_t i = 1;
        std::vector<std::string> pairs;
        while (i < p.size() && p[i] != "cutoff") pairs.push_back(p[i++]);
        if (pairs.size() % 2) VK_FAIL("Illegal compute rdf command: type pairs come in twos");
        for (auto &t : pairs) {
            int lo, hi;
            typeRange(t, ntypes, lo, hi);
        }
        // A cutoff keyword must be followed by exactly one positive value and nothing else.
        if (i < p.size()) {
            if (i + 2 != p.size()) VK_FAIL("Illegal compute rdf command: expected one cutoff value");
            if (!(numeric(p[i + 1]) > 0.0)) VK_FAIL("Illegal compute rdf cutoff " + p[i + 1]);
        }
    } else {
        return false;
    }
    return true;
}

// Returns each pair (i, j) with i < j whose minimum-image distance is below cut, sorted, found
// through a cell list; the result is empty for fewer than two atoms or for a cut that is not
// positive, NaN included.
std::vector<std::pair<size_t, size_t>> Engine::pairsWithin(double cut) const
{
    std::vector<std::pair<size_t, size_t>> out;
    const size_t n = natoms();
    if (n < 2 || !(cut > 0.0)) return out;
    const double cutsq = cut * cut;
    double len[3];
    domainLengths(len);
    auto close = [&](size_t i, size_t j) {
        double d[3] = {x[3 * j] - x[3 * i], x[3 * j + 1] - x[3 * i + 1], x[3 * j + 2] - x[3 * i + 2]};
        minimumImage(d);
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < cutsq;
    };
    // cells at least one cut-off wide; with fewer than three cells along a
    // periodic axis the neighbouring cells would repeat, so those use one cell
    long nb[3];
    for (int d = 0; d < 3; ++d) {
        // Cells per axis are floor(length/cut), capped at 1000; e.g. length 10 with cut 3 gives 3.
        // A zero-length axis, and z in 2d, get one cell.
        long cells = len[d] > 0 ? (long)std::min(1000.0, std::floor(len[d] / cut)) : 1;
        if (d == 2 && dimension == 2) cells = 1;
        nb[d] = cells >= 3 ? cells : 1;
    }
    // far too many cells for few atoms cost more than they save
    while ((double)nb[0] * nb[1] * nb[2] > 8.0 * n + 64)
        for (int d = 0; d < 3; ++d) nb[d] = std::max(1L, nb[d] / 2 >= 3 ? nb[d] / 2 : 1);
    std::vector<long> cellOf(n);
    long ncell = nb[0] * nb[1] * nb[2];
    std::vector<std::vector<size_t>> cells(ncell);
    for (size_t i = 0; i < n; ++i) {
        long c[3];
        for (int d = 0; d < 3; ++d) {
            // The box fraction is clamped to [-1, 2] before scaling, so the long cast stays small;
            // the cell index is then clamped, so atoms outside the box land in the edge cells.
            double f = len[d] > 0 ? (x[3 * i + d] - boxlo[d]) / len[d] : 0.0;
            c[d] = std::min(nb[d] - 1, std::max(0L, (long)std::floor(std::max(-1.0, std::min(2.0, f)) * nb[d])));
        }
        cellOf[i] = (c[2] * nb[1] + c[1]) * nb[0] + c[0];
        cells[cellOf[i]].push_back(i);
    }
    for (long c = 0; c < ncell; ++c) {
        long cx = c % nb[0], cy = (c / nb[0]) % nb[1], cz = c / (nb[0] * nb[1]);
        std::vector<long> near;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Of the 27 neighbouring cells, periodic axes wrap and non-periodic ones drop
                    // those outside; with one cell on an axis the wrap repeats a cell, which the
                    // sort and unique below remove.
                    long q[3] = {cx + dx, cy + dy, cz + dz};
                    bool skip = false;
                    for (int d = 0; d < 3; ++d) {
                        if (q[d] >= 0 && q[d] < nb[d]) continue;
                        if (periodic[d]) q[d] = (q[d] + nb[d]) % nb[d];
                        else skip = true;
                    }
                    if (!skip) near.push_back((q[2] * nb[1] + q[1]) * nb[0] + q[0]);
                }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (size_t i : cells[c])
            for (long o : near)
                for (size_t j : cells[o])
                    if (j > i && close(i, j)) out.push_back({i, j});
    }
    // Sorting makes the result independent of the order cells were visited in.
    std::sort(out.begin(), out.end());
    return out;
}

// Fills c.local, c.peratom, c.vector or c.rowData according to the style from current positions;
// other styles are left unchanged.
void Engine::evalAnalysisCompute(Compute &c)
{
    const size_t n = natoms();
    double len[3];
    domainLengths(len);
    switch (c.style) {
    case ComputeStyle::BondLocal: {
        const std::string &attr = c.args[0];
        c.local.assign(bonds.size(), 0.0);
        // Only harmonic bond styles give energy and force; otherwise dr and k2 stay zero, so
        // engpot, force and fx..fz are zero while the geometric and kinetic attributes still
        // apply.
        bool harmonic = bondStyle == "harmonic" || startsWith(bondStyle, "harmonic/");
        for (size_t k = 0; k < bonds.size(); ++k) {
            const Bond &b = bonds[k];
            // A bond with either atom outside the group keeps the value 0.
            if (!(mask[b.a] & c.groupbit) || !(mask[b.b] & c.groupbit)) continue;
            double d[3], dv[3];
            for (int q = 0; q < 3; ++q) {
                d[q] = x[3 * b.a + q] - x[3 * b.b + q];
                dv[q] = v[3 * b.a + q] - v[3 * b.b + q];
            }
            minimumImage(d);
            double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            double dr = harmonic ? r - bondR0[b.type] : 0.0;
            double k2 = harmonic ? bondK[b.type] : 0.0;
            // With k = 100, r0 = 1 and r = 1.1: dr = 0.1, fmag = -20 (a stretched bond pulls
            // inward) and engpot = 100 * 0.01 = 1.
            double fmag = -2.0 * k2 * dr; // along the bond, positive pushes the atoms apart
            double ma = mass[type[b.a]], mb = mass[type[b.b]], mred = ma * mb / (ma + mb);
            // vr is the relative velocity along the bond; omega is |d x dv| / r^2, the pair's
            // angular speed.
            double vr = r > 0 ? (dv[0] * d[0] + dv[1] * d[1] + dv[2] * d[2]) / r : 0.0;
            double cr[3] = {d[1] * dv[2] - d[2] * dv[1], d[2] * dv[0] - d[0] * dv[2], d[0] * dv[1] - d[1] * dv[0]};
            double omega = r > 0 ? std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]) / (r * r) : 0.0;
            double vcm[3];
            for (int q = 0; q < 3; ++q) vcm[q] = (ma * v[3 * b.a + q] + mb * v[3 * b.b + q]) / (ma + mb);
            double val = 0.0;
            if (attr == "dist") val = r;
            else if (attr == "dx" || attr == "dy" || attr == "dz") val = d[attr[1] - 'x'];
            else if (attr == "engpot") val = k2 * dr * dr;
            else if (attr == "force") val = fmag;
            else if (attr == "fx" || attr == "fy" || attr == "fz") val = r > 0 ? fmag * d[attr[1] - 'x'] / r : 0.0;
            else if (attr == "engvib") val = 0.5 * units.mvv2e * mred * vr * vr;
            else if (attr == "engrot") val = 0.5 * units.mvv2e * mred * r * r * omega * omega;
            else if (attr == "engtrans") val = 0.5 * units.mvv2e * (ma + mb) * (vcm[0] * vcm[0] + vcm[1] * vcm[1] + vcm[2] * vcm[2]);
            else if (attr == "omega") val = omega;
            else if (attr == "velvib") val = vr;
            c.local[k] = val;
        }
        break;
    }
    case ComputeStyle::ChunkAtom: {
        c.peratom.assign(n, 0.0);
        const auto &p = c.args;
        // For type and molecule the chunk ID is the atom's value; atoms outside the group get 0.
        if (p[0] == "type" || p[0] == "molecule") {
            for (size_t i = 0; i < n; ++i)
                if (mask[i] & c.groupbit) c.peratom[i] = p[0] == "type" ? type[i] : molecule[i];
            break;
        }
        double sc[3] = {1, 1, 1};
        // Lattice units scale by the lattice spacing per axis, reduced units by the box length,
        // and box units keep 1.
        if (c.reduceMode == "lattice") latticeSpacing("lattice", sc);
        struct Axis {
            int dim;
            double origin, delta;
            long nbins;
        };
        std::vector<Axis> axes;
        size_t ndim = p[0] == "bin/1d" ? 1 : p[0] == "bin/2d" ? 2 : 3;
        for (size_t k = 0; k < ndim; ++k) {
            Axis ax;
            ax.dim = p[1 + 3 * k][0] - 'x';
            const std::string &o = p[2 + 3 * k];
            double s = c.reduceMode == "reduced" ? len[ax.dim] : sc[ax.dim];
            ax.delta = numeric(p[3 + 3 * k]) * s;
            if (o == "lower") ax.origin = boxlo[ax.dim];
            else if (o == "upper") ax.origin = boxhi[ax.dim];
            else if (o == "center") ax.origin = 0.5 * (boxlo[ax.dim] + boxhi[ax.dim]);
            else ax.origin = c.reduceMode == "reduced" ? boxlo[ax.dim] + numeric(o) * len[ax.dim] : numeric(o) * s;
            // bins cover the box from the origin in both directions
            double below = std::ceil((ax.origin - boxlo[ax.dim]) / ax.delta - 1e-9);
            ax.origin -= below * ax.delta;
            // Enough bins to reach boxhi, at least 1 and at most 1e6; continuing the example,
            // boxhi 10 gives ceil(10.5) = 11.
            ax.nbins = std::max(1L, (long)std::min(1e6, std::ceil((boxhi[ax.dim] - ax.origin) / ax.delta - 1e-9)));
            axes.push_back(ax);
        }
        for (size_t i = 0; i < n; ++i) {
            if (!(mask[i] & c.groupbit)) continue;
            long idx = 0, stride = 1;
            bool inside = true;
            // The first axis varies fastest in the flat index, and the chunk ID is index + 1; an
            // atom outside any axis's bins, or with a NaN fraction, keeps 0.
            for (auto &ax : axes) {
                double f = (x[3 * i + ax.dim] - ax.origin) / ax.delta;
                if (!(f >= 0.0 && f < (double)ax.nbins)) {
                    inside = false;
                    break;
                }
                idx += (long)f * stride;
                stride *= ax.nbins;
            }
            if (inside) c.peratom[i] = (double)(idx + 1);
        }
        break;
    }
    case ComputeStyle::Msd: {
        double com[3] = {0, 0, 0}, com0[3] = {0, 0, 0}, mtot = 0;
        size_t cnt = 0;
        // Only atoms with a recorded origin count, hence the bound 3*i + 2 < origin.size().
        for (size_t i = 0; i < n && 3 * i + 2 < c.origin.size(); ++i)
            if (mask[i] & c.groupbit) {
                double m = mass[type[i]];
                for (int d = 0; d < 3; ++d) {
                    com[d] += m * (x[3 * i + d] + image[3 * i + d] * len[d]);
                    com0[d] += m * c.origin[3 * i + d];
                }
                mtot += m;
                ++cnt;
            }
        double shift[3] = {0, 0, 0};
        // With com, the group's mass-weighted drift is taken out of every displacement; this needs
        // a positive total mass.
        if (c.reduceMode == "com" && mtot > 0)
            for (int d = 0; d < 3; ++d) shift[d] = (com[d] - com0[d]) / mtot;
        c.vector.assign(4, 0.0);
        for (size_t i = 0; i < n && 3 * i + 2 < c.origin.size(); ++i)
            if (mask[i] & c.groupbit)
                for (int d = 0; d < 3; ++d) {
                    double dd = x[3 * i + d] + image[3 * i + d] * len[d] - c.origin[3 * i + d] - shift[d];
                    c.vector[d] += dd * dd;
                }
        // Sums become means over the counted atoms; an empty group leaves zeros.
        if (cnt > 0)
            for (int d = 0; d < 3; ++d) c.vector[d] /= (double)cnt;
        c.vector[3] = c.vector[0] + c.vector[1] + c.vector[2];
        break;
    }
    case ComputeStyle::Rdf: {
        const auto &p = c.args;
        int nbin = (int)inumeric(p[0]);
        std::vector<std::pair<std::string, std::string>> tp;
        size_t i = 1;
        // Pair words are read two at a time up to "cutoff"; the while skips a single leftover
        // word. With no pairs, one "*" "*" pair covers all types.
        for (; i + 1 < p.size() && p[i] != "cutoff"; i += 2) tp.push_back({p[i], p[i + 1]});
        while (i < p.size() && p[i] != "cutoff") ++i;
        if (tp.empty()) tp.push_back({"*", "*"});
        double rc = 0.0;
        if (i + 1 < p.size()) rc = numeric(p[i + 1]);
        else {
            // Without a cutoff keyword the largest per-type cutoff (row and column 0 skipped) or
            // the global cutoff is used, and a zero result is rejected.
            for (size_t a = 1; a < cut.size(); ++a)
                for (size_t b = 1; b < cut[a].size(); ++b) rc = std::max(rc, cut[a][b]);
            rc = std::max(rc, cutGlobal);
            if (!(rc > 0.0)) VK_FAIL("Compute rdf requires a pair style cutoff or the cutoff keyword");
        }
        // The cutoff may not exceed half a periodic length, so the minimum image finds at most one
        // image per pair.
        for (int d = 0; d < dimension; ++d)
            if (periodic[d] && rc > 0.5 * len[d]) VK_FAIL("Compute rdf cutoff exceeds half the box length");
        double vol = volume();
        // Row b holds the shell centre (b + 0.5)*dr, then g(r) and the running coordination for
        // each type pair; e.g. rc 5 with 50 bins gives dr 0.1 and row 0 at 0.05.
        double dr = rc / nbin;
        c.arrayRows = nbin;
        c.arrayCols = 1 + 2 * (int)tp.size();
        c.rowData.assign((size_t)nbin * c.arrayCols, 0.0);
        for (int b = 0; b < nbin; ++b) c.rowData[(size_t)b * c.arrayCols] = (b + 0.5) * dr;
        // The close pairs are found once and shared by every type pair.
        auto pairs = pairsWithin(rc);
        for (size_t m = 0; m < tp.size(); ++m) {
            int ilo, ihi, jlo, jhi;
            typeRange(tp[m].first, ntypes, ilo, ihi);
            typeRange(tp[m].second, ntypes, jlo, jhi);
            auto inI = [&](size_t a) { return (mask[a] & c.groupbit) && type[a] >= ilo && type[a] <= ihi; };
            auto inJ = [&](size_t a) { return (mask[a] & c.groupbit) && type[a] >= jlo && type[a] <= jhi; };
            double ni = 0, nj = 0;
            for (size_t a = 0; a < n; ++a) ni += inI(a), nj += inJ(a);
            std::vector<double> hist(nbin, 0.0);
            for (auto &pr : pairs) {
                double d[3] = {x[3 * pr.second] - x[3 * pr.first], x[3 * pr.second + 1] - x[3 * pr.first + 1], x[3 * pr.second + 2] - x[3 * pr.first + 2]};
                minimumImage(d);
                // In 2d the z component is left out.
                double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + (dimension == 3 ? d[2] * d[2] : 0.0));
                int b = (int)(r / dr);
                if (b >= nbin) continue;
                hist[b] += (inI(pr.first) && inJ(pr.second)) + (inI(pr.second) && inJ(pr.first));
            }
            double coord = 0.0;
            for (int b = 0; b < nbin; ++b) {
                double r0 = b * dr, r1 = r0 + dr;
                double shell = dimension == 3 ? 4.0 / 3.0 * M_PI * (r1 * r1 * r1 - r0 * r0 * r0) : M_PI * (r1 * r1 - r0 * r0);
                // The ideal count is ni * nj / volume * shell volume, and g is the observed count
                // over it; the coordination sums hist/ni over the bins so far.
                double ideal = ni > 0 && vol > 0 ? ni * nj / vol * shell : 0.0;
                double g = ideal > 0 ? hist[b] / ideal : 0.0;
                coord += ni > 0 ? hist[b] / ni : 0.0;
                c.rowData[(size_t)b * c.arrayCols + 1 + 2 * m] = g;
                c.rowData[(size_t)b * c.arrayCols + 2 + 2 * m] = coord;
            }
        }
        // rows points into rowData, so it is rebuilt right after rowData is reassigned.
        c.rows.assign(nbin, nullptr);
        for (int b = 0; b < nbin; ++b) c.rows[b] = &c.rowData[(size_t)b * c.arrayCols];
        break;
    }
    default: break;
    }
}

// ---- text dumps: per snapshot a header of '#' lines (step, atom count, box,
// boundaries, column names), then one line per atom with the columns

void Engine::dumpTextCreate(Dump &d, const std::string &style, const std::vector<std::string> &a, size_t i)
{
    d.style = style;
    if (style == "atom") {
        if (i != a.size()) VK_FAIL("Illegal dump atom command: no further arguments expected");
        // The atom style takes no further arguments and always writes these five columns.
        d.columns = {"id", "type", "xs", "ys", "zs"};
        return;
    }
    if (i >= a.size()) VK_FAIL("Illegal dump custom command: no columns");
    // Column names accepted by dump custom; the null entry ends the list.
    static const char *props[] = {"id", "type", "mol", "mass", "q", "x", "y", "z", "xs", "ys", "zs", "xu", "yu", "zu",
                                  "ix", "iy", "iz", "vx", "vy", "vz", "fx", "fy", "fz", nullptr};
    for (; i < a.size(); ++i) {
        const std::string &w = a[i];
        bool ok = false;
        for (int k = 0; props[k]; ++k) ok |= w == props[k];
        // mol and q need their per-atom arrays to be enabled.
        if (w == "mol" && !molFlag) VK_FAIL("Dumping an atom property that isn't allocated: mol");
        if (w == "q" && !qFlag) VK_FAIL("Dumping an atom property that isn't allocated: q");
        if (!ok && startsWith(w, "c_")) {
            // The id is the text between "c_" and any '['; e.g. "c_ch[2]" gives "ch".
            std::string id = w.substr(2, w.find('[') == std::string::npos ? std::string::npos : w.find('[') - 2);
            Compute *c = findCompute(id);
            if (!c) VK_FAIL("Could not find dump custom compute ID " + id);
            if (!computeIsPeratom(*c)) VK_FAIL("Dump custom compute " + id + " does not compute per-atom info");
            ok = true;
        } else if (!ok && startsWith(w, "v_")) {
            // A v_ column needs an atom-style variable.
            Variable *var = findVariable(w.substr(2));
            if (!var) VK_FAIL("Could not find dump custom variable name " + w.substr(2));
            if (var->style != VarStyle::Atom) VK_FAIL("Dump custom variable " + w.substr(2) + " is not atom-style variable");
            ok = true;
        }
        if (!ok) VK_FAIL("Invalid attribute " + w + " in dump custom command");
        d.columns.push_back(w);
    }
}

void Engine::writeTextDump(Dump &d)
{
    // A '*' in the file name is replaced by the step, zero-padded to d.pad digits; e.g. pad 6 at
    // step 42 gives 000042, one file per step.
    std::string file = d.file;
    size_t star = file.find('*');
    bool perStep = star != std::string::npos;
    if (perStep) {
        char buf[64];
        snprintf(buf, sizeof buf, "%0*lld", d.pad, (long long)ntimestep);
        file.replace(star, 1, buf);
    }
    const size_t n = natoms();
    double len[3];
    domainLengths(len);
    std::vector<std::vector<double>> cols;
    // Every column is computed before the file is opened, so a failing compute or variable stops
    // the dump before any file is touched.
    for (const std::string &w : d.columns) {
        std::vector<double> vals(n, 0.0);
        if (startsWith(w, "c_")) {
            std::string id = w.substr(2);
            int col = 0;
            size_t br = id.find('[');
            if (br != std::string::npos) {
                // The bracketed column is 1-based and 0 without a bracket; a compute with columns
                // needs a valid one, while other computes give their per-atom values.
                col = atoi(id.c_str() + br + 1);
                id.erase(br);
            }
            Compute *c = findCompute(id);
            if (!c) VK_FAIL("Could not find dump custom compute ID " + id);
            evalCompute(*c);
            if (c->ncols > 0) {
                if (col < 1 || col > c->ncols) VK_FAIL("Dump custom compute " + id + " column is out of range");
                vals = c->columns[col - 1];
            } else vals = c->peratom;
        } else if (startsWith(w, "v_")) {
            Variable *var = findVariable(w.substr(2));
            if (!var || var->style != VarStyle::Atom) VK_FAIL("Could not find dump custom variable name " + w.substr(2));
            vals = evalAtom(var->values[0]);
        } else {
            // Built-in names are decoded by their letters: a lone x/y/z is the position, a second
            // letter 's' scaled, 'u' unwrapped, a leading 'i' image, 'v' velocity, otherwise
            // force, which is 0 while the force array is too short.
            for (size_t i = 0; i < n; ++i) {
                if (w == "id") vals[i] = tag[i];
                else if (w == "type") vals[i] = type[i];
                else if (w == "mol") vals[i] = molecule[i];
                else if (w == "mass") vals[i] = mass[type[i]];
                else if (w == "q") vals[i] = q[i];
                else if (w.size() == 1) vals[i] = x[3 * i + (w[0] - 'x')];
                else if (w[1] == 's') vals[i] = len[w[0] - 'x'] > 0 ? (x[3 * i + (w[0] - 'x')] - boxlo[w[0] - 'x']) / len[w[0] - 'x'] : 0.0;
                else if (w[1] == 'u') vals[i] = x[3 * i + (w[0] - 'x')] + image[3 * i + (w[0] - 'x')] * len[w[0] - 'x'];
                else if (w[0] == 'i') vals[i] = image[3 * i + (w[1] - 'x')];
                else if (w[0] == 'v') vals[i] = v[3 * i + (w[1] - 'x')];
                else vals[i] = f.size() > 3 * i ? f[3 * i + (w[1] - 'x')] : 0.0;
            }
        }
        // Every column gets one value per atom, so the row loop below stays in range.
        vals.resize(n, 0.0);
        cols.push_back(std::move(vals));
    }
    // Per-step files are always overwritten; a single file is truncated on its first snapshot and
    // appended to afterwards, tracked by textStarted.
    FILE *fp = fopen(file.c_str(), perStep || !d.textStarted ? "w" : "a");
    if (!fp) VK_FAIL("Cannot open dump file " + file + ": " + strerror(errno));
    size_t count = 0;
    // The header's atom count covers only group atoms, matching the rows written.
    for (size_t i = 0; i < n; ++i) count += (mask[i] & d.groupbit) != 0;
    fprintf(fp, "# step %lld\n# atoms %zu\n# box", (long long)ntimestep, count);
    for (int k = 0; k < 3; ++k) fprintf(fp, " %.16g %.16g", boxlo[k], boxhi[k]);
    fprintf(fp, "\n# boundary %c%c %c%c %c%c\n# columns", boundary[0][0], boundary[0][1], boundary[1][0], boundary[1][1], boundary[2][0],
            boundary[2][1]);
    for (auto &w : d.columns) fprintf(fp, " %s", w.c_str());
    fprintf(fp, "\n");
    for (size_t i = 0; i < n; ++i) {
        if (!(mask[i] & d.groupbit)) continue;
        for (size_t k = 0; k < cols.size(); ++k) fprintf(fp, k ? " %.10g" : "%.10g", cols[k][i]);
        fprintf(fp, "\n");
    }
    // Write errors and close errors are both checked, and fclose runs even after a write error.
    bool ok = !ferror(fp);
    ok = fclose(fp) == 0 && ok;
    if (!ok) VK_FAIL("Cannot write dump file " + file + ": " + strerror(errno));
    d.textStarted = true;
}

} // namespace vk

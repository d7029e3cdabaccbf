// Commands that remove, copy, move and edit atoms, and change the box.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk {

// Marks atoms by group or region, compacts every per-atom array in place to the kept atoms in
// their old order, then rebuilds bonds and the special lists under the new indices.
void Engine::cmdDeleteAtoms(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal delete_atoms command: expected a style and its argument");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Delete_atoms command before simulation box is defined");
    const size_t n = natoms();
    // One flag per atom; nonzero means the atom is removed.
    std::vector<char> gone(n, 0);
    if (a[1] == "group") {
        int bit = groupBit(a[2]);
        for (size_t i = 0; i < n; ++i) gone[i] = (mask[i] & bit) != 0;
    } else if (a[1] == "region") {
        auto it = regions.find(a[2]);
        if (it == regions.end()) VK_FAIL("Could not find delete_atoms region ID " + a[2]);
        for (size_t i = 0; i < n; ++i) gone[i] = it->second.inside(&x[3 * i]);
    } else {
        VK_FAIL("Illegal delete_atoms style " + a[1]);
    }
    bool compress = true;
    // Optional keywords come in name/value pairs after the style and its argument; only compress
    // changes the result here.
    for (size_t i = 3; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal delete_atoms command: missing value of " + a[i]);
        if (a[i] == "compress") compress = yesno(a[i + 1], "delete_atoms");
        else if (a[i] == "bond" || a[i] == "mol") yesno(a[i + 1], "delete_atoms");
        else VK_FAIL("Illegal delete_atoms keyword " + a[i]);
    }
    // new index of every kept atom; bonds to a deleted atom go with it
    std::vector<long> index(n, -1);
    size_t kept = 0;
    // Kept atoms are numbered in their old order, so for gone = {0,1,0,0,1} the index array
    // becomes {0,-1,1,2,-1} and kept ends at 3.
    for (size_t i = 0; i < n; ++i)
        if (!gone[i]) index[i] = (long)kept++;
    // Copies each kept row of per values down to its new slot; the destination k never passes the
    // source i, so the in-place copy never overwrites a row that is still to be read.
    auto squeeze = [&](auto &vec, size_t per) {
        size_t k = 0;
        for (size_t i = 0; i < n; ++i)
            if (!gone[i]) {
                for (size_t c = 0; c < per; ++c) vec[per * k + c] = vec[per * i + c];
                ++k;
            }
        vec.resize(per * k);
    };
    // A bond survives only if both ends survive, and its ends are rewritten through index before
    // the arrays shrink.
    std::vector<Bond> keptBonds;
    for (const Bond &b : bonds)
        if (!gone[b.a] && !gone[b.b]) keptBonds.push_back({b.type, (int)index[b.a], (int)index[b.b]});
    // All per-atom arrays change together while pubMutex is held.
    std::lock_guard<std::mutex> lk(pubMutex);
    squeeze(x, 3);
    squeeze(v, 3);
    squeeze(f, 3);
    squeeze(type, 1);
    squeeze(mask, 1);
    squeeze(tag, 1);
    squeeze(molecule, 1);
    squeeze(image, 3);
    squeeze(q, 1);
    // Per-atom energies and compute origins are compacted only when they are sized for the current
    // atom count; otherwise they are left alone.
    if (eatom.size() == n) squeeze(eatom, 1);
    for (auto &c : computes)
        if (c->origin.size() == 3 * n) squeeze(c->origin, 3);
    bonds = std::move(keptBonds);
    // Each atom's special list is the set of atoms it shares a bond with, one entry per bond end.
    special.assign(kept, {});
    for (const Bond &b : bonds) {
        special[b.a].push_back(b.b);
        special[b.b].push_back(b.a);
    }
    // With compress, tags become 1..kept in storage order; without it the surviving atoms keep
    // their old tags, gaps included.
    if (compress)
        for (size_t i = 0; i < kept; ++i) tag[i] = (int)i + 1;
    lastBuild = -1; // the neighbour list refers to the old indices
    char buf[96];
    snprintf(buf, sizeof buf, "Deleted %zu atoms, new total = %zu\n", n - kept, kept);
    out(buf);
}

// Tiles the box nx by ny by nz times, shifting each copy by whole box lengths, offsetting tags and
// molecule IDs per copy, and reconnecting bonds that cross a periodic face to the neighbouring
// copy.
void Engine::cmdReplicate(const std::vector<std::string> &a)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Replicate command before simulation box is defined");
    if (a.size() < 4) VK_FAIL("Illegal replicate command: expected nx ny nz");
    long long nrep[3];
    for (int d = 0; d < 3; ++d) {
        nrep[d] = inumeric(a[1 + d]);
        // Each count is checked before the product is formed, so the product cannot grow past what
        // a double holds exactly for these limits.
        if (nrep[d] < 1 || nrep[d] > 1000000) VK_FAIL("Illegal replicate command: counts must be positive");
    }
    for (size_t i = 4; i < a.size(); ++i)
        if (a[i] != "bbox" && a[i] != "bond/periodic") VK_FAIL("Illegal replicate keyword " + a[i]);
    if (dimension == 2 && nrep[2] != 1) VK_FAIL("Cannot replicate 2d simulation in z dimension");
    for (auto &c : computes)
        if (!c->origin.empty()) VK_FAIL("Cannot replicate while compute " + c->id + " stores atom positions");
    const size_t n = natoms();
    // The copy count is a double so the size checks below run before anything is allocated.
    const double copies = (double)nrep[0] * nrep[1] * nrep[2];
    if (!(copies * (double)n <= (double)MAX_ATOMS)) VK_FAIL("Replicated system is too big (limit " + std::to_string(MAX_ATOMS) + " atoms)");
    // Copy k adds k times the largest tag, so the largest new tag is about copies times the old
    // maximum; it must stay below the int limit.
    if (!(copies * (double)std::max<int>(1, tag.empty() ? 1 : *std::max_element(tag.begin(), tag.end())) < 2147483647.0))
        VK_FAIL("Replicated system atom IDs are too big");
    double len[3];
    domainLengths(len);
    const int maxTag = tag.empty() ? 0 : *std::max_element(tag.begin(), tag.end());
    const int maxMol = molecule.empty() ? 0 : *std::max_element(molecule.begin(), molecule.end());
    // a bond leaving the old box through a periodic face reaches the neighbouring copy
    std::vector<std::array<int, 3>> bondShift(bonds.size());
    for (size_t k = 0; k < bonds.size(); ++k) {
        const Bond &b = bonds[k];
        double d[3], dm[3];
        // d is the stored separation and dm its minimum image; their difference in box lengths is
        // how many periods the bond crosses.
        for (int c = 0; c < 3; ++c) d[c] = dm[c] = x[3 * b.b + c] - x[3 * b.a + c];
        minimumImage(dm);
        // Example: box length 10, a at x 9.5, b at x 0.5 gives d = -9, dm = 1, shift = -1, so b's
        // partner lies in the next copy along +x. Non-periodic dimensions never shift.
        for (int c = 0; c < 3; ++c) bondShift[k][c] = periodic[c] ? (int)std::lround((d[c] - dm[c]) / len[c]) : 0;
    }
    const size_t total = (size_t)copies * n;
    std::vector<double> nx(3 * total), nv(3 * total), nq(total);
    std::vector<int> ntype(total), nmask(total), ntag(total), nmol(total);
    std::vector<Bond> nbonds;
    nbonds.reserve(bonds.size() * (size_t)copies);
    // Copies are numbered with x fastest: for counts {2,3,4}, copy (1,2,3) is (3*3+2)*2+1 = 23,
    // and its atoms start at 23*n.
    auto copyIndex = [&](long long cx, long long cy, long long cz) { return (size_t)((cz * nrep[1] + cy) * nrep[0] + cx); };
    for (long long cz = 0; cz < nrep[2]; ++cz)
        for (long long cy = 0; cy < nrep[1]; ++cy)
            for (long long cx = 0; cx < nrep[0]; ++cx) {
                const size_t k = copyIndex(cx, cy, cz), off = k * n;
                const long long cc[3] = {cx, cy, cz};
                for (size_t i = 0; i < n; ++i) {
                    for (int d = 0; d < 3; ++d) {
                        nx[3 * (off + i) + d] = x[3 * i + d] + cc[d] * len[d];
                        nv[3 * (off + i) + d] = v[3 * i + d];
                    }
                    ntype[off + i] = type[i];
                    nmask[off + i] = mask[i];
                    // Tags and molecule IDs are offset per copy: with a largest tag of 100, tag 5
                    // in copy 2 becomes 205.
                    ntag[off + i] = tag[i] + (int)k * maxTag;
                    // Molecule ID 0 marks an atom with no molecule and stays 0 in every copy.
                    nmol[off + i] = molecule[i] ? molecule[i] + (int)k * maxMol : 0;
                    nq[off + i] = q[i];
                }
                for (size_t bi = 0; bi < bonds.size(); ++bi) {
                    long long pc[3];
                    // The partner copy wraps around: C++ % can be negative, so nrep is added
                    // before the second %. Example: cc 0, shift 1, nrep 3 gives (-1 + 3) % 3 = 2,
                    // the last copy.
                    for (int d = 0; d < 3; ++d) pc[d] = ((cc[d] - bondShift[bi][d]) % nrep[d] + nrep[d]) % nrep[d];
                    nbonds.push_back({bonds[bi].type, (int)(off + bonds[bi].a), (int)(copyIndex(pc[0], pc[1], pc[2]) * n + bonds[bi].b)});
                }
            }
    std::lock_guard<std::mutex> lk(pubMutex);
    x = std::move(nx);
    v = std::move(nv);
    q = std::move(nq);
    type = std::move(ntype);
    mask = std::move(nmask);
    tag = std::move(ntag);
    molecule = std::move(nmol);
    // image flags start again from zero in the larger box
    image.assign(3 * total, 0);
    f.assign(3 * total, 0.0);
    eatom.clear();
    bonds = std::move(nbonds);
    special.assign(total, {});
    for (const Bond &b : bonds) {
        special[b.a].push_back(b.b);
        special[b.b].push_back(b.a);
    }
    // The lower corner stays put and the upper corner moves out by the new multiple of each
    // length; the Orig copies follow.
    for (int d = 0; d < 3; ++d) boxhi[d] = boxhiOrig[d] = boxlo[d] + nrep[d] * len[d];
    for (int d = 0; d < 3; ++d) boxloOrig[d] = boxlo[d];
    lastBuild = -1;
    out("Replication is creating a " + a[1] + "x" + a[2] + "x" + a[3] + " = " + std::to_string((long long)copies) +
        " times larger system...\n  " + std::to_string(total) + " atoms\n  " + std::to_string(bonds.size()) + " bonds\n");
}

namespace {
// Rodrigues' rotation of a vector about a unit axis.
void rotateAbout(const double *axis, double theta, double *p)
{
    // Rodrigues form p cos t + (axis x p) sin t + axis (axis . p)(1 - cos t). Example: axis z, t =
    // 90 degrees, p = (1,0,0) gives c = 0, s = 1, cross (0,1,0), so p becomes (0,1,0).
    const double c = std::cos(theta), s = std::sin(theta);
    const double dot = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
    const double cr[3] = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2], axis[0] * p[1] - axis[1] * p[0]};
    for (int d = 0; d < 3; ++d) p[d] = p[d] * c + cr[d] * s + axis[d] * dot * (1 - c);
}
} // namespace

// Shifts the group by a fixed vector, a random amount per coordinate, or a rotation about a point
// and axis, then wraps atoms into the box and invalidates the neighbour list.
void Engine::cmdDisplaceAtoms(const std::vector<std::string> &a)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Displace_atoms command before simulation box is defined");
    if (a.size() < 3) VK_FAIL("Illegal displace_atoms command: expected group and style");
    const int bit = groupBit(a[1]);
    const std::string &st = a[2];
    size_t nargs;
    // Value counts per style: move takes dx dy dz, random adds a seed, rotate takes a point, an
    // axis and an angle.
    if (st == "move") nargs = 3;
    else if (st == "random") nargs = 4;
    else if (st == "rotate") nargs = 7;
    else VK_FAIL("Illegal displace_atoms style " + st);
    if (a.size() < 3 + nargs) VK_FAIL("Illegal displace_atoms " + st + " command: expected " + std::to_string(nargs) + " values");
    std::string unitsKw = "lattice";
    for (size_t i = 3 + nargs; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal displace_atoms command: missing value of " + a[i]);
        if (a[i] == "units") {
            if (a[i + 1] != "box" && a[i + 1] != "lattice") VK_FAIL("Illegal displace_atoms units " + a[i + 1]);
            unitsKw = a[i + 1];
        } else {
            VK_FAIL("Illegal displace_atoms keyword " + a[i]);
        }
    }
    // Units default to lattice, so a lattice must exist unless units box is given.
    if (unitsKw == "lattice" && latticeStyle == "none") VK_FAIL("Use of displace_atoms with undefined lattice");
    double sc[3];
    // sc holds the per-dimension scale from the chosen units; displacements and the rotation point
    // are multiplied by it, the axis is not.
    latticeSpacing(unitsKw, sc);
    const size_t n = natoms();
    double len[3];
    domainLengths(len);
    if (st == "move" || st == "random") {
        double delta[3];
        for (int d = 0; d < 3; ++d) delta[d] = numeric(a[3 + d]) * sc[d];
        std::unique_ptr<RanPark> rng;
        if (st == "random") {
            long long seed = inumeric(a[6]);
            if (seed <= 0 || seed > 0x7fffffff) VK_FAIL("Illegal displace_atoms random seed " + a[6]);
            rng = std::make_unique<RanPark>((int)seed);
        }
        for (size_t i = 0; i < n; ++i) {
            if (!(mask[i] & bit)) continue;
            // For random, each coordinate of each atom gets its own draw u mapped to delta*(2u-1);
            // u = 0.25 gives -delta/2. Atoms are visited in storage order, so results follow that
            // order for a given seed.
            for (int d = 0; d < 3; ++d) x[3 * i + d] += rng ? delta[d] * (2.0 * rng->uniform() - 1.0) : delta[d];
        }
    } else {
        double p[3], axis[3];
        for (int d = 0; d < 3; ++d) {
            p[d] = numeric(a[3 + d]) * sc[d];
            axis[d] = numeric(a[6 + d]);
        }
        // The angle is given in degrees and converted to radians.
        const double theta = numeric(a[9]) * M_PI / 180.0;
        double alen = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        // The axis is normalised below, so a zero or non-finite length is rejected before the
        // division.
        if (!(alen > 0.0) || !std::isfinite(alen)) VK_FAIL("Zero length rotation vector with displace_atoms");
        if (dimension == 2 && (axis[0] != 0.0 || axis[1] != 0.0)) VK_FAIL("Invalid displace_atoms rotate axis for 2d");
        for (double &c : axis) c /= alen;
        for (size_t i = 0; i < n; ++i) {
            if (!(mask[i] & bit)) continue;
            // the unwrapped position turns, then is wrapped into the box again
            double r[3];
            // The unwrapped position is rebuilt from the image flags, taken relative to the
            // rotation point, and the flags are cleared since the result is stored unwrapped.
            for (int d = 0; d < 3; ++d) r[d] = x[3 * i + d] + image[3 * i + d] * len[d] - p[d];
            rotateAbout(axis, theta, r);
            for (int d = 0; d < 3; ++d) {
                x[3 * i + d] = p[d] + r[d];
                image[3 * i + d] = 0;
            }
        }
    }
    // In 2d every atom's z is forced to 0, not only the moved ones.
    if (dimension == 2)
        for (size_t i = 0; i < n; ++i) x[3 * i + 2] = 0.0;
    // remapAll brings moved atoms back inside the box before the neighbour list is rebuilt.
    remapAll();
    lastBuild = -1;
}

// Applies box keywords left to right to a working copy of the bounds, boundaries, positions and
// image flags, and assigns them to the engine only after every keyword has been read.
void Engine::cmdChangeBox(const std::vector<std::string> &a)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Change_box command before simulation box is defined");
    if (a.size() < 3) VK_FAIL("Illegal change_box command: expected group and keywords");
    const int bit = groupBit(a[1]);
    // units apply to every keyword, so they are read first
    std::string unitsKw = "lattice";
    // A units pair anywhere in the list applies to all keywords, including ones before it.
    for (size_t i = 2; i + 1 < a.size(); ++i)
        if (a[i] == "units") {
            if (a[i + 1] != "box" && a[i + 1] != "lattice") VK_FAIL("Illegal change_box units " + a[i + 1]);
            unitsKw = a[i + 1];
        }
    double sc[3];
    bool needLattice = false;
    // savedLo and savedHi are the box that the next remap measures from; lo and hi are the box as
    // changed so far.
    double lo[3], hi[3], savedLo[3], savedHi[3];
    for (int d = 0; d < 3; ++d) {
        lo[d] = savedLo[d] = boxlo[d];
        hi[d] = savedHi[d] = boxhi[d];
    }
    char bnd[3][2];
    std::memcpy(bnd, boundary, sizeof bnd);
    std::vector<double> nx = x;
    std::vector<int> nimage = image;
    const size_t n = natoms();
    for (size_t i = 2; i < a.size();) {
        const std::string &k = a[i];
        if (k == "x" || k == "y" || k == "z") {
            // Maps the keyword to a dimension: x is 0, y is 1, z is 2.
            int d = k[0] - 'x';
            if (d == 2 && dimension == 2) VK_FAIL("Cannot change_box in z dimension for 2d simulation");
            if (i + 1 >= a.size()) VK_FAIL("Illegal change_box " + k + " command: missing style");
            const std::string &how = a[i + 1];
            size_t nv = how == "scale" ? 1 : (how == "final" || how == "delta") ? 2 : 0;
            if (nv == 0) VK_FAIL("Illegal change_box " + k + " style " + how);
            if (i + 1 + nv >= a.size()) VK_FAIL("Illegal change_box " + k + " " + how + " command: missing values");
            // Only final and delta use lengths, so only they make lattice units require a defined
            // lattice; scale is a plain factor.
            if (how != "scale") needLattice |= unitsKw == "lattice";
            if (needLattice && latticeStyle == "none") VK_FAIL("Use of change_box with undefined lattice");
            latticeSpacing(unitsKw, sc);
            if (how == "final") {
                lo[d] = numeric(a[i + 2]) * sc[d];
                hi[d] = numeric(a[i + 3]) * sc[d];
            } else if (how == "delta") {
                lo[d] += numeric(a[i + 2]) * sc[d];
                hi[d] += numeric(a[i + 3]) * sc[d];
            } else {
                double f = numeric(a[i + 2]);
                // Scale keeps the centre: lo 0, hi 10, factor 1.5 gives mid 5, half 7.5, so the
                // box becomes -2.5 to 12.5.
                double mid = 0.5 * (lo[d] + hi[d]), half = 0.5 * (hi[d] - lo[d]) * f;
                lo[d] = mid - half;
                hi[d] = mid + half;
            }
            if (!(hi[d] > lo[d]) || !std::isfinite(lo[d]) || !std::isfinite(hi[d]))
                VK_FAIL("Illegal change_box " + k + " command: box would have zero or negative extent");
            i += 2 + nv;
        } else if (k == "boundary") {
            if (i + 3 >= a.size()) VK_FAIL("Illegal change_box boundary command: expected three values");
            for (int d = 0; d < 3; ++d) {
                const std::string &s = a[i + 1 + d];
                if (s.empty() || s.size() > 2) VK_FAIL("Illegal change_box boundary " + s);
                // One letter sets both sides, two letters set lo and hi: "fs" gives f below and s
                // above, and "pf" is rejected since periodic must hold on both sides.
                char blo = s[0], bhi = s.size() == 2 ? s[1] : s[0];
                for (char c : {blo, bhi})
                    if (c != 'p' && c != 'f' && c != 's' && c != 'm') VK_FAIL("Illegal change_box boundary " + s);
                if ((blo == 'p') != (bhi == 'p')) VK_FAIL("Both sides of boundary must be periodic");
                if (d == 2 && dimension == 2 && blo != 'p') VK_FAIL("Cannot change_box z boundary to non-periodic for a 2d simulation");
                bnd[d][0] = blo;
                bnd[d][1] = bhi;
            }
            i += 4;
        } else if (k == "remap") {
            // atoms of the group keep their place relative to the box changed so far
            for (size_t j = 0; j < n; ++j) {
                if (!(mask[j] & bit)) continue;
                for (int d = 0; d < 3; ++d) {
                    double L0 = savedHi[d] - savedLo[d];
                    double xu = nx[3 * j + d] + nimage[3 * j + d] * L0;
                    // The unwrapped coordinate keeps its fraction of the box: box 0..10 scaled to
                    // -2.5..12.5 sends xu = 4 to -2.5 + 0.4*15 = 3.5.
                    nx[3 * j + d] = lo[d] + (xu - savedLo[d]) / L0 * (hi[d] - lo[d]);
                    nimage[3 * j + d] = 0;
                }
            }
            // Later size keywords start from this box, so a second remap moves atoms only by
            // changes made after this one.
            for (int d = 0; d < 3; ++d) {
                savedLo[d] = lo[d];
                savedHi[d] = hi[d];
            }
            i += 1;
            if (i < a.size() && a[i] == "x") VK_FAIL("Change_box remap x is not supported");
        } else if (k == "units") {
            // Units were read before the loop; here the pair is only stepped over.
            i += 2;
        } else if (k == "ortho" || k == "triclinic" || k == "xy" || k == "xz" || k == "yz" || k == "volume" || k == "set") {
            VK_FAIL("Change_box keyword " + k + " is not supported: this engine has orthogonal boxes only");
        } else {
            VK_FAIL("Illegal change_box keyword " + k);
        }
    }
    // Box, boundaries and atoms are replaced together under pubMutex, and periodicity follows the
    // lower side's letter.
    std::lock_guard<std::mutex> lk(pubMutex);
    x = std::move(nx);
    image = std::move(nimage);
    for (int d = 0; d < 3; ++d) {
        boxlo[d] = boxloOrig[d] = lo[d];
        boxhi[d] = boxhiOrig[d] = hi[d];
        boundary[d][0] = bnd[d][0];
        boundary[d][1] = bnd[d][1];
        periodic[d] = bnd[d][0] == 'p';
    }
    remapAll();
    lastBuild = -1;
    out("Changing box ...\n");
}

// Selects atoms by tag or molecule range, type range, group or region, then applies each keyword
// and value in order to the selected atoms, reporting how many settings each keyword made.
void Engine::cmdSet(const std::vector<std::string> &a)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Set command before simulation box is defined");
    if (a.size() < 5) VK_FAIL("Illegal set command: expected style, ID, keyword and value");
    const std::string &st = a[1], &id = a[2];
    const size_t n = natoms();
    std::vector<char> sel(n, 0);
    // Reads an ID or a star range: "7" is 7..7, "*" is 1..maxv, "3*" is 3..maxv, "*5" is 1..5.
    auto range = [&](int maxv, int &lo, int &hi) {
        size_t star = id.find('*');
        if (star == std::string::npos) {
            lo = hi = (int)inumeric(id);
        } else {
            lo = star == 0 ? 1 : (int)inumeric(id.substr(0, star));
            hi = star + 1 == id.size() ? maxv : (int)inumeric(id.substr(star + 1));
        }
        if (lo > hi) VK_FAIL("Illegal set " + st + " range " + id);
    };
    if (st == "atom" || st == "mol") {
        if (st == "mol" && !molFlag) VK_FAIL("Cannot use set mol with no molecule IDs defined");
        int lo, hi;
        range(0x7fffffff, lo, hi);
        for (size_t i = 0; i < n; ++i) {
            int val = st == "atom" ? tag[i] : molecule[i];
            sel[i] = val >= lo && val <= hi;
        }
    } else if (st == "type") {
        int lo, hi;
        typeRange(id, ntypes, lo, hi);
        for (size_t i = 0; i < n; ++i) sel[i] = type[i] >= lo && type[i] <= hi;
    } else if (st == "group") {
        int bit = groupBit(id);
        for (size_t i = 0; i < n; ++i) sel[i] = (mask[i] & bit) != 0;
    } else if (st == "region") {
        auto it = regions.find(id);
        if (it == regions.end()) VK_FAIL("Set region ID " + id + " does not exist");
        for (size_t i = 0; i < n; ++i) sel[i] = it->second.inside(&x[3 * i]);
    } else {
        VK_FAIL("Illegal set style " + st);
    }
    // a number, or an equal- or atom-style variable per atom
    auto values = [&](const std::string &w) {
        std::vector<double> vals;
        if (startsWith(w, "v_")) {
            Variable *var = findVariable(w.substr(2));
            if (!var) VK_FAIL("Variable name " + w.substr(2) + " for set command does not exist");
            if (var->style == VarStyle::Atom) vals = evalAtom(var->values[0]);
            else vals.assign(n, variableValue(var->name));
        } else {
            vals.assign(n, numeric(w));
        }
        for (double v : vals)
            if (!std::isfinite(v)) VK_FAIL("Set command value " + w + " is not a finite number");
        return vals;
    };
    std::string report;
    for (size_t i = 3; i < a.size();) {
        const std::string &k = a[i];
        // image and type/fraction take three values, every other keyword one; the check needs a[i
        // + nv] to exist.
        size_t nv = k == "image" ? 3 : k == "type/fraction" ? 3 : 1;
        if (i + nv >= a.size()) VK_FAIL("Illegal set " + k + " command: missing values");
        size_t count = 0;
        if (k == "type") {
            long long t = inumeric(a[i + 1]);
            if (t < 1 || t > ntypes) VK_FAIL("Invalid value in set command: type " + a[i + 1]);
            for (size_t j = 0; j < n; ++j)
                if (sel[j]) type[j] = (int)t, ++count;
        } else if (k == "type/fraction") {
            long long t = inumeric(a[i + 1]), seed = inumeric(a[i + 3]);
            double frac = numeric(a[i + 2]);
            if (t < 1 || t > ntypes) VK_FAIL("Invalid value in set command: type " + a[i + 1]);
            if (frac < 0.0 || frac > 1.0) VK_FAIL("Invalid value in set command: fraction " + a[i + 2]);
            if (seed <= 0 || seed > 0x7fffffff) VK_FAIL("Invalid random number seed in set command");
            RanPark rng((int)seed);
            for (size_t j = 0; j < n; ++j)
                if (sel[j]) {
                    // The generator is reseeded from the seed and the atom's coordinates before
                    // each draw, so an atom's choice depends on those values, not on how many
                    // atoms came before.
                    rng.reset((int)seed, &x[3 * j]);
                    if (rng.uniform() < frac) type[j] = (int)t, ++count;
                }
        } else if (k == "mol") {
            if (!molFlag) VK_FAIL("Cannot set attribute mol for atom style " + atomStyle);
            long long m = inumeric(a[i + 1]);
            if (m < 0 || m > 0x7fffffff) VK_FAIL("Invalid value in set command: mol " + a[i + 1]);
            for (size_t j = 0; j < n; ++j)
                if (sel[j]) molecule[j] = (int)m, ++count;
        } else if (k == "charge") {
            if (!qFlag) VK_FAIL("Cannot set attribute charge for atom style " + atomStyle);
            std::vector<double> vals = values(a[i + 1]);
            for (size_t j = 0; j < n; ++j)
                if (sel[j]) q[j] = vals[j], ++count;
        } else if (k == "x" || k == "y" || k == "z" || k == "vx" || k == "vy" || k == "vz") {
            std::vector<double> vals = values(a[i + 1]);
            std::vector<double> &dst = k[0] == 'v' ? v : x;
            // The last letter picks the coordinate, so "vy" writes component 1 of v.
            int d = k.back() - 'x';
            for (size_t j = 0; j < n; ++j)
                if (sel[j]) dst[3 * j + d] = vals[j], ++count;
            // Only a change of position invalidates the neighbour list; velocities do not.
            if (k[0] != 'v') lastBuild = -1;
        } else if (k == "image") {
            // Every image value is checked before any atom changes, so a bad flag leaves this
            // keyword unapplied; NULL keeps that dimension's flag.
            for (int d = 0; d < 3; ++d)
                if (a[i + 1 + d] != "NULL") {
                    long long im = inumeric(a[i + 1 + d]);
                    if (!periodic[d] && im != 0) VK_FAIL("Cannot set non-zero image flag for non-periodic dimension");
                    if (im < -1000000 || im > 1000000) VK_FAIL("Invalid value in set command: image " + a[i + 1 + d]);
                }
            for (size_t j = 0; j < n; ++j) {
                if (!sel[j]) continue;
                for (int d = 0; d < 3; ++d)
                    if (a[i + 1 + d] != "NULL") image[3 * j + d] = (int)inumeric(a[i + 1 + d]);
                ++count;
            }
        } else {
            VK_FAIL("Illegal set keyword " + k);
        }
        report += "  " + std::to_string(count) + " settings made for " + k + "\n";
        i += 1 + nv;
    }
    // Keywords that moved atoms or changed image flags leave them unwrapped until this remap.
    remapAll();
    out("Setting atom values ...\n" + report);
}

} // namespace vk

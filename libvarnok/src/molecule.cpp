// Molecule templates (the molecule command), their insertion by
// create_atoms ... mol, and the pair exclusions of neigh_modify exclude.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace vk {

namespace {

// A template line longer than 65536 characters fails with the line's number.
constexpr long MAX_TEMPLATE_LINE = 1 << 16;

// The template file, read line by line with its line numbers for messages.
class TemplateReader {
public:
    TemplateReader(const std::string &path) : path_(path), in_(path) {}
    // False when the file could not be opened.
    bool ok() const { return (bool)in_; }
    // next line without comment, split into words; false at the end of the file
    bool next(std::vector<std::string> &words)
    {
        std::string line;
        if (!std::getline(in_, line)) return false;
        ++lineNo_;
        // A blank or comment-only line still returns true, with words left empty; callers skip
        // empty word lists themselves.
        if ((long)line.size() > MAX_TEMPLATE_LINE) fail("line too long");
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        words = splitWords(line);
        return true;
    }
    [[noreturn]] void fail(const std::string &what) const
    {
        VK_FAIL("Molecule file " + path_ + " line " + std::to_string(lineNo_) + ": " + what);
    }

private:
    std::string path_;
    std::ifstream in_;
    long lineNo_ = 0;
};

// The word must look like a number before it is converted. The result must lie between 0 and limit
// inclusive, so a count of zero is accepted here.
long long countValue(TemplateReader &r, const std::string &w, long long limit)
{
    if (!isNumber(w)) r.fail("expected a count, got '" + w + "'");
    long long v = inumeric(w);
    if (v < 0 || v > limit) r.fail("count " + w + " out of range");
    return v;
}

// Rotation matrix of a unit quaternion (w, x, y, z).
void quatToMatrix(const double q[4], double m[3][3])
{
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y - w * z);
    m[0][2] = 2 * (x * z + w * y);
    m[1][0] = 2 * (x * y + w * z);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z - w * x);
    m[2][0] = 2 * (x * z - w * y);
    m[2][1] = 2 * (y * z + w * x);
    m[2][2] = 1 - 2 * (x * x + y * y);
}

} // namespace

const MoleculeTemplate *Engine::findMolecule(const std::string &id) const
{
    for (auto &m : molecules)
        if (m->id == id) return m.get();
    return nullptr;
}

// Parses the command's keywords, then the template file. The file is a title line, then header
// counts, then named sections until the end of the file. Coordinates are shifted so that their
// mean is the origin. The template is registered only after every check has passed, so a failure
// adds nothing to molecules.
void Engine::cmdMolecule(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal molecule command: expected ID and file");
    const std::string &id = a[1];
    // IDs may contain only letters, digits, '_' and '-', and an ID already in use is rejected.
    for (char c : id)
        if (!(isalnum((unsigned char)c) || c == '_' || c == '-'))
            VK_FAIL("Molecule template ID '" + id + "' must have only letters, numbers, underscores or dashes");
    if (findMolecule(id)) VK_FAIL("Reuse of molecule template ID " + id);
    long long toff = 0, boff = 0;
    double scale = 1.0;
    // Keywords start after the ID and file name. "offset" takes five values, and the first two
    // become the type and bond type offsets.
    for (size_t i = 3; i < a.size();) {
        const std::string &k = a[i];
        // Fails unless n values follow the keyword at position i.
        auto value = [&](size_t n) {
            if (i + n >= a.size()) VK_FAIL("Illegal molecule command: missing value of " + k);
        };
        if (k == "offset") {
            value(5);
            toff = inumeric(a[i + 1]);
            boff = inumeric(a[i + 2]);
            for (int j = 3; j <= 5; ++j) inumeric(a[i + j]);
            i += 6;
        } else if (k == "toff" || k == "boff" || k == "aoff" || k == "doff" || k == "ioff") {
            value(1);
            long long v = inumeric(a[i + 1]);
            if (k == "toff") toff = v;
            if (k == "boff") boff = v;
            i += 2;
        } else if (k == "scale") {
            value(1);
            scale = numeric(a[i + 1]);
            if (!(scale > 0.0) || !std::isfinite(scale)) VK_FAIL("Illegal molecule scale " + a[i + 1]);
            i += 2;
        } else {
            VK_FAIL("Illegal molecule command: unknown keyword " + k + " (one template file per molecule ID)");
        }
    }
    // Both offsets must lie in 0..MAX_TYPES before they are added to type numbers read from the
    // file.
    if (toff < 0 || toff > MAX_TYPES || boff < 0 || boff > MAX_TYPES) VK_FAIL("Illegal molecule type offset");

    const std::string &path = a[2];
    requireRegularFile(path, "molecule file");
    TemplateReader r(path);
    if (!r.ok()) VK_FAIL("Cannot open molecule file " + path);
    auto m = std::make_unique<MoleculeTemplate>();
    m->id = id;
    m->file = path;
    std::vector<std::string> w;
    // The first line is a title and is never parsed, but a file without it counts as empty.
    if (!r.next(w)) r.fail("file is empty"); // the title line
    long long nbonds = 0;
    std::string section;
    // header: counts until the first section name
    while (r.next(w)) {
        if (w.empty()) continue;
        if (w.size() >= 2 && w[1] == "atoms") m->natoms = (int)countValue(r, w[0], MAX_ATOMS);
        else if (w.size() >= 2 && w[1] == "bonds") nbonds = countValue(r, w[0], 10 * MAX_ATOMS);
        else if (w.size() >= 2 && (w[1] == "angles" || w[1] == "dihedrals" || w[1] == "impropers")) {
            if (countValue(r, w[0], 10 * MAX_ATOMS) > 0) r.fail(w[1] + " are not supported by this engine");
        } else if (w.size() >= 2 && (w[1] == "mass" || w[1] == "com" || w[1] == "inertia")) {
            // For mass, com and inertia lines, every word before the keyword must parse as a
            // number.
            for (size_t k = 0; k + 1 < w.size(); ++k) numeric(w[k]);
        } else if (w.size() >= 2 && w[1] == "body") {
            r.fail("body particles are not supported");
        } else {
            section = w[0];
            for (size_t k = 1; k < w.size(); ++k) section += " " + w[k];
            break;
        }
    }
    // This also catches a file with no atoms line, because the atom count is then still zero.
    if (m->natoms == 0) r.fail("no atoms or atom count is zero");
    const int n = m->natoms;
    bool haveCoords = false, haveTypes = false;
    std::vector<char> seen;
    while (!section.empty()) {
        // The Bonds section has one line per announced bond; every other section has one line per
        // atom.
        size_t count = section == "Bonds" ? (size_t)nbonds : (size_t)n;
        int cols;
        // cols is the minimum number of words on a data line. For Special Bonds it is -1, which
        // accepts any non-blank line.
        if (section == "Coords") cols = 4;
        else if (section == "Types" || section == "Molecules" || section == "Charges" || section == "Diameters" ||
                 section == "Masses" || section == "Fragments")
            cols = 2;
        else if (section == "Bonds") cols = 4;
        else if (section == "Special Bond Counts") cols = 4;
        else if (section == "Special Bonds") cols = -1;
        else r.fail("unknown section '" + section + "'");
        if (section == "Bonds" && nbonds == 0) r.fail("Bonds section without a bond count in the header");
        if (section == "Coords") m->x.assign(3 * (size_t)n, 0.0);
        if (section == "Types") m->types.assign(n, 0);
        if (section == "Molecules") m->mols.assign(n, 0);
        if (section == "Charges") m->q.assign(n, 0.0);
        // seen marks each 1-based index once, so an index repeated within a section fails and the
        // section needs exactly count distinct indices.
        seen.assign(count, 0);
        size_t got = 0;
        while (got < count) {
            if (!r.next(w)) r.fail("section " + section + " ends early");
            if (w.empty()) continue;
            if (cols > 0 ? (int)w.size() < cols : w.empty()) r.fail("too few values in section " + section);
            long long idx = inumeric(w[0]);
            if (idx < 1 || idx > (long long)count) r.fail("index " + w[0] + " out of range in section " + section);
            if (seen[idx - 1]) r.fail("index " + w[0] + " given twice in section " + section);
            seen[idx - 1] = 1;
            size_t k = idx - 1;
            if (section == "Coords") {
                for (int d = 0; d < 3; ++d) {
                    // The scale keyword multiplies each coordinate; a product that is not finite
                    // fails.
                    double v = numeric(w[1 + d]) * scale;
                    if (!std::isfinite(v)) r.fail("coordinate is not finite");
                    m->x[3 * k + d] = v;
                }
            } else if (section == "Types") {
                // The type offset is added before the range check. With toff 3, type 2 in the file
                // becomes type 5 and must not exceed MAX_TYPES.
                long long t = inumeric(w[1]) + toff;
                if (t < 1 || t > MAX_TYPES) r.fail("invalid atom type " + w[1]);
                m->types[k] = (int)t;
            } else if (section == "Molecules") {
                long long mol = inumeric(w[1]);
                if (mol < 1 || mol > n) r.fail("molecule ID " + w[1] + " must be 1 to the atom count");
                m->mols[k] = (int)mol;
            } else if (section == "Charges") {
                m->q[k] = numeric(w[1]);
            } else if (section == "Diameters" || section == "Masses") {
                // Diameters and Masses are only checked to be positive.
                if (!(numeric(w[1]) > 0.0)) r.fail(section + " values must be positive");
            } else if (section == "Bonds") {
                long long t = inumeric(w[1]) + boff, i1 = inumeric(w[2]), i2 = inumeric(w[3]);
                if (t < 1 || t > MAX_TYPES) r.fail("invalid bond type " + w[1]);
                if (i1 < 1 || i1 > n || i2 < 1 || i2 > n || i1 == i2) r.fail("invalid atom index in bond " + w[0]);
                // Atom indices are stored 0-based, and the bond type already includes boff.
                m->bonds.push_back({(int)t, (int)i1 - 1, (int)i2 - 1});
            }
            ++got;
        }
        haveCoords |= section == "Coords";
        haveTypes |= section == "Types";
        m->hasMols |= section == "Molecules";
        m->hasCharges |= section == "Charges";
        section.clear();
        // The next non-blank line names the following section. At the end of the file section
        // stays empty and the loop ends.
        while (r.next(w)) {
            if (w.empty()) continue;
            section = w[0];
            for (size_t k = 1; k < w.size(); ++k) section += " " + w[k];
            break;
        }
    }
    if (!haveCoords) VK_FAIL("Molecule file " + path + " has no Coords section");
    if (!haveTypes) VK_FAIL("Molecule file " + path + " has no Types section");
    if (nbonds > 0 && m->bonds.empty()) VK_FAIL("Molecule file " + path + " announces bonds but has no Bonds section");
    // insertion places the geometric centre at the insertion point
    double c[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
        for (int d = 0; d < 3; ++d) c[d] += m->x[3 * i + d] / n;
    for (int i = 0; i < n; ++i)
        for (int d = 0; d < 3; ++d) m->x[3 * i + d] -= c[d];
    // nmols is the largest molecule ID in the file. Without a Molecules section, every atom gets
    // molecule 1.
    if (m->hasMols) m->nmols = *std::max_element(m->mols.begin(), m->mols.end());
    else m->mols.assign(n, 1);
    // The template is checked against the current types now only if a box exists; otherwise
    // checkMoleculeFits is left to later callers.
    if (boxExist) checkMoleculeFits(*m);
    out("Read molecule template " + id + ":\n  " + std::to_string(n) + " atoms with " + std::to_string(m->nmols) +
        " molecule(s)\n  " + std::to_string(m->bonds.size()) + " bonds\n");
    std::lock_guard<std::mutex> lk(pubMutex);
    molecules.push_back(std::move(m));
}

// Fails if any atom type exceeds ntypes, or if the template has bonds while the atom style has
// none or a bond type exceeds nbondtypes.
void Engine::checkMoleculeFits(const MoleculeTemplate &m) const
{
    for (int t : m.types)
        if (t > ntypes) VK_FAIL("Invalid atom type " + std::to_string(t) + " in molecule template " + m.id);
    if (!m.bonds.empty()) {
        if (!bondFlag) VK_FAIL("Molecule template " + m.id + " has bonds but the atom style has none");
        for (const Bond &b : m.bonds)
            if (b.type > nbondtypes) VK_FAIL("Invalid bond type " + std::to_string(b.type) + " in molecule template " + m.id);
    }
}

// Adds one copy of the template, rotated and centred on centre. The RNG is created from the seed
// on first use and kept in ins, so later insertions continue the same random sequence.
void Engine::insertMolecule(MolInsert &ins, const double *centre)
{
    const MoleculeTemplate &m = *ins.mol;
    if (!ins.rng) ins.rng = std::make_unique<RanPark>(ins.seed);
    double quat[4];
    if (ins.fixedRotation) {
        // A fixed rotation by theta about axis. The half-angle form gives a unit quaternion only
        // when axis has unit length.
        double h = 0.5 * ins.theta, s = std::sin(h);
        quat[0] = std::cos(h);
        for (int d = 0; d < 3; ++d) quat[d + 1] = s * ins.axis[d];
    } else if (dimension == 2) {
        // In 2D the rotation is about z, with angle 2h, which is uniform in [0, 2π).
        double h = M_PI * ins.rng->uniform();
        quat[0] = std::cos(h);
        quat[1] = quat[2] = 0.0;
        quat[3] = std::sin(h);
    } else {
        // a uniformly random orientation
        double u1 = ins.rng->uniform(), u2 = ins.rng->uniform(), u3 = ins.rng->uniform();
        // Three uniform numbers make a uniformly distributed unit quaternion, and so a uniformly
        // random rotation.
        quat[0] = std::sqrt(1 - u1) * std::sin(2 * M_PI * u2);
        quat[1] = std::sqrt(1 - u1) * std::cos(2 * M_PI * u2);
        quat[2] = std::sqrt(u1) * std::sin(2 * M_PI * u3);
        quat[3] = std::sqrt(u1) * std::cos(2 * M_PI * u3);
    }
    double rot[3][3];
    quatToMatrix(quat, rot);
    // New molecule IDs follow the largest existing one. With existing IDs up to 7, template
    // molecules 1 and 2 become 8 and 9.
    int molBase = 0;
    if (molFlag)
        for (int mol : molecule) molBase = std::max(molBase, mol);
    // Index of the first added atom, so that 0-based template bond indices can be shifted onto the
    // new atoms.
    const size_t first = natoms();
    for (int i = 0; i < m.natoms; ++i) {
        double p[3];
        for (int d = 0; d < 3; ++d)
            p[d] = centre[d] + rot[d][0] * m.x[3 * i] + rot[d][1] * m.x[3 * i + 1] + rot[d][2] * m.x[3 * i + 2];
        // In 2D the z coordinate is pinned to the centre, whatever the rotated template gives.
        if (dimension == 2) p[2] = centre[2];
        addAtom(m.types[i], p);
        if (molFlag) molecule.back() = molBase + m.mols[i];
        if (qFlag && m.hasCharges) q.back() = m.q[i];
    }
    for (const Bond &b : m.bonds) {
        int ia = (int)(first + b.a), ib = (int)(first + b.b);
        bonds.push_back({b.type, ia, ib});
        // Each bond also records both atoms in each other's special list.
        special[ia].push_back(ib);
        special[ib].push_back(ia);
    }
}

// neigh_modify exclude ...: a[i] is "exclude"; i ends after the rule's values.
void Engine::parseExclude(const std::vector<std::string> &a, size_t &i)
{
    const std::string &kind = a[i + 1];
    // Needs n values after the style word. For example, "exclude type 1 2" at i 0 has size 4, and
    // 0+1+2 < 4 passes.
    auto need = [&](size_t n) {
        if (i + 1 + n >= a.size()) VK_FAIL("Illegal neigh_modify exclude " + kind + " command: expected " + std::to_string(n) + " values");
    };
    NeighExclude ex;
    if (kind == "none") {
        neighExcludes.clear();
        lastBuild = -1;
        i += 2;
        return;
    }
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Neigh_modify exclude command before simulation box is defined");
    if (kind == "type") {
        need(2);
        long long t1 = inumeric(a[i + 2]), t2 = inumeric(a[i + 3]);
        if (t1 < 1 || t1 > ntypes || t2 < 1 || t2 > ntypes) VK_FAIL("Illegal neigh_modify exclude type " + a[i + 2] + " " + a[i + 3]);
        ex.kind = NeighExclude::Type;
        ex.t1 = (int)t1;
        ex.t2 = (int)t2;
        i += 4;
    } else if (kind == "group") {
        need(2);
        ex.kind = NeighExclude::Group;
        ex.bit1 = groupBit(a[i + 2]);
        ex.bit2 = groupBit(a[i + 3]);
        i += 4;
    } else if (kind == "molecule/intra" || kind == "molecule/inter" || kind == "molecule") {
        need(1);
        if (!molFlag) VK_FAIL("Neigh_modify exclude molecule requires atom attribute molecule");
        // "molecule" and "molecule/intra" both exclude pairs within the same molecule.
        ex.kind = kind == "molecule/inter" ? NeighExclude::MolInter : NeighExclude::MolIntra;
        ex.bit1 = groupBit(a[i + 2]);
        i += 3;
    } else {
        VK_FAIL("Illegal neigh_modify exclude style " + kind);
    }
    neighExcludes.push_back(ex);
    lastBuild = -1;
}

// True when any rule matches; type and group rules match in either order of i and j. A molecule
// rule needs both atoms in its group, and then excludes pairs in the same molecule (intra) or in
// different molecules (inter).
bool Engine::pairExcluded(size_t i, size_t j) const
{
    for (const NeighExclude &ex : neighExcludes) {
        switch (ex.kind) {
        case NeighExclude::Type:
            if ((type[i] == ex.t1 && type[j] == ex.t2) || (type[i] == ex.t2 && type[j] == ex.t1)) return true;
            break;
        case NeighExclude::Group:
            if (((mask[i] & ex.bit1) && (mask[j] & ex.bit2)) || ((mask[i] & ex.bit2) && (mask[j] & ex.bit1))) return true;
            break;
        case NeighExclude::MolIntra:
        case NeighExclude::MolInter:
            if ((mask[i] & ex.bit1) && (mask[j] & ex.bit1) && ((molecule[i] == molecule[j]) == (ex.kind == NeighExclude::MolIntra)))
                return true;
            break;
        }
    }
    return false;
}

} // namespace vk

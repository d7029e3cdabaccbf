// The atom store, box, lattices, regions, groups and velocities.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk {

namespace {
// Sentinel for unbounded region faces; region INF and -INF map to plus or minus this, and
// create_box rejects any extent whose magnitude reaches it.
constexpr double BIG = 1.0e300;

// Any command that needs atoms or box bounds calls this first; it fails with ERR_NO_BOX and names
// the command.
void requireBox(const Engine &e, const char *cmd)
{
    if (!e.boxExist) VK_FAILN(ERR_NO_BOX, std::string(cmd) + " command before simulation box is defined");
}
} // namespace

// Linear scan over the fixed-size slot table. Empty slots are free or deleted groups, so a blank
// name never matches. Returns the slot index, or -1 when no slot holds the name.
int Engine::findGroup(const std::string &name) const
{
    for (size_t i = 0; i < groupNames.size(); ++i)
        if (!groupNames[i].empty() && groupNames[i] == name) return (int)i;
    return -1;
}

// Turns a group name into its mask bit; for example, a group in slot 3 gives 8. Fails instead of
// returning -1, so callers can OR the result straight into atom masks.
int Engine::groupBit(const std::string &name) const
{
    int g = findGroup(name);
    if (g < 0) VK_FAIL("Could not find group ID " + name);
    return 1 << g;
}

// Multiplies only the first `dimension` extents, so a 2d box yields its area. After clearSystem
// every extent is zero, so this gives 0 until a box exists.
double Engine::volume() const
{
    double v = 1.0;
    for (int d = 0; d < dimension; ++d) v *= boxhi[d] - boxlo[d];
    return v;
}

// Fills all three extents whatever the dimension; velocity rot uses them to unwrap image counts.
void Engine::domainLengths(double *len) const
{
    for (int d = 0; d < 3; ++d) len[d] = boxhi[d] - boxlo[d];
}

// Shifts a separation vector by whole box lengths in periodic dimensions so that each component
// lies within half a box length. Non-periodic dimensions, and boxes of non-positive length, are
// left as they are.
void Engine::minimumImage(double *dx) const
{
    for (int d = 0; d < 3; ++d) {
        if (!periodic[d]) continue;
        double L = boxhi[d] - boxlo[d];
        if (L <= 0) continue;
        // Example: L=10, dx=7 gives round(0.7)=1 and dx=-3. At exactly half a box, dx=5,
        // std::round rounds away from zero and gives -5.
        dx[d] -= L * std::round(dx[d] / L);
    }
}

// Appends one atom to every per-atom array, so all of them stay the same length and index i refers
// to the same atom in each. The limit is checked before anything is appended, so a failure leaves
// the arrays consistent.
void Engine::addAtom(int t, const double *pos)
{
    if ((long)natoms() >= MAX_ATOMS) VK_FAIL("Too many atoms (limit " + std::to_string(MAX_ATOMS) + ")");
    // The tag is one more than the tag of the last stored atom, starting at 1 for an empty store.
    int newTag = tag.empty() ? 1 : tag.back() + 1;
    x.insert(x.end(), pos, pos + 3);
    v.insert(v.end(), {0.0, 0.0, 0.0});
    f.insert(f.end(), {0.0, 0.0, 0.0});
    type.push_back(t);
    // Bit 1 is slot 0, the group all, so every new atom belongs to all.
    mask.push_back(1);
    tag.push_back(newTag);
    molecule.push_back(0);
    image.insert(image.end(), {0, 0, 0});
    q.push_back(0.0);
    special.emplace_back();
}

// Wraps periodic coordinates back into [lo,hi) and records each crossing in `image`, so that x +
// image*L still gives the unwrapped position.
void Engine::remapAll()
{
    size_t n = natoms();
    for (size_t i = 0; i < n; ++i) {
        for (int d = 0; d < 3; ++d) {
            double &xi = x[3 * i + d];
            // The finiteness test runs before the periodic test, so coordinates in fixed
            // dimensions are checked as well.
            if (!std::isfinite(xi)) VK_FAILN(ERR_UNSTABLE, "Non-numeric atom coords - simulation unstable");
            if (!periodic[d]) continue;
            double L = boxhi[d] - boxlo[d];
            if (xi >= boxlo[d] && xi < boxhi[d]) continue;
            // Counts whole box lengths below lo. With lo=0 and L=10: x=23 gives shift 2, x=3 and
            // image +2; x=-1 gives shift -1, x=9 and image -1.
            double shift = std::floor((xi - boxlo[d]) / L);
            // A shift this large means the atom has escaped. The limit also keeps the later int
            // cast of the shift in range.
            if (std::fabs(shift) > 1.0e8)
                VK_FAILN(ERR_LOST_ATOMS, "Lost atoms: atom " + std::to_string(tag[i]) + " moved too far - simulation unstable");
            xi -= shift * L;
            if (xi >= boxhi[d]) xi -= L; // rounding at the upper face
            // Floating-point subtraction can leave a value just below lo; it is clamped so the
            // half-open range still holds.
            if (xi < boxlo[d]) xi = boxlo[d];
            // The image counter moves with the shift, so unwrapped positions survive the wrap.
            image[3 * i + d] += (int)shift;
        }
    }
}

// Restores every setting and every per-atom, per-type and topology container to its start-up
// default. The lock is the same pubMutex taken elsewhere in this file around groupNames,
// regionOrder and box updates. thermoComputes is rebuilt only when it is empty, so the predefined
// computes persist across clears.
void Engine::clearSystem()
{
    std::lock_guard<std::mutex> lk(pubMutex);
    units = Units();
    dimension = 3;
    for (int d = 0; d < 3; ++d) {
        periodic[d] = true;
        boundary[d][0] = boundary[d][1] = 'p';
        boxlo[d] = boxhi[d] = boxloOrig[d] = boxhiOrig[d] = 0.0;
    }
    boxExist = false;
    atomStyle = "atomic";
    qFlag = molFlag = bondFlag = false;
    latticeStyle = "none";
    latticeScale = xlattice = ylattice = zlattice = 1.0;
    latticeBasis.clear();
    for (double &o : latticeOrigin) o = 0.0;
    ntypes = nbondtypes = 0;
    mass.clear();
    massSet.clear();
    regions.clear();
    regionOrder.clear();
    // The table always has MAX_GROUPS slots, with slot 0 fixed as all. An empty string marks a
    // free slot, and findGroup and defineGroup rely on that.
    groupNames.assign(MAX_GROUPS, "");
    groupNames[0] = "all";
    x.clear(); v.clear(); f.clear(); type.clear(); mask.clear(); tag.clear(); molecule.clear(); image.clear(); q.clear();
    bonds.clear();
    special.clear();
    molecules.clear();
    neighExcludes.clear();
    minStyle = "cg";
    minDmax = 0.1;
    ntimestep = 0;
    thermoStep = 0;
    liveStep = 0;
    // Taken from the freshly reset units, so the timestep matches the default unit system.
    dt = units.dt;
    dtSet = false;
    pairStyle = pairBase = "none";
    pairArgs.clear();
    cutGlobal = cutCoulGlobal = 0.0;
    mixArithmetic = shiftPair = false;
    bondStyle = "none";
    bondK.clear(); bondR0.clear(); bondSet.clear();
    specialLJ = specialCoul = 0.0;
    kspaceStyle = "none";
    kspaceAccuracy = 0.0;
    skin = units.skin;
    neighEvery = 1; neighDelay = 0; neighCheck = true;
    neighCutmax = 0.0;
    ghostOwner.clear(); ghostShift.clear(); neighStart.clear(); xhold.clear(); perm.clear(); parts.clear();
    // Set to -1 here as well as after create_atoms adds atoms.
    lastBuild = -1;
    evdwl = ecoul = elong = ebond = 0.0;
    for (double &w : virial) w = 0.0;
    energyValid = false;
    energyCurrent = forcesComputed = false;
    fixes.clear();
    computes.clear();
    // Each row holds id, style and an optional argument. The pressure compute takes thermo_temp as
    // its argument; an empty third entry means no argument.
    if (thermoComputes.empty()) {
        const char *predefined[][3] = {{"thermo_temp", "temp", ""}, {"thermo_press", "pressure", "thermo_temp"}, {"thermo_pe", "pe", ""}};
        for (auto &d : predefined) {
            auto c = std::make_unique<Compute>();
            c->id = d[0];
            c->styleName = d[1];
            c->group = "all";
            c->groupbit = 1;
            // Any style other than temp or pe maps to Pressure; only the three rows above reach
            // this line.
            c->style = c->styleName == "temp" ? ComputeStyle::Temp : c->styleName == "pe" ? ComputeStyle::Pe : ComputeStyle::Pressure;
            if (*d[2]) c->args.push_back(d[2]);
            thermoComputes.push_back(std::move(c));
        }
    }
    dumps.clear();
    userColors.clear();
    colorScaleDump.clear();
    commMulti = neighMulti = false;
    thermoEvery = 0;
    thermoStyle = "one";
    thermoKeywords.clear();
    thermoLine = "one";
    thermoNormSet = false;
    thermoFlush = false;
    thermoLost = "error";
    restartEvery = 0;
    restartFiles.clear();
    tallyAtom = false;
    runBegin = runEnd = 0;
}

// a[0] is the command word itself, so a size of 1 means no arguments.
void Engine::cmdClear(const std::vector<std::string> &a)
{
    if (a.size() != 1) VK_FAIL("Illegal clear command: no arguments expected");
    clearSystem();
    resetPublishedOutput();
}

// Units may change only before the box exists. The timestep and skin are reset to the new unit
// defaults, which overwrites any earlier timestep setting.
void Engine::cmdUnits(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal units command: expected one argument");
    if (boxExist) VK_FAIL("Units command after simulation box is defined");
    units = unitsFor(a[1]);
    dt = units.dt;
    skin = units.skin;
}

void Engine::cmdDimension(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal dimension command: expected one argument");
    if (boxExist) VK_FAIL("Dimension command after simulation box is defined");
    if (a[1] != "2" && a[1] != "3") VK_FAIL("Illegal dimension command: dimension must be 2 or 3");
    dimension = a[1] == "2" ? 2 : 3;
}

// Each of the three arguments has one or two letters. One letter applies to both faces; two
// letters give the lo and hi faces.
void Engine::cmdBoundary(const std::vector<std::string> &a)
{
    if (a.size() != 4) VK_FAIL("Illegal boundary command: expected three arguments");
    if (boxExist) VK_FAIL("Boundary command after simulation box is defined");
    for (int d = 0; d < 3; ++d) {
        const std::string &s = a[d + 1];
        if (s.empty() || s.size() > 2) VK_FAIL("Illegal boundary command: " + s);
        // For example, "fs" gives a fixed lo face and a shrink hi face, while "p" gives periodic
        // on both faces.
        char lo = s[0], hi = s.size() == 2 ? s[1] : s[0];
        for (char c : {lo, hi})
            if (c != 'p' && c != 'f' && c != 's' && c != 'm') VK_FAIL("Illegal boundary command: " + s);
        // A periodic face must be paired with another periodic face, so periodic[d] can be read
        // from the lo face alone.
        if ((lo == 'p') != (hi == 'p')) VK_FAIL("Both sides of boundary must be periodic");
        boundary[d][0] = lo;
        boundary[d][1] = hi;
        periodic[d] = lo == 'p';
    }
}

// Checks the name against a null-terminated list of styles, then derives the per-atom feature
// flags from it.
void Engine::cmdAtomStyle(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal atom_style command: expected one argument");
    if (boxExist) VK_FAIL("Atom_style command after simulation box is defined");
    std::string s = a[1];
    static const char *styles[] = {"atomic", "charge", "bond", "molecular", "full", nullptr};
    bool ok = false;
    for (int i = 0; styles[i]; ++i) ok |= s == styles[i];
    if (!ok) VK_FAIL("Unknown atom style " + s);
    atomStyle = s;
    // Charge and full carry charges. Bond, molecular and full carry molecule ids and bonds, and
    // create_box allows bond types only under these.
    qFlag = s == "charge" || s == "full";
    molFlag = s == "bond" || s == "molecular" || s == "full";
    bondFlag = molFlag;
}

// Sets the basis, origin and per-axis spacing that regions, create_atoms and velocity use in
// lattice units.
void Engine::cmdLattice(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal lattice command: expected style and scale");
    const std::string &st = a[1];
    double scale = numeric(a[2]);
    // The scale is validated before the style is looked up, so style none also needs a positive
    // scale.
    if (scale <= 0.0) VK_FAIL("Illegal lattice command: scale must be positive");
    latticeBasis.clear();
    if (st == "none") {
        latticeStyle = "none";
        latticeScale = xlattice = ylattice = zlattice = scale;
        return;
    }
    // sc, bcc and fcc are 3d styles; sq, sq2 and hex are 2d. hex stretches the y spacing by
    // sqrt(3) through ay.
    int dimNeeded = 3;
    double ay = 1.0;
    if (st == "sc") latticeBasis = {{0, 0, 0}};
    else if (st == "bcc") latticeBasis = {{0, 0, 0}, {0.5, 0.5, 0.5}};
    else if (st == "fcc") latticeBasis = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    else if (st == "sq") { latticeBasis = {{0, 0, 0}}; dimNeeded = 2; }
    else if (st == "sq2") { latticeBasis = {{0, 0, 0}, {0.5, 0.5, 0}}; dimNeeded = 2; }
    else if (st == "hex") { latticeBasis = {{0, 0, 0}, {0.5, 0.5, 0}}; dimNeeded = 2; ay = std::sqrt(3.0); }
    else VK_FAIL("Unknown lattice style " + st);
    if (dimNeeded != dimension)
        VK_FAIL("Lattice style " + st + " is incompatible with simulation dimension " + std::to_string(dimension));
    double origin[3] = {0, 0, 0};
    // origin is the only keyword accepted. It takes three fractional offsets of a unit cell.
    for (size_t i = 3; i < a.size();) {
        if (a[i] == "origin") {
            // The keyword and its three values need indices i through i+3.
            if (i + 3 >= a.size()) VK_FAIL("Illegal lattice origin: expected three values");
            for (int d = 0; d < 3; ++d) {
                origin[d] = numeric(a[i + 1 + d]);
                if (origin[d] < 0.0 || origin[d] >= 1.0) VK_FAIL("Illegal lattice origin: values must be in [0,1)");
            }
            i += 4;
        } else {
            VK_FAIL("Illegal lattice command: unsupported keyword " + a[i]);
        }
    }
    double alat;
    // Under lj units the scale is a number density, so the spacing is derived from basis atoms per
    // cell. For example, fcc with 4 atoms at 0.8 gives cbrt(5)≈1.71; hex in 2d with 2 atoms at
    // density 1 gives sqrt(2/1.732)≈1.075.
    if (units.name == "lj") {
        // the scale is a reduced density
        double nb = (double)latticeBasis.size();
        alat = dimension == 3 ? std::cbrt(nb / scale) : std::sqrt(nb / (scale * ay));
    } else {
        // In other unit systems the scale is the spacing itself.
        alat = scale;
    }
    latticeStyle = st;
    latticeScale = scale;
    xlattice = alat;
    ylattice = alat * ay;
    zlattice = alat;
    std::memcpy(latticeOrigin, origin, sizeof origin);
    out("Lattice spacing in x,y,z = " + fmtg(xlattice) + " " + fmtg(ylattice) + " " + fmtg(zlattice) + "\n");
}

// "box" gives unit factors; any other value gives the current lattice spacings. Callers that
// accept lattice units test for lattice style none themselves.
void Engine::latticeSpacing(const std::string &u, double scale[3])
{
    if (u == "box") {
        scale[0] = scale[1] = scale[2] = 1.0;
        return;
    }
    scale[0] = xlattice;
    scale[1] = ylattice;
    scale[2] = zlattice;
}

// Defines or deletes a named region. `regions` holds the geometry by id, and regionOrder keeps the
// ids in creation order.
void Engine::cmdRegion(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal region command: expected ID and style");
    const std::string &id = a[1], &st = a[2];
    // Delete is written as "region ID delete".
    if (st == "delete") {
        if (!regions.erase(id)) VK_FAIL("Delete region " + id + " does not exist");
        std::lock_guard<std::mutex> lk(pubMutex);
        // A successful erase from the map means the id is also in regionOrder, because both are
        // filled together below.
        regionOrder.erase(std::find(regionOrder.begin(), regionOrder.end(), id));
        return;
    }
    if (regions.count(id)) VK_FAIL("Reuse of region ID " + id);
    Region r;
    r.id = id;
    r.style = st;
    // A block needs xlo xhi ylo yhi zlo zhi; a sphere needs cx cy cz radius.
    size_t nargs;
    if (st == "block") nargs = 6;
    else if (st == "sphere") nargs = 4;
    else VK_FAIL("Unknown region style " + st);
    if (a.size() < 3 + nargs) VK_FAIL("Illegal region " + st + " command: expected " + std::to_string(nargs) + " values");
    std::string unitsKw = "lattice";
    // Optional keywords follow the positional values as keyword-value pairs.
    for (size_t i = 3 + nargs; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal region command: missing value of " + a[i]);
        if (a[i] == "units") {
            if (a[i + 1] != "box" && a[i + 1] != "lattice") VK_FAIL("Illegal region units " + a[i + 1]);
            unitsKw = a[i + 1];
        } else if (a[i] == "side") {
            if (a[i + 1] != "in" && a[i + 1] != "out") VK_FAIL("Illegal region side " + a[i + 1]);
            r.interior = a[i + 1] == "in";
        } else if (a[i] == "move" || a[i] == "rotate" || a[i] == "open") {
            VK_FAIL("Region keyword " + a[i] + " is not supported");
        } else {
            VK_FAIL("Illegal region command: unknown keyword " + a[i]);
        }
    }
    double sc[3];
    // Lattice units are the default, so a region without "units box" needs a lattice to have been
    // defined, even when every face is INF.
    if (unitsKw == "lattice" && latticeStyle == "none")
        VK_FAIL("Use of region with undefined lattice");
    latticeSpacing(unitsKw, sc);
    if (st == "block") {
        for (int d = 0; d < 3; ++d) {
            const std::string &lo = a[3 + 2 * d], &hi = a[4 + 2 * d];
            // INF and -INF give -BIG on a lo face and +BIG on a hi face, whichever of the two is
            // written. EDGE gives the current box face. A number is multiplied by the lattice
            // spacing; for example, with spacing 2, "0 5" gives 0 to 10.
            auto val = [&](const std::string &s, bool isLo) {
                if (s == "INF" || s == "EDGE" || s == "-INF") {
                    if (s == "EDGE") {
                        if (!boxExist) VK_FAIL("Cannot use region INF or EDGE when box does not exist");
                        return isLo ? boxlo[d] : boxhi[d];
                    }
                    return isLo ? -BIG : BIG;
                }
                return numeric(s) * sc[d];
            };
            r.lo[d] = val(lo, true);
            r.hi[d] = val(hi, false);
            // Equal faces pass here, but create_box rejects a zero extent.
            if (r.lo[d] > r.hi[d]) VK_FAIL("Illegal region block command: lo > hi");
        }
    } else {
        for (int d = 0; d < 3; ++d) r.c[d] = numeric(a[3 + d]) * sc[d];
        // The radius is scaled by the x spacing only.
        r.r = numeric(a[6]) * sc[0];
        if (r.r < 0.0) VK_FAIL("Illegal region sphere command: negative radius");
    }
    // The new region is published to the map and the order list together under the lock.
    std::lock_guard<std::mutex> lk(pubMutex);
    regions[id] = r;
    regionOrder.push_back(id);
}

// Builds the box from a finite block region and sizes the per-type arrays. The lock covers the box
// bounds and the type arrays.
void Engine::cmdCreateBox(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal create_box command: expected types and region");
    if (boxExist) VK_FAIL("Cannot create_box after simulation box is defined");
    long long n = inumeric(a[1]);
    if (n < 1 || n > MAX_TYPES) VK_FAIL("Illegal create_box command: number of atom types must be 1 to " + std::to_string(MAX_TYPES));
    auto it = regions.find(a[2]);
    if (it == regions.end()) VK_FAIL("Create_box region " + a[2] + " does not exist");
    const Region &r = it->second;
    if (r.style != "block") VK_FAIL("Create_box region must be of style block");
    int nbt = 0;
    // Keyword-value pairs follow. The extra/... keywords are validated and otherwise have no
    // effect here.
    for (size_t i = 3; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal create_box command: missing value of " + a[i]);
        long long val = inumeric(a[i + 1]);
        if (a[i] == "bond/types") {
            if (!bondFlag) VK_FAIL("No bonds allowed with this atom style");
            if (val < 0 || val > MAX_TYPES) VK_FAIL("Illegal create_box bond/types value");
            nbt = (int)val;
        } else if (a[i] == "extra/bond/per/atom" || a[i] == "extra/special/per/atom") {
            if (val < 0) VK_FAIL("Illegal create_box " + a[i] + " value");
        } else {
            VK_FAIL("Illegal create_box command: unknown keyword " + a[i]);
        }
    }
    for (int d = 0; d < 3; ++d) {
        // An INF face is stored as plus or minus BIG, so it is caught here.
        if (std::fabs(r.lo[d]) >= BIG || std::fabs(r.hi[d]) >= BIG) VK_FAIL("Create_box region extent is infinite");
        if (r.hi[d] <= r.lo[d]) VK_FAIL("Create_box region has zero extent");
    }
    // In 2d, atoms are placed at z=0, so the z range must contain 0.
    if (dimension == 2 && (r.lo[2] > 0.0 || r.hi[2] < 0.0)) VK_FAIL("Create_box region z extent must include 0 in 2d");
    std::lock_guard<std::mutex> lk(pubMutex);
    for (int d = 0; d < 3; ++d) {
        boxlo[d] = boxloOrig[d] = r.lo[d];
        boxhi[d] = boxhiOrig[d] = r.hi[d];
    }
    ntypes = (int)n;
    nbondtypes = nbt;
    // Per-type arrays have ntypes+1 entries so they can be indexed by type numbers starting at 1;
    // index 0 is unused.
    mass.assign(ntypes + 1, 0.0);
    massSet.assign(ntypes + 1, false);
    bondK.assign(nbondtypes + 1, 0.0);
    bondR0.assign(nbondtypes + 1, 0.0);
    bondSet.assign(nbondtypes + 1, false);
    boxExist = true;
    // Called after ntypes is set, because the pair arrays depend on the type count.
    allocatePairArrays();
    out("Created orthogonal box = (" + fmtg(boxlo[0]) + " " + fmtg(boxlo[1]) + " " + fmtg(boxlo[2]) + ") to (" +
        fmtg(boxhi[0]) + " " + fmtg(boxhi[1]) + " " + fmtg(boxhi[2]) + ")\n");
}

// Adds atoms, or whole molecules, at a single point or at every lattice point in the box or a
// region. The order is: parse the arguments, validate them, count the points, check the atom
// limit, insert, and then add the new atoms to the optional group.
void Engine::cmdCreateAtoms(const std::vector<std::string> &a)
{
    requireBox(*this, "Create_atoms");
    if (a.size() < 3) VK_FAIL("Illegal create_atoms command: expected type and style");
    long long t = inumeric(a[1]);
    const std::string &st = a[2];
    const Region *reg = nullptr;
    double single[3] = {0, 0, 0};
    size_t i = 3;
    if (st == "box") {
    } else if (st == "region") {
        if (a.size() < 4) VK_FAIL("Illegal create_atoms command: missing region ID");
        auto it = regions.find(a[3]);
        if (it == regions.end()) VK_FAIL("Create_atoms region " + a[3] + " does not exist");
        reg = &it->second;
        i = 4;
    } else if (st == "single") {
        if (a.size() < 6) VK_FAIL("Illegal create_atoms single command: expected x y z");
        for (int d = 0; d < 3; ++d) single[d] = numeric(a[3 + d]);
        i = 6;
    } else {
        VK_FAIL("Illegal create_atoms style " + st);
    }
    std::string unitsKw = "lattice";
    MolInsert ins;
    std::string groupName;
    for (; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal create_atoms command: missing value of " + a[i]);
        if (a[i] == "units") {
            if (a[i + 1] != "box" && a[i + 1] != "lattice") VK_FAIL("Illegal create_atoms units " + a[i + 1]);
            unitsKw = a[i + 1];
        } else if (a[i] == "mol") {
            // mol takes a template ID and a seed, hence the extra ++i on top of the loop's step of
            // two.
            if (i + 2 >= a.size()) VK_FAIL("Illegal create_atoms mol keyword: expected template ID and seed");
            ins.mol = findMolecule(a[i + 1]);
            if (!ins.mol) VK_FAIL("Molecule template ID " + a[i + 1] + " for create_atoms does not exist");
            long long seed = inumeric(a[i + 2]);
            // The seed must be a positive 31-bit integer.
            if (seed <= 0 || seed > 0x7fffffff) VK_FAIL("Illegal create_atoms mol seed " + a[i + 2]);
            ins.seed = (int)seed;
            ++i;
        } else if (a[i] == "rotate") {
            if (i + 4 >= a.size()) VK_FAIL("Illegal create_atoms rotate keyword: expected theta Rx Ry Rz");
            ins.fixedRotation = true;
            // The angle is given in degrees and stored in radians. The axis is normalised to unit
            // length.
            ins.theta = numeric(a[i + 1]) * M_PI / 180.0;
            for (int d = 0; d < 3; ++d) ins.axis[d] = numeric(a[i + 2 + d]);
            double len = std::sqrt(ins.axis[0] * ins.axis[0] + ins.axis[1] * ins.axis[1] + ins.axis[2] * ins.axis[2]);
            if (len == 0.0 || !std::isfinite(len)) VK_FAIL("Illegal create_atoms rotate axis: must be a non-zero vector");
            for (double &c : ins.axis) c /= len;
            if (dimension == 2 && (ins.axis[0] != 0.0 || ins.axis[1] != 0.0))
                VK_FAIL("Create_atoms rotate axis must be the z axis for a 2d simulation");
            // Together with the loop's += 2, this consumes the keyword and its four values.
            i += 3;
        } else if (a[i] == "group") {
            groupName = a[i + 1];
        } else {
            VK_FAIL("Illegal create_atoms command: unsupported keyword " + a[i]);
        }
    }
    // The type argument is range-checked only when no molecule template is used.
    if (!ins.mol && (t < 1 || t > ntypes)) VK_FAIL("Invalid atom type " + a[1] + " in create_atoms command");
    if (ins.fixedRotation && !ins.mol) VK_FAIL("Create_atoms rotate keyword requires the mol keyword");
    if (ins.mol) checkMoleculeFits(*ins.mol);
    // an atom or a whole molecule per insertion point
    const size_t perPoint = ins.mol ? (size_t)ins.mol->natoms : 1;
    int groupBitNew = 0;
    // The group slot is obtained before insertion; atoms are added to it at the end.
    if (!groupName.empty()) groupBitNew = defineGroup(groupName);
    // New atoms are appended, so indices from `before` onward are exactly the atoms created by
    // this command.
    size_t before = natoms();
    auto insert = [&](const double *p) {
        if (ins.mol) insertMolecule(ins, p);
        else addAtom((int)t, p);
    };
    if (st == "single") {
        double sc[3];
        if (unitsKw == "lattice" && latticeStyle == "none") VK_FAIL("Cannot create atoms with undefined lattice");
        latticeSpacing(unitsKw, sc);
        double p[3];
        for (int d = 0; d < 3; ++d) p[d] = single[d] * sc[d];
        bool inside = true;
        // The single point is tested against a closed box over the active dimensions. A point
        // outside the box is skipped without error, and the command reports 0 atoms.
        for (int d = 0; d < dimension; ++d) inside &= p[d] >= boxlo[d] && p[d] <= boxhi[d];
        if (inside) {
            if ((long)(natoms() + perPoint) > MAX_ATOMS) VK_FAIL("Too many atoms (limit " + std::to_string(MAX_ATOMS) + ")");
            insert(p);
        }
    } else {
        // The box and region styles need a lattice with a basis.
        if (latticeStyle == "none" || latticeBasis.empty()) VK_FAIL("Cannot create atoms with undefined lattice");
        double a3[3] = {xlattice, ylattice, zlattice};
        long long lo[3], hi[3];
        double cells = 1.0;
        for (int d = 0; d < 3; ++d) {
            if (d == 2 && dimension == 2) {
                lo[d] = hi[d] = 0;
                continue;
            }
            // The range of cell indices covering the box is padded by one cell on each side.
            // Example: lo 0, hi 10, spacing 1.6 gives cells -1 to 8, which is 10 cells.
            double dlo = std::floor(boxlo[d] / a3[d]) - 1, dhi = std::ceil(boxhi[d] / a3[d]) + 1;
            // The magnitude is checked before the cast to long long, which also rejects non-finite
            // values.
            if (!(std::fabs(dlo) < 1e15 && std::fabs(dhi) < 1e15)) VK_FAIL("Too many lattice points: box is too large for the lattice");
            lo[d] = (long long)dlo;
            hi[d] = (long long)dhi;
            cells *= dhi - dlo + 1;
        }
        // Caps the number of candidate points at 8*MAX_ATOMS, so the two scans below stay bounded.
        if (!(cells * latticeBasis.size() <= 8.0 * MAX_ATOMS)) VK_FAIL("Too many lattice points: box is too large for the lattice");
        // count first, so that an oversized request fails before memory is taken
        auto inside = [&](const double *p) {
            for (int d = 0; d < dimension; ++d) {
                bool ok = periodic[d] ? (p[d] >= boxlo[d] && p[d] < boxhi[d]) : (p[d] >= boxlo[d] && p[d] <= boxhi[d]);
                if (!ok) return false;
            }
            return !reg || reg->inside(p);
        };
        // A point is (cell index + basis offset + origin) times the spacing. For example, fcc with
        // spacing 1.6, cell (1,0,0) and basis (0.5,0.5,0) gives (2.4,0.8,0). z is 0 in 2d.
        auto point = [&](long long ii, long long j, long long k, const std::array<double, 3> &b, double *p) {
            p[0] = (ii + b[0] + latticeOrigin[0]) * a3[0];
            p[1] = (j + b[1] + latticeOrigin[1]) * a3[1];
            p[2] = dimension == 2 ? 0.0 : (k + b[2] + latticeOrigin[2]) * a3[2];
        };
        long long count = 0;
        for (long long k = lo[2]; k <= hi[2]; ++k)
            for (long long j = lo[1]; j <= hi[1]; ++j)
                for (long long ii = lo[0]; ii <= hi[0]; ++ii)
                    for (auto &b : latticeBasis) {
                        double p[3];
                        point(ii, j, k, b, p);
                        if (inside(p)) ++count;
                    }
        // The comparison is done in double so the product cannot overflow an integer.
        if (!((double)natoms() + (double)count * perPoint <= (double)MAX_ATOMS))
            VK_FAIL("Too many atoms (limit " + std::to_string(MAX_ATOMS) + ")");
        // The loop order and the tests are the same as in the counting pass, so the points
        // inserted are exactly the points counted.
        for (long long k = lo[2]; k <= hi[2]; ++k)
            for (long long j = lo[1]; j <= hi[1]; ++j)
                for (long long ii = lo[0]; ii <= hi[0]; ++ii)
                    for (auto &b : latticeBasis) {
                        double p[3];
                        point(ii, j, k, b, p);
                        if (inside(p)) insert(p);
                    }
    }
    // Only atoms created by this command get the group bit.
    if (groupBitNew)
        for (size_t k = before; k < natoms(); ++k) mask[k] |= groupBitNew;
    // Set to -1 after the atom count changes, the same value clearSystem uses.
    lastBuild = -1;
    out("Created " + std::to_string(natoms() - before) + " atoms\n");
}

// Sets one mass for every type in the given range. Masses are indexed from 1 and must be positive.
// velocity create fails until every type has one.
void Engine::cmdMass(const std::vector<std::string> &a)
{
    requireBox(*this, "Mass");
    if (a.size() != 3) VK_FAIL("Illegal mass command: expected type and value");
    int lo, hi;
    // typeRange turns the type argument into lo..hi, bounded by ntypes.
    typeRange(a[1], ntypes, lo, hi);
    double m = numeric(a[2]);
    if (m <= 0.0) VK_FAIL("Invalid mass value " + a[2]);
    for (int t = lo; t <= hi; ++t) {
        mass[t] = m;
        massSet[t] = true;
    }
}

// Returns the mask bit for a group name. An existing slot with that name is reused; otherwise the
// lowest free slot from 1 upward is claimed. With only all defined, a new group takes slot 1 and
// gets bit 2.
int Engine::defineGroup(const std::string &id)
{
    for (char c : id)
        if (!(isalnum((unsigned char)c) || c == '_' || c == '-'))
            VK_FAIL("Group ID '" + id + "' must have only letters, numbers, underscores or dashes");
    int g = findGroup(id);
    if (g < 0) {
        // Slot 0 is reserved for all, so the search starts at 1.
        for (int k = 1; k < MAX_GROUPS; ++k)
            if (groupNames[k].empty()) {
                g = k;
                break;
            }
        if (g < 0) VK_FAIL("Too many groups");
        std::lock_guard<std::mutex> lk(pubMutex);
        groupNames[g] = id;
    }
    return 1 << g;
}

// Selects atoms by region, type, id, molecule or set operations on other groups, and adds them to
// the named group's bit. It can also clear or delete a group.
void Engine::cmdGroup(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal group command: expected ID and style");
    requireBox(*this, "Group");
    const std::string &id = a[1];
    // A group cannot be deleted while a fix, compute, dump or neighbor exclusion refers to its
    // bit. After the checks, its bit is removed from every atom and its slot is freed.
    if (a.size() == 3 && a[2] == "delete") {
        int g = findGroup(id);
        if (g < 0) VK_FAIL("Could not find group delete group ID " + id);
        if (g == 0) VK_FAIL("Cannot delete group all");
        for (auto &fx : fixes)
            if (fx->groupbit == (1 << g)) VK_FAIL("Cannot delete group " + id + " currently used by a fix");
        for (auto &c : computes)
            if (c->groupbit == (1 << g)) VK_FAIL("Cannot delete group " + id + " currently used by a compute");
        for (auto &d : dumps)
            if (d->groupbit == (1 << g)) VK_FAIL("Cannot delete group " + id + " currently used by a dump");
        // a later group would take over the bit and its exclusions
        for (auto &ex : neighExcludes)
            if (ex.bit1 == (1 << g) || ex.bit2 == (1 << g))
                VK_FAIL("Cannot delete group " + id + " currently used by neigh_modify exclude");
        // The bit is cleared from every atom, so a later group that reuses the slot starts empty.
        for (int &m : mask) m &= ~(1 << g);
        std::lock_guard<std::mutex> lk(pubMutex);
        groupNames[g].clear();
        return;
    }
    if (a.size() < 3) VK_FAIL("Illegal group command: expected a style");
    // all may be named only with style empty, which finds slot 0 and leaves the masks unchanged.
    if (id == "all" && a[2] != "empty") VK_FAIL("Cannot redefine group all");
    const std::string &st = a[2];
    bool clearIt = false;
    size_t n = natoms();
    // sel marks atoms to add to the group. Membership only grows, so atoms already in the group
    // stay in it unless the style is clear.
    std::vector<char> sel(n, 0);
    if (st == "empty") {
        if (a.size() != 3) VK_FAIL("Illegal group empty command");
    } else if (st == "region") {
        if (a.size() != 4) VK_FAIL("Illegal group region command: expected one region ID");
        auto it = regions.find(a[3]);
        if (it == regions.end()) VK_FAIL("Group region " + a[3] + " does not exist");
        for (size_t i = 0; i < n; ++i) sel[i] = it->second.inside(&x[3 * i]);
    } else if (st == "type" || st == "id" || st == "molecule") {
        if (a.size() < 4) VK_FAIL("Illegal group " + st + " command: no values");
        // id and molecule accept a single value or "a:b"; for example, "5:8" selects tags 5 to 8.
        // maxv bounds only the type ranges.
        int maxv = st == "type" ? ntypes : 0x7fffffff;
        for (size_t k = 3; k < a.size(); ++k) {
            int lo, hi;
            if (st == "type") typeRange(a[k], maxv, lo, hi);
            else {
                size_t colon = a[k].find(':');
                if (colon != std::string::npos) {
                    lo = (int)inumeric(a[k].substr(0, colon));
                    hi = (int)inumeric(a[k].substr(colon + 1));
                } else {
                    lo = hi = (int)inumeric(a[k]);
                }
            }
            for (size_t i = 0; i < n; ++i) {
                // The attribute compared against the range depends on the style: type, tag or
                // molecule id.
                int val = st == "type" ? type[i] : st == "id" ? tag[i] : molecule[i];
                if (val >= lo && val <= hi) sel[i] = 1;
            }
        }
    } else if (st == "subtract" || st == "union" || st == "intersect") {
        if (a.size() < 4) VK_FAIL("Illegal group " + st + " command: no groups");
        std::vector<int> bits;
        // groupBit fails on an unknown name before any atom is changed.
        for (size_t k = 3; k < a.size(); ++k) bits.push_back(groupBit(a[k]));
        for (size_t i = 0; i < n; ++i) {
            int m = mask[i];
            bool s;
            if (st == "union") {
                s = false;
                for (int b : bits) s |= (m & b) != 0;
            } else if (st == "intersect") {
                s = true;
                for (int b : bits) s &= (m & b) != 0;
            } else {
                // For subtract, an atom must be in the first group and in none of the others.
                s = (m & bits[0]) != 0;
                for (size_t b = 1; b < bits.size(); ++b) s &= (m & bits[b]) == 0;
            }
            sel[i] = s;
        }
    } else if (st == "clear") {
        clearIt = true;
    } else {
        VK_FAIL("Illegal group style " + st);
    }
    // defined only once the command is known to be good
    const int bit = defineGroup(id);
    // clear removes the bit from every atom. sel is all zero in that case, so the group ends up
    // empty.
    if (clearIt)
        for (int &m : mask) m &= ~bit;
    // The count includes atoms that were already members as well as the ones just added.
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (sel[i]) mask[i] |= bit;
        if (mask[i] & bit) ++count;
    }
    out(std::to_string(count) + " atoms in group " + id + "\n");
}

// Sets velocities for the atoms of a group. create draws random velocities, set assigns fixed
// components, and scale rescales to a target temperature.
void Engine::cmdVelocity(const std::vector<std::string> &a)
{
    requireBox(*this, "Velocity");
    if (a.size() < 3) VK_FAIL("Illegal velocity command: expected group and style");
    int bit = groupBit(a[1]);
    const std::string &st = a[2];
    size_t n = natoms();
    size_t kw;
    // kw is the number of positional tokens, command word included: create T seed gives 5, set vx
    // vy vz gives 6, scale T gives 4.
    if (st == "create") kw = 5;
    else if (st == "set") kw = 6;
    else if (st == "scale") kw = 4;
    else VK_FAIL("Illegal velocity style " + st);
    if (a.size() < kw) VK_FAIL("Illegal velocity " + st + " command: missing values");
    // The defaults are a uniform distribution, momentum removal on, rotation removal off, no
    // adding to existing velocities, and the non-geometric loop.
    bool gaussian = false, mom = true, rot = false, geom = false, sum = false;
    std::string unitsKw = "lattice";
    for (size_t i = kw; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal velocity command: missing value of " + a[i]);
        const std::string &k = a[i], &val = a[i + 1];
        if (k == "dist") {
            if (val != "uniform" && val != "gaussian") VK_FAIL("Illegal velocity dist " + val);
            gaussian = val == "gaussian";
        } else if (k == "mom") mom = yesno(val, "velocity");
        else if (k == "rot") rot = yesno(val, "velocity");
        else if (k == "sum") sum = yesno(val, "velocity");
        else if (k == "loop") {
            // all and local behave the same here. geom reseeds the generator for each atom.
            if (val != "all" && val != "local" && val != "geom") VK_FAIL("Illegal velocity loop " + val);
            geom = val == "geom";
        } else if (k == "units") {
            if (val != "box" && val != "lattice") VK_FAIL("Illegal velocity units " + val);
            unitsKw = val;
        } else if (k == "temp" || k == "bias" || k == "rigid") {
            VK_FAIL("Velocity keyword " + k + " is not supported");
        } else VK_FAIL("Illegal velocity command: unknown keyword " + k);
    }
    // Multiplies the group's velocities by sqrt(target/current). For example, a current
    // temperature of 2.0 and a target of 0.5 give a factor of 0.5.
    auto scaleTo = [&](double target) {
        double tcur = computeTemp(bit);
        // When the current temperature is zero or less there is nothing to scale, and the
        // velocities are left as they are.
        if (tcur <= 0.0) return;
        double factor = std::sqrt(target / tcur);
        for (size_t i = 0; i < n; ++i)
            if (mask[i] & bit)
                for (int d = 0; d < 3; ++d) v[3 * i + d] *= factor;
    };
    if (st == "create") {
        double t = numeric(a[3]);
        long long seed = inumeric(a[4]);
        if (t < 0.0) VK_FAIL("Illegal velocity create temperature");
        if (seed <= 0 || seed > 0x7fffffff) VK_FAIL("Illegal velocity create seed");
        // Every type needs a mass, because each draw is divided by sqrt(mass).
        for (int ty = 1; ty <= ntypes; ++ty)
            if (!massSet[ty]) VK_FAILN(ERR_MASS, "Velocity create before all masses are set");
        RanPark rng((int)seed);
        for (size_t i = 0; i < n; ++i) {
            if (!(mask[i] & bit)) continue;
            // The generator is reset from the seed and the atom's position, so an atom's velocity
            // does not depend on its index.
            if (geom) rng.reset((int)seed, &x[3 * i]);
            double vv[3];
            for (int d = 0; d < 3; ++d) vv[d] = gaussian ? rng.gaussian() : rng.uniform() - 0.5;
            // Heavier atoms get proportionally slower draws. The final magnitude is then set by
            // scaleTo.
            double factor = 1.0 / std::sqrt(mass[type[i]]);
            for (int d = 0; d < 3; ++d) v[3 * i + d] = (sum ? v[3 * i + d] : 0.0) + vv[d] * factor;
            // In 2d the z velocity is always zero.
            if (dimension == 2) v[3 * i + 2] = 0.0;
        }
        // Subtracts the centre-of-mass velocity, total momentum divided by total mass, from each
        // group atom.
        if (mom) {
            double p[3] = {0, 0, 0}, msum = 0;
            for (size_t i = 0; i < n; ++i)
                if (mask[i] & bit) {
                    double m = mass[type[i]];
                    for (int d = 0; d < 3; ++d) p[d] += m * v[3 * i + d];
                    msum += m;
                }
            if (msum > 0)
                for (size_t i = 0; i < n; ++i)
                    if (mask[i] & bit)
                        for (int d = 0; d < 3; ++d) v[3 * i + d] -= p[d] / msum;
        }
        if (rot) {
            // remove the angular momentum about the centre of mass
            double cm[3] = {0, 0, 0}, msum = 0, len[3];
            domainLengths(len);
            // Coordinates are unwrapped with the image counts, so atoms that have crossed a
            // periodic face are placed contiguously about the centre of mass.
            std::vector<double> ux(3 * n);
            for (size_t i = 0; i < n; ++i)
                for (int d = 0; d < 3; ++d) ux[3 * i + d] = x[3 * i + d] + image[3 * i + d] * len[d];
            for (size_t i = 0; i < n; ++i)
                if (mask[i] & bit) {
                    double m = mass[type[i]];
                    for (int d = 0; d < 3; ++d) cm[d] += m * ux[3 * i + d];
                    msum += m;
                }
            if (msum > 0) {
                for (double &c : cm) c /= msum;
                double L[3] = {0, 0, 0}, I[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
                for (size_t i = 0; i < n; ++i) {
                    if (!(mask[i] & bit)) continue;
                    double m = mass[type[i]];
                    double r[3] = {ux[3 * i] - cm[0], ux[3 * i + 1] - cm[1], ux[3 * i + 2] - cm[2]};
                    const double *vi = &v[3 * i];
                    L[0] += m * (r[1] * vi[2] - r[2] * vi[1]);
                    L[1] += m * (r[2] * vi[0] - r[0] * vi[2]);
                    L[2] += m * (r[0] * vi[1] - r[1] * vi[0]);
                    I[0][0] += m * (r[1] * r[1] + r[2] * r[2]);
                    I[1][1] += m * (r[0] * r[0] + r[2] * r[2]);
                    I[2][2] += m * (r[0] * r[0] + r[1] * r[1]);
                    I[0][1] -= m * r[0] * r[1];
                    I[1][2] -= m * r[1] * r[2];
                    I[0][2] -= m * r[0] * r[2];
                }
                I[1][0] = I[0][1];
                I[2][1] = I[1][2];
                I[2][0] = I[0][2];
                double det = I[0][0] * (I[1][1] * I[2][2] - I[1][2] * I[2][1]) - I[0][1] * (I[1][0] * I[2][2] - I[1][2] * I[2][0]) +
                             I[0][2] * (I[1][0] * I[2][1] - I[1][1] * I[2][0]);
                // A singular tensor, such as a single atom or atoms in a line, skips the
                // correction.
                if (std::fabs(det) > 1e-12) {
                    double inv[3][3];
                    inv[0][0] = (I[1][1] * I[2][2] - I[1][2] * I[2][1]) / det;
                    inv[0][1] = -(I[0][1] * I[2][2] - I[0][2] * I[2][1]) / det;
                    inv[0][2] = (I[0][1] * I[1][2] - I[0][2] * I[1][1]) / det;
                    inv[1][0] = -(I[1][0] * I[2][2] - I[1][2] * I[2][0]) / det;
                    inv[1][1] = (I[0][0] * I[2][2] - I[0][2] * I[2][0]) / det;
                    inv[1][2] = -(I[0][0] * I[1][2] - I[0][2] * I[1][0]) / det;
                    inv[2][0] = (I[1][0] * I[2][1] - I[1][1] * I[2][0]) / det;
                    inv[2][1] = -(I[0][0] * I[2][1] - I[0][1] * I[2][0]) / det;
                    inv[2][2] = (I[0][0] * I[1][1] - I[0][1] * I[1][0]) / det;
                    double w[3];
                    // w is the angular velocity that carries the group's angular momentum.
                    for (int r = 0; r < 3; ++r) w[r] = inv[r][0] * L[0] + inv[r][1] * L[1] + inv[r][2] * L[2];
                    for (size_t i = 0; i < n; ++i) {
                        if (!(mask[i] & bit)) continue;
                        double r[3] = {ux[3 * i] - cm[0], ux[3 * i + 1] - cm[1], ux[3 * i + 2] - cm[2]};
                        // Subtracts the rigid rotation w×r from each atom.
                        v[3 * i] -= w[1] * r[2] - w[2] * r[1];
                        v[3 * i + 1] -= w[2] * r[0] - w[0] * r[2];
                        v[3 * i + 2] -= w[0] * r[1] - w[1] * r[0];
                    }
                }
            }
        }
        // Scaling comes after the momentum removals, so the temperature from computeTemp ends at
        // t.
        scaleTo(t);
    } else if (st == "set") {
        double sc[3];
        latticeSpacing(unitsKw, sc);
        // NULL leaves that component unchanged. Values are scaled by the lattice spacing unless
        // units box is given, and sum yes adds them to the existing velocities.
        for (int d = 0; d < 3; ++d) {
            if (a[3 + d] == "NULL") continue;
            double val = numeric(a[3 + d]) * sc[d];
            for (size_t i = 0; i < n; ++i)
                if (mask[i] & bit) v[3 * i + d] = (sum ? v[3 * i + d] : 0.0) + val;
        }
    } else {
        // scale only rescales the current velocities; it draws no new ones.
        double t = numeric(a[3]);
        if (t < 0.0) VK_FAIL("Illegal velocity scale temperature");
        scaleTo(t);
    }
}

} // namespace vk

// Binary restart files and readable data files.
#include "engine.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace vk {

namespace {
const char MAGIC[16] = "VarnoK RestartT"; // 15 characters and the NUL
// readRestartFile rejects any file whose format number differs from this one.
constexpr uint32_t FORMAT = 1;

// Appends each value's raw bytes in the host's byte order and size, so a file reads back only
// where these match.
class Writer {
public:
    std::vector<char> buf;
    template <class T> void put(T v)
    {
        const char *p = reinterpret_cast<const char *>(&v);
        buf.insert(buf.end(), p, p + sizeof v);
    }
    // A string is a 32-bit length followed by its bytes, without a terminator.
    void str(const std::string &s)
    {
        put<uint32_t>((uint32_t)s.size());
        buf.insert(buf.end(), s.begin(), s.end());
    }
};

// Reads values in sequence from a buffer it borrows, which must outlive the reader. Any read past
// the end fails with the file name instead of reading outside the buffer.
class Reader {
public:
    Reader(const std::vector<char> &b, const std::string &f) : buf(b), file(f) {}
    template <class T> T get()
    {
        need(sizeof(T));
        T v;
        // memcpy copies from any byte offset, whatever the type's alignment.
        std::memcpy(&v, &buf[pos], sizeof v);
        pos += sizeof v;
        return v;
    }
    std::string str()
    {
        uint32_t n = get<uint32_t>();
        // The length read from the file is checked against the remaining bytes before the string
        // is built.
        need(n);
        std::string s(&buf[pos], n);
        pos += n;
        return s;
    }
    size_t left() const { return buf.size() - pos; }
    void need(size_t n)
    {
        if (n > left()) VK_FAIL("Invalid restart file " + file + ": file is truncated or corrupt");
    }

private:
    const std::vector<char> &buf;
    std::string file;
    // Reading starts after the 16-byte magic, which readRestartFile compares separately.
    size_t pos = 16;
};

// Reads the whole file as bytes.
std::vector<char> slurp(const std::string &file, const char *what)
{
    requireRegularFile(file, what);
    std::ifstream in(file, std::ios::binary);
    if (!in) VK_FAIL(std::string("Cannot open ") + what + " " + file + ": " + strerror(errno));
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &file, const std::string &data, const char *what)
{
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp) VK_FAIL(std::string("Cannot open ") + what + " " + file + ": " + strerror(errno));
    // fclose runs even after a short write; the write counts as good only if both the write and
    // the close succeed.
    bool ok = fwrite(data.data(), 1, data.size(), fp) == data.size();
    ok = fclose(fp) == 0 && ok;
    if (!ok) VK_FAIL(std::string("Error writing ") + what + " " + file + ": " + strerror(errno));
}
} // namespace

// Writes every field in exactly the order readRestartFile reads them back. Adding or reordering a
// field here needs the same change there.
void Engine::writeRestartFile(const std::string &file)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Write_restart command before simulation box is defined");
    Writer w;
    w.buf.assign(MAGIC, MAGIC + 16);
    w.put<uint32_t>(FORMAT);
    w.put<int32_t>(version);
    w.str(units.name);
    w.put<int32_t>(dimension);
    for (int d = 0; d < 3; ++d) {
        w.put<char>(boundary[d][0]);
        w.put<char>(boundary[d][1]);
    }
    for (int d = 0; d < 3; ++d) w.put<double>(boxlo[d]);
    for (int d = 0; d < 3; ++d) w.put<double>(boxhi[d]);
    w.put<int64_t>(ntimestep);
    w.put<double>(dt);
    w.put<int32_t>(dtSet);
    w.str(atomStyle);
    w.put<int32_t>(ntypes);
    w.put<int32_t>(nbondtypes);
    // Masses are written for types 1 to ntypes; index 0 is not stored.
    for (int t = 1; t <= ntypes; ++t) {
        w.put<int32_t>(massSet[t]);
        w.put<double>(mass[t]);
    }
    // All MAX_GROUPS name slots are written, including empty ones, so the reader always reads the
    // same number.
    for (int g = 0; g < MAX_GROUPS; ++g) w.str(groupNames[g]);
    w.str(pairStyle);
    w.put<uint32_t>((uint32_t)pairArgs.size());
    for (auto &s : pairArgs) w.str(s);
    w.put<int32_t>(mixArithmetic);
    w.put<int32_t>(shiftPair);
    // The full ntypes × ntypes table is written, with (i, j) and (j, i) both present. Each entry
    // is an int32 flag and four doubles, 36 bytes in all.
    bool havePair = pairStyle != "none" && (int)pairSet.size() == ntypes + 1;
    w.put<int32_t>(havePair);
    if (havePair)
        for (int i = 1; i <= ntypes; ++i)
            for (int j = 1; j <= ntypes; ++j) {
                w.put<int32_t>(pairSet[i][j]);
                w.put<double>(eps[i][j]);
                w.put<double>(sigma[i][j]);
                w.put<double>(cut[i][j]);
                w.put<double>(softA[i][j]);
            }
    w.str(bondStyle);
    for (int t = 1; t <= nbondtypes; ++t) {
        w.put<int32_t>(bondSet[t]);
        w.put<double>(bondK[t]);
        w.put<double>(bondR0[t]);
    }
    w.put<double>(specialLJ);
    w.put<double>(specialCoul);
    w.str(kspaceStyle);
    w.put<double>(kspaceAccuracy);
    w.put<int64_t>((int64_t)natoms());
    for (size_t i = 0; i < natoms(); ++i) {
        w.put<int32_t>(tag[i]);
        w.put<int32_t>(type[i]);
        w.put<int32_t>(mask[i]);
        w.put<int32_t>(molecule[i]);
        w.put<double>(q[i]);
        for (int d = 0; d < 3; ++d) w.put<double>(x[3 * i + d]);
        for (int d = 0; d < 3; ++d) w.put<double>(v[3 * i + d]);
        for (int d = 0; d < 3; ++d) w.put<int32_t>(image[3 * i + d]);
    }
    w.put<int64_t>((int64_t)bonds.size());
    // Bond ends are written as atom tags rather than positions, and the reader maps them back
    // through its tag index.
    for (auto &b : bonds) {
        w.put<int32_t>(b.type);
        w.put<int32_t>(tag[b.a]);
        w.put<int32_t>(tag[b.b]);
    }
    writeFile(file, std::string(w.buf.begin(), w.buf.end()), "restart file");
}

void Engine::readRestartFile(const std::string &file)
{
    if (boxExist) VK_FAIL("Cannot read_restart after simulation box is defined");
    std::vector<char> buf = slurp(file, "restart file");
    // The first 16 bytes must equal MAGIC, including its terminating NUL.
    if (buf.size() < 16 || std::memcmp(buf.data(), MAGIC, 16) != 0) VK_FAIL("File " + file + " is not a valid restart file");
    Reader r(buf, file);
    if (r.get<uint32_t>() != FORMAT) VK_FAIL("Restart file " + file + " has an unsupported format version");
    r.get<int32_t>();
    // read into locals first so that a corrupt file leaves no half-made system
    Engine &e = *this;
    Units u = unitsFor(r.str());
    int dim = r.get<int32_t>();
    if (dim != 2 && dim != 3) VK_FAIL("Invalid restart file " + file + ": bad dimension");
    char bnd[3][2];
    // Each box face must be one of the letters p, f, s or m.
    for (int d = 0; d < 3; ++d) {
        bnd[d][0] = r.get<char>();
        bnd[d][1] = r.get<char>();
        for (char c : bnd[d])
            if (c != 'p' && c != 'f' && c != 's' && c != 'm') VK_FAIL("Invalid restart file " + file + ": bad boundary");
    }
    double lo[3], hi[3];
    for (double &v : lo) v = r.get<double>();
    for (double &v : hi) v = r.get<double>();
    // The comparison is negated so that a NaN bound also fails.
    for (int d = 0; d < 3; ++d)
        if (!(hi[d] > lo[d]) || !std::isfinite(lo[d]) || !std::isfinite(hi[d])) VK_FAIL("Invalid restart file " + file + ": bad box");
    int64_t step = r.get<int64_t>();
    double tdt = r.get<double>();
    int tdtSet = r.get<int32_t>();
    std::string astyle = r.str();
    int nt = r.get<int32_t>(), nbt = r.get<int32_t>();
    if (nt < 1 || nt > MAX_TYPES || nbt < 0 || nbt > MAX_TYPES) VK_FAIL("Invalid restart file " + file + ": bad type counts");
    std::vector<double> m(nt + 1, 0.0);
    std::vector<bool> ms(nt + 1, false);
    for (int t = 1; t <= nt; ++t) {
        ms[t] = r.get<int32_t>() != 0;
        m[t] = r.get<double>();
    }
    std::vector<std::string> groups(MAX_GROUPS);
    for (auto &g : groups) g = r.str();
    std::string pstyle = r.str();
    uint32_t npa = r.get<uint32_t>();
    // More than 64 pair style words is taken as corruption.
    if (npa > 64) VK_FAIL("Invalid restart file " + file + ": bad pair style arguments");
    std::vector<std::string> pargs(npa);
    for (auto &s : pargs) s = r.str();
    int mixA = r.get<int32_t>(), shift = r.get<int32_t>();
    int havePair = r.get<int32_t>();
    struct PC {
        int set;
        double e, s, c, a;
    };
    std::vector<PC> pc;
    if (havePair) {
        // The whole pair table size is checked before pc is resized. For nt 3 that is 9 × 36 = 324
        // bytes.
        r.need((size_t)nt * nt * (4 + 32));
        // A flat (nt+1)² table indexed i·(nt+1)+j, with row and column 0 unused. For nt 2, entry
        // (2, 1) is at 7.
        pc.resize((size_t)(nt + 1) * (nt + 1));
        for (int i = 1; i <= nt; ++i)
            for (int j = 1; j <= nt; ++j) {
                PC &c = pc[(size_t)i * (nt + 1) + j];
                c.set = r.get<int32_t>();
                c.e = r.get<double>();
                c.s = r.get<double>();
                c.c = r.get<double>();
                c.a = r.get<double>();
            }
    }
    std::string bstyle = r.str();
    std::vector<int> bset(nbt + 1, 0);
    std::vector<double> bk(nbt + 1, 0.0), br0(nbt + 1, 0.0);
    for (int t = 1; t <= nbt; ++t) {
        bset[t] = r.get<int32_t>();
        bk[t] = r.get<double>();
        br0[t] = r.get<double>();
    }
    double slj = r.get<double>(), sco = r.get<double>();
    std::string kstyle = r.str();
    double kacc = r.get<double>();
    int64_t na = r.get<int64_t>();
    // Each atom takes 84 bytes: four int32 (tag, type, mask, molecule), the charge, six doubles
    // for position and velocity, and three int32 image flags.
    const size_t perAtom = 4 * 4 + 8 + 6 * 8 + 3 * 4;
    // A count that would need more bytes than remain is rejected before any atom is read. The
    // MAX_ATOMS bound keeps the multiplication small.
    if (na < 0 || na > MAX_ATOMS || (size_t)na * perAtom > r.left()) VK_FAIL("Invalid restart file " + file + ": bad atom count");

    // commit
    clearSystem();
    std::lock_guard<std::mutex> lk(pubMutex);
    e.units = u;
    // The neighbor skin is reset to the default of the restored units.
    e.skin = u.skin;
    dimension = dim;
    std::memcpy(boundary, bnd, sizeof bnd);
    for (int d = 0; d < 3; ++d) {
        // A dimension counts as periodic when its lower face letter is 'p'.
        periodic[d] = bnd[d][0] == 'p';
        boxlo[d] = boxloOrig[d] = lo[d];
        boxhi[d] = boxhiOrig[d] = hi[d];
    }
    ntimestep = step;
    thermoStep = step;
    liveStep = step;
    dt = tdt;
    dtSet = tdtSet != 0;
    atomStyle = astyle;
    // The charge, molecule and bond flags are derived from the atom style name alone.
    qFlag = astyle == "charge" || astyle == "full";
    molFlag = bondFlag = astyle == "bond" || astyle == "molecular" || astyle == "full";
    ntypes = nt;
    nbondtypes = nbt;
    mass = m;
    massSet = ms;
    groupNames = groups;
    groupNames[0] = "all";
    // The pair tables are sized before the stored coefficients are copied into them.
    allocatePairArrays();
    pairStyle = pstyle;
    pairBase = pstyle;
    // Accelerator suffixes are removed, so that "lj/cut/omp" is handled as "lj/cut".
    for (const char *sfx : {"/omp", "/opt", "/intel", "/gpu", "/kk"})
        if (endsWith(pairBase, sfx)) pairBase.erase(pairBase.size() - strlen(sfx));
    pairArgs = pargs;
    // The global cutoff is the first pair style word if it is numeric, and otherwise 0. The
    // Coulomb cutoff is the second word, or else the global one.
    cutGlobal = pargs.empty() || !isNumber(pargs[0]) ? 0.0 : numeric(pargs[0]);
    cutCoulGlobal = pargs.size() > 1 && isNumber(pargs[1]) ? numeric(pargs[1]) : cutGlobal;
    mixArithmetic = mixA != 0;
    shiftPair = shift != 0;
    if (havePair)
        for (int i = 1; i <= nt; ++i)
            for (int j = 1; j <= nt; ++j) {
                const PC &c = pc[(size_t)i * (nt + 1) + j];
                pairSet[i][j] = c.set;
                eps[i][j] = c.e;
                sigma[i][j] = c.s;
                cut[i][j] = c.c;
                softA[i][j] = c.a;
            }
    bondStyle = bstyle;
    bondSet.assign(nbt + 1, false);
    bondK = bk;
    bondR0 = br0;
    for (int t = 1; t <= nbt; ++t) bondSet[t] = bset[t] != 0;
    specialLJ = slj;
    specialCoul = sco;
    kspaceStyle = kstyle;
    kspaceAccuracy = kacc;
    boxExist = true;
    // Maps each atom tag to its position, used to turn the bond tags back into atom positions.
    std::unordered_map<int, int> index;
    for (int64_t k = 0; k < na; ++k) {
        int t = r.get<int32_t>(), ty = r.get<int32_t>(), mk = r.get<int32_t>(), mol = r.get<int32_t>();
        double qq = r.get<double>();
        double p[3], vv[3];
        int img[3];
        for (double &c : p) c = r.get<double>();
        for (double &c : vv) c = r.get<double>();
        for (int &c : img) c = r.get<int32_t>();
        if (ty < 1 || ty > nt) VK_FAIL("Invalid restart file " + file + ": bad atom type");
        x.insert(x.end(), p, p + 3);
        v.insert(v.end(), vv, vv + 3);
        f.insert(f.end(), {0.0, 0.0, 0.0});
        type.push_back(ty);
        // Bit 1 is always set, matching group 0, which is forced to "all" above.
        mask.push_back(mk | 1);
        tag.push_back(t);
        molecule.push_back(mol);
        q.push_back(qq);
        image.insert(image.end(), img, img + 3);
        special.emplace_back();
        index[t] = (int)k;
    }
    int64_t nb = r.get<int64_t>();
    // Each bond takes 12 bytes: its type and two tags as int32.
    if (nb < 0 || (size_t)nb * 12 > r.left()) VK_FAIL("Invalid restart file " + file + ": bad bond count");
    for (int64_t k = 0; k < nb; ++k) {
        int bt = r.get<int32_t>(), ta = r.get<int32_t>(), tb = r.get<int32_t>();
        if (bt < 1 || bt > nbt || !index.count(ta) || !index.count(tb)) VK_FAIL("Invalid restart file " + file + ": bad bond");
        bonds.push_back({bt, index[ta], index[tb]});
    }
}

void Engine::cmdWriteRestart(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal write_restart command: missing file name");
    writeRestartFile(a[1]);
}

void Engine::cmdReadRestart(const std::vector<std::string> &a)
{
    // A single optional third word is accepted, and only if it is "remap".
    if (a.size() < 2 || a.size() > 3 || (a.size() == 3 && a[2] != "remap")) VK_FAIL("Illegal read_restart command");
    readRestartFile(a[1]);
    out("Read restart file " + a[1] + " with " + std::to_string(natoms()) + " atoms\n");
}

void Engine::cmdRestart(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal restart command");
    // Interval 0 turns periodic restart files off and takes no file names. Any other interval
    // needs one or two names and is capped at 2147483647.
    long long n = inumeric(a[1]);
    if (n < 0) VK_FAIL("Illegal restart command: interval must be >= 0");
    if (n == 0) {
        if (a.size() != 2) VK_FAIL("Illegal restart command");
        restartEvery = 0;
        restartFiles.clear();
        return;
    }
    if (a.size() != 3 && a.size() != 4) VK_FAIL("Illegal restart command: expected one or two file names");
    restartEvery = (int)std::min<long long>(n, 0x7fffffff);
    restartFiles.assign(a.begin() + 2, a.end());
}

// ---- data files

static std::string pairLine(const Engine &e, int i, int j, bool ij)
{
    std::ostringstream os;
    os.precision(10);
    os << i;
    if (ij) os << " " << j;
    if (e.pairBase == "soft") os << " " << e.softA[i][j];
    else if (e.pairBase == "zero") {
    } else os << " " << e.eps[i][j] << " " << e.sigma[i][j];
    if (ij) os << " " << e.cut[i][j];
    return os.str();
}

// Writes text that readDataFile accepts: a title, counts, box bounds, Masses, optional
// coefficients, Atoms, Velocities and Bonds, in that order.
void Engine::writeDataFile(const std::string &file, const std::string &pairMode, bool coeffs)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Write_data command before simulation box is defined");
    std::ostringstream os;
    os.precision(16);
    os << "VARNOK data file via write_data, timestep = " << ntimestep << ", units = " << units.name << "\n\n";
    os << natoms() << " atoms\n" << ntypes << " atom types\n";
    if (bondFlag) os << bonds.size() << " bonds\n" << nbondtypes << " bond types\n";
    os << "\n";
    const char *lab[3][2] = {{"xlo", "xhi"}, {"ylo", "yhi"}, {"zlo", "zhi"}};
    for (int d = 0; d < 3; ++d) os << boxlo[d] << " " << boxhi[d] << " " << lab[d][0] << " " << lab[d][1] << "\n";
    os << "\nMasses\n\n";
    for (int t = 1; t <= ntypes; ++t) os << t << " " << mass[t] << "\n";
    // Coefficients are written only if every type's (i, i) pair was set, because the unset cross
    // terms are mixed from those.
    if (coeffs && pairBase != "none" && pairBase != "zero" && (int)pairSet.size() == ntypes + 1) {
        bool allii = true;
        for (int i = 1; i <= ntypes; ++i) allii &= pairSet[i][i] != 0;
        if (allii) {
            // mixed values for pairs never set explicitly
            Engine &e = const_cast<Engine &>(*this);
            for (int i = 1; i <= ntypes; ++i)
                for (int j = i + 1; j <= ntypes; ++j)
                    if (!pairSet[i][j]) {
                        // Mixed values are stored symmetrically in the engine's own tables. eps
                        // and softA always use the geometric mean; sigma and cut use the
                        // arithmetic mean when mixArithmetic is set. For eps 1 and 4 this gives 2;
                        // for sigma 1 and 2 it gives 1.5 or about 1.414.
                        e.eps[i][j] = e.eps[j][i] = std::sqrt(eps[i][i] * eps[j][j]);
                        e.sigma[i][j] = e.sigma[j][i] = mixArithmetic ? 0.5 * (sigma[i][i] + sigma[j][j]) : std::sqrt(sigma[i][i] * sigma[j][j]);
                        e.cut[i][j] = e.cut[j][i] = mixArithmetic ? 0.5 * (cut[i][i] + cut[j][j]) : std::sqrt(cut[i][i] * cut[j][j]);
                        e.softA[i][j] = e.softA[j][i] = std::sqrt(softA[i][i] * softA[j][j]);
                    }
            // The ij form writes the upper triangle including the diagonal, ntypes(ntypes+1)/2
            // lines, which is the count readDataFile expects.
            if (pairMode == "ij") {
                os << "\nPairIJ Coeffs # " << pairStyle << "\n\n";
                for (int i = 1; i <= ntypes; ++i)
                    for (int j = i; j <= ntypes; ++j) os << pairLine(*this, i, j, true) << "\n";
            } else {
                os << "\nPair Coeffs # " << pairStyle << "\n\n";
                for (int i = 1; i <= ntypes; ++i) os << pairLine(*this, i, i, false) << "\n";
            }
        }
    }
    if (coeffs && bondStyle != "none" && nbondtypes > 0) {
        os << "\nBond Coeffs # " << bondStyle << "\n\n";
        for (int t = 1; t <= nbondtypes; ++t) os << t << " " << bondK[t] << " " << bondR0[t] << "\n";
    }
    os << "\nAtoms # " << atomStyle << "\n\n";
    for (size_t i = 0; i < natoms(); ++i) {
        os << tag[i];
        if (molFlag) os << " " << molecule[i];
        os << " " << type[i];
        if (qFlag) os << " " << q[i];
        // The column order is tag, then molecule if present, type, then charge if present, the
        // position and three image flags, matching the Atoms reader.
        os << " " << x[3 * i] << " " << x[3 * i + 1] << " " << x[3 * i + 2] << " " << image[3 * i] << " " << image[3 * i + 1] << " "
           << image[3 * i + 2] << "\n";
    }
    os << "\nVelocities\n\n";
    for (size_t i = 0; i < natoms(); ++i) os << tag[i] << " " << v[3 * i] << " " << v[3 * i + 1] << " " << v[3 * i + 2] << "\n";
    if (!bonds.empty()) {
        os << "\nBonds\n\n";
        // Bonds are numbered from 1 and name their atoms by tag.
        for (size_t k = 0; k < bonds.size(); ++k) os << k + 1 << " " << bonds[k].type << " " << tag[bonds[k].a] << " " << tag[bonds[k].b] << "\n";
    }
    writeFile(file, os.str(), "data file");
}

void Engine::cmdWriteData(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal write_data command: missing file name");
    std::string pairMode = "ii";
    bool coeffs = true;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "pair") {
            if (i + 1 >= a.size() || (a[i + 1] != "ii" && a[i + 1] != "ij")) VK_FAIL("Illegal write_data pair setting");
            // The mode word is consumed together with "pair".
            pairMode = a[++i];
        } else if (a[i] == "noinit" || a[i] == "nofix") {
        } else if (a[i] == "nocoeff") {
            // nocoeff drops both the pair and the bond coefficient sections.
            coeffs = false;
        } else {
            VK_FAIL("Illegal write_data keyword " + a[i]);
        }
    }
    writeDataFile(a[1], pairMode, coeffs);
}

// Needs the atom style set beforehand, because the molecule, charge and bond columns depend on it.
// On any failure after the box is built, the system is cleared again.
void Engine::readDataFile(const std::string &file)
{
    if (boxExist) VK_FAIL("Cannot read_data without add keyword after simulation box is defined");
    std::vector<char> raw = slurp(file, "data file");
    std::string text(raw.begin(), raw.end());
    std::vector<std::string> lines;
    {
        std::string cur;
        // Carriage returns are dropped so that CRLF files read the same, and a last line without a
        // newline is kept.
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else if (c != '\r') cur += c;
        }
        if (!cur.empty()) lines.push_back(cur);
    }
    // Removes everything from '#' onward, then splits the rest into words.
    auto clean = [](const std::string &s) {
        size_t h = s.find('#');
        std::string t = h == std::string::npos ? s : s.substr(0, h);
        return splitWords(t);
    };
    long long nat = 0, nbond = 0;
    int nt = 0, nbt = 0;
    double lo[3] = {-0.5, -0.5, -0.5}, hi[3] = {0.5, 0.5, 0.5};
    size_t li = 1; // the first line is a title
    static const char *sections[] = {"Masses", "Pair Coeffs", "PairIJ Coeffs", "Bond Coeffs", "Atoms", "Velocities", "Bonds", nullptr};
    // Words are rejoined with single spaces, so "Pair   Coeffs # lj" is recognised as "Pair
    // Coeffs". Any other line gives an empty string.
    auto sectionName = [&](const std::string &line) -> std::string {
        auto w = clean(line);
        std::string joined;
        for (size_t k = 0; k < w.size(); ++k) joined += (k ? " " : "") + w[k];
        for (int k = 0; sections[k]; ++k)
            if (joined == sections[k]) return joined;
        return "";
    };
    // The header ends at the first line that names a section. An unrecognised header line fails.
    for (; li < lines.size(); ++li) {
        auto w = clean(lines[li]);
        if (w.empty()) continue;
        if (!sectionName(lines[li]).empty()) break;
        // Type counts are capped at MAX_TYPES+1 before the int conversion, so a huge value fails
        // the range check below instead of wrapping.
        if (w.size() == 2 && w[1] == "atoms") nat = inumeric(w[0]);
        else if (w.size() == 3 && w[1] == "atom" && w[2] == "types") nt = (int)std::min<long long>(inumeric(w[0]), MAX_TYPES + 1);
        else if (w.size() == 2 && w[1] == "bonds") nbond = inumeric(w[0]);
        else if (w.size() == 3 && w[1] == "bond" && w[2] == "types") nbt = (int)std::min<long long>(inumeric(w[0]), MAX_TYPES + 1);
        else if (w.size() == 4 && (w[2] == "xlo" || w[2] == "ylo" || w[2] == "zlo")) {
            // Turns xlo, ylo or zlo into dimension 0, 1 or 2.
            int d = w[2][0] - 'x';
            lo[d] = numeric(w[0]);
            hi[d] = numeric(w[1]);
        } else if (w.size() >= 2 && (w[1] == "angles" || w[1] == "dihedrals" || w[1] == "impropers")) {
            if (inumeric(w[0]) != 0) VK_FAIL("Read_data: " + w[1] + " are not supported");
        } else if (w.size() >= 3 && (w[2] == "types" || w[1] == "extra")) {
        } else if (w.size() == 6 && w[3] == "xy") {
            VK_FAIL("Read_data: triclinic boxes are not supported");
        } else {
            VK_FAIL("Read_data: unknown header line '" + lines[li] + "'");
        }
    }
    if (nt < 1 || nt > MAX_TYPES) VK_FAIL("Read_data: invalid number of atom types");
    if (nat < 0 || nat > MAX_ATOMS) VK_FAIL("Read_data: invalid number of atoms");
    if (nbond < 0 || nbt < 0 || nbt > MAX_TYPES) VK_FAIL("Read_data: invalid bond counts");
    // Bond counts need an atom style with bonds set before this command.
    if ((nbond > 0 || nbt > 0) && !bondFlag) VK_FAIL("Read_data: bonds require an atom style with bonds");
    for (int d = 0; d < 3; ++d)
        if (!(hi[d] > lo[d])) VK_FAIL("Read_data: box bounds are invalid");
    // build the new system
    {
        std::lock_guard<std::mutex> lk(pubMutex);
        for (int d = 0; d < 3; ++d) {
            boxlo[d] = boxloOrig[d] = lo[d];
            boxhi[d] = boxhiOrig[d] = hi[d];
        }
        ntypes = nt;
        nbondtypes = nbt;
        mass.assign(nt + 1, 0.0);
        massSet.assign(nt + 1, false);
        bondK.assign(nbt + 1, 0.0);
        bondR0.assign(nbt + 1, 0.0);
        bondSet.assign(nbt + 1, false);
        boxExist = true;
        allocatePairArrays();
    }
    // Unless done is set at the end, the destructor clears the system on any exit. It restores the
    // units, dimension and atom style that were chosen before read_data.
    struct Undo {
        Engine &e;
        bool done = false;
        ~Undo()
        {
            if (!done) {
                // a broken file leaves no half-read system behind
                std::string keepUnits = e.units.name;
                int dim = e.dimension;
                std::string style = e.atomStyle;
                e.clearSystem();
                e.units = unitsFor(keepUnits);
                e.dimension = dim;
                e.atomStyle = style;
                e.qFlag = style == "charge" || style == "full";
                e.molFlag = e.bondFlag = style == "bond" || style == "molecular" || style == "full";
            }
        }
    } undo{*this};
    std::unordered_map<int, int> index;
    while (li < lines.size()) {
        std::string sec = sectionName(lines[li]);
        if (sec.empty()) {
            if (clean(lines[li]).empty()) {
                ++li;
                continue;
            }
            VK_FAIL("Read_data: unknown section '" + lines[li] + "'");
        }
        ++li;
        // PairIJ Coeffs has one line per unordered pair, nt(nt+1)/2 lines, so 6 for 3 types. Bonds
        // uses the bond count.
        long long count = sec == "Masses" ? nt : sec == "Pair Coeffs" ? nt : sec == "PairIJ Coeffs" ? (long long)nt * (nt + 1) / 2
                        : sec == "Bond Coeffs" ? nbt : sec == "Atoms" || sec == "Velocities" ? nat : nbond;
        long long got = 0;
        while (got < count) {
            if (li >= lines.size()) VK_FAIL("Read_data: unexpected end of file in section " + sec);
            auto w = clean(lines[li++]);
            // Blank lines do not count toward a section's line count.
            if (w.empty()) continue;
            ++got;
            if (sec == "Masses") {
                if (w.size() != 2) VK_FAIL("Read_data: invalid Masses line");
                int t = (int)inumeric(w[0]);
                if (t < 1 || t > nt) VK_FAIL("Read_data: invalid type in Masses section");
                mass[t] = numeric(w[1]);
                if (mass[t] <= 0) VK_FAIL("Read_data: invalid mass value");
                massSet[t] = true;
            } else if (sec == "Pair Coeffs" || sec == "PairIJ Coeffs") {
                if (pairBase == "none") VK_FAIL("Must define pair_style before " + sec);
                // Each line becomes a pair_coeff command. In Pair Coeffs the type is doubled, so
                // "2 1.0 1.0" becomes "pair_coeff 2 2 1.0 1.0".
                std::vector<std::string> pc = {"pair_coeff", w[0]};
                size_t start = 1;
                if (sec == "Pair Coeffs") pc.push_back(w[0]);
                else {
                    if (w.size() < 2) VK_FAIL("Read_data: invalid PairIJ Coeffs line");
                    pc.push_back(w[1]);
                    start = 2;
                }
                pc.insert(pc.end(), w.begin() + start, w.end());
                cmdPairCoeff(pc);
            } else if (sec == "Bond Coeffs") {
                if (bondStyle == "none") VK_FAIL("Must define bond_style before Bond Coeffs");
                std::vector<std::string> bc = {"bond_coeff"};
                bc.insert(bc.end(), w.begin(), w.end());
                cmdBondCoeff(bc);
            } else if (sec == "Atoms") {
                // Five base columns (ID, type, x, y, z), plus molecule and charge when the style
                // has them. Three image flags may follow, so the full style takes 7 or 10 words.
                size_t ncol = 5 + (molFlag ? 1 : 0) + (qFlag ? 1 : 0);
                if (w.size() != ncol && w.size() != ncol + 3) VK_FAIL("Read_data: incorrect format in Atoms section for atom style " + atomStyle);
                size_t k = 0;
                int t = (int)inumeric(w[k++]);
                int mol = molFlag ? (int)inumeric(w[k++]) : 0;
                int ty = (int)inumeric(w[k++]);
                double qq = qFlag ? numeric(w[k++]) : 0.0;
                double p[3];
                for (double &c : p) c = numeric(w[k++]);
                // index holds every ID already read, which rejects repeated atom IDs.
                if (t < 1 || index.count(t)) VK_FAIL("Read_data: invalid or duplicate atom ID " + w[0]);
                if (ty < 1 || ty > nt) VK_FAIL("Read_data: invalid atom type " + std::to_string(ty));
                addAtom(ty, p);
                // The atom takes the ID from the file, replacing the tag given by addAtom.
                tag.back() = t;
                molecule.back() = mol;
                q.back() = qq;
                if (w.size() == ncol + 3)
                    for (int d = 0; d < 3; ++d) image[image.size() - 3 + d] = (int)inumeric(w[k++]);
                index[t] = (int)natoms() - 1;
            } else if (sec == "Velocities") {
                if (w.size() != 4) VK_FAIL("Read_data: invalid Velocities line");
                int t = (int)inumeric(w[0]);
                auto it = index.find(t);
                if (it == index.end()) VK_FAIL("Read_data: invalid atom ID in Velocities section");
                for (int d = 0; d < 3; ++d) v[3 * it->second + d] = numeric(w[1 + d]);
            } else {
                if (w.size() != 4) VK_FAIL("Read_data: invalid Bonds line");
                int bt = (int)inumeric(w[1]);
                // The third and fourth words are atom IDs, mapped to positions through index, so
                // the Atoms section must come before Bonds.
                auto ia = index.find((int)inumeric(w[2])), ib = index.find((int)inumeric(w[3]));
                if (bt < 1 || bt > nbt) VK_FAIL("Read_data: invalid bond type");
                if (ia == index.end() || ib == index.end()) VK_FAIL("Read_data: bond atoms do not exist");
                bonds.push_back({bt, ia->second, ib->second});
            }
        }
    }
    // The atom count is checked only after all sections, so a file without an Atoms section fails
    // here.
    if ((long long)natoms() != nat) VK_FAIL("Read_data: Atoms section is missing");
    undo.done = true;
    lastBuild = -1;
}

void Engine::cmdReadData(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal read_data command: expected one file name");
    readDataFile(a[1]);
    out("Read data file " + a[1] + " with " + std::to_string(natoms()) + " atoms\n");
}

} // namespace vk

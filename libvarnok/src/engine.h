// Internal state of one engine instance. Everything here runs on the thread
// that executes input, except the members marked as shared, which other
// threads read through the C interface while a run is in progress.
#ifndef VARNOK_ENGINE_H
#define VARNOK_ENGINE_H

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "threads.h"

namespace vk {

// Errors travel as exceptions inside the library and are turned into the
// error state at the C boundary; nothing ever ends the process.
struct Error {
    std::string msg;
    int code; // number of the explanation page, 0 when there is none
    const char *file;
    int line;
};

[[noreturn]] void fail(const char *file, int line, int code, const std::string &msg);
#define VK_FAIL(msg) ::vk::fail(__FILE__, __LINE__, 0, (msg))
#define VK_FAILN(code, msg) ::vk::fail(__FILE__, __LINE__, (code), (msg))

// Explanation pages that exist on the documentation site.
enum ErrCode {
    ERR_UNKNOWN_COMMAND = 1,
    ERR_LOST_ATOMS = 2,
    ERR_KSPACE = 3,
    ERR_NO_BOX = 4,
    ERR_MASS = 5,
    ERR_DIVZERO = 6,
    ERR_UNSTABLE = 7,
    ERR_PAIR = 8,
};

constexpr int MAX_TYPES = 1000;
constexpr long MAX_ATOMS = 10000000;
constexpr int MAX_GROUPS = 32;

// ---- small helpers (util.cpp)
std::vector<std::string> splitWords(const std::string &s);
double numeric(const std::string &s);              // error when not a number
long long inumeric(const std::string &s);          // error when not an integer
bool isNumber(const std::string &s);
bool yesno(const std::string &s, const char *cmd); // "yes"/"no", else an error
void typeRange(const std::string &s, int nmax, int &lo, int &hi); // "*", "2*", "*3", "1*4", "5"
std::string fmtg(double v, int prec = 8);
bool endsWith(const std::string &s, const std::string &suffix);
bool startsWith(const std::string &s, const std::string &prefix);
bool isRegularFile(const std::string &path);
// Fails unless the path names a regular file: FIFOs and devices are never
// opened, so reading one can neither hang nor fill memory.
void requireRegularFile(const std::string &path, const std::string &what);
// Doubles are clamped before they become integers (out-of-range conversion
// is undefined); NaN becomes lo.
int clampToInt(double v, int lo, int hi);

// ---- random numbers: Park-Miller, reproducible for a given seed
class RanPark {
public:
    explicit RanPark(int seed);
    double uniform();
    double gaussian();
    void reset(int seed, const double *coord);

private:
    int seed_;
    bool save_ = false;
    double second_ = 0.0;
};

struct Units {
    std::string name = "lj";
    double boltz = 1.0, mvv2e = 1.0, ftm2v = 1.0, qqr2e = 1.0, nktv2p = 1.0, dt = 0.005, skin = 0.3;
};
Units unitsFor(const std::string &name); // error for unknown units

struct Region {
    std::string id, style; // block, sphere
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    double c[3] = {0, 0, 0}, r = 0;
    bool interior = true;
    bool inside(const double *x) const;
};

enum class VarStyle { Index, Loop, Equal, String, Atom, Getenv };

struct Variable {
    std::string name;
    VarStyle style = VarStyle::Index;
    std::vector<std::string> values; // index: list; equal/atom/string: one formula or text
    int which = 0;                    // current index for index/loop
    int loopFirst = 1, loopLast = 1;  // loop range
    int pad = 0;                      // zero padding of loop values
    std::string current() const;
};

enum class ComputeStyle { Temp, Pe, Ke, KeAtom, PeAtom, PropertyAtom, Reduce, BondLocal, ChunkAtom, Msd, Rdf, Pressure };

struct Compute {
    std::string id, styleName;
    ComputeStyle style = ComputeStyle::Temp;
    int groupbit = 1;
    std::string group;
    std::vector<std::string> args;
    // results; pointers into these are handed out, so they live with the compute
    double scalar = 0.0;
    std::vector<double> vector;
    std::vector<double> peratom;             // per-atom vector
    std::vector<std::vector<double>> columns; // per-atom array, column major
    std::vector<double *> rows;               // row pointers for the array
    std::vector<double> rowData;
    int ncols = 0;
    std::string reduceMode;
    std::vector<double> local;               // per-bond values (bond/local)
    std::vector<double> origin;              // unwrapped start positions (msd)
    int arrayRows = 0, arrayCols = 0;        // global array (rdf) in rows/rowData
    int queryInt = 0; // integer answers handed out by pointer
};

enum class FixStyle { Nve, Nvt, Langevin, WallReflect, Enforce2d, SetForce, AveTime, Print };

// State and file of an output fix (ave/time, print), in fixoutput.cpp.
class FixOutput;
struct FixOutputDeleter {
    void operator()(FixOutput *p) const;
};

struct Fix {
    std::string id, styleName;
    FixStyle style = FixStyle::Nve;
    int groupbit = 1;
    std::string group;
    std::vector<std::string> args;
    double tstart = 0, tstop = 0, tdamp = 1.0;
    double eta = 0, etaDot = 0, etaDotDot = 0; // Nose-Hoover chain of one
    double fval[3] = {0, 0, 0};
    bool fset[3] = {false, false, false};
    int wallDim[6] = {0, 0, 0, 0, 0, 0}; // xlo xhi ylo yhi zlo zhi used
    double wallPos[6] = {0, 0, 0, 0, 0, 0};
    bool zeroForce = false;
    std::unique_ptr<RanPark> rng;
    double scalar = 0.0;
    std::unique_ptr<FixOutput, FixOutputDeleter> output;
};

struct ImageParams; // image.cpp

struct Dump {
    std::string id, group, file;
    std::string style = "image";
    std::vector<std::string> columns; // atom and custom dumps
    bool textStarted = false;         // a single text file is started once, then appended
    int groupbit = 1;
    int every = 1;
    int pad = 0;
    bool first = false;
    long long lastStep = -1;
    std::unique_ptr<ImageParams> image;
    ~Dump();
};

struct Bond {
    int type;
    int a, b; // atom indices
};

// A molecule template read by the molecule command: coordinates relative to
// the template's geometric centre, types, optional molecule IDs, charges and bonds.
struct MoleculeTemplate {
    std::string id, file;
    int natoms = 0;
    std::vector<double> x; // 3 per atom
    std::vector<int> types, mols;
    std::vector<double> q;
    bool hasMols = false, hasCharges = false;
    std::vector<Bond> bonds; // atom indices into the template
    int nmols = 1;           // distinct molecule IDs, so that copies get new ones
};

// One insertion of create_atoms ... mol: the template and its orientation.
struct MolInsert {
    const MoleculeTemplate *mol = nullptr;
    int seed = 0;
    std::unique_ptr<RanPark> rng;
    bool fixedRotation = false;
    double theta = 0.0, axis[3] = {0, 0, 1};
};

// One neigh_modify exclude rule; pairs that match any rule get no pair force.
struct NeighExclude {
    enum Kind { Type, Group, MolIntra, MolInter } kind = Type;
    int t1 = 0, t2 = 0;     // types
    int bit1 = 0, bit2 = 0; // group bits
};

// Published copies of what other threads query during a run.
struct Published {
    std::map<std::string, int> settings;
    std::map<std::string, std::vector<std::string>> ids;
    std::vector<std::string> variableInfo;
};

// A lock the front end takes from its own thread while it copies a thermo row.
class PubLock {
public:
    void lock();
    void unlock();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::thread::id owner_;
    int count_ = 0;
};

struct ThermoColumn {
    char keyword[64] = {0};
    int type = 2; // 0 int, 2 double, 4 int64
    int ival = 0;
    double dval = 0.0;
    int64_t bval = 0;
};

// One thermo row kept for a reader that ticks slower than the rows come. The
// keywords are shared by the rows printed under one header.
struct ThermoValue {
    int type = 2; // 0 int, 2 double, 4 int64
    int ival = 0;
    double dval = 0.0;
    int64_t bval = 0;
};
struct ThermoRecord {
    int64_t serial = 0; // thermoSerial as the row was published
    int64_t row = 0;    // rows published in this input up to this one: 1 for its first
    int64_t step = 0;
    std::shared_ptr<const std::vector<std::string>> keywords;
    std::vector<ThermoValue> values;
    int num = 0; // values.size()
};

struct InputSource {
    std::string name;               // file name or "(string)"
    std::vector<std::string> lines; // raw lines
    size_t pos = 0;                 // next line to read
};

class Engine {
public:
    Engine(int argc, char **argv);
    ~Engine();

    // ---- C interface entry points (api.cpp wraps them)
    void command(const std::string &line);
    void commandsString(const std::string &text);
    void file(const std::string &path);

    // ---- shared state (read by other threads)
    std::atomic<bool> running{false};
    std::atomic<int> setupFlag{0};
    std::atomic<int> currentLine{0};
    std::atomic<int64_t> thermoStep{0}; // step of the last published thermo row
    std::atomic<int64_t> liveStep{0};   // the step being integrated
    std::atomic<int> thermoNum{0};
    // Bumped with every change of the published row (under thermoLock where the row
    // changes), so a reader learns without the lock whether there is anything new.
    std::atomic<int64_t> thermoSerial{0};
    // Stop requests name the input they stop. inputState is the serial of the
    // latest input times two, plus one while it executes, in one word, so a
    // request reads both without tearing: sent during an input it stops that
    // input only; sent while idle it stops the next one, unless a single
    // command is executed first (see varnok_force_timeout). 0: no request.
    std::atomic<uint64_t> inputState{0};
    std::atomic<uint64_t> stopTarget{0};
    void requestStop();
    bool stopRequested() const;
    void beginInput();
    void endInput();
    void dropStaleStop();
    std::atomic<double> runStartWall{0.0}, runStartCpu{0.0};
    std::atomic<int64_t> runStepsDone{0}, runStepsTotal{0};
    std::atomic<bool> inRun{false};
    PubLock thermoLock;
    std::vector<ThermoColumn> thermoCols; // guarded by thermoLock
    // The rows published since a reader last took them, oldest first (guarded by
    // thermoLock). Bounded: past THERMO_KEEP rows or THERMO_KEEP_VALUES values the
    // oldest go, and thermoDropped keeps the serial of the newest row that went, so a
    // reader learns that it fell behind.
    static constexpr size_t THERMO_KEEP = 16384;
    static constexpr size_t THERMO_KEEP_VALUES = 262144;
    std::deque<ThermoRecord> thermoRing;
    size_t thermoRingValues = 0;
    int64_t thermoDropped = -1;
    // Rows published since the start of the executing input; the serial counts headers
    // and resets too, this counts only rows, so a reader learns how many it missed.
    int64_t thermoRowCount = 0;
    // Rows up to this serial belong to an earlier input. Raised at the start of an
    // input without the lock: the front end may hold it then.
    std::atomic<int64_t> thermoFloor{0};
    void keepThermoRow(int64_t serial, int64_t step, const std::vector<ThermoColumn> &row);
    // The oldest kept row of this input published after `after`, or null; `lost` tells
    // whether rows after `after` were dropped before it. Under thermoLock.
    ThermoRecord *thermoRowAfter(int64_t after, bool &lost);
    std::mutex errMutex;
    std::string errMessage;
    int errKind = 0;
    std::atomic<bool> hasError{false};
    std::mutex pubMutex;
    Published pub;
    static constexpr int IMAGE_SLOTS = 16;
    char imageNames[IMAGE_SLOTS][4096] = {};
    std::atomic<int> imageSlot{0};
    std::atomic<int> imageCount{0};
    void setError(const Error &e);
    void publish();
    void setImageName(const std::string &name);
    // Forgets the last thermo row and image name, so that readers never see
    // output of an earlier input or of a system that was cleared.
    void resetPublishedOutput();
    double threadCpu() const;
    char unitsText[32] = {0}, pairStyleText[256] = {0}, branchText[256] = {0};
    double queryDouble = 0.0;
    int64_t queryBig = 0;

    // ---- configuration
    int version = 20260902;
    std::string gitBranch = "release";
    std::vector<std::string> packages;
    std::string suffix, suffix2;
    bool suffixOn = false;
    long stepDelayUs = 0;
    bool echoScreen = false;
    bool hasPackage(const std::string &p) const;

    // ---- output
    FILE *logFile = nullptr;
    void out(const std::string &text);
    void warning(const std::string &text);

    // ---- input (input.cpp)
    std::vector<InputSource> inputStack;
    bool skipNextJump = false;
    int execDepth = 0;
    void runSource(InputSource src, bool topLevel);
    void executeLine(const std::string &line);
    std::string substitute(const std::string &line, bool quotesToo);
    std::vector<std::string> tokenize(const std::string &line);
    void dispatch(const std::vector<std::string> &words, const std::string &line);
    using Handler = void (Engine::*)(const std::vector<std::string> &);
    static const std::map<std::string, Handler> &commandTable();

    // ---- variables (variables.cpp)
    std::vector<Variable> variables;
    int evalDepth = 0;
    std::map<int, std::unique_ptr<RanPark>> varRng;
    Variable *findVariable(const std::string &name);
    double evalEqual(const std::string &expr);
    std::vector<double> evalAtom(const std::string &expr);
    std::string variableText(const std::string &name);
    double variableValue(const std::string &name);
    std::string variableInfoLine(size_t idx) const;

    // ---- system (system.cpp)
    Units units;
    int dimension = 3;
    bool periodic[3] = {true, true, true};
    char boundary[3][2] = {{'p', 'p'}, {'p', 'p'}, {'p', 'p'}};
    bool boxExist = false;
    double boxlo[3] = {0, 0, 0}, boxhi[3] = {0, 0, 0};
    double boxloOrig[3] = {0, 0, 0}, boxhiOrig[3] = {0, 0, 0};
    std::string atomStyle = "atomic";
    bool qFlag = false, molFlag = false, bondFlag = false;
    bool commMulti = false, neighMulti = false; // comm_modify mode, neighbor style
    std::string latticeStyle = "none";
    double latticeScale = 1.0, xlattice = 1.0, ylattice = 1.0, zlattice = 1.0;
    double latticeOrigin[3] = {0, 0, 0};
    std::vector<std::array<double, 3>> latticeBasis;
    int ntypes = 0, nbondtypes = 0;
    std::vector<double> mass;   // by type, 0..ntypes
    std::vector<bool> massSet;
    std::map<std::string, Region> regions;
    std::vector<std::string> regionOrder;
    std::vector<std::string> groupNames; // index = bit
    // atoms
    std::vector<double> x, v, f; // 3 per atom
    std::vector<int> type, mask, tag, molecule, image;
    std::vector<double> q;
    std::vector<Bond> bonds;
    std::vector<std::vector<int>> special; // bonded partner indices per atom
    size_t natoms() const { return type.size(); }
    int64_t ntimestep = 0;
    double dt = 0.005;
    bool dtSet = false;
    int groupBit(const std::string &name) const; // error when unknown
    int defineGroup(const std::string &name);    // bit of the group, created empty when new
    int findGroup(const std::string &name) const;
    void addAtom(int t, const double *pos);
    void remapAll();
    void clearSystem();
    double volume() const;
    void latticeSpacing(const std::string &units, double scale[3]);
    void domainLengths(double *len) const;
    void minimumImage(double *d) const;

    // ---- molecule templates and exclusions (molecule.cpp)
    std::vector<std::unique_ptr<MoleculeTemplate>> molecules;
    std::vector<NeighExclude> neighExcludes;
    const MoleculeTemplate *findMolecule(const std::string &id) const;
    void checkMoleculeFits(const MoleculeTemplate &m) const;
    void insertMolecule(MolInsert &ins, const double *centre);
    void parseExclude(const std::vector<std::string> &a, size_t &i);
    bool pairExcluded(size_t i, size_t j) const; // local indices

    // ---- threads of the /omp styles
    int nthreads = 1; // requested with -pk omp N or package omp N
    int threadsInUse() const;
    ThreadPool &pool();
    std::unique_ptr<ThreadPool> threadPool;
    // Calls fn(t, begin, end) for parts t of [0, n) on the threads in use.
    void forParts(size_t n, const std::function<void(int, size_t, size_t)> &fn);
    // Per part of the force loops: its forces (and energies per atom), its
    // neighbour lists, and the places it writes: [lo, hi) among the local
    // atoms and [glo, ghi) among the ghosts, so that only those are zeroed
    // and summed.
    struct ForcePart {
        std::vector<double> f, e;
        std::vector<int> list;
        size_t lo = 0, hi = 0, glo = 0, ghi = 0;
    };
    std::vector<ForcePart> parts;

    // ---- forces (forces.cpp)
    std::string pairStyle = "none";  // as given (may carry a suffix)
    std::string pairBase = "none";   // without accelerator suffix
    std::vector<std::string> pairArgs;
    double cutGlobal = 0.0, cutCoulGlobal = 0.0;
    bool mixArithmetic = false, shiftPair = false;
    std::vector<std::vector<double>> eps, sigma, cut, softA, cutsq, lj1, lj2, lj3, lj4, offset;
    std::vector<std::vector<int>> pairSet;
    std::vector<double *> sigmaRows;
    std::vector<double *> cutRows;
    std::string bondStyle = "none";
    std::vector<double> bondK, bondR0;
    std::vector<bool> bondSet;
    double specialLJ = 0.0, specialCoul = 0.0;
    std::string kspaceStyle = "none";
    double kspaceAccuracy = 0.0;
    double gEwald = 0.0;
    double skin = 0.3;
    int neighEvery = 1, neighDelay = 0;
    bool neighCheck = true;
    double neighCutmax = 0.0;
    bool pairHasCoul() const;
    bool pairNeedsKspace() const;
    void allocatePairArrays();
    void initForces();
    // Forces on every call; energies, per-atom energies and the virial only
    // with eflag (thermo steps and other steps whose output needs them).
    void computeForces(bool eflag);
    bool energyCurrent = false; // the last force evaluation computed energies
    bool forcesComputed = false;
    // Energies and virial of the current positions, when the last force
    // evaluation skipped them; the forces are left as they are.
    void ensureEnergy();
    bool energyNeededAt(int64_t step) const;
    bool neighborDecide();
    void buildNeighbor();
    void setupGhosts();
    void updateGhosts();
    // neighbour data
    std::vector<int> ghostOwner;
    std::vector<double> ghostShift;
    std::vector<int> neighStart; // end of each place's entries within its part's list
    std::vector<double> xhold;
    int64_t lastBuild = -1;
    long neighBuilds = 0;
    bool tallyAtom = false;
    int tN = 0; // flat per-type-pair tables built at set-up
    std::vector<double> tCutsq, tLj1, tLj2, tLj3, tLj4, tOff, tSoftA, tSoftPref;
    // The force loops work on places: the local atoms sorted by neighbour bin
    // (perm[k] is the atom at place k < n), then the ghosts, also by bin.
    std::vector<double> xall;
    std::vector<int> typeAll, perm;
    std::vector<int> ghostStart, ghostOf; // ghosts of the atom at place k: ghostOf[ghostStart[k] .. ghostStart[k + 1])
    bool specialEntries = false;          // some list entries carry the special-bond flag
    double cutCoulsq = 0.0;
    std::vector<int> binStart, binGhostStart;
    std::vector<double> eatom;
    // energies of the last force evaluation
    double evdwl = 0, ecoul = 0, elong = 0, ebond = 0;
    double virial[6] = {0, 0, 0, 0, 0, 0};
    bool energyValid = false;

    // ---- integrate (integrate.cpp)
    std::vector<std::unique_ptr<Fix>> fixes;
    std::vector<std::unique_ptr<Compute>> computes;
    // thermo_temp, thermo_press and thermo_pe: what thermo output reports, found
    // by ID like any compute but not listed among the input's own computes
    std::vector<std::unique_ptr<Compute>> thermoComputes;
    int64_t runBegin = 0, runEnd = 0, firstStep = 0, lastStep = 0;
    double timerTimeout = -1.0; // seconds, < 0 off
    int timerEvery = 10;
    double timerStart = 0.0;
    bool timeoutExpired = false;
    double totalTime = 0.0;
    Fix *findFix(const std::string &id);
    Compute *findCompute(const std::string &id);
    void runSetup();
    void integrateSteps(int64_t n);
    void scaleVelocities(int groupbit, double factor);
    bool timeoutCheck(int64_t step);
    double computeTemp(int groupbit, double *dofOut = nullptr);
    double kineticEnergy(int groupbit);
    double pressure(double temp);
    void pressureTensor(double out[6]);
    void evalCompute(Compute &c);
    bool computeIsPeratom(const Compute &c) const;
    bool setupAnalysisCompute(Compute &c, const std::string &base); // analysis.cpp
    void evalAnalysisCompute(Compute &c);
    double targetTemp(const Fix &fx) const;

    // ---- minimisation (minimize.cpp)
    std::string minStyle = "cg";
    double minDmax = 0.1;
    long long minEvals = 0;
    double minEnergy();

    // ---- thermo (thermo.cpp)
    int thermoEvery = 0;
    std::string thermoStyle = "one";
    std::vector<std::string> thermoKeywords;
    std::string thermoLine = "one"; // one, multi, yaml
    bool thermoNormSet = false, thermoNorm = true;
    bool thermoFlush = false;
    std::string thermoLost = "error";
    bool lostWarned = false; // one lost-atoms warning per run
    int64_t lastPrinted = -1;
    std::vector<std::string> activeKeywords;
    void thermoHeader();
    void thermoRow(int64_t step, bool last);
    void thermoFooter();
    double thermoKeyword(const std::string &kw, int &type, int64_t &ival);
    bool normFlag() const;
    static std::string thermoColumnName(const std::string &kw);

    // ---- dumps and images (image.cpp)
    std::vector<std::unique_ptr<Dump>> dumps;
    std::map<std::string, std::array<double, 3>> userColors;
    Dump *findDump(const std::string &id);
    void dumpImageCreate(Dump &d, const std::vector<std::string> &args, size_t start);
    void dumpModify(Dump &d, const std::vector<std::string> &args, size_t start);
    void writeImage(Dump &d);
    void writeDump(Dump &d);
    void dumpTextCreate(Dump &d, const std::string &style, const std::vector<std::string> &args, size_t start);
    void writeTextDump(Dump &d);
    std::string colorScaleDump; // image dump whose atom colour map is the colour scale
    // Index pairs of atoms closer than cut (minimum image), each pair once.
    std::vector<std::pair<size_t, size_t>> pairsWithin(double cut) const;
    void dumpsAtStep(int64_t step, bool setup);

    // ---- restart and data files (restart.cpp)
    int restartEvery = 0;
    std::vector<std::string> restartFiles;
    void writeRestartFile(const std::string &file);
    void readRestartFile(const std::string &file);
    void writeDataFile(const std::string &file, const std::string &pairMode, bool coeffs);
    void readDataFile(const std::string &file);

    // ---- info and style lists (info.cpp)
    std::vector<std::string> styleList(const std::string &category) const;

    // ---- command handlers
    void cmdClear(const std::vector<std::string> &);
    void cmdEcho(const std::vector<std::string> &);
    void cmdIf(const std::vector<std::string> &);
    void cmdInclude(const std::vector<std::string> &);
    void cmdJump(const std::vector<std::string> &);
    void cmdLabel(const std::vector<std::string> &);
    void cmdLog(const std::vector<std::string> &);
    void cmdNext(const std::vector<std::string> &);
    void cmdPrint(const std::vector<std::string> &);
    void cmdShell(const std::vector<std::string> &);
    void cmdVariable(const std::vector<std::string> &);
    void cmdUnits(const std::vector<std::string> &);
    void cmdDimension(const std::vector<std::string> &);
    void cmdBoundary(const std::vector<std::string> &);
    void cmdAtomStyle(const std::vector<std::string> &);
    void cmdLattice(const std::vector<std::string> &);
    void cmdRegion(const std::vector<std::string> &);
    void cmdCreateBox(const std::vector<std::string> &);
    void cmdCreateAtoms(const std::vector<std::string> &);
    void cmdMass(const std::vector<std::string> &);
    void cmdGroup(const std::vector<std::string> &);
    void cmdReadData(const std::vector<std::string> &);
    void cmdWriteData(const std::vector<std::string> &);
    void cmdPairStyle(const std::vector<std::string> &);
    void cmdPairCoeff(const std::vector<std::string> &);
    void cmdPairModify(const std::vector<std::string> &);
    void cmdBondStyle(const std::vector<std::string> &);
    void cmdBondCoeff(const std::vector<std::string> &);
    void cmdSpecialBonds(const std::vector<std::string> &);
    void cmdKspaceStyle(const std::vector<std::string> &);
    void cmdNeighbor(const std::vector<std::string> &);
    void cmdNeighModify(const std::vector<std::string> &);
    void cmdCommModify(const std::vector<std::string> &);
    void cmdVelocity(const std::vector<std::string> &);
    void cmdFix(const std::vector<std::string> &);
    // Removes the entry with this ID under the publication lock; false when there is none.
    template <class List> bool eraseById(List &list, const std::string &id)
    {
        std::lock_guard<std::mutex> lk(pubMutex);
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)->id == id) {
                list.erase(it);
                return true;
            }
        return false;
    }
    void cmdUnfix(const std::vector<std::string> &);
    // ---- output fixes (fixoutput.cpp)
    void createFixOutput(Fix &fx);
    void fixOutputsAtStep(int64_t step);
    bool fixOutputDue(int64_t step) const;
    void cmdCompute(const std::vector<std::string> &);
    void cmdUncompute(const std::vector<std::string> &);
    void cmdTimestep(const std::vector<std::string> &);
    void cmdRun(const std::vector<std::string> &);
    void cmdResetTimestep(const std::vector<std::string> &);
    void cmdThermo(const std::vector<std::string> &);
    void cmdThermoStyle(const std::vector<std::string> &);
    void cmdThermoModify(const std::vector<std::string> &);
    void cmdDump(const std::vector<std::string> &);
    void cmdDumpModify(const std::vector<std::string> &);
    void cmdUndump(const std::vector<std::string> &);
    void cmdWriteDump(const std::vector<std::string> &);
    void cmdWriteRestart(const std::vector<std::string> &);
    void cmdReadRestart(const std::vector<std::string> &);
    void cmdRestart(const std::vector<std::string> &);
    void cmdInfo(const std::vector<std::string> &);
    void cmdTimer(const std::vector<std::string> &);
    void cmdSuffix(const std::vector<std::string> &);
    void cmdIgnored(const std::vector<std::string> &);
    void cmdPackage(const std::vector<std::string> &);
    void cmdDeleteAtoms(const std::vector<std::string> &); // topology.cpp
    void cmdReplicate(const std::vector<std::string> &);
    void cmdDisplaceAtoms(const std::vector<std::string> &);
    void cmdChangeBox(const std::vector<std::string> &);
    void cmdSet(const std::vector<std::string> &);
    void cmdMolecule(const std::vector<std::string> &);    // molecule.cpp
    void cmdMinimize(const std::vector<std::string> &);    // minimize.cpp
    void cmdMinStyle(const std::vector<std::string> &);
    void cmdMinModify(const std::vector<std::string> &);
};

double wallClock();

} // namespace vk

#endif

// Speed of the bundled engine on the Lennard-Jones melt (fcc 0.8442, cut-off
// 2.5, skin 0.3, lists rebuilt every 20 steps, 250 steps, thermo every 50).
// Per core: atom-steps per CPU second of the engine at 4,000 and 32,000 atoms
// against a textbook half-list velocity-Verlet kernel written here (linked
// cells, pairs j > i, minimum image in the force loop, energy and virial on
// every step), started from the engine's own positions and velocities, so both
// end at the same temperature and energy. For comparison, the same kernel with
// energy and virial on the thermo steps only. The three take turns, run by run,
// until each has spent a few CPU seconds in a round; the ratios are the medians of
// the rounds' ratios, printed with their spread.
// Threads: the 32,000-atom melt with the /omp styles on 1, 2, 4 and 8 threads,
// the speed-up against one thread of the same run, and whether two runs on the
// same thread count end bit for bit alike.
// Pictures: 32,000 atoms drawn at 600x600 by the engine, against flat discs
// of the same size at the same places drawn here into a depth buffer and
// written as the same kind of file.
// Every figure is the median of several runs; the load of the machine is
// printed with them.
#include "varnok.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + 1e-9 * ts.tv_nsec;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string loadAverage()
{
    char buf[128] = {0};
    if (FILE *fp = fopen("/proc/loadavg", "r")) {
        if (!fgets(buf, sizeof buf, fp)) buf[0] = 0;
        fclose(fp);
    }
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return "load " + s;
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string melt(int cells)
{
    const std::string c = std::to_string(cells);
    return "units lj\natom_style atomic\nlattice fcc 0.8442\nregion box block 0 " + c + " 0 " + c + " 0 " + c +
           "\ncreate_box 1 box\ncreate_atoms 1 box\nmass 1 1.0\nvelocity all create 3.0 87287 loop geom\n"
           "pair_style lj/cut 2.5\npair_coeff 1 1 1.0 1.0 2.5\nneighbor 0.3 bin\n"
           "neigh_modify every 20 delay 0 check no\nfix 1 all nve\nthermo 50\n";
}

const int STEPS = 250;

struct Quiet {
    int saved, null;
    Quiet()
    {
        fflush(stdout);
        saved = dup(1);
        null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
    }
    ~Quiet()
    {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
    }
};

double equal(void *h, const char *formula)
{
    std::string cmd = std::string("variable bench_v equal ") + formula + "\n";
    varnok_commands_string(h, cmd.c_str());
    auto *p = static_cast<double *>(varnok_extract_variable(h, "bench_v", nullptr));
    double v = p ? *p : std::nan("");
    varnok_free(p);
    varnok_commands_string(h, "variable bench_v delete\n");
    return v;
}

struct MeltResult {
    double cpuRate = 0.0, wallRate = 0.0; // atom-steps per second
    double temp = 0.0, etotal = 0.0;      // at the end, energy per atom
    double cpu = 0.0, wall = 0.0;         // seconds of the run itself
    long natoms = 0;
};

// The engine's melt; extra are the start arguments after "-log none".
MeltResult engineMelt(int cells, const std::vector<std::string> &extra = {}, int steps = STEPS)
{
    MeltResult r;
    std::vector<const char *> argv = {"bench", "-log", "none"};
    for (auto &s : extra) argv.push_back(s.c_str());
    Quiet quiet;
    void *h = varnok_open_no_mpi((int)argv.size(), const_cast<char **>(argv.data()), nullptr);
    if (!h) return r;
    varnok_commands_string(h, melt(cells).c_str());
    const std::string run = "run " + std::to_string(steps) + "\n";
    const double t0 = now(), c0 = cpuSeconds();
    varnok_commands_string(h, run.c_str());
    const double secs = now() - t0, cpu = cpuSeconds() - c0;
    r.natoms = (long)varnok_get_thermo(h, "atoms");
    r.temp = equal(h, "temp");
    r.etotal = equal(h, "etotal");
    const bool failed = varnok_has_error(h);
    varnok_close(h);
    if (failed || secs <= 0.0 || cpu <= 0.0) return r;
    r.cpuRate = r.natoms * (double)steps / cpu;
    r.wallRate = r.natoms * (double)steps / secs;
    r.cpu = cpu, r.wall = secs;
    return r;
}

// The textbook kernel: positions in one array, a half list of pairs j > i built
// from linked cells of at least cut-off + skin, the nearest image in the force
// loop, velocity Verlet with unit masses.
class Textbook {
public:
    Textbook(const std::vector<double> &x0, const std::vector<double> &v0, double box) : x(x0), v(v0), L(box)
    {
        n = (int)(x.size() / 3);
        f.assign(x.size(), 0.0);
    }

    // energyEvery: steps between energy evaluations (1: every step)
    void run(int steps, double dt, int every, int energyEvery = 1)
    {
        build();
        force(true);
        const double half = 0.5 * dt;
        for (int s = 1; s <= steps; ++s) {
            for (int k = 0; k < 3 * n; ++k) {
                v[k] += half * f[k];
                x[k] += dt * v[k];
            }
            if (s % every == 0) build();
            force(s % energyEvery == 0 || s == steps);
            for (int k = 0; k < 3 * n; ++k) v[k] += half * f[k];
        }
    }

    double temperature() const
    {
        double ke = 0.0;
        for (double vi : v) ke += vi * vi;
        return ke / (3.0 * n - 3.0);
    }
    double etotalPerAtom() const
    {
        double ke = 0.0;
        for (double vi : v) ke += 0.5 * vi * vi;
        return (ke + epot) / n;
    }

private:
    void nearest(double &d) const
    {
        if (d > 0.5 * L) d -= L;
        else if (d < -0.5 * L) d += L;
    }

    void build()
    {
        for (double &xi : x) xi -= L * std::floor(xi / L);
        const int m = std::max(3, (int)(L / rlist));
        const double cell = L / m;
        head.assign((size_t)m * m * m, -1);
        next.assign(n, -1);
        auto cellOf = [&](int i, int c[3]) {
            for (int d = 0; d < 3; ++d) c[d] = std::min(m - 1, (int)(x[3 * i + d] / cell));
        };
        for (int i = 0; i < n; ++i) {
            int c[3];
            cellOf(i, c);
            const int k = (c[2] * m + c[1]) * m + c[0];
            next[i] = head[k];
            head[k] = i;
        }
        start.assign(n + 1, 0);
        list.clear();
        const double rl2 = rlist * rlist;
        for (int i = 0; i < n; ++i) {
            int c[3];
            cellOf(i, c);
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int k = (((c[2] + dz + m) % m) * m + (c[1] + dy + m) % m) * m + (c[0] + dx + m) % m;
                        for (int j = head[k]; j >= 0; j = next[j]) {
                            if (j <= i) continue;
                            double d0 = x[3 * i] - x[3 * j], d1 = x[3 * i + 1] - x[3 * j + 1], d2 = x[3 * i + 2] - x[3 * j + 2];
                            nearest(d0), nearest(d1), nearest(d2);
                            if (d0 * d0 + d1 * d1 + d2 * d2 < rl2) list.push_back(j);
                        }
                    }
            start[i + 1] = (int)list.size();
        }
    }

    void force(bool energy)
    {
        if (energy) forceLoop<true>();
        else forceLoop<false>();
    }

    template <bool ENERGY> void forceLoop()
    {
        std::fill(f.begin(), f.end(), 0.0);
        double e = 0.0, w = 0.0;
        const double rc2 = rcut * rcut;
        for (int i = 0; i < n; ++i) {
            const double xi = x[3 * i], yi = x[3 * i + 1], zi = x[3 * i + 2];
            double fxi = 0.0, fyi = 0.0, fzi = 0.0;
            for (int jj = start[i]; jj < start[i + 1]; ++jj) {
                const int j = list[jj];
                double dx = xi - x[3 * j], dy = yi - x[3 * j + 1], dz = zi - x[3 * j + 2];
                nearest(dx), nearest(dy), nearest(dz);
                const double r2 = dx * dx + dy * dy + dz * dz;
                if (r2 >= rc2) continue;
                const double r2i = 1.0 / r2, r6i = r2i * r2i * r2i;
                const double ff = 48.0 * r2i * r6i * (r6i - 0.5);
                fxi += ff * dx;
                fyi += ff * dy;
                fzi += ff * dz;
                f[3 * j] -= ff * dx;
                f[3 * j + 1] -= ff * dy;
                f[3 * j + 2] -= ff * dz;
                if (ENERGY) {
                    e += 4.0 * r6i * (r6i - 1.0);
                    w += ff * r2;
                }
            }
            f[3 * i] += fxi;
            f[3 * i + 1] += fyi;
            f[3 * i + 2] += fzi;
        }
        if (ENERGY) {
            epot = e;
            virial = w;
        }
    }

    std::vector<double> x, v, f;
    double L;
    int n = 0;
    const double rcut = 2.5, rlist = 2.8;
    std::vector<int> head, next, start, list;
    double epot = 0.0, virial = 0.0;
};

// The textbook melt from the engine's starting point of the same melt.
MeltResult textbookMelt(int cells, int energyEvery = 1)
{
    MeltResult r;
    const char *argv[] = {"bench", "-log", "none"};
    std::vector<double> x, v;
    double box = 0.0;
    {
        Quiet quiet;
        void *h = varnok_open_no_mpi(3, const_cast<char **>(argv), nullptr);
        if (!h) return r;
        varnok_commands_string(h, (melt(cells) + "run 0 post no\ncompute bench_xv all property/atom x y z vx vy vz\n").c_str());
        auto rows = static_cast<double **>(varnok_extract_compute(h, "bench_xv", 1, 2));
        auto *count = static_cast<int *>(varnok_extract_compute(h, "bench_xv", 1, 4));
        for (int i = 0; rows && count && i < *count; ++i) {
            x.insert(x.end(), rows[i], rows[i] + 3);
            v.insert(v.end(), rows[i] + 3, rows[i] + 6);
        }
        box = equal(h, "lx");
        varnok_close(h);
    }
    if (x.empty()) return r;
    Textbook t(x, v, box);
    const double t0 = now(), c0 = cpuSeconds();
    t.run(STEPS, 0.005, 20, energyEvery);
    const double secs = now() - t0, cpu = cpuSeconds() - c0;
    r.natoms = (long)(x.size() / 3);
    r.cpuRate = r.natoms * (double)STEPS / cpu;
    r.wallRate = r.natoms * (double)STEPS / secs;
    r.cpu = cpu, r.wall = secs;
    r.temp = t.temperature();
    r.etotal = t.etotalPerAtom();
    return r;
}

// The runs of one side in a round: the work done and the seconds it took.
struct Tally {
    double work = 0.0, cpu = 0.0, wall = 0.0; // atom-steps, seconds
    int runs = 0;
    MeltResult last;
    bool add(const MeltResult &r)
    {
        last = r;
        if (r.cpuRate <= 0.0) return false;
        work += r.cpuRate * r.cpu;
        cpu += r.cpu;
        wall += r.wall;
        ++runs;
        return true;
    }
    double cpuRate() const { return cpu > 0.0 ? work / cpu : 0.0; }
    double wallRate() const { return wall > 0.0 ? work / wall : 0.0; }
};

// CPU seconds each side spends in a round of the per-core comparison.
const double SIDE_SECONDS = 3.0;

// "lowest-highest" of a few figures
std::string range(const std::vector<double> &v)
{
    if (v.empty()) return "-";
    char buf[64];
    snprintf(buf, sizeof buf, "%.2f-%.2f", *std::min_element(v.begin(), v.end()),
             *std::max_element(v.begin(), v.end()));
    return buf;
}

// Flat discs of one colour, nearer ones in front, into a 600x600 picture written as PPM.
void flatDiscs(const std::vector<double> &xyz, const double *lo, const double *hi, const char *file)
{
    const int n = 600;
    double diag = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) + (hi[2] - lo[2]) * (hi[2] - lo[2]));
    const double scale = n / (1.1 * diag), r = 0.5 * scale;
    const double cx = 0.5 * (lo[0] + hi[0]), cy = 0.5 * (lo[1] + hi[1]);
    std::vector<float> depth((size_t)n * n, -1e30f);
    std::vector<unsigned char> rgb((size_t)n * n * 3, 0);
    const int ri = (int)std::ceil(r);
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const double px = n / 2.0 + (xyz[i] - cx) * scale, py = n / 2.0 - (xyz[i + 1] - cy) * scale;
        const float z = (float)xyz[i + 2];
        for (int y = std::max(0, (int)py - ri); y <= std::min(n - 1, (int)py + ri); ++y)
            for (int x = std::max(0, (int)px - ri); x <= std::min(n - 1, (int)px + ri); ++x) {
                const double dx = x - px, dy = y - py;
                if (dx * dx + dy * dy > r * r) continue;
                const size_t k = (size_t)y * n + x;
                if (z <= depth[k]) continue;
                depth[k] = z;
                rgb[3 * k] = 230, rgb[3 * k + 1] = 40, rgb[3 * k + 2] = 40;
            }
    }
    FILE *fp = fopen(file, "wb");
    if (!fp) return;
    fprintf(fp, "P6\n%d %d\n255\n", n, n);
    fwrite(rgb.data(), 1, rgb.size(), fp);
    fclose(fp);
}

// milliseconds per picture: the engine's and the flat discs'
void pictures(double &engineMs, double &discMs)
{
    engineMs = discMs = 0.0;
    char dir[] = "/tmp/bench_libvarnok.XXXXXX";
    if (!mkdtemp(dir)) return;
    const std::string engineFile = std::string(dir) + "/engine.ppm", discFile = std::string(dir) + "/discs.ppm";
    const char *argv[] = {"bench", "-log", "none"};
    Quiet quiet;
    void *h = varnok_open_no_mpi(3, const_cast<char **>(argv), nullptr);
    if (!h) return;
    varnok_commands_string(h, melt(20).c_str());
    varnok_commands_string(h, "run 0 post no\ncompute bench_xyz all property/atom x y z\n");
    auto rows = static_cast<double **>(varnok_extract_compute(h, "bench_xyz", 1, 2));
    auto *count = static_cast<int *>(varnok_extract_compute(h, "bench_xyz", 1, 4));
    std::vector<double> xyz;
    for (int i = 0; rows && count && i < *count; ++i) xyz.insert(xyz.end(), rows[i], rows[i] + 3);
    double lo[3], hi[3];
    auto *blo = static_cast<double *>(varnok_extract_global(h, "boxlo"));
    auto *bhi = static_cast<double *>(varnok_extract_global(h, "boxhi"));
    for (int d = 0; d < 3; ++d) lo[d] = blo ? blo[d] : 0.0, hi[d] = bhi ? bhi[d] : 1.0;
    const std::string cmd = "write_dump all image '" + engineFile + "' type type size 600 600 view 0 0\n";
    const int shots = 10;
    varnok_commands_string(h, cmd.c_str()); // warm-up
    double t0 = now();
    for (int k = 0; k < shots; ++k) varnok_commands_string(h, cmd.c_str());
    engineMs = (now() - t0) / shots * 1000.0;
    if (varnok_has_error(h)) engineMs = 0.0;
    t0 = now();
    for (int k = 0; k < shots; ++k) flatDiscs(xyz, lo, hi, discFile.c_str());
    discMs = (now() - t0) / shots * 1000.0;
    varnok_close(h);
    unlink(engineFile.c_str());
    unlink(discFile.c_str());
    rmdir(dir);
}

} // namespace

int main(int argc, char **argv)
{
    // "percore", "threads" or "pictures" run one part; no argument runs all
    const std::string only = argc > 1 ? argv[1] : "";
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    bool ok = true;
    if (only.empty() || only == "percore") {
        for (int cells : {10, 20}) {
            // A 4,000-atom run takes well under a second, too short for a figure that
            // holds on a shared machine: each side runs the melt again and again until it
            // has spent SIDE_SECONDS of CPU in a round, the three sides taking turns run by
            // run, and the ratios are the medians of the rounds' ratios.
            std::vector<double> eng, engWall, base, baseWall, lean, ratio, leanRatio;
            Tally e, b, l;
            const std::string before = loadAverage();
            for (int k = 0; k < repeats; ++k) {
                e = b = l = Tally();
                while (e.cpu < SIDE_SECONDS || b.cpu < SIDE_SECONDS || l.cpu < SIDE_SECONDS) {
                    if (e.cpu < SIDE_SECONDS && !e.add(engineMelt(cells))) break;
                    if (b.cpu < SIDE_SECONDS && !b.add(textbookMelt(cells))) break;
                    if (l.cpu < SIDE_SECONDS && !l.add(textbookMelt(cells, 50))) break;
                }
                eng.push_back(e.cpuRate()), engWall.push_back(e.wallRate());
                base.push_back(b.cpuRate()), baseWall.push_back(b.wallRate());
                lean.push_back(l.cpuRate());
                ratio.push_back(b.cpuRate() > 0.0 ? e.cpuRate() / b.cpuRate() : 0.0);
                leanRatio.push_back(l.cpuRate() > 0.0 ? e.cpuRate() / l.cpuRate() : 0.0);
            }
            ok &= e.last.cpuRate > 0.0 && b.last.cpuRate > 0.0;
            const MeltResult &er = e.last, &br = b.last, &lr = l.last;
            printf("LJ melt, %ld atoms, %d steps, one core (median of %d rounds, each side >= %.0f "
                   "CPU s a round in %d+%d+%d runs; %s -> %s):\n",
                   er.natoms, STEPS, repeats, SIDE_SECONDS, e.runs, b.runs, l.runs, before.c_str(),
                   loadAverage().c_str());
            printf("  engine:   %.3g atom-steps per CPU second (%.3g wall clock); final T %.15g, E "
                   "%.15g\n",
                   median(eng), median(engWall), er.temp, er.etotal);
            printf("  textbook: %.3g atom-steps per CPU second (%.3g wall clock); final T %.15g, E "
                   "%.15g\n",
                   median(base), median(baseWall), br.temp, br.etotal);
            printf("  ratio engine / textbook: %.2f (rounds %s; goal >= 1.1)\n", median(ratio),
                   range(ratio).c_str());
            printf(
                "  textbook with energy and virial on thermo steps only: %.3g atom-steps per CPU "
                "second; final T %.15g, E %.15g; ratio engine / it: %.2f (rounds %s)\n",
                median(lean), lr.temp, lr.etotal, median(leanRatio), range(leanRatio).c_str());
            fflush(stdout);
        }
    }
    if (only.empty() || only == "threads") {
        double one = 0.0, oneCpu = 0.0;
        for (int threads : {1, 2, 4, 8}) {
            const std::vector<std::string> extra = {"-suffix", "omp", "-pk", "omp", std::to_string(threads)};
            std::vector<double> rates, cpuRates;
            MeltResult first, last;
            const std::string before = loadAverage();
            for (int k = 0; k < repeats; ++k) {
                MeltResult r = engineMelt(20, extra, 100);
                if (k == 0) first = r;
                last = r;
                rates.push_back(r.wallRate);
                cpuRates.push_back(r.cpuRate);
            }
            const double rate = median(rates), cpuRate = median(cpuRates);
            if (threads == 1) one = rate, oneCpu = cpuRate;
            ok &= rate > 0.0;
            const bool same = first.temp == last.temp && first.etotal == last.etotal;
            // per CPU second: what the threads cost in all, which a loaded machine distorts less
            printf("LJ melt, 32000 atoms, 100 steps, /omp styles on %d thread(s): %.3g atom-steps/s, speed-up %.2f against 1 thread "
                   "(goal >= 3.2 at 4, >= 5.5 at 8 on idle cores); %.3g per CPU second (%.2f of 1 thread's); final E %.17g, "
                   "repeated runs %s (median of %d; %s -> %s)\n",
                   threads, rate, one > 0.0 ? rate / one : 0.0, cpuRate, oneCpu > 0.0 ? cpuRate / oneCpu : 0.0, last.etotal,
                   same ? "bit-identical" : "DIFFER", repeats, before.c_str(), loadAverage().c_str());
            fflush(stdout);
            ok &= same;
        }
    }
    if (only.empty() || only == "pictures") {
        double engineMs = 0.0, discMs = 0.0;
        pictures(engineMs, discMs);
        ok &= engineMs > 0.0;
        printf("picture of 32000 atoms at 600x600, shaded spheres without ssao: %.1f ms (goal < 100 ms; %s)\n", engineMs,
               loadAverage().c_str());
        printf("baseline, flat discs of the same atoms: %.1f ms, ratio %.2f\n", discMs, discMs > 0.0 ? engineMs / discMs : 0.0);
    }
    return ok ? 0 : 1;
}

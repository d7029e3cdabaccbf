// Speed of the bundled engine on the Lennard-Jones melt, in atom-steps per second.
// Baseline: the same melt with half the atoms, measured in the same run.
// Threads: a melt of 32,000 atoms with the /omp styles on 1, 2, 4 and 8
// threads, the speed-up against one thread of the same run.
// Pictures: 32,000 atoms drawn at 600x600 by the engine, against flat discs
// of the same size at the same places drawn here into a depth buffer and
// written as the same kind of file.
#include "tests/support/ljmelt.h"
#include "varnok.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The melt every figure here runs: 0..x, 0..y, 0..z lattice cells.
QByteArray meltSetup(int x, int y, int z)
{
    return vgtest::ljMeltInput({x, y, z, "atomic", "velocity all create 3.0 87287 loop geom",
                                "neighbor 0.3 bin\nneigh_modify every 20 delay 0 check no\nfix 1 all nve\nthermo 50\n"});
}

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + 1e-9 * ts.tv_nsec;
}

// Returns atom-steps per wall-clock second; cpuRate gets them per CPU second,
// which a busy machine distorts less.
double atomStepsPerSecond(int zcells, long &natoms, double &cpuRate)
{
    const char *argv[] = {"bench", "-log", "none"};
    const std::string setup = meltSetup(10, 10, zcells).toStdString();
    // keep the engine's screen output out of the figures
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    void *h = varnok_open_no_mpi(3, const_cast<char **>(argv), nullptr);
    varnok_commands_string(h, setup.c_str());
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuSeconds();
    varnok_commands_string(h, "run 250\n");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = cpuSeconds() - c0;
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    if (!h) return 0.0;
    natoms = (long)varnok_get_thermo(h, "atoms");
    bool failed = varnok_has_error(h);
    varnok_close(h);
    if (failed || secs <= 0.0 || cpu <= 0.0) return 0.0;
    cpuRate = natoms * 250.0 / cpu;
    return natoms * 250.0 / secs;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const QByteArray MELT32K = meltSetup(20, 20, 20);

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

// atom-steps per second of 100 steps of the 32,000-atom melt on the given threads
double threadedMelt(int threads)
{
    std::string n = std::to_string(threads);
    const char *argv[] = {"bench", "-log", "none", "-suffix", "omp", "-pk", "omp", n.c_str()};
    Quiet quiet;
    void *h = varnok_open_no_mpi(8, const_cast<char **>(argv), nullptr);
    if (!h) return 0.0;
    varnok_commands_string(h, MELT32K.constData());
    varnok_commands_string(h, "run 10 post no\n"); // warm-up: lists, pool, caches
    double t0 = now();
    varnok_commands_string(h, "run 100 post no\n");
    double secs = now() - t0;
    double atoms = varnok_get_thermo(h, "atoms");
    bool failed = varnok_has_error(h);
    varnok_close(h);
    return failed || secs <= 0.0 ? 0.0 : atoms * 100.0 / secs;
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
    varnok_commands_string(h, MELT32K.constData());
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

int main()
{
    long n = 0, nh = 0;
    double fullCpu = 0, halfCpu = 0;
    double full = atomStepsPerSecond(10, n, fullCpu);
    double half = atomStepsPerSecond(5, nh, halfCpu);
    printf("LJ melt, %ld atoms, 250 steps: %.3g atom-steps/s wall clock, %.3g per CPU second (goal >= 1e6)\n", n, full, fullCpu);
    printf("baseline, same melt with %ld atoms: %.3g atom-steps/s wall clock, %.3g per CPU second\n", nh, half, halfCpu);
    double one = 0.0;
    bool ok = full > 0.0;
    for (int threads : {1, 2, 4, 8}) {
        double rate = threadedMelt(threads);
        if (threads == 1) one = rate;
        ok &= rate > 0.0;
        printf("LJ melt, 32000 atoms, /omp styles on %d thread(s): %.3g atom-steps/s, speed-up %.2f against 1 thread "
               "(goal >= 3 at 4 threads on 4 free cores)\n",
               threads, rate, one > 0.0 ? rate / one : 0.0);
    }
    double engineMs = 0.0, discMs = 0.0;
    pictures(engineMs, discMs);
    ok &= engineMs > 0.0;
    printf("picture of 32000 atoms at 600x600, shaded spheres without ssao: %.1f ms (goal < 100 ms)\n", engineMs);
    printf("baseline, flat discs of the same atoms: %.1f ms, ratio %.2f\n", discMs, discMs > 0.0 ? engineMs / discMs : 0.0);
    return ok ? 0 : 1;
}

// Speed of the bundled engine on the Lennard-Jones melt, in atom-steps per second.
// Baseline: the same melt with half the atoms, measured in the same run.
#include "varnok.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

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
    std::string setup = "units lj\natom_style atomic\nlattice fcc 0.8442\nregion box block 0 10 0 10 0 " + std::to_string(zcells) +
                        "\ncreate_box 1 box\ncreate_atoms 1 box\nmass 1 1.0\nvelocity all create 3.0 87287 loop geom\n"
                        "pair_style lj/cut 2.5\npair_coeff 1 1 1.0 1.0 2.5\nneighbor 0.3 bin\n"
                        "neigh_modify every 20 delay 0 check no\nfix 1 all nve\nthermo 50\n";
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

} // namespace

int main()
{
    long n = 0, nh = 0;
    double fullCpu = 0, halfCpu = 0;
    double full = atomStepsPerSecond(10, n, fullCpu);
    double half = atomStepsPerSecond(5, nh, halfCpu);
    printf("LJ melt, %ld atoms, 250 steps: %.3g atom-steps/s wall clock, %.3g per CPU second (goal >= 1e6)\n", n, full, fullCpu);
    printf("baseline, same melt with %ld atoms: %.3g atom-steps/s wall clock, %.3g per CPU second\n", nh, half, halfCpu);
    return full > 0.0 ? 0 : 1;
}

// Energy minimisation: Polak-Ribiere conjugate gradients with a backtracking line search that takes a secant step towards
// the minimum along the search direction.
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace vk {

namespace {
constexpr double ALPHA_MAX = 1.0;      // longest step in units of the search direction
constexpr double ALPHA_REDUCE = 0.5;   // backtracking factor
constexpr double BACKTRACK_SLOPE = 0.4; // share of the ideal decrease a step must reach
constexpr double EMACH = 1.0e-8;       // energy differences below this are noise
constexpr double EPS_ENERGY = 1.0e-8;

double dot(const std::vector<double> &a, const std::vector<double> &b)
{
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}
} // namespace

// Only the style name "cg" passes, so minStyle never holds anything else after this command
// succeeds.
void Engine::cmdMinStyle(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal min_style command: expected one style");
    if (a[1] != "cg") VK_FAIL("Unrecognized min_style '" + a[1] + "'");
    minStyle = a[1];
}

// Reads keyword/value pairs starting at a[1], and fails on the first unknown keyword or a keyword
// without a value. A dmax must be positive and finite; cmdMinimize uses it to cap a line-search
// step as min(1, dmax / largest |h| component), so dmax 0.1 with a largest component of 0.5 limits
// alpha to 0.2.
void Engine::cmdMinModify(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal min_modify command");
    for (size_t i = 1; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal min_modify command: missing value of " + a[i]);
        if (a[i] == "dmax") {
            double d = numeric(a[i + 1]);
            if (!(d > 0.0) || !std::isfinite(d)) VK_FAIL("Illegal min_modify dmax " + a[i + 1]);
            minDmax = d;
        } else if (a[i] == "line") {
            if (a[i + 1] != "backtrack" && a[i + 1] != "quadratic") VK_FAIL("Illegal min_modify line " + a[i + 1]);
        } else {
            VK_FAIL("Illegal min_modify keyword " + a[i]);
        }
    }
}

// Energy and forces at the current positions, with the force fixes that
// constrain a minimisation.
double Engine::minEnergy()
{
    // The neighbor list is rebuilt when the atom count changed or any atom has moved more than
    // half the skin since the positions in xhold. The test is written as !(d² <= (skin/2)²) so
    // that a NaN distance also forces a rebuild.
    bool rebuild = xhold.size() != x.size();
    const double trigger = 0.25 * skin * skin;
    for (size_t i = 0; !rebuild && i < x.size(); i += 3) {
        double dx = x[i] - xhold[i], dy = x[i + 1] - xhold[i + 1], dz = x[i + 2] - xhold[i + 2];
        rebuild = !(dx * dx + dy * dy + dz * dz <= trigger);
    }
    if (rebuild) buildNeighbor();
    computeForces(true);
    const size_t n = natoms();
    // Only SetForce and Enforce2d fixes are applied, and they are applied after the forces are
    // computed. SetForce replaces the components flagged in fset with fval, and Enforce2d zeroes
    // the z component. Fixes run in list order, so a later fix overwrites what an earlier one
    // wrote for the same atom and component.
    for (auto &fx : fixes) {
        if (fx->style != FixStyle::SetForce && fx->style != FixStyle::Enforce2d) continue;
        for (size_t i = 0; i < n; ++i)
            if (mask[i] & fx->groupbit)
                for (int d = 0; d < 3; ++d)
                    if (fx->style == FixStyle::Enforce2d ? d == 2 : fx->fset[d])
                        f[3 * i + d] = fx->style == FixStyle::Enforce2d ? 0.0 : fx->fval[d];
    }
    // Every call counts, including the trial and restore evaluations inside a line search;
    // cmdMinimize compares this count against maxeval.
    ++minEvals;
    return evdwl + ecoul + elong + ebond;
}

void Engine::cmdMinimize(const std::vector<std::string> &a)
{
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Minimize command before simulation box is defined");
    if (a.size() != 5) VK_FAIL("Illegal minimize command: expected etol ftol maxiter maxeval");
    const double etol = numeric(a[1]), ftol = numeric(a[2]);
    const long long maxiter = inumeric(a[3]), maxeval = inumeric(a[4]);
    if (!(etol >= 0.0) || !(ftol >= 0.0)) VK_FAIL("Illegal minimize command: tolerances must not be negative");
    if (maxiter < 0 || maxeval < 0 || maxiter > 1000000000LL || maxeval > 1000000000LL)
        VK_FAIL("Illegal minimize command: iteration and evaluation limits must be 0 to 1000000000");

    // Sets the run bookkeeping on construction. Its destructor clears inRun and setupFlag on any
    // exit from cmdMinimize, including an exit by failure after setup began.
    struct MinState {
        Engine &e;
        MinState(Engine &en, long long total) : e(en)
        {
            e.runStepsDone = 0;
            e.runStepsTotal = total;
            e.runStartWall = wallClock();
            e.runStartCpu = e.threadCpu();
            e.setupFlag = 1;
            e.inRun = true;
        }
        ~MinState()
        {
            e.inRun = false;
            e.setupFlag = 0;
        }
    } state(*this, maxiter);
    firstStep = ntimestep;
    lastStep = ntimestep + maxiter;
    runBegin = firstStep;
    runEnd = lastStep;
    thermoStep = ntimestep;
    liveStep = ntimestep;
    out("Setting up " + minStyle + " style minimization ...\n  Unit style    : " + units.name + "\n  Current step  : " +
        std::to_string(ntimestep) + "\n");
    // The neighbor-build count is captured before setup so that the final statistics report only
    // the builds made by this minimisation.
    const long buildsBefore = neighBuilds;
    runSetup();
    minEvals = 0;
    double ecurrent = minEnergy();
    const double einitial = ecurrent;
    double eprevious = ecurrent;
    // The two-norm of the constrained forces at the start, reported next to the final norm in the
    // statistics.
    const double fnormInitial = std::sqrt(dot(f, f));
    thermoHeader();
    thermoRow(ntimestep, maxiter == 0);
    dumpsAtStep(ntimestep, true);
    setupFlag = 0;
    const double t0 = wallClock();

    // g keeps the forces of the previous iteration for the conjugate-gradient beta, and h is the
    // search direction. Both start as the forces, so the first step is steepest descent.
    std::vector<double> g = f, h = f;
    std::string stop = "max iterations";
    long long iter = 0;
    // The squared force norm is compared with ftol², which avoids a square root. When the start
    // already satisfies it, no iteration runs and the reported step count is zero.
    if (ftol > 0.0 && dot(f, f) < ftol * ftol) stop = "force tolerance";
    else
        for (; iter < maxiter; ++iter) {
            if (timeoutCheck(ntimestep + 1)) {
                stop = "timeout";
                break;
            }
            if (minEvals >= maxeval) {
                stop = "max force evaluations";
                break;
            }
            // line search along h from the current positions
            double fh0 = dot(f, h);
            // fh0 is minus the energy's slope along h at alpha 0, so it must be positive for h to
            // point downhill. If it is not, the search restarts along f, where the slope is -|f|².
            if (fh0 <= 0.0) {
                h = f; // not downhill: start again along the forces
                fh0 = dot(f, f);
            }
            // This can only be reached when the forces themselves are all zero, because fh0 is
            // then |f|².
            if (fh0 == 0.0) {
                stop = "forces are zero";
                break;
            }
            double hmax = 0.0;
            for (double c : h) hmax = std::max(hmax, std::fabs(c));
            const double alphaMax = std::min(ALPHA_MAX, minDmax / hmax);
            const double e0 = ecurrent;
            double alphaNow = 0.0;
            // positions follow alpha by increments, so a wrap into the box on a rebuild stays consistent
            auto moveTo = [&](double alpha) {
                const double da = alpha - alphaNow;
                for (size_t i = 0; i < x.size(); ++i) x[i] += da * h[i];
                alphaNow = alpha;
            };
            // alphaPrev 0 and fhPrev fh0 make the first secant run between the start point and the
            // first trial alpha.
            double alpha = alphaMax, alphaPrev = 0.0, fhPrev = fh0;
            bool ok = false;
            for (;;) {
                moveTo(alpha);
                ecurrent = minEnergy();
                const double fh = dot(f, h);
                // the secant step along h to where the force has no component along it
                if (fhPrev - fh > 0.0) {
                    // This is the linear interpolation of the force component along h to zero. For
                    // example, fhPrev 4 at alphaPrev 0 and fh -4 at alpha 1 give a0 = 4/8 = 0.5.
                    // The guard above (fhPrev > fh) keeps the denominator positive.
                    const double a0 = alphaPrev + (alpha - alphaPrev) * fhPrev / (fhPrev - fh);
                    if (a0 > 0.0 && a0 < alphaMax && std::fabs(a0 - alpha) > 1e-12 * alpha) {
                        const double eAlpha = ecurrent, aSaved = alpha;
                        moveTo(a0);
                        double e2 = minEnergy();
                        // near the minimum energies differ by less than their rounding: then
                        // a step that removes most of the force along h counts as progress
                        const bool flat = e2 <= e0 + 1e-14 * (std::fabs(e0) + 1.0) && std::fabs(dot(f, h)) < 0.5 * fh0;
                        // The secant point is kept only if its energy is below the start energy
                        // (or flat) and not above the energy at the trial alpha, allowing a
                        // rounding margin of 1e-14 relative to the energy.
                        if ((e2 < e0 || flat) && e2 <= eAlpha + 1e-14 * (std::fabs(eAlpha) + 1.0)) {
                            ecurrent = e2;
                            ok = true;
                            break;
                        }
                        // A rejected secant point is undone by moving back and evaluating again,
                        // so that f and ecurrent match x for the sufficient-decrease test below.
                        moveTo(aSaved);
                        ecurrent = minEnergy();
                    }
                }
                // A sufficient-decrease test: the energy must drop by at least 0.4·alpha·fh0. For
                // example, alpha 0.5 and fh0 2 require a drop of at least 0.4.
                const double ideal = -BACKTRACK_SLOPE * alpha * fh0;
                if (ecurrent - e0 <= ideal) {
                    ok = true;
                    break;
                }
                alphaPrev = alpha;
                fhPrev = fh;
                alpha *= ALPHA_REDUCE;
                // Backtracking halves alpha until the required decrease would be no more than
                // EMACH, that is 0.4·alpha·fh0 <= 1e-8, or until the evaluation budget is used up.
                if (alpha <= 0.0 || -BACKTRACK_SLOPE * alpha * fh0 >= -EMACH || minEvals >= maxeval) break;
            }
            if (!ok) {
                // On failure the atoms return to the start of this line search and are evaluated
                // again, so the reported energy and forces belong to the final positions.
                moveTo(0.0);
                ecurrent = minEnergy();
                stop = minEvals >= maxeval ? "max force evaluations" : "linesearch alpha is zero";
                break;
            }
            ++ntimestep;
            liveStep = ntimestep;
            runStepsDone = ntimestep - firstStep;
            // The energy before this step, reported as the next-to-last energy.
            eprevious = e0;
            const bool last = iter + 1 == maxiter;
            // The last iteration skips its row here because a final row is printed after the loop.
            if (thermoEvery > 0 && ntimestep % thermoEvery == 0 && !last) thermoRow(ntimestep, false);
            dumpsAtStep(ntimestep, false);
            // Relative test: |Δe| < etol × the mean of the two energy magnitudes. EPS_ENERGY keeps
            // the bound positive when both energies are zero. iter is incremented so that the
            // count includes this iteration.
            if (std::fabs(ecurrent - e0) < etol * 0.5 * (std::fabs(ecurrent) + std::fabs(e0) + EPS_ENERGY)) {
                ++iter;
                stop = "energy tolerance";
                break;
            }
            const double ff = dot(f, f);
            if (ftol > 0.0 && ff < ftol * ftol) {
                ++iter;
                stop = "force tolerance";
                break;
            }
            const double gg = dot(g, g);
            double beta = 0.0;
            // Polak-Ribiere beta = (f·f − f·g) / g·g, clamped at zero. A negative value therefore
            // resets the direction to the plain forces.
            if (gg > 0.0) beta = std::max(0.0, (ff - dot(f, g)) / gg);
            // restart along the forces every so often, as the directions lose conjugacy
            if ((iter + 1) % std::max<size_t>(1, std::min<size_t>(x.size(), 1000)) == 0) beta = 0.0;
            g = f;
            for (size_t i = 0; i < h.size(); ++i) h[i] = g[i] + beta * h[i];
        }
    const double elapsed = wallClock() - t0;
    lastStep = ntimestep;
    // With maxiter 0 and no step taken, the row printed at setup was already the final one.
    if (ntimestep != firstStep || maxiter != 0) thermoRow(ntimestep, true);
    thermoFooter();
    totalTime += elapsed;
    char buf[512];
    // Steps and iterations are both ntimestep − firstStep, because each accepted line search
    // advances ntimestep by one.
    snprintf(buf, sizeof buf,
             "Loop time of %g on 1 procs for %lld steps with %zu atoms\n\n"
             "Minimization stats:\n  Stopping criterion = %s\n  Energy initial, next-to-last, final = \n"
             "    %18.15g %18.15g %18.15g\n  Iterations, force evaluations = %lld %lld\n"
             "  Force two-norm initial, final = %g %g\n  Neighbor list builds = %ld\n\n",
             elapsed, (long long)(ntimestep - firstStep), natoms(), stop.c_str(), einitial, eprevious, ecurrent,
             (long long)(ntimestep - firstStep), (long long)minEvals, fnormInitial, std::sqrt(dot(f, f)),
             neighBuilds - buildsBefore);
    out(buf);
}

} // namespace vk

// The output fixes: ave/time (time-averaged global values, scalar or vector mode,
// written as whitespace or YAML files) and print (a text with variables, written
// every N steps). Both run after every step and at the set-up of a run.
#include "engine.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <regex>

namespace vk {

class FixOutput {
public:
    virtual ~FixOutput() = default;
    virtual void atStep(Engine &e, int64_t step) = 0;
    // whether atStep would produce output or a sample at this step
    virtual bool dueAt(int64_t step) const = 0;
};

void FixOutputDeleter::operator()(FixOutput *p) const { delete p; }

namespace {

FILE *openOutput(const std::string &path, const char *mode, const std::string &what)
{
    FILE *fp = fopen(path.c_str(), mode);
    if (!fp) VK_FAIL("Cannot open " + what + " file " + path + ": " + strerror(errno));
    return fp;
}

int positive(const std::string &s, const char *what)
{
    long long v = inumeric(s);
    if (v <= 0 || v > 2000000000) VK_FAIL(std::string("Illegal ") + what + " value " + s + ": must be a positive integer");
    return (int)v;
}

// A printf format for one value: one floating-point conversion, any other text
// around it, no other conversion (a '%' that is not one is refused).
bool validValueFormat(const std::string &f)
{
    static const std::regex re("^([^%]|%%)*%[-+ 0#]{0,4}[0-9]{0,3}(\\.[0-9]{1,3})?[fgeFGE]([^%]|%%)*$");
    return f.size() < 64 && std::regex_match(f, re);
}

std::string formatValue(const std::string &fmt, double v)
{
    char buf[256];
    snprintf(buf, sizeof buf, fmt.c_str(), v);
    return buf;
}

// ---- fix print

class Print : public FixOutput {
public:
    Print(Engine &, const Fix &fx)
    {
        const auto &p = fx.args;
        if (p.size() < 2) VK_FAIL("Illegal fix print command: expected N and a text");
        every_ = positive(p[0], "fix print N");
        text_ = p[1];
        std::string title = "# Fix print output for fix " + fx.id;
        std::string file;
        bool append = false, haveTitle = false;
        for (size_t i = 2; i < p.size(); i += 2) {
            if (i + 1 >= p.size()) VK_FAIL("Illegal fix print command: missing value of " + p[i]);
            if (p[i] == "file" || p[i] == "append") {
                file = p[i + 1];
                append = p[i] == "append";
            } else if (p[i] == "screen") {
                screen_ = yesno(p[i + 1], "fix print");
            } else if (p[i] == "title") {
                title = p[i + 1];
                haveTitle = true;
            } else {
                VK_FAIL("Illegal fix print keyword " + p[i]);
            }
        }
        if (file.empty()) return;
        fp_ = openOutput(file, append ? "a" : "w", "fix print");
        // an appended file gets a title only when one was asked for
        if (!append || haveTitle) {
            fprintf(fp_, "%s\n", title.c_str());
            fflush(fp_);
        }
    }
    ~Print() override
    {
        if (fp_) fclose(fp_);
    }
    bool dueAt(int64_t step) const override { return step % every_ == 0 && step != last_; }

    void atStep(Engine &e, int64_t step) override
    {
        // the step that ended one run is the set-up step of the next: print it once
        if (step % every_ != 0 || step == last_) return;
        last_ = step;
        std::string t = e.substitute(text_, true);
        if (screen_) e.out(t + "\n");
        if (fp_) {
            fprintf(fp_, "%s\n", t.c_str());
            fflush(fp_);
        }
    }

private:
    int every_ = 1;
    std::string text_;
    bool screen_ = true;
    FILE *fp_ = nullptr;
    int64_t last_ = -1;
};

// ---- fix ave/time

struct AveInput {
    char kind = 'c'; // c compute, f fix, v variable
    std::string name; // as given: c_ID, c_ID[2], f_ID, v_name
    std::string id;
    int index = 0; // 1-based element of a global vector, 0 for the whole value
    bool off = false;
};

size_t computeVectorLength(const Compute &c)
{
    if (c.style == ComputeStyle::Temp || c.style == ComputeStyle::Pressure) return 6;
    if (c.style == ComputeStyle::Reduce && c.args.size() > 2) return c.args.size() - 1;
    return 0;
}

bool computeHasScalar(const Compute &c)
{
    return c.style == ComputeStyle::Temp || c.style == ComputeStyle::Pe || c.style == ComputeStyle::Ke || c.style == ComputeStyle::Pressure ||
           (c.style == ComputeStyle::Reduce && c.args.size() == 2);
}

class AveTime : public FixOutput {
public:
    AveTime(Engine &e, const Fix &fx)
    {
        const auto &p = fx.args;
        if (p.size() < 4) VK_FAIL("Illegal fix ave/time command: expected Nevery Nrepeat Nfreq and values");
        nevery_ = positive(p[0], "fix ave/time Nevery");
        nrepeat_ = positive(p[1], "fix ave/time Nrepeat");
        nfreq_ = positive(p[2], "fix ave/time Nfreq");
        if (nfreq_ % nevery_ != 0 || (int64_t)(nrepeat_ - 1) * nevery_ >= nfreq_)
            VK_FAIL("Illegal fix ave/time command: Nfreq must be a multiple of Nevery and larger than (Nrepeat-1)*Nevery");
        size_t i = 3;
        for (; i < p.size(); ++i) {
            const std::string &a = p[i];
            if (!(startsWith(a, "c_") || startsWith(a, "f_") || startsWith(a, "v_"))) break;
            AveInput in;
            in.kind = a[0];
            in.name = a;
            in.id = a.substr(2);
            size_t br = in.id.find('[');
            if (br != std::string::npos) {
                if (in.id.back() != ']') VK_FAIL("Illegal fix ave/time value " + a);
                in.index = (int)inumeric(in.id.substr(br + 1, in.id.size() - br - 2));
                if (in.index < 1) VK_FAIL("Illegal fix ave/time value " + a);
                in.id.erase(br);
            }
            inputs_.push_back(in);
        }
        if (inputs_.empty()) VK_FAIL("Illegal fix ave/time command: no values");
        std::string file, title[3];
        bool haveTitle[3] = {false, false, false};
        for (; i < p.size(); i += 2) {
            const std::string &k = p[i];
            if (i + 1 >= p.size()) VK_FAIL("Illegal fix ave/time command: missing value of " + k);
            const std::string &v = p[i + 1];
            if (k == "file") {
                file = v;
            } else if (k == "mode") {
                if (v != "scalar" && v != "vector") VK_FAIL("Illegal fix ave/time mode " + v);
                vector_ = v == "vector";
            } else if (k == "ave") {
                if (v == "one") ave_ = One;
                else if (v == "running") ave_ = Running;
                else if (v == "window") {
                    if (i + 2 >= p.size()) VK_FAIL("Illegal fix ave/time command: missing window size");
                    ave_ = Window;
                    window_ = positive(p[i + 2], "fix ave/time window");
                    ++i;
                } else VK_FAIL("Illegal fix ave/time ave " + v);
            } else if (k == "off") {
                long long m = inumeric(v);
                if (m < 1 || m > (long long)inputs_.size()) VK_FAIL("Invalid fix ave/time off column " + v);
                inputs_[m - 1].off = true;
            } else if (k == "title1" || k == "title2" || k == "title3") {
                int t = k.back() - '1';
                title[t] = v;
                haveTitle[t] = true;
            } else if (k == "format") {
                if (!validValueFormat(v)) VK_FAIL("Illegal fix ave/time format '" + v + "': one floating-point conversion expected");
                format_ = v;
            } else {
                VK_FAIL("Illegal fix ave/time keyword " + k);
            }
        }
        checkInputs(e);

        std::string names;
        for (auto &in : inputs_) names += " " + in.name;
        if (!haveTitle[0]) title[0] = "# Time-averaged data for fix " + fx.id;
        if (!haveTitle[1]) title[1] = vector_ ? "# TimeStep Number-of-rows" : "# TimeStep" + names;
        if (!haveTitle[2]) title[2] = "# Row" + names;
        if (!file.empty()) {
            fp_ = openOutput(file, "w", "fix ave/time");
            yaml_ = endsWith(file, ".yaml") || endsWith(file, ".yml");
            fprintf(fp_, "%s\n%s\n", title[0].c_str(), title[1].c_str());
            if (vector_) fprintf(fp_, "%s\n", title[2].c_str());
            if (yaml_) {
                std::string keys = vector_ ? "" : "'TimeStep'";
                for (auto &in : inputs_) keys += (keys.empty() ? "'" : ", '") + in.name + "'";
                fprintf(fp_, "---\nkeywords: [%s]\ndata:\n", keys.c_str());
            }
            fflush(fp_);
        }
        nvalid_ = nextValid(e.ntimestep);
    }

    ~AveTime() override
    {
        if (!fp_) return;
        if (yaml_) fprintf(fp_, "...\n");
        fclose(fp_);
    }

    bool dueAt(int64_t step) const override { return nvalid_ < step ? nextValid(step) == step : step == nvalid_; }

    void atStep(Engine &e, int64_t step) override
    {
        if (nvalid_ < step) {
            // a run that ended within a sampling window, or a changed step counter
            irepeat_ = 0;
            nvalid_ = nextValid(step);
        }
        if (step != nvalid_) return;
        std::vector<double> now = sample(e);
        if (irepeat_ == 0) sum_.assign(now.size(), 0.0);
        const size_t nv = inputs_.size();
        for (size_t k = 0; k < now.size(); ++k) {
            if (inputs_[k % nv].off) sum_[k] = now[k];
            else sum_[k] += now[k];
        }
        if (++irepeat_ < nrepeat_) {
            nvalid_ += nevery_;
            return;
        }
        std::vector<double> avg = sum_;
        for (size_t k = 0; k < avg.size(); ++k)
            if (!inputs_[k % nv].off) avg[k] /= nrepeat_;
        irepeat_ = 0;
        nvalid_ = step + nfreq_ - (int64_t)(nrepeat_ - 1) * nevery_;
        write(step, combine(avg));
    }

private:
    enum Ave { One, Running, Window };

    int64_t nextValid(int64_t now) const
    {
        int64_t n = (now / nfreq_) * nfreq_ + nfreq_;
        if (n - nfreq_ == now && nrepeat_ == 1) n = now;
        else n -= (int64_t)(nrepeat_ - 1) * nevery_;
        if (n < now) n += nfreq_;
        return n;
    }

    void checkInputs(Engine &e)
    {
        rows_ = 1;
        bool first = true;
        for (auto &in : inputs_) {
            size_t len = 0;
            if (in.kind == 'c') {
                Compute *c = e.findCompute(in.id);
                if (!c) VK_FAIL("Compute ID " + in.id + " for fix ave/time does not exist");
                const size_t vlen = computeVectorLength(*c);
                if (vector_) {
                    if (in.index) VK_FAIL("Fix ave/time compute " + in.name + " does not calculate a global array");
                    if (!vlen) VK_FAIL("Fix ave/time compute " + in.id + " does not calculate a global vector");
                    len = vlen;
                } else if (in.index) {
                    if ((size_t)in.index > vlen) VK_FAIL("Fix ave/time compute " + in.name + " vector is accessed out-of-range");
                } else if (!computeHasScalar(*c)) {
                    VK_FAIL("Fix ave/time compute " + in.id + " does not calculate a global scalar");
                }
            } else if (in.kind == 'f') {
                Fix *f = e.findFix(in.id);
                if (!f) VK_FAIL("Fix ID " + in.id + " for fix ave/time does not exist");
                if (vector_ || in.index || (f->style != FixStyle::Nvt && f->style != FixStyle::Langevin))
                    VK_FAIL("Fix ave/time fix " + in.name + " does not calculate a global " + (vector_ ? "vector" : "scalar"));
            } else {
                Variable *v = e.findVariable(in.id);
                if (!v) VK_FAIL("Variable name " + in.id + " for fix ave/time does not exist");
                if (vector_ || in.index || v->style != VarStyle::Equal)
                    VK_FAIL("Fix ave/time variable " + in.name + " is not equal-style variable");
            }
            if (vector_) {
                if (!first && len != rows_) VK_FAIL("Fix ave/time vectors are not all the same length");
                rows_ = len;
                first = false;
            }
        }
    }

    // Scalar mode: one value per input. Vector mode: rows_ x inputs, row by row.
    std::vector<double> sample(Engine &e)
    {
        const size_t nv = inputs_.size();
        std::vector<double> out(rows_ * nv, 0.0);
        for (size_t j = 0; j < nv; ++j) {
            const AveInput &in = inputs_[j];
            if (in.kind == 'v') {
                out[j] = e.variableValue(in.id);
                continue;
            }
            if (in.kind == 'f') {
                Fix *f = e.findFix(in.id);
                if (!f) VK_FAIL("Fix ID " + in.id + " for fix ave/time does not exist");
                out[j] = f->scalar;
                continue;
            }
            Compute *c = e.findCompute(in.id);
            if (!c) VK_FAIL("Compute ID " + in.id + " for fix ave/time does not exist");
            e.evalCompute(*c);
            if (vector_) {
                for (size_t r = 0; r < rows_; ++r) out[r * nv + j] = r < c->vector.size() ? c->vector[r] : 0.0;
            } else if (in.index) {
                if ((size_t)in.index > c->vector.size()) VK_FAIL("Fix ave/time compute " + in.name + " vector is accessed out-of-range");
                out[j] = c->vector[in.index - 1];
            } else {
                out[j] = c->scalar;
            }
        }
        return out;
    }

    // Applies ave running or window to the average of this output.
    std::vector<double> combine(const std::vector<double> &avg)
    {
        if (ave_ == One) return avg;
        const size_t nv = inputs_.size();
        if (ave_ == Running) {
            if (total_.size() != avg.size()) total_.assign(avg.size(), 0.0);
            for (size_t k = 0; k < avg.size(); ++k) total_[k] += avg[k];
            ++records_;
        } else {
            history_.push_back(avg);
            if ((int)history_.size() > window_) history_.pop_front();
            total_.assign(avg.size(), 0.0);
            for (auto &h : history_)
                for (size_t k = 0; k < avg.size() && k < h.size(); ++k) total_[k] += h[k];
            records_ = (long)history_.size();
        }
        std::vector<double> out(avg.size());
        for (size_t k = 0; k < avg.size(); ++k) out[k] = inputs_[k % nv].off ? avg[k] : total_[k] / records_;
        return out;
    }

    void write(int64_t step, const std::vector<double> &v)
    {
        if (!fp_) return;
        const size_t nv = inputs_.size();
        std::string s;
        if (!vector_) {
            s = yaml_ ? "  - [" + std::to_string(step) : std::to_string(step);
            for (size_t j = 0; j < nv; ++j) s += (yaml_ ? "," : "") + formatValue(format_, v[j]);
            s += yaml_ ? "]\n" : "\n";
        } else {
            s = yaml_ ? "  " + std::to_string(step) + ":\n" : std::to_string(step) + " " + std::to_string(rows_) + "\n";
            for (size_t r = 0; r < rows_; ++r) {
                s += yaml_ ? "  - [" : std::to_string(r + 1);
                for (size_t j = 0; j < nv; ++j) s += (yaml_ && j ? "," : "") + formatValue(format_, v[r * nv + j]);
                s += yaml_ ? "]\n" : "\n";
            }
        }
        fputs(s.c_str(), fp_);
        fflush(fp_);
    }

    int nevery_ = 1, nrepeat_ = 1, nfreq_ = 1;
    std::vector<AveInput> inputs_;
    bool vector_ = false;
    size_t rows_ = 1;
    Ave ave_ = One;
    int window_ = 0;
    std::string format_ = " %g";
    FILE *fp_ = nullptr;
    bool yaml_ = false;
    int64_t nvalid_ = 0;
    int irepeat_ = 0;
    std::vector<double> sum_, total_;
    std::deque<std::vector<double>> history_;
    long records_ = 0;
};

} // namespace

void Engine::createFixOutput(Fix &fx)
{
    if (endsWith(fx.styleName, "print")) {
        fx.style = FixStyle::Print;
        fx.output.reset(new Print(*this, fx));
    } else {
        fx.style = FixStyle::AveTime;
        fx.output.reset(new AveTime(*this, fx));
    }
}

bool Engine::fixOutputDue(int64_t step) const
{
    for (auto &fx : fixes)
        if (fx->output && fx->output->dueAt(step)) return true;
    return false;
}

void Engine::fixOutputsAtStep(int64_t step)
{
    for (auto &fx : fixes)
        if (fx->output) fx->output->atStep(*this, step);
}

} // namespace vk

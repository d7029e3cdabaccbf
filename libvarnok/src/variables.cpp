// Variables and the formula evaluator of equal- and atom-style variables.
#include "engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vk {

namespace {

// Limit on nested evalEqual and evalAtom calls, reached when variables refer to one another in a
// chain or a loop.
constexpr int MAX_EVAL_DEPTH = 100;

const char *styleName(VarStyle s)
{
    switch (s) {
    case VarStyle::Index: return "index";
    case VarStyle::Loop: return "loop";
    case VarStyle::Equal: return "equal";
    case VarStyle::String: return "string";
    case VarStyle::Atom: return "atom";
    case VarStyle::Getenv: return "getenv";
    }
    // Fallback for a value outside the listed enumerators.
    return "?";
}

struct Node {
    enum Kind { Num, Bin, Unary, Func, Group, Ident, VarRef, ComputeRef, FixRef } kind = Num;
    double value = 0.0;
    std::string op;   // operator or function/identifier name
    std::string name; // referenced id
    int index = 0;    // 1-based vector index, 0 for none
    std::vector<std::unique_ptr<Node>> kids;
    std::vector<std::string> words; // raw arguments of group functions
    // Height of the subtree rooted here; a leaf has height 1.
    int depth = 1;
};

// A chain such as 1+1+...+1 is built in a loop and keeps the parser shallow, but the tree grows
// one level per operator; this cap bounds the recursion of Evaluator::eval.
constexpr int MAX_TREE_DEPTH = 1000;

// Recursive descent, from lowest to highest precedence: ||, &&, == and !=, comparisons, + and -,
// *, / and %, unary - and !, then ^. Binary levels are left-associative; ^ is right-associative
// and binds tighter than unary minus, so -2^2 is -4 and 2^3^2 is 512.
class Parser {
public:
    Parser(const std::string &s) : s_(s) {}
    // The whole text must be consumed, so trailing input such as "1 2" is a syntax error.
    std::unique_ptr<Node> parse()
    {
        auto n = parseOr();
        skip();
        if (p_ < s_.size()) VK_FAIL("Invalid syntax in variable formula '" + s_ + "'");
        return n;
    }

private:
    // Only a reference is held, so the formula string must outlive the parser.
    const std::string &s_;
    size_t p_ = 0;
    // Counts the active parseOr and parseUnary frames; parentheses and chains of unary operators
    // both pass through them, so the limit of 200 bounds the parser's recursion.
    int depth_ = 0;

    void skip()
    {
        while (p_ < s_.size() && isspace((unsigned char)s_[p_])) ++p_;
    }
    // Skips whitespace, then consumes the literal token only when it matches; on a mismatch the
    // position stays at the token.
    bool take(const char *t)
    {
        skip();
        size_t n = strlen(t);
        if (s_.compare(p_, n, t) == 0) {
            p_ += n;
            return true;
        }
        return false;
    }
    std::unique_ptr<Node> bin(const std::string &op, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = Node::Bin;
        n->op = op;
        n->depth = std::max(a->depth, b->depth) + 1;
        if (n->depth > MAX_TREE_DEPTH) VK_FAIL("Variable formula is too complex");
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return n;
    }
    std::unique_ptr<Node> parseOr()
    {
        if (++depth_ > 200) VK_FAIL("Variable formula nested too deeply");
        auto a = parseAnd();
        while (take("||")) a = bin("||", std::move(a), parseAnd());
        --depth_;
        return a;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto a = parseEq();
        while (take("&&")) a = bin("&&", std::move(a), parseEq());
        return a;
    }
    std::unique_ptr<Node> parseEq()
    {
        auto a = parseRel();
        while (true) {
            if (take("==")) a = bin("==", std::move(a), parseRel());
            else if (take("!=")) a = bin("!=", std::move(a), parseRel());
            else return a;
        }
    }
    std::unique_ptr<Node> parseRel()
    {
        auto a = parseAdd();
        while (true) {
            // Two-character operators are tried before their one-character prefixes, otherwise
            // "<=" would be read as "<" followed by a stray "=".
            if (take("<=")) a = bin("<=", std::move(a), parseAdd());
            else if (take(">=")) a = bin(">=", std::move(a), parseAdd());
            else if (take("<")) a = bin("<", std::move(a), parseAdd());
            else if (take(">")) a = bin(">", std::move(a), parseAdd());
            else return a;
        }
    }
    std::unique_ptr<Node> parseAdd()
    {
        auto a = parseMul();
        while (true) {
            if (take("+")) a = bin("+", std::move(a), parseMul());
            else if (take("-")) a = bin("-", std::move(a), parseMul());
            else return a;
        }
    }
    std::unique_ptr<Node> parseMul()
    {
        auto a = parseUnary();
        while (true) {
            if (take("*")) a = bin("*", std::move(a), parseUnary());
            else if (take("/")) a = bin("/", std::move(a), parseUnary());
            else if (take("%")) a = bin("%", std::move(a), parseUnary());
            else return a;
        }
    }
    std::unique_ptr<Node> parseUnary()
    {
        if (++depth_ > 200) VK_FAIL("Variable formula nested too deeply");
        std::unique_ptr<Node> r;
        skip();
        // A '!' that starts "!=" is not taken as logical not; it falls through to parsePrimary,
        // which reports a syntax error.
        if (p_ < s_.size() && (s_[p_] == '-' || (s_[p_] == '!' && s_.compare(p_, 2, "!=") != 0))) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->op = std::string(1, s_[p_++]);
            n->kids.push_back(parseUnary());
            n->depth = n->kids[0]->depth + 1;
            if (n->depth > MAX_TREE_DEPTH) VK_FAIL("Variable formula is too complex");
            r = std::move(n);
        } else {
            auto base = parsePrimary();
            // The exponent is parsed by parseUnary, so it may itself be negated or be another
            // power, as in 2^-1 = 0.5.
            if (take("^")) r = bin("^", std::move(base), parseUnary());
            else r = std::move(base);
        }
        --depth_;
        return r;
    }
    std::string ident()
    {
        skip();
        size_t b = p_;
        while (p_ < s_.size() && (isalnum((unsigned char)s_[p_]) || s_[p_] == '_')) ++p_;
        return s_.substr(b, p_ - b);
    }
    std::unique_ptr<Node> parsePrimary()
    {
        skip();
        if (p_ >= s_.size()) VK_FAIL("Invalid syntax in variable formula '" + s_ + "': unexpected end");
        char c = s_[p_];
        if (c == '(') {
            ++p_;
            auto n = parseOr();
            if (!take(")")) VK_FAIL("Invalid syntax in variable formula '" + s_ + "': missing ')'");
            return n;
        }
        // strtod reads the longest number, including an exponent, so "2.5e3*x" consumes "2.5e3"
        // and leaves "*x".
        if (isdigit((unsigned char)c) || c == '.') {
            const char *b = s_.c_str() + p_;
            char *e = nullptr;
            double v = strtod(b, &e);
            if (e == b) VK_FAIL("Invalid number in variable formula '" + s_ + "'");
            p_ += e - b;
            auto n = std::make_unique<Node>();
            n->value = v;
            return n;
        }
        if (!(isalpha((unsigned char)c) || c == '_')) VK_FAIL("Invalid syntax in variable formula '" + s_ + "'");
        std::string id = ident();
        auto n = std::make_unique<Node>();
        // The prefixes v_, c_ and f_ mark references to a variable, compute or fix; a bare "v_" is
        // too short and stays a plain identifier.
        if (id.size() > 2 && (id.compare(0, 2, "v_") == 0 || id.compare(0, 2, "c_") == 0 || id.compare(0, 2, "f_") == 0)) {
            n->kind = id[0] == 'v' ? Node::VarRef : id[0] == 'c' ? Node::ComputeRef : Node::FixRef;
            n->name = id.substr(2);
            // An optional [N] after a reference selects a 1-based element or column; N must be
            // digits and at least 1.
            if (take("[")) {
                skip();
                size_t b = p_;
                while (p_ < s_.size() && isdigit((unsigned char)s_[p_])) ++p_;
                if (b == p_ || !take("]")) VK_FAIL("Invalid index in variable formula '" + s_ + "'");
                n->index = atoi(s_.substr(b, p_ - b - 1).c_str());
                if (n->index < 1) VK_FAIL("Invalid index in variable formula '" + s_ + "'");
            }
            return n;
        }
        skip();
        if (p_ < s_.size() && s_[p_] == '(') {
            // Group functions take raw words, not expressions: the text up to the first ')' is
            // split at commas with whitespace removed, so "xcm(all, x)" gives {"all","x"}.
            static const char *groupFuncs[] = {"count", "mass", "charge", "xcm", "vcm", "fcm", "bound", "is_defined", nullptr};
            for (int k = 0; groupFuncs[k]; ++k)
                if (id == groupFuncs[k]) {
                    ++p_;
                    size_t close = s_.find(')', p_);
                    if (close == std::string::npos) VK_FAIL("Invalid syntax in variable formula '" + s_ + "': missing ')'");
                    std::string inner = s_.substr(p_, close - p_);
                    p_ = close + 1;
                    n->kind = Node::Group;
                    n->op = id;
                    std::string cur;
                    for (char ch : inner) {
                        if (ch == ',') { n->words.push_back(cur); cur.clear(); }
                        else if (!isspace((unsigned char)ch)) cur += ch;
                    }
                    n->words.push_back(cur);
                    return n;
                }
            // Any other call takes comma-separated full subexpressions; "f()" gives no arguments,
            // and the argument count is checked only at evaluation.
            ++p_;
            n->kind = Node::Func;
            n->op = id;
            if (!take(")")) {
                do n->kids.push_back(parseOr());
                while (take(","));
                if (!take(")")) VK_FAIL("Invalid syntax in variable formula '" + s_ + "': missing ')'");
            }
            return n;
        }
        // A bare name is resolved at evaluation as a constant, an atom value or a thermo keyword.
        n->kind = Node::Ident;
        n->op = id;
        return n;
    }
};

// Walks a parsed tree for one atom index; equal style passes -1, which makes every per-atom value
// an error.
struct Evaluator {
    Engine &e;
    int atom; // -1 for equal style
    double eval(const Node &n);

private:
    double binary(const Node &n);
    double function(const Node &n);
    double groupFunction(const Node &n);
    double variableRef(const Node &n);
    double computeRef(const Node &n);
    double fixRef(const Node &n);
    double identifier(const Node &n);
};

// Turns an infinite or NaN result, such as from overflow, into an error.
double checked(double v)
{
    if (!std::isfinite(v)) VK_FAIL("Variable formula evaluated to a non-numeric value");
    return v;
}

double Evaluator::eval(const Node &n)
{
    switch (n.kind) {
    case Node::Num: return n.value;
    case Node::Unary: {
        double a = eval(*n.kids[0]);
        // Logical not gives 1 for a zero operand and 0 for any other value.
        return n.op == "-" ? -a : (a == 0.0 ? 1.0 : 0.0);
    }
    case Node::Bin: return binary(n);
    case Node::Func: return function(n);
    case Node::Group: return groupFunction(n);
    case Node::VarRef: return variableRef(n);
    case Node::ComputeRef: return computeRef(n);
    case Node::FixRef: return fixRef(n);
    case Node::Ident: return identifier(n);
    }
    return 0.0;
}

// A binary operator; && and || evaluate their right side only when needed.
double Evaluator::binary(const Node &n)
{
    double a = eval(*n.kids[0]);
    // The right side is evaluated only when it can change the result, so "0 && 1/0" gives 0
    // without a divide error.
    if (n.op == "&&") return (a != 0.0 && eval(*n.kids[1]) != 0.0) ? 1.0 : 0.0;
    if (n.op == "||") return (a != 0.0 || eval(*n.kids[1]) != 0.0) ? 1.0 : 0.0;
    double b = eval(*n.kids[1]);
    const std::string &o = n.op;
    if (o == "+") return checked(a + b);
    if (o == "-") return checked(a - b);
    if (o == "*") return checked(a * b);
    if (o == "/") {
        if (b == 0.0) VK_FAILN(ERR_DIVZERO, "Divide by 0 in variable formula");
        return checked(a / b);
    }
    if (o == "%") {
        if (b == 0.0) VK_FAILN(ERR_DIVZERO, "Modulo 0 in variable formula");
        return checked(std::fmod(a, b));
    }
    if (o == "^") {
        // Any value to the power 0 is 1, including 0^0; zero to a negative power is reported as
        // division by zero.
        if (b == 0.0) return 1.0;
        if (a == 0.0 && b < 0.0) VK_FAILN(ERR_DIVZERO, "Divide by 0 in variable formula");
        return checked(std::pow(a, b));
    }
    // Comparisons return 1.0 for true and 0.0 for false.
    if (o == "<") return a < b;
    if (o == "<=") return a <= b;
    if (o == ">") return a > b;
    if (o == ">=") return a >= b;
    if (o == "==") return a == b;
    if (o == "!=") return a != b;
    VK_FAIL("Invalid operator in variable formula");
}

// A math function of its evaluated arguments.
double Evaluator::function(const Node &n)
{
    std::vector<double> a;
    // All arguments are evaluated before the name is checked, so ternary() evaluates both branches
    // and an error in the unused branch still fails.
    for (auto &k : n.kids) a.push_back(eval(*k));
    const std::string &f = n.op;
    auto need = [&](size_t k) {
        if (a.size() != k)
            VK_FAIL("Invalid math function " + f
                    + "() in variable formula: wrong number of arguments");
    };
    if (f == "sqrt") {
        need(1);
        if (a[0] < 0.0) VK_FAIL("Sqrt of negative value in variable formula");
        return std::sqrt(a[0]);
    }
    if (f == "exp") {
        need(1);
        return checked(std::exp(a[0]));
    }
    if (f == "ln" || f == "log") {
        need(1);
        if (a[0] <= 0.0) VK_FAIL("Log of zero/negative value in variable formula");
        return f == "ln" ? std::log(a[0]) : std::log10(a[0]);
    }
    if (f == "abs") {
        need(1);
        return std::fabs(a[0]);
    }
    if (f == "sin") {
        need(1);
        return std::sin(a[0]);
    }
    if (f == "cos") {
        need(1);
        return std::cos(a[0]);
    }
    if (f == "tan") {
        need(1);
        return checked(std::tan(a[0]));
    }
    if (f == "asin" || f == "acos") {
        need(1);
        if (a[0] < -1.0 || a[0] > 1.0)
            VK_FAIL("Arcsin/arccos argument out of range in variable formula");
        return f == "asin" ? std::asin(a[0]) : std::acos(a[0]);
    }
    if (f == "atan") {
        need(1);
        return std::atan(a[0]);
    }
    if (f == "atan2") {
        need(2);
        return std::atan2(a[0], a[1]);
    }
    if (f == "ceil") {
        need(1);
        return std::ceil(a[0]);
    }
    if (f == "floor") {
        need(1);
        return std::floor(a[0]);
    }
    if (f == "round") {
        need(1);
        return std::round(a[0]);
    }
    if (f == "min") {
        need(2);
        return std::min(a[0], a[1]);
    }
    if (f == "max") {
        need(2);
        return std::max(a[0], a[1]);
    }
    if (f == "ternary") {
        need(3);
        return a[0] != 0.0 ? a[1] : a[2];
    }
    if (f == "ramp") {
        need(2);
        double frac = 0.0;
        // The fraction of the current run elapsed: runBegin 0, runEnd 1000 and ntimestep 250 give
        // 0.25, so ramp(10,20) is 12.5; when runEnd is not after runBegin the fraction is 0 and
        // the first argument is returned.
        if (e.runEnd > e.runBegin)
            frac = double(e.ntimestep - e.runBegin) / double(e.runEnd - e.runBegin);
        return a[0] + frac * (a[1] - a[0]);
    }
    if (f == "random" || f == "normal") {
        need(3);
        // The negated range test also rejects a NaN seed; the seed is then truncated toward zero,
        // so 3.9 gives 3.
        if (!(a[2] >= 1.0 && a[2] < 2147483647.0))
            VK_FAIL("Invalid math function " + f + "() in variable formula: seed must be positive");
        int seed = (int)a[2];
        if (seed <= 0)
            VK_FAIL("Invalid math function " + f + "() in variable formula: seed must be positive");
        // One generator per seed is kept in e.varRng and created on first use, so later calls with
        // the same seed continue one stream instead of restarting it.
        auto &rng = e.varRng[seed];
        if (!rng) rng = std::make_unique<RanPark>(seed);
        // uniform() lies in (0,1), so the result lies between a[0] and a[1]; normal() uses a[0] as
        // the mean and a[1] as the standard deviation.
        if (f == "random") return a[0] + rng->uniform() * (a[1] - a[0]);
        if (a[1] < 0.0)
            VK_FAIL("Invalid math function normal() in variable formula: negative sigma");
        return a[0] + a[1] * rng->gaussian();
    }
    VK_FAIL("Invalid math function " + f + "() in variable formula");
}

// A function of a group of atoms, or is_defined() of an ID.
double Evaluator::groupFunction(const Node &n)
{
    const std::string &f = n.op;
    const auto &w = n.words;
    if (f == "is_defined") {
        if (w.size() != 2) VK_FAIL("Invalid is_defined() function in variable formula");
        const std::string &kind = w[0], &id = w[1];
        // Each test returns 1 or 0 through bool conversion; a group exists when its index is
        // non-negative.
        if (kind == "compute") return e.findCompute(id) != nullptr;
        if (kind == "fix") return e.findFix(id) != nullptr;
        if (kind == "dump") return e.findDump(id) != nullptr;
        if (kind == "group") return e.findGroup(id) >= 0;
        if (kind == "region") return e.regions.count(id) > 0;
        if (kind == "variable") return e.findVariable(id) != nullptr;
        if (kind == "molecule") return e.findMolecule(id) != nullptr;
        VK_FAIL("Invalid is_defined() kind " + kind + " in variable formula");
    }
    if (w.empty() || w[0].empty())
        VK_FAIL("Invalid group function " + f + "() in variable formula");
    // Group membership is tested per atom as e.mask[i] & bit.
    int bit = e.groupBit(w[0]);
    size_t na = e.natoms();
    if (f == "count" || f == "mass" || f == "charge") {
        if (w.size() != 1) VK_FAIL("Invalid group function " + f + "() in variable formula");
        double s = 0.0;
        for (size_t i = 0; i < na; ++i)
            if (e.mask[i] & bit) s += f == "count" ? 1.0 : f == "mass" ? e.mass[e.type[i]] : e.q[i];
        return s;
    }
    if (w.size() != 2) VK_FAIL("Invalid group function " + f + "() in variable formula");
    if (f == "bound") {
        static const char *names[] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};
        int k = -1;
        for (int j = 0; j < 6; ++j)
            if (w[1] == names[j]) k = j;
        if (k < 0) VK_FAIL("Invalid bound() argument " + w[1] + " in variable formula");
        // names holds a min and max per dimension: "ymax" gives k = 3, so dim 1 and the maximum;
        // an empty group returns the starting value of -1e300 or 1e300.
        int dim = k / 2;
        bool mx = k % 2;
        double r = mx ? -1e300 : 1e300;
        for (size_t i = 0; i < na; ++i)
            if (e.mask[i] & bit)
                r = mx ? std::max(r, e.x[3 * i + dim]) : std::min(r, e.x[3 * i + dim]);
        return r;
    }
    int dim = w[1] == "x" ? 0 : w[1] == "y" ? 1 : w[1] == "z" ? 2 : -1;
    if (dim < 0) VK_FAIL("Invalid dimension " + w[1] + " in " + f + "() of variable formula");
    double len[3];
    e.domainLengths(len);
    double sum = 0.0, msum = 0.0;
    for (size_t i = 0; i < na; ++i) {
        if (!(e.mask[i] & bit)) continue;
        double m = e.mass[e.type[i]];
        double val;
        if (f == "xcm")
            val = e.x[3 * i + dim] + e.image[3 * i + dim] * len[dim];
        else if (f == "vcm")
            val = e.v[3 * i + dim];
        else if (f == "fcm")
            val = e.f.size() > 3 * i ? e.f[3 * i + dim] : 0.0;
        else
            VK_FAIL("Invalid group function " + f + "() in variable formula");
        // fcm is a plain sum of forces, not mass-weighted and not divided.
        if (f == "fcm") {
            sum += val;
            continue;
        }
        sum += m * val;
        msum += m;
    }
    if (f == "fcm") return sum;
    // Mass-weighted mean; a group whose total mass is zero gives 0.
    return msum > 0.0 ? sum / msum : 0.0;
}

// v_name: another variable, per atom in atom style.
double Evaluator::variableRef(const Node &n)
{
    Variable *var = e.findVariable(n.name);
    if (!var) VK_FAIL("Invalid variable reference v_" + n.name + " in variable formula");
    if (var->style == VarStyle::Atom) {
        if (atom < 0)
            VK_FAIL("Atom-style variable v_" + n.name + " in equal-style variable formula");
        // The referenced atom formula is evaluated for all atoms on each reference and the current
        // atom's entry is taken; an index past the result gives 0.
        std::vector<double> vals = e.evalAtom(var->values[0]);
        return (size_t)atom < vals.size() ? vals[atom] : 0.0;
    }
    // Non-atom variables give a single value and take no index.
    if (n.index) VK_FAIL("Invalid index of variable v_" + n.name + " in variable formula");
    return e.variableValue(n.name);
}

// c_ID or c_ID[i]: a compute's scalar, vector element or per-atom value.
double Evaluator::computeRef(const Node &n)
{
    Compute *c = e.findCompute(n.name);
    if (!c) VK_FAIL("Invalid compute ID c_" + n.name + " in variable formula");
    // The compute is brought up to date before any of its values is read.
    e.evalCompute(*c);
    bool peratom = c->style == ComputeStyle::KeAtom || c->style == ComputeStyle::PeAtom
        || c->style == ComputeStyle::PropertyAtom;
    if (peratom) {
        if (atom < 0) VK_FAIL("Per-atom compute c_" + n.name + " in equal-style variable formula");
        // Multi-column per-atom computes need a 1-based column index; single-column ones read
        // peratom directly.
        if (c->ncols > 0) {
            if (n.index < 1 || n.index > c->ncols)
                VK_FAIL("Invalid column of c_" + n.name + " in variable formula");
            return c->columns[n.index - 1][atom];
        }
        return c->peratom[atom];
    }
    if (n.index) {
        // Vector indices are 1-based and checked against the vector's length.
        if ((size_t)n.index > c->vector.size())
            VK_FAIL("Compute c_" + n.name + " vector index is out of range");
        return c->vector[n.index - 1];
    }
    return c->scalar;
}

// f_ID: the scalar of a thermostat fix.
double Evaluator::fixRef(const Node &n)
{
    Fix *fx = e.findFix(n.name);
    if (!fx) VK_FAIL("Invalid fix ID f_" + n.name + " in variable formula");
    if (n.index) VK_FAIL("Fix f_" + n.name + " does not compute a vector");
    // Only Nvt and Langevin fixes provide a scalar.
    if (fx->style != FixStyle::Nvt && fx->style != FixStyle::Langevin)
        VK_FAIL("Fix f_" + n.name + " does not compute a scalar");
    return fx->scalar;
}

// A constant, an atom value (atom style only) or a thermo keyword.
double Evaluator::identifier(const Node &n)
{
    const std::string &id = n.op;
    if (id == "PI") return M_PI;
    if (id == "version") return e.version;
    if (id == "yes" || id == "on" || id == "true") return 1.0;
    if (id == "no" || id == "off" || id == "false") return 0.0;
    static const char *atomKw[] = {"x",  "y",    "z",    "vx", "vy", "vz",  "fx",   "fy",
                                   "fz", "mass", "type", "id", "q",  "mol", nullptr};
    for (int k = 0; atomKw[k]; ++k)
        if (id == atomKw[k]) {
            if (atom < 0) VK_FAIL("Atom value " + id + " in equal-style variable formula");
            size_t i = (size_t)atom;
            if (id == "x") return e.x[3 * i];
            if (id == "y") return e.x[3 * i + 1];
            if (id == "z") return e.x[3 * i + 2];
            if (id == "vx") return e.v[3 * i];
            if (id == "vy") return e.v[3 * i + 1];
            if (id == "vz") return e.v[3 * i + 2];
            // fx, fy and fz map to offsets 0, 1 and 2 through id[1] - 'x'; an atom without a force
            // entry gives 0.
            if (id[0] == 'f') return e.f.size() > 3 * i ? e.f[3 * i + (id[1] - 'x')] : 0.0;
            if (id == "mass") return e.mass[e.type[i]];
            if (id == "type") return e.type[i];
            if (id == "id") return e.tag[i];
            if (id == "q") return e.q[i];
            return e.molecule[i];
        }
    int t;
    int64_t iv;
    // Any other name is looked up as a thermo keyword; the type and integer outputs are not used
    // here.
    return e.thermoKeyword(id, t, iv);
}

} // namespace

Variable *Engine::findVariable(const std::string &name)
{
    // Linear search; the returned pointer points into the variables vector and is invalidated when
    // cmdVariable adds or erases an entry.
    for (auto &v : variables)
        if (v.name == name) return &v;
    return nullptr;
}

double Engine::evalEqual(const std::string &expr)
{
    // evalDepth counts nested evaluations; on overflow it is reset to 0 so that the next top-level
    // evaluation starts fresh once the error has unwound.
    if (++evalDepth > MAX_EVAL_DEPTH) {
        evalDepth = 0;
        VK_FAIL("Variable evaluation is nested too deeply (a variable may refer to itself)");
    }
    struct Dec {
        int &d;
        // Decrements on every exit, including a throw; the d > 0 guard keeps the counter from
        // going negative when outer frames unwind after the reset to 0.
        ~Dec() { if (d > 0) --d; }
    } dec{evalDepth};
    // The formula is parsed anew on every call.
    Parser p(expr);
    auto tree = p.parse();
    Evaluator ev{*this, -1};
    return ev.eval(*tree);
}

std::vector<double> Engine::evalAtom(const std::string &expr)
{
    if (++evalDepth > MAX_EVAL_DEPTH) {
        evalDepth = 0;
        VK_FAIL("Variable evaluation is nested too deeply (a variable may refer to itself)");
    }
    struct Dec {
        int &d;
        ~Dec() { if (d > 0) --d; }
    } dec{evalDepth};
    Parser p(expr);
    auto tree = p.parse();
    // The tree is parsed once and evaluated per atom, with an Evaluator bound to each atom index.
    std::vector<double> out(natoms());
    for (size_t i = 0; i < natoms(); ++i) {
        Evaluator ev{*this, (int)i};
        out[i] = ev.eval(*tree);
    }
    return out;
}

std::string Engine::variableText(const std::string &name)
{
    Variable *v = findVariable(name);
    if (!v) VK_FAIL("Substitution for illegal variable " + name);
    switch (v->style) {
    case VarStyle::Equal: {
        double d = evalEqual(v->values[0]);
        char buf[64];
        // %.15g keeps 15 significant digits, so 0.1+0.2 prints as "0.3".
        snprintf(buf, sizeof buf, "%.15g", d);
        return buf;
    }
    case VarStyle::Atom: VK_FAIL("Atom-style variable " + name + " cannot be substituted");
    case VarStyle::Getenv: {
        // The stored definition is the name of an environment variable; an unset name gives an
        // empty string.
        const char *s = getenv(v->values[0].c_str());
        return s ? s : "";
    }
    // Index, loop and string variables return their current text.
    default: return v->current();
    }
}

double Engine::variableValue(const std::string &name)
{
    Variable *v = findVariable(name);
    if (!v) VK_FAIL("Invalid variable name " + name);
    // Equal style is evaluated directly without a text round trip; other styles are read from
    // their text, which must be a plain decimal number.
    if (v->style == VarStyle::Equal) return evalEqual(v->values[0]);
    if (v->style == VarStyle::Atom) VK_FAIL("Atom-style variable " + name + " used as a scalar");
    std::string t = variableText(name);
    if (!isNumber(t)) VK_FAIL("Variable " + name + ": value '" + t + "' is not a number");
    return strtod(t.c_str(), nullptr);
}

std::string Engine::variableInfoLine(size_t idx) const
{
    const Variable &v = variables[idx];
    std::string def;
    if (v.style == VarStyle::Loop) {
        // Loop variables show their range and the current, padded value.
        def = std::to_string(v.loopFirst) + " " + std::to_string(v.loopLast) + ", current = " + v.current();
    } else {
        for (size_t i = 0; i < v.values.size(); ++i) def += (i ? " " : "") + v.values[i];
        if (v.style == VarStyle::Index && v.values.size() > 1) def += ", current = " + v.current();
    }
    return "Variable[" + std::to_string(idx) + "]: " + v.name + ", style = " + styleName(v.style) + ", def = " + def + "\n";
}

void Engine::cmdVariable(const std::vector<std::string> &a)
{
    // a[1] is the name and a[2] the style; a[0] is not examined.
    if (a.size() < 3) VK_FAIL("Illegal variable command: expected name and style");
    const std::string &name = a[1], &style = a[2];
    for (char c : name)
        if (!(isalnum((unsigned char)c) || c == '_'))
            VK_FAIL("Variable name '" + name + "' must have only letters, numbers, or underscores");
    Variable *old = findVariable(name);
    // pubMutex is held while the variables vector is changed.
    std::lock_guard<std::mutex> lk(pubMutex);
    // Removes the first variable with this name; deleting a name that does not exist is silently
    // ignored.
    if (style == "delete") {
        if (a.size() != 3) VK_FAIL("Illegal variable delete command: too many arguments");
        for (size_t i = 0; i < variables.size(); ++i)
            if (variables[i].name == name) {
                variables.erase(variables.begin() + i);
                break;
            }
        return;
    }
    Variable nv;
    nv.name = name;
    if (style == "index") {
        if (a.size() < 4) VK_FAIL("Illegal variable index command: no values");
        nv.style = VarStyle::Index;
        nv.values.assign(a.begin() + 3, a.end());
    } else if (style == "loop") {
        nv.style = VarStyle::Loop;
        std::vector<std::string> w(a.begin() + 3, a.end());
        // A trailing "pad" requests zero padding to the digit count of loopLast: "loop 5 12 pad"
        // gives width 2, so the first value is "05".
        if (!w.empty() && w.back() == "pad") {
            nv.pad = -1;
            w.pop_back();
        }
        // A single number N means the range 1..N.
        if (w.size() == 1) {
            nv.loopFirst = 1;
            nv.loopLast = (int)inumeric(w[0]);
        } else if (w.size() == 2) {
            nv.loopFirst = (int)inumeric(w[0]);
            nv.loopLast = (int)inumeric(w[1]);
        } else {
            VK_FAIL("Illegal variable loop command: expected N or N1 N2 [pad]");
        }
        if (nv.loopFirst < 0 || nv.loopLast < nv.loopFirst) VK_FAIL("Illegal variable loop command: invalid range");
        if (nv.pad < 0) nv.pad = (int)std::to_string(nv.loopLast).size();
    } else if (style == "equal" || style == "atom" || style == "string" || style == "getenv") {
        if (a.size() < 4) VK_FAIL("Illegal variable " + style + " command: missing definition");
        std::string def;
        // The remaining words are rejoined with single spaces, so a formula split at whitespace
        // becomes one definition.
        for (size_t i = 3; i < a.size(); ++i) def += (i > 3 ? " " : "") + a[i];
        nv.style = style == "equal" ? VarStyle::Equal : style == "atom" ? VarStyle::Atom : style == "string" ? VarStyle::String : VarStyle::Getenv;
        nv.values = {def};
    } else {
        VK_FAIL("Unknown variable style " + style);
    }
    // Any redefinition must keep the style; equal, atom and string definitions replace the old one
    // in place, keeping its position in the list.
    if (old) {
        if (old->style != nv.style) VK_FAIL("Cannot redefine variable " + name + " as a different style");
        // index and loop variables set before the input keep their values
        if (nv.style == VarStyle::Index || nv.style == VarStyle::Loop || nv.style == VarStyle::Getenv) return;
        *old = std::move(nv);
        return;
    }
    // New variables are appended, so their order matches the indices printed by variableInfoLine.
    variables.push_back(std::move(nv));
}

} // namespace vk

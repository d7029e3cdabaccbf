// Input reader: lines, continuation, comments, quotes, variable substitution,
// the command table and the flow-control commands.
#include "engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vk {

namespace {
// Upper bound on one assembled input line; runSource checks it while joining continued lines and
// substitute checks it again after every replacement.
constexpr size_t MAX_LINE = 1 << 20;
// Caps the number of '$' replacements in one substitute call; inserted text is scanned again, so a
// value that refers to its own variable would otherwise expand forever.
constexpr int MAX_SUBST = 10000;
// Bounds the depth of inputStack; runSource checks it before pushing, so include files that
// include each other stop here.
constexpr int MAX_INCLUDE = 64;
// Bounds how deeply executeLine can nest, for example through if commands whose branches contain
// further if commands.
constexpr int MAX_EXEC_DEPTH = 64;
const char *DOCS_URL = "https://docs.varnok.example";

// Splits on '\n' and drops one trailing '\r' so CRLF files read the same; empty lines are kept so
// line indices match file positions for currentLine and jump labels. A final piece without a
// newline is kept only if non-empty: "a\n\nb" gives {"a","","b"}, while "a\n" gives {"a"}.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

int countTriple(const std::string &s)
{
    int n = 0;
    // Counts non-overlapping runs, because the search resumes three characters past each hit; four
    // quotes in a row count as one.
    for (size_t p = s.find("\"\"\""); p != std::string::npos; p = s.find("\"\"\"", p + 3)) ++n;
    return n;
}

// Remove a comment that starts outside quotes.
std::string stripComment(const std::string &s)
{
    // sq and dq track open single and double quotes, and tq tracks an open triple quote. Inside
    // triple quotes every character, including '#', is skipped. For print "a # b" # c the result
    // ends just before the second '#'.
    bool sq = false, dq = false, tq = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!sq && !dq && s.compare(i, 3, "\"\"\"") == 0) {
            tq = !tq;
            // Together with the loop's ++i this steps over all three quote characters.
            i += 2;
            continue;
        }
        if (tq) continue;
        char c = s[i];
        // A quote of one kind inside a string of the other kind is plain text and does not toggle
        // state.
        if (c == '\'' && !dq) sq = !sq;
        else if (c == '"' && !sq) dq = !dq;
        else if (c == '#' && !sq && !dq) return s.substr(0, i);
    }
    return s;
}

bool validFormat(const std::string &f)
{
    // Accepts exactly one floating conversion with up to four flags, a width of up to three digits
    // and an optional precision of one to three digits. "%10.4f" passes, while "%d", "%s" or "%f
    // extra" fail. This matters because the string becomes the snprintf format for a double.
    static const std::regex re("^%[-+ 0#]{0,4}[0-9]{0,3}(\\.[0-9]{1,3})?[fgeFGE]$");
    return std::regex_match(f, re);
}
} // namespace

void Engine::out(const std::string &text)
{
    // Screen output is flushed on every call, but the log copy is flushed only when thermoFlush is
    // set.
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
    if (logFile) {
        fwrite(text.data(), 1, text.size(), logFile);
        if (thermoFlush) fflush(logFile);
    }
}

void Engine::warning(const std::string &text) { out("WARNING: " + text + "\n"); }

void Engine::setError(const Error &e)
{
    // The location is the error's file and line. A positive code adds a pointer line with the code
    // zero-padded to four digits, e.g. 7 becomes err0007.
    std::string line = "ERROR: " + e.msg + " (" + e.file + ":" + std::to_string(e.line) + ")\n";
    if (e.code > 0) {
        char buf[128];
        snprintf(buf, sizeof buf, "For more information see %s/err%04d\n", DOCS_URL, e.code);
        line += buf;
    }
    out(line);
    // The message is printed before the lock is taken; the stored message, kind and flag are then
    // updated together under errMutex.
    std::lock_guard<std::mutex> lk(errMutex);
    errMessage = e.msg;
    errKind = 1;
    hasError = true;
}

// ---- entry points

void Engine::command(const std::string &line)
{
    InputSource src;
    // cmdJump checks for this name and refuses to jump inside a single command.
    src.name = "(command)";
    src.lines = splitLines(line);
    // Joins the pieces with single spaces, so "print\nhello" runs as "print hello"; continuation
    // and triple-quote handling never see the line ends.
    if (src.lines.size() > 1) {
        // a single command given with embedded line ends: keep it one command
        std::string joined;
        for (auto &l : src.lines) joined += (joined.empty() ? "" : " ") + l;
        src.lines = {joined};
    }
    // topLevel is false, so currentLine keeps its value for a single command.
    runSource(std::move(src), false);
}

void Engine::commandsString(const std::string &text)
{
    // Clears a skip left over from an earlier exhausted next command, so the first jump of the new
    // input is not swallowed.
    skipNextJump = false;
    InputSource src;
    src.name = "(string)";
    src.lines = splitLines(text);
    runSource(std::move(src), true);
}

void Engine::file(const std::string &path)
{
    requireRegularFile(path, "input script");
    // The whole file is read in binary so splitLines, not the stream, handles '\r'.
    std::ifstream in(path, std::ios::binary);
    if (!in) VK_FAIL("Cannot open input script " + path + ": " + strerror(errno));
    std::stringstream ss;
    ss << in.rdbuf();
    skipNextJump = false;
    InputSource src;
    src.name = path;
    src.lines = splitLines(ss.str());
    runSource(std::move(src), true);
}

void Engine::runSource(InputSource src, bool topLevel)
{
    // Checked before pushing, so the stack never grows past MAX_INCLUDE entries.
    if ((int)inputStack.size() >= MAX_INCLUDE) VK_FAIL("Too many nested include files");
    inputStack.push_back(std::move(src));
    size_t level = inputStack.size() - 1;
    // The guard truncates the stack back to this source's level on every exit, including stack
    // unwinding, which also drops any sources that nested calls left above it.
    struct Pop {
        std::vector<InputSource> &s;
        size_t level;
        ~Pop() { s.resize(level); }
    } pop{inputStack, level};
    // the line reported to the front end is the one of the outermost input
    bool trackLine = topLevel && level == 0;

    while (true) {
        // Re-fetched on each pass because an include run by executeLine pushes onto inputStack;
        // that can reallocate the vector and invalidate a reference held across the call.
        InputSource &cur = inputStack[level];
        if (cur.pos >= cur.lines.size()) break;
        // Index of the first physical line of the command; for a continued command it is the line
        // where the command starts.
        size_t first = cur.pos;
        std::string line = cur.lines[cur.pos++];
        // continuation with '&' and multi-line triple quotes
        while (true) {
            if (line.size() > MAX_LINE) VK_FAIL("Input line too long");
            size_t e = line.find_last_not_of(" \t\r");
            // A trailing '&' (ignoring trailing blanks) is removed and the next line appended
            // after a space, so "run 100 &" followed by "every 10" becomes one command. At the end
            // of the source the line is used without its '&'.
            if (e != std::string::npos && line[e] == '&') {
                line.erase(e);
                if (cur.pos >= cur.lines.size()) break;
                line += " " + cur.lines[cur.pos++];
                continue;
            }
            // An odd count outside comments means a triple-quoted block is still open; the next
            // line is appended with its line end kept, so a block spread over three lines becomes
            // one line holding two '\n'. The '&' test runs first, so a line ending in '&' inside
            // the block is joined with a space instead.
            if (countTriple(stripComment(line)) % 2 == 1) {
                if (cur.pos >= cur.lines.size()) VK_FAIL("Unmatched triple quotes in input");
                line += "\n" + cur.lines[cur.pos++];
                continue;
            }
            break;
        }
        if (trackLine) currentLine = (int)first;
        if (echoScreen) out(line + "\n");
        // Any command here may change cur.pos or cur.lines, through jump, before the next pass
        // reads them.
        executeLine(line);
    }
}

std::string Engine::substitute(const std::string &in, bool quotesToo)
{
    // Scans for '$' with the same quote tracking as stripComment. Double quotes never block
    // substitution, while single and triple quotes block it unless quotesToo is set. Three forms
    // are handled: ${name}, $(expr) with an optional :format, and $c for a one-character name.
    std::string s = in;
    bool sq = false, dq = false, tq = false;
    int count = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (!sq && !dq && s.compare(i, 3, "\"\"\"") == 0) {
            tq = !tq;
            i += 3;
            continue;
        }
        char c = s[i];
        // Inside triple quotes, single and double quote characters do not toggle any state.
        if (!tq) {
            if (c == '\'' && !dq) { sq = !sq; ++i; continue; }
            if (c == '"' && !sq) { dq = !dq; ++i; continue; }
        }
        if (c != '$' || ((sq || tq) && !quotesToo)) {
            ++i;
            continue;
        }
        // The count covers the whole call, including '$' found in text inserted by earlier
        // replacements.
        if (++count > MAX_SUBST) VK_FAIL("Too many variable substitutions in input line");
        std::string value;
        size_t end;
        if (i + 1 >= s.size()) VK_FAIL("Illegal variable substitution: '$' at end of line");
        char n = s[i + 1];
        // The name runs to the first '}' without nesting: "${a}b" gives the value of a followed by
        // b.
        if (n == '{') {
            end = s.find('}', i + 2);
            if (end == std::string::npos) VK_FAIL("Invalid variable name in input line: missing '}'");
            std::string name = s.substr(i + 2, end - i - 2);
            value = variableText(name);
            ++end;
        } else if (n == '(') {
            // The scan starts at the '(' itself, so depth becomes 1 there and the loop stops at
            // the matching ')': "$(2*(3+1))" gives the expression "2*(3+1)".
            int depth = 0;
            end = i + 1;
            for (; end < s.size(); ++end) {
                if (s[end] == '(') ++depth;
                else if (s[end] == ')' && --depth == 0) break;
            }
            if (end >= s.size()) VK_FAIL("Invalid immediate variable in input line: missing ')'");
            std::string expr = s.substr(i + 2, end - i - 2);
            std::string fmt = "%.15g";
            // Only the last ':' followed directly by '%' starts a format: "$(v:%.3f)" gives the
            // expression "v" with "%.3f", while "$(a:b)" keeps the whole text as the expression.
            size_t colon = expr.rfind(':');
            if (colon != std::string::npos && colon + 1 < expr.size() && expr[colon + 1] == '%') {
                fmt = expr.substr(colon + 1);
                expr.erase(colon);
                if (!validFormat(fmt)) VK_FAIL("Invalid format '" + fmt + "' in immediate variable");
            }
            double v = evalEqual(expr);
            char buf[128];
            snprintf(buf, sizeof buf, fmt.c_str(), v);
            value = buf;
            ++end;
        } else {
            // Any other character is a one-character name: "$ab" gives the value of a followed by
            // "b".
            value = variableText(std::string(1, n));
            end = i + 2;
        }
        // i is not advanced, so the inserted value is scanned from its start; quote characters
        // inside the value also change the quote state.
        s.replace(i, end - i, value);
        if (s.size() > MAX_LINE) VK_FAIL("Input line too long after variable substitution");
        // the inserted text is scanned again: values may hold references
    }
    return s;
}

std::vector<std::string> Engine::tokenize(const std::string &line)
{
    // Quoted words lose their outer quotes, and a triple-quoted word may span line ends. A quote
    // that does not begin a word stays part of that word: a"b c" yields the words a"b and c".
    std::vector<std::string> words;
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && isspace((unsigned char)line[i])) ++i;
        if (i >= n) break;
        if (line.compare(i, 3, "\"\"\"") == 0) {
            size_t e = line.find("\"\"\"", i + 3);
            if (e == std::string::npos) VK_FAIL("Unmatched triple quotes in input line");
            words.push_back(line.substr(i + 3, e - i - 3));
            i = e + 3;
        } else if (line[i] == '\'' || line[i] == '"') {
            char q = line[i];
            size_t e = line.find(q, i + 1);
            if (e == std::string::npos) VK_FAIL(std::string("Unmatched ") + (q == '"' ? "double" : "single") + " quote in input line");
            words.push_back(line.substr(i + 1, e - i - 1));
            i = e + 1;
        } else {
            size_t j = i;
            while (j < n && !isspace((unsigned char)line[j])) ++j;
            words.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return words;
}

void Engine::executeLine(const std::string &raw)
{
    if (execDepth >= MAX_EXEC_DEPTH) VK_FAIL("Too deeply nested commands");
    ++execDepth;
    struct Dec {
        int &d;
        ~Dec() { --d; }
    } dec{execDepth};
    // Comments are stripped before substitution, so a '#' that comes from a variable value is not
    // treated as a comment.
    std::string line = stripComment(raw);
    // Blank and comment-only lines return before substitution, so they can never fail there.
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) return;
    line = substitute(line, false);
    std::vector<std::string> words = tokenize(line);
    // Reached when substitution leaves only whitespace.
    if (words.empty()) return;
    dispatch(words, line);
}

void Engine::dispatch(const std::vector<std::string> &words, const std::string &line)
{
    const auto &table = commandTable();
    // The lookup uses the exact, case-sensitive first word.
    auto it = table.find(words[0]);
    if (it == table.end()) {
        // The error shows the substituted line with leading blanks and trailing whitespace
        // removed.
        std::string shown = line;
        size_t b = shown.find_first_not_of(" \t");
        if (b != std::string::npos) shown.erase(0, b);
        while (!shown.empty() && isspace((unsigned char)shown.back())) shown.pop_back();
        VK_FAILN(ERR_UNKNOWN_COMMAND, "Unknown command: " + shown);
    }
    (this->*(it->second))(words);
    publish();
}

const std::map<std::string, Engine::Handler> &Engine::commandTable()
{
    // Built once, on the first call. newton and processors map to a handler that accepts any
    // arguments and does nothing.
    static const std::map<std::string, Handler> table = {
        {"clear", &Engine::cmdClear},
        {"echo", &Engine::cmdEcho},
        {"if", &Engine::cmdIf},
        {"include", &Engine::cmdInclude},
        {"jump", &Engine::cmdJump},
        {"label", &Engine::cmdLabel},
        {"log", &Engine::cmdLog},
        {"next", &Engine::cmdNext},
        {"print", &Engine::cmdPrint},
        {"shell", &Engine::cmdShell},
        {"variable", &Engine::cmdVariable},
        {"units", &Engine::cmdUnits},
        {"dimension", &Engine::cmdDimension},
        {"boundary", &Engine::cmdBoundary},
        {"atom_style", &Engine::cmdAtomStyle},
        {"lattice", &Engine::cmdLattice},
        {"region", &Engine::cmdRegion},
        {"create_box", &Engine::cmdCreateBox},
        {"create_atoms", &Engine::cmdCreateAtoms},
        {"delete_atoms", &Engine::cmdDeleteAtoms},
        {"molecule", &Engine::cmdMolecule},
        {"replicate", &Engine::cmdReplicate},
        {"displace_atoms", &Engine::cmdDisplaceAtoms},
        {"change_box", &Engine::cmdChangeBox},
        {"set", &Engine::cmdSet},
        {"minimize", &Engine::cmdMinimize},
        {"min_style", &Engine::cmdMinStyle},
        {"min_modify", &Engine::cmdMinModify},
        {"mass", &Engine::cmdMass},
        {"group", &Engine::cmdGroup},
        {"read_data", &Engine::cmdReadData},
        {"write_data", &Engine::cmdWriteData},
        {"pair_style", &Engine::cmdPairStyle},
        {"pair_coeff", &Engine::cmdPairCoeff},
        {"pair_modify", &Engine::cmdPairModify},
        {"bond_style", &Engine::cmdBondStyle},
        {"bond_coeff", &Engine::cmdBondCoeff},
        {"special_bonds", &Engine::cmdSpecialBonds},
        {"kspace_style", &Engine::cmdKspaceStyle},
        {"neighbor", &Engine::cmdNeighbor},
        {"neigh_modify", &Engine::cmdNeighModify},
        {"comm_modify", &Engine::cmdCommModify},
        {"velocity", &Engine::cmdVelocity},
        {"fix", &Engine::cmdFix},
        {"unfix", &Engine::cmdUnfix},
        {"compute", &Engine::cmdCompute},
        {"uncompute", &Engine::cmdUncompute},
        {"timestep", &Engine::cmdTimestep},
        {"run", &Engine::cmdRun},
        {"reset_timestep", &Engine::cmdResetTimestep},
        {"thermo", &Engine::cmdThermo},
        {"thermo_style", &Engine::cmdThermoStyle},
        {"thermo_modify", &Engine::cmdThermoModify},
        {"dump", &Engine::cmdDump},
        {"dump_modify", &Engine::cmdDumpModify},
        {"undump", &Engine::cmdUndump},
        {"write_dump", &Engine::cmdWriteDump},
        {"write_restart", &Engine::cmdWriteRestart},
        {"read_restart", &Engine::cmdReadRestart},
        {"restart", &Engine::cmdRestart},
        {"info", &Engine::cmdInfo},
        {"timer", &Engine::cmdTimer},
        {"suffix", &Engine::cmdSuffix},
        {"package", &Engine::cmdPackage},
        {"newton", &Engine::cmdIgnored},
        {"processors", &Engine::cmdIgnored},
    };
    return table;
}

// ---- flow control and output commands

void Engine::cmdEcho(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal echo command: expected one argument");
    // Only screen echo is tracked, so "log" behaves like "none" and "both" like "screen".
    if (a[1] == "screen" || a[1] == "both") echoScreen = true;
    else if (a[1] == "none" || a[1] == "log") echoScreen = false;
    else VK_FAIL("Illegal echo command: unknown setting " + a[1]);
}

void Engine::cmdLog(const std::vector<std::string> &a)
{
    if (a.size() < 2 || a.size() > 3) VK_FAIL("Illegal log command: expected a file name");
    bool append = false;
    if (a.size() == 3) {
        if (a[2] != "append") VK_FAIL("Illegal log command: unknown keyword " + a[2]);
        append = true;
    }
    // The old log is closed first, so if the new file cannot be opened, logging stays off with
    // logFile null.
    if (logFile) fclose(logFile);
    logFile = nullptr;
    if (a[1] == "none") return;
    logFile = fopen(a[1].c_str(), append ? "a" : "w");
    if (!logFile) VK_FAIL("Cannot open logfile " + a[1] + ": " + strerror(errno));
}

void Engine::cmdPrint(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal print command: missing text");
    // This second pass, with quotesToo set, expands references that executeLine left alone because
    // they sat in single or triple quotes.
    std::string text = substitute(a[1], true);
    bool screen = true;
    FILE *fp = nullptr;
    // Options come in keyword/value pairs. A later file or append replaces an earlier one, and the
    // universe value is checked but has no effect.
    for (size_t i = 2; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal print command: missing argument of " + a[i]);
        if (a[i] == "file" || a[i] == "append") {
            if (fp) fclose(fp);
            fp = fopen(a[i + 1].c_str(), a[i] == "file" ? "w" : "a");
            if (!fp) VK_FAIL("Cannot open print file " + a[i + 1] + ": " + strerror(errno));
        } else if (a[i] == "screen") {
            screen = yesno(a[i + 1], "print");
        } else if (a[i] == "universe") {
            yesno(a[i + 1], "print");
        } else {
            if (fp) fclose(fp);
            VK_FAIL("Illegal print command: unknown keyword " + a[i]);
        }
    }
    if (screen) out(text + "\n");
    // The file receives the text plus a newline and is closed before returning.
    if (fp) {
        fprintf(fp, "%s\n", text.c_str());
        fclose(fp);
    }
}

void Engine::cmdInclude(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal include command: expected one file name");
    requireRegularFile(a[1], "input script");
    std::ifstream in(a[1], std::ios::binary);
    if (!in) VK_FAIL("Cannot open input script " + a[1] + ": " + strerror(errno));
    std::stringstream ss;
    ss << in.rdbuf();
    InputSource src;
    src.name = a[1];
    src.lines = splitLines(ss.str());
    // The included lines run to their end as a nested source before the including file resumes;
    // currentLine is not updated for them.
    runSource(std::move(src), false);
}

void Engine::cmdLabel(const std::vector<std::string> &a)
{
    // A label does nothing when executed; cmdJump finds labels by scanning the source's lines.
    if (a.size() != 2) VK_FAIL("Illegal label command: expected one label");
}

void Engine::cmdJump(const std::vector<std::string> &a)
{
    if (a.size() < 2 || a.size() > 3) VK_FAIL("Illegal jump command: expected a file and an optional label");
    // The skip is set by cmdNext when a variable runs out, so in the pattern "next v" followed by
    // "jump SELF loop" the loop ends instead of repeating.
    if (skipNextJump) {
        skipNextJump = false;
        return;
    }
    // after a stop request a loop of the input must not keep the engine busy
    if (stopRequested()) return;
    if (inputStack.empty()) VK_FAIL("Cannot use jump outside an input script");
    // The innermost source is the one whose line is being executed, so runSource's loop reads the
    // new position after this returns.
    InputSource &cur = inputStack.back();
    if (cur.name == "(command)") VK_FAIL("Cannot use jump in a single command");
    // Another file name replaces the lines and name of the current source in place; reading then
    // continues in the new file at its first line or label.
    if (a[1] != "SELF" && a[1] != cur.name) {
        requireRegularFile(a[1], "input script");
        std::ifstream in(a[1], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        cur.name = a[1];
        cur.lines = splitLines(ss.str());
    }
    cur.pos = 0;
    if (a.size() == 3) {
        // Searches from the top with comments stripped, and the first "label NAME" line wins;
        // reading resumes on the line after it.
        for (size_t i = 0; i < cur.lines.size(); ++i) {
            auto w = splitWords(stripComment(cur.lines[i]));
            if (w.size() >= 2 && w[0] == "label" && w[1] == a[2]) {
                cur.pos = i + 1;
                return;
            }
        }
        // Moving to the end makes runSource stop reading this source as well as reporting the
        // error.
        cur.pos = cur.lines.size();
        VK_FAIL("Label " + a[2] + " not found in input script");
    }
}

void Engine::cmdNext(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal next command: expected variable names");
    bool exhausted = false;
    std::vector<Variable *> vars;
    // All names are checked before any variable advances, so one bad name leaves every variable
    // unchanged.
    for (size_t i = 1; i < a.size(); ++i) {
        Variable *var = findVariable(a[i]);
        if (!var) VK_FAIL("Invalid variable name " + a[i] + " in next command");
        if (var->style != VarStyle::Index && var->style != VarStyle::Loop)
            VK_FAIL("Invalid variable style with next command: " + a[i]);
        vars.push_back(var);
    }
    std::vector<std::string> gone;
    {
        std::lock_guard<std::mutex> lk(pubMutex);
        for (Variable *var : vars) {
            // A loop from 1 to 5 has 5 values and which runs from 0 to 4; at which 4, 4+1 >= 5, so
            // the variable is exhausted.
            long long count = var->style == VarStyle::Loop ? (long long)var->loopLast - var->loopFirst + 1 : (long long)var->values.size();
            if (var->which + 1 >= count) {
                exhausted = true;
                gone.push_back(var->name);
            } else {
                var->which++;
            }
        }
        // Erasing happens only after all variables are advanced, because erase shifts elements and
        // would invalidate the pointers in vars.
        for (auto &n : gone)
            for (size_t k = 0; k < variables.size(); ++k)
                if (variables[k].name == n) {
                    variables.erase(variables.begin() + k);
                    break;
                }
    }
    // One exhausted variable is enough to make the next jump be skipped.
    if (exhausted) skipNextJump = true;
}

static bool truthOf(Engine &e, const std::string &cond)
{
    std::string c = cond;
    // plain words compare as text: "${a} == yes"
    std::vector<std::string> w = splitWords(c);
    // Three words with == or != and at least one non-number side compare as text: "yes == yes" is
    // true, while "1 == 1.0" goes to the evaluator and is true numerically.
    if (w.size() == 3 && (w[1] == "==" || w[1] == "!=") && (!isNumber(w[0]) || !isNumber(w[2]))) {
        bool eq = w[0] == w[2];
        return w[1] == "==" ? eq : !eq;
    }
    // Any other condition is true when the evaluator returns non-zero.
    return e.evalEqual(c) != 0.0;
}

void Engine::cmdIf(const std::vector<std::string> &a)
{
    // Layout: a[1] is the condition, a[2] is "then", and each later word is one whole command,
    // e.g. if "${n} > 1" then "print big" else "print small".
    if (a.size() < 4 || a[2] != "then") VK_FAIL("Illegal if command: expected 'if cond then commands'");
    size_t i = 3;
    auto collect = [&](size_t &k) {
        std::vector<std::string> cmds;
        while (k < a.size() && a[k] != "elif" && a[k] != "else") cmds.push_back(a[k++]);
        return cmds;
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> branches;
    branches.push_back({a[1], collect(i)});
    std::vector<std::string> elseCmds;
    bool haveElse = false;
    // collect stops only at elif or else, so a[i] is always one of them here and the loop always
    // advances.
    while (i < a.size()) {
        if (a[i] == "elif") {
            // An elif needs its condition plus at least one more word after it.
            if (i + 2 > a.size() - 1) VK_FAIL("Illegal if command: incomplete elif");
            std::string cond = a[i + 1];
            i += 2;
            branches.push_back({cond, collect(i)});
        } else if (a[i] == "else") {
            if (haveElse) VK_FAIL("Illegal if command: more than one else");
            haveElse = true;
            ++i;
            elseCmds = collect(i);
            // Anything left after the else commands must be another elif or else.
            if (i < a.size()) VK_FAIL("Illegal if command: text after else commands");
        }
    }
    // Branches are tested in order; an empty command list is reported only for branches reached
    // before a true one.
    for (auto &b : branches) {
        if (b.second.empty()) VK_FAIL("Illegal if command: no commands after condition");
        if (truthOf(*this, b.first)) {
            // Each command goes through executeLine again, with comment stripping, substitution
            // and tokenizing, and one more level of execDepth.
            for (auto &c : b.second) executeLine(c);
            return;
        }
    }
    for (auto &c : elseCmds) executeLine(c);
}

void Engine::cmdShell(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal shell command: missing subcommand");
    const std::string &s = a[1];
    // Subcommands map to direct system calls and never run a program.
    if (s == "putenv") {
        for (size_t i = 2; i < a.size(); ++i) {
            size_t eq = a[i].find('=');
            if (eq == 0) VK_FAIL("Illegal shell putenv argument " + a[i]);
            // "NAME" with no '=' sets an empty value, while "=x" is rejected.
            if (eq == std::string::npos) setenv(a[i].c_str(), "", 1);
            else setenv(a[i].substr(0, eq).c_str(), a[i].substr(eq + 1).c_str(), 1);
        }
    } else if (s == "cd") {
        if (a.size() != 3) VK_FAIL("Illegal shell cd command: expected one folder");
        // A failed cd only warns, and the working directory stays unchanged.
        if (chdir(a[2].c_str()) != 0) warning("Shell command 'cd " + a[2] + "' failed: " + strerror(errno));
    } else if (s == "mkdir") {
        for (size_t i = 2; i < a.size(); ++i)
            if (mkdir(a[i].c_str(), 0777) != 0 && errno != EEXIST)
                warning("Shell command 'mkdir " + a[i] + "' failed: " + strerror(errno));
    } else if (s == "rmdir") {
        for (size_t i = 2; i < a.size(); ++i)
            if (rmdir(a[i].c_str()) != 0) warning("Shell command 'rmdir " + a[i] + "' failed: " + strerror(errno));
    } else if (s == "rm") {
        for (size_t i = 2; i < a.size(); ++i)
            if (unlink(a[i].c_str()) != 0) warning("Shell command 'rm " + a[i] + "' failed: " + strerror(errno));
    } else {
        // running arbitrary programs from inside the library is not supported
        VK_FAIL("Unsupported shell command: " + s);
    }
}

void Engine::cmdTimer(const std::vector<std::string> &a)
{
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string &w = a[i];
        if (w == "timeout") {
            if (i + 1 >= a.size()) VK_FAIL("Illegal timer command: missing timeout value");
            const std::string &t = a[++i];
            // "off" disables the timeout and clears the expired flag and stopTarget.
            if (t == "off") {
                timerTimeout = -1.0;
                timeoutExpired = false;
                stopTarget = 0;
            } else {
                double secs = 0.0;
                std::vector<std::string> parts;
                std::string cur;
                for (char c : t) {
                    if (c == ':') { parts.push_back(cur); cur.clear(); }
                    else cur += c;
                }
                parts.push_back(cur);
                if (parts.size() > 3) VK_FAIL("Illegal timer timeout value " + t);
                // Up to three fields are combined in base 60: "1:30:00" gives (1*60+30)*60+0 =
                // 5400 seconds, and "90" gives 90.
                for (auto &p : parts) secs = secs * 60.0 + numeric(p);
                if (secs < 0) VK_FAIL("Illegal timer timeout value " + t);
                timerTimeout = secs;
                // Setting a timeout restarts the clock from now.
                timerStart = wallClock();
                timeoutExpired = false;
                stopTarget = 0;
            }
        } else if (w == "every") {
            if (i + 1 >= a.size()) VK_FAIL("Illegal timer command: missing every value");
            long long n = inumeric(a[++i]);
            if (n <= 0) VK_FAIL("Illegal timer every value: must be positive");
            // Values above 2^30 are clamped so they fit in an int.
            timerEvery = (int)std::min<long long>(n, 1 << 30);
        } else if (w == "off" || w == "loop" || w == "normal" || w == "full" || w == "sync" || w == "nosync") {
            // timing detail levels change nothing here
        } else {
            VK_FAIL("Illegal timer command: unknown keyword " + w);
        }
    }
}

void Engine::cmdSuffix(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal suffix command: missing argument");
    if (a[1] == "off") { suffixOn = false; return; }
    if (a[1] == "on") {
        // Turning suffixes on needs a suffix set by an earlier command.
        if (suffix.empty()) VK_FAIL("May only enable suffixes after defining one");
        suffixOn = true;
        return;
    }
    // Maps each short suffix to the package name passed to hasPackage.
    static const std::map<std::string, std::string> pk = {
        {"omp", "OPENMP"}, {"opt", "OPT"}, {"intel", "INTEL"}, {"gpu", "GPU"}, {"kk", "KOKKOS"}};
    std::vector<std::string> sfx;
    if (a[1] == "hybrid") {
        if (a.size() != 4) VK_FAIL("Illegal suffix hybrid command: expected two suffixes");
        sfx = {a[2], a[3]};
    } else {
        if (a.size() != 2) VK_FAIL("Illegal suffix command: too many arguments");
        sfx = {a[1]};
    }
    // Every suffix is checked before any state changes, so a failure keeps the previous suffix
    // settings.
    for (auto &s : sfx) {
        auto it = pk.find(s);
        if (it == pk.end()) VK_FAIL("Unknown suffix " + s);
        if (!hasPackage(it->second)) VK_FAIL("Package " + it->second + " for suffix " + s + " is not installed");
    }
    suffix = sfx[0];
    suffix2 = sfx.size() > 1 ? sfx[1] : "";
    suffixOn = true;
}

void Engine::cmdIgnored(const std::vector<std::string> &) {}

// package omp N sets the threads of the /omp styles (0: OMP_NUM_THREADS, else 1);
// the settings of other packages change nothing here.
void Engine::cmdPackage(const std::vector<std::string> &a)
{
    if (a.size() < 2) VK_FAIL("Illegal package command: missing package name");
    if (a[1] != "omp") return;
    if (a.size() < 3) VK_FAIL("Illegal package omp command: expected the number of threads");
    // Only the thread count is read; other words after it are ignored.
    long long n = inumeric(a[2]);
    if (n < 0 || n > 1024) VK_FAIL("Illegal number of package omp threads " + a[2]);
    if (n == 0) {
        const char *env = getenv("OMP_NUM_THREADS");
        // The environment value is truncated and clamped to 1..1024: "8" gives 8, "2.7" gives 2
        // and "0" gives 1. An unset or non-numeric value gives 1.
        n = env && isNumber(env) ? std::max(1LL, std::min(1024LL, (long long)atof(env))) : 1;
    }
    nthreads = (int)n;
}

// ---- publishing for queries from other threads

void Engine::publish()
{
    // The snapshot is built without the lock, and pubMutex is held only to move it into pub.
    // Several entries are fixed constants.
    Published p;
    p.settings = {{"box_exist", boxExist ? 1 : 0},
                  {"dimension", dimension},
                  {"ntypes", ntypes},
                  {"nbondtypes", nbondtypes},
                  {"bigint", 8},
                  {"tagint", 4},
                  {"imageint", 4},
                  {"molecule_flag", molFlag ? 1 : 0},
                  {"q_flag", qFlag ? 1 : 0},
                  {"mu_flag", 0},
                  {"radius_flag", 0},
                  {"ellipsoid_flag", 0},
                  {"line_flag", 0},
                  {"tri_flag", 0},
                  {"body_flag", 0},
                  {"bond_flag", bondFlag ? 1 : 0},
                  {"thermo_every", thermoEvery},
                  {"thermo_norm", normFlag() ? 1 : 0},
                  {"nlocal", (int)natoms()},
                  {"nghost", (int)ghostOwner.size()},
                  {"nall", (int)(natoms() + ghostOwner.size())},
                  {"world_size", 1},
                  {"world_rank", 0},
                  {"universe_size", 1},
                  {"universe_rank", 0},
                  {"nthreads", nthreads},
                  {"newton_pair", 1},
                  {"newton_bond", 1},
                  {"triclinic", 0},
                  {"nbonds", (int)bonds.size()}};
    // Each category holds ids in container order; a category with no ids gets no entry.
    for (auto &c : computes) p.ids["compute"].push_back(c->id);
    for (auto &f : fixes) p.ids["fix"].push_back(f->id);
    for (auto &d : dumps) p.ids["dump"].push_back(d->id);
    for (auto &r : regionOrder) p.ids["region"].push_back(r);
    for (auto &g : groupNames)
        if (!g.empty()) p.ids["group"].push_back(g);
    for (size_t i = 0; i < variables.size(); ++i) {
        p.ids["variable"].push_back(variables[i].name);
        // variableInfo is filled at the same index as the variable's name in ids["variable"].
        p.variableInfo.push_back(variableInfoLine(i));
    }
    // This creates the "molecule" entry even when there are no molecules.
    p.ids["molecule"];
    for (auto &m : molecules) p.ids["molecule"].push_back(m->id);
    std::lock_guard<std::mutex> lk(pubMutex);
    pub = std::move(p);
}

void Engine::resetPublishedOutput()
{
    // Without the thermo lock: the front end may hold it across the start of
    // an input. Readers index the row by thermoNum, and the row itself stays
    // as it was until the next one replaces it under the lock.
    thermoNum = 0;
    // The recorded step is the current timestep; thermoSerial changes with every reset, which
    // marks a new series.
    thermoStep = ntimestep;
    ++thermoSerial;
    // the slots keep their text: a reader holding an old pointer stays valid
    imageCount = 0;
}

void Engine::setImageName(const std::string &name)
{
    // a ring of slots: a reader holding the previous pointer never sees it change
    int slot = (imageSlot.load() + 1) % IMAGE_SLOTS;
    // The name is written into its slot before imageSlot points there, and snprintf cuts it to the
    // slot's size.
    snprintf(imageNames[slot], sizeof imageNames[slot], "%s", name.c_str());
    imageSlot = slot;
    // Counts names set since the last resetPublishedOutput.
    imageCount++;
}

} // namespace vk

// Arbitrary input text for the engine on a small system: every input must come
// back (with or without an error) and leave the engine usable.
#include "fuzzsupport.h"
#include "varnok.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool allowed(const std::string &text)
{
    // no process-wide side effects (working folder, environment), no endless
    // loops, no runs with steps, no systems or pictures of millions of points
    // (legal, but too slow for the time limit) and no writes outside the
    // private folder
    for (const char *w : {"shell", "jump", "timer", "getenv", "create_atoms", "size"})
        if (text.find(w) != std::string::npos) return false;
    if (text.find('/') != std::string::npos)
        for (const char *w : {"log", "print", "write_", "restart", "dump"})
            if (text.find(w) != std::string::npos) return false;
    return true;
}

const char *SETUP = "units lj\natom_style atomic\nlattice fcc 0.8442\n"
                    "region box block 0 2 0 2 0 2\ncreate_box 2 box\ncreate_atoms 1 box\nmass * 1.0\n"
                    "velocity all create 1.0 4928\npair_style lj/cut 2.5\npair_coeff * * 1.0 1.0\nfix 1 all nve\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    if (!allowed(text)) return 0;
    enterPrivateFolder("fuzz_libvarnok");
    // a fresh instance per input: variables survive "clear" and would pile up
    const char *argv[] = {"fuzz", "-log", "none"};
    void *h = varnok_open_no_mpi(3, const_cast<char **>(argv), nullptr);
    if (!h) abort();
    varnok_commands_string(h, SETUP);
    if (varnok_has_error(h)) abort();
    // every run of the input does its set-up and no steps, as in a dry run
    varnok_command(h, "timer timeout 0 every 1");
    varnok_commands_string(h, text.c_str());
    char buf[1024];
    int kind = varnok_get_last_error_message(h, buf, sizeof buf);
    if (kind != 0 && kind != 1) abort();
    if (kind == 1 && buf[0] == '\0') abort(); // an error always carries a message
    if (varnok_is_running(h)) abort();
    // a few real steps with whatever the input left behind: the zero timeout
    // ended with the input, so fixes, styles and settings now meet dynamics
    varnok_commands_string(h, "run 3 post no");
    kind = varnok_get_last_error_message(h, buf, sizeof buf);
    if (kind != 0 && kind != 1) abort();
    if (kind == 1 && buf[0] == '\0') abort();
    varnok_command(h, "print fuzz-still-alive");
    if (varnok_has_error(h)) abort();
    if (varnok_version(h) < 20260902) abort();
    varnok_close(h);
    return 0;
}

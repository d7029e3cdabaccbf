// The image command of the engine: each input byte picks a word of the image
// and dump_modify grammar or a number, so that nearly every input is made of
// real keywords with wrong, missing or odd values. Every command must come
// back with a message, or write a picture of the size it asked for.
#include "varnok.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzsupport.h"

namespace {

const char *const WORDS[] = {
    // image keywords
    "adiam", "acolor", "atom", "bond", "body", "fix", "compute", "region", "line", "tri", "ellipsoid", "view", "zoom",
    "center", "up", "persp", "box", "axes", "subbox", "shiny", "fsaa", "ssao", "ssaosamples", "autobond", "depthcue",
    "defocus", "outline", "lights", "specular", "metal", "metalfinish", "gamma", "element", "type", "diameter", "mol",
    "q", "id", "mass", "x", "vx", "fz", "c_ke", "c_prop", "c_prop[1]", "c_prop[3]", "c_bl", "v_va", "v_ve", "f_1",
    "f_1[1]", "wall", "chunk", "frame", "filled", "transparent", "points", "back", "fill", "key", "ambient",
    // dump_modify keywords
    "acolor", "adiam", "amap", "bmap", "backcolor", "backcolor2", "bcolor", "bdiam", "boxcolor", "color", "colorscale",
    "atrans", "btrans", "boxtrans", "axestrans", "ctrans", "ftrans", "pad", "first", "every", "sort", "unwrap",
    "element", "framerate", "bitrate", "flush", "append",
    // values
    "yes", "no", "auto", "min", "max", "cf", "ca", "sa", "c", "d", "s", "red", "blue", "white", "black", "none", "*",
    "1*2", "2", "1", "0", "-1", "0.5", "1e6", "-1e300", "nan", "inf", "C", "O", "H", "Xx", "all", "g", "wall", "static",
    "dynamic", "ll", "lr", "ul", "ur", "lc", "uc", "mid", "local", "r", "1.0/2", "0x"};
constexpr size_t NWORDS = sizeof WORDS / sizeof WORDS[0];

const char *SETUP =
    "units lj\natom_style full\nboundary p p f\nlattice fcc 0.8442\nregion box block 0 2 0 2 0 2\n"
    "create_box 2 box bond/types 1\ncreate_atoms 1 box\nmass * 1.0\nset type 1 type/fraction 2 0.5 99\n"
    "set group all charge 0.1\nset group all mol 1\nvelocity all create 1.0 4928\npair_style lj/cut 2.5\n"
    "pair_coeff * * 1.0 1.0\nbond_style harmonic\nbond_coeff 1 10 1\nfix 1 all wall/reflect zlo EDGE zhi EDGE\n"
    "compute ke all ke/atom\ncompute prop all property/atom vx vy vz\ncompute bl all bond/local dist\n"
    "compute chunk all chunk/atom type\nregion ball sphere 1 1 1 1\nvariable va atom x+y\nvariable ve equal 2\n"
    "run 0 post no\n";

std::string words(const uint8_t *data, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += ' ';
        if (data[i] < NWORDS) out += WORDS[data[i]];
        else out += std::to_string((int)data[i] - 200); // small numbers, some negative
    }
    return out;
}

// width and height of a binary PPM, or false
bool ppmSize(const char *path, int &w, int &h)
{
    FILE *fp = fopen(path, "rb");
    if (!fp) return false;
    int maxval = 0;
    bool ok = fscanf(fp, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255;
    fclose(fp);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 200) return 0;
    enterPrivateFolder("fuzz_libvarnok_image");
    // the byte 255 splits image keywords from dump_modify keywords
    const uint8_t *split = static_cast<const uint8_t *>(memchr(data, 255, size));
    const size_t nimage = split ? (size_t)(split - data) : size;
    const std::string image = words(data, nimage);
    const std::string modify = split ? words(split + 1, size - nimage - 1) : std::string();
    static void *h = [] {
        const char *argv[] = {"fuzz", "-log", "none"};
        void *e = varnok_open_no_mpi(3, const_cast<char **>(argv), nullptr);
        if (!e) abort();
        varnok_commands_string(e, SETUP);
        FUZZ_ASSERT(!varnok_has_error(e));
        return e;
    }();
    unlink("pic.ppm");
    // the size comes last among the image keywords, so pictures stay small
    const std::string cmd = "write_dump all image pic.ppm type type" + image + " size 40 30" + (split ? " modify" + modify : "");
    varnok_command(h, cmd.c_str());
    char buf[1024];
    const int kind = varnok_get_last_error_message(h, buf, sizeof buf);
    FUZZ_ASSERT(kind == 0 || kind == 1);
    int w = 0, ht = 0;
    if (kind == 1) {
        FUZZ_ASSERT(buf[0] != '\0');
    } else {
        // a picture of the requested size (twice that with fsaa)
        FUZZ_ASSERT(ppmSize("pic.ppm", w, ht));
        FUZZ_ASSERT((w == 40 && ht == 30) || (w == 80 && ht == 60));
    }
    FUZZ_ASSERT(!varnok_is_running(h));
    // the instance stays usable; settings of this command are not kept
    varnok_command(h, "print fuzz-still-alive");
    FUZZ_ASSERT(!varnok_has_error(h));
    return 0;
}

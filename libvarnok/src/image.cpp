// Image dumps: the keyword grammar, a small software renderer (orthographic
// camera, shaded spheres in a depth buffer, bonds, box, axes) and the
// PPM/PNG/JPEG writers.
#include "image.h"
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#ifdef VARNOK_HAVE_PNG
#include <png.h>
#endif
#ifdef VARNOK_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace vk {

Dump::~Dump() = default;

namespace {

// The named colours: the 140 web colour names the viewer offers (orange and
// darkgray are the engine's own shades, as in its default type colours), plus
// the spellings grey, darkgrey and lightgray.
const std::map<std::string, Color> &namedColors()
{
    // The table is turned into a map once, on the first call, and every later call returns that
    // same map. Lookups therefore cost one tree search, and a name must match a key exactly, in
    // the lower case it is written with here.
    static const std::map<std::string, Color> m = [] {
        // The channels are kept as integers 0..255 so the table stays compact; they become
        // fractions only when the map is filled below.
        struct C {
            const char *n;
            int r, g, b;
        } tab[] = {
        {"aliceblue", 240, 248, 255}, {"antiquewhite", 250, 235, 215}, {"aqua", 0, 255, 255},
        {"aquamarine", 127, 255, 212}, {"azure", 240, 255, 255}, {"beige", 245, 245, 220}, {"bisque", 255, 228, 196},
        {"black", 0, 0, 0}, {"blanchedalmond", 255, 235, 205}, {"blue", 0, 0, 255}, {"blueviolet", 138, 43, 226},
        {"brown", 165, 42, 42}, {"burlywood", 222, 184, 135}, {"cadetblue", 95, 158, 160},
        {"chartreuse", 127, 255, 0}, {"chocolate", 210, 105, 30}, {"coral", 255, 127, 80},
        {"cornflowerblue", 100, 149, 237}, {"cornsilk", 255, 248, 220}, {"crimson", 220, 20, 60},
        {"cyan", 0, 255, 255}, {"darkblue", 0, 0, 139}, {"darkcyan", 0, 139, 139}, {"darkgoldenrod", 184, 134, 11},
        {"darkgray", 69, 69, 69}, {"darkgrey", 69, 69, 69}, {"darkgreen", 0, 100, 0}, {"darkkhaki", 189, 183, 107},
        {"darkmagenta", 139, 0, 139}, {"darkolivegreen", 85, 107, 47}, {"darkorange", 255, 140, 0},
        {"darkorchid", 153, 50, 204}, {"darkred", 139, 0, 0}, {"darksalmon", 233, 150, 122},
        {"darkseagreen", 143, 188, 143}, {"darkslateblue", 72, 61, 139}, {"darkslategray", 47, 79, 79},
        {"darkturquoise", 0, 206, 209}, {"darkviolet", 148, 0, 211}, {"deeppink", 255, 20, 147},
        {"deepskyblue", 0, 191, 255}, {"dimgray", 105, 105, 105}, {"dodgerblue", 30, 144, 255},
        {"firebrick", 178, 34, 34}, {"floralwhite", 255, 250, 240}, {"forestgreen", 34, 139, 34},
        {"fuchsia", 255, 0, 255}, {"gainsboro", 220, 220, 220}, {"ghostwhite", 248, 248, 255}, {"gold", 255, 215, 0},
        {"goldenrod", 218, 165, 32}, {"gray", 128, 128, 128}, {"grey", 128, 128, 128}, {"green", 0, 128, 0},
        {"greenyellow", 173, 255, 47}, {"honeydew", 240, 255, 240}, {"hotpink", 255, 105, 180},
        {"indianred", 205, 92, 92}, {"indigo", 75, 0, 130}, {"ivory", 255, 255, 240}, {"khaki", 240, 230, 140},
        {"lavender", 230, 230, 250}, {"lavenderblush", 255, 240, 245}, {"lawngreen", 124, 252, 0},
        {"lemonchiffon", 255, 250, 205}, {"lightblue", 173, 216, 230}, {"lightcoral", 240, 128, 128},
        {"lightcyan", 224, 255, 255}, {"lightgoldenrodyellow", 250, 250, 210}, {"lightgray", 211, 211, 211},
        {"lightgrey", 211, 211, 211}, {"lightgreen", 144, 238, 144}, {"lightpink", 255, 182, 193},
        {"lightsalmon", 255, 160, 122}, {"lightseagreen", 32, 178, 170}, {"lightskyblue", 135, 206, 250},
        {"lightslategray", 119, 136, 153}, {"lightsteelblue", 176, 196, 222}, {"lightyellow", 255, 255, 224},
        {"lime", 0, 255, 0}, {"limegreen", 50, 205, 50}, {"linen", 250, 240, 230}, {"magenta", 255, 0, 255},
        {"maroon", 128, 0, 0}, {"mediumaquamarine", 102, 205, 170}, {"mediumblue", 0, 0, 205},
        {"mediumorchid", 186, 85, 211}, {"mediumpurple", 147, 112, 219}, {"mediumseagreen", 60, 179, 113},
        {"mediumslateblue", 123, 104, 238}, {"mediumspringgreen", 0, 250, 154}, {"mediumturquoise", 72, 209, 204},
        {"mediumvioletred", 199, 21, 133}, {"midnightblue", 25, 25, 112}, {"mintcream", 245, 255, 250},
        {"mistyrose", 255, 228, 225}, {"moccasin", 255, 228, 181}, {"navajowhite", 255, 222, 173},
        {"navy", 0, 0, 128}, {"oldlace", 253, 245, 230}, {"olive", 128, 128, 0}, {"olivedrab", 107, 142, 35},
        {"orange", 255, 128, 0}, {"orangered", 255, 69, 0}, {"orchid", 218, 112, 214},
        {"palegoldenrod", 238, 232, 170}, {"palegreen", 152, 251, 152}, {"paleturquoise", 175, 238, 238},
        {"palevioletred", 219, 112, 147}, {"papayawhip", 255, 239, 213}, {"peachpuff", 255, 218, 185},
        {"peru", 205, 133, 63}, {"pink", 255, 192, 203}, {"plum", 221, 160, 221}, {"powderblue", 176, 224, 230},
        {"purple", 128, 0, 128}, {"red", 255, 0, 0}, {"rosybrown", 188, 143, 143}, {"royalblue", 65, 105, 225},
        {"saddlebrown", 139, 69, 19}, {"salmon", 250, 128, 114}, {"sandybrown", 244, 164, 96},
        {"seagreen", 46, 139, 87}, {"seashell", 255, 245, 238}, {"sienna", 160, 82, 45}, {"silver", 192, 192, 192},
        {"skyblue", 135, 206, 235}, {"slateblue", 106, 90, 205}, {"slategray", 112, 128, 144},
        {"snow", 255, 250, 250}, {"springgreen", 0, 255, 127}, {"steelblue", 70, 130, 180}, {"tan", 210, 180, 140},
        {"teal", 0, 128, 128}, {"thistle", 216, 191, 216}, {"tomato", 255, 99, 71}, {"turquoise", 64, 224, 208},
        {"violet", 238, 130, 238}, {"wheat", 245, 222, 179}, {"white", 255, 255, 255}, {"whitesmoke", 245, 245, 245},
        {"yellow", 255, 255, 0}, {"yellowgreen", 154, 205, 50}};
        std::map<std::string, Color> out;
        // Each channel is divided by 255, so the stored colours are fractions in 0..1, the same
        // range that dump_modify color accepts for its numbers. If a name occurred twice, the
        // later entry would win.
        for (auto &c : tab) out[c.n] = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
        return out;
    }();
    return m;
}

// default per-type colours, cycled over the types
const Color DEFTYPE[16] = {{1, 0, 0}, {34 / 255.0, 139 / 255.0, 34 / 255.0}, {0, 0, 1}, {1, 215 / 255.0, 0},
                           {0, 1, 1}, {1, 0, 1}, {192 / 255.0, 192 / 255.0, 192 / 255.0}, {1, 128 / 255.0, 0},
                           {0, 1, 0}, {0.5, 0.5, 0.5}, {139 / 255.0, 0, 0}, {0, 100 / 255.0, 0},
                           {0, 0, 139 / 255.0}, {0, 139 / 255.0, 139 / 255.0}, {139 / 255.0, 0, 139 / 255.0}, {69 / 255.0, 69 / 255.0, 69 / 255.0}};

// Elements 1..111 by symbol: colour (0xRRGGBB) and van der Waals radius, the
// radii agreeing with the viewer's periodic table (2.0 where none is tabulated).
struct ElementData {
    // Chemical symbol, matched case-sensitively by findElement.
    const char *symbol;
    // Packed colour, split into its three bytes by elementColor.
    unsigned rgb;
    // Radius in the units of the atom positions; atomLook doubles it to get the sphere diameter
    // when the diameter mode is element.
    double radius;
};
// Entries are reached only through findElement's map, which keys them by symbol, so a lookup does
// not depend on where an entry sits in the array.
const ElementData ELEMENTS[] = {
    {"H", 0xFFFFFF, 1.2}, {"He", 0xD9FFFF, 1.4}, {"Li", 0xCC80FF, 1.82}, {"Be", 0xC2FF00, 2.0},
    {"B", 0xFFB5B5, 1.92}, {"C", 0x909090, 1.7}, {"N", 0x3050F8, 1.55}, {"O", 0xFF0D0D, 1.52},
    {"F", 0x90E050, 1.47}, {"Ne", 0xB3E3F5, 1.54}, {"Na", 0xAB5CF2, 2.27}, {"Mg", 0x8AFF00, 1.73},
    {"Al", 0xBFA6A6, 2.0}, {"Si", 0xF0C8A0, 2.1}, {"P", 0xFF8000, 1.8}, {"S", 0xFFFF30, 1.8},
    {"Cl", 0x1FF01F, 1.75}, {"Ar", 0x80D1E3, 1.88}, {"K", 0x8F40D4, 1.76}, {"Ca", 0x3DFF00, 1.37},
    {"Sc", 0xE6E6E6, 2.0}, {"Ti", 0xBFC2C7, 2.0}, {"V", 0xA6A6AB, 2.0}, {"Cr", 0x8A99C7, 2.0},
    {"Mn", 0x9C7AC7, 2.0}, {"Fe", 0xE06633, 2.0}, {"Co", 0xF090A0, 2.0}, {"Ni", 0x50D050, 1.63},
    {"Cu", 0xC88033, 1.4}, {"Zn", 0x7D80B0, 1.39}, {"Ga", 0xC28F8F, 1.87}, {"Ge", 0x668F8F, 2.0},
    {"As", 0xBD80E3, 1.85}, {"Se", 0xFFA100, 1.9}, {"Br", 0xA62929, 1.85}, {"Kr", 0x5CB8D1, 2.02},
    {"Rb", 0x702EB0, 2.0}, {"Sr", 0x00FF00, 2.0}, {"Y", 0x94FFFF, 2.0}, {"Zr", 0x94E0E0, 2.0},
    {"Nb", 0x73C2C9, 2.0}, {"Mo", 0x54B5B5, 2.0}, {"Tc", 0x3B9E9E, 2.0}, {"Ru", 0x248F8F, 2.0},
    {"Rh", 0x0A7D8C, 2.0}, {"Pd", 0x006985, 1.63}, {"Ag", 0xC0C0C0, 1.72}, {"Cd", 0xFFD98F, 1.58},
    {"In", 0xA67573, 1.93}, {"Sn", 0x668080, 2.17}, {"Sb", 0x9E63B5, 2.0}, {"Te", 0xD47A00, 2.06},
    {"I", 0x940094, 1.98}, {"Xe", 0x429EB0, 2.16}, {"Cs", 0x57178F, 2.0}, {"Ba", 0x00C900, 2.0},
    {"La", 0x70D4FF, 2.0}, {"Ce", 0xFFFFC7, 2.0}, {"Pr", 0xD9FFC7, 2.0}, {"Nd", 0xC7FFC7, 2.0},
    {"Pm", 0xA3FFC7, 2.0}, {"Sm", 0x8FFFC7, 2.0}, {"Eu", 0x61FFC7, 2.0}, {"Gd", 0x45FFC7, 2.0},
    {"Tb", 0x30FFC7, 2.0}, {"Dy", 0x1FFFC7, 2.0}, {"Ho", 0x00FF9C, 2.0}, {"Er", 0x00E675, 2.0},
    {"Tm", 0x00D452, 2.0}, {"Yb", 0x00BF38, 2.0}, {"Lu", 0x00AB24, 2.0}, {"Hf", 0x4DC2FF, 2.0},
    {"Ta", 0x4DA6FF, 2.0}, {"W", 0x2194D6, 2.0}, {"Re", 0x267DAB, 2.0}, {"Os", 0x266696, 2.0},
    {"Ir", 0x175487, 2.0}, {"Pt", 0xD0D0E0, 1.72}, {"Au", 0xFFD123, 1.66}, {"Hg", 0xB8B8D0, 1.55},
    {"Tl", 0xA6544D, 1.96}, {"Pb", 0x575961, 2.02}, {"Bi", 0x9E4FB5, 2.0}, {"Po", 0xAB5C00, 2.0},
    {"At", 0x754F45, 2.0}, {"Rn", 0x428296, 2.0}, {"Fr", 0x420066, 2.0}, {"Ra", 0x007D00, 2.0},
    {"Ac", 0x70ABFA, 2.0}, {"Th", 0x00BAFF, 2.0}, {"Pa", 0x00A1FF, 2.0}, {"U", 0x008FFF, 1.86},
    {"Np", 0x0080FF, 2.0}, {"Pu", 0x006BFF, 2.0}, {"Am", 0x545CF2, 2.0}, {"Cm", 0x785CE3, 2.0},
    {"Bk", 0x8A4FE3, 2.0}, {"Cf", 0xA136D4, 2.0}, {"Es", 0xB31FD4, 2.0}, {"Fm", 0xB31FBA, 2.0},
    {"Md", 0xB30DA6, 2.0}, {"No", 0xBD0D87, 2.0}, {"Lr", 0xC70066, 2.0}, {"Rf", 0xCC0059, 2.0},
    {"Db", 0xD1004F, 2.0}, {"Sg", 0xD90045, 2.0}, {"Bh", 0xE00038, 2.0}, {"Hs", 0xE6002E, 2.0},
    {"Mt", 0xEB0026, 2.0}, {"Ds", 0xF00020, 2.0}, {"Rg", 0xF5001A, 2.0}};

// Returns null for any symbol not in the table, including other capitalisations such as "FE".
const ElementData *findElement(const std::string &el)
{
    // The map holds pointers into ELEMENTS, which stay valid for the whole run because the array
    // has static storage; the map is built once, on first use.
    static const std::map<std::string, const ElementData *> m = [] {
        std::map<std::string, const ElementData *> out;
        for (const ElementData &e : ELEMENTS) out[e.symbol] = &e;
        return out;
    }();
    auto it = m.find(el);
    return it == m.end() ? nullptr : it->second;
}

// an unknown name is drawn pink, the colour nothing else has
Color elementColor(const std::string &el)
{
    const ElementData *e = findElement(el);
    if (!e) return Color{1, 0.08, 0.58};
    // The top byte is red, the middle one green and the low one blue. For example, 0x8040FF gives
    // 128/255 ≈ 0.50, 64/255 ≈ 0.25 and 1.0.
    return Color{(e->rgb >> 16) / 255.0, ((e->rgb >> 8) & 0xff) / 255.0, (e->rgb & 0xff) / 255.0};
}

double elementRadius(const std::string &el)
{
    const ElementData *e = findElement(el);
    // Symbols missing from the table get 2.0, except the dummy symbol X, which gets 1.5.
    return e ? e->radius : el == "X" ? 1.5 : 2.0;
}

// Largest width or height accepted by the size keyword.
constexpr int MAX_IMAGE_SIDE = 10000;
// Above this many output pixels, fsaa is ignored in writeImage, because the doubled canvas would
// hold four times as many pixels.
constexpr double MAX_FSAA_PIXELS = 4.0e6;
// Range enforced by the zoom keyword; the zoom multiplies the pixels-per-length scale in
// aimCamera.
constexpr double MIN_ZOOM = 1.0e-3, MAX_ZOOM = 1.0e3;
// a canvas holds 16 bytes per pixel (twice that before down-sampling)
constexpr double MAX_IMAGE_PIXELS = 5.0e7;

// Both raisers are noreturn, so helpers such as Args::yn and Args::word can end in a call to them
// without a return statement.
[[noreturn]] void illegal(const std::string &what) { VK_FAIL("Illegal dump image command: " + what); }
[[noreturn]] void illegalMod(const std::string &what) { VK_FAIL("Illegal dump_modify command: " + what); }

// The cast to unsigned char before tolower keeps bytes above 127 in the range tolower accepts.
std::string lower(std::string s)
{
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

enum class Fmt { PPM, PNG, JPEG };

// The extension is matched case-insensitively, so shot.PNG counts as PNG. A known extension whose
// library was not built in fails here, when the command is given, rather than when the first
// picture is written.
Fmt formatOf(const std::string &file)
{
    std::string l = lower(file);
    if (endsWith(l, ".ppm")) return Fmt::PPM;
    if (endsWith(l, ".png")) {
#ifdef VARNOK_HAVE_PNG
        return Fmt::PNG;
#else
        illegal("PNG images are not supported by this build");
#endif
    }
    if (endsWith(l, ".jpg") || endsWith(l, ".jpeg")) {
#ifdef VARNOK_HAVE_JPEG
        return Fmt::JPEG;
#else
        illegal("JPEG images are not supported by this build");
#endif
    }
    // Any other name is rejected, including one without an extension.
    illegal("unsupported image file format of " + file + " (use .ppm, .png or .jpg)");
}

// Binary PPM: a header with the width, the height and maxval 255, then w*h*3 bytes, row after row,
// in the order the buffer holds them.
bool writePPM(const std::string &file, int w, int h, const std::vector<unsigned char> &rgb)
{
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp) return false;
    fprintf(fp, "P6\n%d %d\n255\n", w, h);
    // A short write and a failing close each make the result false. The close is always attempted,
    // so the handle is released either way.
    bool ok = fwrite(rgb.data(), 1, rgb.size(), fp) == rgb.size();
    ok = (fclose(fp) == 0) && ok;
    return ok;
}

#ifdef VARNOK_HAVE_PNG
bool writePNG(const std::string &file, int w, int h, const std::vector<unsigned char> &rgb)
{
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp) return false;
    // Default libpng error handlers are kept; libpng errors longjmp back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        fclose(fp);
        return false;
    }
    // setjmp returns here a second time when libpng reports an error. This path must then release
    // both structures and close the file before reporting failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    // 8 bits per channel, RGB, no interlacing: this matches the packed three-bytes-per-pixel
    // buffer.
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts y*w*3 bytes into the buffer. The cast only adapts the const buffer to the row
    // pointer type the call takes.
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[(size_t)y * w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(fp) == 0;
}
#endif

#ifdef VARNOK_HAVE_JPEG
// libjpeg error manager with a jump buffer after it. jpegFail gets the whole struct back from
// cinfo->err, which works because mgr is the first member.
struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo)
{
    // the default handler ends the process; return to the writer instead
    longjmp(reinterpret_cast<JpegErr *>(cinfo->err)->jump, 1);
}

bool writeJPEG(const std::string &file, int w, int h, const std::vector<unsigned char> &rgb)
{
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp) return false;
    jpeg_compress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // Fatal libjpeg errors go to jpegFail, which jumps back into this function instead of ending
    // the process.
    err.mgr.error_exit = jpegFail;
    // Warnings and trace messages are dropped rather than printed.
    err.mgr.output_message = [](j_common_ptr) {};
    // Reached a second time through longjmp when the library fails. Destroying the compress object
    // frees whatever state was already set up.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        fclose(fp);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 90 on libjpeg's 0..100 scale; TRUE limits the quantisation tables to baseline
    // values.
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Rows are fed one at a time; next_scanline advances by the number of rows written, and the
    // loop ends when it reaches the image height.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[(size_t)cinfo.next_scanline * w * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return fclose(fp) == 0;
}
#endif

} // namespace

// Names defined with dump_modify color are looked up first, so they can redefine a named colour.
// The modify flag only picks which command the error message names.
static Color lookupColor(const Engine &e, const std::string &name, bool modify)
{
    auto u = e.userColors.find(name);
    if (u != e.userColors.end()) return u->second;
    auto it = namedColors().find(name);
    if (it == namedColors().end()) {
        if (modify) illegalMod("unknown color " + name);
        illegal("unknown color " + name);
    }
    return it->second;
}

Dump *Engine::findDump(const std::string &id)
{
    // Linear search by ID, returning null when no dump matches; cmdDump refuses duplicate IDs, so
    // at most one can match.
    for (auto &d : dumps)
        if (d->id == id) return d.get();
    return nullptr;
}

namespace {

// Compute and fix styles that draw graphics objects into images.
bool drawsGraphics(const std::string &styleBase, bool isFix)
{
    // Only wall/reflect fixes and chunk/atom computes qualify; callers pass the style with its
    // accelerator suffix removed by baseStyle.
    return isFix ? styleBase == "wall/reflect" : styleBase == "chunk/atom";
}

std::string baseStyle(const std::string &s)
{
    // Strips the first listed suffix that matches, e.g. "wall/reflect/kk" becomes "wall/reflect";
    // at most one suffix is removed.
    for (const char *sfx : {"/omp", "/opt", "/intel", "/gpu", "/kk"})
        if (endsWith(s, sfx)) return s.substr(0, s.size() - std::string(sfx).size());
    return s;
}

// Cursor over one command's words, shared by all keyword parsers. a is the word list and i the
// index of the current keyword. In the methods, k counts values after that keyword, so num(2)
// reads the second value.
struct Args {
    // Held by reference, so the word list must outlive the Args.
    const std::vector<std::string> &a;
    // A reference to the caller's own index: when a parser advances i, it moves the caller's loop
    // too.
    size_t &i;
    // True for dump_modify, whose errors use a different message prefix from dump image.
    bool modify;
    [[noreturn]] void bad(const std::string &what) const
    {
        if (modify) illegalMod(what);
        illegal(what);
    }
    // exactly k values follow the keyword
    void need(size_t k) const
    {
        // Fails unless a[i+k] exists. For example, with 10 words and i = 8, need(2) fails because
        // index 10 is past the end.
        if (i + k >= a.size()) bad("expected " + std::to_string(k) + " argument" + (k == 1 ? "" : "s") + " after " + a[i]);
    }
    double num(size_t k) const
    {
        // No bounds check here: need(k) must have been called first.
        const std::string &s = a[i + k];
        if (!isNumber(s)) bad("expected a number instead of '" + s + "' after " + a[i]);
        return numeric(s);
    }
    double numIn(size_t k, double lo, double hi) const
    {
        double v = num(k);
        // The negated test also rejects NaN, which fails both comparisons.
        if (!(v >= lo && v <= hi)) bad(a[i] + " value " + a[i + k] + " must be between " + fmtg(lo) + " and " + fmtg(hi));
        return v;
    }
    long long integer(size_t k, long long lo, long long hi) const
    {
        const std::string &s = a[i + k];
        // Words with a decimal point or an exponent are refused, so "2.0" and "1e3" do not count
        // as integers.
        if (!isNumber(s) || s.find_first_of(".eE") != std::string::npos) bad("expected an integer instead of '" + s + "' after " + a[i]);
        long long v = inumeric(s);
        if (v < lo || v > hi) bad(a[i] + " value " + s + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
        return v;
    }
    bool yn(size_t k) const
    {
        const std::string &s = a[i + k];
        // Only the exact lower-case words yes and no are accepted.
        if (s == "yes") return true;
        if (s == "no") return false;
        bad("expected yes or no instead of '" + s + "' after " + a[i]);
    }
    const std::string &word(size_t k, std::initializer_list<const char *> allowed) const
    {
        // The result is a reference into the word list, valid as long as that list is.
        const std::string &s = a[i + k];
        for (const char *w : allowed)
            if (s == w) return s;
        std::string list;
        // Joins the allowed words as "a, b, c" for the error message.
        for (const char *w : allowed) list += std::string(list.empty() ? "" : ", ") + w;
        bad("invalid " + a[i] + " setting '" + s + "' (expected one of " + list + ")");
    }
};

} // namespace

// Per-atom values named by an atom attribute word of the image command.
static std::vector<double> atomValues(Engine &e, const std::string &w, bool modify)
{
    // Local raiser that picks the command named in messages, like Args::bad.
    auto bad = [&](const std::string &m) {
        if (modify) illegalMod(m);
        illegal(m);
    };
    size_t n = e.natoms();
    // The result always has one value per atom. Entries not set by a branch stay 0.
    std::vector<double> vals(n, 0.0);
    if (startsWith(w, "v_")) {
        Variable *var = e.findVariable(w.substr(2));
        if (!var) bad("variable " + w.substr(2) + " does not exist");
        if (var->style != VarStyle::Atom) bad("variable " + w.substr(2) + " is not atom-style");
        // The first stored expression of the atom-style variable is evaluated for all atoms. The
        // result is padded with zeros, or cut, to the atom count.
        vals = e.evalAtom(var->values[0]);
        vals.resize(n, 0.0);
        return vals;
    }
    if (startsWith(w, "c_") || startsWith(w, "f_")) {
        std::string id = w.substr(2);
        int col = 0;
        size_t br = id.find('[');
        if (br != std::string::npos) {
            if (id.back() != ']' || !isNumber(id.substr(br + 1, id.size() - br - 2))) bad("invalid column in " + w);
            // Huge column numbers are clamped to 2^20 before narrowing to int, so they fail the
            // range check against ncols instead of wrapping. For example, "c_stress[3]" gives the
            // ID "stress" and column 3.
            col = (int)std::min<long long>(inumeric(id.substr(br + 1, id.size() - br - 2)), 1 << 20);
            id.erase(br);
            if (col < 1) bad("invalid column in " + w);
        }
        // Every fix reference ends in an error: either the fix does not exist, or it is reported
        // as having no per-atom values.
        if (w[0] == 'f') {
            if (!e.findFix(id)) bad("fix ID " + id + " does not exist");
            bad("fix " + id + " does not calculate per-atom values");
        }
        Compute *c = e.findCompute(id);
        if (!c) bad("compute ID " + id + " does not exist");
        if (!e.computeIsPeratom(*c)) bad("compute " + id + " does not calculate per-atom values");
        // Evaluated now, so peratom or columns hold current values before they are copied.
        e.evalCompute(*c);
        // Column 0 means no brackets were given. That is allowed only for a per-atom vector (ncols
        // 0); a per-atom array needs a column from 1 to ncols.
        if (col == 0) {
            if (c->ncols > 0) bad("compute " + id + " calculates a per-atom array: name a column");
            vals = c->peratom;
        } else {
            if (c->ncols == 0) bad("compute " + id + " calculates a per-atom vector: no column allowed");
            if (col > c->ncols) bad("compute " + id + " column " + std::to_string(col) + " is out of range");
            vals = c->columns[col - 1];
        }
        vals.resize(n, 0.0);
        return vals;
    }
    // Attributes that need a property the system lacks are rejected with a specific message before
    // the general name check.
    if (w == "mol" && !e.molFlag) bad("mol requires atom attribute molecule");
    if (w == "q" && !e.qFlag) bad("q requires atom attribute q");
    if (w == "mu") bad("mu requires atom attribute mu");
    if (w == "diameter") bad("diameter setting requires atom attribute radius");
    // Null-terminated, so the loop below needs no count.
    static const char *props[] = {"id", "mol", "mass", "q", "type", "x", "y", "z", "vx", "vy", "vz", "fx", "fy", "fz", nullptr};
    bool ok = false;
    for (int k = 0; props[k]; ++k) ok |= w == props[k];
    if (!ok) bad("invalid atom attribute " + w);
    for (size_t i = 0; i < n; ++i) {
        // The word is tested again for each atom. Letters map to offsets, e.g. "vy" reads v[3*i+1]
        // because 'y' - 'x' is 1. Forces read as 0 when the force array is shorter than the atoms.
        if (w == "id") vals[i] = e.tag[i];
        else if (w == "type") vals[i] = e.type[i];
        else if (w == "mol") vals[i] = e.molecule[i];
        else if (w == "mass") vals[i] = e.mass[e.type[i]];
        else if (w == "q") vals[i] = e.q[i];
        else if (w[0] == 'x' || w[0] == 'y' || w[0] == 'z') vals[i] = e.x[3 * i + (w[0] - 'x')];
        else if (w[0] == 'v') vals[i] = e.v[3 * i + (w[1] - 'x')];
        else vals[i] = e.f.size() > 3 * i ? e.f[3 * i + (w[1] - 'x')] : 0.0;
    }
    return vals;
}

namespace {

// Keywords of the dump image command: picture size and camera. False for other keywords.
bool imageViewKeyword(Engine &e, ImageParams &p, const Args &A, const std::string &kw)
{
    const std::vector<std::string> &a = A.a;
    size_t &i = A.i;
    if (kw == "size") {
        A.need(2);
        // size W H: each side is an integer from 1 to 10000.
        long long wdt = A.integer(1, 1, MAX_IMAGE_SIDE), hgt = A.integer(2, 1, MAX_IMAGE_SIDE);
        // The product is formed in double, so it cannot overflow. For example, 10000 x 6000 is 6e7
        // pixels and is refused even though each side is allowed.
        if ((double)wdt * hgt > MAX_IMAGE_PIXELS)
            illegal("image of " + std::to_string(wdt) + " x " + std::to_string(hgt)
                    + " pixels is too large (at most " + std::to_string((long long)MAX_IMAGE_PIXELS)
                    + " pixels)");
        p.width = (int)wdt;
        p.height = (int)hgt;
        i += 3;
    } else if (kw == "view") {
        // view theta phi: a literal must lie in its range; a v_ name only has to exist now and is
        // evaluated for each picture by viewValue.
        A.need(2);
        for (int k = 1; k <= 2; ++k) {
            if (startsWith(a[i + k], "v_")) {
                if (!e.findVariable(a[i + k].substr(2)))
                    illegal("variable " + a[i + k].substr(2) + " does not exist");
            } else if (k == 1)
                A.numIn(1, 0.0, 180.0);
            else
                A.numIn(2, -360.0, 360.0);
        }
        // Kept as text, so variable values are read when each picture is drawn.
        p.thetaStr = a[i + 1];
        p.phiStr = a[i + 2];
        i += 3;
    } else if (kw == "center") {
        A.need(4);
        // center s|d cx cy cz: the flag is stored as centerDynamic. aimCamera treats the three
        // values as fractions of the box lengths added to boxlo, so 0.5 0.5 0.5 is the box centre.
        p.centerDynamic = A.word(1, {"s", "d"}) == "d";
        for (int k = 0; k < 3; ++k) {
            const std::string &s = a[i + 2 + k];
            if (startsWith(s, "v_")) {
                if (!e.findVariable(s.substr(2)))
                    illegal("variable " + s.substr(2) + " does not exist");
            } else
                A.numIn(2 + k, -1e6, 1e6);
            p.centerStr[k] = s;
        }
        i += 5;
    } else if (kw == "up") {
        A.need(3);
        // Any non-zero vector is accepted; aimCamera makes it orthogonal to the view direction.
        for (int k = 0; k < 3; ++k) p.up[k] = A.numIn(1 + k, -1e10, 1e10);
        if (p.up[0] == 0 && p.up[1] == 0 && p.up[2] == 0) illegal("up vector must not be zero");
        i += 4;
    } else if (kw == "zoom") {
        A.need(1);
        p.zoom = A.num(1);
        if (!(p.zoom >= MIN_ZOOM && p.zoom <= MAX_ZOOM))
            illegal("zoom must be between 0.001 and 1000");
        i += 2;
    } else if (kw == "persp") {
        A.need(1);
        A.numIn(1, 0.0, 1e10);
        i += 2;
    } else {
        // Not a keyword of this group: i is left unchanged, so the caller can try the next group.
        return false;
    }
    return true;
}

// Keywords of the dump image command: box, axes, lighting and effects.
bool imageLookKeyword(Engine &e, ImageParams &p, const Args &A, const std::string &kw)
{
    const std::vector<std::string> &a = A.a;
    size_t &i = A.i;
    if (kw == "box") {
        A.need(2);
        // box yes|no diam: the diameter is a fraction of the longest box length, because
        // boxAndAxes multiplies it by maxlen.
        p.box = A.yn(1);
        p.boxDiam = A.numIn(2, 0.0, 1e10);
        i += 3;
    } else if (kw == "subbox") {
        A.need(2);
        p.subbox = A.yn(1);
        p.subboxDiam = A.numIn(2, 0.0, 1e10);
        i += 3;
    } else if (kw == "axes") {
        A.need(3);
        // axes loc len diam: "no" turns the axes off; any other listed word keeps them on and
        // picks the placement. Length and diameter are fractions of the longest box length.
        const std::string &loc =
            A.word(1, {"yes", "no", "upperleft", "lowerright", "upperright", "center"});
        p.axes = loc != "no";
        p.axesLoc = loc;
        p.axesLen = A.numIn(2, 0.0, 1e10);
        p.axesDiam = A.numIn(3, 0.0, 1e10);
        i += 4;
    } else if (kw == "shiny") {
        A.need(1);
        p.shiny = A.numIn(1, 0.0, 1.0);
        i += 2;
    } else if (kw == "fsaa") {
        A.need(1);
        p.fsaa = A.yn(1);
        i += 2;
    } else if (kw == "ssao") {
        A.need(3);
        p.ssao = A.yn(1);
        A.integer(2, 1, 0x7fffffff);
        p.ssaoStrength = A.numIn(3, 0.0, 1.0);
        i += 4;
    } else if (kw == "depthcue") {
        A.need(4);
        p.depthcue = A.yn(1);
        p.cueIntensity = A.numIn(2, 0.0, 1.0);
        // depthcue yes|no intensity color start: "auto" as the colour takes the background at draw
        // time in applyEffects, and "auto" as the start is stored as 0.
        p.cueAutoColor = a[i + 3] == "auto";
        if (!p.cueAutoColor) p.cueColor = lookupColor(e, a[i + 3], false);
        p.cueStart = a[i + 4] == "auto" ? 0.0 : A.numIn(4, 0.0, 1.0);
        i += 5;
    } else if (kw == "defocus") {
        A.need(3);
        p.defocus = A.yn(1);
        p.defocusIntensity = A.numIn(2, 0.0, 1.0);
        // defocus: an "auto" start is stored as -1, a value outside the 0..1 range allowed for
        // literal starts.
        p.defocusStart = a[i + 3] == "auto" ? -1.0 : A.numIn(3, 0.0, 1.0);
        i += 4;
    } else if (kw == "outline") {
        A.need(3);
        p.outline = A.yn(1);
        // Width in output pixels; applyEffects multiplies it by the supersampling factor.
        p.outlineWidth = (int)A.integer(2, 1, 20);
        p.outlineColor = lookupColor(e, a[i + 3], false);
        i += 4;
    } else {
        return false;
    }
    return true;
}

// Keywords of the dump image command: what is drawn (atoms, bonds, regions, graphics of fixes and
// computes).
bool imageContentKeyword(Engine &e, ImageParams &p, const Args &A, const std::string &kw)
{
    const std::vector<std::string> &a = A.a;
    size_t &i = A.i;
    if (kw == "atom") {
        A.need(1);
        p.atoms = A.yn(1);
        i += 2;
    } else if (kw == "adiam") {
        A.need(1);
        double dd = A.numIn(1, 1e-10, 1e10);
        // Sets one diameter for every type, slot 0 included.
        for (auto &x : p.typeDiam) x = dd;
        i += 2;
    } else if (kw == "bond") {
        A.need(2);
        // bond color diam: "none" in either place turns bonds off. A c_ colour needs a bond/local
        // compute. A number as the diameter clears the diameter mode, so bond() uses that number
        // directly.
        const std::string &c = a[i + 1], &dm = a[i + 2];
        if (c == "none")
            p.bonds = false;
        else if (c == "atom" || c == "type")
            p.bondColor = c;
        else if (startsWith(c, "c_")) {
            Compute *cc = e.findCompute(c.substr(2));
            if (!cc) illegal("compute ID " + c.substr(2) + " does not exist");
            if (cc->style != ComputeStyle::BondLocal)
                illegal("compute " + c.substr(2) + " does not calculate per-bond values");
            p.bondColor = c;
        } else
            illegal("invalid bond color setting " + c);
        if (dm == "none")
            p.bonds = false;
        else if (dm == "atom" || dm == "type")
            p.bondDiamMode = dm;
        else {
            p.bondDiamMode = "";
            p.bondDiam = A.numIn(2, 1e-10, 1e10);
        }
        // Bonds turn on only when neither setting is none, so "bond none 0.5" leaves them off.
        if (c != "none" && dm != "none") p.bonds = true;
        i += 3;
    } else if (kw == "autobond") {
        A.need(2);
        // autobond cut diam: bonds are drawn between atoms closer than cut instead of from the
        // topology; see Scene::bonds.
        p.autobond = true;
        p.autobondCut = A.numIn(1, 1e-10, 1e10);
        p.autobondDiam = A.numIn(2, 1e-10, 1e10);
        i += 3;
    } else if (kw == "region") {
        A.need(3);
        RegionDraw r;
        r.id = a[i + 1];
        if (!e.regions.count(r.id)) illegal("region ID " + r.id + " does not exist");
        r.color = lookupColor(e, a[i + 2], false);
        // region ID color style ...: frame takes a line diameter, transparent an opacity, points a
        // count and a diameter, and filled nothing more.
        r.style = A.word(3, {"frame", "filled", "transparent", "points"});
        // Number of values after the style word. For example, points gives 2, so need(5) checks
        // that its count and diameter exist.
        size_t extra = r.style == "points" ? 2 : r.style == "filled" ? 0 : 1;
        A.need(3 + extra);
        if (r.style == "frame")
            r.diam = A.numIn(4, 1e-10, 1e10);
        else if (r.style == "transparent")
            r.opacity = A.numIn(4, 0.0, 1.0);
        else if (r.style == "points") {
            r.npoints = (long)A.integer(4, 1, 10000000);
            r.diam = A.numIn(5, 1e-10, 1e10);
        }
        size_t k = i + 4 + extra;
        // Moves i to the first word after this style's values.
        i = k;
        // An optional "hull_points N" after the region settings sets npoints, which regionSurface
        // uses for its tessellation and regionPoints for its count.
        if (i < a.size() && a[i] == "hull_points") {
            A.need(1);
            r.npoints = (long)A.integer(1, 1, 10000000);
            i += 2;
        }
        p.regions.push_back(r);
    } else if (kw == "compute" || kw == "fix") {
        // compute|fix ID colorstyle flag1 flag2: the object must exist now and have a style that
        // draws graphics.
        A.need(4);
        ObjectDraw o;
        o.isFix = kw == "fix";
        o.id = a[i + 1];
        std::string style;
        if (o.isFix) {
            Fix *f = e.findFix(o.id);
            if (!f) illegal("fix ID " + o.id + " does not exist");
            style = f->styleName;
        } else {
            Compute *c = e.findCompute(o.id);
            if (!c) illegal("compute ID " + o.id + " does not exist");
            style = c->styleName;
        }
        if (!drawsGraphics(baseStyle(style), o.isFix))
            illegal(kw + " " + o.id + " of style " + style + " draws no graphics");
        o.colorStyle = A.word(2, {"type", "element", "const"});
        o.flag1 = A.numIn(3, -1e10, 1e10);
        o.flag2 = A.numIn(4, -1e10, 1e10);
        p.objects.push_back(o);
        i += 5;
    } else if (kw == "body" || kw == "line" || kw == "tri" || kw == "ellipsoid") {
        static const std::map<std::string, size_t> counts = {
            {"body", 3}, {"line", 2}, {"tri", 3}, {"ellipsoid", 4}};
        // These keywords pass only the argument count check and are then always refused, with a
        // message naming the atom style they need.
        A.need(counts.at(kw));
        illegal(kw + " keyword requires atom style " + kw);
    } else {
        return false;
    }
    return true;
}

} // namespace

void Engine::dumpImageCreate(Dump &d, const std::vector<std::string> &a, size_t i)
{
    // Type tables get ntypes+1 slots, so type numbers index them directly and slot 0 goes unused.
    d.image = std::make_unique<ImageParams>();
    ImageParams &p = *d.image;
    p.typeColor.resize(ntypes + 1);
    p.typeDiam.assign(ntypes + 1, 1.0);
    p.typeOpacity.assign(ntypes + 1, 1.0);
    p.elements.assign(ntypes + 1, "");
    // Default colours cycle through 16 entries, so type 17 gets type 1's colour.
    for (int t = 1; t <= ntypes; ++t) p.typeColor[t] = DEFTYPE[(t - 1) % 16];
    p.bondTypeColor.resize(nbondtypes + 1);
    // -1 marks a bond type with no diameter of its own; bond() then falls back to bondDiam.
    p.bondTypeDiam.assign(nbondtypes + 1, -1.0);
    for (int t = 1; t <= nbondtypes; ++t) p.bondTypeColor[t] = DEFTYPE[(t - 1) % 16];
    // Default two-entry colour map for per-atom values, also copied as the bond map.
    p.amap.entries = {{0, 0, true, false, {0, 0, 1}}, {1, 1, false, true, {1, 0, 0}}};
    p.bmap.entries = p.amap.entries;
    if (i + 2 > a.size()) illegal("missing color and diameter settings");
    p.colorMode = a[i];
    // Evaluating the attribute now makes a bad name fail at the dump command. The values are
    // thrown away and computed again for each picture in atomLook.
    if (p.colorMode != "element") atomValues(*this, p.colorMode, false);
    p.diamMode = a[i + 1];
    // Apart from type and element, only an atom-style variable may supply diameters.
    if (p.diamMode != "type" && p.diamMode != "element") {
        if (p.diamMode == "diameter") illegal("diameter setting requires atom attribute radius");
        if (!startsWith(p.diamMode, "v_")) illegal("invalid diameter setting " + p.diamMode);
        atomValues(*this, p.diamMode, false);
    }
    i += 2;
    // Args holds a reference to i, so each keyword parser advances this loop.
    Args A{a, i, false};
    while (i < a.size()) {
        const std::string kw = a[i];
        // Each group returns false, without consuming words, for a keyword it does not know; if no
        // group knows it, the command fails.
        if (!imageViewKeyword(*this, p, A, kw) && !imageLookKeyword(*this, p, A, kw)
            && !imageContentKeyword(*this, p, A, kw))
            illegal("unknown keyword " + kw);
    }
}

namespace {

// dump_modify keywords of the output: first, pad, every, the colour scale and the accepted no-ops.
bool modifyOutputKeyword(Engine &e, Dump &d, const Args &A, const std::string &kw)
{
    const std::vector<std::string> &a = A.a;
    size_t &i = A.i;
    if (kw == "first") {
        A.need(1);
        // first yes: dumpsAtStep then also writes at setup.
        d.first = A.yn(1);
        i += 2;
    } else if (kw == "pad") {
        A.need(1);
        // Number of digits the step is zero-padded to in file names; see imageFile.
        d.pad = (int)A.integer(1, 0, 30);
        i += 2;
    } else if (kw == "every") {
        A.need(1);
        d.every = (int)A.integer(1, 1, 0x7fffffff);
        i += 2;
    } else if (kw == "flush" || kw == "append" || kw == "unwrap") {
        A.need(1);
        A.yn(1);
        i += 2;
    } else if (kw == "sort") {
        A.need(1);
        if (a[i + 1] != "off" && a[i + 1] != "id") A.integer(1, -0x7fffffff, 0x7fffffff);
        i += 2;
    } else if (kw == "framerate" || kw == "bitrate") {
        A.need(1);
        A.numIn(1, 1e-10, 1e10);
        i += 2;
    } else if (kw == "colorscale") {
        A.need(1);
        // the colour scale of the picture is this dump's atom colour map
        if (A.yn(1))
            e.colorScaleDump = d.id;
        else if (e.colorScaleDump == d.id)
            e.colorScaleDump.clear();
        i += 2;
    } else {
        return false;
    }
    return true;
}

// dump_modify keywords of colours, sizes and opacities of atoms, bonds, box and axes.
bool modifyColorKeyword(Engine &e, ImageParams *p, const Args &A, const std::string &kw)
{
    const std::vector<std::string> &a = A.a;
    size_t &i = A.i;
    // Splits a '/'-separated list, e.g. "red/blue" into two colours. An empty piece, as in
    // "red//blue", is looked up as an empty name.
    auto colorList = [&](const std::string &s) {
        std::vector<Color> out;
        std::string cur;
        for (size_t k = 0; k <= s.size(); ++k) {
            if (k == s.size() || s[k] == '/') {
                out.push_back(lookupColor(e, cur, true));
                cur.clear();
            } else cur += s[k];
        }
        return out;
    };
    // Resolves the type range word at a[i+k] against n types into lo..hi. It fails when there are
    // no types of that kind.
    auto types = [&](size_t k, int n, int &lo, int &hi) {
        if (n < 1) illegalMod(a[i] + " without matching types");
        typeRange(a[i + k], n, lo, hi);
    };
    if (kw == "color") {
        A.need(4);
        Color c;
        for (int k = 0; k < 3; ++k) c[k] = A.numIn(2 + k, 0.0, 1.0);
        // Defines or redefines a colour name for any later colour setting; lookupColor prefers
        // these names over the built-in ones.
        e.userColors[a[i + 1]] = c;
        i += 5;
    } else if (kw == "backcolor" || kw == "backcolor2" || kw == "boxcolor") {
        A.need(1);
        Color c = lookupColor(e, a[i + 1], true);
        // p is null for text dumps: the setting is still checked but not stored.
        if (p) {
            if (kw == "backcolor")
                p->back = c;
            else if (kw == "boxcolor")
                p->boxColor = c;
            else {
                // backcolor2 both sets the second background colour and turns the gradient on.
                p->back2 = c;
                p->gradient = true;
            }
        }
        i += 2;
    } else if (kw == "acolor" || kw == "bcolor") {
        A.need(2);
        int lo, hi;
        types(1, kw == "acolor" ? e.ntypes : e.nbondtypes, lo, hi);
        auto cols = colorList(a[i + 2]);
        // The colour list is cycled over the range. For example, types 1 to 4 with red/blue become
        // red, blue, red, blue.
        if (p)
            for (int t = lo; t <= hi; ++t)
                (kw == "acolor" ? p->typeColor : p->bondTypeColor)[t] =
                    cols[(t - lo) % cols.size()];
        i += 3;
    } else if (kw == "adiam" || kw == "bdiam") {
        A.need(2);
        int lo, hi;
        types(1, kw == "adiam" ? e.ntypes : e.nbondtypes, lo, hi);
        double dd = A.numIn(2, 1e-10, 1e10);
        if (p)
            for (int t = lo; t <= hi; ++t) (kw == "adiam" ? p->typeDiam : p->bondTypeDiam)[t] = dd;
        i += 3;
    } else if (kw == "atrans" || kw == "btrans") {
        A.need(2);
        int lo, hi;
        // Bond transparency is accepted even with no bond types. It sets one opacity for all
        // bonds, whatever range is given.
        types(1, kw == "atrans" ? e.ntypes : std::max(1, e.nbondtypes), lo, hi);
        double o = A.numIn(2, 0.0, 1.0);
        if (p) {
            if (kw == "atrans")
                for (int t = lo; t <= hi; ++t) p->typeOpacity[t] = o;
            else
                p->bondOpacity = o;
        }
        i += 3;
    } else if (kw == "axestrans" || kw == "boxtrans") {
        A.need(1);
        double o = A.numIn(1, 0.0, 1.0);
        if (p) (kw == "axestrans" ? p->axesOpacity : p->boxOpacity) = o;
        i += 2;
    } else if (kw == "element") {
        // Needs exactly ntypes names after the keyword. Each name sets the type's element and
        // replaces its colour with the element colour.
        if (i + (size_t)e.ntypes >= a.size()) illegalMod("element requires one name per atom type");
        if (p)
            for (int t = 1; t <= e.ntypes; ++t) {
                p->elements[t] = a[i + t];
                p->typeColor[t] = elementColor(a[i + t]);
            }
        i += e.ntypes + 1;
    } else {
        return false;
    }
    return true;
}

// dump_modify amap and bmap: the colour maps of per-atom and per-bond values.
bool modifyColorMapKeyword(Engine &e, ImageParams *p, const Args &A, const std::string &kw)
{
    const std::vector<std::string> &a = A.a;
    size_t &i = A.i;
    if (kw == "amap" || kw == "bmap") {
        // amap|bmap lo hi style delta N entries...: the bounds are min, max, auto or numbers.
        // Numbers are only checked here; mapBounds parses them again.
        A.need(5);
        ImageParams::Map m;
        m.lo = a[i + 1];
        m.hi = a[i + 2];
        const std::string &st = a[i + 3];
        if (m.lo != "min" && m.lo != "auto") A.num(1);
        if (m.hi != "max" && m.hi != "auto") A.num(2);
        // The style is two letters: c (continuous), d or s (sequential), followed by a (absolute
        // values) or f (fractions of the range).
        if (st.size() != 2 || std::string("cds").find(st[0]) == std::string::npos
            || std::string("af").find(st[1]) == std::string::npos)
            illegalMod("invalid color map style " + st);
        m.style = st[0];
        m.range = st[1];
        // delta is used only by sequential maps, as the bin width.
        m.delta = A.numIn(4, 0.0, 1e300);
        if (m.style == 's' && !(m.delta > 0.0))
            illegalMod("sequential color map needs a positive bin width");
        long long n = A.integer(5, 1, 1000);
        // Words per entry: a position and a colour for c, a low, a high and a colour for d, and a
        // colour only for s.
        size_t per = m.style == 'c' ? 2 : m.style == 'd' ? 3 : 1;
        // Entries occupy a[i+6] to a[i+5+n*per]. For example, a continuous map with n = 2 needs
        // a[i+9] to exist.
        if (i + 5 + n * per >= a.size()) illegalMod("color map entries are missing");
        size_t k = i + 6;
        for (long long entry = 0; entry < n; ++entry) {
            ColorMapEntry me;
            if (per >= 2) {
                // "max" in the lower position sets hiMax and lo = 1.0; for continuous maps
                // mapColor places a hiMax entry at the top of the range.
                if (a[k] == "min")
                    me.loMin = true;
                else if (a[k] == "max")
                    me.hiMax = true, me.lo = 1.0;
                else if (isNumber(a[k]))
                    me.lo = numeric(a[k]);
                else
                    illegalMod("invalid color map position " + a[k]);
                ++k;
            }
            if (per == 3) {
                if (a[k] == "max")
                    me.hiMax = true;
                else if (isNumber(a[k]))
                    me.hi = numeric(a[k]);
                else if (a[k] != "min")
                    illegalMod("invalid color map position " + a[k]);
                ++k;
            }
            me.color = lookupColor(e, a[k++], true);
            m.entries.push_back(me);
        }
        // Continuous interpolation in mapColor relies on the first and last positions being the
        // ends of the range.
        if (m.style == 'c' && (!m.entries.front().loMin || !m.entries.back().hiMax))
            illegalMod("continuous color map must start at min and end at max");
        // auto is stored as min or max, so mapBounds sees only those words or numbers.
        if (m.lo == "auto") m.lo = "min";
        if (m.hi == "auto") m.hi = "max";
        // The whole map is replaced, not merged with the old one.
        if (p) (kw == "amap" ? p->amap : p->bmap) = m;
        // Moves i past the last colour word.
        i = k;
    } else {
        return false;
    }
    return true;
}

// dump_modify keywords of lighting, surfaces, gamma and the look of fix and compute graphics.
bool modifyRenderKeyword(Engine &e, ImageParams *p, const Args &A, const std::string &kw)
{
    const std::vector<std::string> &a = A.a;
    size_t &i = A.i;
    if (kw == "lights") {
        A.need(4);
        for (int k = 0; k < 4; ++k) {
            // lights: four values, each from 0 to 10, stored in order.
            double v = A.numIn(1 + k, 0.0, 10.0);
            if (p) p->lights[k] = v;
        }
        i += 5;
    } else if (kw == "specular") {
        A.need(1);
        const std::string &w = A.word(1, {"auto", "none", "wide", "narrow", "tight"});
        if (p) p->specular = w;
        i += 2;
    } else if (kw == "metal") {
        A.need(1);
        double m = A.numIn(1, 0.0, 1.0);
        if (p) p->metal = m;
        i += 2;
    } else if (kw == "metalfinish") {
        A.need(1);
        const std::string &w = A.word(1, {"satin", "polished", "mirror"});
        if (p) p->metalFinish = w;
        i += 2;
    } else if (kw == "gamma") {
        A.need(1);
        double g = A.numIn(1, 0.1, 10.0);
        if (p) p->gamma = g;
        i += 2;
    } else if (kw == "ssaosamples") {
        A.need(1);
        int n = (int)A.integer(1, 1, 256);
        if (p) p->ssaoSamples = n;
        i += 2;
    } else if (kw == "ccolor" || kw == "fcolor" || kw == "ctrans" || kw == "ftrans") {
        A.need(2);
        // ccolor|fcolor|ctrans|ftrans ID value: index 0 holds computes and 1 holds fixes, keyed by
        // ID, and Scene::object reads both tables.
        bool isC = kw[0] == 'c';
        if (isC ? !e.findCompute(a[i + 1]) : !e.findFix(a[i + 1]))
            illegalMod(std::string(isC ? "compute" : "fix") + " ID " + a[i + 1]
                       + " does not exist");
        if (endsWith(kw, "color")) {
            Color c = lookupColor(e, a[i + 2], true);
            if (p) p->objColor[isC ? 0 : 1][a[i + 1]] = c;
        } else {
            double o = A.numIn(2, 0.0, 1.0);
            if (p) p->objOpacity[isC ? 0 : 1][a[i + 1]] = o;
        }
        i += 3;
    } else {
        return false;
    }
    return true;
}

} // namespace

void Engine::dumpModify(Dump &d, const std::vector<std::string> &a, size_t i)
{
    // At least one setting must follow the ID. p is null for text dumps, so image keywords are
    // then only validated.
    if (i >= a.size()) illegalMod("no settings");
    ImageParams *p = d.image.get();
    Args A{a, i, true};
    while (i < a.size()) {
        const std::string kw = a[i];
        if (!modifyOutputKeyword(*this, d, A, kw) && !modifyColorKeyword(*this, p, A, kw)
            && !modifyColorMapKeyword(*this, p, A, kw) && !modifyRenderKeyword(*this, p, A, kw))
            illegalMod("unknown keyword " + kw);
    }
}

void Engine::cmdDump(const std::vector<std::string> &a)
{
    // Checks run in order: word count, box, duplicate ID, style, then that the file word is
    // present.
    if (a.size() < 5) VK_FAIL("Illegal dump command: expected ID, group, style, N and file");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Dump command before simulation box is defined");
    if (findDump(a[1])) VK_FAIL("Reuse of dump ID '" + a[1] + "'");
    if (a[3] != "image" && a[3] != "atom" && a[3] != "custom") VK_FAIL("Unrecognized dump style '" + a[3] + "'");
    if (a.size() < 6) VK_FAIL("Illegal dump command: expected ID, group, style, N and file");
    auto d = std::make_unique<Dump>();
    d->id = a[1];
    d->group = a[2];
    d->groupbit = groupBit(a[2]);
    long long n = inumeric(a[4]);
    // The interval must be positive and fit in an int.
    if (n <= 0 || n > 0x7fffffff) VK_FAIL("Illegal dump command: output interval must be positive");
    d->every = (int)n;
    d->file = a[5];
    if (a[3] == "image") {
        // Called only to reject an unsupported extension now. writeImage computes the format again
        // for each file name, after '*' is replaced.
        formatOf(d->file);
        dumpImageCreate(*d, a, 6);
    } else {
        dumpTextCreate(*d, a[3], a, 6);
    }
    // The dump list is changed only under pubMutex.
    std::lock_guard<std::mutex> lk(pubMutex);
    dumps.push_back(std::move(d));
}

void Engine::cmdDumpModify(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal dump_modify command: expected ID and settings");
    Dump *d = findDump(a[1]);
    if (!d) VK_FAIL("Could not find dump_modify ID " + a[1]);
    dumpModify(*d, a, 2);
}

void Engine::cmdUndump(const std::vector<std::string> &a)
{
    if (a.size() != 2) VK_FAIL("Illegal undump command: expected one dump ID");
    if (!eraseById(dumps, a[1])) VK_FAIL("Could not find undump ID " + a[1]);
}

void Engine::cmdWriteDump(const std::vector<std::string> &a)
{
    if (a.size() < 4) VK_FAIL("Illegal write_dump command: expected group, style and file");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Write_dump command before simulation box is defined");
    if (a[2] != "image" && a[2] != "atom" && a[2] != "custom") VK_FAIL("Unrecognized dump style '" + a[2] + "'");
    // Rewritten as a dump command with ID WRITE_DUMP and interval 1. For example, "write_dump all
    // image a.png modify backcolor white" becomes "dump WRITE_DUMP all image 1 a.png" plus
    // "dump_modify WRITE_DUMP backcolor white".
    std::vector<std::string> args = {"dump", "WRITE_DUMP", a[1], a[2], "1", a[3]};
    std::vector<std::string> mod = {"dump_modify", "WRITE_DUMP"};
    bool inModify = false;
    for (size_t i = 4; i < a.size(); ++i) {
        if (!inModify && a[i] == "modify") {
            inModify = true;
            continue;
        }
        // noinit is dropped, but only before modify.
        if (!inModify && a[i] == "noinit") continue;
        (inModify ? mod : args).push_back(a[i]);
    }
    // A local dump, written once and never added to dumps. A colorscale naming WRITE_DUMP still
    // passes writeImage's check through its ID test.
    Dump d;
    d.id = "WRITE_DUMP";
    d.group = a[1];
    d.groupbit = groupBit(a[1]);
    d.file = a[3];
    if (a[2] == "image") {
        formatOf(d.file);
        dumpImageCreate(d, args, 6);
    } else {
        dumpTextCreate(d, a[2], args, 6);
    }
    // Applied only when words followed modify.
    if (mod.size() > 2) dumpModify(d, mod, 2);
    writeDump(d);
}

void Engine::dumpsAtStep(int64_t step, bool setup)
{
    for (auto &dp : dumps) {
        Dump &d = *dp;
        // A step this dump already wrote is skipped, so a second call at the same step writes
        // nothing.
        if (d.lastStep == step) continue;
        // Due on multiples of every, or at setup when first is set. For example, every 100 at step
        // 250 writes only during setup with first yes.
        bool due = step % d.every == 0 || (setup && d.first);
        if (!due) continue;
        writeDump(d);
        d.lastStep = step;
    }
}

void Engine::writeDump(Dump &d)
{
    if (d.image) writeImage(d);
    else writeTextDump(d);
}

namespace {

// Colour of a value through a colour map; lo and hi are the resolved bounds.
Color mapColor(const ImageParams::Map &m, double val, double lo, double hi)
{
    // An empty map gives white.
    if (m.entries.empty()) return {1, 1, 1};
    // Sequential: values fall into bins of width delta whose colours repeat. Example: lo 0, delta
    // 0.5 and two entries give bin 2 and entry 0 for 1.3, and bin -1 and entry 1 for -0.2.
    if (m.style == 's') {
        double base = m.range == 'f' ? 0.0 : lo;
        double x = m.range == 'f' ? (hi > lo ? (val - lo) / (hi - lo) : 0.0) : val - base;
        // Clamping before the cast keeps huge or infinite ratios inside the long long range.
        long long k = (long long)std::floor(std::max(-1e15, std::min(1e15, x / m.delta)));
        long long n = (long long)m.entries.size();
        // Adding n before the second modulo maps negative bins to valid indices.
        return m.entries[(size_t)(((k % n) + n) % n)].color;
    }
    // With hi <= lo every value sits at the middle of the map.
    double frac = hi > lo ? (val - lo) / (hi - lo) : 0.5;
    frac = std::min(1.0, std::max(0.0, frac));
    // Position of an entry as a fraction of the range: loMin gives 0, hiMax gives 1, f-style
    // positions are used as given, and absolute ones are scaled by lo..hi.
    auto pos = [&](const ColorMapEntry &e, bool upper) {
        double v = upper ? e.hi : e.lo;
        if (!upper && e.loMin) return 0.0;
        if ((upper || m.style == 'c') && e.hiMax) return 1.0;
        return m.range == 'f' ? v : (hi > lo ? (v - lo) / (hi - lo) : 0.0);
    };
    if (m.style == 'd') {
        // The first entry whose interval contains the value wins; a value outside every interval
        // gets the last colour.
        for (auto &e : m.entries)
            if (frac >= pos(e, false) && frac <= pos(e, true)) return e.color;
        return m.entries.back().color;
    }
    // Continuous: blends linearly between neighbouring entries. Example: blue at 0 and red at 1
    // with lo 0, hi 10 and value 2.5 give 0.75 blue plus 0.25 red.
    Color c = m.entries[0].color;
    for (size_t k = 0; k + 1 < m.entries.size(); ++k) {
        double a0 = pos(m.entries[k], false), a1 = pos(m.entries[k + 1], false);
        if (frac >= a0 && frac <= a1) {
            double t = a1 > a0 ? (frac - a0) / (a1 - a0) : 0.0;
            for (int j = 0; j < 3; ++j) c[j] = m.entries[k].color[j] * (1 - t) + m.entries[k + 1].color[j] * t;
            return c;
        }
        // Keeps the colour of the last entry passed, for a value beyond the positions of later
        // entries.
        if (frac > a1) c = m.entries[k + 1].color;
    }
    return c;
}

void mapBounds(const ImageParams::Map &m, const std::vector<double> &vals, const std::vector<char> &use, double &lo, double &hi)
{
    double vmin = 1e300, vmax = -1e300;
    // When use is empty every value counts; otherwise only values whose flag is set.
    for (size_t i = 0; i < vals.size(); ++i)
        if (use.empty() || use[i]) vmin = std::min(vmin, vals[i]), vmax = std::max(vmax, vals[i]);
    // With nothing selected, both bounds are 0.
    if (vmin > vmax) vmin = vmax = 0.0;
    lo = m.lo == "min" ? vmin : numeric(m.lo);
    hi = m.hi == "max" ? vmax : numeric(m.hi);
}

// The file of the picture of a step: '*' becomes the step, padded when asked.
std::string imageFile(const Dump &d, int64_t step)
{
    std::string file = d.file;
    // Only the first '*' is replaced. For example, "img.*.png" with pad 5 at step 200 becomes
    // "img.00200.png", and with pad 0 "img.200.png".
    size_t star = file.find('*');
    if (star != std::string::npos) {
        char buf[64];
        snprintf(buf, sizeof buf, "%0*lld", d.pad, (long long)step);
        file.replace(star, 1, buf);
    }
    return file;
}

// Type tables may be shorter when types were added after the dump was defined.
void growTypeTables(ImageParams &p, int ntypes, int nbondtypes)
{
    // Tables only grow. New slots get defaults while existing ones keep their dump_modify
    // settings. For example, tables for 2 types with ntypes now 4 give types 3 and 4 the third and
    // fourth default colours.
    if ((int)p.typeColor.size() < ntypes + 1) {
        size_t old = p.typeColor.size();
        p.typeColor.resize(ntypes + 1);
        p.typeDiam.resize(ntypes + 1, 1.0);
        p.typeOpacity.resize(ntypes + 1, 1.0);
        p.elements.resize(ntypes + 1);
        // Starting at max(old, 1) skips the unused slot 0 when a table was empty.
        for (size_t t = std::max<size_t>(old, 1); t <= (size_t)ntypes; ++t) p.typeColor[t] = DEFTYPE[(t - 1) % 16];
    }
    if ((int)p.bondTypeColor.size() < nbondtypes + 1) {
        size_t old = p.bondTypeColor.size();
        p.bondTypeColor.resize(nbondtypes + 1);
        p.bondTypeDiam.resize(nbondtypes + 1, -1.0);
        for (size_t t = std::max<size_t>(old, 1); t <= (size_t)nbondtypes; ++t) p.bondTypeColor[t] = DEFTYPE[(t - 1) % 16];
    }
}

// A camera setting: a number or the value of an equal-style variable.
double viewValue(Engine &e, const std::string &s)
{
    // A v_ name is evaluated as an equal-style expression at every picture; anything else is
    // parsed as a number.
    return startsWith(s, "v_") ? e.evalEqual("v_" + s.substr(2)) : numeric(s);
}

// Corner k of the box lo..hi: bit 0 picks hi in x, bit 1 in y, bit 2 in z.
void boxCorner(int k, const double *lo, const double *hi, double *out)
{
    out[0] = (k & 1) ? hi[0] : lo[0];
    out[1] = (k & 2) ? hi[1] : lo[1];
    out[2] = (k & 4) ? hi[2] : lo[2];
}

// The camera looks along the view angles at the centre; the box diagonal fills
// the picture at zoom 1.
void aimCamera(Engine &e, const ImageParams &p, Canvas &cv, const double *len)
{
    const int dimension = e.dimension;
    // Angles are in degrees: theta is measured from +z, phi around z from +x.
    double theta = viewValue(e, p.thetaStr) * M_PI / 180.0,
           phi = viewValue(e, p.phiStr) * M_PI / 180.0;
    // Two-dimensional pictures always look straight along z.
    if (dimension == 2) theta = phi = 0.0;
    // Unit view direction from the angles; theta 90 and phi 0 give (1, 0, 0).
    cv.dir[0] = std::sin(theta) * std::cos(phi);
    cv.dir[1] = std::sin(theta) * std::sin(phi);
    cv.dir[2] = std::cos(theta);
    double upv[3] = {p.up[0], p.up[1], p.up[2]};
    // In 2D, an up vector with no x or y part is replaced by +y.
    if (dimension == 2 && upv[0] == 0 && upv[1] == 0) upv[1] = 1.0, upv[2] = 0.0;
    // Screen right is up x dir. When up is parallel to dir the product vanishes, and y is crossed
    // instead, or x when dir lies close to y.
    vcross(upv, cv.dir, cv.right);
    if (!vnorm(cv.right)) {
        double alt[3] = {0, 1, 0};
        if (std::fabs(cv.dir[1]) > 0.9) alt[1] = 0, alt[0] = 1;
        vcross(alt, cv.dir, cv.right);
        vnorm(cv.right);
    }
    // Screen up is rebuilt from dir and right, so the three axes are orthogonal whatever up vector
    // was given.
    vcross(cv.dir, cv.right, cv.upv);
    vnorm(cv.upv);
    // The centre settings are fractions of the box lengths, offset from boxlo.
    for (int k = 0; k < 3; ++k) cv.c[k] = e.boxlo[k] + viewValue(e, p.centerStr[k]) * len[k];
    if (dimension == 2) cv.c[2] = 0.0;
    double diag =
        std::sqrt(len[0] * len[0] + len[1] * len[1] + (dimension == 3 ? len[2] * len[2] : 0.0));
    if (!(diag > 0.0)) diag = 1.0;
    // Pixels per length unit. For example, an 800x600 canvas and a 10x10x10 box (diagonal 17.3) at
    // zoom 1 give 600/19.05 ≈ 31.5; the factor 1.1 leaves a margin.
    cv.scale = std::min(cv.w, cv.h) / (1.1 * diag) * p.zoom;
    cv.setLighting(p);
}

// A point on a sphere region at polar fraction u and azimuth fraction v (a
// point of the circle in two dimensions).
void spherePoint(const Region &reg, int dimension, double u, double v, double *pt)
{
    // u from 0 to 1 runs pole to pole and v from 0 to 1 runs once around; in 2D only v is used,
    // giving a circle in the xy plane.
    double th = M_PI * u, ph = 2 * M_PI * v;
    pt[0] = reg.c[0] + reg.r * std::sin(th) * std::cos(ph);
    pt[1] = reg.c[1] + reg.r * std::sin(th) * std::sin(ph);
    pt[2] = dimension == 2 ? 0.0 : reg.c[2] + reg.r * std::cos(th);
    if (dimension == 2)
        pt[0] = reg.c[0] + reg.r * std::cos(ph), pt[1] = reg.c[1] + reg.r * std::sin(ph);
}

// One picture being drawn: the look of each atom, and the translucent objects
// collected to be drawn after all opaque ones, far ones first.
struct Scene {
    Engine &e;
    ImageParams &p;
    Canvas &cv;
    const int dimension;
    const size_t n;
    // Box lengths and the longest of them (z ignored in 2D); box, axis and wall widths are scaled
    // by maxlen.
    double len[3], maxlen;
    // 1 for atoms in the dump's group. Set by atomLook, which must run before atoms and bonds read
    // it.
    std::vector<char> inGroup;
    // Per-atom colour and diameter, also filled by atomLook and read by atoms and bond.
    std::vector<Color> acol;
    std::vector<double> adiam;
    struct Late {
        double z;
        // Deferred drawing call; it owns copies of its points, so it does not depend on the
        // caller's arrays.
        std::function<void()> draw;
    };
    // Translucent items collected during drawing and drawn by drawLate.
    std::vector<Late> late;

    Scene(Engine &engine, ImageParams &params, Canvas &canvas)
        : e(engine), p(params), cv(canvas), dimension(engine.dimension), n(engine.natoms())
    {
        e.domainLengths(len);
        maxlen = std::max(len[0], std::max(len[1], dimension == 3 ? len[2] : 0.0));
    }

    // Only the depth from project is kept; a larger value is nearer the viewer, as the sort orders
    // in atoms and drawLate assume.
    double depthOf(const double *pt) const
    {
        double sx, sy, z;
        cv.project(pt, sx, sy, z);
        return z;
    }
    void drawSphere(const double *pt, double r, const Color &c, double op)
    {
        // Opaque objects are drawn at once, translucent ones are deferred, and those with opacity
        // 0 or less are not drawn at all.
        if (op >= 1.0) cv.sphere(pt, r, c);
        else if (op > 0.0) {
            // The point is copied because callers pass pointers to local arrays that are gone by
            // the time drawLate runs.
            std::array<double, 3> q = {pt[0], pt[1], pt[2]};
            Canvas *canvas = &cv;
            late.push_back(
                {depthOf(pt), [canvas, q, r, c, op] { canvas->sphere(q.data(), r, c, op); }});
        }
    }
    void drawCylinder(const double *s0, const double *s1, double r, const Color &c0,
                      const Color &c1, double op)
    {
        if (op >= 1.0) cv.cylinder(s0, s1, r, c0, c1);
        else if (op > 0.0) {
            std::array<double, 3> q0 = {s0[0], s0[1], s0[2]}, q1 = {s1[0], s1[1], s1[2]};
            // Translucent cylinders are ordered by the depth of their midpoint.
            double mid[3] = {0.5 * (s0[0] + s1[0]), 0.5 * (s0[1] + s1[1]), 0.5 * (s0[2] + s1[2])};
            Canvas *canvas = &cv;
            late.push_back({depthOf(mid), [canvas, q0, q1, r, c0, c1, op] {
                                canvas->cylinder(q0.data(), q1.data(), r, c0, c1, op);
                            }});
        }
    }
    void drawTriangle(const double *t0, const double *t1, const double *t2, const Color &c,
                      double op)
    {
        if (op >= 1.0) cv.triangle(t0, t1, t2, c, 1.0);
        else if (op > 0.0) {
            std::array<double, 3> q0 = {t0[0], t0[1], t0[2]}, q1 = {t1[0], t1[1], t1[2]}, q2 = {t2[0], t2[1], t2[2]};
            double mid[3] = {(t0[0] + t1[0] + t2[0]) / 3, (t0[1] + t1[1] + t2[1]) / 3, (t0[2] + t1[2] + t2[2]) / 3};
            Canvas *canvas = &cv;
            late.push_back({depthOf(mid), [canvas, q0, q1, q2, c, op] {
                                canvas->triangle(q0.data(), q1.data(), q2.data(), c, op);
                            }});
        }
    }
    void drawLate()
    {
        // Ascending depth draws far items first, so nearer translucent items blend over them. The
        // stable sort keeps insertion order among equal depths.
        std::stable_sort(late.begin(), late.end(),
                         [](const Late &l, const Late &r) { return l.z < r.z; });
        for (auto &l : late) l.draw();
    }

    void atomLook(int groupbit);
    void atoms();
    void bond(size_t ia, size_t ib, int btype, const Color *byValue);
    void bonds();
    void boxEdges(const double *lo, const double *hi, double r, const Color &col, double op);
    void boxAndAxes();
    void region(const RegionDraw &rd);
    void regionFrame(const RegionDraw &rd, const Region &reg, const double *lo, const double *hi);
    void regionPoints(const RegionDraw &rd, const Region &reg, const double *lo, const double *hi);
    void regionSurface(const RegionDraw &rd, const Region &reg, const double *lo, const double *hi,
                       double op);
    void object(const ObjectDraw &o);
    void wallGraphics(const ObjectDraw &o, const Fix &f, const Color &constColor, double op);
    void chunkGraphics(const ObjectDraw &o, Compute &c, const Color &constColor, double op);
};

// Who is drawn, in which colour and how large.
void Scene::atomLook(int groupbit)
{
    // Group membership is tested by the dump's group bit on each atom's mask.
    inGroup.assign(n, 0);
    for (size_t i = 0; i < n; ++i) inGroup[i] = (e.mask[i] & groupbit) != 0;
    acol.assign(n, Color{});
    adiam.assign(n, 1.0);
    // per-atom colours: by type, element or through the colour map
    if (p.colorMode == "type" || p.colorMode == "element") {
        // Both type and element colouring read typeColor; dump_modify element writes element
        // colours into that table.
        for (size_t i = 0; i < n; ++i) acol[i] = p.typeColor[e.type[i]];
    } else {
        std::vector<double> vals = atomValues(e, p.colorMode, false);
        double lo, hi;
        // The map bounds come from group atoms only, so atoms that are not drawn do not stretch
        // the range.
        mapBounds(p.amap, vals, inGroup, lo, hi);
        for (size_t i = 0; i < n; ++i) acol[i] = mapColor(p.amap, vals[i], lo, hi);
    }
    if (startsWith(p.diamMode, "v_")) {
        // Variable values are used directly as diameters.
        adiam = atomValues(e, p.diamMode, false);
    } else if (p.diamMode == "element") {
        for (size_t i = 0; i < n; ++i) {
            const std::string &el = p.elements[e.type[i]];
            // A type with no element name keeps its type diameter; otherwise the diameter is twice
            // the table radius, e.g. 3.04 for O.
            adiam[i] = el.empty() ? p.typeDiam[e.type[i]] : 2.0 * elementRadius(el);
        }
    } else {
        for (size_t i = 0; i < n; ++i) adiam[i] = p.typeDiam[e.type[i]];
    }
}

void Scene::atoms()
{
    // nearest first: pixels hidden behind drawn atoms fail the depth test before they are shaded
    const std::vector<double> &x = e.x;
    // The key is the negated depth, so the ascending sort puts the nearest atoms first.
    std::vector<std::pair<double, size_t>> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (inGroup[i]) order.push_back({-depthOf(&x[3 * i]), i});
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<double, size_t> &a, const std::pair<double, size_t> &b) {
                         return a.first < b.first;
                     });
    // The radius is half the diameter, and opacity comes from the atom's type.
    for (const auto &o : order)
        drawSphere(&x[3 * o.second], 0.5 * adiam[o.second], acol[o.second],
                   p.typeOpacity[e.type[o.second]]);
}

void Scene::bond(size_t ia, size_t ib, int btype, const Color *byValue)
{
    const std::vector<double> &x = e.x;
    double dd[3] = {x[3 * ib] - x[3 * ia], x[3 * ib + 1] - x[3 * ia + 1],
                    x[3 * ib + 2] - x[3 * ia + 2]};
    // Reduces the bond vector to its shortest periodic image.
    e.minimumImage(dd);
    // Radius: bondDiam by default. Type mode with a positive diameter for this type uses that
    // diameter, and an unset type (-1) keeps bondDiam. Atom mode, or type mode for an untyped
    // bond, uses a quarter of the smaller atom diameter: atoms of 1.0 and 1.2 give 0.25.
    double rad = 0.5 * p.bondDiam;
    if (p.bondDiamMode == "type" && btype > 0 && (size_t)btype < p.bondTypeDiam.size()
        && p.bondTypeDiam[btype] > 0.0)
        rad = 0.5 * p.bondTypeDiam[btype];
    else if (p.bondDiamMode == "atom" || (p.bondDiamMode == "type" && btype <= 0))
        rad = 0.25 * std::min(adiam[ia], adiam[ib]);
    // A map colour wins; otherwise the bond type colour, its index clamped to the table; otherwise
    // each half takes its own atom's colour.
    Color ca = byValue ? *byValue
        : p.bondColor == "type" && btype > 0
        ? p.bondTypeColor[std::min<size_t>(btype, p.bondTypeColor.size() - 1)]
        : acol[ia];
    Color cb = byValue || (p.bondColor == "type" && btype > 0) ? ca : acol[ib];
    // each half starts at its own atom, so bonds across the boundary stay short
    double mid1[3] = {x[3 * ia] + 0.5 * dd[0], x[3 * ia + 1] + 0.5 * dd[1],
                      x[3 * ia + 2] + 0.5 * dd[2]};
    double mid2[3] = {x[3 * ib] - 0.5 * dd[0], x[3 * ib + 1] - 0.5 * dd[1],
                      x[3 * ib + 2] - 0.5 * dd[2]};
    // Two half cylinders, each from its atom towards the midpoint of the shortest image.
    drawCylinder(&x[3 * ia], mid1, rad, ca, ca, p.bondOpacity);
    drawCylinder(mid2, &x[3 * ib], rad, cb, cb, p.bondOpacity);
}

// Bonds: from the topology, or between atoms closer than the autobond cut-off.
void Scene::bonds()
{
    // Autobond replaces the topology bonds entirely while it is set.
    if (p.bonds && p.autobond) {
        for (auto &pr : e.pairsWithin(p.autobondCut))
            if (inGroup[pr.first] && inGroup[pr.second]) {
                // bond() reads its diameter from p, so the autobond diameter is swapped in around
                // each call and the old settings restored.
                double saved = p.bondDiam;
                std::string savedMode = p.bondDiamMode;
                p.bondDiam = p.autobondDiam;
                p.bondDiamMode = "";
                // Type 0 makes bond() take atom colours, and the emptied mode makes it use
                // autobondDiam.
                bond(pr.first, pr.second, 0, nullptr);
                p.bondDiam = saved;
                p.bondDiamMode = savedMode;
            }
    } else if (p.bonds && !e.bonds.empty()) {
        std::vector<double> bvals;
        double blo = 0, bhi = 0;
        if (startsWith(p.bondColor, "c_")) {
            Compute *c = e.findCompute(p.bondColor.substr(2));
            // The compute is looked up again for each picture, so one deleted after the dump was
            // defined is caught here.
            if (!c || c->style != ComputeStyle::BondLocal) illegal("compute " + p.bondColor.substr(2) + " for bond colors does not exist");
            e.evalCompute(*c);
            bvals = c->local;
            // Values are matched to bonds by index; missing ones read as 0.
            bvals.resize(e.bonds.size(), 0.0);
            // The bounds span all bonds, including those outside the group.
            mapBounds(p.bmap, bvals, {}, blo, bhi);
        }
        for (size_t k = 0; k < e.bonds.size(); ++k) {
            const Bond &b = e.bonds[k];
            if (!inGroup[b.a] || !inGroup[b.b]) continue;
            Color bc;
            if (!bvals.empty()) bc = mapColor(p.bmap, bvals[k], blo, bhi);
            bond(b.a, b.b, b.type, bvals.empty() ? nullptr : &bc);
        }
    }
}

void Scene::boxEdges(const double *lo, const double *hi, double r, const Color &col, double op)
{
    double cs[8][3];
    for (int k = 0; k < 8; ++k) {
        // Corners follow boxCorner's bits; in 2D all are flattened to z = 0.
        boxCorner(k, lo, hi, cs[k]);
        if (dimension == 2) cs[k][2] = 0.0;
    }
    // Each corner is joined to the corner that differs by one unset bit, giving each of the 12
    // edges once in 3D; edges along z are skipped in 2D.
    for (int a0 = 0; a0 < 8; ++a0)
        for (int bit = 1; bit < 8; bit <<= 1) {
            int b0 = a0 | bit;
            if (b0 == a0 || (dimension == 2 && bit == 4)) continue;
            drawCylinder(cs[a0], cs[b0], r, col, col, op);
        }
}

void Scene::boxAndAxes()
{
    const double *boxlo = e.boxlo, *boxhi = e.boxhi;
    // Line widths are fractions of the longest box length.
    if (p.box && p.boxDiam > 0.0) boxEdges(boxlo, boxhi, 0.5 * p.boxDiam * maxlen, p.boxColor, p.boxOpacity);
    // one process: the sub-domain is the whole box, drawn in its own thinner line
    if (p.subbox && p.subboxDiam > 0.0) boxEdges(boxlo, boxhi, 0.5 * p.subboxDiam * maxlen, Color{0.5, 0.5, 0.5}, p.boxOpacity);
    if (!p.axes || !(p.axesLen > 0.0)) return;
    // Axis radius and length are both scaled by the longest box length.
    double r = 0.5 * p.axesDiam * maxlen, L = p.axesLen * maxlen;
    Color cols[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Default origin: the lower box corner, flattened in 2D.
    double o[3] = {boxlo[0], boxlo[1], dimension == 2 ? 0.0 : boxlo[2]};
    if (p.axesLoc == "center") {
        for (int k = 0; k < dimension; ++k) o[k] = 0.5 * (boxlo[k] + boxhi[k]);
    } else if (p.axesLoc != "yes") {
        // the box corner that appears closest to the named corner of the picture
        double want[2] = {p.axesLoc.find("right") != std::string::npos ? (double)cv.w : 0.0,
                          p.axesLoc.find("upper") != std::string::npos ? 0.0 : (double)cv.h};
        double best = 1e300;
        for (int k = 0; k < 8; ++k) {
            double cpt[3];
            boxCorner(k, boxlo, boxhi, cpt);
            if (dimension == 2) cpt[2] = 0.0;
            double sx, sy, z;
            cv.project(cpt, sx, sy, z);
            double dist = (sx - want[0]) * (sx - want[0]) + (sy - want[1]) * (sy - want[1]);
            // Keeps the corner whose projection lies nearest the target corner of the picture.
            if (dist < best) best = dist, std::memcpy(o, cpt, sizeof o);
        }
    }
    // One axis per dimension, coloured red, green and blue for x, y and z.
    for (int k = 0; k < dimension; ++k) {
        double end[3] = {o[0], o[1], o[2]};
        end[k] += L;
        drawCylinder(o, end, r, cols[k], cols[k], p.axesOpacity);
    }
}

void Scene::region(const RegionDraw &rd)
{
    auto it = e.regions.find(rd.id);
    if (it == e.regions.end()) return; // deleted after the dump was defined
    const Region &reg = it->second;
    // Only the transparent style is translucent; frames, points and filled surfaces are opaque.
    double op = rd.style == "transparent" ? rd.opacity : 1.0;
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // an infinite block is drawn up to the box
        lo[k] = std::max(reg.lo[k], e.boxlo[k]);
        hi[k] = std::min(reg.hi[k], e.boxhi[k]);
    }
    if (dimension == 2) lo[2] = hi[2] = 0.0;
    if (rd.style == "frame")
        regionFrame(rd, reg, lo, hi);
    else if (rd.style == "points")
        regionPoints(rd, reg, lo, hi);
    else
        regionSurface(rd, reg, lo, hi, op); // filled or transparent surfaces as triangles
}

void Scene::regionFrame(const RegionDraw &rd, const Region &reg, const double *lo, const double *hi)
{
    double r = 0.5 * rd.diam;
    // A block frame is its box edges, clipped to the simulation box; any other style is drawn as
    // circles of radius r around the centre.
    if (reg.style == "block") {
        boxEdges(lo, hi, r, rd.color, 1.0);
        return;
    }
    const int seg = 96;
    // One circle in the xy plane in 2D; in 3D three great circles, in the xy, xz and yz planes,
    // each of 96 segments.
    for (int ring = 0; ring < (dimension == 2 ? 1 : 3); ++ring)
        for (int s = 0; s < seg; ++s) {
            double p0[3], p1[3];
            for (int q = 0; q < 2; ++q) {
                double ang = 2 * M_PI * (s + q) / seg, *pt = q ? p1 : p0;
                double cc = reg.r * std::cos(ang), sn = reg.r * std::sin(ang);
                double off[3] = {0, 0, 0};
                if (ring == 0)
                    off[0] = cc, off[1] = sn;
                else if (ring == 1)
                    off[0] = cc, off[2] = sn;
                else
                    off[1] = cc, off[2] = sn;
                for (int k = 0; k < 3; ++k) pt[k] = reg.c[k] + off[k];
                if (dimension == 2) pt[2] = 0.0;
            }
            drawCylinder(p0, p1, r, rd.color, rd.color, 1.0);
        }
}

// Points spread over the surface, reproducible for a given count.
void Scene::regionPoints(const RegionDraw &rd, const Region &reg, const double *lo,
                         const double *hi)
{
    // A fixed seed, so the same count gives the same points in every picture.
    RanPark rng(12345);
    double r = 0.5 * rd.diam;
    // At most 2,000,000 spheres, however many were asked for.
    long np = std::min(rd.npoints, 2000000L);
    for (long k = 0; k < np; ++k) {
        double pt[3];
        if (reg.style == "sphere") {
            // acos(1 - 2u) spreads points evenly over the sphere's area instead of crowding them
            // at the poles.
            double u = std::acos(1 - 2 * rng.uniform()) / M_PI;
            spherePoint(reg, dimension, u, rng.uniform(), pt);
        } else {
            // The modulo keeps the face index below the face count even if the draw returns
            // exactly 1.
            int face = (int)(rng.uniform() * (dimension == 2 ? 4 : 6)) % (dimension == 2 ? 4 : 6);
            int dd = face / 2;
            for (int q = 0; q < 3; ++q) pt[q] = lo[q] + rng.uniform() * (hi[q] - lo[q]);
            // face/2 is the axis and odd faces lie on the hi side; e.g. face 3 puts the point on
            // the upper y face.
            pt[dd] = face % 2 ? hi[dd] : lo[dd];
            if (dimension == 2) pt[2] = 0.0;
        }
        drawSphere(pt, r, rd.color, 1.0);
    }
}

void Scene::regionSurface(const RegionDraw &rd, const Region &reg, const double *lo,
                          const double *hi, double op)
{
    // A block is drawn as 6 faces of two triangles each.
    if (reg.style == "block") {
        double cs[8][3];
        for (int k = 0; k < 8; ++k) boxCorner(k, lo, hi, cs[k]);
        // Corner indices follow boxCorner's bits: the faces at z lo and z hi, then y lo and hi,
        // then x lo and hi.
        static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (auto &f : faces) {
            drawTriangle(cs[f[0]], cs[f[1]], cs[f[2]], rd.color, op);
            drawTriangle(cs[f[0]], cs[f[2]], cs[f[3]], rd.color, op);
        }
        return;
    }
    // the tessellation follows the number of hull points asked for
    int nu = clampToInt(std::sqrt((double)rd.npoints / 2.0), 6, 200), nv = 2 * nu;
    // Example: 5000 hull points give nu = 50 and nv = 100, so 5000 cells and 10000 triangles; nu
    // is kept between 6 and 200.
    for (int iu = 0; iu < nu; ++iu)
        for (int iv = 0; iv < nv; ++iv) {
            double q00[3], q01[3], q10[3], q11[3];
            spherePoint(reg, dimension, (double)iu / nu, (double)iv / nv, q00);
            spherePoint(reg, dimension, (double)iu / nu, (double)(iv + 1) / nv, q01);
            spherePoint(reg, dimension, (double)(iu + 1) / nu, (double)iv / nv, q10);
            spherePoint(reg, dimension, (double)(iu + 1) / nu, (double)(iv + 1) / nv, q11);
            // Each grid cell is split into two triangles along its diagonal.
            drawTriangle(q00, q10, q11, rd.color, op);
            drawTriangle(q00, q11, q01, rd.color, op);
        }
}

// Compute and fix graphics.
void Scene::object(const ObjectDraw &o)
{
    // Index 0 is computes and 1 is fixes, matching the tables that dump_modify ccolor and fcolor
    // fill.
    int kind = o.isFix ? 1 : 0;
    auto cit = p.objColor[kind].find(o.id);
    auto oit = p.objOpacity[kind].find(o.id);
    // Without settings, the opacity is 1 and the const colour is white.
    double op = oit == p.objOpacity[kind].end() ? 1.0 : oit->second;
    Color constColor = cit == p.objColor[kind].end() ? Color{1, 1, 1} : cit->second;
    if (o.isFix) {
        Fix *f = e.findFix(o.id);
        // An object deleted or restyled after the dump was defined is skipped silently.
        if (f && baseStyle(f->styleName) == "wall/reflect") wallGraphics(o, *f, constColor, op);
    } else {
        Compute *c = e.findCompute(o.id);
        if (c && c->style == ComputeStyle::ChunkAtom) chunkGraphics(o, *c, constColor, op);
    }
}

// Wall colours for colour styles other than const, chosen by wall index modulo 4.
const Color OBJECT_COLORS[4] = {{1, 0, 0}, {0, 0.5, 0}, {0, 0, 1}, {1, 1, 0}};

// Each wall as a plane across the box; flag1 > 0 draws it as a frame of that width.
void Scene::wallGraphics(const ObjectDraw &o, const Fix &f, const Color &constColor, double op)
{
    for (int w = 0; w < 6; ++w) {
        if (!f.wallDim[w]) continue;
        // w counts lo and hi walls per axis: w/2 is the wall's axis, and e1 and e2 are the other
        // two axes in cyclic order.
        int dd = w / 2, e1 = (dd + 1) % 3, e2 = (dd + 2) % 3;
        if (dimension == 2 && dd == 2) continue;
        Color c = o.colorStyle == "const" ? constColor : OBJECT_COLORS[w % 4];
        double q[4][3];
        // The corners run lo-lo, hi-lo, hi-hi, lo-hi in (e1, e2), a closed loop used both for the
        // frame and for the two triangles.
        for (int k = 0; k < 4; ++k) {
            q[k][dd] = f.wallPos[w];
            q[k][e1] = (k == 1 || k == 2) ? e.boxhi[e1] : e.boxlo[e1];
            q[k][e2] = (k >= 2) ? e.boxhi[e2] : e.boxlo[e2];
            if (dimension == 2) q[k][2] = 0.0;
        }
        // In 2D a wall is always a frame; its width is 2% of the longest box length unless flag1
        // is positive.
        if (o.flag1 > 0.0 || dimension == 2) {
            double r = 0.5 * (o.flag1 > 0.0 ? o.flag1 : 0.02 * maxlen);
            for (int k = 0; k < 4; ++k) drawCylinder(q[k], q[(k + 1) % 4], r, c, c, op);
        } else {
            drawTriangle(q[0], q[1], q[2], c, op);
            drawTriangle(q[0], q[2], q[3], c, op);
        }
    }
}

// One sphere at the centre of mass of each chunk; flag1 is its diameter.
void Scene::chunkGraphics(const ObjectDraw &o, Compute &c, const Color &constColor, double op)
{
    e.evalCompute(c);
    std::map<int, std::array<double, 4>> com;
    for (size_t i = 0; i < n; ++i) {
        // The chunk ID is the compute's per-atom value; atoms with 0 or a negative ID belong to no
        // chunk.
        int ch = (int)c.peratom[i];
        if (ch <= 0) continue;
        double m = e.mass[e.type[i]];
        auto &acc = com[ch];
        // Unwrapped positions (x plus image count times length) keep a chunk that crosses a
        // boundary together. Mass-weighted sums accumulate, with the total mass in the fourth
        // slot.
        for (int k = 0; k < 3; ++k) acc[k] += m * (e.x[3 * i + k] + e.image[3 * i + k] * len[k]);
        acc[3] += m;
    }
    // flag1 is the sphere diameter when positive, otherwise 1.
    double diam = o.flag1 > 0.0 ? o.flag1 : 1.0;
    for (auto &kv : com) {
        if (!(kv.second[3] > 0.0)) continue;
        double pt[3];
        for (int k = 0; k < 3; ++k) pt[k] = kv.second[k] / kv.second[3];
        double dpt[3] = {pt[0] - e.boxlo[0], pt[1] - e.boxlo[1], pt[2] - e.boxlo[2]};
        // The centre is wrapped back into the box along periodic axes. For example, boxlo 0 and
        // length 10 take 12.5 to 2.5.
        for (int k = 0; k < 3; ++k)
            if (e.periodic[k] && len[k] > 0)
                pt[k] = e.boxlo[k] + dpt[k] - len[k] * std::floor(dpt[k] / len[k]);
        // Chunk colours cycle through the 16 default type colours by chunk ID.
        Color col = o.colorStyle == "const" ? constColor : DEFTYPE[(kv.first - 1) % 16];
        drawSphere(pt, 0.5 * diam, col, op);
    }
}

// Ambient occlusion, depth cue, defocus and outlines over the drawn frame.
void applyEffects(const Engine &e, const ImageParams &p, Canvas &cv, int ss)
{
    // Effects run in a fixed order: occlusion, depth cue, defocus, then outline.
    if (p.ssao) applySsao(cv, p.ssaoStrength, p.ssaoSamples);
    if (p.depthcue) {
        Color fog = p.cueColor;
        if (p.cueAutoColor)
            for (int k = 0; k < 3; ++k) fog[k] = p.gradient ? 0.5 * (p.back[k] + p.back2[k]) : p.back[k];
        applyDepthcue(cv, p.cueIntensity, p.cueStart, fog);
    }
    if (p.defocus) {
        // depth of the box's near and far side along the view
        double boxNear = -std::numeric_limits<double>::infinity(), boxFar = -boxNear;
        // Projects the 8 box corners; the largest depth is the near side and the smallest the far
        // side.
        for (int k = 0; k < 8; ++k) {
            double corner[3];
            boxCorner(k, e.boxlo, e.boxhi, corner);
            if (e.dimension == 2) corner[2] = 0.0;
            double sx, sy, z;
            cv.project(corner, sx, sy, z);
            boxNear = std::max(boxNear, z);
            boxFar = std::min(boxFar, z);
        }
        applyDefocus(cv, p.defocusIntensity, p.defocusStart, boxNear, boxFar);
    }
    // The width is scaled by the supersampling factor so it matches output pixels after
    // down-sampling.
    if (p.outline) applyOutline(cv, p.outlineWidth * ss, p.outlineColor);
}

// The colour scale: a bar of the atom colour map along the right edge.
void drawColorScale(Canvas &cv, const ImageParams::Map &m)
{
    // The bar is 1/40 of the canvas width (at least 2 pixels), set one bar width in from the
    // right, and runs from 1/10 below the top to 1/10 above the bottom. For example, 800x600 gives
    // columns 760 to 779 and rows 60 to 539.
    int bw = std::max(2, cv.w / 40), x0 = cv.w - 2 * bw, y0 = cv.h / 10, y1 = cv.h - cv.h / 10;
    for (int y = y0; y < y1; ++y) {
        // With bounds 0 and 1, the top row gets the map's value 1.0 and the bottom row 0.0.
        Color c = mapColor(m, 1.0 - (double)(y - y0) / std::max(1, y1 - y0 - 1), 0.0, 1.0);
        for (int xx = std::max(0, x0); xx < std::min(cv.w, x0 + bw); ++xx)
            for (int k = 0; k < 3; ++k) cv.rgb[3 * ((size_t)y * cv.w + xx) + k] = (float)c[k];
    }
}

bool writePicture(Fmt fmt, const std::string &file, int w, int h,
                  const std::vector<unsigned char> &img)
{
    switch (fmt) {
    case Fmt::PPM: return writePPM(file, w, h, img);
#ifdef VARNOK_HAVE_PNG
    case Fmt::PNG: return writePNG(file, w, h, img);
#endif
#ifdef VARNOK_HAVE_JPEG
    case Fmt::JPEG: return writeJPEG(file, w, h, img);
#endif
    // Formats whose library is not built in report failure.
    default: return false;
    }
}

} // namespace

void Engine::writeImage(Dump &d)
{
    if (!d.image) return;
    ImageParams &p = *d.image;
    // If the colour scale's owner no longer exists, the picture fails, unless this dump is the
    // owner, as the temporary write_dump dump is.
    if (!colorScaleDump.empty() && !findDump(colorScaleDump) && d.id != colorScaleDump)
        VK_FAIL("Dump ID " + colorScaleDump + " for colorscale not found");
    // The file name uses the current step.
    const std::string file = imageFile(d, ntimestep);
    Fmt fmt = formatOf(file);
    growTypeTables(p, ntypes, nbondtypes);
    // supersampling quadruples the canvas: very large pictures are drawn without it
    const int ss = p.fsaa && (double)p.width * p.height <= MAX_FSAA_PIXELS ? 2 : 1;
    Canvas cv;
    cv.clear(p.width * ss, p.height * ss, p);
    Scene scene(*this, p, cv);
    // The camera is aimed before anything is projected. atomLook must precede atoms and bonds,
    // late translucent items follow every opaque one, and effects follow all drawing.
    aimCamera(*this, p, cv, scene.len);
    scene.atomLook(d.groupbit);
    if (p.atoms) scene.atoms();
    scene.bonds();
    scene.boxAndAxes();
    for (const RegionDraw &rd : p.regions) scene.region(rd);
    for (const ObjectDraw &o : p.objects) scene.object(o);
    scene.drawLate();
    applyEffects(*this, p, cv, ss);
    if (colorScaleDump == d.id && p.colorMode != "type" && p.colorMode != "element")
        drawColorScale(cv, p.amap);
    // quantise reduces the canvas by ss to the requested size and applies gamma, producing the
    // byte buffer the writers take.
    if (!writePicture(fmt, file, p.width, p.height, cv.quantise(p.width, p.height, ss, p.gamma)))
        VK_FAIL("Cannot open dump file " + file + ": " + strerror(errno));
    setImageName(file);
}

} // namespace vk

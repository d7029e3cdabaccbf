// Image dumps: the keyword grammar, a small software renderer (orthographic
// camera, shaded spheres in a depth buffer, bonds, box, axes) and the
// PPM/PNG/JPEG writers.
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

using Color = std::array<double, 3>;

struct ColorMapEntry {
    double lo = 0, hi = 0; // position (c: lo only; d: lo..hi)
    bool loMin = false, hiMax = false;
    Color color{1, 1, 1};
};

struct RegionDraw {
    std::string id;
    Color color{1, 1, 1};
    std::string style; // frame, filled, transparent, points
    double diam = 0.2, opacity = 1.0;
    long npoints = 100000;
};

struct ObjectDraw {
    bool isFix = false;
    std::string id, colorStyle; // type, element, const
    double flag1 = 0, flag2 = 0;
};

struct ImageParams {
    std::string colorMode = "type", diamMode = "type";
    int width = 512, height = 512;
    std::string thetaStr = "60", phiStr = "30";
    double zoom = 1.0;
    bool centerDynamic = false;
    std::string centerStr[3] = {"0.5", "0.5", "0.5"};
    double up[3] = {0, 0, 1};
    bool atoms = true;
    bool bonds = true;
    std::string bondColor = "atom", bondDiamMode = "";
    double bondDiam = 0.5;
    bool box = true;
    double boxDiam = 0.02;
    bool subbox = false;
    double subboxDiam = 0.0;
    bool axes = false;
    std::string axesLoc = "yes";
    double axesLen = 0.2, axesDiam = 0.05;
    double shiny = 1.0;
    bool fsaa = false;
    bool ssao = false;
    double ssaoStrength = 0.0;
    int ssaoSamples = 16;
    bool depthcue = false;
    double cueIntensity = 0.0, cueStart = 0.0;
    bool cueAutoColor = true;
    Color cueColor{0, 0, 0};
    bool defocus = false;
    double defocusIntensity = 0.0, defocusStart = -1.0; // < 0: at the nearest rendered object
    bool outline = false;
    int outlineWidth = 1;
    Color outlineColor{0, 0, 0};
    bool autobond = false;
    double autobondCut = 0.0, autobondDiam = 0.5;
    std::string specular = "auto", metalFinish = "satin";
    double metal = 0.0, gamma = 1.0;
    double axesOpacity = 1.0, boxOpacity = 1.0, bondOpacity = 1.0;
    std::vector<double> typeOpacity;
    std::vector<Color> typeColor;
    std::vector<double> typeDiam;
    std::vector<Color> bondTypeColor;
    std::vector<double> bondTypeDiam;
    std::vector<std::string> elements; // per type, set by dump_modify element
    Color boxColor{1.0, 0.843, 0.0};
    Color back{0, 0, 0}, back2{0, 0, 0};
    bool gradient = false;
    double lights[4] = {0.0, 0.9, 0.45, 0.9};
    std::vector<RegionDraw> regions;
    std::vector<ObjectDraw> objects;
    std::map<std::string, Color> objColor[2];     // compute, fix
    std::map<std::string, double> objOpacity[2];
    // colour maps for per-atom values and per-bond values
    struct Map {
        std::string lo = "min", hi = "max";
        char style = 'c', range = 'f';
        double delta = 0.0;
        std::vector<ColorMapEntry> entries;
    } amap, bmap;
};

Dump::~Dump() = default;

namespace {

// The named colours: the 140 web colour names the viewer offers (orange and
// darkgray are the engine's own shades, as in its default type colours), plus
// the spellings grey, darkgrey and lightgray.
const std::map<std::string, Color> &namedColors()
{
    static const std::map<std::string, Color> m = [] {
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
    const char *symbol;
    unsigned rgb;
    double radius;
};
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

const ElementData *findElement(const std::string &el)
{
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
    return Color{(e->rgb >> 16) / 255.0, ((e->rgb >> 8) & 0xff) / 255.0, (e->rgb & 0xff) / 255.0};
}

double elementRadius(const std::string &el)
{
    const ElementData *e = findElement(el);
    return e ? e->radius : el == "X" ? 1.5 : 2.0;
}

constexpr int MAX_IMAGE_SIDE = 10000;
constexpr double MAX_FSAA_PIXELS = 4.0e6;
constexpr double MIN_ZOOM = 1.0e-3, MAX_ZOOM = 1.0e3;
// a canvas holds 16 bytes per pixel (twice that before down-sampling)
constexpr double MAX_IMAGE_PIXELS = 5.0e7;

[[noreturn]] void illegal(const std::string &what) { VK_FAIL("Illegal dump image command: " + what); }
[[noreturn]] void illegalMod(const std::string &what) { VK_FAIL("Illegal dump_modify command: " + what); }

std::string lower(std::string s)
{
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

enum class Fmt { PPM, PNG, JPEG };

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
    illegal("unsupported image file format of " + file + " (use .ppm, .png or .jpg)");
}

bool writePPM(const std::string &file, int w, int h, const std::vector<unsigned char> &rgb)
{
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp) return false;
    fprintf(fp, "P6\n%d %d\n255\n", w, h);
    bool ok = fwrite(rgb.data(), 1, rgb.size(), fp) == rgb.size();
    ok = (fclose(fp) == 0) && ok;
    return ok;
}

#ifdef VARNOK_HAVE_PNG
bool writePNG(const std::string &file, int w, int h, const std::vector<unsigned char> &rgb)
{
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        fclose(fp);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[(size_t)y * w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(fp) == 0;
}
#endif

#ifdef VARNOK_HAVE_JPEG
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
    err.mgr.error_exit = jpegFail;
    err.mgr.output_message = [](j_common_ptr) {};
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
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[(size_t)cinfo.next_scanline * w * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return fclose(fp) == 0;
}
#endif

double vdot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void vcross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}
bool vnorm(double *a)
{
    double l = std::sqrt(vdot(a, a));
    if (l < 1e-12) return false;
    for (int k = 0; k < 3; ++k) a[k] /= l;
    return true;
}

// The frame: a depth buffer in camera space. Opaque objects write depth;
// translucent ones are blended over what is in front of them, back to front.
struct Canvas {
    int w, h;
    std::vector<float> depth;
    std::vector<float> rgb;
    double c[3], right[3], upv[3], dir[3];
    double scale;
    double key[3], fill[3], back[3], half[3];
    double lamb, lkey, lfill, lback;
    double specStrength = 0.6, specExp = 40.0, metal = 0.0;

    void project(const double *p, double &sx, double &sy, double &z) const
    {
        double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        sx = w * 0.5 + vdot(d, right) * scale;
        sy = h * 0.5 - vdot(d, upv) * scale;
        z = vdot(d, dir);
    }

    void setLighting(const ImageParams &p)
    {
        // key from the upper left front, fill from the right, back light behind
        double k[3] = {-0.5, 0.6, 0.8}, f[3] = {0.7, -0.2, 0.6}, b[3] = {0.0, 0.3, -1.0};
        vnorm(k);
        vnorm(f);
        vnorm(b);
        std::memcpy(key, k, sizeof k);
        std::memcpy(fill, f, sizeof f);
        std::memcpy(back, b, sizeof b);
        double hv[3] = {key[0], key[1], key[2] + 1.0};
        vnorm(hv);
        std::memcpy(half, hv, sizeof hv);
        lamb = p.lights[0];
        lkey = p.lights[1] * 0.8;
        lfill = p.lights[2];
        lback = p.lights[3];
        // highlight width from the specular word; "auto" follows the shiny factor
        static const std::map<std::string, double> widths = {{"auto", 40.0}, {"none", 0.0}, {"wide", 10.0}, {"narrow", 60.0}, {"tight", 150.0}};
        specExp = widths.at(p.specular);
        specStrength = p.specular == "none" ? 0.0 : p.shiny * 0.6;
        metal = p.metal;
        if (metal > 0.0) {
            static const std::map<std::string, double> finish = {{"satin", 0.5}, {"polished", 1.0}, {"mirror", 2.5}};
            double f2 = finish.at(p.metalFinish);
            specExp *= f2;
            specStrength = std::min(1.0, specStrength + 0.4 * metal * f2);
        }
    }

    // The colour of a surface point with normal n (camera space).
    void shade(const double *n, const Color &col, float *out) const
    {
        double dk = std::max(0.0, vdot(n, key)), df = std::max(0.0, vdot(n, fill)), db = std::max(0.0, vdot(n, back));
        double inten = lamb + lkey * dk + lfill * 0.5 * df + lback * 0.15 * db + 0.15;
        double sp = specExp > 0.0 ? specStrength * std::pow(std::max(0.0, vdot(n, half)), specExp) : 0.0;
        for (int k = 0; k < 3; ++k) {
            // a metal reflects its own colour; other surfaces reflect white
            double spec = sp * (metal * col[k] + (1.0 - metal));
            double diffuse = col[k] * inten * (1.0 - 0.6 * metal);
            out[k] = (float)std::min(1.0, diffuse + spec);
        }
    }

    void put(size_t idx, float zz, const float *c3, double opacity)
    {
        if (zz <= depth[idx]) return;
        if (opacity >= 1.0) {
            depth[idx] = zz;
            for (int k = 0; k < 3; ++k) rgb[3 * idx + k] = c3[k];
        } else {
            for (int k = 0; k < 3; ++k) rgb[3 * idx + k] = (float)(opacity * c3[k] + (1.0 - opacity) * rgb[3 * idx + k]);
        }
    }

    void sphere(const double *p, double radius, const Color &col, double opacity = 1.0)
    {
        double sx, sy, z;
        project(p, sx, sy, z);
        double r = radius * scale;
        if (!(r > 0.0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(z) || !(opacity > 0.0)) return;
        if (r < 0.5) r = 0.5;
        if (sx + r < 0.0 || sy + r < 0.0 || sx - r > w || sy - r > h) return;
        // pixel bounds are clamped as doubles: a sphere far larger than the
        // picture must not overflow the conversion to int
        int x0 = clampToInt(std::floor(sx - r), 0, w), x1 = clampToInt(std::ceil(sx + r), -1, w - 1);
        int y0 = clampToInt(std::floor(sy - r), 0, h), y1 = clampToInt(std::ceil(sy + r), -1, h - 1);
        if (x0 > x1 || y0 > y1) return;
        double r2 = r * r;
        float c3[3];
        for (int py = y0; py <= y1; ++py) {
            double dy = py + 0.5 - sy;
            for (int px = x0; px <= x1; ++px) {
                double dx = px + 0.5 - sx;
                double d2 = dx * dx + dy * dy;
                if (d2 > r2) continue;
                double nz = std::sqrt(r2 - d2);
                float zz = (float)(z + nz / scale);
                size_t idx = (size_t)py * w + px;
                if (zz <= depth[idx]) continue;
                double n[3] = {dx / r, -dy / r, nz / r};
                shade(n, col, c3);
                put(idx, zz, c3, opacity);
            }
        }
    }

    // A cylinder drawn as a row of overlapping spheres.
    void cylinder(const double *a, const double *b, double radius, const Color &ca, const Color &cb, double opacity = 1.0)
    {
        double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double len = std::sqrt(vdot(d, d));
        if (!(radius > 0.0) || !std::isfinite(len)) return;
        double step = std::max(radius * 0.5, 0.7 / scale);
        int n = (int)std::min(20000.0, std::ceil(len / step));
        for (int i = 0; i <= n; ++i) {
            double t = n ? (double)i / n : 0.0;
            double p[3] = {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
            sphere(p, radius, t < 0.5 ? ca : cb, opacity);
        }
    }

    // A flat triangle, lit by its normal, depth-tested per pixel.
    void triangle(const double *p0, const double *p1, const double *p2, const Color &col, double opacity)
    {
        double s[3][3];
        const double *pts[3] = {p0, p1, p2};
        for (int k = 0; k < 3; ++k) project(pts[k], s[k][0], s[k][1], s[k][2]);
        for (auto &q : s)
            if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) return;
        double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        double nw[3];
        vcross(e1, e2, nw);
        if (!vnorm(nw)) return;
        double n[3] = {vdot(nw, right), vdot(nw, upv), vdot(nw, dir)};
        if (n[2] < 0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2]; // both sides are lit
        float c3[3];
        shade(n, col, c3);
        double area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
        if (std::fabs(area) < 1e-12) return;
        int x0 = clampToInt(std::floor(std::min({s[0][0], s[1][0], s[2][0]})), 0, w);
        int x1 = clampToInt(std::ceil(std::max({s[0][0], s[1][0], s[2][0]})), -1, w - 1);
        int y0 = clampToInt(std::floor(std::min({s[0][1], s[1][1], s[2][1]})), 0, h);
        int y1 = clampToInt(std::ceil(std::max({s[0][1], s[1][1], s[2][1]})), -1, h - 1);
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                double X = px + 0.5, Y = py + 0.5;
                double w0 = ((s[1][0] - X) * (s[2][1] - Y) - (s[2][0] - X) * (s[1][1] - Y)) / area;
                double w1 = ((s[2][0] - X) * (s[0][1] - Y) - (s[0][0] - X) * (s[2][1] - Y)) / area;
                double w2 = 1.0 - w0 - w1;
                // an edge shared by the two triangles of a quad (w1 = 0 in
                // the first, w2 = 0 in the second) belongs to one of them only
                if (w0 < 0 || w1 < 0 || w2 <= 0) continue;
                float zz = (float)(w0 * s[0][2] + w1 * s[1][2] + w2 * s[2][2]);
                put((size_t)py * w + px, zz, c3, opacity);
            }
    }
};

// ---- per-pixel effects, applied after everything is drawn

void applySsao(Canvas &cv, double strength, int samples)
{
    if (strength <= 0.0) return;
    const int R = std::max(2, std::min(cv.w, cv.h) / 40);
    const float eps = (float)(0.02 * R / cv.scale);
    RanPark rng(453983);
    std::vector<std::pair<int, int>> offs;
    for (int k = 0; k < samples; ++k) {
        double ang = 2 * M_PI * rng.uniform(), rad = R * std::sqrt(rng.uniform());
        offs.push_back({(int)std::lround(rad * std::cos(ang)), (int)std::lround(rad * std::sin(ang))});
    }
    std::vector<float> out(cv.rgb);
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            size_t idx = (size_t)y * cv.w + x;
            float z = cv.depth[idx];
            if (!std::isfinite(z)) continue;
            int occluded = 0;
            for (auto &o : offs) {
                int xx = x + o.first, yy = y + o.second;
                if (xx < 0 || yy < 0 || xx >= cv.w || yy >= cv.h) continue;
                if (cv.depth[(size_t)yy * cv.w + xx] > z + eps) ++occluded;
            }
            double f = 1.0 - strength * occluded / (double)offs.size();
            for (int k = 0; k < 3; ++k) out[3 * idx + k] = (float)(cv.rgb[3 * idx + k] * f);
        }
    cv.rgb.swap(out);
}

void depthRange(const Canvas &cv, float &zmin, float &zmax)
{
    zmin = std::numeric_limits<float>::infinity();
    zmax = -zmin;
    for (float z : cv.depth)
        if (std::isfinite(z)) zmin = std::min(zmin, z), zmax = std::max(zmax, z);
}

// Far objects fade into the fog colour from the start fraction of the depth on.
void applyDepthcue(Canvas &cv, double intensity, double start, const Color &fog)
{
    float zmin, zmax;
    depthRange(cv, zmin, zmax);
    if (!(zmax > zmin)) return;
    for (size_t idx = 0; idx < cv.depth.size(); ++idx) {
        float z = cv.depth[idx];
        if (!std::isfinite(z)) continue;
        double t = (zmax - z) / (zmax - zmin); // 0 front, 1 back
        double f = intensity * std::min(1.0, std::max(0.0, (t - start) / std::max(1e-9, 1.0 - start)));
        for (int k = 0; k < 3; ++k) cv.rgb[3 * idx + k] = (float)((1 - f) * cv.rgb[3 * idx + k] + f * fog[k]);
    }
}

// The camera focuses on the front: pixels behind the depth where the blur
// starts are mixed with a blurred copy, the more the farther they are, fully
// (times the intensity) at the most distant object. The start is the nearest
// rendered object (start < 0) or a fraction of the box depth from its near
// side (boxNear) to its far side (boxFar). The background counts as farthest.
// The blurred copy weighs each pixel by its own blur, so objects in focus keep
// sharp outlines instead of bleeding into what lies behind them.
void applyDefocus(Canvas &cv, double intensity, double start, double boxNear, double boxFar)
{
    float zmin, zmax;
    depthRange(cv, zmin, zmax);
    if (!(zmax >= zmin)) return;
    const double zStart = start < 0.0 ? zmax : boxNear - start * (boxNear - boxFar);
    const double span = zStart - zmin;
    std::vector<double> weight(cv.depth.size());
    for (size_t idx = 0; idx < cv.depth.size(); ++idx) {
        float z = cv.depth[idx];
        double t = 1.0; // behind the start by this fraction of the way to the farthest object
        if (std::isfinite(z)) t = z >= zStart ? 0.0 : span > 0.0 ? std::min(1.0, (zStart - z) / span) : 1.0;
        weight[idx] = intensity * t;
    }
    const int R = std::max(1, std::min(cv.w, cv.h) / 100);
    // summed-area tables of the weighted colours and of the weights
    std::vector<double> sat((size_t)(cv.w + 1) * (cv.h + 1) * 4, 0.0);
    auto S = [&](int x, int y, int k) -> double & { return sat[4 * ((size_t)y * (cv.w + 1) + x) + k]; };
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            size_t idx = (size_t)y * cv.w + x;
            const double w = weight[idx];
            for (int k = 0; k < 4; ++k) {
                double val = k < 3 ? w * cv.rgb[3 * idx + k] : w;
                S(x + 1, y + 1, k) = val + S(x, y + 1, k) + S(x + 1, y, k) - S(x, y, k);
            }
        }
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            size_t idx = (size_t)y * cv.w + x;
            double wgt = weight[idx];
            if (wgt <= 0.0) continue;
            int xa = std::max(0, x - R), xb = std::min(cv.w, x + R + 1), ya = std::max(0, y - R), yb = std::min(cv.h, y + R + 1);
            auto box = [&](int k) { return S(xb, yb, k) - S(xa, yb, k) - S(xb, ya, k) + S(xa, ya, k); };
            const double cnt = box(3); // at least the pixel's own weight
            if (!(cnt > 0.0)) continue;
            for (int k = 0; k < 3; ++k) cv.rgb[3 * idx + k] = (float)((1 - wgt) * cv.rgb[3 * idx + k] + wgt * box(k) / cnt);
        }
}

// Edges of objects (against the background or a clearly farther object).
void applyOutline(Canvas &cv, int width, const Color &col)
{
    const float jump = (float)(0.3 * std::max(1, width) / cv.scale * 4.0);
    std::vector<char> edge(cv.depth.size(), 0);
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            size_t idx = (size_t)y * cv.w + x;
            float z = cv.depth[idx];
            if (!std::isfinite(z)) continue;
            for (int dy = -width; dy <= width && !edge[idx]; ++dy)
                for (int dx = -width; dx <= width; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= cv.w || yy >= cv.h) continue;
                    float zn = cv.depth[(size_t)yy * cv.w + xx];
                    if (!std::isfinite(zn) || z - zn > jump) {
                        edge[idx] = 1;
                        break;
                    }
                }
        }
    for (size_t idx = 0; idx < edge.size(); ++idx)
        if (edge[idx])
            for (int k = 0; k < 3; ++k) cv.rgb[3 * idx + k] = (float)col[k];
}

} // namespace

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
    for (auto &d : dumps)
        if (d->id == id) return d.get();
    return nullptr;
}

namespace {

// Compute and fix styles that draw graphics objects into images.
bool drawsGraphics(const std::string &styleBase, bool isFix)
{
    return isFix ? styleBase == "wall/reflect" : styleBase == "chunk/atom";
}

std::string baseStyle(const std::string &s)
{
    for (const char *sfx : {"/omp", "/opt", "/intel", "/gpu", "/kk"})
        if (endsWith(s, sfx)) return s.substr(0, s.size() - std::string(sfx).size());
    return s;
}

struct Args {
    const std::vector<std::string> &a;
    size_t &i;
    bool modify;
    [[noreturn]] void bad(const std::string &what) const
    {
        if (modify) illegalMod(what);
        illegal(what);
    }
    // exactly k values follow the keyword
    void need(size_t k) const
    {
        if (i + k >= a.size()) bad("expected " + std::to_string(k) + " argument" + (k == 1 ? "" : "s") + " after " + a[i]);
    }
    double num(size_t k) const
    {
        const std::string &s = a[i + k];
        if (!isNumber(s)) bad("expected a number instead of '" + s + "' after " + a[i]);
        return numeric(s);
    }
    double numIn(size_t k, double lo, double hi) const
    {
        double v = num(k);
        if (!(v >= lo && v <= hi)) bad(a[i] + " value " + a[i + k] + " must be between " + fmtg(lo) + " and " + fmtg(hi));
        return v;
    }
    long long integer(size_t k, long long lo, long long hi) const
    {
        const std::string &s = a[i + k];
        if (!isNumber(s) || s.find_first_of(".eE") != std::string::npos) bad("expected an integer instead of '" + s + "' after " + a[i]);
        long long v = inumeric(s);
        if (v < lo || v > hi) bad(a[i] + " value " + s + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
        return v;
    }
    bool yn(size_t k) const
    {
        const std::string &s = a[i + k];
        if (s == "yes") return true;
        if (s == "no") return false;
        bad("expected yes or no instead of '" + s + "' after " + a[i]);
    }
    const std::string &word(size_t k, std::initializer_list<const char *> allowed) const
    {
        const std::string &s = a[i + k];
        for (const char *w : allowed)
            if (s == w) return s;
        std::string list;
        for (const char *w : allowed) list += std::string(list.empty() ? "" : ", ") + w;
        bad("invalid " + a[i] + " setting '" + s + "' (expected one of " + list + ")");
    }
};

} // namespace

// Per-atom values named by an atom attribute word of the image command.
static std::vector<double> atomValues(Engine &e, const std::string &w, bool modify)
{
    auto bad = [&](const std::string &m) {
        if (modify) illegalMod(m);
        illegal(m);
    };
    size_t n = e.natoms();
    std::vector<double> vals(n, 0.0);
    if (startsWith(w, "v_")) {
        Variable *var = e.findVariable(w.substr(2));
        if (!var) bad("variable " + w.substr(2) + " does not exist");
        if (var->style != VarStyle::Atom) bad("variable " + w.substr(2) + " is not atom-style");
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
            col = (int)std::min<long long>(inumeric(id.substr(br + 1, id.size() - br - 2)), 1 << 20);
            id.erase(br);
            if (col < 1) bad("invalid column in " + w);
        }
        if (w[0] == 'f') {
            if (!e.findFix(id)) bad("fix ID " + id + " does not exist");
            bad("fix " + id + " does not calculate per-atom values");
        }
        Compute *c = e.findCompute(id);
        if (!c) bad("compute ID " + id + " does not exist");
        if (!e.computeIsPeratom(*c)) bad("compute " + id + " does not calculate per-atom values");
        e.evalCompute(*c);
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
    if (w == "mol" && !e.molFlag) bad("mol requires atom attribute molecule");
    if (w == "q" && !e.qFlag) bad("q requires atom attribute q");
    if (w == "mu") bad("mu requires atom attribute mu");
    if (w == "diameter") bad("diameter setting requires atom attribute radius");
    static const char *props[] = {"id", "mol", "mass", "q", "type", "x", "y", "z", "vx", "vy", "vz", "fx", "fy", "fz", nullptr};
    bool ok = false;
    for (int k = 0; props[k]; ++k) ok |= w == props[k];
    if (!ok) bad("invalid atom attribute " + w);
    for (size_t i = 0; i < n; ++i) {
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

void Engine::dumpImageCreate(Dump &d, const std::vector<std::string> &a, size_t i)
{
    d.image = std::make_unique<ImageParams>();
    ImageParams &p = *d.image;
    p.typeColor.resize(ntypes + 1);
    p.typeDiam.assign(ntypes + 1, 1.0);
    p.typeOpacity.assign(ntypes + 1, 1.0);
    p.elements.assign(ntypes + 1, "");
    for (int t = 1; t <= ntypes; ++t) p.typeColor[t] = DEFTYPE[(t - 1) % 16];
    p.bondTypeColor.resize(nbondtypes + 1);
    p.bondTypeDiam.assign(nbondtypes + 1, -1.0);
    for (int t = 1; t <= nbondtypes; ++t) p.bondTypeColor[t] = DEFTYPE[(t - 1) % 16];
    p.amap.entries = {{0, 0, true, false, {0, 0, 1}}, {1, 1, false, true, {1, 0, 0}}};
    p.bmap.entries = p.amap.entries;
    if (i + 2 > a.size()) illegal("missing color and diameter settings");
    p.colorMode = a[i];
    if (p.colorMode != "element") atomValues(*this, p.colorMode, false);
    p.diamMode = a[i + 1];
    if (p.diamMode != "type" && p.diamMode != "element") {
        if (p.diamMode == "diameter") illegal("diameter setting requires atom attribute radius");
        if (!startsWith(p.diamMode, "v_")) illegal("invalid diameter setting " + p.diamMode);
        atomValues(*this, p.diamMode, false);
    }
    i += 2;
    Args A{a, i, false};
    while (i < a.size()) {
        const std::string kw = a[i];
        if (kw == "atom") {
            A.need(1);
            p.atoms = A.yn(1);
            i += 2;
        } else if (kw == "adiam") {
            A.need(1);
            double dd = A.numIn(1, 1e-10, 1e10);
            for (auto &x : p.typeDiam) x = dd;
            i += 2;
        } else if (kw == "bond") {
            A.need(2);
            const std::string &c = a[i + 1], &dm = a[i + 2];
            if (c == "none") p.bonds = false;
            else if (c == "atom" || c == "type") p.bondColor = c;
            else if (startsWith(c, "c_")) {
                Compute *cc = findCompute(c.substr(2));
                if (!cc) illegal("compute ID " + c.substr(2) + " does not exist");
                if (cc->style != ComputeStyle::BondLocal) illegal("compute " + c.substr(2) + " does not calculate per-bond values");
                p.bondColor = c;
            } else illegal("invalid bond color setting " + c);
            if (dm == "none") p.bonds = false;
            else if (dm == "atom" || dm == "type") p.bondDiamMode = dm;
            else {
                p.bondDiamMode = "";
                p.bondDiam = A.numIn(2, 1e-10, 1e10);
            }
            if (c != "none" && dm != "none") p.bonds = true;
            i += 3;
        } else if (kw == "size") {
            A.need(2);
            long long wdt = A.integer(1, 1, MAX_IMAGE_SIDE), hgt = A.integer(2, 1, MAX_IMAGE_SIDE);
            if ((double)wdt * hgt > MAX_IMAGE_PIXELS)
                illegal("image of " + std::to_string(wdt) + " x " + std::to_string(hgt) + " pixels is too large (at most " +
                        std::to_string((long long)MAX_IMAGE_PIXELS) + " pixels)");
            p.width = (int)wdt;
            p.height = (int)hgt;
            i += 3;
        } else if (kw == "view") {
            A.need(2);
            for (int k = 1; k <= 2; ++k) {
                if (startsWith(a[i + k], "v_")) {
                    if (!findVariable(a[i + k].substr(2))) illegal("variable " + a[i + k].substr(2) + " does not exist");
                } else if (k == 1) A.numIn(1, 0.0, 180.0);
                else A.numIn(2, -360.0, 360.0);
            }
            p.thetaStr = a[i + 1];
            p.phiStr = a[i + 2];
            i += 3;
        } else if (kw == "center") {
            A.need(4);
            p.centerDynamic = A.word(1, {"s", "d"}) == "d";
            for (int k = 0; k < 3; ++k) {
                const std::string &s = a[i + 2 + k];
                if (startsWith(s, "v_")) {
                    if (!findVariable(s.substr(2))) illegal("variable " + s.substr(2) + " does not exist");
                } else A.numIn(2 + k, -1e6, 1e6);
                p.centerStr[k] = s;
            }
            i += 5;
        } else if (kw == "up") {
            A.need(3);
            for (int k = 0; k < 3; ++k) p.up[k] = A.numIn(1 + k, -1e10, 1e10);
            if (p.up[0] == 0 && p.up[1] == 0 && p.up[2] == 0) illegal("up vector must not be zero");
            i += 4;
        } else if (kw == "zoom") {
            A.need(1);
            p.zoom = A.num(1);
            if (!(p.zoom >= MIN_ZOOM && p.zoom <= MAX_ZOOM)) illegal("zoom must be between 0.001 and 1000");
            i += 2;
        } else if (kw == "persp") {
            A.need(1);
            A.numIn(1, 0.0, 1e10);
            i += 2;
        } else if (kw == "box") {
            A.need(2);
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
            const std::string &loc = A.word(1, {"yes", "no", "upperleft", "lowerright", "upperright", "center"});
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
            p.cueAutoColor = a[i + 3] == "auto";
            if (!p.cueAutoColor) p.cueColor = lookupColor(*this, a[i + 3], false);
            p.cueStart = a[i + 4] == "auto" ? 0.0 : A.numIn(4, 0.0, 1.0);
            i += 5;
        } else if (kw == "defocus") {
            A.need(3);
            p.defocus = A.yn(1);
            p.defocusIntensity = A.numIn(2, 0.0, 1.0);
            p.defocusStart = a[i + 3] == "auto" ? -1.0 : A.numIn(3, 0.0, 1.0);
            i += 4;
        } else if (kw == "outline") {
            A.need(3);
            p.outline = A.yn(1);
            p.outlineWidth = (int)A.integer(2, 1, 20);
            p.outlineColor = lookupColor(*this, a[i + 3], false);
            i += 4;
        } else if (kw == "autobond") {
            A.need(2);
            p.autobond = true;
            p.autobondCut = A.numIn(1, 1e-10, 1e10);
            p.autobondDiam = A.numIn(2, 1e-10, 1e10);
            i += 3;
        } else if (kw == "region") {
            A.need(3);
            RegionDraw r;
            r.id = a[i + 1];
            if (!regions.count(r.id)) illegal("region ID " + r.id + " does not exist");
            r.color = lookupColor(*this, a[i + 2], false);
            r.style = A.word(3, {"frame", "filled", "transparent", "points"});
            size_t extra = r.style == "points" ? 2 : r.style == "filled" ? 0 : 1;
            A.need(3 + extra);
            if (r.style == "frame") r.diam = A.numIn(4, 1e-10, 1e10);
            else if (r.style == "transparent") r.opacity = A.numIn(4, 0.0, 1.0);
            else if (r.style == "points") {
                r.npoints = (long)A.integer(4, 1, 10000000);
                r.diam = A.numIn(5, 1e-10, 1e10);
            }
            size_t k = i + 4 + extra;
            i = k;
            if (i < a.size() && a[i] == "hull_points") {
                A.need(1);
                r.npoints = (long)A.integer(1, 1, 10000000);
                i += 2;
            }
            p.regions.push_back(r);
        } else if (kw == "compute" || kw == "fix") {
            A.need(4);
            ObjectDraw o;
            o.isFix = kw == "fix";
            o.id = a[i + 1];
            std::string style;
            if (o.isFix) {
                Fix *f = findFix(o.id);
                if (!f) illegal("fix ID " + o.id + " does not exist");
                style = f->styleName;
            } else {
                Compute *c = findCompute(o.id);
                if (!c) illegal("compute ID " + o.id + " does not exist");
                style = c->styleName;
            }
            if (!drawsGraphics(baseStyle(style), o.isFix)) illegal(kw + " " + o.id + " of style " + style + " draws no graphics");
            o.colorStyle = A.word(2, {"type", "element", "const"});
            o.flag1 = A.numIn(3, -1e10, 1e10);
            o.flag2 = A.numIn(4, -1e10, 1e10);
            p.objects.push_back(o);
            i += 5;
        } else if (kw == "body" || kw == "line" || kw == "tri" || kw == "ellipsoid") {
            static const std::map<std::string, size_t> counts = {{"body", 3}, {"line", 2}, {"tri", 3}, {"ellipsoid", 4}};
            A.need(counts.at(kw));
            illegal(kw + " keyword requires atom style " + kw);
        } else {
            illegal("unknown keyword " + kw);
        }
    }
}

void Engine::dumpModify(Dump &d, const std::vector<std::string> &a, size_t i)
{
    if (i >= a.size()) illegalMod("no settings");
    ImageParams *p = d.image.get();
    Args A{a, i, true};
    auto colorList = [&](const std::string &s) {
        std::vector<Color> out;
        std::string cur;
        for (size_t k = 0; k <= s.size(); ++k) {
            if (k == s.size() || s[k] == '/') {
                out.push_back(lookupColor(*this, cur, true));
                cur.clear();
            } else cur += s[k];
        }
        return out;
    };
    auto types = [&](size_t k, int n, int &lo, int &hi) {
        if (n < 1) illegalMod(a[i] + " without matching types");
        typeRange(a[i + k], n, lo, hi);
    };
    while (i < a.size()) {
        const std::string kw = a[i];
        if (kw == "first") {
            A.need(1);
            d.first = A.yn(1);
            i += 2;
        } else if (kw == "pad") {
            A.need(1);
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
        } else if (kw == "color") {
            A.need(4);
            Color c;
            for (int k = 0; k < 3; ++k) c[k] = A.numIn(2 + k, 0.0, 1.0);
            userColors[a[i + 1]] = c;
            i += 5;
        } else if (kw == "backcolor" || kw == "backcolor2" || kw == "boxcolor") {
            A.need(1);
            Color c = lookupColor(*this, a[i + 1], true);
            if (p) {
                if (kw == "backcolor") p->back = c;
                else if (kw == "boxcolor") p->boxColor = c;
                else {
                    p->back2 = c;
                    p->gradient = true;
                }
            }
            i += 2;
        } else if (kw == "acolor" || kw == "bcolor") {
            A.need(2);
            int lo, hi;
            types(1, kw == "acolor" ? ntypes : nbondtypes, lo, hi);
            auto cols = colorList(a[i + 2]);
            if (p)
                for (int t = lo; t <= hi; ++t) (kw == "acolor" ? p->typeColor : p->bondTypeColor)[t] = cols[(t - lo) % cols.size()];
            i += 3;
        } else if (kw == "adiam" || kw == "bdiam") {
            A.need(2);
            int lo, hi;
            types(1, kw == "adiam" ? ntypes : nbondtypes, lo, hi);
            double dd = A.numIn(2, 1e-10, 1e10);
            if (p)
                for (int t = lo; t <= hi; ++t) (kw == "adiam" ? p->typeDiam : p->bondTypeDiam)[t] = dd;
            i += 3;
        } else if (kw == "atrans" || kw == "btrans") {
            A.need(2);
            int lo, hi;
            types(1, kw == "atrans" ? ntypes : std::max(1, nbondtypes), lo, hi);
            double o = A.numIn(2, 0.0, 1.0);
            if (p) {
                if (kw == "atrans")
                    for (int t = lo; t <= hi; ++t) p->typeOpacity[t] = o;
                else p->bondOpacity = o;
            }
            i += 3;
        } else if (kw == "axestrans" || kw == "boxtrans") {
            A.need(1);
            double o = A.numIn(1, 0.0, 1.0);
            if (p) (kw == "axestrans" ? p->axesOpacity : p->boxOpacity) = o;
            i += 2;
        } else if (kw == "element") {
            if (i + (size_t)ntypes >= a.size()) illegalMod("element requires one name per atom type");
            if (p)
                for (int t = 1; t <= ntypes; ++t) {
                    p->elements[t] = a[i + t];
                    p->typeColor[t] = elementColor(a[i + t]);
                }
            i += ntypes + 1;
        } else if (kw == "amap" || kw == "bmap") {
            A.need(5);
            ImageParams::Map m;
            m.lo = a[i + 1];
            m.hi = a[i + 2];
            const std::string &st = a[i + 3];
            if (m.lo != "min" && m.lo != "auto") A.num(1);
            if (m.hi != "max" && m.hi != "auto") A.num(2);
            if (st.size() != 2 || std::string("cds").find(st[0]) == std::string::npos || std::string("af").find(st[1]) == std::string::npos)
                illegalMod("invalid color map style " + st);
            m.style = st[0];
            m.range = st[1];
            m.delta = A.numIn(4, 0.0, 1e300);
            if (m.style == 's' && !(m.delta > 0.0)) illegalMod("sequential color map needs a positive bin width");
            long long n = A.integer(5, 1, 1000);
            size_t per = m.style == 'c' ? 2 : m.style == 'd' ? 3 : 1;
            if (i + 5 + n * per >= a.size()) illegalMod("color map entries are missing");
            size_t k = i + 6;
            for (long long e = 0; e < n; ++e) {
                ColorMapEntry me;
                if (per >= 2) {
                    if (a[k] == "min") me.loMin = true;
                    else if (a[k] == "max") me.hiMax = true, me.lo = 1.0;
                    else if (isNumber(a[k])) me.lo = numeric(a[k]);
                    else illegalMod("invalid color map position " + a[k]);
                    ++k;
                }
                if (per == 3) {
                    if (a[k] == "max") me.hiMax = true;
                    else if (isNumber(a[k])) me.hi = numeric(a[k]);
                    else if (a[k] != "min") illegalMod("invalid color map position " + a[k]);
                    ++k;
                }
                me.color = lookupColor(*this, a[k++], true);
                m.entries.push_back(me);
            }
            if (m.style == 'c' && (!m.entries.front().loMin || !m.entries.back().hiMax))
                illegalMod("continuous color map must start at min and end at max");
            if (m.lo == "auto") m.lo = "min";
            if (m.hi == "auto") m.hi = "max";
            if (p) (kw == "amap" ? p->amap : p->bmap) = m;
            i = k;
        } else if (kw == "lights") {
            A.need(4);
            for (int k = 0; k < 4; ++k) {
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
        } else if (kw == "framerate" || kw == "bitrate") {
            A.need(1);
            A.numIn(1, 1e-10, 1e10);
            i += 2;
        } else if (kw == "colorscale") {
            A.need(1);
            // the colour scale of the picture is this dump's atom colour map
            if (A.yn(1)) colorScaleDump = d.id;
            else if (colorScaleDump == d.id) colorScaleDump.clear();
            i += 2;
        } else if (kw == "ccolor" || kw == "fcolor" || kw == "ctrans" || kw == "ftrans") {
            A.need(2);
            bool isC = kw[0] == 'c';
            if (isC ? !findCompute(a[i + 1]) : !findFix(a[i + 1])) illegalMod(std::string(isC ? "compute" : "fix") + " ID " + a[i + 1] + " does not exist");
            if (endsWith(kw, "color")) {
                Color c = lookupColor(*this, a[i + 2], true);
                if (p) p->objColor[isC ? 0 : 1][a[i + 1]] = c;
            } else {
                double o = A.numIn(2, 0.0, 1.0);
                if (p) p->objOpacity[isC ? 0 : 1][a[i + 1]] = o;
            }
            i += 3;
        } else {
            illegalMod("unknown keyword " + kw);
        }
    }
}

void Engine::cmdDump(const std::vector<std::string> &a)
{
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
    if (n <= 0 || n > 0x7fffffff) VK_FAIL("Illegal dump command: output interval must be positive");
    d->every = (int)n;
    d->file = a[5];
    if (a[3] == "image") {
        formatOf(d->file);
        dumpImageCreate(*d, a, 6);
    } else {
        dumpTextCreate(*d, a[3], a, 6);
    }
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
    std::vector<std::string> args = {"dump", "WRITE_DUMP", a[1], a[2], "1", a[3]};
    std::vector<std::string> mod = {"dump_modify", "WRITE_DUMP"};
    bool inModify = false;
    for (size_t i = 4; i < a.size(); ++i) {
        if (!inModify && a[i] == "modify") {
            inModify = true;
            continue;
        }
        if (!inModify && a[i] == "noinit") continue;
        (inModify ? mod : args).push_back(a[i]);
    }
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
    if (mod.size() > 2) dumpModify(d, mod, 2);
    writeDump(d);
}

void Engine::dumpsAtStep(int64_t step, bool setup)
{
    for (auto &dp : dumps) {
        Dump &d = *dp;
        if (d.lastStep == step) continue;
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
    if (m.entries.empty()) return {1, 1, 1};
    if (m.style == 's') {
        double base = m.range == 'f' ? 0.0 : lo;
        double x = m.range == 'f' ? (hi > lo ? (val - lo) / (hi - lo) : 0.0) : val - base;
        long long k = (long long)std::floor(std::max(-1e15, std::min(1e15, x / m.delta)));
        long long n = (long long)m.entries.size();
        return m.entries[(size_t)(((k % n) + n) % n)].color;
    }
    double frac = hi > lo ? (val - lo) / (hi - lo) : 0.5;
    frac = std::min(1.0, std::max(0.0, frac));
    auto pos = [&](const ColorMapEntry &e, bool upper) {
        double v = upper ? e.hi : e.lo;
        if (!upper && e.loMin) return 0.0;
        if ((upper || m.style == 'c') && e.hiMax) return 1.0;
        return m.range == 'f' ? v : (hi > lo ? (v - lo) / (hi - lo) : 0.0);
    };
    if (m.style == 'd') {
        for (auto &e : m.entries)
            if (frac >= pos(e, false) && frac <= pos(e, true)) return e.color;
        return m.entries.back().color;
    }
    Color c = m.entries[0].color;
    for (size_t k = 0; k + 1 < m.entries.size(); ++k) {
        double a0 = pos(m.entries[k], false), a1 = pos(m.entries[k + 1], false);
        if (frac >= a0 && frac <= a1) {
            double t = a1 > a0 ? (frac - a0) / (a1 - a0) : 0.0;
            for (int j = 0; j < 3; ++j) c[j] = m.entries[k].color[j] * (1 - t) + m.entries[k + 1].color[j] * t;
            return c;
        }
        if (frac > a1) c = m.entries[k + 1].color;
    }
    return c;
}

void mapBounds(const ImageParams::Map &m, const std::vector<double> &vals, const std::vector<char> &use, double &lo, double &hi)
{
    double vmin = 1e300, vmax = -1e300;
    for (size_t i = 0; i < vals.size(); ++i)
        if (use.empty() || use[i]) vmin = std::min(vmin, vals[i]), vmax = std::max(vmax, vals[i]);
    if (vmin > vmax) vmin = vmax = 0.0;
    lo = m.lo == "min" ? vmin : numeric(m.lo);
    hi = m.hi == "max" ? vmax : numeric(m.hi);
}

} // namespace

void Engine::writeImage(Dump &d)
{
    if (!d.image) return;
    ImageParams &p = *d.image;
    if (!colorScaleDump.empty() && !findDump(colorScaleDump) && d.id != colorScaleDump)
        VK_FAIL("Dump ID " + colorScaleDump + " for colorscale not found");
    // file name: '*' becomes the step, padded when asked
    std::string file = d.file;
    size_t star = file.find('*');
    if (star != std::string::npos) {
        char buf[64];
        snprintf(buf, sizeof buf, "%0*lld", d.pad, (long long)ntimestep);
        file.replace(star, 1, buf);
    }
    Fmt fmt = formatOf(file);
    // type tables may be shorter when types were added after the dump was defined
    if ((int)p.typeColor.size() < ntypes + 1) {
        size_t old = p.typeColor.size();
        p.typeColor.resize(ntypes + 1);
        p.typeDiam.resize(ntypes + 1, 1.0);
        p.typeOpacity.resize(ntypes + 1, 1.0);
        p.elements.resize(ntypes + 1);
        for (size_t t = std::max<size_t>(old, 1); t <= (size_t)ntypes; ++t) p.typeColor[t] = DEFTYPE[(t - 1) % 16];
    }
    if ((int)p.bondTypeColor.size() < nbondtypes + 1) {
        size_t old = p.bondTypeColor.size();
        p.bondTypeColor.resize(nbondtypes + 1);
        p.bondTypeDiam.resize(nbondtypes + 1, -1.0);
        for (size_t t = std::max<size_t>(old, 1); t <= (size_t)nbondtypes; ++t) p.bondTypeColor[t] = DEFTYPE[(t - 1) % 16];
    }
    // supersampling quadruples the canvas: very large pictures are drawn without it
    const int ss = p.fsaa && (double)p.width * p.height <= MAX_FSAA_PIXELS ? 2 : 1;
    Canvas cv;
    cv.w = p.width * ss;
    cv.h = p.height * ss;
    cv.depth.assign((size_t)cv.w * cv.h, -std::numeric_limits<float>::infinity());
    cv.rgb.assign((size_t)cv.w * cv.h * 3, 0.0f);
    for (int y = 0; y < cv.h; ++y) {
        // the gradient runs from backcolor2 at the top to backcolor at the bottom
        double t = cv.h > 1 ? (double)y / (cv.h - 1) : 0.0;
        for (int x = 0; x < cv.w; ++x)
            for (int k = 0; k < 3; ++k)
                cv.rgb[3 * ((size_t)y * cv.w + x) + k] = (float)(p.gradient ? p.back2[k] * (1 - t) + p.back[k] * t : p.back[k]);
    }
    auto value = [&](const std::string &s) { return startsWith(s, "v_") ? evalEqual("v_" + s.substr(2)) : numeric(s); };
    double theta = value(p.thetaStr) * M_PI / 180.0, phi = value(p.phiStr) * M_PI / 180.0;
    if (dimension == 2) theta = phi = 0.0;
    cv.dir[0] = std::sin(theta) * std::cos(phi);
    cv.dir[1] = std::sin(theta) * std::sin(phi);
    cv.dir[2] = std::cos(theta);
    double upv[3] = {p.up[0], p.up[1], p.up[2]};
    if (dimension == 2 && upv[0] == 0 && upv[1] == 0) upv[1] = 1.0, upv[2] = 0.0;
    vcross(upv, cv.dir, cv.right);
    if (!vnorm(cv.right)) {
        double alt[3] = {0, 1, 0};
        if (std::fabs(cv.dir[1]) > 0.9) alt[1] = 0, alt[0] = 1;
        vcross(alt, cv.dir, cv.right);
        vnorm(cv.right);
    }
    vcross(cv.dir, cv.right, cv.upv);
    vnorm(cv.upv);
    double len[3];
    domainLengths(len);
    for (int k = 0; k < 3; ++k) cv.c[k] = boxlo[k] + value(p.centerStr[k]) * len[k];
    if (dimension == 2) cv.c[2] = 0.0;
    double diag = std::sqrt(len[0] * len[0] + len[1] * len[1] + (dimension == 3 ? len[2] * len[2] : 0.0));
    double maxlen = std::max(len[0], std::max(len[1], dimension == 3 ? len[2] : 0.0));
    if (!(diag > 0.0)) diag = 1.0;
    cv.scale = std::min(cv.w, cv.h) / (1.1 * diag) * p.zoom;
    cv.setLighting(p);

    size_t n = natoms();
    std::vector<char> inGroup(n);
    for (size_t i = 0; i < n; ++i) inGroup[i] = (mask[i] & d.groupbit) != 0;
    std::vector<Color> acol(n);
    std::vector<double> adiam(n, 1.0);
    // per-atom colours: by type, element or through the colour map
    if (p.colorMode == "type" || p.colorMode == "element") {
        for (size_t i = 0; i < n; ++i) acol[i] = p.typeColor[type[i]];
    } else {
        std::vector<double> vals = atomValues(*this, p.colorMode, false);
        double lo, hi;
        mapBounds(p.amap, vals, inGroup, lo, hi);
        for (size_t i = 0; i < n; ++i) acol[i] = mapColor(p.amap, vals[i], lo, hi);
    }
    if (startsWith(p.diamMode, "v_")) {
        adiam = atomValues(*this, p.diamMode, false);
    } else if (p.diamMode == "element") {
        for (size_t i = 0; i < n; ++i) {
            const std::string &el = p.elements[type[i]];
            adiam[i] = el.empty() ? p.typeDiam[type[i]] : 2.0 * elementRadius(el);
        }
    } else {
        for (size_t i = 0; i < n; ++i) adiam[i] = p.typeDiam[type[i]];
    }
    // translucent objects are collected and drawn after all opaque ones, far ones first
    struct Late {
        double z;
        std::function<void()> draw;
    };
    std::vector<Late> late;
    auto depthOf = [&](const double *pt) {
        double sx, sy, z;
        cv.project(pt, sx, sy, z);
        return z;
    };
    auto drawSphere = [&](const double *pt, double r, const Color &c, double op) {
        if (op >= 1.0) cv.sphere(pt, r, c);
        else if (op > 0.0) {
            std::array<double, 3> q = {pt[0], pt[1], pt[2]};
            late.push_back({depthOf(pt), [&cv, q, r, c, op] { cv.sphere(q.data(), r, c, op); }});
        }
    };
    auto drawCylinder = [&](const double *s0, const double *s1, double r, const Color &c0, const Color &c1, double op) {
        if (op >= 1.0) cv.cylinder(s0, s1, r, c0, c1);
        else if (op > 0.0) {
            std::array<double, 3> q0 = {s0[0], s0[1], s0[2]}, q1 = {s1[0], s1[1], s1[2]};
            double mid[3] = {0.5 * (s0[0] + s1[0]), 0.5 * (s0[1] + s1[1]), 0.5 * (s0[2] + s1[2])};
            late.push_back({depthOf(mid), [&cv, q0, q1, r, c0, c1, op] { cv.cylinder(q0.data(), q1.data(), r, c0, c1, op); }});
        }
    };
    auto drawTriangle = [&](const double *t0, const double *t1, const double *t2, const Color &c, double op) {
        if (op >= 1.0) cv.triangle(t0, t1, t2, c, 1.0);
        else if (op > 0.0) {
            std::array<double, 3> q0 = {t0[0], t0[1], t0[2]}, q1 = {t1[0], t1[1], t1[2]}, q2 = {t2[0], t2[1], t2[2]};
            double mid[3] = {(t0[0] + t1[0] + t2[0]) / 3, (t0[1] + t1[1] + t2[1]) / 3, (t0[2] + t1[2] + t2[2]) / 3};
            late.push_back({depthOf(mid), [&cv, q0, q1, q2, c, op] { cv.triangle(q0.data(), q1.data(), q2.data(), c, op); }});
        }
    };

    if (p.atoms) {
        // nearest first: pixels hidden behind drawn atoms fail the depth test before they are shaded
        std::vector<std::pair<double, size_t>> order;
        order.reserve(n);
        for (size_t i = 0; i < n; ++i)
            if (inGroup[i]) order.push_back({-depthOf(&x[3 * i]), i});
        std::stable_sort(order.begin(), order.end(),
                         [](const std::pair<double, size_t> &a, const std::pair<double, size_t> &b) { return a.first < b.first; });
        for (const auto &o : order) drawSphere(&x[3 * o.second], 0.5 * adiam[o.second], acol[o.second], p.typeOpacity[type[o.second]]);
    }

    // bonds: from the topology, or between atoms closer than the autobond cut-off
    auto drawBond = [&](size_t ia, size_t ib, int btype, const Color *byValue) {
        double dd[3] = {x[3 * ib] - x[3 * ia], x[3 * ib + 1] - x[3 * ia + 1], x[3 * ib + 2] - x[3 * ia + 2]};
        minimumImage(dd);
        double rad = 0.5 * p.bondDiam;
        if (p.bondDiamMode == "type" && btype > 0 && (size_t)btype < p.bondTypeDiam.size() && p.bondTypeDiam[btype] > 0.0)
            rad = 0.5 * p.bondTypeDiam[btype];
        else if (p.bondDiamMode == "atom" || (p.bondDiamMode == "type" && btype <= 0)) rad = 0.25 * std::min(adiam[ia], adiam[ib]);
        Color ca = byValue ? *byValue : p.bondColor == "type" && btype > 0 ? p.bondTypeColor[std::min<size_t>(btype, p.bondTypeColor.size() - 1)] : acol[ia];
        Color cb = byValue || (p.bondColor == "type" && btype > 0) ? ca : acol[ib];
        // each half starts at its own atom, so bonds across the boundary stay short
        double mid1[3] = {x[3 * ia] + 0.5 * dd[0], x[3 * ia + 1] + 0.5 * dd[1], x[3 * ia + 2] + 0.5 * dd[2]};
        double mid2[3] = {x[3 * ib] - 0.5 * dd[0], x[3 * ib + 1] - 0.5 * dd[1], x[3 * ib + 2] - 0.5 * dd[2]};
        drawCylinder(&x[3 * ia], mid1, rad, ca, ca, p.bondOpacity);
        drawCylinder(mid2, &x[3 * ib], rad, cb, cb, p.bondOpacity);
    };
    if (p.bonds && p.autobond) {
        for (auto &pr : pairsWithin(p.autobondCut))
            if (inGroup[pr.first] && inGroup[pr.second]) {
                double saved = p.bondDiam;
                std::string savedMode = p.bondDiamMode;
                p.bondDiam = p.autobondDiam;
                p.bondDiamMode = "";
                drawBond(pr.first, pr.second, 0, nullptr);
                p.bondDiam = saved;
                p.bondDiamMode = savedMode;
            }
    } else if (p.bonds && !bonds.empty()) {
        std::vector<double> bvals;
        double blo = 0, bhi = 0;
        if (startsWith(p.bondColor, "c_")) {
            Compute *c = findCompute(p.bondColor.substr(2));
            if (!c || c->style != ComputeStyle::BondLocal) illegal("compute " + p.bondColor.substr(2) + " for bond colors does not exist");
            evalCompute(*c);
            bvals = c->local;
            bvals.resize(bonds.size(), 0.0);
            mapBounds(p.bmap, bvals, {}, blo, bhi);
        }
        for (size_t k = 0; k < bonds.size(); ++k) {
            const Bond &b = bonds[k];
            if (!inGroup[b.a] || !inGroup[b.b]) continue;
            Color bc;
            if (!bvals.empty()) bc = mapColor(p.bmap, bvals[k], blo, bhi);
            drawBond(b.a, b.b, b.type, bvals.empty() ? nullptr : &bc);
        }
    }

    auto boxEdges = [&](const double *lo, const double *hi, double r, const Color &col, double op) {
        double zlo = dimension == 2 ? 0.0 : lo[2], zhi = dimension == 2 ? 0.0 : hi[2];
        double cs[8][3];
        for (int k = 0; k < 8; ++k) {
            cs[k][0] = (k & 1) ? hi[0] : lo[0];
            cs[k][1] = (k & 2) ? hi[1] : lo[1];
            cs[k][2] = (k & 4) ? zhi : zlo;
        }
        for (int a0 = 0; a0 < 8; ++a0)
            for (int bit = 1; bit < 8; bit <<= 1) {
                int b0 = a0 | bit;
                if (b0 == a0 || (dimension == 2 && bit == 4)) continue;
                drawCylinder(cs[a0], cs[b0], r, col, col, op);
            }
    };
    if (p.box && p.boxDiam > 0.0) boxEdges(boxlo, boxhi, 0.5 * p.boxDiam * maxlen, p.boxColor, p.boxOpacity);
    // one process: the sub-domain is the whole box, drawn in its own thinner line
    if (p.subbox && p.subboxDiam > 0.0) boxEdges(boxlo, boxhi, 0.5 * p.subboxDiam * maxlen, Color{0.5, 0.5, 0.5}, p.boxOpacity);
    if (p.axes && p.axesLen > 0.0) {
        double r = 0.5 * p.axesDiam * maxlen, L = p.axesLen * maxlen;
        Color cols[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        double o[3] = {boxlo[0], boxlo[1], dimension == 2 ? 0.0 : boxlo[2]};
        if (p.axesLoc == "center") {
            for (int k = 0; k < dimension; ++k) o[k] = 0.5 * (boxlo[k] + boxhi[k]);
        } else if (p.axesLoc != "yes") {
            // the box corner that appears closest to the named corner of the picture
            double want[2] = {p.axesLoc.find("right") != std::string::npos ? (double)cv.w : 0.0, p.axesLoc.find("upper") != std::string::npos ? 0.0 : (double)cv.h};
            double best = 1e300;
            for (int k = 0; k < 8; ++k) {
                double cpt[3] = {(k & 1) ? boxhi[0] : boxlo[0], (k & 2) ? boxhi[1] : boxlo[1], dimension == 2 ? 0.0 : ((k & 4) ? boxhi[2] : boxlo[2])};
                double sx, sy, z;
                cv.project(cpt, sx, sy, z);
                double dist = (sx - want[0]) * (sx - want[0]) + (sy - want[1]) * (sy - want[1]);
                if (dist < best) best = dist, std::memcpy(o, cpt, sizeof o);
            }
        }
        for (int k = 0; k < dimension; ++k) {
            double e[3] = {o[0], o[1], o[2]};
            e[k] += L;
            drawCylinder(o, e, r, cols[k], cols[k], p.axesOpacity);
        }
    }

    // regions
    for (const RegionDraw &rd : p.regions) {
        auto it = regions.find(rd.id);
        if (it == regions.end()) continue; // deleted after the dump was defined
        const Region &reg = it->second;
        double op = rd.style == "transparent" ? rd.opacity : 1.0;
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            // an infinite block is drawn up to the box
            lo[k] = std::max(reg.lo[k], boxlo[k]);
            hi[k] = std::min(reg.hi[k], boxhi[k]);
        }
        if (dimension == 2) lo[2] = hi[2] = 0.0;
        auto spherePoint = [&](double u, double v, double *pt) {
            double th = M_PI * u, ph = 2 * M_PI * v;
            pt[0] = reg.c[0] + reg.r * std::sin(th) * std::cos(ph);
            pt[1] = reg.c[1] + reg.r * std::sin(th) * std::sin(ph);
            pt[2] = dimension == 2 ? 0.0 : reg.c[2] + reg.r * std::cos(th);
            if (dimension == 2) pt[0] = reg.c[0] + reg.r * std::cos(ph), pt[1] = reg.c[1] + reg.r * std::sin(ph);
        };
        if (rd.style == "frame") {
            double r = 0.5 * rd.diam;
            if (reg.style == "block") boxEdges(lo, hi, r, rd.color, 1.0);
            else {
                const int seg = 96;
                for (int ring = 0; ring < (dimension == 2 ? 1 : 3); ++ring)
                    for (int s = 0; s < seg; ++s) {
                        double p0[3], p1[3];
                        for (int q = 0; q < 2; ++q) {
                            double ang = 2 * M_PI * (s + q) / seg, *pt = q ? p1 : p0;
                            double cc = reg.r * std::cos(ang), sn = reg.r * std::sin(ang);
                            double off[3] = {0, 0, 0};
                            if (ring == 0) off[0] = cc, off[1] = sn;
                            else if (ring == 1) off[0] = cc, off[2] = sn;
                            else off[1] = cc, off[2] = sn;
                            for (int k = 0; k < 3; ++k) pt[k] = reg.c[k] + off[k];
                            if (dimension == 2) pt[2] = 0.0;
                        }
                        drawCylinder(p0, p1, r, rd.color, rd.color, 1.0);
                    }
            }
        } else if (rd.style == "points") {
            // points spread over the surface, reproducible for a given count
            RanPark rng(12345);
            double r = 0.5 * rd.diam;
            long np = std::min(rd.npoints, 2000000L);
            for (long k = 0; k < np; ++k) {
                double pt[3];
                if (reg.style == "sphere") {
                    double u = std::acos(1 - 2 * rng.uniform()) / M_PI;
                    spherePoint(u, rng.uniform(), pt);
                } else {
                    int face = (int)(rng.uniform() * (dimension == 2 ? 4 : 6)) % (dimension == 2 ? 4 : 6);
                    int dd = face / 2;
                    for (int q = 0; q < 3; ++q) pt[q] = lo[q] + rng.uniform() * (hi[q] - lo[q]);
                    pt[dd] = face % 2 ? hi[dd] : lo[dd];
                    if (dimension == 2) pt[2] = 0.0;
                }
                drawSphere(pt, r, rd.color, 1.0);
            }
        } else {
            // filled or transparent surfaces as triangles
            if (reg.style == "block") {
                double cs[8][3];
                for (int k = 0; k < 8; ++k) {
                    cs[k][0] = (k & 1) ? hi[0] : lo[0];
                    cs[k][1] = (k & 2) ? hi[1] : lo[1];
                    cs[k][2] = (k & 4) ? hi[2] : lo[2];
                }
                static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
                for (auto &f : faces) {
                    drawTriangle(cs[f[0]], cs[f[1]], cs[f[2]], rd.color, op);
                    drawTriangle(cs[f[0]], cs[f[2]], cs[f[3]], rd.color, op);
                }
            } else {
                // the tessellation follows the number of hull points asked for
                int nu = clampToInt(std::sqrt((double)rd.npoints / 2.0), 6, 200), nv = 2 * nu;
                for (int iu = 0; iu < nu; ++iu)
                    for (int iv = 0; iv < nv; ++iv) {
                        double q00[3], q01[3], q10[3], q11[3];
                        spherePoint((double)iu / nu, (double)iv / nv, q00);
                        spherePoint((double)iu / nu, (double)(iv + 1) / nv, q01);
                        spherePoint((double)(iu + 1) / nu, (double)iv / nv, q10);
                        spherePoint((double)(iu + 1) / nu, (double)(iv + 1) / nv, q11);
                        drawTriangle(q00, q10, q11, rd.color, op);
                        drawTriangle(q00, q11, q01, rd.color, op);
                    }
            }
        }
    }

    // compute and fix graphics
    static const Color objDefault[4] = {{1, 0, 0}, {0, 0.5, 0}, {0, 0, 1}, {1, 1, 0}};
    for (const ObjectDraw &o : p.objects) {
        int kind = o.isFix ? 1 : 0;
        auto cit = p.objColor[kind].find(o.id);
        auto oit = p.objOpacity[kind].find(o.id);
        double op = oit == p.objOpacity[kind].end() ? 1.0 : oit->second;
        Color constColor = cit == p.objColor[kind].end() ? Color{1, 1, 1} : cit->second;
        if (o.isFix) {
            Fix *f = findFix(o.id);
            if (!f || baseStyle(f->styleName) != "wall/reflect") continue;
            // each wall as a plane across the box; flag1 > 0 draws it as a frame of that width
            for (int w = 0; w < 6; ++w) {
                if (!f->wallDim[w]) continue;
                int dd = w / 2, e1 = (dd + 1) % 3, e2 = (dd + 2) % 3;
                if (dimension == 2 && dd == 2) continue;
                Color c = o.colorStyle == "const" ? constColor : objDefault[w % 4];
                double q[4][3];
                for (int k = 0; k < 4; ++k) {
                    q[k][dd] = f->wallPos[w];
                    q[k][e1] = (k == 1 || k == 2) ? boxhi[e1] : boxlo[e1];
                    q[k][e2] = (k >= 2) ? boxhi[e2] : boxlo[e2];
                    if (dimension == 2) q[k][2] = 0.0;
                }
                if (o.flag1 > 0.0 || dimension == 2) {
                    double r = 0.5 * (o.flag1 > 0.0 ? o.flag1 : 0.02 * maxlen);
                    for (int k = 0; k < 4; ++k) drawCylinder(q[k], q[(k + 1) % 4], r, c, c, op);
                } else {
                    drawTriangle(q[0], q[1], q[2], c, op);
                    drawTriangle(q[0], q[2], q[3], c, op);
                }
            }
        } else {
            Compute *c = findCompute(o.id);
            if (!c || c->style != ComputeStyle::ChunkAtom) continue;
            // one sphere at the centre of mass of each chunk; flag1 is its diameter
            evalCompute(*c);
            std::map<int, std::array<double, 4>> com;
            for (size_t i = 0; i < n; ++i) {
                int ch = (int)c->peratom[i];
                if (ch <= 0) continue;
                double m = mass[type[i]];
                auto &acc = com[ch];
                for (int k = 0; k < 3; ++k) acc[k] += m * (x[3 * i + k] + image[3 * i + k] * len[k]);
                acc[3] += m;
            }
            double diam = o.flag1 > 0.0 ? o.flag1 : 1.0;
            for (auto &kv : com) {
                if (!(kv.second[3] > 0.0)) continue;
                double pt[3];
                for (int k = 0; k < 3; ++k) pt[k] = kv.second[k] / kv.second[3];
                double dpt[3] = {pt[0] - boxlo[0], pt[1] - boxlo[1], pt[2] - boxlo[2]};
                for (int k = 0; k < 3; ++k)
                    if (periodic[k] && len[k] > 0) pt[k] = boxlo[k] + dpt[k] - len[k] * std::floor(dpt[k] / len[k]);
                Color col = o.colorStyle == "const" ? constColor : DEFTYPE[(kv.first - 1) % 16];
                drawSphere(pt, 0.5 * diam, col, op);
            }
        }
    }

    std::stable_sort(late.begin(), late.end(), [](const Late &l, const Late &r) { return l.z < r.z; });
    for (auto &l : late) l.draw();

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
        for (int k = 0; k < 8; ++k) {
            double corner[3] = {(k & 1) ? boxhi[0] : boxlo[0], (k & 2) ? boxhi[1] : boxlo[1], (k & 4) ? boxhi[2] : boxlo[2]};
            if (dimension == 2) corner[2] = 0.0;
            double sx, sy, z;
            cv.project(corner, sx, sy, z);
            boxNear = std::max(boxNear, z);
            boxFar = std::min(boxFar, z);
        }
        applyDefocus(cv, p.defocusIntensity, p.defocusStart, boxNear, boxFar);
    }
    if (p.outline) applyOutline(cv, p.outlineWidth * ss, p.outlineColor);

    // the colour scale: a bar of the atom colour map along the right edge
    if (colorScaleDump == d.id && p.colorMode != "type" && p.colorMode != "element") {
        int bw = std::max(2, cv.w / 40), x0 = cv.w - 2 * bw, y0 = cv.h / 10, y1 = cv.h - cv.h / 10;
        for (int y = y0; y < y1; ++y) {
            Color c = mapColor(p.amap, 1.0 - (double)(y - y0) / std::max(1, y1 - y0 - 1), 0.0, 1.0);
            for (int xx = std::max(0, x0); xx < std::min(cv.w, x0 + bw); ++xx)
                for (int k = 0; k < 3; ++k) cv.rgb[3 * ((size_t)y * cv.w + xx) + k] = (float)c[k];
        }
    }

    // down-sample, correct gamma and quantise
    const double invGamma = 1.0 / p.gamma;
    std::vector<unsigned char> img((size_t)p.width * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int xx = 0; xx < p.width; ++xx)
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (int sy = 0; sy < ss; ++sy)
                    for (int sx = 0; sx < ss; ++sx) sum += cv.rgb[3 * ((size_t)(y * ss + sy) * cv.w + (xx * ss + sx)) + k];
                double val = std::min(1.0, std::max(0.0, sum / (ss * ss)));
                if (p.gamma != 1.0) val = std::pow(val, invGamma);
                img[3 * ((size_t)y * p.width + xx) + k] = (unsigned char)std::lround(val * 255.0);
            }
    bool ok = false;
    switch (fmt) {
    case Fmt::PPM: ok = writePPM(file, p.width, p.height, img); break;
#ifdef VARNOK_HAVE_PNG
    case Fmt::PNG: ok = writePNG(file, p.width, p.height, img); break;
#endif
#ifdef VARNOK_HAVE_JPEG
    case Fmt::JPEG: ok = writeJPEG(file, p.width, p.height, img); break;
#endif
    default: break;
    }
    if (!ok) VK_FAIL("Cannot open dump file " + file + ": " + strerror(errno));
    setImageName(file);
}

} // namespace vk

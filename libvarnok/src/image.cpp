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
    std::string bondColor = "atom";
    double bondDiam = 0.5;
    bool box = true;
    double boxDiam = 0.02;
    bool axes = false;
    double axesLen = 0.2, axesDiam = 0.05;
    double shiny = 1.0;
    bool fsaa = false;
    std::vector<Color> typeColor;
    std::vector<double> typeDiam;
    std::vector<Color> bondTypeColor;
    std::vector<double> bondTypeDiam;
    Color boxColor{1.0, 0.843, 0.0};
    Color back{0, 0, 0}, back2{0, 0, 0};
    bool gradient = false;
    double lights[4] = {0.0, 0.9, 0.45, 0.9};
    // colour map for per-atom values
    std::string mapLo = "min", mapHi = "max";
    char mapStyle = 'c', mapRange = 'f';
    std::vector<ColorMapEntry> map;
};

Dump::~Dump() = default;

namespace {

const std::map<std::string, Color> &namedColors()
{
    static const std::map<std::string, Color> m = [] {
        struct C {
            const char *n;
            int r, g, b;
        } tab[] = {{"white", 255, 255, 255}, {"black", 0, 0, 0}, {"red", 255, 0, 0}, {"green", 0, 128, 0},
                   {"blue", 0, 0, 255}, {"yellow", 255, 255, 0}, {"cyan", 0, 255, 255}, {"magenta", 255, 0, 255},
                   {"orange", 255, 128, 0}, {"purple", 128, 0, 128}, {"pink", 255, 192, 203}, {"brown", 165, 42, 42},
                   {"gray", 128, 128, 128}, {"grey", 128, 128, 128}, {"gold", 255, 215, 0}, {"silver", 192, 192, 192},
                   {"lime", 0, 255, 0}, {"navy", 0, 0, 128}, {"maroon", 128, 0, 0}, {"olive", 128, 128, 0},
                   {"teal", 0, 128, 128}, {"violet", 238, 130, 238}, {"tan", 210, 180, 140}, {"salmon", 250, 128, 114},
                   {"khaki", 240, 230, 140}, {"indigo", 75, 0, 130}, {"forestgreen", 34, 139, 34}, {"firebrick", 178, 34, 34},
                   {"darkred", 139, 0, 0}, {"darkgreen", 0, 100, 0}, {"darkblue", 0, 0, 139}, {"darkcyan", 0, 139, 139},
                   {"darkmagenta", 139, 0, 139}, {"darkgray", 69, 69, 69}, {"darkgrey", 69, 69, 69},
                   {"lightgray", 211, 211, 211}, {"lightgrey", 211, 211, 211}, {"lightblue", 173, 216, 230},
                   {"lightgreen", 144, 238, 144}, {"lightyellow", 255, 255, 224}, {"lightcyan", 224, 255, 255},
                   {"lightpink", 255, 182, 193}, {"darkorange", 255, 140, 0}, {"orangered", 255, 69, 0},
                   {"skyblue", 135, 206, 235}, {"steelblue", 70, 130, 180}, {"royalblue", 65, 105, 225},
                   {"dodgerblue", 30, 144, 255}, {"deepskyblue", 0, 191, 255}, {"turquoise", 64, 224, 208},
                   {"aquamarine", 127, 255, 212}, {"seagreen", 46, 139, 87}, {"limegreen", 50, 205, 50},
                   {"yellowgreen", 154, 205, 50}, {"chartreuse", 127, 255, 0}, {"goldenrod", 218, 165, 32},
                   {"chocolate", 210, 105, 30}, {"sienna", 160, 82, 45}, {"peru", 205, 133, 63}, {"coral", 255, 127, 80},
                   {"tomato", 255, 99, 71}, {"crimson", 220, 20, 60}, {"orchid", 218, 112, 214}, {"plum", 221, 160, 221},
                   {"lavender", 230, 230, 250}, {"beige", 245, 245, 220}, {"ivory", 255, 255, 240}, {"wheat", 245, 222, 179},
                   {"slategray", 112, 128, 144}, {"dimgray", 105, 105, 105}, {"aqua", 0, 255, 255}, {"fuchsia", 255, 0, 255},
                   {"mediumblue", 0, 0, 205}, {"midnightblue", 25, 25, 112}, {"darkviolet", 148, 0, 211},
                   {"hotpink", 255, 105, 180}, {"deeppink", 255, 20, 147}, {"snow", 255, 250, 250}};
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

Color elementColor(const std::string &el)
{
    static const std::map<std::string, Color> m = {
        {"H", {1, 1, 1}}, {"He", {0.85, 1, 1}}, {"C", {0.56, 0.56, 0.56}}, {"N", {0.19, 0.31, 0.97}},
        {"O", {1, 0.05, 0.05}}, {"F", {0.56, 0.88, 0.31}}, {"Na", {0.67, 0.36, 0.95}}, {"Mg", {0.54, 1, 0}},
        {"Al", {0.75, 0.65, 0.65}}, {"Si", {0.94, 0.78, 0.63}}, {"P", {1, 0.5, 0}}, {"S", {1, 1, 0.19}},
        {"Cl", {0.12, 0.94, 0.12}}, {"Ar", {0.5, 0.82, 0.89}}, {"K", {0.56, 0.25, 0.83}}, {"Ca", {0.24, 1, 0}},
        {"Fe", {0.88, 0.4, 0.2}}, {"Co", {0.94, 0.56, 0.63}}, {"Ni", {0.31, 0.82, 0.31}}, {"Cu", {0.78, 0.5, 0.2}},
        {"Zn", {0.49, 0.5, 0.69}}, {"Ag", {0.75, 0.75, 0.75}}, {"Au", {1, 0.82, 0.14}}, {"Pt", {0.82, 0.82, 0.88}}};
    auto it = m.find(el);
    return it == m.end() ? Color{1, 0.08, 0.58} : it->second;
}

constexpr int MAX_IMAGE_SIDE = 10000;
constexpr double MAX_FSAA_PIXELS = 4.0e6;
constexpr double MIN_ZOOM = 1.0e-3, MAX_ZOOM = 1.0e3;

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

// The frame: a depth buffer of spheres in camera space.
struct Canvas {
    int w, h;
    std::vector<float> depth;
    std::vector<float> rgb;
    double c[3], right[3], upv[3], dir[3];
    double scale;
    double key[3], fill[3], back[3];
    double lamb, lkey, lfill, lback, shiny;

    void project(const double *p, double &sx, double &sy, double &z) const
    {
        double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        sx = w * 0.5 + vdot(d, right) * scale;
        sy = h * 0.5 - vdot(d, upv) * scale;
        z = vdot(d, dir);
    }

    void sphere(const double *p, double radius, const Color &col)
    {
        double sx, sy, z;
        project(p, sx, sy, z);
        double r = radius * scale;
        if (!(r > 0.0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(z)) return;
        if (r < 0.5) r = 0.5;
        if (sx + r < 0.0 || sy + r < 0.0 || sx - r > w || sy - r > h) return;
        // pixel bounds are clamped as doubles: a sphere far larger than the
        // picture must not overflow the conversion to int
        int x0 = clampToInt(std::floor(sx - r), 0, w), x1 = clampToInt(std::ceil(sx + r), -1, w - 1);
        int y0 = clampToInt(std::floor(sy - r), 0, h), y1 = clampToInt(std::ceil(sy + r), -1, h - 1);
        if (x0 > x1 || y0 > y1) return;
        double r2 = r * r;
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
                depth[idx] = zz;
                double n[3] = {dx / r, -dy / r, nz / r};
                double dk = std::max(0.0, vdot(n, key)), df = std::max(0.0, vdot(n, fill)), db = std::max(0.0, vdot(n, back));
                double inten = lamb + lkey * dk + lfill * 0.5 * df + lback * 0.15 * db + 0.15;
                // specular highlight from the key light seen along the view axis
                double hv[3] = {key[0], key[1], key[2] + 1.0};
                vnorm(hv);
                double sp = shiny * 0.6 * std::pow(std::max(0.0, vdot(n, hv)), 40.0);
                for (int k = 0; k < 3; ++k) rgb[3 * idx + k] = (float)std::min(1.0, col[k] * inten + sp);
            }
        }
    }

    // A cylinder drawn as a row of overlapping spheres.
    void cylinder(const double *a, const double *b, double radius, const Color &ca, const Color &cb)
    {
        double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double len = std::sqrt(vdot(d, d));
        if (!(radius > 0.0) || !std::isfinite(len)) return;
        double step = std::max(radius * 0.5, 0.7 / scale);
        int n = (int)std::min(20000.0, std::ceil(len / step));
        for (int i = 0; i <= n; ++i) {
            double t = n ? (double)i / n : 0.0;
            double p[3] = {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
            sphere(p, radius, t < 0.5 ? ca : cb);
        }
    }
};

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

static void checkColor(const Engine &e, const std::string &name) { lookupColor(e, name, false); }

void Engine::dumpImageCreate(Dump &d, const std::vector<std::string> &a, size_t i)
{
    d.image = std::make_unique<ImageParams>();
    ImageParams &p = *d.image;
    p.typeColor.resize(ntypes + 1);
    p.typeDiam.assign(ntypes + 1, 1.0);
    for (int t = 1; t <= ntypes; ++t) p.typeColor[t] = DEFTYPE[(t - 1) % 16];
    p.bondTypeColor.resize(nbondtypes + 1);
    p.bondTypeDiam.assign(nbondtypes + 1, -1.0);
    for (int t = 1; t <= nbondtypes; ++t) p.bondTypeColor[t] = DEFTYPE[(t - 1) % 16];
    p.map = {{0, 0, true, false, {0, 0, 1}}, {1, 1, false, true, {1, 0, 0}}};
    if (i + 2 > a.size()) illegal("missing color and diameter settings");
    auto attrOk = [&](const std::string &s) {
        static const char *props[] = {"type", "element", "id", "mol", "mass", "q", "x", "y", "z", "vx", "vy", "vz", "fx", "fy", "fz", nullptr};
        for (int k = 0; props[k]; ++k)
            if (s == props[k]) return true;
        if (startsWith(s, "c_")) {
            std::string id = s.substr(2, s.find('[') == std::string::npos ? std::string::npos : s.find('[') - 2);
            if (!findCompute(id)) illegal("compute ID " + id + " does not exist");
            return true;
        }
        if (startsWith(s, "v_")) {
            Variable *var = findVariable(s.substr(2));
            if (!var) illegal("variable " + s.substr(2) + " does not exist");
            if (var->style != VarStyle::Atom) illegal("variable " + s.substr(2) + " is not atom-style");
            return true;
        }
        return false;
    };
    p.colorMode = a[i];
    if (!attrOk(p.colorMode)) illegal("invalid color setting " + p.colorMode);
    p.diamMode = a[i + 1];
    if (p.diamMode == "diameter") illegal("diameter setting requires atom attribute radius");
    if (p.diamMode != "type" && p.diamMode != "element" && !startsWith(p.diamMode, "v_")) illegal("invalid diameter setting " + p.diamMode);
    if (startsWith(p.diamMode, "v_")) attrOk(p.diamMode);
    i += 2;
    auto need = [&](size_t k, const std::string &kw) {
        if (i + k >= a.size()) illegal("expected " + std::to_string(k) + " arguments after " + kw);
    };
    auto num = [&](const std::string &s, const std::string &kw) {
        if (!isNumber(s)) illegal("expected a number instead of '" + s + "' after " + kw);
        return numeric(s);
    };
    auto yn = [&](const std::string &s, const std::string &kw) {
        if (s == "yes") return true;
        if (s == "no") return false;
        illegal("expected yes or no instead of '" + s + "' after " + kw);
    };
    while (i < a.size()) {
        const std::string kw = a[i];
        if (kw == "atom") {
            need(1, kw);
            p.atoms = yn(a[i + 1], kw);
            i += 2;
        } else if (kw == "adiam") {
            need(1, kw);
            num(a[i + 1], kw);
            for (auto &dd : p.typeDiam) dd = numeric(a[i + 1]);
            i += 2;
        } else if (kw == "bond") {
            need(2, kw);
            if (a[i + 1] == "none") p.bonds = false;
            else if (a[i + 1] == "atom" || a[i + 1] == "type") {
                p.bonds = true;
                p.bondColor = a[i + 1];
            } else illegal("invalid bond color setting " + a[i + 1]);
            if (a[i + 2] == "none") p.bonds = false;
            else if (a[i + 2] == "atom" || a[i + 2] == "type") p.bondDiam = 0.5;
            else {
                p.bondDiam = num(a[i + 2], kw);
                if (p.bondDiam <= 0) illegal("bond diameter must be positive");
            }
            i += 3;
        } else if (kw == "size") {
            need(2, kw);
            long long wdt = inumeric(a[i + 1]), hgt = inumeric(a[i + 2]);
            // the snapshot viewer offers up to 10000 pixels a side
            if (wdt < 1 || hgt < 1 || wdt > MAX_IMAGE_SIDE || hgt > MAX_IMAGE_SIDE)
                illegal("image size must be 1 to " + std::to_string(MAX_IMAGE_SIDE) + " pixels");
            p.width = (int)wdt;
            p.height = (int)hgt;
            i += 3;
        } else if (kw == "view") {
            need(2, kw);
            for (int k = 1; k <= 2; ++k)
                if (!startsWith(a[i + k], "v_")) num(a[i + k], kw);
                else if (!findVariable(a[i + k].substr(2))) illegal("variable " + a[i + k].substr(2) + " does not exist");
            p.thetaStr = a[i + 1];
            p.phiStr = a[i + 2];
            if (!startsWith(p.thetaStr, "v_")) {
                double th = numeric(p.thetaStr);
                if (th < 0.0 || th > 180.0) illegal("view theta must be between 0 and 180");
            }
            i += 3;
        } else if (kw == "center") {
            need(4, kw);
            if (a[i + 1] != "s" && a[i + 1] != "d") illegal("center flag must be s or d");
            p.centerDynamic = a[i + 1] == "d";
            for (int k = 0; k < 3; ++k) {
                const std::string &s = a[i + 2 + k];
                if (startsWith(s, "v_")) {
                    if (!findVariable(s.substr(2))) illegal("variable " + s.substr(2) + " does not exist");
                } else num(s, kw);
                p.centerStr[k] = s;
            }
            i += 5;
        } else if (kw == "up") {
            need(3, kw);
            for (int k = 0; k < 3; ++k) p.up[k] = num(a[i + 1 + k], kw);
            if (p.up[0] == 0 && p.up[1] == 0 && p.up[2] == 0) illegal("up vector must not be zero");
            i += 4;
        } else if (kw == "zoom") {
            need(1, kw);
            p.zoom = num(a[i + 1], kw);
            if (!(p.zoom >= MIN_ZOOM && p.zoom <= MAX_ZOOM)) illegal("zoom must be between 0.001 and 1000");
            i += 2;
        } else if (kw == "persp") {
            need(1, kw);
            num(a[i + 1], kw);
            i += 2;
        } else if (kw == "box") {
            need(2, kw);
            p.box = yn(a[i + 1], kw);
            p.boxDiam = num(a[i + 2], kw);
            if (p.boxDiam < 0) illegal("box diameter must not be negative");
            i += 3;
        } else if (kw == "axes") {
            need(3, kw);
            p.axes = yn(a[i + 1], kw);
            p.axesLen = num(a[i + 2], kw);
            p.axesDiam = num(a[i + 3], kw);
            if (p.axesLen < 0 || p.axesDiam < 0) illegal("axes settings must not be negative");
            i += 4;
        } else if (kw == "subbox") {
            need(2, kw);
            yn(a[i + 1], kw);
            num(a[i + 2], kw);
            i += 3;
        } else if (kw == "shiny") {
            need(1, kw);
            p.shiny = num(a[i + 1], kw);
            if (p.shiny < 0.0 || p.shiny > 1.0) illegal("shiny must be between 0 and 1");
            i += 2;
        } else if (kw == "fsaa") {
            need(1, kw);
            p.fsaa = yn(a[i + 1], kw);
            i += 2;
        } else if (kw == "ssao") {
            need(3, kw);
            yn(a[i + 1], kw);
            if (inumeric(a[i + 2]) <= 0) illegal("ssao seed must be positive");
            num(a[i + 3], kw);
            i += 4;
        } else if (kw == "depthcue") {
            need(4, kw);
            yn(a[i + 1], kw);
            num(a[i + 2], kw);
            if (a[i + 3] != "auto") checkColor(*this, a[i + 3]);
            num(a[i + 4], kw);
            i += 5;
        } else if (kw == "defocus") {
            need(3, kw);
            yn(a[i + 1], kw);
            num(a[i + 2], kw);
            num(a[i + 3], kw);
            i += 4;
        } else if (kw == "outline") {
            need(3, kw);
            yn(a[i + 1], kw);
            num(a[i + 2], kw);
            checkColor(*this, a[i + 3]);
            i += 4;
        } else if (kw == "autobond") {
            need(2, kw);
            num(a[i + 1], kw);
            num(a[i + 2], kw);
            i += 3;
        } else if (kw == "region") {
            need(3, kw);
            if (!regions.count(a[i + 1])) illegal("region ID " + a[i + 1] + " does not exist");
            checkColor(*this, a[i + 2]);
            const std::string st = a[i + 3];
            i += 4;
            if (st == "frame") {
                if (i >= a.size()) illegal("expected a diameter after region frame");
                num(a[i++], kw);
            } else if (st == "transparent") {
                if (i >= a.size()) illegal("expected an opacity after region transparent");
                num(a[i++], kw);
            } else if (st == "points") {
                if (i + 1 >= a.size()) illegal("expected count and diameter after region points");
                inumeric(a[i]);
                num(a[i + 1], kw);
                i += 2;
            } else if (st != "filled") {
                illegal("unknown region style " + st);
            }
            if (i + 1 < a.size() && a[i] == "hull_points") {
                inumeric(a[i + 1]);
                i += 2;
            }
        } else if (kw == "compute" || kw == "fix") {
            need(4, kw);
            if (kw == "compute" ? !findCompute(a[i + 1]) : !findFix(a[i + 1])) illegal(kw + " ID " + a[i + 1] + " does not exist");
            if (a[i + 2] != "type" && a[i + 2] != "element" && a[i + 2] != "const") illegal("unknown " + kw + " color style " + a[i + 2]);
            num(a[i + 3], kw);
            num(a[i + 4], kw);
            i += 5;
        } else if (kw == "body" || kw == "line" || kw == "tri" || kw == "ellipsoid") {
            illegal(kw + " keyword requires a matching atom style");
        } else {
            illegal("unknown keyword " + kw);
        }
    }
}

void Engine::dumpModify(Dump &d, const std::vector<std::string> &a, size_t i)
{
    if (i >= a.size()) illegalMod("no settings");
    ImageParams *p = d.image.get();
    auto need = [&](size_t k, const std::string &kw) {
        if (i + k >= a.size()) illegalMod("expected " + std::to_string(k) + " arguments after " + kw);
    };
    auto num = [&](const std::string &s, const std::string &kw) {
        if (!isNumber(s)) illegalMod("expected a number instead of '" + s + "' after " + kw);
        return numeric(s);
    };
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
    while (i < a.size()) {
        const std::string kw = a[i];
        if (kw == "first") {
            need(1, kw);
            d.first = yesno(a[i + 1], "dump_modify");
            i += 2;
        } else if (kw == "pad") {
            need(1, kw);
            long long v = inumeric(a[i + 1]);
            if (v < 0 || v > 30) illegalMod("pad must be 0 to 30");
            d.pad = (int)v;
            i += 2;
        } else if (kw == "every") {
            need(1, kw);
            long long v = inumeric(a[i + 1]);
            if (v <= 0 || v > 0x7fffffff) illegalMod("every must be positive");
            d.every = (int)v;
            i += 2;
        } else if (kw == "flush" || kw == "sort" || kw == "append" || kw == "unwrap") {
            need(1, kw);
            i += 2;
        } else if (kw == "color") {
            need(4, kw);
            const std::string &name = a[i + 1];
            Color c;
            for (int k = 0; k < 3; ++k) {
                c[k] = num(a[i + 2 + k], kw);
                if (c[k] < 0.0 || c[k] > 1.0) illegalMod("color values must be between 0 and 1");
            }
            userColors[name] = c;
            i += 5;
        } else if (kw == "backcolor" || kw == "backcolor2" || kw == "boxcolor") {
            need(1, kw);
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
            need(2, kw);
            int n = kw == "acolor" ? ntypes : nbondtypes;
            if (n < 1) illegalMod(kw + " without matching types");
            int lo, hi;
            typeRange(a[i + 1], n, lo, hi);
            auto cols = colorList(a[i + 2]);
            if (p)
                for (int t = lo; t <= hi; ++t) (kw == "acolor" ? p->typeColor : p->bondTypeColor)[t] = cols[(t - lo) % cols.size()];
            i += 3;
        } else if (kw == "adiam" || kw == "bdiam") {
            need(2, kw);
            int n = kw == "adiam" ? ntypes : nbondtypes;
            if (n < 1) illegalMod(kw + " without matching types");
            int lo, hi;
            typeRange(a[i + 1], n, lo, hi);
            double dd = num(a[i + 2], kw);
            if (dd <= 0.0) illegalMod("diameter must be positive");
            if (p)
                for (int t = lo; t <= hi; ++t) (kw == "adiam" ? p->typeDiam : p->bondTypeDiam)[t] = dd;
            i += 3;
        } else if (kw == "element") {
            if (i + (size_t)ntypes >= a.size()) illegalMod("element requires one name per atom type");
            if (p)
                for (int t = 1; t <= ntypes; ++t) p->typeColor[t] = elementColor(a[i + t]);
            i += ntypes + 1;
        } else if (kw == "amap" || kw == "bmap") {
            need(5, kw);
            std::string lo = a[i + 1], hi = a[i + 2], st = a[i + 3];
            if (lo != "min" && lo != "auto") num(lo, kw);
            if (hi != "max" && hi != "auto") num(hi, kw);
            if (st.size() != 2 || std::string("cds").find(st[0]) == std::string::npos || std::string("af").find(st[1]) == std::string::npos)
                illegalMod("invalid color map style " + st);
            num(a[i + 4], kw);
            long long n = inumeric(a[i + 5]);
            if (n < 1 || n > 1000) illegalMod("invalid color map entry count");
            size_t per = st[0] == 'c' ? 2 : st[0] == 'd' ? 3 : 1;
            if (i + 5 + n * per >= a.size()) illegalMod("color map entries are missing");
            std::vector<ColorMapEntry> entries;
            size_t k = i + 6;
            for (long long e = 0; e < n; ++e) {
                ColorMapEntry me;
                if (per >= 2) {
                    if (a[k] == "min") me.loMin = true;
                    else if (a[k] == "max") me.hiMax = true, me.lo = 1.0;
                    else me.lo = num(a[k], kw);
                    ++k;
                }
                if (per == 3) {
                    if (a[k] == "max") me.hiMax = true;
                    else if (a[k] != "min") me.hi = num(a[k], kw);
                    ++k;
                }
                me.color = lookupColor(*this, a[k++], true);
                entries.push_back(me);
            }
            if (p && kw == "amap") {
                p->mapLo = lo == "auto" ? "min" : lo;
                p->mapHi = hi == "auto" ? "max" : hi;
                p->mapStyle = st[0];
                p->mapRange = st[1];
                p->map = entries;
            }
            i = k;
        } else if (kw == "axestrans" || kw == "boxtrans" || kw == "specular" || kw == "metal" || kw == "metalfinish" ||
                   kw == "gamma" || kw == "ssaosamples" || kw == "framerate" || kw == "bitrate") {
            need(1, kw);
            if (kw != "specular" && kw != "metalfinish") num(a[i + 1], kw);
            i += 2;
        } else if (kw == "atrans" || kw == "btrans") {
            need(2, kw);
            num(a[i + 2], kw);
            i += 3;
        } else if (kw == "lights") {
            need(4, kw);
            for (int k = 0; k < 4; ++k) {
                double v = num(a[i + 1 + k], kw);
                if (p) p->lights[k] = v;
            }
            i += 5;
        } else if (kw == "ccolor" || kw == "fcolor" || kw == "ctrans" || kw == "ftrans") {
            need(2, kw);
            bool isC = kw[0] == 'c';
            if (isC ? !findCompute(a[i + 1]) : !findFix(a[i + 1])) illegalMod(std::string(isC ? "compute" : "fix") + " ID " + a[i + 1] + " does not exist");
            if (endsWith(kw, "color")) lookupColor(*this, a[i + 2], true);
            else num(a[i + 2], kw);
            i += 3;
        } else {
            illegalMod("unknown keyword " + kw);
        }
    }
}

void Engine::cmdDump(const std::vector<std::string> &a)
{
    if (a.size() < 6) VK_FAIL("Illegal dump command: expected ID, group, style, N and file");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Dump command before simulation box is defined");
    if (findDump(a[1])) VK_FAIL("Reuse of dump ID '" + a[1] + "'");
    if (a[3] != "image") VK_FAIL("Unrecognized dump style '" + a[3] + "'");
    auto d = std::make_unique<Dump>();
    d->id = a[1];
    d->group = a[2];
    d->groupbit = groupBit(a[2]);
    long long n = inumeric(a[4]);
    if (n <= 0 || n > 0x7fffffff) VK_FAIL("Illegal dump command: output interval must be positive");
    d->every = (int)n;
    d->file = a[5];
    formatOf(d->file);
    dumpImageCreate(*d, a, 6);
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
    if (a[2] != "image") VK_FAIL("Unrecognized dump style '" + a[2] + "'");
    std::vector<std::string> args = {"dump", "WRITE_DUMP", a[1], "image", "1", a[3]};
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
    formatOf(d.file);
    dumpImageCreate(d, args, 6);
    if (mod.size() > 2) dumpModify(d, mod, 2);
    writeImage(d);
}

void Engine::dumpsAtStep(int64_t step, bool setup)
{
    for (auto &dp : dumps) {
        Dump &d = *dp;
        if (d.lastStep == step) continue;
        bool due = step % d.every == 0 || (setup && d.first);
        if (!due) continue;
        writeImage(d);
        d.lastStep = step;
    }
}

void Engine::writeImage(Dump &d)
{
    if (!d.image) return;
    ImageParams &p = *d.image;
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
        for (size_t t = std::max<size_t>(old, 1); t <= (size_t)ntypes; ++t) p.typeColor[t] = DEFTYPE[(t - 1) % 16];
    }
    // supersampling quadruples the canvas: very large pictures are drawn without it
    const int ss = p.fsaa && (double)p.width * p.height <= MAX_FSAA_PIXELS ? 2 : 1;
    Canvas cv;
    cv.w = p.width * ss;
    cv.h = p.height * ss;
    cv.depth.assign((size_t)cv.w * cv.h, -std::numeric_limits<float>::infinity());
    cv.rgb.assign((size_t)cv.w * cv.h * 3, 0.0f);
    for (int y = 0; y < cv.h; ++y) {
        double t = cv.h > 1 ? (double)y / (cv.h - 1) : 0.0;
        for (int x = 0; x < cv.w; ++x)
            for (int k = 0; k < 3; ++k)
                cv.rgb[3 * ((size_t)y * cv.w + x) + k] = (float)(p.gradient ? p.back[k] * (1 - t) + p.back2[k] * t : p.back[k]);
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
    // lights in camera space: key from the upper left front, fill from the right
    double key[3] = {-0.5, 0.6, 0.8}, fill[3] = {0.7, -0.2, 0.6}, back[3] = {0.0, 0.3, -1.0};
    vnorm(key);
    vnorm(fill);
    vnorm(back);
    std::memcpy(cv.key, key, sizeof key);
    std::memcpy(cv.fill, fill, sizeof fill);
    std::memcpy(cv.back, back, sizeof back);
    cv.lamb = p.lights[0];
    cv.lkey = p.lights[1] * 0.8;
    cv.lfill = p.lights[2];
    cv.lback = p.lights[3];
    cv.shiny = p.shiny;

    size_t n = natoms();
    std::vector<Color> acol(n);
    std::vector<double> adiam(n, 1.0);
    // per-atom colours: by type, element or through the colour map
    if (p.colorMode == "type" || p.colorMode == "element") {
        for (size_t i = 0; i < n; ++i) acol[i] = p.typeColor[type[i]];
    } else {
        std::vector<double> vals(n, 0.0);
        const std::string &m = p.colorMode;
        if (startsWith(m, "v_")) {
            Variable *var = findVariable(m.substr(2));
            if (!var || var->style != VarStyle::Atom) illegal("variable " + m.substr(2) + " is not an atom-style variable");
            vals = evalAtom(var->values[0]);
        } else if (startsWith(m, "c_")) {
            std::string id = m.substr(2);
            int col = 0;
            size_t br = id.find('[');
            if (br != std::string::npos) {
                col = atoi(id.c_str() + br + 1);
                id.erase(br);
            }
            Compute *c = findCompute(id);
            if (!c) illegal("compute ID " + id + " does not exist");
            evalCompute(*c);
            if (c->ncols > 0 && col >= 1 && col <= c->ncols) vals = c->columns[col - 1];
            else if (!c->peratom.empty()) vals = c->peratom;
        } else {
            for (size_t i = 0; i < n; ++i) {
                const std::string &s = m;
                if (s == "id") vals[i] = tag[i];
                else if (s == "mol") vals[i] = molecule[i];
                else if (s == "mass") vals[i] = mass[type[i]];
                else if (s == "q") vals[i] = q[i];
                else if (s == "x" || s == "y" || s == "z") vals[i] = x[3 * i + (s[0] - 'x')];
                else if (s == "vx" || s == "vy" || s == "vz") vals[i] = v[3 * i + (s[1] - 'x')];
                else if (s == "fx" || s == "fy" || s == "fz") vals[i] = f.size() > 3 * i ? f[3 * i + (s[1] - 'x')] : 0.0;
            }
        }
        double vmin = 1e300, vmax = -1e300;
        for (size_t i = 0; i < n && i < vals.size(); ++i)
            if (mask[i] & d.groupbit) {
                vmin = std::min(vmin, vals[i]);
                vmax = std::max(vmax, vals[i]);
            }
        double lo = p.mapLo == "min" ? vmin : numeric(p.mapLo);
        double hi = p.mapHi == "max" ? vmax : numeric(p.mapHi);
        for (size_t i = 0; i < n && i < vals.size(); ++i) {
            double val = vals[i];
            double frac = hi > lo ? (val - lo) / (hi - lo) : 0.5;
            frac = std::min(1.0, std::max(0.0, frac));
            auto pos = [&](const ColorMapEntry &e) {
                if (e.loMin) return 0.0;
                if (e.hiMax && p.mapStyle == 'c') return 1.0;
                return p.mapRange == 'f' ? e.lo : (hi > lo ? (e.lo - lo) / (hi - lo) : 0.0);
            };
            Color c = p.map.empty() ? Color{1, 1, 1} : p.map[0].color;
            if (p.mapStyle == 'c' && p.map.size() > 1) {
                for (size_t k = 0; k + 1 < p.map.size(); ++k) {
                    double a0 = pos(p.map[k]), a1 = pos(p.map[k + 1]);
                    if (frac >= a0 && frac <= a1) {
                        double t = a1 > a0 ? (frac - a0) / (a1 - a0) : 0.0;
                        for (int j = 0; j < 3; ++j) c[j] = p.map[k].color[j] * (1 - t) + p.map[k + 1].color[j] * t;
                        break;
                    }
                    if (frac > a1) c = p.map[k + 1].color;
                }
            } else if (!p.map.empty()) {
                size_t k = std::min(p.map.size() - 1, (size_t)(frac * p.map.size()));
                c = p.map[k].color;
            }
            acol[i] = c;
        }
    }
    if (startsWith(p.diamMode, "v_")) {
        Variable *var = findVariable(p.diamMode.substr(2));
        if (!var || var->style != VarStyle::Atom) illegal("variable " + p.diamMode.substr(2) + " is not an atom-style variable");
        adiam = evalAtom(var->values[0]);
    } else {
        for (size_t i = 0; i < n; ++i) adiam[i] = p.typeDiam[type[i]];
    }
    if (p.atoms)
        for (size_t i = 0; i < n; ++i)
            if (mask[i] & d.groupbit) cv.sphere(&x[3 * i], 0.5 * adiam[i], acol[i]);
    if (p.bonds && !bonds.empty()) {
        for (const Bond &b : bonds) {
            if (!(mask[b.a] & d.groupbit) || !(mask[b.b] & d.groupbit)) continue;
            double dd[3] = {x[3 * b.b] - x[3 * b.a], x[3 * b.b + 1] - x[3 * b.a + 1], x[3 * b.b + 2] - x[3 * b.a + 2]};
            minimumImage(dd);
            double rad = 0.5 * p.bondDiam;
            if (p.bondColor == "type" && (size_t)b.type < p.bondTypeDiam.size() && p.bondTypeDiam[b.type] > 0.0) rad = 0.5 * p.bondTypeDiam[b.type];
            Color ca = p.bondColor == "type" ? p.bondTypeColor[std::min<size_t>(b.type, p.bondTypeColor.size() - 1)] : acol[b.a];
            Color cb = p.bondColor == "type" ? ca : acol[b.b];
            // each half starts at its own atom, so bonds across the boundary stay short
            double mid1[3] = {x[3 * b.a] + 0.5 * dd[0], x[3 * b.a + 1] + 0.5 * dd[1], x[3 * b.a + 2] + 0.5 * dd[2]};
            double mid2[3] = {x[3 * b.b] - 0.5 * dd[0], x[3 * b.b + 1] - 0.5 * dd[1], x[3 * b.b + 2] - 0.5 * dd[2]};
            cv.cylinder(&x[3 * b.a], mid1, rad, ca, ca);
            cv.cylinder(mid2, &x[3 * b.b], rad, cb, cb);
        }
    }
    if (p.box && p.boxDiam > 0.0) {
        double r = 0.5 * p.boxDiam * maxlen;
        double zlo = dimension == 2 ? 0.0 : boxlo[2], zhi = dimension == 2 ? 0.0 : boxhi[2];
        double cs[8][3];
        for (int k = 0; k < 8; ++k) {
            cs[k][0] = (k & 1) ? boxhi[0] : boxlo[0];
            cs[k][1] = (k & 2) ? boxhi[1] : boxlo[1];
            cs[k][2] = (k & 4) ? zhi : zlo;
        }
        for (int a0 = 0; a0 < 8; ++a0)
            for (int bit = 1; bit < 8; bit <<= 1) {
                int b0 = a0 | bit;
                if (b0 == a0) continue;
                if (dimension == 2 && bit == 4) continue;
                cv.cylinder(cs[a0], cs[b0], r, p.boxColor, p.boxColor);
            }
    }
    if (p.axes && p.axesLen > 0.0) {
        double r = 0.5 * p.axesDiam * maxlen, L = p.axesLen * maxlen;
        Color cols[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = 0; k < dimension; ++k) {
            double e[3] = {boxlo[0], boxlo[1], dimension == 2 ? 0.0 : boxlo[2]};
            double s[3] = {e[0], e[1], e[2]};
            e[k] += L;
            cv.cylinder(s, e, r, cols[k], cols[k]);
        }
    }
    // down-sample and quantise
    std::vector<unsigned char> img((size_t)p.width * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int xx = 0; xx < p.width; ++xx)
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (int sy = 0; sy < ss; ++sy)
                    for (int sx = 0; sx < ss; ++sx) sum += cv.rgb[3 * ((size_t)(y * ss + sy) * cv.w + (xx * ss + sx)) + k];
                double val = sum / (ss * ss);
                img[3 * ((size_t)y * p.width + xx) + k] = (unsigned char)std::lround(std::min(1.0, std::max(0.0, val)) * 255.0);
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

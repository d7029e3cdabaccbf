// Image dumps inside the engine library: the settings of an image dump and
// the software renderer that draws them (imagerender.cpp).
#ifndef VARNOK_IMAGE_H
#define VARNOK_IMAGE_H

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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
    std::map<std::string, Color> objColor[2]; // compute, fix
    std::map<std::string, double> objOpacity[2];
    // colour maps for per-atom values and per-bond values
    struct Map {
        std::string lo = "min", hi = "max";
        char style = 'c', range = 'f';
        double delta = 0.0;
        std::vector<ColorMapEntry> entries;
    } amap, bmap;
};

// ---- small vector helpers of the camera
inline double vdot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void vcross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}
inline bool vnorm(double *a)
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

    // A w x h frame with nothing drawn: the background colour or its gradient.
    void clear(int width, int height, const ImageParams &p);
    void setLighting(const ImageParams &p);
    // The colour of a surface point with normal n (camera space).
    void shade(const double *n, const Color &col, float *out) const;
    void put(size_t idx, float zz, const float *c3, double opacity);
    void sphere(const double *p, double radius, const Color &col, double opacity = 1.0);
    // A cylinder drawn as a row of overlapping spheres.
    void cylinder(const double *a, const double *b, double radius, const Color &ca, const Color &cb,
                  double opacity = 1.0);
    // A flat triangle, lit by its normal, depth-tested per pixel.
    void triangle(const double *p0, const double *p1, const double *p2, const Color &col,
                  double opacity);
    // The width x height picture: each pixel the mean of its ss x ss samples,
    // gamma corrected and quantised to RGB bytes.
    std::vector<unsigned char> quantise(int width, int height, int ss, double gamma) const;
};

// ---- per-pixel effects, applied after everything is drawn (imagerender.cpp)
void applySsao(Canvas &cv, double strength, int samples);
void applyDepthcue(Canvas &cv, double intensity, double start, const Color &fog);
void applyDefocus(Canvas &cv, double intensity, double start, double boxNear, double boxFar);
void applyOutline(Canvas &cv, int width, const Color &col);

} // namespace vk

#endif

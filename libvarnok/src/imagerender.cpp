// The software renderer of image dumps: spheres, cylinders and triangles in a
// depth buffer, the per-pixel effects and the final down-sampling.
#include "engine.h"
#include "image.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vk {

void Canvas::clear(int width, int height, const ImageParams &p)
{
    w = width;
    h = height;
    depth.assign((size_t)w * h, -std::numeric_limits<float>::infinity());
    rgb.assign((size_t)w * h * 3, 0.0f);
    for (int y = 0; y < h; ++y) {
        // the gradient runs from backcolor2 at the top to backcolor at the bottom
        double t = h > 1 ? (double)y / (h - 1) : 0.0;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[3 * ((size_t)y * w + x) + k] =
                    (float)(p.gradient ? p.back2[k] * (1 - t) + p.back[k] * t : p.back[k]);
    }
}

void Canvas::setLighting(const ImageParams &p)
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
    static const std::map<std::string, double> widths = {
        {"auto", 40.0}, {"none", 0.0}, {"wide", 10.0}, {"narrow", 60.0}, {"tight", 150.0}};
    specExp = widths.at(p.specular);
    specStrength = p.specular == "none" ? 0.0 : p.shiny * 0.6;
    metal = p.metal;
    if (metal > 0.0) {
        static const std::map<std::string, double> finish = {
            {"satin", 0.5}, {"polished", 1.0}, {"mirror", 2.5}};
        double f2 = finish.at(p.metalFinish);
        specExp *= f2;
        specStrength = std::min(1.0, specStrength + 0.4 * metal * f2);
    }
}

inline void Canvas::shade(const double *n, const Color &col, float *out) const
{
    double dk = std::max(0.0, vdot(n, key)), df = std::max(0.0, vdot(n, fill)),
           db = std::max(0.0, vdot(n, back));
    double inten = lamb + lkey * dk + lfill * 0.5 * df + lback * 0.15 * db + 0.15;
    double sp =
        specExp > 0.0 ? specStrength * std::pow(std::max(0.0, vdot(n, half)), specExp) : 0.0;
    for (int k = 0; k < 3; ++k) {
        // a metal reflects its own colour; other surfaces reflect white
        double spec = sp * (metal * col[k] + (1.0 - metal));
        double diffuse = col[k] * inten * (1.0 - 0.6 * metal);
        out[k] = (float)std::min(1.0, diffuse + spec);
    }
}

inline void Canvas::put(size_t idx, float zz, const float *c3, double opacity)
{
    if (zz <= depth[idx]) return;
    if (opacity >= 1.0) {
        depth[idx] = zz;
        for (int k = 0; k < 3; ++k) rgb[3 * idx + k] = c3[k];
    } else {
        for (int k = 0; k < 3; ++k)
            rgb[3 * idx + k] = (float)(opacity * c3[k] + (1.0 - opacity) * rgb[3 * idx + k]);
    }
}

void Canvas::sphere(const double *p, double radius, const Color &col, double opacity)
{
    double sx, sy, z;
    project(p, sx, sy, z);
    double r = radius * scale;
    if (!(r > 0.0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(z)
        || !(opacity > 0.0))
        return;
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

void Canvas::cylinder(const double *a, const double *b, double radius, const Color &ca,
                      const Color &cb, double opacity)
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

void Canvas::triangle(const double *p0, const double *p1, const double *p2, const Color &col,
                      double opacity)
{
    double s[3][3];
    const double *pts[3] = {p0, p1, p2};
    for (int k = 0; k < 3; ++k) project(pts[k], s[k][0], s[k][1], s[k][2]);
    for (auto &q : s)
        if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) return;
    double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]},
           e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    double nw[3];
    vcross(e1, e2, nw);
    if (!vnorm(nw)) return;
    double n[3] = {vdot(nw, right), vdot(nw, upv), vdot(nw, dir)};
    if (n[2] < 0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2]; // both sides are lit
    float c3[3];
    shade(n, col, c3);
    double area =
        (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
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

std::vector<unsigned char> Canvas::quantise(int width, int height, int ss, double gamma) const
{
    const double invGamma = 1.0 / gamma;
    std::vector<unsigned char> img((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx)
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (int sy = 0; sy < ss; ++sy)
                    for (int sx = 0; sx < ss; ++sx)
                        sum += rgb[3 * ((size_t)(y * ss + sy) * w + (xx * ss + sx)) + k];
                double val = std::min(1.0, std::max(0.0, sum / (ss * ss)));
                if (gamma != 1.0) val = std::pow(val, invGamma);
                img[3 * ((size_t)y * width + xx) + k] = (unsigned char)std::lround(val * 255.0);
            }
    return img;
}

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
        offs.push_back(
            {(int)std::lround(rad * std::cos(ang)), (int)std::lround(rad * std::sin(ang))});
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

static void depthRange(const Canvas &cv, float &zmin, float &zmax)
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
        double f =
            intensity * std::min(1.0, std::max(0.0, (t - start) / std::max(1e-9, 1.0 - start)));
        for (int k = 0; k < 3; ++k)
            cv.rgb[3 * idx + k] = (float)((1 - f) * cv.rgb[3 * idx + k] + f * fog[k]);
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
        if (std::isfinite(z))
            t = z >= zStart ? 0.0 : span > 0.0 ? std::min(1.0, (zStart - z) / span) : 1.0;
        weight[idx] = intensity * t;
    }
    const int R = std::max(1, std::min(cv.w, cv.h) / 100);
    // summed-area tables of the weighted colours and of the weights
    std::vector<double> sat((size_t)(cv.w + 1) * (cv.h + 1) * 4, 0.0);
    auto S = [&](int x, int y, int k) -> double & {
        return sat[4 * ((size_t)y * (cv.w + 1) + x) + k];
    };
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
            int xa = std::max(0, x - R), xb = std::min(cv.w, x + R + 1), ya = std::max(0, y - R),
                yb = std::min(cv.h, y + R + 1);
            auto box = [&](int k) {
                return S(xb, yb, k) - S(xa, yb, k) - S(xb, ya, k) + S(xa, ya, k);
            };
            const double cnt = box(3); // at least the pixel's own weight
            if (!(cnt > 0.0)) continue;
            for (int k = 0; k < 3; ++k)
                cv.rgb[3 * idx + k] = (float)((1 - wgt) * cv.rgb[3 * idx + k] + wgt * box(k) / cnt);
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

} // namespace vk

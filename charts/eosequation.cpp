#include "charts/eosequation.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A laid-out piece of the formula: its extent around the baseline and how to draw it
// with its left end at x and its baseline at y.
struct Box {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    std::function<void(QPainter &, double x, double y)> draw;
};

// Body text size at which the formula is laid out; the picture scales the result.
constexpr double BODY = 40;
constexpr double SCRIPT = 0.65 * BODY;

QFont mathFont(double pixels, bool italic)
{
    QFont font;
    font.setStyleHint(QFont::Serif);
    font.setFamily(QStringLiteral("serif"));
    font.setPixelSize(int(pixels));
    font.setItalic(italic);
    return font;
}

Box text(const QString &s, double pixels, bool italic)
{
    const QFont font = mathFont(pixels, italic);
    const QFontMetricsF fm(font);
    const QRectF ink = fm.tightBoundingRect(s);
    Box b;
    // Italic letters lean past their advance: the tight box keeps the next piece clear.
    b.width = std::max(fm.horizontalAdvance(s), ink.right());
    // Digits and capitals alike reach at least the cap height, so that scripts and
    // fraction parts line up whatever their letters.
    b.ascent = std::max(-ink.top(), fm.capHeight());
    b.descent = std::max(ink.bottom(), 0.0);
    b.draw = [font, s](QPainter &p, double x, double y) {
        p.setFont(font);
        p.drawText(QPointF(x, y), s);
    };
    return b;
}

Box it(const QString &s, double pixels = BODY)
{
    return text(s, pixels, true);
}

Box rm(const QString &s, double pixels = BODY)
{
    return text(s, pixels, false);
}

Box space(double width)
{
    Box b;
    b.width = width;
    b.draw = [](QPainter &, double, double) {};
    return b;
}

Box row(const std::vector<Box> &items)
{
    Box b;
    for (const Box &item : items) {
        b.width += item.width;
        b.ascent = std::max(b.ascent, item.ascent);
        b.descent = std::max(b.descent, item.descent);
    }
    b.draw = [items](QPainter &p, double x, double y) {
        for (const Box &item : items) {
            item.draw(p, x, y);
            x += item.width;
        }
    };
    return b;
}

// A binary operator or relation with room on both sides.
Box op(const QString &s)
{
    return row({space(0.28 * BODY), rm(s), space(0.28 * BODY)});
}

// Scripts right of `base`: `lower` dropped, `upper` raised by `rise`, by default the
// usual height of a superscript over that base.
Box scripts(const Box &base, const Box &lower, const Box &upper, double rise = -1)
{
    const double drop = 0.22 * BODY + std::max(0.0, base.descent - 0.1 * BODY);
    if (rise < 0) rise = std::max(0.42 * BODY, base.ascent - 0.45 * upper.ascent);
    Box b;
    b.width = base.width + 0.04 * BODY + std::max(lower.width, upper.width);
    b.ascent = std::max(base.ascent, rise + upper.ascent);
    b.descent = std::max(base.descent, lower.width > 0 ? drop + lower.descent : 0.0);
    b.draw = [base, lower, upper, drop, rise](QPainter &p, double x, double y) {
        base.draw(p, x, y);
        const double sx = x + base.width + 0.04 * BODY;
        lower.draw(p, sx, y + drop);
        upper.draw(p, sx, y - rise);
    };
    return b;
}

Box sub(const Box &base, const QString &script)
{
    return scripts(base, rm(script, SCRIPT), space(0));
}

Box sup(const Box &base, const QString &script)
{
    return scripts(base, space(0), rm(script, SCRIPT));
}

// The height of the fraction bar and of the middle of the fences above the baseline.
double axis()
{
    return 0.30 * BODY;
}

Box frac(const Box &num, const Box &den)
{
    const double gap = 0.12 * BODY;
    const double pad = 0.08 * BODY;
    const double line = 0.045 * BODY;
    Box b;
    b.width = std::max(num.width, den.width) + 2 * pad;
    b.ascent = axis() + gap + num.descent + num.ascent;
    b.descent = std::max(0.0, gap + den.ascent + den.descent - axis());
    b.draw = [num, den, gap, pad, line, w = b.width](QPainter &p, double x, double y) {
        const double bar = y - axis();
        num.draw(p, x + (w - num.width) / 2, bar - gap - num.descent);
        den.draw(p, x + (w - den.width) / 2, bar + gap + den.ascent);
        p.fillRect(QRectF(x + pad / 2, bar - line / 2, w - pad, line), Qt::black);
    };
    return b;
}

enum class Fence { Round, Square, Curly };

// One fence of the given kind and height, drawn as a filled outline inside the box
// [x, x + w] x [top, top + h]; `right` mirrors it.
QPainterPath fencePath(Fence kind, double w, double h, bool right)
{
    QPainterPath path;
    const double t = 0.05 * BODY; // stroke thickness
    switch (kind) {
    case Fence::Round:
        path.moveTo(w, 0);
        path.quadTo(0, h / 2, w, h);
        path.lineTo(w - 0.3 * t, h);
        path.quadTo(1.6 * t, h / 2, w - 0.3 * t, 0);
        path.closeSubpath();
        break;
    case Fence::Square:
        path.addRect(QRectF(0.25 * w, 0, t, h));
        path.addRect(QRectF(0.25 * w, 0, 0.7 * w, 0.6 * t));
        path.addRect(QRectF(0.25 * w, h - 0.6 * t, 0.7 * w, 0.6 * t));
        break;
    case Fence::Curly: {
        const double m = w / 2;
        // The outer edge, then back along the inner edge a stroke's width apart.
        path.moveTo(w, 0);
        path.cubicTo(m - t, 0, m, h * 0.05, m, h * 0.2);
        path.lineTo(m, h * 0.38);
        path.cubicTo(m, h * 0.46, m * 0.6, h * 0.5, 0, h * 0.5);
        path.cubicTo(m * 0.6, h * 0.5, m, h * 0.54, m, h * 0.62);
        path.lineTo(m, h * 0.8);
        path.cubicTo(m, h * 0.95, m - t, h, w, h);
        path.lineTo(w, h - 0.6 * t);
        path.cubicTo(m + t, h - 0.6 * t, m + t, h * 0.93, m + t, h * 0.8);
        path.lineTo(m + t, h * 0.62);
        path.cubicTo(m + t, h * 0.54, m, h * 0.5, 0.3 * m, h * 0.5);
        path.cubicTo(m, h * 0.5, m + t, h * 0.46, m + t, h * 0.38);
        path.lineTo(m + t, h * 0.2);
        path.cubicTo(m + t, h * 0.07, m + t, 0.6 * t, w, 0.6 * t);
        path.closeSubpath();
        break;
    }
    }
    if (right) path = QTransform(-1, 0, 0, 1, w, 0).map(path);
    return path;
}

// `inner` between a pair of fences tall enough for it, centred on the axis.
Box fenced(Fence kind, const Box &inner)
{
    const double extra = 0.08 * BODY;
    const double half = std::max(inner.ascent - axis(), inner.descent + axis()) + extra;
    const double w = (kind == Fence::Curly ? 0.42 : kind == Fence::Round ? 0.32 : 0.28) * BODY;
    const double gap = 0.05 * BODY;
    Box b;
    b.width = 2 * (w + gap) + inner.width;
    b.ascent = axis() + half;
    b.descent = std::max(0.0, half - axis());
    b.draw = [kind, inner, half, w, gap](QPainter &p, double x, double y) {
        const double top = y - axis() - half;
        const QPainterPath left = fencePath(kind, w, 2 * half, false);
        const QPainterPath right = fencePath(kind, w, 2 * half, true);
        p.fillPath(left.translated(x, top), Qt::black);
        inner.draw(p, x + w + gap, y);
        p.fillPath(right.translated(x + w + 2 * gap + inner.width, top), Qt::black);
    };
    return b;
}

Box equation()
{
    const QString minus = QStringLiteral("\u2212");
    const Box v0 = sub(it(QStringLiteral("V")), QStringLiteral("0"));
    const Box b0 = sub(it(QStringLiteral("B")), QStringLiteral("0"));
    const Box e0 = sub(it(QStringLiteral("E")), QStringLiteral("0"));
    // The prime glyph sits high by itself: body size, not raised.
    const Box b0prime = scripts(it(QStringLiteral("B")), rm(QStringLiteral("0"), SCRIPT),
                                rm(QStringLiteral("\u2032")), 0.0);
    const Box ratio =
        sup(fenced(Fence::Round, frac(v0, it(QStringLiteral("V")))), QStringLiteral("2/3"));
    const Box eta = fenced(Fence::Square, row({ratio, op(minus), rm(QStringLiteral("1"))}));
    const Box term1 = row({sup(eta, QStringLiteral("3")), space(0.08 * BODY), b0prime});
    const Box term2 = row({sup(eta, QStringLiteral("2")), space(0.08 * BODY),
                           fenced(Fence::Square,
                                  row({rm(QStringLiteral("6")), op(minus), rm(QStringLiteral("4")),
                                       space(0.08 * BODY), ratio}))});
    const Box scale =
        frac(row({rm(QStringLiteral("9")), space(0.06 * BODY), v0, space(0.04 * BODY), b0}),
             rm(QStringLiteral("16")));
    return row({it(QStringLiteral("E")), rm(QStringLiteral("(")), it(QStringLiteral("V")),
                rm(QStringLiteral(")")), op(QStringLiteral("=")), e0, op(QStringLiteral("+")),
                scale, space(0.1 * BODY),
                fenced(Fence::Curly, row({term1, op(QStringLiteral("+")), term2}))});
}

} // namespace

QImage birchMurnaghanEquationImage()
{
    QImage canvas(EOS_EQUATION_SIZE, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    const Box formula = equation();
    const double margin = 6;
    const double height = formula.ascent + formula.descent;
    const double scale = std::min((canvas.width() - 2 * margin) / formula.width,
                                  (canvas.height() - 2 * margin) / height);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::black);
    p.translate((canvas.width() - scale * formula.width) / 2,
                (canvas.height() - scale * height) / 2);
    p.scale(scale, scale);
    formula.draw(p, 0, formula.ascent);
    p.end();
    return canvas.convertToFormat(QImage::Format_Grayscale8);
}

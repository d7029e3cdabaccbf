/*
 * Paints colour lists into small pixmaps for icons: a left-to-right gradient, equal stripes, or a
 * plain swatch, each started from a transparent pixmap.
 */
#include "snapshot/colormapicons.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kIconSide = 48;
constexpr int kSwatchSide = 24;
constexpr int kMaxSequence = 24;
} // namespace

QIcon gradient_icon(const QList<std::pair<double, QColor>> &stops)
{
    if (stops.isEmpty()) return QIcon();
    QPixmap pix(kIconSide, kIconSide);
    pix.fill(Qt::transparent);
    QLinearGradient gradient(0, 0, kIconSide, 0);
    // Stops outside 0..1 are clamped, so a stop at 1.2 lands on the right edge of the gradient.
    for (const auto &stop : stops) gradient.setColorAt(std::clamp(stop.first, 0.0, 1.0), stop.second);
    QPainter painter(&pix);
    painter.fillRect(pix.rect(), gradient);
    painter.end();
    return QIcon(pix);
}

QIcon sequence_icon(const QList<QColor> &colours)
{
    const int n = int(colours.size());
    if (n < 1 || n > kMaxSequence) return QIcon();
    QPixmap pix(kIconSide, kIconSide);
    pix.fill(Qt::transparent);
    // Integer division: 5 colours give stripes of 9 pixels, filling 45 columns and leaving the
    // last 3 transparent.
    const int width = kIconSide / n;
    QPainter painter(&pix);
    for (int i = 0; i < n; ++i) painter.fillRect(i * width, 0, width, kIconSide, colours[i]);
    painter.end();
    return QIcon(pix);
}

QPixmap color_icon(const QColor &colour)
{
    QPixmap pix(kSwatchSide, kSwatchSide);
    pix.fill(Qt::transparent);
    pix.fill(colour);
    return pix;
}

/*
 * Tells a light palette from a dark one, and makes flattened grey copies of pictures.
 */
#include "core/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

bool isLightTheme()
{
    // The toolkit's colour-scheme hint needs a newer toolkit; compare the palette.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return true;
    const QPalette palette = QGuiApplication::palette();
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // QColor::black() grows with darkness, so dark text on a white window gives true.
    return text.black() > window.black();
}

QImage grayscaleImage(const QImage &image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = line[x];
            const int g = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            // The grey is drawn toward 145 keeping 40% of its distance, then rounded: white gives
            // g 255 and v 189, black gives v 87, so every result lies in 87..189.
            const int v = static_cast<int>((g - 145) * 0.4 + 145 + 0.5);
            line[x] = qRgba(v, v, v, qAlpha(p));
        }
    }
    return result;
}

QPixmap grayscalePixmap(const QPixmap &pixmap)
{
    return QPixmap::fromImage(grayscaleImage(pixmap.toImage()));
}

// The desktop's colour theme, and grey copies of pictures (idle indicators).
#pragma once

class QImage;
class QPixmap;

bool isLightTheme();
QImage grayscaleImage(const QImage &image);
QPixmap grayscalePixmap(const QPixmap &pixmap);

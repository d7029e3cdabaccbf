// The picture of the third-order Birch-Murnaghan equation of state that the fit result
// shows above its values, drawn from text with the toolkit's fonts.
#pragma once

#include <QImage>
#include <QSize>

// Size of the equation picture in pixels.
inline constexpr QSize EOS_EQUATION_SIZE{729, 91};

// E(V) = E0 + (9 V0 B0 / 16) {[(V0/V)^(2/3) - 1]^3 B0' + [(V0/V)^(2/3) - 1]^2 [6 - 4
// (V0/V)^(2/3)]}, typeset black on white, centred and scaled to fit, as a greyscale image of
// EOS_EQUATION_SIZE. Needs a QGuiApplication (fonts).
QImage birchMurnaghanEquationImage();

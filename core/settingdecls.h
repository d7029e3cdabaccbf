// Stored settings declared once: group, key, default and range. The preferences tabs
// build their controls from these, their writer stores what the controls show under
// the same declarations, and every reader reads through them (readSetting in
// core/settings.h), so no default or range is written twice.
#pragma once

#include "core/constants.h"
#include "core/settings.h"

#include <climits>
#include <limits>

// Ranges of the snapshot viewer's settings, also kept by the viewer's own controls.
constexpr int kImageSizeMin = 100;
constexpr int kImageSizeMax = 10000;
constexpr double kZoomMin = 0.1;
constexpr double kZoomMax = 10.0;
constexpr double kBondcutFloor = 0.1;
constexpr double kBondcutMax = 10.0;

namespace Decl {

// ---- top level: views, run, downloads ---------------------------------------------------
inline const BoolSetting DOCKED{{{}, Keys::DOCKED}, false};
inline const BoolSetting MAXIMIZED{{{}, Keys::MAXIMIZED}, false};
inline const BoolSetting VIEWLOG{{{}, Keys::VIEWLOG}, true};
inline const BoolSetting VIEWCHART{{{}, Keys::VIEWCHART}, true};
inline const BoolSetting VIEWSLIDE{{{}, Keys::VIEWSLIDE}, true};
inline const BoolSetting LINTCHECK{{{}, Keys::LINTCHECK}, true};
// Milliseconds between two reads of the engine's output and between two chart redraws;
// 0 would keep the event loop busy with ticks.
inline const IntSetting UPDFREQ{{{}, Keys::UPDFREQ}, 10, 1, 1000};
inline const IntSetting UPDCHART{{{}, Keys::UPDCHART}, 500, 1, 5000};
inline const TextSetting HTTPS_PROXY{{{}, Keys::HTTPS_PROXY}, {}};
// Seconds without data before a download is given up.
inline const IntSetting DOWNLOAD_TIMEOUT{{{}, Keys::DOWNLOAD_TIMEOUT}, 10, 5, 300};

// ---- the engine start (read together as EngineStart, engine/enginesetup.h) --------------
// 0 none, 1 opt, 2 openmp, 3 intel, 4 kokkos, 5 gpu. A first start with nothing stored
// picks OpenMP where the library has it and stores the choice (the main window's set-up).
inline const IntSetting ACCELERATOR{{{}, Keys::ACCELERATOR}, 0, 0, 5, OutOfRange::Default};
// Read with a derived default, never with `def`: a missing or damaged count is the
// machine's count (fallbackThreadCount in engine/enginesetup.h) for the engine start
// and the preferences alike.
inline const IntSetting NTHREADS{{{}, Keys::NTHREADS}, 1, 1, INT_MAX, OutOfRange::Default};
// 0 double, 1 mixed, 2 single.
inline const IntSetting INTELPREC{{{}, Keys::INTELPREC}, 1, 0, 2, OutOfRange::Default};
inline const BoolSetting GPUNEIGH{{{}, Keys::GPUNEIGH}, true};
inline const BoolSetting GPUPAIRONLY{{{}, Keys::GPUPAIRONLY}, false};
inline const BoolSetting ECHO{{{}, Keys::ECHO}, false};
inline const BoolSetting CITE{{{}, Keys::CITE}, false};

// ---- group "tutorial" -------------------------------------------------------------------
inline const BoolSetting SOLUTION{{Keys::GROUP_TUTORIAL, Keys::SOLUTION}, false};
inline const BoolSetting WEBPAGE{{Keys::GROUP_TUTORIAL, Keys::WEBPAGE}, true};

// ---- group "reformat": column widths of a reformatted line and editor options ----------
// A huge width would make reformatting build a giant line: values outside count as unset.
inline const IntSetting COMMAND{{Keys::GROUP_REFORMAT, Keys::COMMAND}, 16, 1, 32, OutOfRange::Default};
inline const IntSetting TYPE{{Keys::GROUP_REFORMAT, Keys::TYPE}, 4, 1, 32, OutOfRange::Default};
inline const IntSetting ID{{Keys::GROUP_REFORMAT, Keys::ID}, 4, 1, 32, OutOfRange::Default};
inline const IntSetting NAME{{Keys::GROUP_REFORMAT, Keys::NAME}, 8, 1, 32, OutOfRange::Default};
inline const BoolSetting RETURN{{Keys::GROUP_REFORMAT, Keys::RETURN}, false};
inline const BoolSetting AUTOMATIC{{Keys::GROUP_REFORMAT, Keys::AUTOMATIC}, true};
inline const BoolSetting AUTOSAVE{{Keys::GROUP_REFORMAT, Keys::AUTOSAVE}, false};

// ---- group "charts" ---------------------------------------------------------------------
inline const TextSetting TITLE{{Keys::GROUP_CHARTS, Keys::TITLE}, QStringLiteral("Thermo: %f")};
// 0 raw, 1 smoothed, 2 both.
inline const IntSetting SMOOTHCHOICE{{Keys::GROUP_CHARTS, Keys::SMOOTHCHOICE}, 0, 0, 2};
inline const IntSetting SMOOTHWINDOW{{Keys::GROUP_CHARTS, Keys::SMOOTHWINDOW}, 10, 5, 999};
inline const IntSetting SMOOTHORDER{{Keys::GROUP_CHARTS, Keys::SMOOTHORDER}, 4, 1, 20};
// Display modes: 0 lines, 1 points, 2 both; a mode no item stands for draws lines.
inline const IntSetting RAWMODE{{Keys::GROUP_CHARTS, Keys::RAWMODE}, 0, 0, 2, OutOfRange::Default};
inline const IntSetting SMOOTHMODE{{Keys::GROUP_CHARTS, Keys::SMOOTHMODE}, 0, 0, 2, OutOfRange::Default};
// Indexes into the chart palette (charts/chartpalette.h, ten colours).
inline const IntSetting RAWBRUSH{{Keys::GROUP_CHARTS, Keys::RAWBRUSH}, 1, 0, 9};
inline const IntSetting SMOOTHBRUSH{{Keys::GROUP_CHARTS, Keys::SMOOTHBRUSH}, 2, 0, 9};
inline const IntSetting ERRBRUSH{{Keys::GROUP_CHARTS, Keys::ERRBRUSH}, 0, 0, 9};
inline const DoubleSetting RAWWIDTH{{Keys::GROUP_CHARTS, Keys::RAWWIDTH}, 3.0, 0.5, 20.0};
inline const DoubleSetting SMOOTHWIDTH{{Keys::GROUP_CHARTS, Keys::SMOOTHWIDTH}, 3.0, 0.5, 20.0};
inline const DoubleSetting ERRWIDTH{{Keys::GROUP_CHARTS, Keys::ERRWIDTH}, 1.5, 0.5, 20.0};
inline const DoubleSetting RAWPOINTSIZE{{Keys::GROUP_CHARTS, Keys::RAWPOINTSIZE}, 8.0, 1.0, 40.0};
inline const DoubleSetting SMOOTHPOINTSIZE{{Keys::GROUP_CHARTS, Keys::SMOOTHPOINTSIZE}, 8.0, 1.0, 40.0};
inline const BoolSetting GRID{{Keys::GROUP_CHARTS, Keys::GRID}, true};
inline const BoolSetting MINORGRID{{Keys::GROUP_CHARTS, Keys::MINORGRID}, true};
// Stored by the chart window itself: legend position (0 none, 1-4 the corners) and the
// reference-line labels. The label size has no fixed default: it follows the font.
inline const IntSetting LEGEND{{Keys::GROUP_CHARTS, Keys::LEGEND}, 0, 0, 4};
inline const DoubleSetting REFLABELDIST{{Keys::GROUP_CHARTS, Keys::REFLABELDIST}, 4.0, std::numeric_limits<double>::lowest(),
                                       std::numeric_limits<double>::max()};
inline const BoolSetting REFLABELBOX{{Keys::GROUP_CHARTS, Keys::REFLABELBOX}, false};
// The chart window's size (top level, not in the charts group).
inline const IntSetting CHARTX{{{}, Keys::CHARTX}, 640, 400, 40000};
inline const IntSetting CHARTY{{{}, Keys::CHARTY}, 480, 300, 30000};

// ---- group "snapshot": how the snapshot viewer first draws a system ---------------------
inline const IntSetting XSIZE{{Keys::GROUP_SNAPSHOT, Keys::XSIZE}, 600, kImageSizeMin, kImageSizeMax};
inline const IntSetting YSIZE{{Keys::GROUP_SNAPSHOT, Keys::YSIZE}, 600, kImageSizeMin, kImageSizeMax};
// View angles in whole degrees, brought into the rotation buttons' ranges.
inline const IntSetting HROT{{Keys::GROUP_SNAPSHOT, Keys::HROT}, 60, 0, 360, OutOfRange::Wrap};
inline const IntSetting VROT{{Keys::GROUP_SNAPSHOT, Keys::VROT}, 30, -180, 180, OutOfRange::Wrap};
inline const DoubleSetting ZOOM{{Keys::GROUP_SNAPSHOT, Keys::ZOOM}, 1.0, kZoomMin, kZoomMax};
inline const BoolSetting ANTIALIAS{{Keys::GROUP_SNAPSHOT, Keys::ANTIALIAS}, false};
inline const BoolSetting SSAO{{Keys::GROUP_SNAPSHOT, Keys::SSAO}, false};
inline const BoolSetting SHINYSTYLE{{Keys::GROUP_SNAPSHOT, Keys::SHINYSTYLE}, true};
// Colour names: one the engine does not know reads as the default (the viewer's reader).
inline const TextSetting BACKCOLOR{{Keys::GROUP_SNAPSHOT, Keys::BACKCOLOR}, QStringLiteral("black")};
inline const TextSetting BACKCOLOR2{{Keys::GROUP_SNAPSHOT, Keys::BACKCOLOR2}, QStringLiteral("white")};
inline const BoolSetting USEGRADIENT{{Keys::GROUP_SNAPSHOT, Keys::USEGRADIENT}, true};
inline const BoolSetting BOX{{Keys::GROUP_SNAPSHOT, Keys::BOX}, true};
inline const DoubleSetting BOXDIAM{{Keys::GROUP_SNAPSHOT, Keys::BOXDIAM}, 0.025, 0.001, 1.0};
inline const TextSetting BOXCOLOR{{Keys::GROUP_SNAPSHOT, Keys::BOXCOLOR}, QStringLiteral("gold")};
inline const BoolSetting AXES{{Keys::GROUP_SNAPSHOT, Keys::AXES}, false};
inline const DoubleSetting AXESLEN{{Keys::GROUP_SNAPSHOT, Keys::AXESLEN}, 0.5, 0.01, 10.0};
inline const DoubleSetting AXESDIAM{{Keys::GROUP_SNAPSHOT, Keys::AXESDIAM}, 0.05, 0.001, 1.0};
inline const BoolSetting VDWSTYLE{{Keys::GROUP_SNAPSHOT, Keys::VDWSTYLE}, false};
inline const BoolSetting AUTOBOND{{Keys::GROUP_SNAPSHOT, Keys::AUTOBOND}, false};
inline const DoubleSetting BONDCUT{{Keys::GROUP_SNAPSHOT, Keys::BONDCUT}, 1.6, kBondcutFloor, kBondcutMax};
// Colouring and sizing choices: one the viewer does not offer reads as the default.
inline const TextSetting COLOR{{Keys::GROUP_SNAPSHOT, Keys::COLOR}, QStringLiteral("type")};
inline const TextSetting DIAMETER{{Keys::GROUP_SNAPSHOT, Keys::DIAMETER}, QStringLiteral("type")};
inline const TextSetting COLORMAP{{Keys::GROUP_SNAPSHOT, Keys::COLORMAP}, QStringLiteral("BWR")};
inline const TextSetting BONDCOLORMAP{{Keys::GROUP_SNAPSHOT, Keys::BONDCOLORMAP}, QStringLiteral("BWR")};
inline const TextSetting BONDCOLOR{{Keys::GROUP_SNAPSHOT, Keys::BONDCOLOR}, QStringLiteral("atom")};
inline const TextSetting BONDDIAM{{Keys::GROUP_SNAPSHOT, Keys::BONDDIAM}, QStringLiteral("type")};

} // namespace Decl

// Settings keys, settings groups and fixed configuration texts shared by every window.
// Nothing here carries a default value: settings with a default and a range are
// declared once in core/settingdecls.h.
#pragma once

#include <QString>

namespace Keys {

// "dockstate_<major>.<minor>" for the given toolkit version text ("6.11.2" -> "dockstate_6.11").
QString dockStateKeyFor(const char *toolkitVersion);

// Top-level keys.
inline const QString ALLFAMILY = QStringLiteral("allfamily");
// The quoted text, not the constant's name, is what goes into the settings store. Changing a text
// leaves the values saved under the old text unread.
inline const QString ALLSIZE = QStringLiteral("allsize");
inline const QString MONOFAMILY = QStringLiteral("monofamily");
inline const QString MONOSIZE = QStringLiteral("monosize");
inline const QString DOCKED = QStringLiteral("docked");
inline const QString MAXIMIZED = QStringLiteral("maximized");
inline const QString MAINX = QStringLiteral("mainx");
inline const QString MAINY = QStringLiteral("mainy");
// These are separate texts from MAINX and MAINY, so the two pairs never overwrite each other's
// stored value.
inline const QString DOCKMAINX = QStringLiteral("dockmainx");
inline const QString DOCKMAINY = QStringLiteral("dockmainy");
// Saved dock state depends on the toolkit actually loaded: a state from another minor
// version is not restored.
extern const QString DOCKSTATE;
// This key has no version part. Since dockStateKeyFor always adds an underscore and a version,
// this key never equals DOCKSTATE, and both can exist in one store side by side.
inline const QString DOCKSTATE_LEGACY = QStringLiteral("dockstate");
inline const QString DOCKSPLITH = QStringLiteral("docksplith");
inline const QString DOCKSPLITV = QStringLiteral("docksplitv");
inline const QString VIEWLOG = QStringLiteral("viewlog");
inline const QString VIEWCHART = QStringLiteral("viewchart");
inline const QString VIEWSLIDE = QStringLiteral("viewslide");
inline const QString LINTCHECK = QStringLiteral("lintcheck");
inline const QString UPDFREQ = QStringLiteral("updfreq");
inline const QString UPDCHART = QStringLiteral("updchart");
inline const QString ACCELERATOR = QStringLiteral("accelerator");
inline const QString NTHREADS = QStringLiteral("nthreads");
inline const QString INTELPREC = QStringLiteral("intelprec");
inline const QString GPUNEIGH = QStringLiteral("gpuneigh");
inline const QString GPUPAIRONLY = QStringLiteral("gpupaironly");
// Note: <termios.h> defines a macro ECHO; include it only in files that do not use Keys::ECHO.
inline const QString ECHO = QStringLiteral("echo");
inline const QString CITE = QStringLiteral("cite");
inline const QString HTTPS_PROXY = QStringLiteral("https_proxy");
inline const QString DOWNLOAD_TIMEOUT = QStringLiteral("download_timeout");
inline const QString SHELL = QStringLiteral("shell");
inline const QString PLUGIN_PATH = QStringLiteral("plugin_path_gcc");
// Its text differs from PLUGIN_PATH's, so a value stored under this older key stays readable next
// to the new one.
inline const QString PLUGIN_PATH_LEGACY = QStringLiteral("plugin_path");
inline const QString RECENT = QStringLiteral("recent");
inline const QString CMDHISTORY = QStringLiteral("cmdhistory");
inline const QString LOGX = QStringLiteral("logx");
inline const QString LOGY = QStringLiteral("logy");
inline const QString CHARTX = QStringLiteral("chartx");
inline const QString CHARTY = QStringLiteral("charty");
inline const QString ALIASES = QStringLiteral("aliases");

// Groups.
inline const QString GROUP_REFORMAT = QStringLiteral("reformat");
inline const QString GROUP_CHARTS = QStringLiteral("charts");
inline const QString GROUP_SNAPSHOT = QStringLiteral("snapshot");
inline const QString GROUP_TUTORIAL = QStringLiteral("tutorial");

// Group "reformat" (NAME is also a field of the "aliases" array).
inline const QString COMMAND = QStringLiteral("command");
inline const QString TYPE = QStringLiteral("type");
inline const QString ID = QStringLiteral("id");
inline const QString NAME = QStringLiteral("name");
inline const QString RETURN = QStringLiteral("return");
inline const QString AUTOMATIC = QStringLiteral("automatic");
inline const QString AUTOSAVE = QStringLiteral("autosave");

// Group "charts".
inline const QString TITLE = QStringLiteral("title");
inline const QString SMOOTHCHOICE = QStringLiteral("smoothchoice");
inline const QString SMOOTHWINDOW = QStringLiteral("smoothwindow");
inline const QString SMOOTHORDER = QStringLiteral("smoothorder");
inline const QString LEGEND = QStringLiteral("legend");
inline const QString REFLABELSIZE = QStringLiteral("reflabelsize");
inline const QString REFLABELDIST = QStringLiteral("reflabeldist");
inline const QString REFLABELBOX = QStringLiteral("reflabelbox");
inline const QString RAWMODE = QStringLiteral("rawmode");
inline const QString SMOOTHMODE = QStringLiteral("smoothmode");
inline const QString RAWWIDTH = QStringLiteral("rawwidth");
inline const QString SMOOTHWIDTH = QStringLiteral("smoothwidth");
inline const QString ERRWIDTH = QStringLiteral("errwidth");
inline const QString RAWPOINTSIZE = QStringLiteral("rawpointsize");
inline const QString SMOOTHPOINTSIZE = QStringLiteral("smoothpointsize");
inline const QString RAWBRUSH = QStringLiteral("rawbrush");
inline const QString SMOOTHBRUSH = QStringLiteral("smoothbrush");
inline const QString ERRBRUSH = QStringLiteral("errbrush");
inline const QString GRID = QStringLiteral("grid");
inline const QString MINORGRID = QStringLiteral("minorgrid");

// Group "snapshot".
inline const QString XSIZE = QStringLiteral("xsize");
inline const QString YSIZE = QStringLiteral("ysize");
inline const QString ZOOM = QStringLiteral("zoom");
inline const QString HROT = QStringLiteral("hrot");
inline const QString VROT = QStringLiteral("vrot");
inline const QString ANTIALIAS = QStringLiteral("antialias");
inline const QString SSAO = QStringLiteral("ssao");
inline const QString SHINYSTYLE = QStringLiteral("shinystyle");
inline const QString BACKCOLOR = QStringLiteral("backcolor");
inline const QString BACKCOLOR2 = QStringLiteral("backcolor2");
inline const QString USEGRADIENT = QStringLiteral("usegradient");
inline const QString BOX = QStringLiteral("box");
inline const QString BOXDIAM = QStringLiteral("boxdiam");
inline const QString BOXCOLOR = QStringLiteral("boxcolor");
inline const QString AXES = QStringLiteral("axes");
inline const QString AXESLEN = QStringLiteral("axeslen");
inline const QString AXESDIAM = QStringLiteral("axesdiam");
inline const QString VDWSTYLE = QStringLiteral("vdwstyle");
inline const QString AUTOBOND = QStringLiteral("autobond");
inline const QString BONDCUT = QStringLiteral("bondcut");
inline const QString COLOR = QStringLiteral("color");
inline const QString DIAMETER = QStringLiteral("diameter");
inline const QString BONDCOLOR = QStringLiteral("bondcolor");
inline const QString BONDDIAM = QStringLiteral("bonddiam");
inline const QString COLORMAP = QStringLiteral("colormap");
inline const QString BONDCOLORMAP = QStringLiteral("bondcolormap");

// Group "tutorial".
inline const QString SOLUTION = QStringLiteral("solution");
inline const QString WEBPAGE = QStringLiteral("webpage");

// Field of the "aliases" array entries (besides NAME).
inline const QString VALUE = QStringLiteral("value");

} // namespace Keys

namespace Cfg {

// renameToBackup appends this suffix and then, for later tries, a counter from 1 to 99. For
// example, "run.vnk" becomes "run.vnk.bak", or else "run.vnk.bak1", and so on.
inline const QString BACKUP_SUFFIX = QStringLiteral(".bak");
// Base of the engine's online manual; users append a path that begins with "/".
inline const QString DOCS_URL = QStringLiteral("https://docs.varnok.example");
// Filters use the file-dialog format: a description followed by space-separated patterns in
// parentheses, with ";;" between filters. The trailing "All files (*)" lets any file be picked.
inline const QString FILTER_CSV = QStringLiteral("CSV data (*.csv);;All files (*)");
inline const QString FILTER_DATA =
    QStringLiteral("Data files (*.dat *.csv *.yaml *.yml *.json *.txt);;All files (*)");
inline const QString FILTER_GNUPLOT = QStringLiteral("Gnuplot data (*.dat);;All files (*)");
// This pattern list is kept apart from imageSuffixes() in core/fileutils.cpp, and the two differ.
// For example, "svg" is a suffix there but not a pattern here, and "xbm" is a pattern here but not
// a suffix there.
inline const QString FILTER_IMAGE =
    QStringLiteral("Image files (*.png *.jpg *.jpeg *.gif *.bmp *.tga *.ppm *.tiff *.webp *.pgm "
                   "*.xpm *.xbm);;All files (*)");
// The "in.*" pattern matches names that begin with "in.", the same prefix that defaultFileStem
// strips.
inline const QString FILTER_INPUT =
    QStringLiteral("VARNOK input files (in.* *.vnk *.txt);;All files (*)");
inline const QString FILTER_JSON = QStringLiteral("JSON files (*.json);;All files (*)");
inline const QString FILTER_LOG = QStringLiteral("Log files (*.log *.out *.txt);;All files (*)");
// "*.gif" is also listed in FILTER_IMAGE, so a GIF file shows up under both filters.
inline const QString FILTER_MOVIE =
    QStringLiteral("Movie files (*.mp4 *.m4v *.mkv *.mov *.webm *.avi *.mpg *.mpeg *.gif);;All "
                   "files (*)");
// The dialog matches by suffix only. isRestartFile instead checks the file's first bytes, so a
// restart file with another name is shown only under "All files".
inline const QString FILTER_RESTART =
    QStringLiteral("VARNOK restart files (*.restart *.rst);;All files (*)");
inline const QString FILTER_YAML = QStringLiteral("YAML files (*.yaml *.yml);;All files (*)");
// The ":/" prefix names an entry in the compiled-in resources, not a path on disk; the same holds
// for MAIN_ICON and SYNTAX_SPEC_TABLE.
inline const QString VARNOK_ICON = QStringLiteral(":/icons/varnok-icon-128x128.png");
inline const QString VARNOK_LIB_LINUX = QStringLiteral("libvarnok.so.0");
inline const QString VARNOK_LIB_MACOS = QStringLiteral("libvarnok.0.dylib");
inline const QString VARNOK_LIB_WINDOWS = QStringLiteral("libvarnok.dll");
inline const QString MAIN_ICON = QStringLiteral(":/icons/varnok-gui-icon-128x128.png");
// This value is written in the day, month, year form that dateCompare reads. A version text
// compares as older when dateCompare of it against this gives -1.
inline const QString MIN_VARNOK_VERSION_STR = QStringLiteral("2 September 2026");
inline const QString STATUS_READY = QStringLiteral("Ready.");
inline const QString STATUS_ZERO_CPU = QStringLiteral("   0%CPU");
inline const QString SYNTAX_SPEC_TABLE = QStringLiteral(":/command_specs.table");
inline const QString VIEW_FILE_MENU = QStringLiteral("viewFileMenu");

} // namespace Cfg

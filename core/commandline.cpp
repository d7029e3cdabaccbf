/*
 * Builds the program's command-line parser and turns what it parsed into a StartOptions record.
 * setupCommandLine must fill a parser before evaluateCommandLine reads it. answeredOnTerminal
 * builds and fills its own parser, so it can be asked before any window exists.
 * reopenInvalidStdStreams works on the raw descriptors 0 to 2 with POSIX calls and touches no
 * parser.
 */
#include "core/commandline.h"

#include "core/version.h"

#include <QCommandLineParser>

#include <fcntl.h>
#include <unistd.h>

void setupCommandLine(QCommandLineParser &parser)
{
    // The version is joined to the text by literal concatenation at compile time, so
    // VARNOK_GUI_VERSION has to expand to a string literal.
    parser.setApplicationDescription(
        "\nThis is VARNOK-GUI v" VARNOK_GUI_VERSION "\n\nA graphical editor for VARNOK input files with syntax "
        "highlighting and\nauto-completion that can run VARNOK directly. It has built-in "
        "capabilities\nfor monitoring, visualization, plotting, and capturing console output.");
    parser.addHelpOption();
    parser.addVersionOption();
    // Only the style option carries a default, so parser.value("style") gives "Fusion" when -s is
    // absent. The other options give an empty text then.
    parser.addOptions({
        {{"x", "width"}, "Override VARNOK-GUI editor window width", "width"},
        {{"y", "height"}, "Override VARNOK-GUI editor window height", "height"},
        {{"s", "style"}, "Set VARNOK-GUI's visual style (default: Fusion)", "style", "Fusion"},
        {{"c", "chart"}, "Open FILE directly in the chart/plot viewer", "file"},
        {{"i", "image"}, "Open FILE in the snapshot viewer (may be given multiple times)", "file"},
        {{"t", "text"}, "Open FILE in the text file viewer", "file"},
        {{"j", "joined"}, "Dock the output views into the main window for this run"},
        {{"w", "windows"}, "Show the output views as individual windows for this run"},
    });
    parser.addPositionalArgument("file", "The VARNOK input file to open (optional).", "");
}

int parseWindowDimension(const QString &text)
{
    bool ok = false;
    // toInt rejects trailing text and values beyond the int range. For example, "800px" and
    // "99999999999" both become 0.
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

StartOptions evaluateCommandLine(const QCommandLineParser &parser)
{
    StartOptions opts;
    const bool joined = parser.isSet("joined");
    const bool windows = parser.isSet("windows");
    // The conflict is checked first, and the returned record keeps its defaults in every other
    // field.
    if (joined && windows) {
        opts.ok = false;
        opts.error = "Options -j/--joined and -w/--windows cannot be combined.\n";
        return opts;
    }
    if (joined) opts.forcedLayout = 1;
    if (windows) opts.forcedLayout = 0;
    const bool chart = parser.isSet("chart");
    const bool image = parser.isSet("image");
    const bool text = parser.isSet("text");
    // The stand-alone viewers always use individual windows, also with -j.
    if (chart || image || text) opts.forcedLayout = 0;

    opts.width = parseWindowDimension(parser.value("width"));
    opts.height = parseWindowDimension(parser.value("height"));
    opts.style = parser.value("style");

    // The chain gives chart priority over image and image over text. For example, "-c a.dat -t
    // b.txt" starts Chart mode and b.txt is not used.
    if (chart) {
        opts.mode = StartMode::Chart;
        opts.chartFile = parser.value("chart");
    } else if (image) {
        opts.mode = StartMode::Image;
        opts.imageFiles = parser.values("image");
    } else if (text) {
        opts.mode = StartMode::Text;
        opts.textFile = parser.value("text");
    } else {
        opts.mode = StartMode::MainWindow;
        const QStringList positional = parser.positionalArguments();
        if (!positional.isEmpty()) opts.inputFile = positional.first();
    }
    return opts;
}

bool answeredOnTerminal(const QStringList &arguments)
{
    QCommandLineParser parser;
    setupCommandLine(parser);
    // An unknown option or an option missing its value makes parse fail, and that also counts as
    // an answer on the terminal.
    if (!parser.parse(arguments)) return true;
    return parser.isSet("help") || parser.isSet("help-all") || parser.isSet("version") ||
           (parser.isSet("joined") && parser.isSet("windows"));
}

void reopenInvalidStdStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // fcntl with F_GETFD gives -1 when the descriptor is not open, and only that case is
        // repaired.
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open() returns the lowest free descriptor, which is this one.
        const int nullfd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // dup2 is needed only when open placed /dev/null on another number; the extra descriptor
        // is then closed so nothing leaks.
        if (nullfd >= 0 && nullfd != fd) {
            ::dup2(nullfd, fd);
            ::close(nullfd);
        }
    }
}

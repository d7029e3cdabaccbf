// Command line of the program and the choice of its mode; the windows of each mode
// are created by the entry function.
#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// Description, help and version, the eight options and the positional input file.
void setupCommandLine(QCommandLineParser &parser);

enum class StartMode { MainWindow, Chart, Image, Text };

// What the processed command line asks for.
struct StartOptions {
    bool ok = true;        // false: conflicting options, `error` goes to standard error
    QString error;
    StartMode mode = StartMode::MainWindow;
    int forcedLayout = -1; // -1 not forced, 0 individual windows, 1 docked
    int width = 0;         // 0: not given or not a valid int
    int height = 0;
    QString style = QStringLiteral("Fusion");
    QString chartFile;
    QStringList imageFiles;
    QString textFile;
    QString inputFile;     // first positional argument, or empty
};

StartOptions evaluateCommandLine(const QCommandLineParser &parser);

// The arguments (program name first) ask only for text on the terminal: help, the
// version, an option error or the conflicting layout options. No window opens then.
bool answeredOnTerminal(const QStringList &arguments);

// Base-10 int of the text; 0 when it is not a number or outside the int range.
int parseWindowDimension(const QString &text);

// Reopens standard input, output or error on /dev/null when its descriptor is not valid.
void reopenInvalidStdStreams();

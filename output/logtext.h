// What the output view reads in the engine's output, without a window: warning and
// error lines, error-page addresses and the lines of the thermodynamic YAML output.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QRegularExpression;

// A line the engine starts with "ERROR" or "WARNING".
const QRegularExpression &engineWarningPattern();
// A line holding an error-page address of the manual; the address is captured.
const QRegularExpression &engineErrorUrlPattern();

// The start of every error-page address: a cheap substring test before the pattern.
const QString &engineErrorUrlStem();
// Whether the line starts with "ERROR" or "WARNING", as engineWarningPattern matches.
bool isEngineWarningLine(QStringView line);
// Characters of a line's start that tell whether it is a warning or error line: the
// length of "WARNING", the longer of the two.
constexpr qsizetype engineWarningStartLength = 7;
// Whether the line may need a mark (a warning or an error-page address): the cheap
// tests that let most engine lines skip the patterns.
bool mayBeMarkedLine(QStringView line);

// The same tests on lines of UTF-8 bytes: where the last `count` lines begin (a final
// line feed ends the last line), and how many lines start with "ERROR" or "WARNING".
qsizetype lastLinesStart(QByteArrayView text, int count);
int countWarningLines(QByteArrayView text);

// The output view's first line once older lines left it, without its line end.
QString earlierLinesNote(qint64 lines);
// The text view ends a line at a carriage return, a line or paragraph separator or a
// frame mark too, where the output's lines end at line feeds alone. In a piece of text
// to show, a carriage return before a line feed goes and the others become stand-ins,
// so that the view's lines, and its marks, are the output's. A carriage return ending
// the piece waits in `heldReturn` until the next piece shows which kind it is.
void keepOutputLines(QString &piece, bool &heldReturn);
// The stand-in for a carriage return that ends no line: an arrow back to the line's
// start, which the monospace fonts the view is shown in draw (the control picture for
// a carriage return is in none of them).
constexpr char16_t carriageReturnStandIn = u'\u2190';

// Whether the line is one of the engine's thermodynamic YAML output lines.
bool isYamlLine(const QString &line);
// The error-page address in the line (tabs count as blanks), or an empty string.
QString errorUrlInLine(const QString &line);
// The whitespace-delimited word of the line around position `pos`.
QString wordAt(const QString &line, int pos);

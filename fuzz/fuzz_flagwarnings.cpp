// Engine output in arbitrary chunks: the warning count always equals the number of
// flagged lines, and the address and word helpers return well-formed pieces.
#include "core/constants.h"
#include "output/flagwarnings.h"
#include "output/logwindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>

#include <cstdlib>
#include <memory>

namespace {
QApplication *application()
{
    static int argc = 1;
    static char name[] = "fuzz_flagwarnings";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *app = new QApplication(argc, argv);
    return app;
}

void check(bool ok)
{
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    if (size > 1 << 16) return 0;
    // The first byte sets where the input is cut into chunks.
    const int step = size ? 1 + data[0] % 64 : 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    // Through the output view, which keeps only its newest lines: the count covers
    // every line of the output, the marks the lines still shown.
    LogWindow view(QString(), nullptr);
    view.setMaxLines(1 + (size ? data[size - 1] % 16 : 0));
    for (qsizetype pos = 0; pos < text.size(); pos += step) view.appendEngineOutput(text.mid(pos, step));
    const FlagWarnings *flags = view.warnings();
    int all = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (FlagWarnings::isWarningLine(line)) ++all;
    check(flags->flaggedCount() == all);
    check(view.totalLines() == (text.isEmpty() ? 0 : text.count(QLatin1Char('\n')) + 1));
    check(view.fullText() == text);

    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        const bool flagged =
            line.startsWith(QLatin1String("ERROR")) || line.startsWith(QLatin1String("WARNING"));
        // The output view jumps between lines by these marks.
        check(FlagWarnings::isFlagged(b) == flagged);

        const QString url = errorUrlInLine(line);
        static const QRegularExpression wellFormed(
            QStringLiteral("^") + QRegularExpression::escape(Cfg::DOCS_URL) + QStringLiteral("/err[0-9]+$"));
        check(url.isEmpty() || wellFormed.match(url).hasMatch());
        check(url.isEmpty() || line.contains(url));

        const QString word = wordAt(line, int(line.size() / 2));
        check(line.contains(word));
        for (const QChar c : word) check(!c.isSpace());
    }
    return 0;
}

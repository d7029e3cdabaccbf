// Reading a tutorial manifest: the time per line of a 100,000-line manifest against a
// 10,000-line one in the same run (about 1 when reading is linear). Medians of 5.
#include "tutorials/tutorialsetup.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "benchsupport.h"

#include <cstdio>
#include <vector>

namespace {
QByteArray manifest(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += (i % 2 ? "# comment\n" : "in." + QByteArray::number(i) + "\n");
    return text;
}

double msPerRead(const QByteArray &text)
{
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const TutorialManifest m = parseTutorialManifest(text, 1, false);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        if (m.files.isEmpty()) return -1;
    }
    return median(times);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double small = msPerRead(manifest(10000));
    const double large = msPerRead(manifest(100000));
    std::printf("manifest of 10,000 lines: %.2f ms (baseline)\n", small);
    std::printf("manifest of 100,000 lines: %.2f ms\n", large);
    std::printf("time per line, large / small: %.2f (linear: about 1)\n",
                small > 0 ? large / (10 * small) : 0.0);
    return 0;
}

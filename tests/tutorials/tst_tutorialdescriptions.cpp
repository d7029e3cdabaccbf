// The tutorial descriptions and the README agree on which tutorials need
// styles that the bundled engine lacks.
#include "testsupport.h"
#include "tutorials/tutorialcollections.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestTutorialDescriptions : public QObject {
    Q_OBJECT

private slots:
    // Reads the README beside the test data folder, cuts out the section up to the next
    // second-level heading and builds from its list lines a map from collection title to tutorial
    // numbers. A tutorial's description must say the bundled engine lacks something exactly when
    // its number is listed under its collection's title.
    void unrunnableTutorialsNamed()
    {
        QFile readme(QDir(qEnvironmentVariable("VG_TEST_DATA")).filePath("../README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const qsizetype start = text.indexOf("## What the bundled engine covers");
        QVERIFY(start >= 0);
        const QString section = text.mid(start, text.indexOf("\n## ", start + 1) - start);
        // "- <collection title>: tutorials <a>-<b>" or "... tutorials <a>"
        QMap<QString, QSet<int>> named;
        QRegularExpression line("^- (.+): tutorials (\\d+)(?:-(\\d+))?$", QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(section); it.hasNext();) {
            const auto m = it.next();
            // For example, "- Basics: tutorials 3-5" adds 3, 4 and 5 under "Basics", and a single
            // number counts as a range of one.
            const int first = m.captured(2).toInt(), last = m.captured(3).isEmpty() ? first : m.captured(3).toInt();
            for (int n = first; n <= last; ++n) named[m.captured(1)].insert(n);
        }
        QVERIFY(!named.isEmpty());
        for (const TutorialCollection &c : tutorialCollections())
            for (int n = 1; n <= c.descriptions.size(); ++n) {
                const QString &d = c.descriptions.at(n - 1);
                const bool lacking = d.contains("which the bundled engine lacks");
                QVERIFY2(lacking == named.value(c.title).contains(n), qPrintable(c.title + " " + QString::number(n)));
                // a tutorial that needs more says what, in its own paragraph
                if (lacking) QVERIFY2(d.contains(QRegularExpression(" It needs [^<]+, which the bundled engine lacks")), qPrintable(d));
            }
    }
};

VG_TEST_MAIN_CORE(TestTutorialDescriptions)
#include "tst_tutorialdescriptions.moc"

/*
 * Tests saving an image to a file. A name without a suffix is saved as PNG by the toolkit; a GIF
 * target goes through an ImageMagick command found on PATH. Each failure shows a single error box
 * and leaves any older file untouched. init gives each test a fresh target folder. cleanup checks
 * that no VARNOK_GUI temporary file is left in the system temp folder or beside the target.
 * PathFixture decides which converter scripts are found, and AutoAnswer records the boxes and
 * dialogs that come up.
 */
#include "core/imageexport.h"

#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QImage sample()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList leftovers(const QString &folder)
{
    // Temporary pictures carry the VARNOK_GUI prefix, with or without a leading dot; QDir::Hidden
    // makes the dotted ones visible.
    return QDir(folder).entryList({"VARNOK_GUI.*", ".VARNOK_GUI.*"}, QDir::Files | QDir::Hidden);
}
} // namespace

class TstImageExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Matching names already in the temp folder before each test, so files that other runs left
    // there don't fail cleanup.
    QStringList tempBefore;

private Q_SLOTS:
    void init()
    {
        // A new folder for each test keeps one test's target file from reaching the next.
        dir = std::make_unique<QTemporaryDir>();
        tempBefore = leftovers(QDir::tempPath());
    }
    void cleanup()
    {
        // No temporary picture is left behind, in the temp folder or beside the target.
        QCOMPARE(leftovers(QDir::tempPath()), tempBefore);
        QCOMPARE(leftovers(dir->path()), QStringList());
    }

    void nameWithoutSuffixIsSavedAsPng()
    {
        vgtest::PathFixture path;
        path.addRecorder("convert");
        vgtest::AutoAnswer answer;
        // A name without a suffix gets .png and is written directly: the recorded convert stays
        // unused and no box appears.
        QVERIFY(exportImageToFile(nullptr, sample(), "ImageViewer", dir->filePath("shot")));
        QCOMPARE(QImageReader(dir->filePath("shot.png")).format(), QByteArray("png"));
        QVERIFY(path.recordedArgs("convert").isEmpty());
        QCOMPARE(answer.count(), 0);
    }

    void noConverterWarnsAndKeepsOldFile()
    {
        vgtest::PathFixture path;
        path.isolate();
        const QString target = dir->filePath("old.gif");
        writeFile(target, "old picture");
        vgtest::AutoAnswer answer;
        // With no converter found, a GIF target fails with one error box titled after the given
        // caller name.
        QVERIFY(!exportImageToFile(nullptr, sample(), "SlideShow", target));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].title, QString("SlideShow Error"));
        QCOMPARE(answer.seen[0].text, "Could not save image to file " + target);
        QCOMPARE(readFile(target), QByteArray("old picture"));
    }

    // A failed conversion leaves the file that was there before untouched.
    void failedConversionKeepsOldFile_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("informative");
        // In these rows, the converter's stderr becomes the informative text, and a silent failure
        // leaves that text empty. A reported success without output gets its own message, and a
        // killed converter counts as a failure. The first script writes partial output to its
        // second argument, which still must not replace the target.
        QTest::newRow("exit 1 with message")
            << "echo 'convert: no encode delegate' >&2; echo partial > \"$2\"; exit 1"
            << "ImageMagick conversion failed while saving to file %1:"
            << "<p>Details:\nconvert: no encode delegate</p>";
        QTest::newRow("exit 1 silently") << "exit 1"
                                         << "ImageMagick conversion failed while saving to file %1:"
                                         << "";
        QTest::newRow("success without output")
            << "exit 0" << "ImageMagick reported success, but the output file %1 was not created."
            << "";
        QTest::newRow("crash") << "kill -9 $$" << "ImageMagick conversion failed while saving to file %1:"
                               << "";
    }
    void failedConversionKeepsOldFile()
    {
        QFETCH(QString, script);
        vgtest::PathFixture path;
        path.isolate({"/bin", "/usr/bin"});
        path.addScript("convert", script);
        const QString target = dir->filePath("old.gif");
        writeFile(target, "old picture");
        vgtest::AutoAnswer answer;
        QVERIFY(!exportImageToFile(nullptr, sample(), "ChartWindow", target));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].title, QString("ChartWindow Error"));
        QFETCH(QString, text);
        QCOMPARE(answer.seen[0].text, text.arg(target));
        QFETCH(QString, informative);
        QCOMPARE(answer.seen[0].informative, informative);
        QCOMPARE(readFile(target), QByteArray("old picture"));
    }

    void convertIsUsedWithSourceAndTarget()
    {
        vgtest::PathFixture path;
        path.isolate({"/bin", "/usr/bin"});
        const QString log = path.dir() + "/convert.args";
        // The fake converter logs its two arguments to a file and copies the source to the output.
        path.addScript("convert", QString("printf '%s\\n' \"$1\" \"$2\" > '%1'; cp \"$1\" \"$2\"").arg(log));
        const QString target = dir->filePath("new.gif");
        writeFile(target, "old picture");
        vgtest::AutoAnswer answer;
        QVERIFY(exportImageToFile(nullptr, sample(), "ImageViewer", target));
        QCOMPARE(answer.count(), 0);
        const QStringList args = QString::fromUtf8(readFile(log)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(args.size(), 2);
        // The source is a PNG written to the system temp folder under the VARNOK_GUI prefix.
        QVERIFY(args[0].startsWith(QDir::tempPath() + "/VARNOK_GUI."));
        QVERIFY(args[0].endsWith(".png"));
        // The converter writes beside the target, with the target's suffix.
        QCOMPARE(QFileInfo(args[1]).absolutePath(), QFileInfo(target).absolutePath());
        QVERIFY(args[1].endsWith(".gif"));
        QCOMPARE(QImageReader(target).format(), QByteArray("png")); // the copied source
    }

    void magickIsPreferred()
    {
        vgtest::PathFixture path;
        path.isolate({"/bin", "/usr/bin"});
        // magick is tried before convert. convert would fail here, so success together with the
        // marker file proves magick ran.
        path.addScript("magick", QString("touch '%1/magick.ran'; cp \"$1\" \"$2\"").arg(path.dir()));
        path.addScript("convert", "exit 1");
        vgtest::AutoAnswer answer;
        QVERIFY(exportImageToFile(nullptr, sample(), "ImageViewer", dir->filePath("m.gif")));
        QVERIFY(QFile::exists(path.dir() + "/magick.ran"));
    }

    void realImageMagickReplacesOldFile()
    {
        // Runs only where ImageMagick is installed, and checks that the old file becomes a real
        // GIF of the sample's size.
        if (!QFile::exists("/usr/bin/convert")) QSKIP("ImageMagick is not installed");
        vgtest::PathFixture path;
        path.isolate({"/usr/bin", "/bin"});
        const QString target = dir->filePath("real.gif");
        writeFile(target, "old picture");
        vgtest::AutoAnswer answer;
        QVERIFY(exportImageToFile(nullptr, sample(), "ImageViewer", target));
        QCOMPARE(answer.count(), 0);
        QImageReader reader(target);
        QCOMPARE(reader.format(), QByteArray("gif"));
        QCOMPARE(reader.size(), QSize(8, 6));
    }

    void dialogSuggestsNameInWorkingFolder()
    {
        QImage image = sample();
        // A null image returns without opening any dialog.
        exportImage(nullptr, nullptr, "ImageViewer", "x.png"); // no image: no dialog

        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir->path());
        QString suggested;
        vgtest::AutoAnswer answer;
        // The hook takes the name the dialog proposes and then rejects the dialog, so nothing is
        // saved.
        answer.setHook([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog) return false;
            suggested = dialog->selectedFiles().value(0);
            dialog->reject();
            return true;
        });
        exportImage(nullptr, &image, "ImageViewer", "melt.png");
        QDir::setCurrent(oldCwd);
        QCOMPARE(answer.count(), 1);
        // The proposed name is the default name placed in the current working folder.
        QCOMPARE(suggested, dir->filePath("melt.png"));
        QVERIFY(!QFile::exists(dir->filePath("melt.png")));
    }
};

VG_TEST_MAIN(TstImageExport)
#include "tst_imageexport.moc"

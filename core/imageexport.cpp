/*
 * Saves a QImage to a file the user names, through the toolkit's own writers or, when they fail,
 * through ImageMagick. exportImage only asks for the path, and exportImageToFile does the save and
 * reports each failure in a warning titled "<name> Error". The fallback writes a temporary PNG,
 * has the converter write a hidden file beside the target, and renames that file over the target
 * only after checking the exit status and the file's size.
 */
#include "core/imageexport.h"

#include "core/atomicsave.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// Direct save in a format the toolkit writes; an existing file is replaced only
// once the new one is complete.
bool saveDirect(const QImage &image, const QString &fileName)
{
    // The lowercased suffix picks the writer: "plot.PNG" gives "png". A suffix that no writer
    // knows returns false, so the caller falls back to ImageMagick.
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image is encoded into memory first, so a failed encoding never touches the file on disk.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format.constData())) return false;
    return saveFileAtomically(fileName, bytes).isEmpty();
}

// Moves the converted file over the target in one step (rename replaces atomically).
bool replaceTarget(const QString &converted, const QString &target)
{
    const QFileInfo old(target);
    // A QTemporaryFile is created readable by its owner only. The result therefore takes the old
    // file's permissions, or owner read-write plus read for group and others when there was no old
    // file.
    const QFile::Permissions perms =
        old.exists() ? old.permissions()
                     : (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(converted, perms);
    // The converted file lies in the target's folder, so the rename never has to cross file
    // systems, which it cannot do.
    return std::rename(QFile::encodeName(converted).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

} // namespace

void exportImage(QWidget *parent, QImage *image, const QString &name, const QString &defaultFile)
{
    if (!image || image->isNull()) return;
    const QString suggestion = QDir::current().absoluteFilePath(defaultFile);
    const QString fileName = QFileDialog::getSaveFileName(
        parent, "Export Current Image to Image File", suggestion, Cfg::FILTER_IMAGE);
    if (fileName.isEmpty()) return;
    exportImageToFile(parent, *image, name, fileName);
}

bool exportImageToFile(QWidget *parent, const QImage &image, const QString &name,
                       const QString &chosenName)
{
    const QString fileName = ensureFileSuffix(chosenName, "png");
    const QString title = name + " Error";
    // Any direct failure, whether an unknown format or a failed write, leads on to the converter.
    if (saveDirect(image, fileName)) return true;

    if (!hasExe("magick") && !hasExe("convert")) {
        warning(parent, title, "Could not save image to file " + fileName, "");
        return false;
    }

    // QTemporaryFile replaces XXXXXX with unique characters. Closing the file keeps it, and so
    // keeps its name reserved, until the object is destroyed.
    QTemporaryFile source(QDir::tempPath() + "/VARNOK_GUI.XXXXXX.png");
    if (!source.open()) {
        warning(parent, title, "Could not save image to file " + fileName, "");
        return false;
    }
    source.close();
    // The converter writes beside the target under a unique name with the target's
    // suffix (which selects the format); the target itself is touched only on success.
    const QFileInfo target(fileName);
    QTemporaryFile converted(target.absolutePath() + "/.VARNOK_GUI.XXXXXX." + target.suffix());
    if (!image.save(source.fileName(), "png") || !converted.open()) {
        warning(parent, title, "Could not save image to file " + fileName, "");
        return false;
    }
    converted.close();

    QString converter = findExe("magick");
    if (converter.isEmpty()) converter = findExe("convert");
    QProcess process;
    process.start(converter, {source.fileName(), converted.fileName()});
    // With -1 there is no time limit. False means the converter never ran to its end, for example
    // because it could not be started.
    if (!process.waitForFinished(-1)) {
        warning(parent, title, "ImageMagick conversion failed while saving to file " + fileName + ":",
                process.errorString());
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString details = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        warning(parent, title, "ImageMagick conversion failed while saving to file " + fileName + ":",
                details.isEmpty() ? QString() : "Details:\n" + details);
        return false;
    }
    // The reserved name exists from the start; an empty file means nothing was written.
    if (QFileInfo(converted.fileName()).size() <= 0) {
        warning(parent, title,
                "ImageMagick reported success, but the output file " + fileName + " was not created.",
                "");
        return false;
    }
    if (!replaceTarget(converted.fileName(), fileName)) {
        warning(parent, title, "Could not save image to file " + fileName, "");
        return false;
    }
    // This is turned off only after the rename has succeeded. On every earlier return, the
    // converted file is deleted along with its object.
    converted.setAutoRemove(false);
    return true;
}

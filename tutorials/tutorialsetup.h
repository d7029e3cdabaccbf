// Setting up a tutorial's folder without any window: the manifest that lists the
// tutorial's files, the downloads, the "../name" link files of the solutions and the
// address of a tutorial's web page. The dialogs around it are in tutorialsetupui.h.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class URLDownloader;

// One file of a tutorial: its number and its path inside the tutorial folder ("/"
// between folder names).
struct TutorialFile {
    int tutorial = 0;
    QString file;
};

struct TutorialManifest {
    // To download, in manifest order.
    QList<TutorialFile> files;
    // The first entry of the tutorial folder itself; opened after the download.
    QString firstInput;
    // Entries that would be written outside the tutorial folder; never downloaded.
    QStringList refused;
};

// One entry per line, trimmed; empty lines and "#" comments are skipped. Entries of a
// subfolder are taken only with `solution` and only when they begin with "solution".
TutorialManifest parseTutorialManifest(const QByteArray &text, int tutorial, bool solution);
// A manifest path that stays inside the tutorial folder: relative, without a ".."
// component or a backslash, and naming something below the folder after cleaning.
bool isSafeTutorialPath(const QString &file);

// The outermost folder that making `folder` would create; empty when it exists.
QString firstMissingFolder(const QString &folder);
// After a failed set-up: removes `folder` and its parents up to `createdRoot` while
// they are empty, and an empty "solution" subfolder when `solutionCreated` is set.
// Nothing that holds a file is removed.
void removeEmptyTutorialFolders(const QString &folder, const QString &createdRoot, bool solutionCreated);

// Empties `folder` (keeping it) when `purge` is set and creates its "solution" subfolder
// when `solution` is set; false only when that subfolder could not be made.
bool prepareTutorialFolder(const QString &folder, bool purge, bool solution);

// Called before each step: a text, and a value of a maximum (0 of 0: busy).
using TutorialProgress = std::function<void(const QString &text, int value, int maximum)>;

struct TutorialFilesResult {
    bool canceled = false;
    // Files that could not be stored, in download order.
    QStringList failed;
};

// Downloads each file into `folder`; afterwards a stored file of a subfolder whose
// first line is "../" + its own name is replaced by a copy of that file of the tutorial
// folder. Stops at once when the downloader was cancelled.
TutorialFilesResult downloadTutorialFiles(const QString &folder, const QList<TutorialFile> &items,
                                          URLDownloader &downloader, const QString &urlTemplate,
                                          const TutorialProgress &progress);

struct TutorialDownload {
    enum Outcome { Unpublished, ManifestFailed, Canceled, Done };
    Outcome outcome = Done;
    // ManifestFailed: the downloader's reason.
    QString error;
    // Done: refused manifest entries, then the files that failed to download.
    QStringList failed;
    // Done: the local path of the first input file, when it exists.
    QString firstInput;
};

// The manifest and then the listed files of tutorial `tutorial` of a collection.
TutorialDownload downloadTutorial(int collection, int tutorial, const QString &folder,
                                  bool solution, URLDownloader &downloader,
                                  const TutorialProgress &progress);

// The tutorial's own page when the collection has one for it, else the collections'
// home page.
QString tutorialPageUrl(int collection, int tutorial);

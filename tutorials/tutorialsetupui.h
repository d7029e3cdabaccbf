// The tutorial set-up as the user sees it: the checks and messages around the
// window-free download of tutorialsetup.h, with a progress dialog that can cancel.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TutorialRequest {
    int collection = 0;
    int tutorial = 1;
    QString folder;
    bool purge = false;
    bool solution = false;
    bool webPage = false;
    // The outermost folder the caller made for this set-up (firstMissingFolder); a
    // set-up that fails removes it again while it is empty.
    QString createdFolder;
};

// Sets the tutorial up in its (existing) folder with `window` as the parent of every
// dialog; `filesDone` runs when the file downloads have ended without a cancel. Returns
// the first input file to open, or an empty string.
QString runTutorialSetup(QWidget *window, const TutorialRequest &request,
                         const std::function<void()> &filesDone);

// Opens the tutorial's web page (or the home page) in the desktop's browser; without a
// browser a message shows the address. `parent` parents that message.
void openTutorialWebpage(QWidget *parent, int collection, int tutorial);

// Texts of the missing-files report.
QString missingFilesText(const QStringList &failed);
QString missingFilesInformative(int failedCount);

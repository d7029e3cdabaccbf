/*
 * Drives a tutorial set-up from the user's side. runTutorialSetup checks that the collection can
 * be downloaded, may open the tutorial page, and prepares the folder. It then runs the window-free
 * downloadTutorial under a DownloadProgress dialog whose cancel aborts the shared URLDownloader.
 * Afterwards it removes empty folders of its own when not everything was stored, turns the outcome
 * into a message or a silent return, runs the caller's callback and reports missing files with a
 * button to the repository's issue page. The two report texts come from public helpers that need
 * only the failed list or its count.
 */
#include "tutorials/tutorialsetupui.h"

#include "core/messages.h"
#include "core/openurl.h"
#include "tutorials/downloadprogress.h"
#include "tutorials/tutorialcollections.h"
#include "tutorials/tutorialsetup.h"
#include "tutorials/urldownloader.h"

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace {

const QString ERROR_TITLE = QStringLiteral("VARNOK-GUI Error");
const QString WARNING_TITLE = QStringLiteral("VARNOK-GUI Warning");
const QString FORUM_URL = QStringLiteral("https://forum.varnok.example/");
const QString DEVELOPERS_MAIL = QStringLiteral("developers@varnok.example");
const QString MAINTAINER_MAIL = QStringLiteral("tutorials@varnok.example");
// A report of more files would not fit on the screen.
const int MAX_LISTED = 40;

// Plural ending for "file": "s" only for 2 or more, so 0 and 1 both read "file".
QString suffixFor(int count)
{
    return count > 1 ? QStringLiteral("s") : QString();
}

// Modal warning built from the two public report texts; after exec returns, only a click on the
// extra Report Issue button opens the issues address, and openUrlOrWarn deals with a desktop that
// cannot open it.
void reportMissingFiles(QWidget *window, const QStringList &failed, const QString &issuesUrl)
{
    QMessageBox box(window);
    box.setWindowTitle(WARNING_TITLE);
    box.setText(missingFilesText(failed));
    box.setInformativeText(missingFilesInformative(int(failed.size())));
    setDialogIcons(box, ":/icons/warning.svg");
    QPushButton *report = box.addButton("&Report Issue...", QMessageBox::ActionRole);
    report->setIcon(QIcon(":/icons/help-browser.svg"));
    box.exec();
    if (box.clickedButton() == report) openUrlOrWarn(window, QUrl(issuesUrl));
}

} // namespace

// Each of the first MAX_LISTED names is HTML-escaped and put in a code element on its own line,
// then the rest is counted. With 45 failures, 40 names are listed followed by "... and 5 more";
// the plural ending follows the full count of 45.
QString missingFilesText(const QStringList &failed)
{
    QString list;
    for (const QString &file : failed.mid(0, MAX_LISTED))
        list += QString("<br><code>%1</code>").arg(file.toHtmlEscaped());
    if (failed.size() > MAX_LISTED)
        list += QString("<br>... and %1 more").arg(failed.size() - MAX_LISTED);
    return QString("<p>The following tutorial file%1 could not be downloaded:%2</p>")
        .arg(suffixFor(int(failed.size())), list);
}

QString missingFilesInformative(int failedCount)
{
    return QString("<p>Please report the missing file%1 by opening an issue in the file "
                   "repository of the tutorial or by e-mail to the tutorial maintainer at "
                   "<a href=\"mailto:%2\">%2</a>.</p>")
        .arg(suffixFor(failedCount), MAINTAINER_MAIL);
}

// An empty address from tutorialPageUrl opens nothing and shows no message.
void openTutorialWebpage(QWidget *parent, int collection, int tutorial)
{
    const QString address = tutorialPageUrl(collection, tutorial);
    if (!address.isEmpty()) openUrlOrWarn(parent, QUrl(address));
}

QString runTutorialSetup(QWidget *window, const TutorialRequest &request,
                         const std::function<void()> &filesDone)
{
    const TutorialCollection &c = tutorialCollection(request.collection);
    const int n = request.tutorial;
    // Checked before the web page, the folder work and any network use; an empty file URL template
    // marks a collection that cannot be downloaded.
    if (c.fileUrlTemplate.isEmpty()) {
        critical(window, ERROR_TITLE, "Tutorial files are not available:",
                 QString("The \"%1\" tutorial collection is not yet published for download.").arg(c.title));
        return {};
    }
    if (request.webPage) openTutorialWebpage(window, request.collection, n);
    // Recorded before prepareTutorialFolder may create the subfolder, so that only a "solution"
    // folder made by this set-up is later removed when empty.
    const bool solutionCreated =
        request.solution && !QFileInfo::exists(request.folder + QStringLiteral("/solution"));
    // A missing solution subfolder is only warned about; the download still runs.
    if (!prepareTutorialFolder(request.folder, request.purge, request.solution))
        warning(window, WARNING_TITLE,
                "Could not create the \"solution\" subdirectory for the tutorial files.");

    URLDownloader downloader(window);
    DownloadProgress progress(QString("Downloading %1 Tutorial %2").arg(c.title).arg(n),
                              QPixmap(c.logoFor(n)), window);
    // Rejecting the progress dialog aborts the running request and marks the downloader cancelled,
    // so the later steps of downloadTutorial stop as well.
    QObject::connect(&progress, &QDialog::rejected, &progress, [&downloader] { downloader.abort(); });
    // Adapts TutorialProgress to the dialog: a maximum of 0 switches it to an indeterminate busy
    // state.
    const auto show = [&progress](const QString &text, int value, int maximum) {
        if (maximum == 0)
            progress.setBusy(text);
        else
            progress.setProgress(text, value, maximum);
    };

    const TutorialDownload result =
        downloadTutorial(request.collection, n, request.folder, request.solution, downloader, show);
    // The progress dialog is closed whatever the outcome, before any clean-up or message.
    progress.accept();
    // A set-up that stored nothing leaves no empty folders of its own behind.
    if (result.outcome != TutorialDownload::Done || !result.failed.isEmpty())
        removeEmptyTutorialFolders(request.folder, request.createdFolder, solutionCreated);
    switch (result.outcome) {
    case TutorialDownload::Unpublished:
    case TutorialDownload::Canceled:
        return {};
    case TutorialDownload::ManifestFailed:
        critical(window, ERROR_TITLE,
                 QString("<p>Download of the tutorial files over the network is currently failing. "
                         "Please try again in a while.</p><p>If the problem persists, please report "
                         "it in the VARNOK user forum at <a href=\"%1\">%1</a> or by e-mail to the "
                         "developers at <a href=\"mailto:%2\">%2</a>.</p>")
                     .arg(FORUM_URL, DEVELOPERS_MAIL),
                 result.error.toHtmlEscaped());
        return {};
    case TutorialDownload::Done:
        break;
    }
    // Reached only for Done, which includes a partial download; the missing-files report comes
    // after the callback.
    if (filesDone) filesDone();
    if (!result.failed.isEmpty()) reportMissingFiles(window, result.failed, c.repoUrl + "/issues");
    // Empty when the first input file was not stored.
    return result.firstInput;
}

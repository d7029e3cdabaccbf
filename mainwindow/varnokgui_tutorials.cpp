// The main window's tutorial members: each hands over to tutorials/.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/openurl.h"
#include "tutorials/tutorialcollections.h"
#include "tutorials/tutorialmenu.h"
#include "tutorials/tutorialsetupui.h"
#include "tutorials/tutorialwizard.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QUrl>

void VarnokGui::createTutorialMenu()
{
    // The callback gets the collection and tutorial indices of the chosen menu entry and hands
    // them to startTutorial, so the menu needs no other link back to this window.
    tutorialsMenu = buildTutorialsMenu(this, [this](int collection, int tutorial) {
        startTutorial(collection, tutorial);
    });
    mainMenuBar->addMenu(tutorialsMenu);
}

void VarnokGui::startTutorial(int collection, int tutno)
{
    TutorialWizard::start(tutorialWizard, collection, tutno, this, currentDir, font());
}

void VarnokGui::getDirectory()
{
    // Does nothing while tutorialWizard is null, for example before any tutorial has been started.
    if (tutorialWizard) tutorialWizard->chooseDirectory(this);
}

void VarnokGui::tutorialWeb()
{
    openUrlOrWarn(this, QUrl(tutorialCollection(0).homeUrl));
}

void VarnokGui::setupTutorial(int collection, int tutorial, const QString &folder, bool purge,
                              bool solution, bool webPage, const QString &createdFolder)
{
    // runTutorialSetup gets the folder choices and a callback that ends the run display: the
    // progress bar is set to full and hidden, the directory label comes back and the status reads
    // ready. The repaint draws the label at once rather than on a later pass of the event loop. A
    // non-empty returned path is opened in the editor; an empty one opens nothing.
    const QString first = runTutorialSetup(
        this, {collection, tutorial, folder, purge, solution, webPage, createdFolder}, [this] {
            runProgress->setValue(1000);
            runProgress->hide();
            dirLabel->show();
            statusLabel->setText(Cfg::STATUS_READY);
            statusLabel->repaint();
        });
    if (!first.isEmpty()) openFile(first);
}

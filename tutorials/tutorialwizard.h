// The two-page tutorial wizard: an introduction of the tutorial, then the folder that
// is to receive its files and three options. Finishing creates the folder and hands
// over to the main window's tutorial set-up.
#pragma once

#include <QString>
#include <QWizard>

#include <functional>

class QFont;
class QWizardPage;
class VarnokGui;

class TutorialWizard : public QWizard
{
    Q_OBJECT

public:
    TutorialWizard(int collection, int tutorial, VarnokGui *mainWindow, QWidget *parent = nullptr);

    void accept() override;

    // Replaces the wizard held in `held` by a new, shown one for the tutorial. Nothing
    // happens for a tutorial that cannot be started, or while the held wizard is
    // setting its tutorial up (that set-up is still running inside its accept()).
    // `currentDir` is the main window's current folder; it becomes the proposed folder.
    static void start(TutorialWizard *&held, int collection, int tutorial, VarnokGui *mainWindow,
                      QString &currentDir, const QFont &font);
    // The folder chooser behind "&Choose"; `dialogParent` may be null.
    void chooseDirectory(QWidget *dialogParent);
    bool settingUp() const { return busy; }

private:
    int collectionIndex;
    int tutorialNumber;
    VarnokGui *mainWindow;
    bool busy = false;
};

QWizardPage *tutorialIntroPage(int collection, int tutorial, const QString &introText);
// The folder page; the proposal is computed in `currentDir`. `choose` runs on "&Choose".
QWizardPage *tutorialDirectoryPage(int collection, int tutorial, QString &currentDir,
                                   const std::function<void()> &choose);
// A sibling of the tutorial folder the user is in, else a folder inside the current
// one; the desktop stands for the home folder and for system folders.
QString proposeTutorialFolder(const QString &currentDir, const QString &dirPrefix, int tutorial,
                              const QString &home, const QString &desktop);

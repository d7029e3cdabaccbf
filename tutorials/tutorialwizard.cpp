#include "tutorials/tutorialwizard.h"

#include <QIcon>

TutorialWizard::TutorialWizard(int collection, int tutorial, VarnokGui *mainWindow, QWidget *parent)
    : QWizard(parent), collectionIndex(collection), tutorialNumber(tutorial), mainWindow(mainWindow)
{
    setWindowIcon(QIcon(":/icons/tutorial-logo.png"));
}

void TutorialWizard::accept()
{
    QWizard::accept();
}

// Tutorial wizard. Stand-in until the tutorials arrive: an empty wizard that only
// closes when finished.
#pragma once

#include <QWizard>

class VarnokGui;

class TutorialWizard : public QWizard
{
    Q_OBJECT

public:
    TutorialWizard(int collection, int tutorial, VarnokGui *mainWindow, QWidget *parent = nullptr);

    void accept() override;

private:
    int collectionIndex;
    int tutorialNumber;
    VarnokGui *mainWindow;
};

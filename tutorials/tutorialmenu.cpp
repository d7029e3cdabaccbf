/*
 * Builds the menu from the collection table: one submenu per collection, titled with its number
 * and, when unreleased, its status, holding one action per description. A triggered action passes
 * its collection index and tutorial number to the caller's callback.
 */
#include "tutorials/tutorialmenu.h"

#include "tutorials/tutorialcollections.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

QString tutorialEntryText(int tutorial, const QString &title)
{
    if (tutorial < 10) return QString("Tutorial  &%1: %2").arg(QString::number(tutorial), title);
    return QString("Tutorial %1&%2: %3")
        .arg(QString::number(tutorial / 10), QString::number(tutorial % 10), title);
}

QString tutorialCollectionMenuText(int index)
{
    const TutorialCollection &c = tutorialCollection(index);
    QString text = QString("&%1: %2").arg(QString::number(index + 1), c.title);
    if (!c.released) text += " (" + c.status + ")";
    return text;
}

QMenu *buildTutorialsMenu(QWidget *owner, const std::function<void(int, int)> &start)
{
    auto *menu = new QMenu("&Tutorials", owner);
    const QList<TutorialCollection> &table = tutorialCollections();
    for (int k = 0; k < table.size(); ++k) {
        const TutorialCollection &c = table.at(k);
        QMenu *sub = menu->addMenu(QIcon(":/icons/tutorial-logo.png"), tutorialCollectionMenuText(k));
        // An empty collection, such as Granular, still gets its submenu, but greyed out.
        if (c.descriptions.isEmpty()) {
            sub->menuAction()->setEnabled(false);
            continue;
        }
        for (int i = 0; i < c.descriptions.size(); ++i) {
            const int n = i + 1;
            const QString logo = c.logoFor(n);
            auto *action = new QAction(tutorialEntryText(n, c.titles.value(i)), owner);
            if (!logo.isEmpty()) action->setIcon(QIcon(logo));
            // Entries past count stay visible but disabled; with the built table count equals the
            // description count, so every listed entry is enabled.
            action->setEnabled(i < c.count);
            QObject::connect(action, &QAction::triggered, owner, [start, k, n] { start(k, n); });
            sub->addAction(action);
        }
    }
    return menu;
}

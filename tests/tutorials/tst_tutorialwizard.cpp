// The collection table, the Tutorials menu and the wizard, without any download.
#include "tutorials/tutorialwizard.h"

#include "core/constants.h"
#include "testsupport.h"
#include "tutorials/tutorialcollections.h"
#include "tutorials/tutorialmenu.h"
#include "tutorials/tutorialsetup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class TestTutorialWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Read when the table is first built, so set before anything asks for it.
        qputenv(TUTORIAL_FILES_ENV, "https://127.0.0.1:1/");
        qputenv(TUTORIAL_REPOS_ENV, "https://127.0.0.1:2");
        qputenv(TUTORIAL_WEB_ENV, "https://127.0.0.1:3");
    }
    void init() { vgtest::clearSettings(); }

    void table()
    {
        const QList<TutorialCollection> &all = tutorialCollections();
        QCOMPARE(all.size(), 3);
        for (int index : {-1, 3, 1000})
            QCOMPARE(tutorialCollection(index).id, QString("softmatter"));

        const TutorialCollection &soft = all.at(0);
        QCOMPARE(soft.count, 8);
        QCOMPARE(soft.titles.size(), 8);
        QCOMPARE(soft.slugs.size(), 8);
        QCOMPARE(soft.descriptions.first(),
                 QString("<p>In tutorial 1 you will learn about VARNOK input files, their syntax and structure, how "
                         "to create and set up models and their interactions, how to run a minimization and a "
                         "molecular dynamics trajectory, how to plot thermodynamic data and how to create "
                         "visualizations of your system.</p>"));
        QCOMPARE(soft.fileUrlTemplate,
                 QString("https://127.0.0.1:1/varnoktutorials/varnoktutorials-article/main/files/tutorial%1/%2"));
        QCOMPARE(soft.repoUrl, QString("https://127.0.0.1:2/varnoktutorials/varnoktutorials-article"));

        const TutorialCollection &matsci = all.at(1);
        QCOMPARE(matsci.count, 18);
        QCOMPARE(matsci.titles.size(), 18);
        QVERIFY(matsci.slugs.isEmpty());
        QVERIFY(matsci.webPageTemplate.isEmpty());
        QCOMPARE(matsci.titles.at(5), QString("Nanowires: surfaces, solutes, and~failure"));

        const TutorialCollection &granular = all.at(2);
        QCOMPARE(granular.count, 0);
        QVERIFY(granular.titles.isEmpty() && granular.slugs.isEmpty() && granular.descriptions.isEmpty());
        QVERIFY(granular.fileUrlTemplate.isEmpty());

        // Each description is one paragraph about its own tutorial, with its picture.
        for (const TutorialCollection &c : all) {
            for (int n = 1; n <= c.descriptions.size(); ++n) {
                const QString &d = c.descriptions.at(n - 1);
                QVERIFY2(d.startsWith("<p>In tutorial " + QString::number(n) + " ") && d.endsWith("</p>"),
                         qPrintable(d));
                QVERIFY2(QFile::exists(c.logoFor(n)), qPrintable(c.logoFor(n)));
            }
        }
        QCOMPARE(all.at(0).logoFor(3), QString(":/icons/tutorial3-logo.png"));
        QCOMPARE(all.at(1).logoFor(12), QString(":/icons/matsci12-logo.png"));
        for (int n : {1, 7, 40})
            QCOMPARE(all.at(2).logoFor(n), QString(":/icons/tutorial-logo.png"));
    }

    void pages_data()
    {
        QTest::addColumn<int>("collection");
        QTest::addColumn<int>("tutorial");
        QTest::addColumn<QString>("url");
        QTest::newRow("own page") << 0 << 3 << "https://127.0.0.1:3/sphinx/build/html/tutorial3/polymer-in-water.html";
        QTest::newRow("past the slugs") << 0 << 9 << "https://127.0.0.1:3/";
        QTest::newRow("number 0") << 0 << 0 << "https://127.0.0.1:3/";
        QTest::newRow("no page template") << 1 << 4 << "https://127.0.0.1:3/";
    }
    void pages()
    {
        QFETCH(int, collection);
        QFETCH(int, tutorial);
        QFETCH(QString, url);
        QCOMPARE(tutorialPageUrl(collection, tutorial), url);
    }

    void menu()
    {
        QWidget owner;
        QList<QPair<int, int>> started;
        QMenu *menu = buildTutorialsMenu(&owner, [&started](int c, int n) { started.append({c, n}); });
        QCOMPARE(menu->title(), QString("&Tutorials"));
        QCOMPARE(menu->parent(), &owner);
        const QList<QAction *> subs = menu->actions();
        QStringList titles;
        for (QAction *a : subs)
            titles << a->text();
        QCOMPARE(titles, (QStringList{"&1: Soft Matter", "&2: Materials Science (beta)", "&3: Granular / DEM (planned)"}));
        QVERIFY(subs.at(0)->isEnabled() && subs.at(1)->isEnabled());
        QVERIFY(!subs.at(2)->isEnabled());
        QVERIFY(subs.at(2)->menu()->actions().isEmpty());

        const QList<QAction *> soft = subs.at(0)->menu()->actions();
        const QList<QAction *> matsci = subs.at(1)->menu()->actions();
        QCOMPARE(soft.size(), 8);
        QCOMPARE(matsci.size(), 18);
        QCOMPARE(soft.at(0)->text(), QString("Tutorial  &1: Lennard-Jones fluid"));
        QCOMPARE(matsci.at(8)->text(), QString("Tutorial  &9: Elastic constants of crystalline silicon"));
        QCOMPARE(matsci.at(9)->text(), QString("Tutorial 1&0: Generalized stacking fault energy"));
        QCOMPARE(matsci.at(11)->text(), QString("Tutorial 1&2: Thermal conductivity by reverse NEMD"));
        for (QAction *a : soft + matsci) {
            QVERIFY(a->isEnabled());
            QVERIFY(a->shortcut().isEmpty());
            QVERIFY(!a->icon().isNull());
        }
        matsci.at(11)->trigger();
        soft.at(0)->trigger();
        QCOMPARE(started, (QList<QPair<int, int>>{{1, 12}, {0, 1}}));
        QCOMPARE(tutorialEntryText(3, QString()), QString("Tutorial  &3: "));
    }

    void proposals_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sibling") << "/F/tutorial3" << "tutorial" << "/F/tutorial5";
        QTest::newRow("inside solution") << "/F/tutorial3/solution" << "tutorial" << "/F/tutorial3/solution/tutorial5";
        QTest::newRow("not a number") << "/F/tutorials" << "tutorial" << "/F/tutorials/tutorial5";
        QTest::newRow("prefix alone") << "/F/tutorial" << "tutorial" << "/F/tutorial/tutorial5";
        QTest::newRow("too large") << "/F/tutorial99999999999" << "tutorial" << "/F/tutorial99999999999/tutorial5";
        QTest::newRow("other collection") << "/F/matsci-tutorial2" << "matsci-tutorial" << "/F/matsci-tutorial5";
        QTest::newRow("home") << "/home/u" << "tutorial" << "/home/u/Desktop/tutorial5";
        QTest::newRow("home with slash") << "/home/u/" << "tutorial" << "/home/u/Desktop/tutorial5";
        QTest::newRow("appdata lower case") << "/x/appdata/y" << "tutorial" << "/home/u/Desktop/tutorial5";
        QTest::newRow("program files") << "/x/PROGRAM FILES" << "tutorial" << "/home/u/Desktop/tutorial5";
        QTest::newRow("system32") << "/x/system32/z" << "tutorial" << "/home/u/Desktop/tutorial5";
    }
    void proposals()
    {
        QFETCH(QString, current);
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        QCOMPARE(proposeTutorialFolder(current, prefix, 5, "/home/u", "/home/u/Desktop"), expected);
    }

    void wizardPages()
    {
        QSettings settings;
        settings.setValue(Keys::GROUP_TUTORIAL + "/" + Keys::SOLUTION, true);
        settings.setValue(Keys::GROUP_TUTORIAL + "/" + Keys::WEBPAGE, false);
        settings.sync();

        TutorialWizard *held = nullptr;
        QString current = "/F/tutorial3";
        TutorialWizard::start(held, 0, 5, nullptr, current, QFont());
        QVERIFY(held);
        QPointer<TutorialWizard> first = held;
        QCOMPARE(current, QString("/F/tutorial5"));
        QCOMPARE(held->windowTitle(), QString("Soft Matter Tutorial 5 Setup Wizard"));
        QCOMPARE(held->pageIds().size(), 2);
        QCOMPARE(held->page(held->pageIds().at(0))->title(), QString("Getting Started With Soft Matter Tutorial 5"));
        QCOMPARE(held->page(held->pageIds().at(1))->title(), QString("Select Directory for Soft Matter Tutorial 5"));
        QVERIFY(held->isVisible() && !held->isModal());
        QCOMPARE(held->findChild<QLineEdit *>("t_directory")->text(), QString("/F/tutorial5"));
        QVERIFY(!held->findChild<QCheckBox *>("t_dirpurge")->isChecked());
        QVERIFY(held->findChild<QCheckBox *>("t_getsolution")->isChecked());
        QVERIFY(!held->findChild<QCheckBox *>("t_webopen")->isChecked());

        // A collection without pages has no web-page option; the old wizard is gone.
        TutorialWizard::start(held, 1, 2, nullptr, current, QFont());
        QVERIFY(!first);
        QVERIFY(held->findChild<QLineEdit *>("t_directory"));
        QVERIFY(!held->findChild<QCheckBox *>("t_webopen"));
        QCOMPARE(current, QString("/F/tutorial5/matsci-tutorial2"));

        // Tutorials that cannot be started change nothing.
        TutorialWizard *kept = held;
        for (auto [c, n] : {QPair<int, int>{0, 0}, {0, 9}, {2, 1}}) {
            TutorialWizard::start(held, c, n, nullptr, current, QFont());
            QCOMPARE(held, kept);
        }
        delete held;
    }

    void finishCreatesTrimmedFolder()
    {
        QTemporaryDir dir;
        TutorialWizard *held = nullptr;
        QString current = dir.path();
        TutorialWizard::start(held, 0, 2, nullptr, current, QFont());
        const QString folder = dir.filePath("a/b/tutorial2");
        held->findChild<QLineEdit *>("t_directory")->setText("  " + folder + "\t");
        held->accept();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(held->result(), int(QDialog::Accepted));
        QVERIFY(!held->isVisible());
        delete held;
    }

    void finishWithUnusableFolder()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TutorialWizard *held = nullptr;
        QString current = dir.path();
        TutorialWizard::start(held, 0, 4, nullptr, current, QFont());
        held->next();
        const QString folder = dir.filePath("blocker/tutorial4");
        held->findChild<QLineEdit *>("t_directory")->setText(folder);
        vgtest::AutoAnswer answer;
        held->accept();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen.first().title, QString("VARNOK-GUI Warning"));
        QCOMPARE(answer.seen.first().text, QString("Cannot create tutorial 4 working directory '%1'.").arg(folder));
        QCOMPARE(answer.seen.first().informative, QString("<p>Going back to directory selection.</p>"));
        QVERIFY(held->isVisible());
        QCOMPARE(held->currentId(), held->pageIds().at(1));
        delete held;
    }
};

VG_TEST_MAIN(TestTutorialWizard)
#include "tst_tutorialwizard.moc"

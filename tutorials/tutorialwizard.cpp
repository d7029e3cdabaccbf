/*
 * Builds and runs the two-page tutorial wizard. start validates the tutorial number, replaces the
 * held wizard unless it is still setting up, and adds the intro page and the directory page. The
 * directory page proposes a folder through proposeTutorialFolder and writes that proposal back
 * into the caller's currentDir. Its widgets are found again by object name, which is how
 * chooseDirectory and accept read the page without keeping pointers. accept creates the folder,
 * notes the outermost folder it had to make, and passes everything to the main window's
 * setupTutorial, while the busy flag keeps start from replacing the wizard during either modal
 * step.
 */
#include "tutorials/tutorialwizard.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "mainwindow/varnokgui.h"
#include "tutorials/tutorialcollections.h"
#include "tutorials/tutorialsetup.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {

// Object names shared by the page builder and the findChild look-ups in chooseDirectory and
// accept; both sides must use the same strings.
const QString DIRECTORY = QStringLiteral("t_directory");
const QString PURGE = QStringLiteral("t_dirpurge");
const QString SOLUTION = QStringLiteral("t_getsolution");
const QString WEBOPEN = QStringLiteral("t_webopen");

// Adds a left-aligned check box named `name` so that accept can find it again with findChild.
QCheckBox *addOption(QVBoxLayout *layout, const QString &text, const QString &name, bool checked)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(checked);
    layout->addWidget(box, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return box;
}

// Marks the wizard as in use while one of its modal steps runs.
struct BusyGuard {
    bool &flag;
    // Set on construction and cleared on every exit from the enclosing scope, early returns
    // included.
    explicit BusyGuard(bool &f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
};

} // namespace

// Example with prefix "tut" and tutorial 3: from "/x/tut12" the numeric rest "12" marks a tutorial
// folder, so it is cut to "/x" and "/x/tut3" is proposed beside it; from "/x/tutorial" the rest
// "orial" is no number, so "/x/tutorial/tut3" results.
QString proposeTutorialFolder(const QString &currentDir, const QString &dirPrefix, int tutorial,
                              const QString &home, const QString &desktop)
{
    QString dir = currentDir;
    bool sibling = false;
    const qsizetype at = dir.lastIndexOf("/" + dirPrefix);
    if (at >= 0) {
        const QString rest = dir.mid(at + 1 + dirPrefix.size());
        bool number = false;
        // toInt also accepts a leading sign, so a rest such as "-1" counts as a tutorial number
        // too.
        rest.toInt(&number);
        if (!rest.isEmpty() && number) {
            dir.truncate(at);
            sibling = true;
        }
    }
    // The home folder and any path holding one of these system folder names, in any case, are
    // replaced by the desktop; the parent of a recognised tutorial folder is kept even when it
    // matches.
    if (!sibling && (QDir::cleanPath(dir) == QDir::cleanPath(home)
                     || dir.contains(QLatin1String("AppData"), Qt::CaseInsensitive)
                     || dir.contains(QLatin1String("System32"), Qt::CaseInsensitive)
                     || dir.contains(QLatin1String("Program Files"), Qt::CaseInsensitive)))
        dir = desktop;
    return dir + "/" + dirPrefix + QString::number(tutorial);
}

// The repository line appears only when the collection has one; introText is appended as HTML
// without escaping.
QWizardPage *tutorialIntroPage(int collection, int tutorial, const QString &introText)
{
    const TutorialCollection &c = tutorialCollection(collection);
    auto *page = new QWizardPage;
    page->setTitle(QString("Getting Started With %1 Tutorial %2").arg(c.title, QString::number(tutorial)));
    page->setPixmap(QWizard::WatermarkPixmap, QPixmap(c.logoFor(tutorial)));

    QString text = QString("<p>This dialog will help you to select and populate a folder with "
                           "materials required to work through tutorial %1 from the VARNOK %2 "
                           "tutorials by %3.</p>")
                       .arg(tutorial)
                       .arg(c.title, c.authors);
    if (!c.repoUrl.isEmpty())
        text += QString("<p>The materials for this tutorial are downloaded from:<br><b><a "
                        "href=\"%1\">%1</a></b></p>")
                    .arg(c.repoUrl);
    text += introText;

    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    layout->addWidget(label);
    return page;
}

// Option defaults come from the tutorial settings group; the web-page option exists only for
// collections with a page template, which is why accept treats a missing WEBOPEN box as unchecked.
QWizardPage *tutorialDirectoryPage(int collection, int tutorial, QString &currentDir,
                                   const std::function<void()> &choose)
{
    const TutorialCollection &c = tutorialCollection(collection);
    QSettings settings;
    settings.beginGroup(Keys::GROUP_TUTORIAL);

    auto *page = new QWizardPage;
    page->setTitle(QString("Select Directory for %1 Tutorial %2").arg(c.title, QString::number(tutorial)));
    page->setPixmap(QWizard::WatermarkPixmap, QPixmap(c.logoFor(tutorial)));
    auto *layout = new QVBoxLayout(page);

    auto *intro = new QLabel(
        QString("<p>Select a directory to store the files for tutorial %1.  The directory will be "
                "created if necessary and VARNOK-GUI will download the files required for the "
                "tutorial.  If selected, an existing directory may be cleared from old files.</p>\n"
                "<p>Available files of the tutorial solution may be downloaded to a sub-folder "
                "called \"solution\", if requested.</p>\n")
            .arg(tutorial));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Overwrites the caller's currentDir with the proposal, so the caller sees the proposed folder
    // after the page is built.
    currentDir = proposeTutorialFolder(currentDir, c.dirPrefix, tutorial, QDir::homePath(),
                                       QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    auto *row = new QHBoxLayout;
    auto *directory = new QLineEdit(currentDir);
    directory->setObjectName(DIRECTORY);
    row->addWidget(directory);
    auto *chooser = new QPushButton("&Choose");
    // Without a callback the button is still shown but does nothing.
    if (choose) QObject::connect(chooser, &QPushButton::released, page, choose);
    row->addWidget(chooser);
    layout->addLayout(row);

    addOption(layout, "&Remove existing files from directory", PURGE, false);
    addOption(layout, "&Download solutions", SOLUTION, readSetting(settings, Decl::SOLUTION));
    if (!c.webPageTemplate.isEmpty())
        addOption(layout, "&Open tutorial webpage in web browser", WEBOPEN,
                  readSetting(settings, Decl::WEBPAGE));

    auto *finish = new QLabel("<hr width=\"33%\">\n<p align=\"center\">Click on the \"Finish\" button "
                              "to complete the setup and start the download.</p>");
    finish->setWordWrap(false);
    layout->addWidget(finish);
    settings.endGroup();
    return page;
}

TutorialWizard::TutorialWizard(int collection, int tutorial, VarnokGui *window, QWidget *parent)
    : QWizard(parent), collectionIndex(collection), tutorialNumber(tutorial), mainWindow(window)
{
    setWindowIcon(QIcon(":/icons/tutorial-logo.png"));
}

void TutorialWizard::start(TutorialWizard *&held, int collection, int tutorial, VarnokGui *mainWindow,
                           QString &currentDir, const QFont &font)
{
    const TutorialCollection &c = tutorialCollection(collection);
    // Tutorial numbers are 1-based and must have a description and lie within the collection's
    // count.
    if (tutorial < 1 || tutorial > c.descriptions.size() || tutorial > c.count) return;
    // The shared Tutorials menu stays usable in other windows during a set-up; the
    // running wizard must outlive its accept().
    if (held && held->settingUp()) return;
    // Any previous, idle wizard is destroyed; `held` then owns the new one.
    delete held;
    held = new TutorialWizard(collection, tutorial, mainWindow);
    TutorialWizard *wizard = held;

    const QString introText =
        c.descriptions.at(tutorial - 1)
        + "<hr width=\"33%\">\n<p align=\"center\">Click on the \"Next\" button to select a folder.</p>";
    wizard->setFont(font);
    wizard->addPage(tutorialIntroPage(collection, tutorial, introText));
    // The folder chooser is parented to the main window when there is one, else to the wizard.
    QWidget *dialogParent = mainWindow ? static_cast<QWidget *>(mainWindow) : wizard;
    wizard->addPage(tutorialDirectoryPage(collection, tutorial, currentDir,
                                          [wizard, dialogParent] { wizard->chooseDirectory(dialogParent); }));
    wizard->setWindowTitle(QString("%1 Tutorial %2 Setup Wizard").arg(c.title, QString::number(tutorial)));
    wizard->setWizardStyle(QWizard::ModernStyle);
    wizard->show();
}

void TutorialWizard::chooseDirectory(QWidget *dialogParent)
{
    auto *directory = findChild<QLineEdit *>(DIRECTORY);
    if (!directory) return;
    const BusyGuard guard(busy);
    QFileDialog dialog(dialogParent, "Choose Directory for Tutorial Files", directory->text());
    dialog.setFileMode(QFileDialog::Directory);
    // With ShowDirsOnly off, files stay visible in the chooser while only a directory can be
    // chosen.
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.exec();
    // The text is replaced even after a cancel, with the directory the dialog was showing last.
    directory->setText(dialog.directory().absolutePath());
}

void TutorialWizard::accept()
{
    // busy stays set through setupTutorial, which runs the whole download inside this call, so
    // start refuses to replace this wizard meanwhile.
    const BusyGuard guard(busy);

    auto *directory = findChild<QLineEdit *>(DIRECTORY);
    auto *purge = findChild<QCheckBox *>(PURGE);
    auto *solution = findChild<QCheckBox *>(SOLUTION);
    auto *webOpen = findChild<QCheckBox *>(WEBOPEN);
    const bool webPage = webOpen && webOpen->isChecked();
    // Without the directory page there is nothing to set up; the wizard just closes.
    if (!directory) {
        QWizard::accept();
        return;
    }
    const QString folder = directory->text().trimmed();
    // Taken before mkpath, because once the folder exists the answer would be empty.
    const QString created = folder.isEmpty() ? QString() : firstMissingFolder(folder);
    // On failure QWizard::accept is not called, so the wizard stays open on the directory page.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        warning(this, "VARNOK-GUI Warning",
                QString("Cannot create tutorial %1 working directory '%2'.")
                    .arg(QString::number(tutorialNumber), folder),
                "Going back to directory selection.");
        return;
    }
    const bool purgeFirst = purge && purge->isChecked();
    const bool withSolution = solution && solution->isChecked();
    // The wizard closes before the set-up starts; the check box states were read first.
    QWizard::accept();
    if (mainWindow)
        mainWindow->setupTutorial(collectionIndex, tutorialNumber, QFileInfo(folder).absoluteFilePath(),
                                  purgeFirst, withSolution, webPage, created);
}

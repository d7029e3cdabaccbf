// The built-in table of tutorial collections: titles, descriptions and the address
// templates of their files and web pages.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TutorialCollection {
    QString id;
    QString title;
    // Stem of a tutorial's default folder name; the tutorial number is appended.
    QString dirPrefix;
    QString authors;
    // %1 the tutorial number, %2 the file's path inside the tutorial folder; empty when
    // the collection cannot be downloaded.
    QString fileUrlTemplate;
    QString repoUrl;
    // %1 the tutorial number, %2 its slug; empty when tutorials have no pages.
    QString webPageTemplate;
    QString homeUrl;
    // Resource path of a tutorial's picture; %1 is the tutorial number.
    QString logoTemplate;
    QStringList titles;
    QStringList slugs;
    // One HTML paragraph per tutorial.
    QStringList descriptions;
    bool released = true;
    QString status;
    // Tutorials that can be started and downloaded.
    int count = 0;

    QString logoFor(int tutorial) const;
};

// The whole table, in menu order.
const QList<TutorialCollection> &tutorialCollections();
// The collection at `index`; an index outside the table gives the first collection.
const TutorialCollection &tutorialCollection(int index);

// Base addresses ("https://host[:port]") of the three tutorial hosts. Each can be
// replaced by the environment variable of the same role (read once, when the table is
// first built), so that tests can point the program at a local server.
inline constexpr const char *TUTORIAL_FILES_ENV = "VARNOK_GUI_TUTORIAL_FILES";
inline constexpr const char *TUTORIAL_REPOS_ENV = "VARNOK_GUI_TUTORIAL_REPOS";
inline constexpr const char *TUTORIAL_WEB_ENV = "VARNOK_GUI_TUTORIAL_WEB";

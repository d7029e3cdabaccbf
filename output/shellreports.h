// What to do with the files the shell reported through the open, edit and plot
// commands: worked out without a window, carried out by the command window.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct ReportPlan {
    // Done while walking the reports, in order.
    struct Step {
        enum Kind { Message, View };
        Kind kind;
        QString text; // Message: the line to show; View: the absolute path
    };
    QList<Step> steps;
    QStringList images; // one slide show
    QStringList edits;  // the editor takes the first
    QStringList plots;  // one by one until the user cancels
};

// Reports are "<verb>_<path>"; relative paths are taken against `cwd`. `isPicture`
// tells the image and movie files, which open together in one slide show.
ReportPlan planReports(const QStringList &reports, const QString &cwd,
                       const std::function<bool(const QString &)> &isPicture);

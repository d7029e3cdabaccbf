// Test helpers that need QtGui but no widgets.
#pragma once

#include "testsupport_core.h"

#include <QList>
#include <QObject>
#include <QUrl>

namespace vgtest {

// Records the addresses the program hands to the desktop browser (http and https).
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> urls;
public Q_SLOTS:
    void openUrl(const QUrl &url) { urls.append(url); }
};

} // namespace vgtest

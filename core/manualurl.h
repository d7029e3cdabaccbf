// Addresses of the engine's online manual.
#pragma once

#include <QString>
#include <QUrl>

// The manual's folder for the engine's "git_branch": "/stable/" for the stable and
// maintenance branches, "/" for a release, "/latest/" for anything else.
QString manualBranchPath(const QString &branch);
// The address of `page` ("" for the start page) in the manual folder `branchPath`.
QUrl manualUrl(const QString &branchPath, const QString &page = QString());

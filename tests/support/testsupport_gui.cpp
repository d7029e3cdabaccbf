/*
 * Routes http and https addresses to openUrl while the recorder lives, so no browser opens;
 * destruction unsets both handlers.
 */
#include "testsupport_gui.h"

#include <QDesktopServices>

namespace vgtest {

UrlRecorder::UrlRecorder()
{
    QDesktopServices::setUrlHandler("http", this, "openUrl");
    QDesktopServices::setUrlHandler("https", this, "openUrl");
}

UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}

} // namespace vgtest

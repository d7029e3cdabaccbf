#include "snapshot/imageviewer.h"

ImageViewer::ImageViewer(const QString &fileName, VarnokWrapper *wrapper, ViewHost *mainWindow,
                         QWidget *parent)
    : QDialog(parent), fileName(fileName), wrapper(wrapper), mainWindow(mainWindow)
{
    setWindowTitle("VARNOK-GUI - Image Viewer - " + fileName);
}

ImageViewer::~ImageViewer() = default;

void ImageViewer::createImage() {}

#include "slideshow/slideshow.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

SlideShow::SlideShow(const QString &fileName, ViewHost *mainWindow, QWidget *parent)
    : QDialog(parent), fileName(fileName), mainWindow(mainWindow)
{
    setWindowTitle("VARNOK-GUI - Slide Show - " + QFileInfo(fileName).fileName());
    auto *layout = new QVBoxLayout(this);
    position = new QLabel(this);
    layout->addWidget(position);
}

SlideShow::~SlideShow() = default;

void SlideShow::clear()
{
    imagefiles.clear();
    labels.clear();
    position->clear();
}

void SlideShow::addImage(const QString &file, const QString &label)
{
    if (imagefiles.contains(file)) return;
    imagefiles.append(file);
    labels.append(label.isEmpty() ? QFileInfo(file).fileName() : label);
    position->setText(QString("Image %1 / %2 :").arg(imagefiles.size()).arg(imagefiles.size()));
}

int SlideShow::addMovie(const QString &)
{
    return 0;
}

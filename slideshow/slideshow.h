// Slide show of an image series. Stand-in until the slide show arrives: it keeps the
// list of images and shows their count.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class ViewHost;

class SlideShow : public QDialog
{
    Q_OBJECT

public:
    SlideShow(const QString &fileName, ViewHost *mainWindow, QWidget *parent = nullptr);
    ~SlideShow() override;

    void clear();
    // Ignores a path that is already listed (exact comparison).
    void addImage(const QString &file, const QString &label);
    // Number of frames added; movies cannot be imported yet, so 0.
    int addMovie(const QString &file);

    // The images held, in order; empty means nothing can be shown.
    QStringList imagefiles;
    QStringList labels;

private:
    QString fileName;
    ViewHost *mainWindow;
    QLabel *position;
};

// Snapshot view of the engine's current system. Stand-in until the snapshot viewer
// arrives: an empty dialog that renders nothing.
#pragma once

#include <QDialog>
#include <QString>

class ViewHost;
class VarnokWrapper;

class ImageViewer : public QDialog
{
    Q_OBJECT

public:
    ImageViewer(const QString &fileName, VarnokWrapper *wrapper, ViewHost *mainWindow,
                QWidget *parent = nullptr);
    ~ImageViewer() override;

    void createImage();

private:
    QString fileName;
    VarnokWrapper *wrapper;
    ViewHost *mainWindow;
};

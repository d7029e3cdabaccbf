// Saving a shown image to a file the user picks; formats the toolkit cannot write go
// through ImageMagick.
#pragma once

#include <QString>

class QImage;
class QWidget;

// Asks for a file name (suggesting defaultFile in the working folder) and saves the
// image there. `name` is the caller's class name, used in error titles ("<name> Error").
void exportImage(QWidget *parent, QImage *image, const QString &name, const QString &defaultFile);
// The save itself, without the dialog; a name without suffix gets ".png". A file that
// existed under the target name is kept unless the new image replaced it. True on success.
bool exportImageToFile(QWidget *parent, const QImage &image, const QString &name,
                       const QString &fileName);

// The atom type colours dialog of the snapshot viewer: one row per atom type with a
// swatch, the colour's name and its channels, loading and saving colour schemes, and
// Cancel, Apply and Reset. Built from the viewer's type colours and lights; after
// Apply, rows() are the records applyTypeColorRows takes and lights() the lights
// (those of a scheme loaded in the dialog, or the ones it was given).
#pragma once

#include "snapshot/colorscheme.h"
#include "snapshot/snapshotdialog.h"

#include <QList>

class QLineEdit;

// The file dialogs and message boxes around the colour-scheme files.
void saveJsonColors(QWidget *parent, const QJsonArray &colors, const QJsonObject &lights);
QJsonObject loadJsonColors(QWidget *parent);

class TypeColorsDialog : public SnapshotDialog
{
    Q_OBJECT

public:
    // What exec() returns for Reset; Apply accepts and Cancel rejects.
    static constexpr int ResetColors = 10;

    TypeColorsDialog(const QList<TypeColor> &colors, int ntypes, const SceneLights &lights,
                     QWidget *parent = nullptr);

    QList<TypeColorRow> rows() const;
    SceneLights lights() const { return sceneLights; }

private:
    struct Row {
        QPushButton *swatch = nullptr;
        QLineEdit *name = nullptr;
        QLineEdit *channels[3] = {};
    };
    void addRow(QGridLayout *grid, int type);
    void showRow(int type, const QString &name, const QColor &color);
    void pickColor(int type);
    // A typed name of the engine's colour list shows that colour; channels made to
    // differ from it give the row a name of its own, since a known name cannot be
    // given another value.
    void nameEdited(int type);
    void channelsEdited(int type);
    void loadScheme();
    void saveScheme();
    void fitToScreen(int ntypes, int titleHeight, int buttonHeight);

    QList<Row> typeRows;
    SceneLights sceneLights;
};

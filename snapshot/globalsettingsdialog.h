// The global image settings dialog of the snapshot viewer: everything of the picture
// that is not about atoms, bonds, regions, computes, fixes or colours. Built from the
// viewer's state; after Apply, input() is the record applyGlobalSettings takes.
#pragma once

#include "snapshot/dialogrules.h"
#include "snapshot/snapshotdialog.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class GlobalSettingsDialog : public SnapshotDialog
{
    Q_OBJECT

public:
    // `dimension` is the engine's: view angles and the camera's z direction are fixed in 2d.
    GlobalSettingsDialog(const ViewerState &state, int dimension, QWidget *parent = nullptr);

    GlobalSettingsInput input() const;

private:
    void addSceneRows(const ViewerState &s);
    void addLookRows(const ViewerState &s);
    void addQualityRows(const ViewerState &s);
    void addViewRows(const ViewerState &s);
    void addLightsRow(const ViewerState &s);
    void linkSwitches(int dimension);

    // A switch in the first column with its intensity beside it (depth cueing, defocus, metal).
    struct EffectRow {
        int row;
        const char *label;
        bool on;
        const char *name;
        const char *tip;
        double intensity;
        const char *intensityName;
        const char *intensityTip;
    };
    void addEffectRow(const EffectRow &row, QCheckBox *&box, QDoubleSpinBox *&intensity);

    QGridLayout *grid = nullptr;
    int wide = 0;

    QCheckBox *axes = nullptr, *box = nullptr, *subbox = nullptr, *gradient = nullptr;
    QList<QRadioButton *> places;
    QLineEdit *axesLength = nullptr, *axesDiameter = nullptr, *axesOpacity = nullptr;
    QLineEdit *boxColor = nullptr, *boxDiameter = nullptr, *boxOpacity = nullptr, *subboxDiameter = nullptr;
    QSpinBox *theta = nullptr, *phi = nullptr;
    QLineEdit *bottom = nullptr, *top = nullptr, *zoom = nullptr;
    QCheckBox *fog = nullptr, *blur = nullptr;
    QDoubleSpinBox *fogIntensity = nullptr, *blurIntensity = nullptr;
    QLineEdit *fogColor = nullptr, *fogStart = nullptr, *blurStart = nullptr;
    QCheckBox *fsaa = nullptr, *ambientOcclusion = nullptr, *outlines = nullptr, *metallic = nullptr;
    QDoubleSpinBox *aoStrength = nullptr, *shiny = nullptr, *metalIntensity = nullptr;
    QSpinBox *samples = nullptr, *outlineWidth = nullptr;
    QLineEdit *outlineColor = nullptr;
    QComboBox *specular = nullptr, *finish = nullptr, *centerMode = nullptr;
    QDoubleSpinBox *centres[3] = {};
    QLineEdit *ups[3] = {};
    QDoubleSpinBox *lights[4] = {};
    QDoubleSpinBox *gamma = nullptr;
};

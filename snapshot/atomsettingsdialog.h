// The atoms and bonds dialog of the snapshot viewer: atoms, the van der Waals style,
// dynamic bonds, bonds and the extended particles. Built from the viewer's state and
// what the engine's system holds; after Apply, input() is the record
// applyAtomSettings takes. The couplings between its choices are plain functions
// over the dialog's named children, so that the viewer's slots can use them too.
#pragma once

#include "snapshot/dialogrules.h"
#include "snapshot/snapshotdialog.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
struct ColorMapRow;

// After the atom colour "acolor" changed to anything but "type", the colours of the
// extended particles follow the atoms; after one of those changed to anything but
// "atom", the atoms are coloured by type. The colour map follows the atom colour.
void syncAtomColorChoices(QWidget *dialog, QComboBox *source);
// The VDW style and dynamic bonds exclude each other ("vdwbutton", "autobutton"); the
// bond colour "bncolor" offers per-bond values only with molecular topology and
// without dynamic bonds, and dynamic bonds alone are coloured by atom. `molecular`
// unknown (a run owns the engine) leaves the bond colour alone.
void syncVdwAndAutobonds(QWidget *dialog, QCheckBox *source, std::optional<bool> molecular);
// Fills a bond colour choice: "atom", "type" and, when asked, the per-bond values; the
// previous choice is kept when it is still offered.
void rebuildBondColorChoices(QComboBox *combo, bool withBondAttributes);

class AtomSettingsDialog : public SnapshotDialog
{
    Q_OBJECT

public:
    AtomSettingsDialog(const ViewerState &state, const AtomDialogFacts &facts, QWidget *parent = nullptr);

    AtomSettingsInput input() const;

private:
    // One row of extended particles: shown, colour source, size and shape.
    struct ParticleRow {
        QCheckBox *show = nullptr;
        QComboBox *color = nullptr;
        QLineEdit *size = nullptr;
        QRadioButton *cylinders = nullptr, *triangles = nullptr, *both = nullptr;
        // 2 cylinders, 1 triangles, 3 both, 0 none checked.
        int shape() const;
    };

    // "Reverse Map" and the colour-map row of atoms ('a') or bonds ('b').
    ColorMapRow addMapRow(int row, char prefix, const QString &map, const QString &min, const QString &max,
                          bool reversed, QCheckBox *&reverse);
    void addAtomRows(const ViewerState &s);
    void addBondRows(const ViewerState &s);
    void addParticleRows(const ViewerState &s);

    QGridLayout *grid = nullptr;
    AtomDialogFacts facts;
    QCheckBox *atoms = nullptr, *atomReverse = nullptr, *vdw = nullptr, *autobond = nullptr;
    QComboBox *atomColor = nullptr, *atomSize = nullptr;
    QLineEdit *atomOpacity = nullptr, *cutoff = nullptr;
    QComboBox *atomMap = nullptr;
    QLineEdit *atomMapMin = nullptr, *atomMapMax = nullptr;
    QCheckBox *bonds = nullptr, *bondReverse = nullptr;
    QComboBox *bondColor = nullptr, *bondSize = nullptr, *bondMap = nullptr;
    QLineEdit *bondOpacity = nullptr, *bondMapMin = nullptr, *bondMapMax = nullptr;
    ParticleRow bodies, ellipsoids, lines, tris;
    QSpinBox *refine = nullptr;
};

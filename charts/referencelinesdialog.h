// The "Reference Lines" dialog: a row per line (orientation, value, label, label
// position, colour, remove), "Add line", and the label font size, gap and box.
#pragma once

#include "charts/chartcolumn.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;
class QVBoxLayout;

class ReferenceLinesDialog : public QDialog
{
    Q_OBJECT

public:
    ReferenceLinesDialog(const ReferenceLines &lines, QWidget *parent);
    ~ReferenceLinesDialog() override;
    // The rows still listed, in order, and the label options as the controls show them.
    ReferenceLines referenceLines() const;

private:
    struct Row;
    void addRow(const RefLine &line);

    // Owned here so that every row is freed with the dialog; the colour buttons write
    // into the rows while the dialog runs. `rows` lists those not removed.
    std::vector<std::unique_ptr<Row>> owned;
    QList<Row *> rows;
    QVBoxLayout *rowsLayout = nullptr;
    QDoubleSpinBox *sizeSpin = nullptr;
    QSpinBox *gapSpin = nullptr;
    QCheckBox *boxed = nullptr;
};

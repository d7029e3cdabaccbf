// Column-selection dialog between a data file and a chart: one row per column to pick
// the x column, tick y columns and rename; a preview of the first rows; computed
// columns; and, for block files, the choice between averaging a range of blocks and
// showing one. The table and its operations live in plotdata/plotimport.h.
#pragma once

#include "plotdata/plotimport.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTableWidget;

// What the user chose to plot of a file: the table with its computed and renamed
// columns, error bars, the x column and the ticked y columns.
struct PlotChoice {
    bool read = false;      // the file could be read; `error` says why not
    bool cancelled = false; // the user cancelled the reading: nothing to say, nothing to do
    bool accepted = false;  // the user accepted the dialog
    QString error;
    PlotData data;
    PlotErrors errors;
    int xColumn = 0;
    QList<int> yColumns;
};

// Reads the file and asks which of its columns to plot, in a dialog under `parent`.
// A large file is read on a thread of its own under a progress dialog with Cancel.
PlotChoice askPlotChoice(const QString &path, QWidget *parent);

// Files of at least `backgroundBytes` are read off the GUI thread; smaller ones at
// once. Tests lower the size, and may hold the reading thread in
// `beforeBackgroundRead` (called on it before the file is read).
struct PlotReadSeam {
    qint64 backgroundBytes = qint64(8) << 20;
    std::function<void()> beforeBackgroundRead;
};
PlotReadSeam &plotReadSeam();

class PlotDataDialog : public QDialog
{
    Q_OBJECT

public:
    PlotDataDialog(const PlotData &table, QWidget *parent);
    PlotDataDialog(const PlotBlockData &blocks, QWidget *parent);
    ~PlotDataDialog() override;

    // An owned dialog for the file (block reader first, then the plain readers), or
    // null with *error (may be null) set to the reader's message or the path; running
    // out of memory is such a message, never the end of the program. A large file is
    // read as askPlotChoice says; null with *cancelled set when the user cancelled it.
    static PlotDataDialog *fromFile(const QString &path, QWidget *parent, QString *error,
                                    bool *cancelled = nullptr);

    // The checked x column, 0 when none is checked.
    int xColumn() const;
    // The ticked y columns, ascending.
    QList<int> yColumns() const;
    PlotData buildData() const;
    PlotErrors buildErrors() const;
    // The error-bar kind of the block group (a BlockErrorType value); 0 without blocks.
    int errorType() const;

private:
    void buildUi();
    QWidget *buildComputeGroup();
    QWidget *buildBlockGroup();
    void appendColumnRow(const QString &name, bool checked);
    void rebuildColumnRows();
    void refreshPreview();
    void commitRename(QLineEdit *edit);
    void computeColumn();
    void correctFormat();
    void updateBlockLabels();
    void applyReduction();

    ImportTable table;
    PlotBlockData blockData;
    int defaultX = 0;
    QList<int> defaultY;
    bool resetSelection = false;

    QGridLayout *rowsGrid = nullptr;
    QButtonGroup *xGroup = nullptr;
    QList<QCheckBox *> yChecks;
    QList<QLineEdit *> nameEdits;
    QLabel *infoLabel = nullptr;
    QTableWidget *preview = nullptr;
    QLineEdit *newNameEdit = nullptr;
    QLineEdit *exprEdit = nullptr;
    QComboBox *formatCombo = nullptr;
    QRadioButton *averageRadio = nullptr;
    QSpinBox *fromSpin = nullptr;
    QSpinBox *toSpin = nullptr;
    QComboBox *errorCombo = nullptr;
    QRadioButton *singleRadio = nullptr;
    QSpinBox *blockSpin = nullptr;
    QLabel *rangeLabel = nullptr;
    QLabel *stepLabel = nullptr;
    QLabel *statusLabel = nullptr;
};

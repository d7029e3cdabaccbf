/*
 * Builds the column-selection dialog shown before plotting, over either a plain table or
 * time-averaged blocks that are first reduced to a table. fromFile reads the file and picks the
 * block or table constructor; askPlotChoice runs the dialog modally and collects the built data,
 * error bars and chosen columns. The member table is the shared state: applyReduction rewrites it
 * from the block controls, rebuildColumnRows recreates one x radio, y check and name edit per
 * column, and refreshPreview shows its first rows. Renames and computed columns change the table
 * in place and touch only the affected widgets.
 */
#include "plotdata/plotdatadialog.h"

#include "core/backgroundjob.h"
#include "core/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace {

template<class W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// A large file is read on a thread of its own, so that the windows keep repainting and
// Cancel works; a cancelled reader stops at its next piece and its table is dropped.
ImportSource readWithProgress(const QString &path, QWidget *parent)
{
    const PlotReadSeam &seam = plotReadSeam();
    // Files under the seam's backgroundBytes threshold are read right here, with no progress
    // window and no cancel flag.
    if (QFileInfo(path).size() < seam.backgroundBytes) return readImportSource(path);
    // The flag has shared ownership, so it stays alive as long as the worker's copy of the lambda
    // holds it, even after this function returns.
    auto cancel = std::make_shared<std::atomic_bool>(false);
    const QString label = QStringLiteral("Reading %1 ...").arg(QFileInfo(path).fileName());
    std::optional<ImportSource> source = runOffGuiThread<ImportSource>(
        parent, label, [path, cancel, hold = seam.beforeBackgroundRead]() {
            if (hold) hold();
            return readImportSource(path, cancel.get());
        });
    // A value means the read ran to its end. An empty optional is treated as cancelled: the flag
    // is set so that a reader still running stops at its next check, and an ImportSource marked
    // cancelled is returned.
    if (source) return std::move(*source);
    *cancel = true;
    ImportSource none;
    none.cancelled = true;
    return none;
}

} // namespace

// A function-local static gives one seam for the whole process, created on first use. Changing its
// fields before a read alters the size threshold or the hook for later reads.
PlotReadSeam &plotReadSeam()
{
    static PlotReadSeam seam;
    return seam;
}

PlotDataDialog::PlotDataDialog(const PlotData &data, QWidget *parent)
    : QDialog(parent), table(ImportTable::fromTable(data))
{
    // Columns 1 and up are preselected as y; with fewer than two columns the list stays empty.
    for (int i = 1; i < int(data.columns.size()); ++i)
        defaultY.append(i);
    buildUi();
}

PlotDataDialog::PlotDataDialog(const PlotBlockData &blocks, QWidget *parent)
    : QDialog(parent), blockData(blocks)
{
    // The detected file kind supplies the preselected x and y; correctFormat recomputes them when
    // the user picks another kind.
    const AveImportDefaults defaults = aveImportDefaults(blockData);
    defaultX = defaults.x;
    defaultY = defaults.y;
    buildUi();
}

PlotDataDialog::~PlotDataDialog() = default;

PlotDataDialog *PlotDataDialog::fromFile(const QString &path, QWidget *parent, QString *error,
                                         bool *cancelled)
{
    try {
        // Cancellation is reported before ok is tested, so a cancelled read never writes *error.
        const ImportSource source = readWithProgress(path, parent);
        if (cancelled) *cancelled = source.cancelled;
        if (source.cancelled) return nullptr;
        if (!source.ok) {
            if (error) *error = source.error;
            return nullptr;
        }
        // Non-empty blocks take precedence: a block file opens with the reduction controls,
        // anything else as a plain table.
        if (!source.blocks.blocks.empty()) return new PlotDataDialog(source.blocks, parent);
        return new PlotDataDialog(source.table, parent);
    } catch (const std::bad_alloc &) {
        // The dialog copies the table: that too can be more than memory holds.
        if (error) *error = notEnoughMemoryText(path);
        return nullptr;
    }
}

PlotChoice askPlotChoice(const QString &path, QWidget *parent)
{
    PlotChoice choice;
    std::unique_ptr<PlotDataDialog> dialog(
        PlotDataDialog::fromFile(path, parent, &choice.error, &choice.cancelled));
    // On a failed or cancelled read, read stays false and fromFile has already filled error or
    // cancelled.
    if (!dialog) return choice;
    choice.read = true;
    // A rejected dialog returns with read true, accepted false and no data.
    if (dialog->exec() != QDialog::Accepted) return choice;
    try {
        choice.data = dialog->buildData();
        choice.errors = dialog->buildErrors();
    } catch (const std::bad_alloc &) {
        // Building the chosen columns copies them: report it as the read would.
        choice.read = false;
        choice.error = notEnoughMemoryText(path);
        choice.data = PlotData();
        choice.errors = PlotErrors();
        return choice;
    }
    choice.accepted = true;
    // The x and y columns are only taken once building has succeeded.
    choice.xColumn = dialog->xColumn();
    choice.yColumns = dialog->yColumns();
    return choice;
}

int PlotDataDialog::xColumn() const
{
    // checkedId is -1 when no x radio is checked; that case is clamped to column 0.
    return std::max(0, xGroup->checkedId());
}

QList<int> PlotDataDialog::yColumns() const
{
    QList<int> y;
    // Row i of the widgets is table column i, computed columns included, so the indices address
    // table columns directly.
    for (int i = 0; i < yChecks.size(); ++i)
        if (yChecks[i]->isChecked()) y.append(i);
    return y;
}

PlotData PlotDataDialog::buildData() const
{
    return table.data;
}

PlotErrors PlotDataDialog::buildErrors() const
{
    return table.errors();
}

int PlotDataDialog::errorType() const
{
    // errorCombo exists only when the block group was built; a plain table reports 0.
    return errorCombo ? errorCombo->currentData().toInt() : 0;
}

void PlotDataDialog::buildUi()
{
    setWindowTitle(QStringLiteral("Select Columns to Plot"));
    auto *layout = new QVBoxLayout(this);
    // The block group is built first, so its controls exist before the final applyReduction reads
    // them.
    if (!blockData.blocks.empty()) layout->addWidget(buildBlockGroup());

    infoLabel = named(new QLabel, QStringLiteral("infoLabel"));
    layout->addWidget(infoLabel);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(180);
    auto *columnsBox = new QGroupBox(QStringLiteral("Columns to plot"));
    auto *boxLayout = new QVBoxLayout(columnsBox);
    auto *rowsWidget = new QWidget;
    rowsGrid = new QGridLayout(rowsWidget);
    rowsGrid->setContentsMargins(0, 0, 0, 0);
    rowsGrid->addWidget(new QLabel(QStringLiteral("X")), 0, 0, Qt::AlignHCenter);
    rowsGrid->addWidget(new QLabel(QStringLiteral("Y")), 0, 1, Qt::AlignHCenter);
    rowsGrid->addWidget(new QLabel(QStringLiteral("Column name")), 0, 2);
    rowsGrid->setColumnStretch(2, 1);
    boxLayout->addWidget(rowsWidget);
    boxLayout->addStretch(1);
    scroll->setWidget(columnsBox);
    layout->addWidget(scroll, 1);

    // The x column cannot also be a y column; the column that stops being x is one again.
    xGroup = new QButtonGroup(this);
    // The handler runs for both the newly checked x radio and the one being unchecked. The new x
    // loses and disables its y box; the old x gets its y box checked and enabled. Ids outside the
    // current rows are ignored.
    connect(xGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (id < 0 || id >= yChecks.size()) return;
        yChecks[id]->setChecked(!checked);
        yChecks[id]->setEnabled(!checked);
    });

    layout->addWidget(new QLabel(QStringLiteral("Preview:")));
    preview = named(new QTableWidget(0, 0), QStringLiteral("preview"));
    preview->verticalHeader()->hide();
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(preview);

    layout->addWidget(buildComputeGroup());

    auto *buttons = named(okCancelButtons(this), QStringLiteral("buttonBox"));
    layout->addWidget(buttons);

    // Block data is reduced into table first, and that reduction also builds the rows and preview;
    // a plain table already holds its data.
    if (!blockData.blocks.empty()) {
        applyReduction();
    } else {
        rebuildColumnRows();
        refreshPreview();
    }
}

QWidget *PlotDataDialog::buildComputeGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Compute derived column"));
    auto *layout = new QVBoxLayout(group);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name:")));
    newNameEdit = named(new QLineEdit, QStringLiteral("newNameEdit"));
    newNameEdit->setPlaceholderText(QStringLiteral("new column name"));
    nameRow->addWidget(newNameEdit, 1);
    layout->addLayout(nameRow);

    auto *exprRow = new QHBoxLayout;
    exprRow->addWidget(new QLabel(QStringLiteral("Expr:")));
    exprEdit = named(new QLineEdit, QStringLiteral("exprEdit"));
    exprEdit->setPlaceholderText(
        QStringLiteral("expression with {column} references, e.g.  {nfcc}/{ntot}  or  {pe}/{area}*16021.766"));
    exprEdit->setMinimumWidth(280);
    exprRow->addWidget(exprEdit, 1);
    auto *add = named(new QPushButton(QStringLiteral("Add column")), QStringLiteral("addColumnButton"));
    connect(add, &QPushButton::clicked, this, &PlotDataDialog::computeColumn);
    exprRow->addWidget(add);
    layout->addLayout(exprRow);

    layout->addWidget(new QLabel(
        QStringLiteral("Column values are referenced by name in braces: {name} is the value in the current\n"
                       "row, {name:first}, {name:last}, {name:min}, {name:max}, and {name:mean} are\n"
                       "per-column constants, and row is the 0-based row index.")));
    return group;
}

QWidget *PlotDataDialog::buildBlockGroup()
{
    const int n = int(blockData.blocks.size());
    auto *group = new QGroupBox(QStringLiteral("Data blocks"));
    auto *layout = new QVBoxLayout(group);

    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("Format:")));
    formatCombo = named(new QComboBox, QStringLiteral("formatCombo"));
    for (AveFileKind kind : {AveFileKind::AveTime, AveFileKind::AveHisto, AveFileKind::AveCorrelate,
                             AveFileKind::AveCorrelateLong, AveFileKind::AveChunk, AveFileKind::Generic}) {
        // Each item stores its kind as int data, which correctFormat reads back; the combo starts
        // on the detected kind.
        formatCombo->addItem(aveFileKindName(kind), int(kind));
        if (kind == blockData.kind) formatCombo->setCurrentIndex(formatCombo->count() - 1);
    }
    formatCombo->setToolTip(QStringLiteral("The format detected from the file. Correcting it changes which\n"
                                           "reduction and columns are preselected, nothing about the data."));
    formatRow->addWidget(formatCombo);
    if (!blockData.fixId.isEmpty())
        formatRow->addWidget(
            new QLabel(QStringLiteral("written by fix <b>%1</b>").arg(blockData.fixId.toHtmlEscaped())));
    formatRow->addStretch(1);
    layout->addLayout(formatRow);

    layout->addWidget(named(new QLabel(blockSummaryText(blockData)), QStringLiteral("blockSummaryLabel")));

    auto *averageRow = new QHBoxLayout;
    averageRadio = named(new QRadioButton(QStringLiteral("Average blocks")), QStringLiteral("averageRadio"));
    averageRadio->setToolTip(QStringLiteral("Average the selected blocks row by row.  Successive averaging\n"
                                            "windows are not strictly independent, so the standard error of\n"
                                            "the mean is a lower bound on the true uncertainty."));
    averageRow->addWidget(averageRadio);
    averageRow->addWidget(new QLabel(QStringLiteral("from")));
    fromSpin = named(new QSpinBox, QStringLiteral("fromSpin"));
    // Spins count blocks from 1 to n; the range ends on the last block, and the single-block spin
    // also starts on block n.
    fromSpin->setRange(1, n);
    fromSpin->setValue(1);
    fromSpin->setToolTip(QStringLiteral("First block of the averaged range; raise it to drop equilibration."));
    averageRow->addWidget(fromSpin);
    averageRow->addWidget(new QLabel(QStringLiteral("to")));
    toSpin = named(new QSpinBox, QStringLiteral("toSpin"));
    toSpin->setRange(1, n);
    toSpin->setValue(n);
    averageRow->addWidget(toSpin);
    rangeLabel = named(new QLabel, QStringLiteral("rangeLabel"));
    averageRow->addWidget(rangeLabel, 1);
    averageRow->addWidget(new QLabel(QStringLiteral("error bars:")));
    errorCombo = named(new QComboBox, QStringLiteral("errorCombo"));
    for (BlockErrorType type :
         {BlockErrorType::StdDev, BlockErrorType::StdErr, BlockErrorType::MinMax, BlockErrorType::None})
        errorCombo->addItem(blockErrorTypeName(type), int(type));
    errorCombo->setToolTip(QStringLiteral("What the error bars report: the spread of the averaged blocks,\n"
                                          "the resulting uncertainty of their mean, or the full range the\n"
                                          "blocks covered (which reaches up and down by different amounts)."));
    averageRow->addWidget(errorCombo);
    layout->addLayout(averageRow);

    auto *singleRow = new QHBoxLayout;
    singleRadio = named(new QRadioButton(QStringLiteral("Single block")), QStringLiteral("singleRadio"));
    singleRadio->setToolTip(QStringLiteral("Show one block as it stands.  This is what a correlator that\n"
                                           "accumulates over the whole run needs: there the last block is\n"
                                           "the result and averaging the blocks would be wrong."));
    singleRow->addWidget(singleRadio);
    blockSpin = named(new QSpinBox, QStringLiteral("blockSpin"));
    blockSpin->setRange(1, n);
    blockSpin->setValue(n);
    singleRow->addWidget(blockSpin);
    stepLabel = named(new QLabel, QStringLiteral("stepLabel"));
    singleRow->addWidget(stepLabel, 1);
    layout->addLayout(singleRow);

    statusLabel = named(new QLabel, QStringLiteral("statusLabel"));
    layout->addWidget(statusLabel);

    // The starting mode follows the kind's defaults.
    if (aveImportDefaults(blockData).average)
        averageRadio->setChecked(true);
    else
        singleRadio->setChecked(true);

    // Connected only now, so that building runs no reduction.
    connect(averageRadio, &QRadioButton::toggled, this, &PlotDataDialog::applyReduction);
    connect(fromSpin, &QSpinBox::valueChanged, this, &PlotDataDialog::applyReduction);
    connect(toSpin, &QSpinBox::valueChanged, this, &PlotDataDialog::applyReduction);
    connect(blockSpin, &QSpinBox::valueChanged, this, &PlotDataDialog::applyReduction);
    connect(errorCombo, &QComboBox::currentIndexChanged, this, &PlotDataDialog::applyReduction);
    connect(formatCombo, &QComboBox::currentIndexChanged, this, &PlotDataDialog::correctFormat);
    return group;
}

void PlotDataDialog::appendColumnRow(const QString &name, bool checked)
{
    // The new row's index equals the number of existing rows, so the radio id, the y check and the
    // name edit all share the column index. Its grid row is index + 1, below the header labels.
    const int index = int(yChecks.size());
    auto *radio = named(new QRadioButton, QStringLiteral("xRadio%1").arg(index));
    xGroup->addButton(radio, index);
    auto *check = named(new QCheckBox, QStringLiteral("yCheck%1").arg(index));
    check->setChecked(checked);
    yChecks.append(check);
    auto *edit = named(new QLineEdit(name), QStringLiteral("nameEdit%1").arg(index));
    edit->setPlaceholderText(QStringLiteral("column name"));
    edit->setMinimumWidth(120);
    // A rename commits on editingFinished (Enter or loss of focus), not on every keystroke.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { commitRename(edit); });
    nameEdits.append(edit);
    rowsGrid->addWidget(radio, index + 1, 0, Qt::AlignHCenter);
    rowsGrid->addWidget(check, index + 1, 1, Qt::AlignHCenter);
    rowsGrid->addWidget(edit, index + 1, 2);
}

void PlotDataDialog::rebuildColumnRows()
{
    QList<bool> keptY;
    int keptX = -1;
    // The current checks are kept across rebuilds, unless no rows exist yet or a format correction
    // asked for a reset. resetSelection is cleared right after, so each request applies only once.
    if (!yChecks.isEmpty() && !resetSelection) {
        for (const QCheckBox *check : yChecks)
            keptY.append(check->isChecked());
        keptX = xGroup->checkedId();
    }
    resetSelection = false;

    // Deleting the widgets also takes them out of the grid, so the rows below are rebuilt from
    // scratch.
    qDeleteAll(xGroup->buttons());
    qDeleteAll(yChecks);
    qDeleteAll(nameEdits);
    yChecks.clear();
    nameEdits.clear();

    const PlotData &data = table.data;
    infoLabel->setText(tableSummaryText(data));
    // selectRows receives the column count, the kept state and the defaults, and returns one y
    // flag per column plus an x index, where -1 means none.
    const RowSelection selection = selectRows(int(data.names.size()), keptY, keptX, defaultX, defaultY);
    for (int i = 0; i < data.names.size(); ++i)
        appendColumnRow(data.names[i], selection.y[i]);
    // The x column's y box is cleared and disabled here as well, so the rule holds whatever the
    // toggle handler did.
    if (selection.x >= 0) {
        xGroup->button(selection.x)->setChecked(true);
        yChecks[selection.x]->setChecked(false);
        yChecks[selection.x]->setEnabled(false);
    }
}

void PlotDataDialog::refreshPreview()
{
    // This guards against calls made before the preview widget exists.
    if (!preview) return;
    const PlotData &data = table.data;
    if (data.columns.empty()) {
        preview->setRowCount(0);
        preview->setColumnCount(0);
        preview->hide();
        return;
    }
    // previewRowCount limits how many rows are shown; a shorter column leaves its missing cells
    // blank.
    const int rows = previewRowCount(data);
    const int columns = int(data.columns.size());
    preview->setRowCount(rows);
    preview->setColumnCount(columns);
    preview->setVisible(rows > 0);
    if (rows == 0) return;
    preview->setHorizontalHeaderLabels(data.names);
    for (int i = 0; i < columns; ++i) {
        const std::vector<double> &column = data.columns[std::size_t(i)];
        for (int j = 0; j < rows; ++j)
            preview->setItem(j, i, new QTableWidgetItem(j < int(column.size()) ? previewText(column[std::size_t(j)])
                                                                                  : QString()));
    }
    preview->resizeColumnsToContents();
    // The height adds the header, both frame edges, the horizontal scroll bar and every shown row,
    // so all preview rows fit without vertical scrolling.
    int height = preview->horizontalHeader()->sizeHint().height() + 2 * preview->frameWidth()
                 + preview->horizontalScrollBar()->sizeHint().height();
    for (int j = 0; j < rows; ++j)
        height += preview->rowHeight(j);
    preview->setFixedHeight(height);
}

void PlotDataDialog::commitRename(QLineEdit *edit)
{
    const int index = int(nameEdits.indexOf(edit));
    if (index < 0) return;
    // renameColumn decides the outcome. In every case except Unchanged, the edit shows the name it
    // returns, so a refused or restored name reverts to the table's name.
    const RenameResult result = renameColumn(table, index, edit->text());
    switch (result.outcome) {
    case RenameOutcome::Unchanged:
        return;
    case RenameOutcome::Restored:
        edit->setText(result.name);
        return;
    case RenameOutcome::Refused:
        edit->setText(result.name);
        warning(this, QStringLiteral("Rename Column"), result.error);
        return;
    case RenameOutcome::Renamed:
        edit->setText(result.name);
        // Only a real rename changes the preview headers.
        refreshPreview();
        return;
    }
}

void PlotDataDialog::computeColumn()
{
    // A non-empty message is shown, and no row is added.
    const QString message = addComputedColumn(table, newNameEdit->text(), exprEdit->text());
    if (!message.isEmpty()) {
        warning(this, QStringLiteral("Compute Column"), message);
        return;
    }
    // The new column is the table's last one. Its row is appended with y checked, without a
    // rebuild, so the current selection stays.
    appendColumnRow(table.data.names.back(), true);
    // The summary counts the new column too.
    infoLabel->setText(tableSummaryText(table.data));
    newNameEdit->clear();
    exprEdit->clear();
    refreshPreview();
    // The dialog grows to fit the added row.
    adjustSize();
}

void PlotDataDialog::correctFormat()
{
    // Only the kind changes; the blocks themselves are untouched.
    blockData.kind = AveFileKind(formatCombo->currentData().toInt());
    const AveImportDefaults defaults = aveImportDefaults(blockData);
    defaultX = defaults.x;
    defaultY = defaults.y;
    // resetSelection makes the next rebuild use the new defaults instead of keeping the current
    // checks.
    resetSelection = true;
    // Switching the mode may already run a reduction, which then takes the preselection.
    if (defaults.average)
        averageRadio->setChecked(true);
    else
        singleRadio->setChecked(true);
    // This call is needed because checking an already-checked radio emits no toggled, and then no
    // reduction would run. When the toggle did run one, this repeats it with the same choice.
    applyReduction();
}

void PlotDataDialog::updateBlockLabels()
{
    const bool average = averageRadio && averageRadio->isChecked();
    // Average mode enables the range and error controls and disables the single-block spin; both
    // labels are refreshed in either mode.
    fromSpin->setEnabled(average);
    toSpin->setEnabled(average);
    errorCombo->setEnabled(average);
    blockSpin->setEnabled(!average);
    rangeLabel->setText(blockRangeText(blockData, fromSpin->value(), toSpin->value()));
    stepLabel->setText(blockStepText(blockData, blockSpin->value()));
}

void PlotDataDialog::applyReduction()
{
    // Nothing happens for a plain table, or before the block group has been built.
    if (blockData.blocks.empty() || !averageRadio) return;
    updateBlockLabels();
    ReductionChoice choice;
    // The whole choice is read from the widgets on each call, so any control change recomputes
    // from the stored blocks.
    choice.average = averageRadio->isChecked();
    choice.from = fromSpin->value();
    choice.to = toSpin->value();
    choice.errorType = BlockErrorType(errorCombo->currentData().toInt());
    choice.block = blockSpin->value();
    // reduceBlocks rewrites table from blockData and returns the status text; the rows and preview
    // are then rebuilt from the new table.
    statusLabel->setText(reduceBlocks(table, blockData, choice));
    rebuildColumnRows();
    refreshPreview();
}

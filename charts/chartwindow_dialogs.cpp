// The chart window's settings, its "Chart Style" and "Reference Lines" dialogs and
// adding data from another file.
#include "charts/chartviewer.h"
#include "charts/chartwindow.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "plotdata/plotdatadialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

namespace {

const QColor REF_LINE_COLOR(80, 80, 80);

// Sets a widget's value with its signals blocked, restoring the previous blocking state.
template<class Widget, class Apply>
void quietly(Widget *widget, Apply apply)
{
    const bool was = widget->blockSignals(true);
    apply(widget);
    widget->blockSignals(was);
}

// One style group of the "Chart Style" dialog: display, colour, width, point size.
struct SeriesStyleRows {
    QComboBox *mode = nullptr;
    QDoubleSpinBox *width = nullptr;
    QDoubleSpinBox *pointSize = nullptr;
};

QGroupBox *seriesStyleGroup(const QString &title, ChartDisplayMode mode, QColor &color,
                            double width, double pointSize, QDialog *dialog, SeriesStyleRows &rows)
{
    auto *group = new QGroupBox(title);
    auto *form = new QFormLayout(group);
    rows.mode = makeChartModeCombo(int(mode));
    rows.width = makeLineWidthSpin(width);
    rows.pointSize = makePointSizeSpin(pointSize);
    form->addRow(QStringLiteral("Display:"), rows.mode);
    form->addRow(QStringLiteral("Color:"), makeColorButton(color, dialog, QStringLiteral("Series Color")));
    form->addRow(QStringLiteral("Line width:"), rows.width);
    form->addRow(QStringLiteral("Point size:"), rows.pointSize);
    return group;
}

} // namespace

void ChartWindow::applyChartSettings()
{
    QSettings settings;
    settings.beginGroup(Keys::GROUP_CHARTS);
    if (mainWindow)
        titleEdit->setText(readSetting(settings, Decl::TITLE)
                               .replace(QStringLiteral("%f"), fileName));
    else
        titleEdit->setText(QFileInfo(fileName).fileName());

    const int choice = readSetting(settings, Decl::SMOOTHCHOICE);
    showSmooth = choice != 0;
    showRaw = choice != 1;
    quietly(smoothCombo, [&](QComboBox *c) { c->setCurrentIndex(choice); });
    quietly(smoothWindowSpin, [&](QSpinBox *s) {
        s->setValue(readSetting(settings, Decl::SMOOTHWINDOW));
    });
    quietly(smoothOrderSpin, [&](QSpinBox *s) {
        s->setMaximum(maxSmoothOrder(smoothWindowSpin->value()));
        s->setValue(qMin(readSetting(settings, Decl::SMOOTHORDER), s->maximum()));
    });
    syncSmoothControls(true);

    legendPos = LegendPos(readSetting(settings, Decl::LEGEND));
    double fontSize = font().pointSizeF();
    if (fontSize <= 0) fontSize = 9.0;
    refLabelSize = settingDouble(settings, Keys::REFLABELSIZE, fontSize);
    refLabelGap = readSetting(settings, Decl::REFLABELDIST);
    refLabelBoxed = readSetting(settings, Decl::REFLABELBOX);
    settings.endGroup();
    viewer->setLegendPos(legendPos);
    viewer->setRefLabelStyle(refLabelSize, refLabelGap, refLabelBoxed);
}

void ChartWindow::changeStyle()
{
    ChartColumn *column = shownColumn();
    if (columns.empty() || !viewer || !column) return;

    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Chart Style"));
    auto *layout = new QVBoxLayout(&dialog);

    QColor rawColor = column->rawColor.isValid() ? column->rawColor : configuredChartColor(Decl::RAWBRUSH);
    QColor smoothColor =
        column->smoothColor.isValid() ? column->smoothColor : configuredChartColor(Decl::SMOOTHBRUSH);
    QColor errorColor =
        column->errorColor.isValid() ? column->errorColor : configuredChartColor(Decl::ERRBRUSH);

    SeriesStyleRows raw, smooth;
    layout->addWidget(seriesStyleGroup(QStringLiteral("Raw data"), column->rawMode, rawColor,
                                       column->rawWidth, column->rawPointSize, &dialog, raw));
    layout->addWidget(seriesStyleGroup(QStringLiteral("Processed data"), column->smoothMode, smoothColor,
                                       column->smoothWidth, column->smoothPointSize, &dialog, smooth));

    auto *errorGroup = new QGroupBox(QStringLiteral("Error bars"));
    errorGroup->setToolTip(QStringLiteral("Applies to the error bars of every series of this chart.\n"
                                          "Only imported data can carry error bars."));
    auto *errorForm = new QFormLayout(errorGroup);
    auto *errorWidth = makeLineWidthSpin(column->errorWidth);
    errorForm->addRow(QStringLiteral("Color:"), makeColorButton(errorColor, &dialog, QStringLiteral("Series Color")));
    errorForm->addRow(QStringLiteral("Line width:"), errorWidth);
    layout->addWidget(errorGroup);

    auto *legendGroup = new QGroupBox(QStringLiteral("Legend"));
    auto *legendForm = new QFormLayout(legendGroup);
    auto *placement = new QComboBox;
    placement->addItem(QStringLiteral("Off"), 0);
    placement->addItem(QStringLiteral("Top left"), 1);
    placement->addItem(QStringLiteral("Top right"), 2);
    placement->addItem(QStringLiteral("Bottom right"), 4);
    placement->addItem(QStringLiteral("Bottom left"), 3);
    placement->setCurrentIndex(std::max(0, placement->findData(int(legendPos))));
    legendForm->addRow(QStringLiteral("Placement:"), placement);
    layout->addWidget(legendGroup);

    auto *buttons = okCancelButtons(&dialog);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return;

    PlotWidget *plot = viewer->plot;
    column->rawMode = ChartDisplayMode(raw.mode->currentData().toInt());
    column->rawColor = rawColor;
    column->rawWidth = raw.width->value();
    column->rawPointSize = raw.pointSize->value();
    refreshColumn(plot, *column);
    resetColumnZoom(plot, *column);
    column->smoothMode = ChartDisplayMode(smooth.mode->currentData().toInt());
    column->smoothColor = smoothColor;
    column->smoothWidth = smooth.width->value();
    column->smoothPointSize = smooth.pointSize->value();
    refreshColumn(plot, *column);
    resetColumnZoom(plot, *column);
    column->errorColor = errorColor;
    column->errorWidth = errorWidth->value();
    refreshColumn(plot, *column);

    legendPos = LegendPos(placement->currentData().toInt());
    viewer->setLegendPos(legendPos);
    QSettings settings;
    settings.beginGroup(Keys::GROUP_CHARTS);
    settings.setValue(Keys::LEGEND, int(legendPos));
    settings.endGroup();
    if (!columns.empty()) applySliderWindow();
}

void ChartWindow::referenceLines()
{
    if (columns.empty()) return;

    struct RowData {
        QComboBox *orientCombo = nullptr;
        QDoubleSpinBox *valueSpin = nullptr;
        QLineEdit *labelEdit = nullptr;
        QComboBox *posCombo = nullptr;
        QColor color;
    };
    // Owned here so that every path out of the dialog frees them; the colour buttons
    // write into the records while the dialog runs.
    std::vector<std::unique_ptr<RowData>> owned;
    QList<RowData *> rows;

    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Reference Lines"));
    dialog.setMinimumWidth(680);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("Reference lines (vertical at an x value or horizontal at a y value) are\n"
                       "applied to every chart. Labels are drawn next to the line.")));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(100);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsWidget = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setContentsMargins(4, 4, 4, 4);
    rowsLayout->addStretch(1);
    scroll->setWidget(rowsWidget);
    layout->addWidget(scroll, 1);

    auto addRow = [&](RefOrient orientation, double value, const QString &label, const QColor &color,
                      RefAnchor anchor) {
        owned.push_back(std::make_unique<RowData>());
        RowData *row = owned.back().get();
        rows.append(row);
        row->color = color.isValid() ? color : REF_LINE_COLOR;
        auto *rowLayout = new QHBoxLayout;
        row->orientCombo = new QComboBox;
        row->orientCombo->addItems({QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
        const bool horizontal = orientation == RefOrient::Horizontal;
        row->orientCombo->setCurrentIndex(horizontal ? 1 : 0);
        auto *valueLabel = new QLabel(horizontal ? QStringLiteral("y =") : QStringLiteral("x ="));
        row->valueSpin = new QDoubleSpinBox;
        row->valueSpin->setDecimals(6);
        row->valueSpin->setRange(-1e15, 1e15);
        row->valueSpin->setValue(value);
        row->valueSpin->setMaximumWidth(110);
        row->labelEdit = new QLineEdit(label);
        row->labelEdit->setPlaceholderText(QStringLiteral("label"));
        row->posCombo = new QComboBox;
        row->posCombo->addItem(horizontal ? QStringLiteral("Left") : QStringLiteral("Top"), 0);
        row->posCombo->addItem(QStringLiteral("Center"), 1);
        row->posCombo->addItem(horizontal ? QStringLiteral("Right") : QStringLiteral("Bottom"), 2);
        row->posCombo->setCurrentIndex(std::clamp(int(anchor), 0, 2));
        auto *colorButton = makeColorButton(row->color, &dialog, QStringLiteral("Line Color"));
        auto *remove = new QPushButton(QString(QChar(0x00D7)));
        remove->setFixedWidth(24);

        QList<QWidget *> widgets = {row->orientCombo, valueLabel, row->valueSpin};
        rowLayout->addWidget(row->orientCombo);
        rowLayout->addWidget(valueLabel);
        rowLayout->addWidget(row->valueSpin);
        auto *labelTitle = new QLabel(QStringLiteral("Label:"));
        rowLayout->addWidget(labelTitle);
        rowLayout->addWidget(row->labelEdit, 1);
        auto *posTitle = new QLabel(QStringLiteral("Pos:"));
        rowLayout->addWidget(posTitle);
        rowLayout->addWidget(row->posCombo);
        auto *colorTitle = new QLabel(QStringLiteral("Color:"));
        rowLayout->addWidget(colorTitle);
        rowLayout->addWidget(colorButton);
        rowLayout->addWidget(remove);
        widgets << labelTitle << row->labelEdit << posTitle << row->posCombo << colorTitle << colorButton
                << remove;
        rowsLayout->insertLayout(rowsLayout->count() - 1, rowLayout);

        QComboBox *pos = row->posCombo;
        connect(row->orientCombo, qOverload<int>(&QComboBox::currentIndexChanged), &dialog,
                [valueLabel, pos](int index) {
                    const bool h = index == 1;
                    valueLabel->setText(h ? QStringLiteral("y =") : QStringLiteral("x ="));
                    pos->setItemText(0, h ? QStringLiteral("Left") : QStringLiteral("Top"));
                    pos->setItemText(2, h ? QStringLiteral("Right") : QStringLiteral("Bottom"));
                });
        connect(remove, &QPushButton::clicked, &dialog, [&rows, row, widgets, rowLayout]() {
            rows.removeAll(row);
            for (QWidget *w : widgets) w->hide();
            delete rowLayout;
        });
    };

    for (const RefLine &line : refLines) addRow(line.orientation, line.value, line.label, line.color, line.anchor);

    auto *addButton = new QPushButton(QStringLiteral("Add line"));
    connect(addButton, &QPushButton::clicked, &dialog,
            [&]() { addRow(RefOrient::Vertical, 0.0, QString(), REF_LINE_COLOR, RefAnchor::TopLeft); });
    layout->addWidget(addButton);

    auto *options = new QHBoxLayout;
    auto *sizeSpin = new QDoubleSpinBox;
    sizeSpin->setRange(5, 30);
    sizeSpin->setSingleStep(0.5);
    sizeSpin->setValue(refLabelSize);
    auto *gapSpin = new QSpinBox;
    gapSpin->setRange(0, 50);
    gapSpin->setValue(int(refLabelGap));
    auto *boxed = new QCheckBox(QStringLiteral("Boxed labels"));
    boxed->setChecked(refLabelBoxed);
    options->addWidget(new QLabel(QStringLiteral("Label font:")));
    options->addWidget(sizeSpin);
    options->addWidget(new QLabel(QStringLiteral("Gap:")));
    options->addWidget(gapSpin);
    options->addWidget(boxed);
    options->addStretch(1);
    layout->addLayout(options);

    auto *buttons = okCancelButtons(&dialog);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return;

    refLines.clear();
    for (const RowData *row : rows) {
        RefLine line;
        line.orientation = row->orientCombo->currentIndex() == 1 ? RefOrient::Horizontal : RefOrient::Vertical;
        line.value = row->valueSpin->value();
        line.label = row->labelEdit->text().trimmed();
        line.color = row->color;
        line.anchor = RefAnchor(row->posCombo->currentData().toInt());
        refLines.append(line);
    }
    refLabelSize = sizeSpin->value();
    refLabelGap = gapSpin->value();
    refLabelBoxed = boxed->isChecked();
    viewer->setRefLabelStyle(refLabelSize, refLabelGap, refLabelBoxed);
    QSettings settings;
    settings.beginGroup(Keys::GROUP_CHARTS);
    settings.setValue(Keys::REFLABELSIZE, refLabelSize);
    settings.setValue(Keys::REFLABELDIST, refLabelGap);
    settings.setValue(Keys::REFLABELBOX, refLabelBoxed);
    settings.endGroup();
    if (ChartColumn *column = shownColumn()) setColumnReferenceLines(viewer->plot, *column, refLines);
}

void ChartWindow::addDataFile()
{
    if (columns.empty()) return;
    const QString title = QStringLiteral("Add Data from File");
    const QString path = QFileDialog::getOpenFileName(this, title, QDir::currentPath(), Cfg::FILTER_DATA);
    if (path.isEmpty()) return;
    const PlotChoice choice = askPlotChoice(path, this);
    if (choice.cancelled) return;
    if (!choice.read) {
        critical(this, title, QStringLiteral("Could not read data from file:"), choice.error);
        return;
    }
    if (!choice.accepted) return;
    const PlotData &data = choice.data;
    const PlotErrors &errors = choice.errors;
    const QList<int> &yColumns = choice.yColumns;
    const int xColumn = choice.xColumn;
    const int count = int(data.columns.size());
    ChartColumn *column = shownColumn();
    if (yColumns.isEmpty() || xColumn < 0 || xColumn >= count || !column || !viewer) return;

    static const QList<QColor> palette = {QColor(220, 80, 40), QColor(40, 160, 40), QColor(160, 40, 220),
                                          QColor(180, 140, 0), QColor(0, 160, 180)};
    qsizetype k = columnOverlayCount(*column);
    for (int y : yColumns) {
        if (y < 0 || y >= count) continue;
        QList<QPointF> points;
        QList<double> upper, lower;
        columnSeries(data, errors, xColumn, y, points, upper, lower);
        addColumnOverlay(viewer->plot, *column, points, data.names.value(y), palette[k % palette.size()],
                         upper, lower);
        ++k;
    }
    resetRangeSliders();
}

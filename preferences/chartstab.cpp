/*
 * Builds the Charts preferences tab: the default title and plot choice, styles for raw, processed
 * and error-bar data, the smoothing window and order, the chart size and the grid switches. Each
 * control comes from SettingControls with a declared setting and its key, so the tab keeps no
 * state of its own. The widgets sit in a three-column grid, with captions in column 0, controls in
 * column 1 and a hint beside the title in column 2.
 */
#include "preferences/chartstab.h"

#include "charts/chartpalette.h"
#include "core/settingdecls.h"
#include "preferences/settingcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QSpinBox>

ChartsTab::ChartsTab(SettingControls &controls, QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Charts default settings:", this), 0, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);

    auto *title = controls.line(Decl::TITLE, Keys::TITLE, this);
    auto *choice = controls.index(makePlotChoiceCombo(0), Decl::SMOOTHCHOICE, Keys::SMOOTHCHOICE);

    // Builds one style group. The mode and point-size rows are added only when their pointers are
    // given, and the spin boxes are made with the setting's declared default.
    auto styleBox = [&](const QString &heading, const IntSetting *mode, const IntSetting &brush,
                        const DoubleSetting &width, const DoubleSetting *points) {
        auto *box = new QGroupBox(heading, this);
        auto *form = new QFormLayout(box);
        if (mode) form->addRow("Display:", controls.index(makeChartModeCombo(0), *mode, mode->key));
        form->addRow("Color:", controls.index(makeChartColorCombo(0), brush, brush.key));
        form->addRow("Line width:", controls.spin(makeLineWidthSpin(width.def), width, width.key));
        if (points)
            form->addRow("Point size:", controls.spin(makePointSizeSpin(points->def), *points, points->key));
        return box;
    };
    auto *raw = styleBox("Raw data", &Decl::RAWMODE, Decl::RAWBRUSH, Decl::RAWWIDTH, &Decl::RAWPOINTSIZE);
    auto *processed = styleBox("Processed data", &Decl::SMOOTHMODE, Decl::SMOOTHBRUSH, Decl::SMOOTHWIDTH,
                               &Decl::SMOOTHPOINTSIZE);
    // Both optional pointers are null, so this box has only color and line width.
    auto *errors = styleBox("Error bars", nullptr, Decl::ERRBRUSH, Decl::ERRWIDTH, nullptr);
    errors->setToolTip("Error bars are drawn for imported data that carries an\n"
                       "uncertainty, e.g. the average of a set of fix ave/* blocks.");

    auto *window = controls.spin(Decl::SMOOTHWINDOW, Keys::SMOOTHWINDOW, this);
    auto *order = controls.spin(Decl::SMOOTHORDER, Keys::SMOOTHORDER, this);
    // The checkboxes carry no text, because their caption is the label in column 0.
    auto *gridBox = controls.check(Decl::GRID, Keys::GRID, QString(), this);
    auto *minorBox = controls.check(Decl::MINORGRID, Keys::MINORGRID, QString(), this);
    auto *width = controls.spin(Decl::CHARTX, Keys::CHARTX, this);
    auto *height = controls.spin(Decl::CHARTY, Keys::CHARTY, this);

    // Each caption goes in column 0, aligned to the top of its row.
    auto caption = [&](const QString &text, int row) {
        grid->addWidget(new QLabel(text, this), row, 0, Qt::AlignTop);
    };
    caption("Default chart title:", 1);
    grid->addWidget(title, 1, 1, Qt::AlignTop);
    grid->addWidget(new QLabel("use %f for current input file", this), 1, 2);
    caption("Default plot data choice:", 2);
    grid->addWidget(choice, 2, 1, Qt::AlignTop);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(raw);
    boxes->addWidget(processed);
    boxes->addWidget(errors);
    boxes->addStretch(1);
    // The three style boxes share row 3 across all columns, and the stretch keeps them to the
    // left.
    grid->addLayout(boxes, 3, 0, 1, 3);
    caption("Default smoothing window:", 4);
    grid->addWidget(window, 4, 1);
    caption("Default smoothing order:", 5);
    grid->addWidget(order, 5, 1, Qt::AlignVCenter);
    caption("Chart default width:", 6);
    grid->addWidget(width, 6, 1, Qt::AlignVCenter);
    caption("Chart default height:", 7);
    grid->addWidget(height, 7, 1, Qt::AlignVCenter);
    caption("Draw major grid:", 8);
    grid->addWidget(gridBox, 8, 1, Qt::AlignTop | Qt::AlignLeft);
    caption("Draw minor grid:", 9);
    grid->addWidget(minorBox, 9, 1, Qt::AlignTop | Qt::AlignLeft);

    // These row-10 spacers expand vertically and keep the rows above at the top; only the third
    // also expands sideways, so column 2 takes the spare width.
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 0);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 1);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Expanding, QSizePolicy::Expanding), 10, 2);
}

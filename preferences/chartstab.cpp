#include "preferences/chartstab.h"

#include "charts/chartpalette.h"
#include "core/constants.h"
#include "core/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>

namespace {

// Stored indexes outside the item list would leave a combo box without a selection,
// which OK would then store as -1.
constexpr int CHOICE_MAX = 2;
constexpr int MODE_MAX = 2;
constexpr int COLOR_MAX = CHART_PALETTE_SIZE - 1;

template <class W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

QSpinBox *intSpin(const QString &name, int min, int max, int value, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

} // namespace

ChartsTab::ChartsTab(QSettings *settings, QWidget *parent) : QWidget(parent), settings(settings)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Charts default settings:", this), 0, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);

    const QSettings &s = *settings;
    settings->beginGroup(Keys::GROUP_CHARTS);
    auto *title = new QLineEdit(settingString(s, Keys::TITLE, Cfg::CHART_TITLE_DEFAULT), this);
    title->setObjectName(Keys::TITLE);
    auto *choice = named(makePlotChoiceCombo(settingInt(s, Keys::SMOOTHCHOICE, 0, 0, CHOICE_MAX)),
                         Keys::SMOOTHCHOICE);

    auto styleBox = [&](const QString &heading, const QString &mode, int modeDef, const QString &brush,
                        int brushDef, const QString &width, double widthDef, const QString &points,
                        double pointsDef) {
        auto *box = new QGroupBox(heading, this);
        auto *form = new QFormLayout(box);
        if (!mode.isEmpty())
            form->addRow("Display:", named(makeChartModeCombo(settingInt(s, mode, modeDef, 0, MODE_MAX)), mode));
        form->addRow("Color:", named(makeChartColorCombo(settingInt(s, brush, brushDef, 0, COLOR_MAX)), brush));
        form->addRow("Line width:", named(makeLineWidthSpin(settingDouble(s, width, widthDef)), width));
        if (!points.isEmpty())
            form->addRow("Point size:", named(makePointSizeSpin(settingDouble(s, points, pointsDef)), points));
        return box;
    };
    auto *raw = styleBox("Raw data", Keys::RAWMODE, 0, Keys::RAWBRUSH, 1, Keys::RAWWIDTH, 3.0,
                         Keys::RAWPOINTSIZE, 8.0);
    auto *processed = styleBox("Processed data", Keys::SMOOTHMODE, 0, Keys::SMOOTHBRUSH, 2, Keys::SMOOTHWIDTH,
                               3.0, Keys::SMOOTHPOINTSIZE, 8.0);
    auto *errors = styleBox("Error bars", QString(), 0, Keys::ERRBRUSH, 0, Keys::ERRWIDTH, 1.5, QString(), 0.0);
    errors->setToolTip("Error bars are drawn for imported data that carries an\n"
                       "uncertainty, e.g. the average of a set of fix ave/* blocks.");

    auto *window = intSpin(Keys::SMOOTHWINDOW, 5, 999, settingInt(s, Keys::SMOOTHWINDOW, 10, 5, 999), this);
    auto *order = intSpin(Keys::SMOOTHORDER, 1, 20, settingInt(s, Keys::SMOOTHORDER, 4, 1, 20), this);
    auto *gridBox = named(new QCheckBox(this), Keys::GRID);
    gridBox->setChecked(settingBool(s, Keys::GRID, true));
    auto *minorBox = named(new QCheckBox(this), Keys::MINORGRID);
    minorBox->setChecked(settingBool(s, Keys::MINORGRID, true));
    settings->endGroup();
    // The window size is a top-level setting, not part of the charts group.
    auto *width = intSpin(Keys::CHARTX, 400, 40000, settingInt(s, Keys::CHARTX, 640, 400, 40000), this);
    auto *height = intSpin(Keys::CHARTY, 300, 30000, settingInt(s, Keys::CHARTY, 480, 300, 30000), this);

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

    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 0);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 1);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Expanding, QSizePolicy::Expanding), 10, 2);
}

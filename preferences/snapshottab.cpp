#include "preferences/snapshottab.h"

#include "core/constants.h"
#include "core/settings.h"
#include "core/smallwidgets.h"
#include "snapshot/viewerstate.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>

#include <algorithm>
#include <iterator>

namespace {

// The engine reads these numbers: a decimal point whatever the user's locale.
QDoubleValidator *doubleValidator(double min, double max, QObject *parent)
{
    auto *validator = new QDoubleValidator(min, max, 100, parent);
    validator->setLocale(QLocale::c());
    return validator;
}

QIntValidator *intValidator(int min, int max, QObject *parent)
{
    auto *validator = new QIntValidator(min, max, parent);
    validator->setLocale(QLocale::c());
    return validator;
}

} // namespace

SnapshotTab::SnapshotTab(QSettings *settings, QWidget *parent) : QWidget(parent), settings(settings)
{
    const QString captions[][2] = {
        {"Image width:", "Show Box:"},
        {"Image height:", "Box Diameter:"},
        {"Zoom factor:", "Box Color:"},
        {"Horizontal View Angle:", "Show Axes:"},
        {"Vertical View Angle:", "Axes Length:"},
        {"Antialias:", "Axes Diameter:"},
        {"HQ Image mode:", "VDW Style:"},
        {"Shiny Image mode:", "Dynamic Bonds:"},
        {"Background Color:", "Bond Cutoff:"},
        {"Background Gradient:", QString()},
        {"Background2 Color:", QString()},
    };

    settings->beginGroup(Keys::GROUP_SNAPSHOT);
    // Width and height within the viewer's own range: a larger picture only wastes memory.
    auto *sizeValidator = intValidator(kImageSizeMin, kImageSizeMax, this);
    auto *xsize = makeEdit(Keys::XSIZE, "600", sizeValidator);
    auto *ysize = makeEdit(Keys::YSIZE, "600", sizeValidator);
    auto *zoom = makeEdit(Keys::ZOOM, "1.0", doubleValidator(0.01, 100.0, this));
    auto *hrot = makeEdit(Keys::HROT, "60", intValidator(0, 360, this));
    auto *vrot = makeEdit(Keys::VROT, "30", intValidator(-180, 180, this));
    auto *anti = makeCheck("anti", Keys::ANTIALIAS, false);
    auto *ssao = makeCheck(Keys::SSAO, Keys::SSAO, false);
    auto *shiny = makeCheck("shiny", Keys::SHINYSTYLE, true);
    auto *colorValidator = new QColorValidator(this);
    auto *backcolor = makeEdit(Keys::BACKCOLOR, "black", colorValidator);
    auto *usegradient = makeCheck(Keys::USEGRADIENT, Keys::USEGRADIENT, true);
    auto *backcolor2 = makeEdit(Keys::BACKCOLOR2, "white", colorValidator);
    auto *box = makeCheck(Keys::BOX, Keys::BOX, true);
    auto *boxdiam = makeEdit(Keys::BOXDIAM, "0.025", doubleValidator(kBoxDiameterMin, kBoxDiameterMax, this));
    auto *boxcolor = makeEdit(Keys::BOXCOLOR, "gold", colorValidator);
    auto *axes = makeCheck(Keys::AXES, Keys::AXES, false);
    auto *axeslen = makeEdit(Keys::AXESLEN, "0.5", doubleValidator(kAxesLengthMin, kAxesLengthMax, this));
    auto *axesdiam = makeEdit(Keys::AXESDIAM, "0.05", doubleValidator(kAxesDiameterMin, kAxesDiameterMax, this));
    auto *vdwstyle = makeCheck(Keys::VDWSTYLE, Keys::VDWSTYLE, false);
    auto *autobond = makeCheck(Keys::AUTOBOND, Keys::AUTOBOND, false);
    auto *bondcut = makeEdit(Keys::BONDCUT, "1.6", nullptr);
    settings->endGroup();

    auto *completer = new QColorCompleter(this);
    const QFontMetrics metrics(font());
    const QSize colorSize(12 * metrics.averageCharWidth(), metrics.height() + 4);
    for (QLineEdit *edit : {backcolor, backcolor2, boxcolor}) {
        edit->setCompleter(completer);
        edit->setFixedSize(colorSize);
    }

    auto *grid = new QGridLayout(this);
    for (int row = 0; row < 11; ++row)
        for (int side = 0; side < 2; ++side)
            if (!captions[row][side].isEmpty())
                grid->addWidget(new QLabel(captions[row][side], this), row, side * 3, Qt::AlignTop);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 0, 2, 12, 1);

    QWidget *const left[] = {xsize, ysize, zoom, hrot, vrot, anti, ssao, shiny, backcolor, usegradient, backcolor2};
    QWidget *const right[] = {box, boxdiam, boxcolor, axes, axeslen, axesdiam, vdwstyle, autobond, bondcut};
    const QWidget *const centred[] = {anti,    ssao,      shiny, usegradient, box,      axes,
                                      vdwstyle, autobond, backcolor, backcolor2, boxcolor, bondcut};
    auto place = [&](QWidget *widget, int row, int column) {
        const bool centre = std::find(std::begin(centred), std::end(centred), widget) != std::end(centred);
        grid->addWidget(widget, row, column, centre ? Qt::AlignVCenter : Qt::AlignTop);
    };
    for (int row = 0; row < int(std::size(left)); ++row) place(left[row], row, 1);
    for (int row = 0; row < int(std::size(right)); ++row) place(right[row], row, 4);
    for (int column : {0, 1, 3, 4}) grid->setColumnStretch(column, 1);
    grid->setRowStretch(11, 1);

    connect(vdwstyle, &QCheckBox::toggled, this, &SnapshotTab::chooseVdw);
    connect(autobond, &QCheckBox::toggled, this, &SnapshotTab::chooseBond);
    backcolor2->setEnabled(usegradient->isChecked());
    connect(usegradient, &QCheckBox::toggled, backcolor2, &QWidget::setEnabled);
}

QLineEdit *SnapshotTab::makeEdit(const QString &key, const QString &def, QValidator *validator)
{
    auto *edit = new QLineEdit(settingString(*settings, key, def), this);
    edit->setObjectName(key);
    if (validator) edit->setValidator(validator);
    return edit;
}

QCheckBox *SnapshotTab::makeCheck(const QString &name, const QString &key, bool def)
{
    auto *box = new QCheckBox(this);
    box->setObjectName(name);
    box->setChecked(settingBool(*settings, key, def));
    return box;
}

void SnapshotTab::chooseVdw()
{
    auto *vdw = findChild<QCheckBox *>(Keys::VDWSTYLE);
    auto *bond = findChild<QCheckBox *>(Keys::AUTOBOND);
    if (vdw && bond && vdw->isChecked()) bond->setChecked(false);
}

void SnapshotTab::chooseBond()
{
    auto *vdw = findChild<QCheckBox *>(Keys::VDWSTYLE);
    auto *bond = findChild<QCheckBox *>(Keys::AUTOBOND);
    if (vdw && bond && bond->isChecked()) vdw->setChecked(false);
}

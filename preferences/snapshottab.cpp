/*
 * Builds the Snapshot Image tab as a grid in two halves: the left half in columns 0 and 1, the
 * right half in columns 3 and 4, split by a vertical line in column 2. All controls are made
 * through SettingControls, and most line edits are named after their setting's key. Captions come
 * from a row-by-side table whose order must match the left and right widget lists. The tab also
 * keeps VDW style and dynamic bonds from both being checked, and enables the second background
 * colour only while the gradient is on.
 */
#include "preferences/snapshottab.h"

#include "core/constants.h"
#include "core/settingdecls.h"
#include "core/smallwidgets.h"
#include "preferences/settingcontrols.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <iterator>

SnapshotTab::SnapshotTab(SettingControls &controls, QWidget *parent) : QWidget(parent)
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

    // The generic edit lambda serves every declaration type that has a line overload and names
    // each edit by the setting's key.
    auto edit = [&](const auto &setting) { return controls.line(setting, setting.key, this); };
    auto check = [&](const BoolSetting &setting, const QString &name) { return controls.check(setting, name, {}, this); };
    // Width and height within the viewer's own range: a larger picture only wastes memory.
    auto *xsize = edit(Decl::XSIZE);
    auto *ysize = edit(Decl::YSIZE);
    auto *zoom = edit(Decl::ZOOM);
    auto *hrot = edit(Decl::HROT);
    auto *vrot = edit(Decl::VROT);
    auto *anti = check(Decl::ANTIALIAS, "anti");
    auto *ssao = check(Decl::SSAO, Keys::SSAO);
    auto *shiny = check(Decl::SHINYSTYLE, "shiny");
    auto *backcolor = edit(Decl::BACKCOLOR);
    auto *usegradient = check(Decl::USEGRADIENT, Keys::USEGRADIENT);
    auto *backcolor2 = edit(Decl::BACKCOLOR2);
    auto *box = check(Decl::BOX, Keys::BOX);
    auto *boxdiam = edit(Decl::BOXDIAM);
    auto *boxcolor = edit(Decl::BOXCOLOR);
    auto *axes = check(Decl::AXES, Keys::AXES);
    auto *axeslen = edit(Decl::AXESLEN);
    auto *axesdiam = edit(Decl::AXESDIAM);
    auto *vdwstyle = check(Decl::VDWSTYLE, Keys::VDWSTYLE);
    auto *autobond = check(Decl::AUTOBOND, Keys::AUTOBOND);
    // The viewer takes only a cut-off above its floor; any other text reads as the default.
    auto *bondcut = controls.line(Decl::BONDCUT, Keys::BONDCUT, this, SettingControls::Range::Unchecked);

    // One validator and one completer are shared by the three colour edits. Each edit gets a fixed
    // size of twelve average characters across and one line height plus four pixels.
    auto *colorValidator = new QColorValidator(this);
    auto *completer = new QColorCompleter(this);
    const QFontMetrics metrics(font());
    const QSize colorSize(12 * metrics.averageCharWidth(), metrics.height() + 4);
    for (QLineEdit *edit : {backcolor, backcolor2, boxcolor}) {
        edit->setValidator(colorValidator);
        edit->setCompleter(completer);
        edit->setFixedSize(colorSize);
    }

    auto *grid = new QGridLayout(this);
    // Empty captions, the last two rows on the right, get no label.
    for (int row = 0; row < 11; ++row)
        for (int side = 0; side < 2; ++side)
            if (!captions[row][side].isEmpty())
                grid->addWidget(new QLabel(captions[row][side], this), row, side * 3, Qt::AlignTop);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line spans 12 rows, one more than the captions, so it reaches the stretching row 11.
    grid->addWidget(line, 0, 2, 12, 1);

    // Both lists are indexed by row and must follow the captions table; for example, bondcut is
    // entry 8 of the right list, beside "Bond Cutoff:".
    QWidget *const left[] = {xsize, ysize, zoom, hrot, vrot, anti, ssao, shiny, backcolor, usegradient, backcolor2};
    QWidget *const right[] = {box, boxdiam, boxcolor, axes, axeslen, axesdiam, vdwstyle, autobond, bondcut};
    // Check boxes and the colour and cut-off edits are centred vertically on their row; every
    // other control is aligned to the top.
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
    // The initial enabled state is set here, because the connection below only reacts to later
    // toggles.
    backcolor2->setEnabled(usegradient->isChecked());
    connect(usegradient, &QCheckBox::toggled, backcolor2, &QWidget::setEnabled);
}

// Looks both boxes up by object name on each call. Checking VDW style clears dynamic bonds; that
// fires chooseBond, which changes nothing because the bonds box is then unchecked.
void SnapshotTab::chooseVdw()
{
    auto *vdw = findChild<QCheckBox *>(Keys::VDWSTYLE);
    auto *bond = findChild<QCheckBox *>(Keys::AUTOBOND);
    if (vdw && bond && vdw->isChecked()) bond->setChecked(false);
}

// Mirrors chooseVdw: checking dynamic bonds clears VDW style, and the resulting chooseVdw call
// finds VDW unchecked and stops.
void SnapshotTab::chooseBond()
{
    auto *vdw = findChild<QCheckBox *>(Keys::VDWSTYLE);
    auto *bond = findChild<QCheckBox *>(Keys::AUTOBOND);
    if (vdw && bond && bond->isChecked()) vdw->setChecked(false);
}

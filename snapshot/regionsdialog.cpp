/*
 * Builds a grid dialog with one editable row per region, then reads the edited rows back. The
 * constructor fills rows from the RegionInfo records and keeps each row's widgets in a Fields
 * entry. rows() turns those widgets into RegionRowInput values in the same order. Text fields that
 * fail their validator leave the matching RegionRowInput member untouched.
 */
#include "snapshot/regionsdialog.h"

#include "core/smallwidgets.h"
#include "snapshot/dumpimagecommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

RegionsDialog::RegionsDialog(const std::map<std::string, RegionInfo *> &regions, QWidget *parent)
    : SnapshotDialog(QStringLiteral("Visualize Regions"), parent)
{
    auto *grid = new QGridLayout(this);
    // Lets the dialog grow or shrink to fit the rows, so long region lists resize the window.
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    grid->addWidget(framedHeader(QStringLiteral("Visualize Regions:")), 0, 0, 1, 7, Qt::AlignHCenter);
    grid->addWidget(new QHline, 1, 0, 1, 7);
    // Seven headers, matching the seven-column span of the header and separator lines.
    const QStringList headers = {"Region ID:", "Show:", "Style:", "Color:", "Size:", "# Points:", "Opacity:"};
    for (int c = 0; c < headers.size(); ++c) grid->addWidget(new QLabel(headers[c]), 2, c, Qt::AlignHCenter);
    grid->addWidget(new QHline, 3, 0, 1, 7);

    // One completer is shared by every row's color field.
    auto *completer = new QColorCompleter(this);
    // The editable columns from column 3 on: width in characters and validator.
    struct EditColumn {
        int width;
        const QValidator *validator;
    };
    // The order must match texts and targets below: color, diameter, point count, opacity. Entry i
    // sizes and validates column 3 + i.
    const EditColumn edits[] = {{12, new QColorValidator(this)},
                                {8, new QDoubleValidator(1.0e-10, 1.0e10, 10, this)},
                                {10, new QIntValidator(100, 1000000, this)},
                                {8, new QDoubleValidator(0.0, 1.0, 3, this)}};
    const QFontMetrics fm(font());
    // Widths are in average characters. With a 7-pixel average, the color field is 84 pixels wide
    // and the opacity field 56.
    const int w = fm.averageCharWidth(), h = fm.height();
    // Rows 0 to 3 hold the title, the header labels and two separators.
    int row = 4;
    // A std::map iterates in key order, so rows appear sorted by region ID.
    for (const auto &[id, info] : regions) {
        Fields f;
        f.id = id;
        grid->addWidget(new QLabel(QString::fromStdString(id)), row, 0);
        f.show = new QCheckBox;
        f.show->setChecked(info->show);
        grid->addWidget(f.show, row, 1, Qt::AlignHCenter);
        f.style = new QComboBox;
        f.style->addItems({"frame", "filled", "transparent", "points"});
        // The stored style is used directly as a combo index, so its values must follow the item
        // order above.
        f.style->setCurrentIndex(info->style);
        grid->addWidget(f.style, row, 2);
        const QString texts[] = {info->color, g6(info->diameter), QString::number(info->npoints), g6(info->opacity)};
        // Pointers to the Fields members let the loop store each new edit into the right member.
        QLineEdit **targets[] = {&f.color, &f.diameter, &f.npoints, &f.opacity};
        for (int i = 0; i < 4; ++i) {
            auto *edit = new QLineEdit(texts[i]);
            edit->setFixedSize(edits[i].width * w, h + 4);
            edit->setValidator(edits[i].validator);
            grid->addWidget(edit, row, 3 + i);
            *targets[i] = edit;
        }
        f.color->setCompleter(completer);
        // fields keeps row order, which rows() relies on.
        fields.append(f);
        ++row;
    }
    grid->addWidget(new QHline, row++, 0, 1, 7);
    // The buttons go in the row after the closing separator.
    addButtonRow(grid, row, 7, QStringLiteral("Howto_viz.html#visualizing-regions"));
}

QList<RegionRowInput> RegionsDialog::rows() const
{
    QList<RegionRowInput> result;
    for (const Fields &f : fields) {
        RegionRowInput in;
        in.id = f.id;
        in.show = f.show->isChecked();
        in.style = f.style->currentIndex();
        // Text in an intermediate or invalid state, such as an empty opacity, leaves the member at
        // RegionRowInput's default.
        if (f.color->hasAcceptableInput()) in.color = f.color->text();
        if (f.diameter->hasAcceptableInput()) in.diameter = f.diameter->text().toDouble();
        if (f.npoints->hasAcceptableInput()) in.npoints = f.npoints->text().toInt();
        if (f.opacity->hasAcceptableInput()) in.opacity = f.opacity->text().toDouble();
        result.append(in);
    }
    return result;
}

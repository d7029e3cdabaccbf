/*
 * Builds a grid dialog with one editable row per compute and per fix, and reads those rows back as
 * GraphicsRowInput records. The constructor lays out a header, calls addTable for computes and
 * then for fixes, each filling its own Fields list and advancing a shared row counter, and ends
 * with the button row. read works only through the stored widget pointers, so it must run while
 * the dialog's widgets exist.
 */
#include "snapshot/computefixdialog.h"

#include "core/smallwidgets.h"
#include "snapshot/dumpimagecommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kColumns = 9;

} // namespace

ComputeFixDialog::ComputeFixDialog(const std::map<std::string, ImageInfo *> &computes,
                                   const std::map<std::string, ImageInfo *> &fixes,
                                   const QMap<QString, QString> &computeHelp, const QMap<QString, QString> &fixHelp,
                                   QWidget *parent)
    : SnapshotDialog(QStringLiteral("Visualize Compute and Fix Graphics Objects"), parent), grid(new QGridLayout(this))
{
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // Equal stretch factors share any spare width evenly across the nine columns.
    for (int c = 0; c < kColumns; ++c) grid->setColumnStretch(c, 2);
    grid->addWidget(framedHeader(QStringLiteral("Visualize Compute and Fix Graphics Objects:")), 0, 0, 1, kColumns,
                    Qt::AlignHCenter);
    grid->addWidget(new QHline, 1, 0, 1, kColumns);
    int row = 2;
    // A table and its headers appear only when it has at least one entry; its Fields list then
    // stays empty and reads back as no rows.
    if (!computes.empty())
        addTable(row, QStringLiteral("Compute ID:"), QStringLiteral("Compute style:"), computes, computeHelp,
                 computeFields);
    if (!fixes.empty())
        addTable(row, QStringLiteral("Fix ID:"), QStringLiteral("Fix style:"), fixes, fixHelp, fixFields);
    addButtonRow(grid, row, kColumns, QStringLiteral("dump_image.html"));
}

void ComputeFixDialog::addTable(int &row, const QString &idHeader, const QString &styleHeader,
                                const std::map<std::string, ImageInfo *> &table, const QMap<QString, QString> &help,
                                QList<Fields> &fields)
{
    // Nine headers, one per grid column, so their count must stay equal to kColumns.
    const QStringList headers = {idHeader,   styleHeader, "Show:",    "Color Style:", "Color:",
                                 "Opacity:", "Flag #1:",  "Flag #2:", "Help:"};
    for (int c = 0; c < headers.size(); ++c) grid->addWidget(new QLabel(headers[c]), row, c, Qt::AlignHCenter);
    grid->addWidget(new QHline, row + 1, 0, 1, kColumns);
    row += 2;

    // One completer and the validators are shared by every row of this table and are parented to
    // the dialog.
    auto *completer = new QColorCompleter(this);
    auto *colorValidator = new QColorValidator(this);
    auto *opacityValidator = new QDoubleValidator(0.0, 1.0, 3, this);
    const QFontMetrics fm(font());
    const int w = fm.averageCharWidth(), h = fm.height();
    // The editable columns: width in characters and validator (none for the flags).
    struct EditColumn {
        int column, width;
        const QValidator *validator;
    };
    // Entry i matches texts[i] and targets[i] below: colour, opacity (0 to 1, 3 decimals), flag 1,
    // flag 2. With an average character width of 7 pixels, the colour field is 84 pixels wide.
    const EditColumn edits[] = {{4, 12, colorValidator}, {5, 8, opacityValidator}, {6, 8, nullptr}, {7, 8, nullptr}};
    // std::map iterates in key order, so rows are sorted by id as strings: "10" comes before "2".
    for (const auto &[id, info] : table) {
        Fields f;
        f.id = id;
        grid->addWidget(new QLabel(QString::fromStdString(id)), row, 0);
        grid->addWidget(new QLabel(info->style), row, 1);
        f.show = new QCheckBox;
        f.show->setChecked(info->show);
        grid->addWidget(f.show, row, 2, Qt::AlignHCenter);
        f.colorStyle = new QComboBox;
        f.colorStyle->addItems({"type", "element", "const"});
        // The item order type, element, const is the integer colour style stored in the image
        // information, and read returns it by index.
        f.colorStyle->setCurrentIndex(info->colorStyle);
        grid->addWidget(f.colorStyle, row, 3);
        const QString texts[] = {info->color, g6(info->opacity), g6(info->flag1), g6(info->flag2)};
        QLineEdit **targets[] = {&f.color, &f.opacity, &f.flag1, &f.flag2};
        for (int i = 0; i < 4; ++i) {
            auto *edit = new QLineEdit(texts[i]);
            edit->setFixedSize(edits[i].width * w, h + 4);
            if (edits[i].validator) edit->setValidator(edits[i].validator);
            grid->addWidget(edit, row, edits[i].column);
            *targets[i] = edit;
        }
        f.color->setCompleter(completer);
        auto *helpButton = new QPushButton(QIcon(QStringLiteral(":/icons/system-help.svg")), QString());
        // A style absent from the help map gives an empty page name, which the button still emits.
        const QString page = help.value(info->style);
        helpButton->setObjectName(page);
        helpButton->setAutoDefault(false);
        // page is captured by value, so the lambda stays valid after this function's locals are
        // gone.
        connect(helpButton, &QPushButton::released, this, [this, page]() { Q_EMIT helpRequested(page); });
        grid->addWidget(helpButton, row, 8);
        fields.append(f);
        ++row;
    }
    grid->addWidget(new QHline, row++, 0, 1, kColumns);
}

QList<GraphicsRowInput> ComputeFixDialog::read(const QList<Fields> &fields)
{
    QList<GraphicsRowInput> rows;
    for (const Fields &f : fields) {
        GraphicsRowInput in;
        in.id = f.id;
        in.show = f.show->isChecked();
        in.colorStyle = f.colorStyle->currentIndex();
        if (f.color->hasAcceptableInput()) in.color = f.color->text();
        if (f.opacity->hasAcceptableInput()) in.opacity = f.opacity->text().toDouble();
        in.flag1 = f.flag1->text().toDouble();
        in.flag2 = f.flag2->text().toDouble();
        rows.append(in);
    }
    return rows;
}

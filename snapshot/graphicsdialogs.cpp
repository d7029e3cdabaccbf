// Compute, fix and region graphics of the snapshot viewer: the records kept in step
// with the engine and the two dialogs that choose what is drawn.
#include "core/constants.h"
#include "core/smallwidgets.h"
#include "engine/stdcapture.h"
#include "engine/varnokwrapper.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/graphicstables.h"
#include "snapshot/imageviewer.h"
#include "snapshot/rendercycle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <future>

namespace {

// The engine's answer to one command. The command runs on a helper thread while this
// thread empties the capture pipe, so a listing larger than the pipe neither stalls
// the engine (and with it the GUI) nor is cut short.
QString capturedOutput(VarnokWrapper *wrapper, const QString &command)
{
    // Capture is started before the command is launched, so output written at the very start of
    // the command is caught too. The helper thread only runs the command, and this thread is the
    // only reader of the pipe.
    StdCapture capture;
    capture.beginCapture();
    std::string text;
    // std::launch::async forces a real thread. With deferred launch, wait_for would never report
    // ready and the polling loop below would never end.
    auto done = std::async(std::launch::async, [wrapper, command]() { wrapper->command(command); });
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) text += capture.getChunk();
    // One more drain after completion picks up whatever was written between the last poll and the
    // end of the command.
    text += capture.getChunk();
    capture.endCapture();
    // Whatever remains after endCapture is appended last, so the chunks stay in the order they
    // were read.
    text += capture.getCapture();
    // The collected bytes are decoded as UTF-8 with an explicit length rather than relying on a
    // terminator.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A raised, framed label used as the title row of both dialogs. The grid that receives it becomes
// its owner.
QLabel *framedHeader(const QString &text)
{
    auto *header = new QLabel(text);
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(1);
    header->setMargin(10);
    return header;
}

// Returns the widget in a grid cell cast to W, or null when the cell is empty, holds a nested
// layout, or holds a widget of another type. The row readers use the null result to skip rows
// whose column 0 is not a label.
template <class W>
W *widgetAt(QGridLayout *layout, int row, int column)
{
    QLayoutItem *item = layout->itemAtPosition(row, column);
    return item ? qobject_cast<W *>(item->widget()) : nullptr;
}

// The three dialog buttons; Apply is the default.
QPushButton *addButton(QLayout *row, const char *icon, const char *text)
{
    // Auto-default is off, so Enter in a field does not press whichever button has focus; the
    // caller makes Apply the default afterwards. The button is added only when the layout is a box
    // layout, otherwise the caller must place it.
    auto *button = new QPushButton(QIcon(QLatin1String(icon)), QLatin1String(text));
    button->setAutoDefault(false);
    if (auto *box = qobject_cast<QBoxLayout *>(row)) box->addWidget(button);
    return button;
}

} // namespace

// Refuses to run without a wrapper or while the render engine is running. Records whose IDs the
// engine no longer has are deleted, then the "info computes fixes" listing adds records for new
// IDs with graphics-drawing styles. The styles button stays enabled only while either table holds
// a record.
void ImageViewer::updateFixes()
{
    if (!wrapper || (engine && engine->isRunning())) return;
    dropVanished(computeImages, [this](const std::string &id) { return wrapper->hasId("compute", id.c_str()) != 0; });
    dropVanished(fixImages, [this](const std::string &id) { return wrapper->hasId("fix", id.c_str()) != 0; });
    const QString listing = capturedOutput(wrapper, QStringLiteral("info computes fixes"));
    mergeComputeFixListing(computeImages, fixImages, parseComputeFixListing(listing), computeImageStyles,
                           fixImageStyles);
    if (auto *button = findChild<QPushButton *>(QStringLiteral("image_styles")))
        button->setEnabled(!computeImages.empty() || !fixImages.empty());
}

// Same guards as updateFixes. Region names are collected by index from the engine's ID list, so
// mergeRegionNames can colour a new region by its position in that list.
void ImageViewer::updateRegions()
{
    if (!wrapper || (engine && engine->isRunning())) return;
    dropVanished(regionImages, [this](const std::string &id) { return wrapper->hasId("region", id.c_str()) != 0; });
    QStringList names;
    const int count = wrapper->idCount("region");
    for (int i = 0; i < count; ++i) names << wrapper->idName("region", i);
    mergeRegionNames(regionImages, names);
    if (auto *button = findChild<QPushButton *>(QStringLiteral("regions"))) button->setEnabled(!regionImages.empty());
}

// Appends one row per record in the map's key order, starting at `row` and leaving `row` one past
// the last. readFixComputeRows later scans the same span, firstRow to firstRow+size-1, and finds
// each record again by the ID label in column 0.
void ImageViewer::buildFixComputeRows(QGridLayout *layout, int &row, const std::map<std::string, ImageInfo *> &table,
                                      const QMap<QString, QString> &helpPages)
{
    // Owned by the dialog when there is one, so that reopening it does not pile them up.
    QWidget *owner = layout->parentWidget() ? layout->parentWidget() : this;
    // One completer and one set of validators are shared by every row of this table instead of
    // being created per row.
    auto *completer = new QColorCompleter(owner);
    auto *colorValidator = new QColorValidator(owner);
    auto *opacityValidator = new QDoubleValidator(0.0, 1.0, 3, owner);
    // Field sizes are counted in average character widths of the viewer's font: 12 for a colour
    // name, 8 for numbers. The height is one text line plus 4 pixels.
    const QFontMetrics fm(font());
    const int w = fm.averageCharWidth(), h = fm.height();
    for (const auto &[id, info] : table) {
        layout->addWidget(new QLabel(QString::fromStdString(id)), row, 0);
        layout->addWidget(new QLabel(info->style), row, 1);
        auto *show = new QCheckBox;
        show->setChecked(info->show);
        layout->addWidget(show, row, 2, Qt::AlignHCenter);
        auto *colorStyle = new QComboBox;
        colorStyle->addItems({"type", "element", "const"});
        // The record stores the index into this list (0 type, 1 element, 2 const), so the item
        // order must not change.
        colorStyle->setCurrentIndex(info->colorStyle);
        layout->addWidget(colorStyle, row, 3);
        auto *color = new QLineEdit(info->color);
        color->setFixedSize(12 * w, h + 4);
        color->setCompleter(completer);
        color->setValidator(colorValidator);
        layout->addWidget(color, row, 4);
        auto *opacity = new QLineEdit(g6(info->opacity));
        opacity->setFixedSize(8 * w, h + 4);
        opacity->setValidator(opacityValidator);
        layout->addWidget(opacity, row, 5);
        const double flags[] = {info->flag1, info->flag2};
        for (int i = 0; i < 2; ++i) {
            auto *flag = new QLineEdit(g6(flags[i]));
            flag->setFixedSize(8 * w, h + 4);
            layout->addWidget(flag, row, 6 + i);
        }
        auto *help = new QPushButton(QIcon(QStringLiteral(":/icons/system-help.svg")), QString());
        // The help button carries its page as object name, looked up by the record's style; a
        // style without an entry gets an empty name. getHelp reads the name back from the sender.
        help->setObjectName(helpPages.value(info->style));
        help->setAutoDefault(false);
        connect(help, &QPushButton::released, this, &ImageViewer::getHelp);
        layout->addWidget(help, row, 8);
        ++row;
    }
}

// A row is written back only if its label still names a record of `table`. Show, colour style and
// both flags are always taken. Colour and opacity keep their old values when their validator
// rejects the text.
void ImageViewer::readFixComputeRows(QGridLayout *layout, int firstRow, std::map<std::string, ImageInfo *> &table)
{
    // With an empty table `last` is firstRow - 1, so the loop body never runs.
    const int last = firstRow + int(table.size()) - 1;
    for (int row = firstRow; row <= last; ++row) {
        auto *label = widgetAt<QLabel>(layout, row, 0);
        if (!label) continue;
        auto found = table.find(label->text().toStdString());
        if (found == table.end()) continue;
        ImageInfo *info = found->second;
        if (auto *show = widgetAt<QCheckBox>(layout, row, 2)) info->show = show->isChecked();
        if (auto *style = widgetAt<QComboBox>(layout, row, 3)) info->colorStyle = style->currentIndex();
        if (auto *color = widgetAt<QLineEdit>(layout, row, 4); color && color->hasAcceptableInput())
            info->color = color->text();
        if (auto *opacity = widgetAt<QLineEdit>(layout, row, 5); opacity && opacity->hasAcceptableInput())
            info->opacity = opacity->text().toDouble();
        if (auto *flag = widgetAt<QLineEdit>(layout, row, 6)) info->flag1 = flag->text().toDouble();
        if (auto *flag = widgetAt<QLineEdit>(layout, row, 7)) info->flag2 = flag->text().toDouble();
    }
}

// Refreshes both tables first, so the dialog lists the current computes and fixes; nothing opens
// when both are empty or the engine is busy. The dialog lives on the stack, so every widget and
// validator parented to it is destroyed on return.
void ImageViewer::fixSettings()
{
    updateFixes();
    if (computeImages.empty() && fixImages.empty()) return;
    if (engine && engine->isRunning()) return;

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("VARNOK-GUI - Visualize Compute and Fix Graphics Objects"));
    dialog.setWindowIcon(QIcon(Cfg::MAIN_ICON));
    dialog.setMinimumSize(400, 300);
    dialog.setContentsMargins(5, 5, 5, 5);
    auto *grid = new QGridLayout(&dialog);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // Nine equally stretched columns: ID, style, show, colour style, colour, opacity, two flags
    // and help.
    for (int c = 0; c < 9; ++c) grid->setColumnStretch(c, 2);
    grid->addWidget(framedHeader(QStringLiteral("Visualize Compute and Fix Graphics Objects:")), 0, 0, 1, 9,
                    Qt::AlignHCenter);
    grid->addWidget(new QHline, 1, 0, 1, 9);

    const QStringList commonHeaders = {"Show:", "Color Style:", "Color:", "Opacity:", "Flag #1:", "Flag #2:", "Help:"};
    auto addHeader = [&](int row, const QString &idHeader, const QString &styleHeader) {
        const QStringList headers = QStringList{idHeader, styleHeader} + commonHeaders;
        for (int c = 0; c < headers.size(); ++c) grid->addWidget(new QLabel(headers[c]), row, c, Qt::AlignHCenter);
        grid->addWidget(new QHline, row + 1, 0, 1, 9);
    };
    int row = 2;
    // Rows 2 and 3 hold the compute header labels and their line, so compute records begin at row
    // 4.
    const int computeRow = 4;
    if (!computeImages.empty()) {
        addHeader(row, QStringLiteral("Compute ID:"), QStringLiteral("Compute style:"));
        row = computeRow;
        buildFixComputeRows(grid, row, computeImages, computeHelpPages);
        grid->addWidget(new QHline, row++, 0, 1, 9);
    }
    // The fix section needs two header rows at `row`, so fix records start two rows below it. With
    // 3 computes: records in rows 4–6, line at 7, fix header at 8–9, fixes from 10. With no
    // computes, the fix header sits at 2–3 and fixes start at 4.
    int fixRow = row + 2;
    if (!fixImages.empty()) {
        addHeader(row, QStringLiteral("Fix ID:"), QStringLiteral("Fix style:"));
        row = fixRow;
        buildFixComputeRows(grid, row, fixImages, fixHelpPages);
        grid->addWidget(new QHline, row++, 0, 1, 9);
    }

    auto *cancel = new QPushButton(QIcon(QStringLiteral(":/icons/dialog-cancel.svg")), QStringLiteral("&Cancel"));
    auto *apply = new QPushButton(QIcon(QStringLiteral(":/icons/dialog-ok.svg")), QStringLiteral("&Apply"));
    auto *help = new QPushButton(QIcon(QStringLiteral(":/icons/system-help.svg")), QStringLiteral("&Help"));
    cancel->setAutoDefault(false);
    help->setAutoDefault(false);
    apply->setAutoDefault(true);
    // Apply is the default button, so Enter in any field accepts the dialog.
    apply->setDefault(true);
    help->setObjectName(QStringLiteral("dump_image.html"));
    grid->addWidget(cancel, row, 0, 1, 3);
    grid->addWidget(apply, row, 3, 1, 3);
    grid->addWidget(help, row, 6, 1, 3);
    connect(cancel, &QPushButton::released, &dialog, &QDialog::reject);
    connect(apply, &QPushButton::released, &dialog, &QDialog::accept);
    connect(help, &QPushButton::released, this, &ImageViewer::getHelp);
    apply->setFocus();

    // Cancel or closing the window leaves every record untouched; only on accept are both tables
    // read back and a new image rendered.
    if (dialog.exec() != QDialog::Accepted) return;
    // The start rows are the ones used while building; a table without records reads nothing.
    readFixComputeRows(grid, computeRow, computeImages);
    readFixComputeRows(grid, fixRow, fixImages);
    createImage();
}

void ImageViewer::readRegionRows(QGridLayout *layout)
{
    // Region rows start at row 4, below the title, a line, the headers and another line, one row
    // per record in map order. So rows 4 through 3+size are scanned, e.g. rows 4–6 for three
    // regions.
    const int last = 3 + int(regionImages.size());
    for (int row = 4; row <= last; ++row) {
        auto *label = widgetAt<QLabel>(layout, row, 0);
        if (!label) continue;
        auto found = regionImages.find(label->text().toStdString());
        if (found == regionImages.end()) continue;
        RegionInfo *info = found->second;
        if (auto *show = widgetAt<QCheckBox>(layout, row, 1)) info->show = show->isChecked();
        if (auto *style = widgetAt<QComboBox>(layout, row, 2)) info->style = style->currentIndex();
        // Yields the edit in a column only when its validator accepts the text, so rejected fields
        // keep the record's previous value.
        auto acceptable = [&](int column) {
            auto *edit = widgetAt<QLineEdit>(layout, row, column);
            return edit && edit->hasAcceptableInput() ? edit : nullptr;
        };
        if (auto *edit = acceptable(3)) info->color = edit->text();
        if (auto *edit = acceptable(4)) info->diameter = edit->text().toDouble();
        if (auto *edit = acceptable(5)) info->npoints = edit->text().toInt();
        if (auto *edit = acceptable(6)) info->opacity = edit->text().toDouble();
    }
}

// Refreshes the region table first and opens nothing when it is empty or the engine is busy. Only
// an accepted dialog writes back and re-renders.
void ImageViewer::regionSettings()
{
    updateRegions();
    if (regionImages.empty()) return;
    if (engine && engine->isRunning()) return;

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("VARNOK-GUI - Visualize Regions"));
    dialog.setWindowIcon(QIcon(Cfg::MAIN_ICON));
    dialog.setMinimumSize(400, 300);
    dialog.setContentsMargins(5, 5, 5, 5);
    auto *grid = new QGridLayout(&dialog);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    grid->addWidget(framedHeader(QStringLiteral("Visualize Regions:")), 0, 0, 1, 7, Qt::AlignHCenter);
    grid->addWidget(new QHline, 1, 0, 1, 7);
    const QStringList headers = {"Region ID:", "Show:", "Style:", "Color:", "Size:", "# Points:", "Opacity:"};
    for (int c = 0; c < headers.size(); ++c) grid->addWidget(new QLabel(headers[c]), 2, c, Qt::AlignHCenter);
    grid->addWidget(new QHline, 3, 0, 1, 7);

    auto *completer = new QColorCompleter(&dialog);
    auto *colorValidator = new QColorValidator(&dialog);
    // Size must lie between 1e-10 and 1e10 (10 decimals), points between 100 and 1000000, and
    // opacity between 0 and 1 (3 decimals).
    auto *sizeValidator = new QDoubleValidator(1.0e-10, 1.0e10, 10, &dialog);
    auto *opacityValidator = new QDoubleValidator(0.0, 1.0, 3, &dialog);
    auto *pointsValidator = new QIntValidator(100, 1000000, &dialog);
    const QFontMetrics fm(dialog.font());
    const int w = fm.averageCharWidth(), h = fm.height();
    int row = 4;
    for (const auto &[id, info] : regionImages) {
        grid->addWidget(new QLabel(QString::fromStdString(id)), row, 0);
        auto *show = new QCheckBox;
        show->setChecked(info->show);
        grid->addWidget(show, row, 1, Qt::AlignHCenter);
        auto *style = new QComboBox;
        // The record stores the index into this list: 0 frame, 1 filled, 2 transparent, 3 points.
        style->addItems({"frame", "filled", "transparent", "points"});
        style->setCurrentIndex(info->style);
        grid->addWidget(style, row, 2);
        // Sizes a field in character widths, attaches its validator, places it in the current row
        // and returns it, so the colour field can also get the completer.
        auto addEdit = [&](const QString &text, int width, const QValidator *validator, int column) {
            auto *edit = new QLineEdit(text);
            edit->setFixedSize(width * w, h + 4);
            edit->setValidator(validator);
            grid->addWidget(edit, row, column);
            return edit;
        };
        addEdit(info->color, 12, colorValidator, 3)->setCompleter(completer);
        addEdit(g6(info->diameter), 8, sizeValidator, 4);
        addEdit(QString::number(info->npoints), 10, pointsValidator, 5);
        addEdit(g6(info->opacity), 8, opacityValidator, 6);
        ++row;
    }
    // The closing line and buttons go below the last region. With two regions: rows 4–5, line at
    // 6, buttons at 7.
    grid->addWidget(new QHline, row++, 0, 1, 7);
    addDialogButtons(dialog, grid, row, QStringLiteral("Howto_viz.html#visualizing-regions"));

    if (dialog.exec() != QDialog::Accepted) return;
    readRegionRows(grid);
    createImage();
}

// Cancel, Apply and Help share one horizontal row spanning the seven region columns. Apply is the
// default and gets focus. The Help button's object name is the page that getHelp opens.
void ImageViewer::addDialogButtons(QDialog &dialog, QGridLayout *grid, int row, const QString &helpPage)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto *cancel = addButton(buttons, ":/icons/dialog-cancel.svg", "&Cancel");
    auto *apply = addButton(buttons, ":/icons/dialog-ok.svg", "&Apply");
    auto *help = addButton(buttons, ":/icons/system-help.svg", "&Help");
    apply->setAutoDefault(true);
    apply->setDefault(true);
    help->setObjectName(helpPage);
    connect(cancel, &QPushButton::released, &dialog, &QDialog::reject);
    connect(apply, &QPushButton::released, &dialog, &QDialog::accept);
    connect(help, &QPushButton::released, this, &ImageViewer::getHelp);
    grid->addLayout(buttons, row, 0, 1, 7);
    apply->setFocus();
}

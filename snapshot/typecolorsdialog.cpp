/*
 * Edits the colour of each atom type in a scrolling grid of rows, each with a swatch button, a
 * name, and three channel fields from 0 to 1. Rows are kept in typeRows in type order, so type i
 * is typeRows[i - 1], and every handler takes the type number. Typing a name from the engine's
 * colour list fills in its channels. Editing channels so they no longer match that named colour
 * renames the row to "typeN". Schemes are loaded and saved as JSON together with the scene lights,
 * which the dialog holds but does not show. rows() reports each row's name and whichever channels
 * its validator accepts.
 */
#include "snapshot/typecolorsdialog.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"
#include "core/smallwidgets.h"
#include "snapshot/colormapicons.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QDoubleValidator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString channelText(double v)
{
    // channelsEdited compares field text against this format, so every channel text is written
    // through this function.
    return QString::number(v, 'f', 3);
}

// The order matches the red, green and blue columns and the JSON keys that saveScheme writes.
const char *const kChannelNames[] = {"red", "green", "blue"};

} // namespace

void saveJsonColors(QWidget *parent, const QJsonArray &colors, const QJsonObject &lights)
{
    const QString answer = QFileDialog::getSaveFileName(parent, "Save Colors to JSON",
                                                        QDir::current().filePath("colors.json"),
                                                        Cfg::FILTER_JSON);
    // An empty answer means the save dialog was cancelled, and nothing is written.
    if (answer.isEmpty()) return;
    const QString path = ensureFileSuffix(answer, "json");
    const QString failure = writeColorScheme(path, colorSchemeDocument(colors, lights));
    // writeColorScheme reports a failure as text; empty text means the write succeeded.
    if (!failure.isEmpty())
        warning(parent, "Save Colors", "Could not open file '" + path + "' for writing.",
                failure.toHtmlEscaped());
}

QJsonObject loadJsonColors(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, "Load Colors from JSON", QDir::currentPath(),
                                                      Cfg::FILTER_JSON);
    // On cancel this returns an empty object, which loadScheme treats as having no colours.
    if (path.isEmpty()) return {};
    // Only regular files: opening a FIFO would block the program.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        warning(parent, "Load Colors", "Could not open file '" + path + "' for reading.");
        return {};
    }
    // Reads one byte past the limit, so a file of exactly kColorSchemeMaxBytes passes and any
    // larger file is caught without reading all of it.
    const QByteArray content = file.read(kColorSchemeMaxBytes + 1);
    if (content.size() > kColorSchemeMaxBytes) {
        warning(parent, "Load Colors", "Invalid JSON colors file '" + path + "': file too large");
        return {};
    }
    const ColorSchemeRead read = parseColorScheme(content, path);
    // The parsed object is returned even when a warning was shown.
    if (!read.warning.isEmpty()) warning(parent, "Load Colors", read.warning);
    return read.object;
}

TypeColorsDialog::TypeColorsDialog(const QList<TypeColor> &colors, int ntypes, const SceneLights &lights,
                                   QWidget *parent)
    : SnapshotDialog(QStringLiteral("Atom Type Colors"), parent), sceneLights(lights)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    auto *title = framedHeader(QStringLiteral("Customize colors:"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(new QHline);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *gridHolder = new QWidget;
    auto *grid = new QGridLayout(gridHolder);
    // Keeps the grid at its content size so the scroll area scrolls rather than squeezing the
    // rows.
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    scroll->setWidget(gridHolder);
    layout->addWidget(scroll, 1);
    layout->addWidget(new QHline);

    // Six columns: type number, swatch, name and the three channels; the empty header sits above
    // the swatches.
    const QStringList headers = {"Type:", "", "Name:", "Red:", "Green:", "Blue:"};
    for (int c = 0; c < headers.size(); ++c) grid->addWidget(new QLabel(headers[c]), 0, c, Qt::AlignHCenter);
    grid->addWidget(new QHline, 1, 0, 1, 6);
    // Grid rows 0 and 1 hold the headers and a line, so type i goes in grid row i + 1 (see
    // addRow).
    for (int i = 1; i <= ntypes; ++i) {
        addRow(grid, i);
        // Colours repeat cyclically past the end of the list, but only types that have their own
        // entry keep its name; with 16 colours, type 17 gets the first colour under the name
        // "type17".
        const TypeColor &entry = colors[(i - 1) % colors.size()];
        showRow(i, i <= colors.size() ? colors[i - 1].name : QStringLiteral("type%1").arg(i), entry.color);
    }

    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(6);
    auto *loadButton = iconButton(":/icons/document-open.svg", "&Load from JSON...");
    auto *saveButton = iconButton(":/icons/document-save.svg", "&Save to JSON...");
    // Equal stretch, so the two file buttons share the width evenly.
    for (QPushButton *b : {loadButton, saveButton}) fileRow->addWidget(b, 4);
    layout->addLayout(fileRow);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    auto *cancel = iconButton(":/icons/dialog-cancel.svg", "&Cancel");
    auto *apply = iconButton(":/icons/dialog-ok.svg", "&Apply");
    auto *reset = iconButton(":/icons/system-restart.svg", "&Reset");
    apply->setAutoDefault(true);
    apply->setDefault(true);
    for (QPushButton *b : {cancel, apply, reset}) buttonRow->addWidget(b);
    layout->addLayout(buttonRow);
    apply->setFocus();
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    connect(apply, &QPushButton::released, this, &QDialog::accept);
    // Reset ends the dialog with the ResetColors code, so the caller can tell it apart from Apply
    // and Cancel.
    connect(reset, &QPushButton::released, this, [this]() { done(ResetColors); });
    connect(loadButton, &QPushButton::released, this, &TypeColorsDialog::loadScheme);
    connect(saveButton, &QPushButton::released, this, &TypeColorsDialog::saveScheme);

    // Sized from the type count and the header and button heights, measured once those widgets
    // exist.
    fitToScreen(ntypes, title->sizeHint().height(), cancel->sizeHint().height());
}

void TypeColorsDialog::addRow(QGridLayout *grid, int type)
{
    const QFontMetrics fm(font());
    // Field sizes follow the dialog font: h is the line height and w the average character width.
    const int h = fm.height(), w = fm.averageCharWidth();
    const int gridRow = type + 1;
    Row row;
    auto *number = new QLabel(QString::number(type));
    number->setFixedSize(4 * w, h + 4);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(number, gridRow, 0, Qt::AlignHCenter);
    row.swatch = new QPushButton;
    // The swatch is a square as tall as a button's minimum height, with its icon inset by 2 px on
    // each side.
    const int side = row.swatch->minimumSizeHint().height();
    row.swatch->setFixedSize(side, side);
    row.swatch->setIconSize(QSize(side - 4, side - 4));
    grid->addWidget(row.swatch, gridRow, 1, Qt::AlignHCenter);
    row.name = new QLineEdit;
    row.name->setFixedSize(14 * w, h + 4);
    // Object names such as type1, red1 and blue1 identify each row's fields by name.
    row.name->setObjectName(QStringLiteral("type%1").arg(type));
    grid->addWidget(row.name, gridRow, 2);
    // One validator per row, parented to the dialog, limits channels to 0..1 with three decimals,
    // so text such as 1.5 is not acceptable input.
    auto *channelValidator = new QDoubleValidator(0.0, 1.0, 3, this);
    for (int c = 0; c < 3; ++c) {
        row.channels[c] = new QLineEdit;
        row.channels[c]->setFixedSize(8 * w, h + 4);
        row.channels[c]->setValidator(channelValidator);
        row.channels[c]->setObjectName(QLatin1String(kChannelNames[c]) + QString::number(type));
        grid->addWidget(row.channels[c], gridRow, 3 + c);
    }
    // The lambdas capture the type number, not the row, because typeRows can reallocate as further
    // rows are appended.
    connect(row.swatch, &QPushButton::released, this, [this, type]() { pickColor(type); });
    connect(row.name, &QLineEdit::textEdited, this, [this, type]() { nameEdited(type); });
    for (QLineEdit *channel : row.channels)
        connect(channel, &QLineEdit::textEdited, this, [this, type]() { channelsEdited(type); });
    // Rows must be added in type order 1, 2, ... because every handler indexes typeRows[type - 1].
    typeRows.append(row);
}

void TypeColorsDialog::showRow(int type, const QString &name, const QColor &color)
{
    // setText does not emit textEdited, so filling a row from code triggers none of the row's
    // handlers.
    Row &row = typeRows[type - 1];
    row.swatch->setIcon(color_icon(color));
    row.name->setText(name);
    const double channels[] = {color.redF(), color.greenF(), color.blueF()};
    for (int c = 0; c < 3; ++c) row.channels[c]->setText(channelText(channels[c]));
}

void TypeColorsDialog::pickColor(int type)
{
    Row &row = typeRows[type - 1];
    // The picker starts from the current field text; text that does not parse reads as 0.
    const QColor start = QColor::fromRgbF(row.channels[0]->text().toFloat(), row.channels[1]->text().toFloat(),
                                          row.channels[2]->text().toFloat());
    const QColor picked = QColorDialog::getColor(start, this, QStringLiteral("Select Atom Type Color"));
    // An invalid colour means the picker was cancelled, and the row stays as it was.
    if (!picked.isValid()) return;
    const double channels[] = {picked.redF(), picked.greenF(), picked.blueF()};
    for (int c = 0; c < 3; ++c) row.channels[c]->setText(channelText(channels[c]));
    row.swatch->setIcon(color_icon(picked));
    // The new channels are checked against the row's name, which is renamed if they no longer
    // match it.
    channelsEdited(type);
}

void TypeColorsDialog::nameEdited(int type)
{
    Row &row = typeRows[type - 1];
    // Only a name from the engine's list changes the swatch and channels; any other name leaves
    // them as they are.
    if (const auto known = imageColorValue(row.name->text()))
        showRow(type, row.name->text(), *known);
}

void TypeColorsDialog::channelsEdited(int type)
{
    Row &row = typeRows[type - 1];
    const auto known = imageColorValue(row.name->text());
    if (!known) return;
    const double channels[] = {known->redF(), known->greenF(), known->blueF()};
    for (int c = 0; c < 3; ++c)
        if (row.channels[c]->text() != channelText(channels[c])) {
            row.name->setText(QStringLiteral("type%1").arg(type));
            return;
        }
}

void TypeColorsDialog::loadScheme()
{
    const QJsonObject scheme = loadJsonColors(this);
    const QJsonArray colors = scheme.value("colors").toArray();
    // A cancelled load, or a file without a colours array, changes nothing, not even the lights.
    if (colors.isEmpty()) return;
    for (int i = 1; i <= typeRows.size(); ++i) {
        // As in the constructor, the file's colours repeat cyclically over the types, and an entry
        // without a name gets "typeN".
        TypeColor c = typeColorFromJson(colors[(i - 1) % colors.size()]);
        if (c.name.isEmpty()) c.name = QStringLiteral("type%1").arg(i);
        showRow(i, c.name, c.color);
    }
    const QJsonObject lights = scheme.value("lights").toObject();
    // Lights are replaced only when the file holds a non-empty lights object.
    if (!lights.isEmpty()) sceneLights = lightsFromJson(lights);
}

void TypeColorsDialog::saveScheme()
{
    QJsonArray colors;
    for (const Row &row : typeRows) {
        QJsonObject entry;
        entry.insert("name", row.name->text());
        for (int c = 0; c < 3; ++c) {
            const QLineEdit *field = row.channels[c];
            // A channel whose text the validator does not accept is saved as 1.0.
            entry.insert(QLatin1String(kChannelNames[c]), field->hasAcceptableInput() ? field->text().toDouble() : 1.0);
        }
        colors.append(entry);
    }
    saveJsonColors(this, colors, lightsToJson(sceneLights));
}

QList<TypeColorRow> TypeColorsDialog::rows() const
{
    QList<TypeColorRow> result;
    for (const Row &row : typeRows) {
        TypeColorRow r;
        r.name = row.name->text();
        // A channel stays nullopt when its text is not accepted, so the caller can tell a missing
        // value from 0.
        std::optional<double> *channels[] = {&r.red, &r.green, &r.blue};
        for (int c = 0; c < 3; ++c)
            if (row.channels[c]->hasAcceptableInput()) *channels[c] = row.channels[c]->text().toFloat();
        result.append(r);
    }
    return result;
}

void TypeColorsDialog::fitToScreen(int ntypes, int titleHeight, int buttonHeight)
{
    const QScreen *screen = QApplication::primaryScreen();
    // Without a primary screen the dialog keeps its default size.
    if (!screen) return;
    const QFontMetrics fm(font());
    const int h = fm.height(), w = fm.averageCharWidth();
    const QSize avail = screen->availableSize();
    // The width of a vertical scroll bar, taken from a temporary widget.
    const int scrollBar = QScrollBar(Qt::Vertical).sizeHint().width();
    // At least 400 px, otherwise room for about 40 characters plus the scroll bar and 150 px,
    // capped at three quarters of the screen width; w = 8 and a 15 px bar give 15 + 320 + 150 =
    // 485.
    const int width = std::min(std::max(400, scrollBar + 40 * w + 150), 3 * avail.width() / 4);
    // One row per type plus five for headers, capped at four fifths of the screen height; 10 types
    // with h = 16 give 15 * 24 = 360 before the title, buttons and 55 px are added.
    const int height = std::min((ntypes + 5) * (h + 8) + titleHeight + 2 * buttonHeight + 55, 4 * avail.height() / 5);
    resize(width, height);
}

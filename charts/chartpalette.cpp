/*
 * Holds the fixed ten-entry palette and five overlay colours in function-local statics, and builds
 * the parentless spin boxes, combo boxes and colour buttons used to edit chart styles. A palette
 * lookup falls back to entry 0 for an index outside the palette, and an overlay lookup wraps
 * around, so any integer maps to a colour. A colour button writes into a QColor owned by the
 * caller, through a reference captured in its click handler. The spin boxes take their ranges from
 * the RAWWIDTH and RAWPOINTSIZE setting declarations.
 */
#include "charts/chartpalette.h"

#include "core/constants.h"
#include "core/settingdecls.h"
#include "core/settings.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <array>

namespace {

using Palette = std::array<PaletteEntry, CHART_PALETTE_SIZE>;

const Palette &palette()
{
    // Built once on first use. The array order is the index that settings store and that
    // makeChartColorCombo's items follow, so reordering the entries changes what stored values
    // mean.
    static const Palette entries = {{
        {"Black", QColor(0, 0, 0)},
        {"Blue", QColor(100, 150, 255)},
        {"Red", QColor(255, 125, 125)},
        {"Green", QColor(100, 200, 100)},
        {"Gray", QColor(120, 120, 120)},
        {"Orange", QColor(255, 160, 40)},
        {"Purple", QColor(160, 80, 220)},
        {"Teal", QColor(0, 160, 180)},
        {"Magenta", QColor(220, 80, 180)},
        {"Brown", QColor(150, 100, 50)},
    }};
    return entries;
}

const std::array<QColor, 5> &overlayColors()
{
    static const std::array<QColor, 5> colors = {QColor(220, 80, 40), QColor(40, 160, 40),
                                                 QColor(160, 40, 220), QColor(180, 140, 0),
                                                 QColor(0, 160, 180)};
    return colors;
}

// The text colour flips on lightness so the hex name stays readable: Black (lightness 0) gets
// white text, and the light Orange entry gets black text.
void showColor(QPushButton *button, const QColor &color)
{
    const QString name = color.name();
    button->setText(name);
    button->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                              .arg(name, color.lightness() < 128 ? QStringLiteral("white")
                                                                 : QStringLiteral("black")));
}

QDoubleSpinBox *makeSpin(double min, double max, double step, double value)
{
    auto *spin = new QDoubleSpinBox;
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setValue(value);
    return spin;
}

} // namespace

QColor chartPaletteColor(int index)
{
    // Any index outside 0 .. CHART_PALETTE_SIZE - 1 takes entry 0.
    if (index < 0 || index >= CHART_PALETTE_SIZE) index = 0;
    return palette()[index].color;
}

QColor chartOverlayColor(qsizetype k)
{
    const qsizetype count = qsizetype(overlayColors().size());
    // The double modulo keeps a negative k in range: k = 7 gives 2, and k = -1 gives (-1 + 5) % 5
    // = 4.
    return overlayColors()[std::size_t(((k % count) + count) % count)];
}

QColor configuredChartColor(const IntSetting &brush)
{
    return chartPaletteColor(readSetting(QSettings(), brush));
}

QDoubleSpinBox *makeLineWidthSpin(double value)
{
    return makeSpin(Decl::RAWWIDTH.min, Decl::RAWWIDTH.max, 0.5, value);
}

QDoubleSpinBox *makePointSizeSpin(double value)
{
    return makeSpin(Decl::RAWPOINTSIZE.min, Decl::RAWPOINTSIZE.max, 1.0, value);
}

QComboBox *makeChartColorCombo(int index)
{
    auto *combo = new QComboBox;
    for (const PaletteEntry &entry : palette()) combo->addItem(QString::fromUtf8(entry.name));
    // The item index equals the palette index because items are added in array order.
    combo->setCurrentIndex(index);
    return combo;
}

QComboBox *makeChartModeCombo(int index)
{
    auto *combo = new QComboBox;
    combo->addItem(QStringLiteral("Lines"), int(ChartDisplayMode::Lines));
    combo->addItem(QStringLiteral("Points"), int(ChartDisplayMode::Points));
    combo->addItem(QStringLiteral("Lines + Points"), int(ChartDisplayMode::LinesPoints));
    // Items follow the enum values 0, 1, 2, so the item index and the item data agree.
    combo->setCurrentIndex(index);
    return combo;
}

QComboBox *makePlotChoiceCombo(int index)
{
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Raw"), QStringLiteral("Smooth"), QStringLiteral("Both")});
    combo->setCurrentIndex(index);
    return combo;
}

QPushButton *makeColorButton(QColor &color, QDialog *dialog, const QString &title)
{
    auto *button = new QPushButton;
    showColor(button, color);
    // The connection lasts as long as its context, which is the dialog when one is given and the
    // button itself otherwise.
    QObject *context = dialog ? static_cast<QObject *>(dialog) : button;
    QObject::connect(button, &QPushButton::clicked, context, [&color, button, title]() {
        const QColor chosen = QColorDialog::getColor(color, button, title);
        // An invalid colour means the user cancelled, so the stored colour and the button stay as
        // they were.
        if (!chosen.isValid()) return;
        color = chosen;
        showColor(button, color);
    });
    return button;
}

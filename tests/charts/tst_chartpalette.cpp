/*
 * Tests the chart palette helpers: the fixed palette and its out-of-range colour, the five-colour
 * overlay cycle, colours read from the declared brush settings, and the factories for spin boxes,
 * combo boxes and colour buttons. Settings are cleared before each test, so configuredColor sees
 * only the value a row stores. The colour-button tests answer the QColorDialog that a click opens
 * through a vgtest::AutoAnswer hook, first accepting a colour and then cancelling.
 */
#include "charts/chartpalette.h"
#include "core/constants.h"
#include "core/settingdecls.h"

#include "testsupport.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <memory>

class TstChartPalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so no stored brush value carries over.
    void init() { vgtest::clearSettings(); }

    void paletteOrderAndFallback()
    {
        const QList<QColor> expected = {
            QColor(0, 0, 0),       QColor(100, 150, 255), QColor(255, 125, 125), QColor(100, 200, 100),
            QColor(120, 120, 120), QColor(255, 160, 40),  QColor(160, 80, 220),  QColor(0, 160, 180),
            QColor(220, 80, 180),  QColor(150, 100, 50)};
        for (int i = 0; i < CHART_PALETTE_SIZE; ++i) {
            QCOMPARE(chartPaletteColor(i), expected[i]);
            // Every palette colour is fully opaque.
            QCOMPARE(chartPaletteColor(i).alpha(), 255);
        }
        // Indices past either end of the palette give black.
        QCOMPARE(chartPaletteColor(10), QColor(Qt::black));
        QCOMPARE(chartPaletteColor(-1), QColor(Qt::black));
    }

    // Series added from other files take five colours in turn.
    void overlayColorsInTurn()
    {
        const QList<QColor> expected = {QColor(220, 80, 40), QColor(40, 160, 40),
                                        QColor(160, 40, 220), QColor(180, 140, 0),
                                        QColor(0, 160, 180)};
        // Twelve calls wrap the five colours: index 5 is the first again and index 11 the second.
        for (int k = 0; k < 12; ++k) QCOMPARE(chartOverlayColor(k), expected[k % 5]);
    }

    void configuredColor_data()
    {
        // The declared brush settings: 0 raw, 1 smoothed, 2 error bars.
        QTest::addColumn<int>("brush");
        QTest::addColumn<QVariant>("stored"); // invalid: key missing
        QTest::addColumn<QColor>("expected");
        // Stored 3 picks palette index 3.
        QTest::newRow("raw stored") << 0 << QVariant(3) << QColor(100, 200, 100);
        QTest::newRow("raw missing") << 0 << QVariant() << QColor(100, 150, 255);
        // A value that is not a number falls back to the raw series default, palette index 1.
        QTest::newRow("raw garbage") << 0 << QVariant("red") << QColor(100, 150, 255);
        // Beyond the palette: its last colour, as the preferences show it.
        QTest::newRow("raw 12") << 0 << QVariant(12) << QColor(150, 100, 50);
        // A negative index gives black, unlike an index past the end, which takes the last colour.
        QTest::newRow("raw -1") << 0 << QVariant(-1) << QColor(Qt::black);
        QTest::newRow("smooth missing") << 1 << QVariant() << QColor(255, 125, 125);
        // Error bars default to black.
        QTest::newRow("err missing") << 2 << QVariant() << QColor(Qt::black);
    }
    void configuredColor()
    {
        QFETCH(int, brush);
        QFETCH(QVariant, stored);
        QFETCH(QColor, expected);
        // The data column's 0, 1 or 2 selects one of these declared settings.
        const IntSetting *const brushes[] = {&Decl::RAWBRUSH, &Decl::SMOOTHBRUSH, &Decl::ERRBRUSH};
        const IntSetting &setting = *brushes[brush];
        // The QSettings object is scoped to the store, so it is closed before configuredChartColor
        // reads.
        if (stored.isValid()) {
            QSettings settings;
            storeSetting(settings, setting, stored);
        }
        QCOMPARE(configuredChartColor(setting), expected);
    }

    void spinBoxes()
    {
        // 25 is above the width range, so the spin starts at 20; it has no parent, so the
        // unique_ptr is its only owner.
        std::unique_ptr<QDoubleSpinBox> width(makeLineWidthSpin(25));
        QCOMPARE(width->minimum(), 0.5);
        QCOMPARE(width->maximum(), 20.0);
        QCOMPARE(width->singleStep(), 0.5);
        QCOMPARE(width->decimals(), 2);
        QCOMPARE(width->value(), 20.0); // clamped
        QVERIFY(!width->parent());
        std::unique_ptr<QDoubleSpinBox> size(makePointSizeSpin(7.5));
        QCOMPARE(size->minimum(), 1.0);
        QCOMPARE(size->maximum(), 40.0);
        QCOMPARE(size->singleStep(), 1.0);
        QCOMPARE(size->value(), 7.5);
    }

    void combos()
    {
        // Index 7 selects Teal, the (0, 160, 180) palette entry.
        std::unique_ptr<QComboBox> colors(makeChartColorCombo(7));
        QCOMPARE(colors->count(), CHART_PALETTE_SIZE);
        QCOMPARE(colors->itemText(0), QString("Black"));
        QCOMPARE(colors->itemText(9), QString("Brown"));
        QCOMPARE(colors->currentText(), QString("Teal"));

        std::unique_ptr<QComboBox> modes(makeChartModeCombo(2));
        QCOMPARE(modes->count(), 3);
        QCOMPARE(modes->currentText(), QString("Lines + Points"));
        // Each mode item carries its own index as data, so index 2 is "Lines + Points".
        for (int i = 0; i < 3; ++i) QCOMPARE(modes->itemData(i).toInt(), i);
        QCOMPARE(modes->itemText(1), QString("Points"));

        std::unique_ptr<QComboBox> choice(makePlotChoiceCombo(1));
        QCOMPARE(choice->count(), 3);
        QCOMPARE(choice->currentText(), QString("Smooth"));
        QCOMPARE(choice->itemText(2), QString("Both"));
    }

    void colorButtonLooks_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ink");
        // The text is the colour's #rrggbb name; black ink goes on the light colour and white on
        // the dark one.
        QTest::newRow("light") << QColor(100, 150, 255) << "#6496ff" << "black";
        QTest::newRow("dark") << QColor(0, 0, 0) << "#000000" << "white";
    }
    void colorButtonLooks()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QFETCH(QString, ink);
        QDialog dialog;
        // Declared after the dialog, the button is deleted first, so the dialog never deletes it a
        // second time.
        std::unique_ptr<QPushButton> button(makeColorButton(color, &dialog, "Pick"));
        QCOMPARE(button->text(), text);
        QCOMPARE(button->styleSheet(),
                 QString("background-color: %1; color: %2;").arg(text, ink));
    }

    void colorButtonEditsCallersColor()
    {
        // The button writes the picked colour back into this variable, which is declared before
        // the button and so outlives it.
        QColor color(0, 0, 0);
        QDialog dialog;
        std::unique_ptr<QPushButton> button(makeColorButton(color, &dialog, "Line colour"));
        vgtest::AutoAnswer answer;
        QString title;
        // The hook records the picker's title by reference, then accepts an orange colour.
        answer.setHook([&](QWidget *w) {
            auto *picker = qobject_cast<QColorDialog *>(w);
            if (!picker) return false;
            title = picker->windowTitle();
            picker->setCurrentColor(QColor(255, 160, 40));
            picker->accept();
            return true;
        });
        button->click();
        // The picker is titled with the label that makeColorButton was given.
        QCOMPARE(title, QString("Line colour"));
        QCOMPARE(color, QColor(255, 160, 40));
        QCOMPARE(button->text(), QString("#ffa028"));

        // Clearing the hook and refusing dialogs makes the next click cancel the picker.
        answer.setHook({});
        answer.setAcceptDialogs(false); // cancel
        button->click();
        // A cancelled pick leaves both the variable and the button text at the previous choice.
        QCOMPARE(color, QColor(255, 160, 40));
        QCOMPARE(button->text(), QString("#ffa028"));
    }
};

VG_TEST_MAIN(TstChartPalette)
#include "tst_chartpalette.moc"

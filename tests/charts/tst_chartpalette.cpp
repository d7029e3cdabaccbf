#include "charts/chartpalette.h"
#include "core/constants.h"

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
    void init() { vgtest::clearSettings(); }

    void paletteOrderAndFallback()
    {
        const QList<QColor> expected = {
            QColor(0, 0, 0),       QColor(100, 150, 255), QColor(255, 125, 125), QColor(100, 200, 100),
            QColor(120, 120, 120), QColor(255, 160, 40),  QColor(160, 80, 220),  QColor(0, 160, 180),
            QColor(220, 80, 180),  QColor(150, 100, 50)};
        for (int i = 0; i < CHART_PALETTE_SIZE; ++i) {
            QCOMPARE(chartPaletteColor(i), expected[i]);
            QCOMPARE(chartPaletteColor(i).alpha(), 255);
        }
        QCOMPARE(chartPaletteColor(10), QColor(Qt::black));
        QCOMPARE(chartPaletteColor(-1), QColor(Qt::black));
    }

    void configuredColor_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: key missing
        QTest::addColumn<int>("defaultIndex");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("raw stored") << Keys::RAWBRUSH << QVariant(3) << 1 << QColor(100, 200, 100);
        QTest::newRow("raw 12") << Keys::RAWBRUSH << QVariant(12) << 1 << QColor(Qt::black);
        QTest::newRow("raw -1") << Keys::RAWBRUSH << QVariant(-1) << 1 << QColor(Qt::black);
        QTest::newRow("smooth missing") << Keys::SMOOTHBRUSH << QVariant() << 2 << QColor(255, 125, 125);
        QTest::newRow("err missing") << Keys::ERRBRUSH << QVariant() << 0 << QColor(Qt::black);
    }
    void configuredColor()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, defaultIndex);
        QFETCH(QColor, expected);
        if (stored.isValid()) {
            QSettings settings;
            settings.setValue(Keys::GROUP_CHARTS + QLatin1Char('/') + key, stored);
        }
        QCOMPARE(configuredChartColor(key, defaultIndex), expected);
    }

    void spinBoxes()
    {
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
        std::unique_ptr<QComboBox> colors(makeChartColorCombo(7));
        QCOMPARE(colors->count(), CHART_PALETTE_SIZE);
        QCOMPARE(colors->itemText(0), QString("Black"));
        QCOMPARE(colors->itemText(9), QString("Brown"));
        QCOMPARE(colors->currentText(), QString("Teal"));

        std::unique_ptr<QComboBox> modes(makeChartModeCombo(2));
        QCOMPARE(modes->count(), 3);
        QCOMPARE(modes->currentText(), QString("Lines + Points"));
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
        QTest::newRow("light") << QColor(100, 150, 255) << "#6496ff" << "black";
        QTest::newRow("dark") << QColor(0, 0, 0) << "#000000" << "white";
    }
    void colorButtonLooks()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QFETCH(QString, ink);
        QDialog dialog;
        std::unique_ptr<QPushButton> button(makeColorButton(color, &dialog, "Pick"));
        QCOMPARE(button->text(), text);
        QCOMPARE(button->styleSheet(),
                 QString("background-color: %1; color: %2;").arg(text, ink));
    }

    void colorButtonEditsCallersColor()
    {
        QColor color(0, 0, 0);
        QDialog dialog;
        std::unique_ptr<QPushButton> button(makeColorButton(color, &dialog, "Line colour"));
        vgtest::AutoAnswer answer;
        QString title;
        answer.setHook([&](QWidget *w) {
            auto *picker = qobject_cast<QColorDialog *>(w);
            if (!picker) return false;
            title = picker->windowTitle();
            picker->setCurrentColor(QColor(255, 160, 40));
            picker->accept();
            return true;
        });
        button->click();
        QCOMPARE(title, QString("Line colour"));
        QCOMPARE(color, QColor(255, 160, 40));
        QCOMPARE(button->text(), QString("#ffa028"));

        answer.setHook({});
        answer.setAcceptDialogs(false); // cancel
        button->click();
        QCOMPARE(color, QColor(255, 160, 40));
        QCOMPARE(button->text(), QString("#ffa028"));
    }
};

VG_TEST_MAIN(TstChartPalette)
#include "tst_chartpalette.moc"

// The colour-map table and the icons painted from colours.
#include "snapshot/colormapicons.h"
#include "snapshot/colormaps.h"

#include "testsupport.h"

#include <QtTest>

namespace {

// Renders the icon at 48 x 48 and converts it to ARGB32, so the tests below read pixel colours,
// alpha included, in one known format whatever format the pixmap had.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TstColorMaps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sixteen maps are listed, with BWR first and Basic last. RWB is left out of the list but can
    // still be looked up, and its definition has five stops.
    void lookup()
    {
        const QStringList names = colorMapNames();
        QCOMPARE(names.size(), 16);
        QCOMPARE(names.first(), QString("BWR"));
        QCOMPARE(names.last(), QString("Basic"));
        QVERIFY(!names.contains("RWB"));

        const ColorMapDef *bwr = &colorMapDef("BWR");
        QCOMPARE(&colorMapDef("bwr"), bwr); // no case folding: the fallback
        QCOMPARE(&colorMapDef(""), bwr);
        QVERIFY(&colorMapDef("RWB") != bwr);
        QCOMPARE(colorMapDef("RWB").stops.size(), 5);
        // Entries are compared by address. A listed name that resolved to the BWR entry would mean
        // its lookup failed and fell back to the first map.
        for (const QString &name : names)
            if (name != "BWR") QVERIFY2(&colorMapDef(name) != bwr, qPrintable(name));
    }

    // Shape rules every map must keep for the engine to accept it.
    void wellFormedMaps()
    {
        // RWB is added by hand because it can be requested by name even though it is not listed.
        QStringList all = colorMapNames();
        all << "RWB";
        for (const QString &name : all) {
            const ColorMapDef &map = colorMapDef(name);
            QVERIFY2(map.stops.size() >= 2, qPrintable(name));
            double last = -1.0;
            for (const ColorMapStop &s : map.stops) {
                // A stop gives either a colour name or r, g and b channels. A named stop must
                // leave all three channels at zero, and unnamed channels must lie in [0, 1].
                if (s.colorName.isEmpty()) {
                    for (double c : {s.r, s.g, s.b}) QVERIFY2(c >= 0.0 && c <= 1.0, qPrintable(name));
                } else {
                    QVERIFY2(QColor::isValidColorName(s.colorName), qPrintable(name));
                    QVERIFY2(s.r == 0.0 && s.g == 0.0 && s.b == 0.0, qPrintable(name));
                }
                // Continuous maps need strictly rising positions that start at exactly 0 and end
                // at exactly 1. Discrete maps put every stop at position 0.
                if (map.continuous) {
                    QVERIFY2(s.pos > last, qPrintable(name));
                    last = s.pos;
                } else {
                    QCOMPARE(s.pos, 0.0);
                }
            }
            if (map.continuous) {
                QCOMPARE(map.stops.first().pos, 0.0);
                QCOMPARE(map.stops.last().pos, 1.0);
            }
        }
    }

    // Ten colours on 48 columns give each colour 4 columns, so column 13 shows colours[13 / 4] =
    // colours[3]. Columns 40 to 47 stay transparent, and row 0 matching row 47 shows the stripes
    // run the full height.
    void sequenceIcon()
    {
        QList<QColor> colours;
        for (int i = 0; i < 10; ++i) colours << QColor(20 * i, 255 - 20 * i, 100);
        const QImage img = iconImage(sequence_icon(colours));
        QCOMPARE(img.size(), QSize(48, 48));
        for (int x = 0; x < 48; ++x) {
            const QColor c = img.pixelColor(x, 47);
            if (x < 40)
                QCOMPARE(c, colours[x / 4]);
            else
                QCOMPARE(c.alpha(), 0);
            QCOMPARE(img.pixelColor(x, 0), c);
        }

        // With 24 colours each one gets 2 columns, so column 47 shows colours[23]. Adding a 25th
        // colour, or passing no colours, gives a null icon.
        colours.clear();
        for (int i = 0; i < 24; ++i) colours << QColor(i * 10, 0, 0);
        QCOMPARE(iconImage(sequence_icon(colours)).pixelColor(47, 10), colours[23]);
        colours << Qt::white;
        QVERIFY(sequence_icon(colours).isNull());
        QVERIFY(sequence_icon({}).isNull());
    }

    // A gradient needs at least one stop. The sample row is the middle one, and both ends are
    // checked only within 15 of pure red and pure blue.
    void gradientIcon()
    {
        QVERIFY(gradient_icon({}).isNull());
        // A stop beyond the end is placed at the end, not dropped.
        const QImage img = iconImage(gradient_icon({{0.0, Qt::red}, {1.2, Qt::blue}}));
        QCOMPARE(img.size(), QSize(48, 48));
        const QColor left = img.pixelColor(0, 24), right = img.pixelColor(47, 24);
        QVERIFY2(left.red() > 240 && left.blue() < 15, qPrintable(left.name()));
        QVERIFY2(right.blue() > 240 && right.red() < 15, qPrintable(right.name()));
        // Top and bottom rows match, so the gradient runs across the icon only, and the corner
        // pixel is fully opaque.
        QCOMPARE(img.pixelColor(24, 0), img.pixelColor(24, 47));
        QCOMPARE(img.pixelColor(47, 0).alpha(), 255);
    }

    // The swatch is 24 x 24 and keeps the colour's alpha of 128. Only the four corners are
    // sampled: x and y each take 0 and 23.
    void colorSwatch()
    {
        const QColor colour(12, 34, 56, 128);
        const QImage img = color_icon(colour).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(img.size(), QSize(24, 24));
        for (int y = 0; y < 24; y += 23)
            for (int x = 0; x < 24; x += 23) QCOMPARE(img.pixelColor(x, y), colour);
    }
};

VG_TEST_MAIN(TstColorMaps)
#include "tst_colormaps.moc"

// Image dumps of the engine library: the keyword grammar the snapshot viewer
// speaks, pictures checked pixel by pixel, and the two errors it repairs.
#include "core/smallwidgets.h"
#include "enginetest.h"
#include "snapshot/periodictable.h"
#include "snapshot/snapshotrecords.h"
#include "testsupport.h"

#include <QImage>

namespace {

// One atom of type 1 in the middle of a 10 x 10 x 10 box.
const QByteArray LONE = "units lj\natom_style atomic\nregion b block 0 10 0 10 0 10 units box\ncreate_box 2 b\n"
                        "create_atoms 1 single 5 5 5 units box\nmass * 1.0\n";
// Lights and highlights that leave a surface facing the camera in its own colour.
const QByteArray FLAT = " lights 0.85 0 0 0 specular none";
const QByteArray NOFLAT = "";
// Looking down the z axis with y up: box x maps to picture x.
const QByteArray TOP = " view 0 0 up 0 1 0";

// Bundles one engine with a temporary directory for its pictures. Members are destroyed in reverse
// order, so the engine goes before the directory.
struct Shot {
    QTemporaryDir dir;
    Engine e;
    // with flat lighting when asked for
    QImage write(const QByteArray &args, const QByteArray &modify = {})
    {
        // count numbers the files p0.ppm, p1.ppm and so on, so each picture in a test is read from
        // a file of its own.
        const QString file = dir.filePath(QString("p%1.ppm").arg(count++));
        // The black background and, when flat is set, FLAT come before the caller's modify words.
        // backgroundAndBox expects the caller's colours, so a later backcolor must win over the
        // black. Modify text therefore has to start with a blank.
        e.run("write_dump all image '" + file.toLocal8Bit() + "' " + args + " modify backcolor black" + (flat ? FLAT : NOFLAT) +
              modify + "\n");
        // If no file was written, QImage yields a null image of size 0 × 0, so the size and pixel
        // checks fail instead of passing silently.
        return QImage(file);
    }
    int count = 0;
    // Tests that look at shading clear this so FLAT is not appended.
    bool flat = true;
};

// Pixel position of box point (x, y) for TOP on a square picture of side n in the 10-box.
QPoint topPixel(double x, double y, int n, double zoom = 1.0)
{
    // √300 is the length of the box diagonal. For n = 200 and zoom 1 the scale is 200 / (1.1 ·
    // 17.32) ≈ 10.5 pixels per box unit.
    const double scale = n / (1.1 * std::sqrt(300.0)) * zoom;
    // Picture y grows downwards, hence the minus for box y. Example: box point (2, 5) at n = 200
    // gives x = 100 − 3·10.5 = 68.5, truncated to 68, and y = 100.
    return {int(n / 2.0 + (x - 5) * scale), int(n / 2.0 - (y - 5) * scale)};
}

int countColor(const QImage &img, QRgb c)
{
    int n = 0;
    // Only the low 24 bits (red, green and blue) are compared, so alpha never affects the count.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xffffff) == (c & 0xffffff);
    return n;
}

// Sum of the absolute channel differences of two pictures inside a square.
long differenceIn(const QImage &a, const QImage &b, QPoint centre, int half)
{
    long sum = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
            // Pixels of the square that fall outside a are skipped. b is read at the same places,
            // so it is expected to be the same size.
            if (!a.rect().contains(x, y)) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

double meanLevel(const QImage &img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += qGray(img.pixel(x, y));
    // qGray gives 0 to 255 per pixel, so the mean lies in the same range.
    return sum / (img.width() * img.height());
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies rows for the slot of
// the same name, which then runs once per row.
class TestLibVarnokImages : public QObject {
    Q_OBJECT

private slots:
    void viewerCommandsRender();
    void wrongArgumentCounts_data();
    void wrongArgumentCounts();
    void badValues_data();
    void badValues();
    void backgroundAndBox();
    void atomColours();
    void colourMapEnds();
    void regionsDrawn();
    void graphicsOfFixAndCompute();
    void effectsChangeThePicture_data();
    void effectsChangeThePicture();
    void bondsColouredByValue();
    void repairableErrors();
    void textDumps();
    void everyViewerColourName();
    void everyViewerElement();
    void defocusStartsBehindTheFront();
    void pinnedPictures_data();
    void pinnedPictures();
};

// Commands as the snapshot viewer builds them render without complaint.
void TestLibVarnokImages::viewerCommandsRender()
{
    Shot s;
    // The regions, the chunk and ke computes and the atom variable exist so the argument sets
    // below can name r1, r2, ch, ke and vx.
    s.e.run(melt(3) + "region r1 block 0 2 0 2 0 2\nregion r2 sphere 2 2 2 1.5\ncompute ch all chunk/atom bin/1d x lower 0.5\n"
                      "compute ke all ke/atom\nvariable vx atom vx\n");
    VERIFY_NO_ERROR(s.e);
    // the defaults (note the blank after the shiny value) and a full set
    QCOMPARE(s.write("type type size 60 60 zoom 1 shiny 0.6  fsaa no view 60 30 box yes 0.025", " backcolor black backcolor2 white").size(),
             QSize(60, 60));
    // Each write is checked on its own, so an error in the plain set is not masked by the full
    // one.
    VERIFY_NO_ERROR(s.e);
    // This full keyword set is used twice, by write_dump here and by a running dump below, so both
    // paths must accept the same words.
    const QByteArray args = "c_ke type size 80 60 zoom 1.2 shiny 0.2  fsaa yes view 110 30 ssao yes 453983 0.6 "
                            "depthcue yes 0.5 auto auto defocus yes 0.3 0.5 outline yes 2 black box yes 0.025 subbox yes 0.01 "
                            "axes upperright 0.2 0.05 autobond 1.2 0.3 region r1 red frame 0.2 hull_points 100000 "
                            "region r2 blue transparent 0.5 hull_points 400 compute ch element 0 0.5 center d 0.5 0.5 0.4 up 0 1 0";
    // Modify words begin with a blank because write appends them straight after FLAT.
    const QByteArray modify = " color red 1 0 0 acolor 1 red boxcolor silver backcolor black backcolor2 white axestrans 0.5 "
                              "boxtrans 0.7 atrans * 0.9 lights 0.1 0.8 0.4 0.6 specular wide metal 0.5 metalfinish mirror "
                              "ssaosamples 8 gamma 1.2 element Ar  adiam 1 0.9  color map1 0.000 0.227 0.427 "
                              "color map2 0.459 0.055 0.075 amap min max cf 0.0 3 min map1 0.5 white max map2 "
                              "ccolor ch gold ctrans ch 0.8 ";
    QCOMPARE(s.write(args, modify).size(), QSize(80, 60));
    VERIFY_NO_ERROR(s.e);
    // sa 1.0 10 is followed by exactly ten colour names.
    s.write("v_vx type size 40 40", " amap auto auto sa 1.0 10 red cyan green black magenta blue yellow purple white orange");
    VERIFY_NO_ERROR(s.e);
    // the same words through a dump that runs
    s.e.run("dump viz all image 1 '" + s.dir.filePath("run.*.ppm").toLocal8Bit() + "' " + args +
            "\ndump_modify viz first yes pad 0" + modify + "\nrun 0 post no\nundump viz\n");
    VERIFY_NO_ERROR(s.e);
    // first yes writes at step 0 of run 0 and pad 0 leaves the step unpadded, so the * in the name
    // becomes 0.
    QCOMPARE(QImage(s.dir.filePath("run.0.ppm")).size(), QSize(80, 60));
}

void TestLibVarnokImages::wrongArgumentCounts_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("modify");
    // each keyword with one value too few, as the last words of the command
    const char *image[] = {"atom", "adiam", "bond atom", "size 10", "view 60", "center s 0.5 0.5", "up 0 0", "zoom", "persp",
                           "box yes", "subbox yes", "axes yes 0.2", "shiny", "fsaa", "ssao yes 1", "depthcue yes 0.5 auto",
                           "defocus yes 0.5", "outline yes 1", "autobond 1.2", "region r1 red", "region r1 red frame",
                           "region r1 red points 100", "region r1 red frame 0.2 hull_points", "compute ch type 0",
                           "fix w type 0", "body red 1", "line red", "tri red 1", "ellipsoid red 1 2"};
    // The keyword text itself is the row name, and modify stays empty.
    for (const char *k : image) QTest::newRow(k) << QByteArray(k) << QByteArray();
    const char *modify[] = {"color red 1 0", "acolor 1", "adiam 1", "atrans *", "btrans", "axestrans", "boxtrans", "boxcolor",
                            "backcolor2", "lights 0 0.9 0.45", "specular", "metal", "metalfinish", "ssaosamples", "gamma",
                            "element", "amap min max cf 0.0", "amap min max cf 0.0 2 min red", "bmap min max sa 1.0 2 red",
                            "ccolor ch", "ctrans ch", "fcolor w", "ftrans w", "first", "pad", "colorscale"};
    // Row names get a "modify " prefix, which keeps them apart from image rows such as "adiam"
    // that share a word.
    for (const char *k : modify) QTest::newRow(qPrintable(QString("modify ") + k)) << QByteArray() << (QByteArray(" ") + k);
}

void TestLibVarnokImages::wrongArgumentCounts()
{
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, modify);
    Shot s;
    // The x boundary is made fixed before create_box and the whole setup is checked error-free. So
    // a row's error can only come from its dump words, while names such as r1, ch and w in the
    // rows are valid.
    s.e.run(QByteArray(LONE).replace("create_box", "boundary f p p\ncreate_box") +
            "region r1 block 1 2 1 2 1 2 units box\ncompute ch all chunk/atom type\nfix w all wall/reflect xlo EDGE\n");
    VERIFY_NO_ERROR(s.e);
    // The two leading words are the colour and diameter attributes, so each row's words end the
    // command.
    s.write("type type " + args, modify);
    const QString err = s.e.error();
    // An empty modify means the missing value is in the image words, so the message must name dump
    // image; otherwise it must name dump_modify.
    QVERIFY2(err.startsWith(modify.isEmpty() ? "Illegal dump image command: " : "Illegal dump_modify command: "), qPrintable(err));
    // Any of three wordings counts as reporting the missing value.
    QVERIFY2(err.contains("expected") || err.contains("missing") || err.contains("requires"), qPrintable(err));
}

void TestLibVarnokImages::badValues_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("modify");
    QTest::addColumn<QString>("message");
    QTest::newRow("colour word") << QByteArray("nonsense type") << QByteArray() << "invalid atom attribute nonsense";
    QTest::newRow("mu") << QByteArray("mu type") << QByteArray() << "mu requires atom attribute mu";
    QTest::newRow("c_ column of a vector") << QByteArray("c_ke[2] type") << QByteArray() << "no column allowed";
    QTest::newRow("fix without per-atom data") << QByteArray("f_w type") << QByteArray() << "does not calculate per-atom values";
    QTest::newRow("diameter") << QByteArray("type diameter") << QByteArray() << "requires atom attribute radius";
    QTest::newRow("size zero") << QByteArray("type type size 0 10") << QByteArray() << "size value 0 must be between 1 and 10000";
    // Each side is inside the 1 to 10000 range that "size zero" names, yet the picture must still
    // be refused as too large.
    QTest::newRow("huge picture") << QByteArray("type type size 10000 10000") << QByteArray() << "is too large";
    QTest::newRow("shiny") << QByteArray("type type shiny 2") << QByteArray() << "must be between 0 and 1";
    QTest::newRow("axes place") << QByteArray("type type axes middle 0.2 0.05") << QByteArray() << "invalid axes setting 'middle'";
    QTest::newRow("ssao strength") << QByteArray("type type ssao yes 1 1.5") << QByteArray() << "must be between 0 and 1";
    QTest::newRow("depthcue colour") << QByteArray("type type depthcue yes 0.5 nocolour auto") << QByteArray() << "unknown color nocolour";
    QTest::newRow("region style") << QByteArray("type type region r1 red wire") << QByteArray() << "invalid region setting 'wire'";
    QTest::newRow("region id") << QByteArray("type type region nope red filled") << QByteArray() << "region ID nope does not exist";
    // ke exists in the setup but is expected to draw nothing.
    QTest::newRow("compute without graphics") << QByteArray("type type compute ke type 0 0") << QByteArray() << "draws no graphics";
    QTest::newRow("colour style") << QByteArray("type type compute ch rainbow 0 0") << QByteArray() << "invalid compute setting 'rainbow'";
    QTest::newRow("view theta") << QByteArray("type type view 200 30") << QByteArray() << "must be between 0 and 180";
    // From here on the image words are valid, and the faulty value sits in the modify text.
    QTest::newRow("gamma") << QByteArray("type type") << QByteArray(" gamma 20") << "must be between 0.1 and 10";
    QTest::newRow("metal") << QByteArray("type type") << QByteArray(" metal 1.5") << "must be between 0 and 1";
    QTest::newRow("specular") << QByteArray("type type") << QByteArray(" specular shiny") << "invalid specular setting 'shiny'";
    QTest::newRow("finish") << QByteArray("type type") << QByteArray(" metalfinish matte") << "invalid metalfinish setting 'matte'";
    QTest::newRow("opacity") << QByteArray("type type") << QByteArray(" atrans * 1.5") << "must be between 0 and 1";
    QTest::newRow("colour value") << QByteArray("type type") << QByteArray(" color mine 1 2 0") << "must be between 0 and 1";
    // q exists because the setup switches to atom_style charge.
    QTest::newRow("map colour") << QByteArray("q type") << QByteArray(" amap min max cf 0.0 2 min red max nocolour") << "unknown color nocolour";
    // The first map point is 0.2 instead of min.
    QTest::newRow("map ends") << QByteArray("type type") << QByteArray(" amap min max cf 0.0 2 0.2 red max blue") << "must start at min";
    QTest::newRow("map style") << QByteArray("type type") << QByteArray(" amap min max xx 0.0 1 red") << "invalid color map style xx";
    QTest::newRow("samples") << QByteArray("type type") << QByteArray(" ssaosamples 0") << "must be between 1 and 256";
    QTest::newRow("unknown") << QByteArray("type type sparkle yes") << QByteArray() << "unknown keyword sparkle";
}

void TestLibVarnokImages::badValues()
{
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, modify);
    QFETCH(QString, message);
    Shot s;
    // The style change adds q for the "map colour" row. ke, ch and w are defined so rows can name
    // them where they are misused.
    s.e.run(QByteArray(LONE).replace("atom_style atomic", "atom_style charge").replace("create_box", "boundary f p p\ncreate_box") +
            "region r1 block 1 2 1 2 1 2 units box\ncompute ch all chunk/atom type\ncompute ke all ke/atom\n"
            "fix w all wall/reflect xlo EDGE\n");
    VERIFY_NO_ERROR(s.e);
    s.write(args, modify);
    const QString err = s.e.error();
    QVERIFY2(err.contains(message), qPrintable(err));
}

void TestLibVarnokImages::backgroundAndBox()
{
    Shot s;
    // The box has one atom type and no atoms, so only the background and box edges can colour
    // pixels.
    s.e.run("units lj\nregion b block 0 10 0 10 0 10 units box\ncreate_box 1 b\nmass 1 1.0\n");
    // no atoms: the gradient ends and the box only
    QImage img = s.write("type type size 100 80 box no 0", " backcolor white backcolor2 navy");
    VERIFY_NO_ERROR(s.e);
    QCOMPARE(img.size(), QSize(100, 80));
    // With backcolor2 navy and backcolor white, the top row must be navy (0, 0, 128) and the
    // bottom row white.
    QCOMPARE(img.pixelColor(50, 0), QColor(0, 0, 128));
    QCOMPARE(img.pixelColor(50, 79), QColor(255, 255, 255));
    // No lime at all with box no and width 0: the baseline for the two pictures below.
    QCOMPARE(countColor(img, qRgb(0, 255, 0)), 0);
    img = s.write("type type size 100 80 box yes 0.02", " boxcolor lime");
    QVERIFY(countColor(img, qRgb(0, 255, 0)) > 100);
    // The same width 0.02 as above but box no must draw no lime, so the yes/no word alone switches
    // the box.
    img = s.write("type type size 100 80 box no 0.02", " boxcolor lime");
    QCOMPARE(countColor(img, qRgb(0, 255, 0)), 0);
}

void TestLibVarnokImages::atomColours()
{
    Shot s;
    s.e.run(LONE);
    // zoom 4 on a 100-pixel picture makes the lone atom cover the centre pixel (50, 50).
    const QByteArray args = "type type size 100 100 zoom 4 box no 0";
    QCOMPARE(s.write(args).pixelColor(50, 50), QColor(255, 0, 0)); // type 1 is red by default
    QCOMPARE(s.write(args, " acolor 1 blue").pixelColor(50, 50), QColor(0, 0, 255));
    // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153.
    QCOMPARE(s.write(args, " color mine 0.2 0.4 0.6 acolor * mine").pixelColor(50, 50), QColor(51, 102, 153));
    // half transparent over black
    QCOMPARE(s.write(args, " acolor 1 white atrans 1 0.5").pixelColor(50, 50), QColor(128, 128, 128));
    // gamma lifts the middle tones
    QCOMPARE(s.write(args, " color mid 0.25 0.25 0.25 acolor 1 mid gamma 2").pixelColor(50, 50), QColor(128, 128, 128));
    // an atom-style variable as the colour goes through the colour map
    s.e.run("variable one atom 1\n");
    // The value 1 lies halfway across 0 to 2, between lime (0, 255, 0) and red (255, 0, 0), so
    // (128, 128, 0) is expected. White at opacity 0.5 over black above is likewise 127.5, expected
    // as 128. Gamma 2 takes 0.25 to √0.25 = 0.5, also 128.
    QCOMPARE(s.write("v_one type size 100 100 zoom 4 box no 0", " amap 0 2 cf 0.0 2 min lime max red").pixelColor(50, 50),
             QColor(128, 128, 0));
    VERIFY_NO_ERROR(s.e);
}

void TestLibVarnokImages::colourMapEnds()
{
    Shot s;
    // Atoms at x = 2, 5 and 8 along the middle line. Colouring by x with min and max taken from
    // the data makes 2 the low end and 8 the high end.
    s.e.run(LONE + "create_atoms 1 single 2 5 5 units box\ncreate_atoms 1 single 8 5 5 units box\n");
    // adiam 2 makes each disc about 21 pixels across at 10.5 pixels per unit, so the sampled
    // pixels fall well inside.
    const QByteArray args = "x type size 200 200 box no 0 adiam 2" + TOP;
    QImage img = s.write(args, " amap min max cf 0.0 3 min blue 0.5 white max red");
    VERIFY_NO_ERROR(s.e);
    QCOMPARE(img.pixelColor(topPixel(2, 5, 200)), QColor(0, 0, 255));
    // 5 is at fraction 0.5 of the range 2 to 8, where the map places white.
    QCOMPARE(img.pixelColor(topPixel(5, 5, 200)), QColor(255, 255, 255));
    QCOMPARE(img.pixelColor(topPixel(8, 5, 200)), QColor(255, 0, 0));
    // fixed bounds wider than the values: the ends are in between
    img = s.write(args, " amap -10 20 cf 0.0 2 min black max white");
    // Across −10 to 20 the value 2 sits at 12/30 = 0.4, and 0.4 · 255 = 102.
    QCOMPARE(img.pixelColor(topPixel(2, 5, 200)).red(), 102);
    // a sequential map counts bins of the given width from the lower bound
    img = s.write(args, " amap 2 max sa 3.0 3 red lime blue");
    // With lower bound 2 and width 3 the bins are [2, 5), [5, 8) and [8, 11), coloured red, lime
    // and blue in turn.
    QCOMPARE(img.pixelColor(topPixel(2, 5, 200)), QColor(255, 0, 0));
    QCOMPARE(img.pixelColor(topPixel(5, 5, 200)), QColor(0, 255, 0));
    QCOMPARE(img.pixelColor(topPixel(8, 5, 200)), QColor(0, 0, 255));
}

void TestLibVarnokImages::regionsDrawn()
{
    Shot s;
    // The cube spans 1 to 3 in x and y. The ball has radius 1.5 around (7.5, 7.5), clear of both
    // the cube and the atom at (5, 5).
    s.e.run(LONE + "region cube block 1 3 1 3 1 3 units box\nregion ball sphere 7.5 7.5 5 1.5 units box\n");
    const QByteArray args = "type type size 200 200 box no 0" + TOP;
    QImage img = s.write(args + " region cube yellow filled region ball cyan points 20000 0.2");
    VERIFY_NO_ERROR(s.e);
    // (2, 2) is inside the cube's outline and away from the atom.
    QCOMPARE(img.pixelColor(topPixel(2, 2, 200)), QColor(255, 255, 0));
    // 20000 points of size 0.2 are scattered over the ball, and at least 200 cyan pixels must
    // show.
    QVERIFY(countColor(img, qRgb(0, 255, 255)) > 200);
    QCOMPARE(img.pixelColor(topPixel(9.5, 2, 200)), QColor(0, 0, 0)); // nothing drawn where no region is
    // half opaque faces in front of and behind the point: 0.5 + 0.5 * 0.5
    img = s.write(args + " region cube yellow transparent 0.5");
    // 0.75 · 255 = 191.25, expected as 191.
    QCOMPARE(img.pixelColor(topPixel(2.5, 1.6, 200)), QColor(191, 191, 0));
    img = s.write(args + " region cube yellow frame 0.3");
    QCOMPARE(img.pixelColor(topPixel(2, 2, 200)), QColor(0, 0, 0)); // a frame leaves the inside open
    // The frame's edges still show in yellow.
    QVERIFY(countColor(img, qRgb(255, 255, 0)) > 100);
}

void TestLibVarnokImages::graphicsOfFixAndCompute()
{
    Shot s;
    // The x boundary is fixed so the wall fix is set up at x = 8. The chunk compute groups atoms
    // by type, which puts the single atom in one chunk.
    s.e.run(QByteArray(LONE).replace("create_box", "boundary f p p\ncreate_box") + "fix w all wall/reflect xhi 8 units box\n"
            "compute ch all chunk/atom type\n");
    // atom no hides the atom, so only fix or compute graphics can add colour.
    const QByteArray args = "type type size 200 200 box no 0 atom no" + TOP;
    // No lime without fix graphics: the baseline for the wall picture.
    QCOMPARE(countColor(s.write(args), qRgb(0, 255, 0)), 0);
    QImage img = s.write(args + " fix w const 0.3 0", " fcolor w lime");
    VERIFY_NO_ERROR(s.e);
    QCOMPARE(img.pixelColor(topPixel(8, 2, 200)), QColor(0, 255, 0)); // the wall seen edge on
    img = s.write(args + " compute ch const 2 0", " ccolor ch magenta");
    QCOMPARE(img.pixelColor(topPixel(5, 5, 200)), QColor(255, 0, 255)); // a sphere at the chunk's centre
}

void TestLibVarnokImages::effectsChangeThePicture_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("modify");
    QTest::addColumn<int>("direction"); // -1 darker, +1 brighter than without
    QTest::newRow("ssao") << QByteArray(" ssao yes 1 1.0") << QByteArray(" ssaosamples 32") << -1;
    QTest::newRow("depthcue to white") << QByteArray(" depthcue yes 1.0 white 0") << QByteArray() << 1;
    QTest::newRow("outline black") << QByteArray(" outline yes 2 black") << QByteArray() << -1;
    QTest::newRow("gamma") << QByteArray() << QByteArray(" gamma 2") << 1;
    QTest::newRow("no highlights") << QByteArray() << QByteArray(" specular none") << -1;
    QTest::newRow("metal") << QByteArray() << QByteArray(" metal 1") << -1;
    QTest::newRow("dim lights") << QByteArray() << QByteArray(" lights 0 0.2 0.1 0.1") << -1;
}

void TestLibVarnokImages::effectsChangeThePicture()
{
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, modify);
    QFETCH(int, direction);
    Shot s;
    // Without FLAT the engine's own lights and highlights stay in place, so the lighting rows have
    // something to change.
    s.flat = false;
    s.e.run(melt(4));
    const QByteArray base = "type type size 120 120 box no 0 zoom 1.5";
    // Both pictures colour atoms gray and differ only in the row's words, so the mean grey level
    // moves only through the effect.
    const double plain = meanLevel(s.write(base, " acolor 1 gray"));
    const double changed = meanLevel(s.write(base + args, " acolor 1 gray" + modify));
    VERIFY_NO_ERROR(s.e);
    // direction −1 needs the changed mean at least 0.5 grey levels below the plain one; +1 needs
    // it that far above.
    QVERIFY2(direction * (changed - plain) > 0.5, qPrintable(QString("%1 -> %2").arg(plain).arg(changed)));
}

void TestLibVarnokImages::bondsColouredByValue()
{
    QTemporaryDir dir;
    const QString data = dir.filePath("pair.data");
    QFile f(data);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // two bonds of different length along x, far apart in y
    f.write("bonded pair\n\n4 atoms\n1 atom types\n2 bonds\n1 bond types\n\n0 10 xlo xhi\n0 10 ylo yhi\n0 10 zlo zhi\n\n"
            "Masses\n\n1 1.0\n\nAtoms # bond\n\n1 1 1 2 2 5\n2 1 1 4 2 5\n3 2 1 2 8 5\n4 2 1 6.5 8 5\n\n"
            "Bonds\n\n1 1 1 2\n2 1 3 4\n");
    // Bond 1 runs from (2, 2) to (4, 2), length 2; bond 2 from (2, 8) to (6.5, 8), length 4.5.
    // Bond 2 is read below at x = 4 and y = 8.
    f.close();
    Shot s;
    s.e.run("units lj\natom_style bond\nread_data '" + data.toLocal8Bit() + "'\nbond_style harmonic\nbond_coeff 1 10 2\n"
            "compute bl all bond/local dist\n");
    VERIFY_NO_ERROR(s.e);
    double *dist = static_cast<double *>(varnok_extract_compute(s.e.h, "bl", 2, 1));
    QVERIFY(dist);
    // Exact values, read straight from the compute before any picture is drawn.
    QCOMPARE(dist[0], 2.0);
    QCOMPARE(dist[1], 4.5);
    // bmap min max spans the bond lengths 2 to 4.5, so the short bond takes blue and the long one
    // red. adiam 0.5 keeps the atoms small, so the sampled points (3, 2) and (4, 8) show only
    // bond.
    QImage img = s.write("type type size 200 200 box no 0 adiam 0.5 bond c_bl 0.8" + TOP,
                         " bmap min max cf 0.0 2 min blue max red");
    VERIFY_NO_ERROR(s.e);
    QCOMPARE(img.pixelColor(topPixel(3, 2, 200)), QColor(0, 0, 255)); // the short bond
    QCOMPARE(img.pixelColor(topPixel(4, 8, 200)), QColor(255, 0, 0)); // the long one
    // Naming a compute that does not exist must leave this error.
    s.write("type type bond c_nope 0.5");
    QVERIFY(s.e.error().contains("compute ID nope does not exist"));
}

// The snapshot viewer repairs these two by switching the dump ID or the
// communication mode: the messages must say what it looks for.
void TestLibVarnokImages::repairableErrors()
{
    Shot s;
    s.e.run(melt(2) + "comm_modify mode multi\nrun 0 post no\n");
    // The message is compared in full, since its exact text is checked.
    QCOMPARE(s.e.error(), QString("Cannot use comm mode multi without multi-style neighbor lists"));
    // The final run comes after comm mode single is restored together with bin neighbor lists, and
    // it must succeed.
    s.e.run("neighbor 0.3 multi\nrun 0 post no\ncomm_modify mode multi\nneighbor 0.3 bin\ncomm_modify mode single\nrun 0 post no\n");
    VERIFY_NO_ERROR(s.e);

    const QByteArray vizFile = s.dir.filePath("viz.*.ppm").toLocal8Bit();
    // The colour scale is switched on for dump viz, and that dump is then removed. The renders
    // below show the outcome: a dump with another ID fails with a message naming viz, and one
    // named viz succeeds.
    s.e.run("dump viz all image 100 '" + vizFile + "' x type size 40 40\ndump_modify viz colorscale yes\nundump viz\n");
    VERIFY_NO_ERROR(s.e);
    const QByteArray file = s.dir.filePath("t.*.ppm").toLocal8Bit();
    // first yes and pad 0 make each render write t.0.ppm at step 0, and every render ends with an
    // undump of its own ID.
    auto render = [&](const QByteArray &id) {
        s.e.run("dump " + id + " all image 1 '" + file + "' x type size 40 40\ndump_modify " + id + " first yes pad 0\n"
                "run 0 post no\nundump " + id + "\n");
    };
    render("WRITE_DUMP");
    QCOMPARE(s.e.error(), QString("Dump ID viz for colorscale not found"));
    render("viz");
    VERIFY_NO_ERROR(s.e);
    // the colour scale is drawn as a bar along the right edge
    const QImage img(s.dir.filePath("t.0.ppm"));
    // Two pixels in column 36 of the 40-pixel picture, at rows 6 and 33, must differ.
    QVERIFY(img.pixelColor(36, 6) != img.pixelColor(36, 33));
}

void TestLibVarnokImages::textDumps()
{
    Shot s;
    // dump a writes one file per frame (a.*.txt), while dump c writes every frame into the single
    // file c.txt. Both write every 5 steps of run 10, and melt(2) must give the 32 atoms the
    // header expects.
    s.e.run(melt(2) + "compute ke all ke/atom\nvariable two atom 2*x\n"
                      "dump a all atom 5 '" + s.dir.filePath("a.*.txt").toLocal8Bit() + "'\n"
                      "dump c all custom 5 '" + s.dir.filePath("c.txt").toLocal8Bit() + "' id type x c_ke v_two\nrun 10\n");
    VERIFY_NO_ERROR(s.e);
    QFile a(s.dir.filePath("a.10.txt"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    const QByteArray at = a.readAll();
    QVERIFY(at.startsWith("# step 10\n# atoms 32\n# box 0 "));
    QVERIFY(at.contains("# columns id type xs ys zs\n"));
    // Five header lines plus one line per atom.
    QCOMPARE(at.count('\n'), 5 + 32);
    QFile c(s.dir.filePath("c.txt"));
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = c.readAll().split('\n');
    // The single file gets a columns line for each of the three frames.
    QCOMPARE(lines.count("# columns id type x c_ke v_two"), 3); // steps 0, 5 and 10 in one file
    const QList<QByteArray> row = lines.at(5).split(' ');
    QCOMPARE(row.size(), 5);
    // v_two is defined as 2*x, and the check compares the two printed values directly.
    QCOMPARE(row[4].toDouble(), 2 * row[2].toDouble());
    s.e.run("dump bad all custom 1 x.txt id nosuch\n");
    QVERIFY(s.e.error().contains("Invalid attribute nosuch"));
}


// Every colour name the viewer's colour fields accept is known to the engine,
// with the shade the viewer means: the toolkit's colour of that name, or the
// engine's own for the names of its default type colours.
void TestLibVarnokImages::everyViewerColourName()
{
    Shot s;
    s.e.run("units lj\nregion b block 0 10 0 10 0 10 units box\ncreate_box 1 b\nmass 1 1.0\n");
    // expected starts as Qt's colour for the name and is replaced by the engine's default type
    // colour when deftypecolors lists the same name.
    for (const QString &name : varnokImageColors()) {
        QColor expected(name);
        for (const TypeColor &t : deftypecolors)
            if (t.name == name) expected = t.color;
        // A 4 × 4 picture of an empty box shows only the background, read at pixel (1, 1).
        const QImage img = s.write("type type size 4 4 box no 0", " backcolor " + name.toLatin1());
        const QString err = s.e.error();
        QVERIFY2(err.isEmpty(), qPrintable(name + ": " + err));
        QVERIFY2(img.pixelColor(1, 1) == expected, qPrintable(name + ": " + img.pixelColor(1, 1).name()));
    }
}

// Each element the viewer can name has its own colour (not the pink of an
// unknown name) and the viewer's van der Waals radius.
void TestLibVarnokImages::everyViewerElement()
{
    Shot s;
    s.e.run(LONE);
    const QByteArray view = " size 100 100 zoom 4 box no 0";
    // Qq has no element entry, so its picture at diameter 3.0 is the reference colour for an
    // unknown element.
    const QImage unknown = s.write("element type" + view, " element Qq Qq adiam * 3.0");
    VERIFY_NO_ERROR(s.e);
    // Index 0 is skipped, and the loop runs up to kPteSize − 1.
    for (int z = 1; z < kPteSize; ++z) {
        // LONE creates two atom types and element takes one name per type, hence the name twice.
        const QByteArray el = pte_label[z], names = " element " + el + " " + el;
        // 17 significant digits print the double exactly, so the engine reads back the very same
        // diameter.
        const QByteArray diameter = QByteArray::number(2.0 * pte_vdw_radius[z], 'g', 17);
        const QImage byElement = s.write("element element" + view, names);
        const QImage byNumber = s.write("element type" + view, names + " adiam * " + diameter);
        VERIFY_NO_ERROR(s.e);
        // byElement takes its size from the element, byNumber from the explicit diameter. Equal
        // pictures mean the engine's element diameter is twice the viewer's radius.
        QVERIFY2(byElement == byNumber, qPrintable(el + " is not drawn with diameter " + diameter));
        // Both pictures use diameter 3.0, so only the colour can differ from the unknown one.
        QVERIFY2(s.write("element type" + view, names + " adiam * 3.0") != unknown, qPrintable(el + " has no colour"));
    }
}

// Defocus blurs what lies behind its start: "auto" starts at the nearest
// object, a number is a fraction of the box depth from its near side.
void TestLibVarnokImages::defocusStartsBehindTheFront()
{
    Shot s;
    s.flat = false; // shading gives the spheres something to blur
    // Seen from z = 10, the atom at z = 9 lies at depth 1 and the one at z = 1 at depth 9, in a
    // box 10 deep.
    s.e.run("units lj\natom_style atomic\nregion b block 0 10 0 10 0 10 units box\ncreate_box 1 b\nmass 1 1.0\n"
            "create_atoms 1 single 3 5 9 units box\ncreate_atoms 1 single 7 5 1 units box\n");
    const QByteArray args = "type type size 200 200 box no 0 adiam 2" + TOP;
    const QPoint nearAtom = topPixel(3, 5, 200), farAtom = topPixel(7, 5, 200);
    // At about 10.5 pixels per unit a radius of 1 spans about 10.5 pixels, so 14 leaves a margin
    // of about 3.
    const int half = 14; // the disc of radius 1 with a margin
    const QImage plain = s.write(args);
    const QImage autoStart = s.write(args + " defocus yes 1.0 auto");
    // 0.5 of depth 10 starts the blur at depth 5, behind the near atom (depth 1) and in front of
    // the far one (depth 9).
    const QImage middle = s.write(args + " defocus yes 1.0 0.5");
    // 0.95 puts the start at depth 9.5, past both atoms at depths 1 and 9.
    const QImage deep = s.write(args + " defocus yes 1.0 0.95");
    VERIFY_NO_ERROR(s.e);
    // Sums red, green and blue differences over the 29 × 29 square around the far atom.
    const long farBlur = differenceIn(plain, autoStart, farAtom, half);
    QVERIFY2(farBlur > 1000, qPrintable(QString::number(farBlur)));
    // the front atom stays (nearly) sharp: only its rim lies a little behind the front
    const long nearBlur = differenceIn(plain, autoStart, nearAtom, half);
    QVERIFY2(nearBlur * 4 < farBlur, qPrintable(QString("%1 %2").arg(nearBlur).arg(farBlur)));
    // the near atom lies before the middle of the box, the far one behind it
    QCOMPARE(differenceIn(plain, middle, nearAtom, half), 0L);
    QVERIFY(differenceIn(plain, middle, farAtom, half) > 1000);
    // both lie before 95 % of the depth: nothing is blurred
    QVERIFY(plain == deep);
}

// Pictures of every drawing path keep their exact pixels: a change of a
// digest means the picture changed; reshaping the renderer must not do that.
void TestLibVarnokImages::pinnedPictures_data()
{
    QTest::addColumn<bool>("flat"); // the two-dimensional scene instead of the bonded grid
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("modify");
    QTest::addColumn<QByteArray>("digest");
    auto row = [](const char *name, bool flat, const QByteArray &args, const QByteArray &modify,
                  const char *digest) {
        // Every row gets " size 96 80", so all pinned pictures are 96 × 80.
        QTest::newRow(name) << flat << args + " size 96 80" << modify << QByteArray(digest);
    };
    // Each digest is the hex MD5 of the whole PPM file written for its row, so any changed byte
    // changes it.
    row("defaults", false, "type type", "", "65228044ff0233fccfbc722a51cb4d44");
    row("gradient, axes, box colour", false, "type type zoom 1.4 axes yes 0.3 0.05 box yes 0.03",
        " backcolor2 white boxcolor lime", "52aba29ce2dd05c4853430d93ce840aa");
    row("bond type colours, translucency", false,
        "type type adiam 0.4 bond type type axes lowerright 0.3 0.04 subbox yes 0.01",
        " bcolor 1 orange bdiam 1 0.3 btrans 1 0.5 atrans 2 0.4 boxtrans 0.6 axestrans 0.5",
        "a06cabcac87b94d6ae9f782f9a2e6d5c");
    row("bond values, variable view", false,
        "type type adiam 0.4 bond c_bl 0.3 view v_th 120 center d 0.5 v_cy 0.5",
        " bmap min max df 0.0 2 min 0.5 blue 0.5 max red", "2fd08656fbe9dbd90fbada4ba714eef8");
    row("autobond, elements", false, "element type autobond 1.3 0.2 axes upperleft 0.2 0.05",
        " element C O", "7c2bff12bf9c39527c4e83c507319b54");
    row("effects", false,
        "v_zz type ssao yes 1 0.7 depthcue yes 0.6 auto 0.1 outline yes 1 black fsaa yes shiny 0.3 "
        "view 70 20",
        " amap min max cf 0.0 3 min blue 0.5 white max red metal 0.5 metalfinish polished gamma "
        "1.4 ssaosamples 12 "
        "specular narrow lights 0.2 0.7 0.4 0.5",
        "007746aa41aabf0956bd62e6f8c489b8");
    row("defocus, colour scale", false,
        "x type defocus yes 0.7 0.3 center s 0.4 0.5 0.5 up 0 1 0 depthcue yes 0.4 navy auto",
        " colorscale yes amap min max sa 1.0 3 red lime blue", "eef38f53e0eb4beda63f322bdf6dd26d");
    row("filled and transparent regions", false,
        "type type atom no region cube yellow filled region ball cyan transparent 0.5 hull_points "
        "300 region cube red frame 0.1",
        "", "597617d70d0bc3647804c2b006d15338");
    row("region points and rings", false,
        "type type atom no region ball white points 3000 0.1 region ball red frame 0.05 region "
        "cube green transparent 0.3",
        "", "595b0b24a860b72ad8359b98864b0256");
    row("fix and compute graphics", false, "type type atom no fix w type 0 0 compute ch type 0.8 0",
        " ftrans w 0.5 ccolor ch gold", "4b6792a8c530b358caacb1d83833b611");
    row("wall frame, constant colours", false,
        "type type adiam 0.3 fix w const 0.1 0 compute ch const 0 0",
        " fcolor w lime ctrans ch 0.5", "4d2fdef739e8cdac489ffe6d0ea956a9");
    row("two dimensions", true,
        "type type axes center 0.3 0.05 region disc red frame 0.1 region blk blue points 500 0.1",
        " backcolor2 gray", "112f1434e615b1201ec0c0a16000ca59");
    row("two dimensions, filled", true,
        "type type region disc red filled region blk blue transparent 0.4 fsaa yes", "",
        "29cafe1446e139fafcde406896200fdd");
}

void TestLibVarnokImages::pinnedPictures()
{
    QFETCH(bool, flat);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, modify);
    QFETCH(QByteArray, digest);
    QTemporaryDir dir;
    // A fresh engine per row without Shot, so FLAT is never appended and the default lighting
    // stays.
    Engine e;
    if (flat) {
        // The two-dimensional scene fills a square lattice, turns IDs 1 to 20 into type 2, and
        // defines disc and blk for the flat rows.
        e.run("units lj\ndimension 2\nlattice sq 0.8\nregion b block 0 8 0 6 -0.5 0.5\ncreate_box "
              "2 b\ncreate_atoms 1 box\n"
              "mass * 1.0\ngroup half id 1:20\nset group half type 2\nregion disc sphere 3 3 0 2 "
              "units box\n"
              "region blk block 5 7 1 4 INF INF units box\n");
    } else {
        const QString data = dir.filePath("grid.data");
        QFile f(data);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bondedGridData(4));
        f.close();
        // The bonded grid defines every name the other rows use: cube, ball, bl, ch, w, zz, th and
        // cy.
        e.run("units lj\natom_style full\nboundary f p p\nread_data '" + data.toLocal8Bit()
              + "'\nbond_style harmonic\nbond_coeff 1 20.0 1.1\nregion cube block 0.5 2 0.5 2 0.5 "
                "2 units box\n"
                "region ball sphere 3 3 3 1.0 units box\ncompute bl all bond/local dist\ncompute "
                "ch all chunk/atom type\n"
                "fix w all wall/reflect xhi 4.0 units box\nvariable zz atom z\nvariable th equal "
                "45\nvariable cy equal 0.4\n");
    }
    VERIFY_NO_ERROR(e);
    const QString file = dir.filePath("p.ppm");
    // The same command form as Shot::write, with black as the base background.
    e.run("write_dump all image '" + file.toLocal8Bit() + "' " + args + " modify backcolor black"
          + modify + "\n");
    VERIFY_NO_ERROR(e);
    QFile img(file);
    QVERIFY(img.open(QIODevice::ReadOnly));
    // The raw file bytes are hashed, not the decoded picture.
    QCOMPARE(QCryptographicHash::hash(img.readAll(), QCryptographicHash::Md5).toHex(), digest);
}

VG_TEST_MAIN_CORE(TestLibVarnokImages)
#include "tst_libvarnok_images.moc"

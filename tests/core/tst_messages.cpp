/*
 * Exercises the message-box helpers by letting vgtest::AutoAnswer meet each box they open, record
 * its title, text and informative text in its seen list, and answer it with a standard button or,
 * through a hook, with Escape. Hooks set with setHook receive the box widget itself and are used
 * here to gather its buttons, icons, default button, detailed text and drawn picture. In the shown
 * hooks a true result comes only after Escape has been pressed. Data-driven slots pair each _data
 * table with its test, and icons are compared by rendering them to images.
 */
#include "core/messages.h"

#include "testsupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

namespace {
// Icons compare by their rendered pictures.
QImage picture(const QIcon &icon)
{
    // Rendering both sides at the same 16 x 16 size makes two icons made from one resource compare
    // equal as images.
    return icon.pixmap(16, 16).toImage();
}

// A question box's picture: the resource at 64 x 64 at the box's device pixel ratio.
QImage boxPicture(const QString &path, qreal ratio)
{
    // Passing the box's own ratio makes the reference the same pixel size as the picture the box
    // holds, so the QImage comparison can be exact.
    return QIcon(path).pixmap(QSize(64, 64), ratio).toImage();
}

// Presses Escape on the box and reports true, so it can serve directly as a hook or end a &&
// chain, as in yesNoQuestion.
bool pressEscape(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Escape);
    return true;
}
} // namespace

class TstMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The resources live in the static library; register them as the program does.
    void initTestCase() { Q_INIT_RESOURCE(varnokgui); }

    // Each row gives the index into the function table in messageKinds: 0 information, 1 warning,
    // 2 critical.
    void messageKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("information") << 0;
        QTest::newRow("warning") << 1;
        QTest::newRow("critical") << 2;
    }
    void messageKinds()
    {
        QFETCH(int, kind);
        vgtest::AutoAnswer answer;
        QStringList buttons;
        bool pictures = true;
        // The hook sees every widget the answerer meets and inspects only message boxes; pictures
        // stays true only if every box had both a pixmap and a window icon.
        answer.setHook([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                for (auto *b : box->buttons())
                    buttons << b->text() + (b->icon().isNull() ? "" : "+icon");
                pictures = pictures && !box->iconPixmap().isNull() && !box->windowIcon().isNull();
            }
            // Never presses a key itself, unlike the Escape hooks.
            return false;
        });
        // All three helpers share one signature, so one table can pick the helper by the row's
        // kind.
        void (*show[])(QWidget *, const QString &, const QString &, const QString &) = {
            information, warning, critical};
        // An empty informative argument must leave the box's informative text empty, checked
        // below.
        show[kind](nullptr, "Title", "Text", "");
        // The second call's informative text comes back wrapped in a paragraph, with its ampersand
        // and tags kept as given.
        show[kind](nullptr, "Title 2", "Text 2", "a & <b>b</b>");
        QCOMPARE(answer.count(), 2);
        QCOMPARE(answer.seen[0].title, QString("Title"));
        QCOMPARE(answer.seen[0].text, QString("Text"));
        QCOMPARE(answer.seen[0].informative, QString());
        QCOMPARE(answer.seen[1].informative, QString("<p>a & <b>b</b></p>"));
        // Two boxes and two collected buttons mean each box had exactly one; buttons[0] belongs to
        // the first box.
        QCOMPARE(buttons.size(), 2); // Ok alone in each box
        QVERIFY(buttons[0].endsWith("+icon"));
        QVERIFY(pictures);
    }

    void dialogButtonIcons()
    {
        // A null box is accepted and ignored.
        styleDialogButtons(nullptr); // nothing happens
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                             | QDialogButtonBox::No | QDialogButtonBox::Close
                             | QDialogButtonBox::Apply);
        // Ok and Yes get the same picture, while No, Cancel and Close each get their own; Apply is
        // present but not checked.
        styleDialogButtons(&box);
        const QImage ok = picture(QIcon(":/icons/dialog-ok.svg"));
        // A null image would make every comparison below pass trivially, so the resource must
        // render first.
        QVERIFY(!ok.isNull());
        QCOMPARE(picture(box.button(QDialogButtonBox::Ok)->icon()), ok);
        QCOMPARE(picture(box.button(QDialogButtonBox::Yes)->icon()), ok);
        QCOMPARE(picture(box.button(QDialogButtonBox::No)->icon()),
                 picture(QIcon(":/icons/dialog-no.svg")));
        QCOMPARE(picture(box.button(QDialogButtonBox::Cancel)->icon()),
                 picture(QIcon(":/icons/dialog-cancel.svg")));
        QCOMPARE(picture(box.button(QDialogButtonBox::Close)->icon()),
                 picture(QIcon(":/icons/window-close.svg")));
    }

    void unexpectedFile()
    {
        {
            // The inner braces destroy this answerer before the Yes answerer below is made, so the
            // two never exist at once.
            vgtest::AutoAnswer escape;
            escape.setHook(pressEscape);
            // The directory is dropped from the text and the %1 comes back literally, so the file
            // name is not treated as an argument placeholder.
            QVERIFY(!confirmUnexpectedFile(nullptr, "/some/dir/log%1.bin", "text"));
            // value(0) gives an empty record if no box was seen, so a missing box fails the
            // comparison instead of indexing out of range.
            QCOMPARE(escape.seen.value(0).title, QString("Unexpected File Type"));
            QCOMPARE(escape.seen.value(0).text, QString("\"log%1.bin\" does not look like a text file."));
            QCOMPARE(escape.seen.value(0).informative, QString("Do you want to open it anyway?"));
        }
        vgtest::AutoAnswer yes(QMessageBox::Yes);
        QVERIFY(confirmUnexpectedFile(nullptr, "data.bin", "data"));
    }

    void unsavedChanges_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << int(QMessageBox::Yes) << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No) << int(QMessageBox::No);
        // Pressing Escape is reported as Cancel, not as Escape.
        QTest::newRow("escape") << int(QMessageBox::Escape) << int(QMessageBox::Cancel);
    }
    void unsavedChanges()
    {
        QFETCH(int, press);
        // The data column holds the button as int, so it is cast back to construct the answerer.
        vgtest::AutoAnswer answer{QMessageBox::StandardButton(press)};
        // Only the Escape row needs a key press; the other rows rely on the button given to the
        // answerer.
        if (press == QMessageBox::Escape) answer.setHook(pressEscape);
        QFETCH(int, result);
        QCOMPARE(showUnsavedChangesDialog(nullptr, "in.melt", "Save?"), result);
        QCOMPARE(answer.seen.value(0).text, QString("The buffer in.melt has changes"));
        QCOMPARE(answer.seen.value(0).informative, QString("Save?"));
    }

    void unsavedChangesEmptyName()
    {
        vgtest::AutoAnswer answer(QMessageBox::No);
        showUnsavedChangesDialog(nullptr, "", "");
        // An empty name leaves two spaces where the name would stand.
        QCOMPARE(answer.seen.value(0).text, QString("The buffer  has changes"));
    }

    // A question in the window's look: Yes and No, the chosen default, Escape is No,
    // and the optional texts only where given.
    void yesNoQuestion_data()
    {
        QTest::addColumn<bool>("defaultYes");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("result");
        QTest::newRow("default no, yes") << false << int(QMessageBox::Yes) << true;
        QTest::newRow("default no, no") << false << int(QMessageBox::No) << false;
        QTest::newRow("default no, escape") << false << int(QMessageBox::Escape) << false;
        // With either default, Escape yields false, so Escape means No rather than the default
        // button.
        QTest::newRow("default yes, escape") << true << int(QMessageBox::Escape) << false;
        QTest::newRow("default yes, no") << true << int(QMessageBox::No) << false;
    }
    void yesNoQuestion()
    {
        QFETCH(bool, defaultYes);
        QFETCH(int, press);
        QFETCH(bool, result);
        QWidget window;
        window.setWindowIcon(QIcon(":/icons/dialog-ok.svg"));
        vgtest::AutoAnswer answer{QMessageBox::StandardButton(press)};
        QStringList buttons;
        int defaultButton = QMessageBox::NoButton;
        QString detailed;
        bool windowLook = false;
        QImage picture;
        qreal ratio = 1;
        // Records the box's standard buttons, default, detailed text, window look and drawn
        // picture; ratio is kept so the reference picture is rendered at the same scale.
        answer.setHook([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box) return false;
            // Only standard buttons are listed, as numbers, so the list can be sorted and
            // compared.
            for (auto *b : box->buttons())
                if (box->standardButton(b) != QMessageBox::NoButton)
                    buttons << QString::number(box->standardButton(b));
            defaultButton = box->standardButton(box->defaultButton());
            detailed = box->detailedText();
            windowLook = !box->iconPixmap().isNull() && !box->windowIcon().isNull();
            picture = box->iconPixmap().toImage();
            ratio = box->devicePixelRatio();
            // Short-circuit: pressEscape runs only in the Escape rows, and otherwise the hook
            // returns false.
            return press == QMessageBox::Escape && pressEscape(w);
        });
        WindowBoxText texts;
        texts.title = "Title";
        texts.text = "Go on?";
        QCOMPARE(askYesNo(&window, texts, defaultYes), result);
        QCOMPARE(answer.seen.value(0).title, QString("Title"));
        QCOMPARE(answer.seen.value(0).text, QString("Go on?"));
        QCOMPARE(answer.seen.value(0).informative, QString());
        QCOMPARE(detailed, QString());
        // Sorting removes any dependence on the order in which the box lays out its buttons.
        buttons.sort();
        QCOMPARE(
            buttons,
            (QStringList{QString::number(QMessageBox::Yes), QString::number(QMessageBox::No)}));
        // For example, defaultYes false expects No as the default button.
        QCOMPARE(defaultButton, int(defaultYes ? QMessageBox::Yes : QMessageBox::No));
        QVERIFY(windowLook);
        // With no picture named in the texts, the box shows the warning resource.
        QCOMPARE(picture, boxPicture(":/icons/warning.svg", ratio));

        // A box that names its own picture shows it instead of the warning.
        texts.informative = "More.";
        texts.detailed = "Every line.";
        texts.picture = ":/icons/image-cache.svg";
        // The hook appends to buttons, so it must be cleared; detailed and picture are simply
        // overwritten when the hook sees the second box.
        buttons.clear();
        tellInWindowLook(&window, texts);
        // The answerer keeps every record, so the second box is at index 1.
        QCOMPARE(answer.seen.value(1).informative, QString("More."));
        QCOMPARE(detailed, QString("Every line."));
        // tellInWindowLook shows a single Ok button.
        QCOMPARE(buttons, QStringList{QString::number(QMessageBox::Ok)});
        QCOMPARE(picture, boxPicture(":/icons/image-cache.svg", ratio));
        // Guards against the two resources rendering alike, which would make the previous
        // comparison prove nothing.
        QVERIFY(picture != boxPicture(":/icons/warning.svg", ratio));
    }
};

VG_TEST_MAIN(TstMessages)
#include "tst_messages.moc"

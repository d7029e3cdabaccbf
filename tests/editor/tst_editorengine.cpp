// The editor inside the main window with the real engine: the variable-reference list
// takes the engine's variable names, not its descriptions of them.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/layoutmode.h"
#include "editor/codeeditor.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList modelList(QCompleter *completer)
{
    QStringList list;
    const QAbstractItemModel *model = completer->model();
    for (int i = 0; i < model->rowCount(); ++i) list << model->index(i, 0).data().toString();
    return list;
}

} // namespace

class TestEditorEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { forceLayout(false); }

    void init()
    {
        vgtest::clearSettings();
        QSettings settings;
        settings.setValue(Keys::ACCELERATOR, 0);
        settings.setValue(Keys::LINTCHECK, false);
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "0");
        QVERIFY(work.isValid());
        QDir::setCurrent(work.path());
    }

    void variableNamesFromEngine()
    {
        vgtest::AutoAnswer answer;
        VarnokGui gui;
        QVERIFY(gui.engineOpen());
        gui.editor->document()->setPlainText("variable zeta equal 2.5\n"
                                             "variable q index a b\n"
                                             "print \"${zeta} ${q}\"\n");
        gui.runBuffer();
        QDeadlineTimer deadline(120000);
        while (gui.runInProgress() && !deadline.hasExpired()) QTest::qWait(5);
        const bool ended = !gui.runInProgress();
        if (!ended) gui.abortRun();
        QVERIFY(ended);

        // With an empty buffer the list holds what the engine knows after the run.
        gui.editor->document()->setPlainText(QString());
        gui.editor->setVarNameList();
        const QStringList list = modelList(gui.editor->varNameCompleter);
        for (const char *form : {"${zeta}", "v_zeta", "$q", "${q}", "v_q", "${gui_run}", "v_gui_run"})
            QVERIFY2(list.count(QString::fromLatin1(form)) == 1, form);
        // Only names: no values, styles or blanks of the engine's variable descriptions.
        for (const QString &form : list)
            QVERIFY2(!form.contains(' ') && !form.contains('=') && !form.contains("2.5"),
                     qPrintable(form));
        QVERIFY(!list.contains("$z"));
    }

private:
    QTemporaryDir work;
};

VG_TEST_MAIN(TestEditorEngine)
#include "tst_editorengine.moc"

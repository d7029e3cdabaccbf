#include "varnokgui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>

VarnokGui::VarnokGui(QWidget *parent, const QString &file, int width, int height)
    : QMainWindow(parent), currentDir(QDir::currentPath())
{
    setWindowTitle("VARNOK-GUI - *unknown*");
    editor = new QPlainTextEdit(this);
    setCentralWidget(editor);
    statusLabel = new QLabel("Ready.", this);
    statusBar()->addWidget(statusLabel);
    runProgress = new QProgressBar(this);
    runProgress->setRange(0, 1000);
    runProgress->hide();
    dirLabel = new QLabel(currentDir, this);
    statusBar()->addWidget(dirLabel);
    resize(width > 0 ? width : 800, height > 0 ? height : 600);
    if (!file.isEmpty()) openFile(file);
}

VarnokGui::~VarnokGui() = default;

QList<QMenu *> VarnokGui::sharedMenus() const
{
    return {};
}

void VarnokGui::doRun(bool, bool) {}

void VarnokGui::openFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    editor->setPlainText(QString::fromUtf8(f.readAll()));
    currentFile = path;
    setWindowTitle("VARNOK-GUI - " + QFileInfo(path).fileName());
}

void VarnokGui::viewFile(const QString &) {}

void VarnokGui::openImageFiles(const QList<QString> &) {}

bool VarnokGui::plotFile(const QString &)
{
    return true;
}

void VarnokGui::setFont(const QFont &font)
{
    QMainWindow::setFont(font);
}

void VarnokGui::quit()
{
    QApplication::quit();
}

void VarnokGui::stopRun() {}

void VarnokGui::runBuffer()
{
    doRun(true, false);
}

void VarnokGui::adoptChartResult(ChartWindow *, const QString &) {}

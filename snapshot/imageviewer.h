// The snapshot viewer: a picture of the engine's current system drawn by the engine's
// own image command, with a toolbar and side panel that turn, zoom and restyle it.
// The window is a thin layer over the plain state in viewerstate.h and the render in
// rendercycle.h.
#pragma once

#include "snapshot/viewerstate.h"

#include <QDialog>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QRadioButton;
class QScrollArea;
class QTemporaryDir;
class QShowEvent;
class RenderEngine;
class ViewHost;
class VarnokWrapper;

// Makes current the first entry whose text equals `text` exactly; otherwise leaves
// the combo box alone.
void selectComboItem(QComboBox *combo, const QString &text);

class ImageViewer : public QDialog, private ViewerState
{
    Q_OBJECT

public:
    ImageViewer(const QString &fileName, VarnokWrapper *wrapper, ViewHost *mainWindow,
                QWidget *parent = nullptr);
    ~ImageViewer() override;

    // Renders at once (the main window calls it after its preferences changed).
    void createImage();
    // Renders on the next turn of the event loop; requests made before then are
    // served by one render.
    void requestRender();

    bool hasAutobonds();

    // For observers of the viewer (and its tests).
    const ViewerState &state() const { return *this; }
    const QImage &currentImage() const { return image; }
    QString currentGroup() const { return group; }
    QString currentMolecule() const { return molecule; }
    QString currentDumpId() const { return dumpId; }
    QString lastDumpArguments() const { return lastDumpArgs; }
    QString lastDumpModifyText() const { return lastDumpModify; }
    const QStringList &peratomPropertyNames() const { return peratomProperties; }
    int renderCount() const { return renders; }
    // The private folder the pictures are written into; empty before the first render.
    QString renderFolder() const;
    // Replaces the engine seen by renders (a test observes the commands this way).
    void setRenderEngine(std::unique_ptr<RenderEngine> engine);

    // Stores the colour dialog's rows into the type colours (row of type i: firstRow + i).
    void readColorRows(QGridLayout *layout, int firstRow, int count);
    void updatePeratom();
    void syncAtomSizeWidgets();
    // Fills a bond colour choice: "atom", "type" and, when asked, the per-bond values.
    void rebuildBondColorChoices(QComboBox *combo, bool withBondAttributes);

    // Builders of the atoms and bonds dialog's rows.
    QRadioButton *addShapeButton(QButtonGroup *group, const QString &text, bool checked, QGridLayout *layout,
                                 int row, int &column);
    QComboBox *makeColorCombo(const QString &current, const QString &objectName);
    // The Cancel, Apply and Help row of the settings dialogs, put in `row` of `grid`
    // across seven columns: Apply accepts, is the default and has the focus; Help opens
    // `helpPage`.
    void addDialogButtons(QDialog &dialog, QGridLayout *grid, int row, const QString &helpPage);

    // Compute, fix and region records kept in step with the engine; they enable the
    // Compute/Fix and Regions buttons when there is something to draw.
    void updateFixes();
    void updateRegions();
    const std::map<std::string, ImageInfo *> &computeGraphics() const { return computeImages; }
    const std::map<std::string, ImageInfo *> &fixGraphics() const { return fixImages; }
    const std::map<std::string, RegionInfo *> &regionGraphics() const { return regionImages; }
    // One dialog row per record from `row` on; `row` ends after the last one.
    void buildFixComputeRows(QGridLayout *layout, int &row, const std::map<std::string, ImageInfo *> &table,
                             const QMap<QString, QString> &helpPages);
    void readFixComputeRows(QGridLayout *layout, int firstRow, std::map<std::string, ImageInfo *> &table);
    void readRegionRows(QGridLayout *layout);

public Q_SLOTS:
    void saveAs();
    void copy();
    void quit();
    void getHelp();
    void setAtomSize();
    void setBondSize();
    void editSize();
    void resetView();
    void resetWindowSize();
    void toggleSsao();
    void toggleAnti();
    void toggleDepthcue();
    void toggleDefocus();
    void toggleShiny();
    void toggleVdw();
    void toggleBond();
    void setBondcut();
    void vdwbondSync();
    void acolorSync();
    void toggleBox();
    void toggleAxes();
    void doZoomIn();
    void doZoomOut();
    void doRotLeft();
    void doRotRight();
    void doRotUp();
    void doRotDown();
    void doRecenter();
    void cmdToClipboard();
    void globalSettings();
    void atomSettings();
    void fixSettings();
    void regionSettings();
    void resetColors();
    void loadColors();
    void saveColors();
    void colorSettings();
    void changeGroup(int index);
    void changeMolecule(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void readImageSettings();
    void createActions();
    void updateActions();
    void adjustWindowSize();
    void setRenderStatus(bool active);
    // Flips a toggle member from its checkable sender; false when the sender is not one.
    bool flipToggle(bool &member);
    QString engineGlobalText(const char *name);
    bool engineGlobalDouble(const char *name, double &value);
    // Everything the viewer needs of the main window goes through here.
    ViewHost *host() const { return mainWindow; }

    QImage image;
    QMenuBar *menuBar = nullptr;
    QLabel *imageLabel = nullptr;
    QScrollArea *scrollArea = nullptr;
    QSize fittedSize{-1, -1};
    QAction *saveAsAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *cmdAction = nullptr;

    QMap<QString, QString> fixHelpPages;
    QMap<QString, QString> computeHelpPages;
    QStringList computeImageStyles;
    QStringList fixImageStyles;
    QStringList peratomProperties;

    VarnokWrapper *wrapper = nullptr;
    ViewHost *mainWindow = nullptr;
    QString group = QStringLiteral("all");
    QString molecule = QStringLiteral("none");
    QString fileName;
    QString lastDumpArgs;
    QString lastDumpModify;
    QString dumpId = QStringLiteral("WRITE_DUMP");

    bool closing = false;
    bool renderPending = false;
    int renders = 0;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<RenderEngine> engine;
};

#include "snapshot/imageviewer.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/imageexport.h"
#include "core/messages.h"
#include "core/outputsilencer.h"
#include "core/smallwidgets.h"
#include "core/windowhelpers.h"
#include "engine/varnokwrapper.h"
#include "core/viewhost.h"
#include "snapshot/colormapicons.h"
#include "snapshot/colorscheme.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/rendercycle.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleValidator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString RENDER_ERROR_TITLE = QStringLiteral("Image Viewer File Creation Error");

QPushButton *toolButton(const QString &icon, const QString &tip, const QString &name = QString(),
                        bool checkable = false)
{
    auto *button = new QPushButton(QIcon(icon), QString());
    button->setToolTip(tip);
    if (!name.isEmpty()) button->setObjectName(name);
    button->setCheckable(checkable);
    return button;
}

QPushButton *sideButton(const QString &text, const QString &tip, const QString &name = QString())
{
    auto *button = new QPushButton(text);
    button->setToolTip(tip);
    if (!name.isEmpty()) button->setObjectName(name);
    return button;
}

void setChecked(QWidget *root, const char *name, bool on)
{
    if (auto *button = root->findChild<QAbstractButton *>(QLatin1String(name))) button->setChecked(on);
}

void setShownEnabled(QWidget *w, bool on)
{
    if (!w) return;
    w->setEnabled(on);
    w->setVisible(on);
}

} // namespace

void selectComboItem(QComboBox *combo, const QString &text)
{
    if (!combo) return;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

ImageViewer::ImageViewer(const QString &fileName, VarnokWrapper *wrapper, ViewHost *mainWindow,
                         QWidget *parent)
    : QDialog(parent), menuBar(new QMenuBar), imageLabel(new QLabel), scrollArea(new QScrollArea),
      wrapper(wrapper), mainWindow(mainWindow), fileName(fileName),
      engine(std::make_unique<RenderEngine>(wrapper))
{
    imageLabel->setBackgroundRole(QPalette::Base);
    imageLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    imageLabel->setScaledContents(false);
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(imageLabel);
    scrollArea->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    scrollArea->hide();

    {
        QFile table(QStringLiteral(":/image_style.table"));
        if (table.open(QIODevice::ReadOnly)) {
            const ImageStyleTable styles = parseImageStyleTable(table.readAll());
            computeImageStyles = styles.computeStyles;
            fixImageStyles = styles.fixStyles;
            for (const QString &bad : styles.badLines)
                fprintf(stderr, "unhandled image style: %s\n", qPrintable(bad));
        }
    }
    {
        QFile index(QStringLiteral(":/help_index.table"));
        if (index.open(QIODevice::ReadOnly))
            parseHelpIndex(index.readAll(), computeImageStyles, fixImageStyles, computeHelpPages,
                           fixHelpPages);
    }

    readImageSettings();
    double lattice = 0.0;
    if (engineGlobalDouble("xlattice", lattice)) atomSize = lattice;

    auto *renderStatus = new QLabel;
    const QPixmap active = QPixmap(QStringLiteral(":/icons/emblem-photos.png"))
                               .scaled(22, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    renderStatus->setProperty("activePix", active);
    renderStatus->setProperty("idlePix", grayscalePixmap(active));
    renderStatus->setPixmap(grayscalePixmap(active));
    renderStatus->setToolTip(QStringLiteral("Render status"));
    renderStatus->setObjectName(QStringLiteral("renderstatus"));

    const QFontMetrics metrics(QApplication::font());
    const QSize probe = metrics.size(0, QStringLiteral("Height: 200"));
    const int fieldW = qRound(1.5 * probe.width());
    const int fieldH = qRound(1.5 * probe.height());

    auto *sizeValidator = new QDoubleValidator(1.0e-10, 1.0e10, 3, this);
    auto *atomSizeEdit = new QLineEdit(QString::number(2.0 * atomSize, 'f', 2));
    atomSizeEdit->setObjectName(QStringLiteral("atomSize"));
    atomSizeEdit->setToolTip(QStringLiteral("Set Atom size"));
    auto *bondSizeEdit = new QLineEdit(QString::number(bondSize, 'f', 2));
    bondSizeEdit->setObjectName(QStringLiteral("bondSize"));
    bondSizeEdit->setToolTip(QStringLiteral("Set Bond size"));
    for (QLineEdit *edit : {atomSizeEdit, bondSizeEdit}) {
        edit->setValidator(sizeValidator);
        edit->setMinimumWidth(fieldW / 4);
        edit->setMaximumWidth(fieldW / 2);
        edit->setEnabled(false);
        edit->hide();
    }
    connect(atomSizeEdit, &QLineEdit::editingFinished, this, &ImageViewer::setAtomSize);
    connect(bondSizeEdit, &QLineEdit::editingFinished, this, &ImageViewer::setBondSize);

    auto *xval = new QSpinBox;
    auto *yval = new QSpinBox;
    xval->setObjectName(QStringLiteral("xsize"));
    yval->setObjectName(QStringLiteral("ysize"));
    xval->setToolTip(QStringLiteral("Set rendered image width"));
    yval->setToolTip(QStringLiteral("Set rendered image height"));
    for (QSpinBox *box : {xval, yval}) {
        box->setRange(kImageSizeMin, kImageSizeMax);
        box->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
        box->setMinimumSize(fieldW, fieldH);
        connect(box, &QSpinBox::editingFinished, this, &ImageViewer::editSize);
    }
    xval->setValue(xsize);
    yval->setValue(ysize);

    auto *ssaoButton = toolButton(":/icons/hd-img.svg", "Toggle SSAO rendering", "ssao", true);
    auto *antiButton = toolButton(":/icons/antialias.svg", "Toggle anti-aliasing", "antialias", true);
    auto *depthButton = toolButton(":/icons/depth-cue.svg", "Toggle depth cueing", "depthcue", true);
    auto *defocusButton =
        toolButton(":/icons/defocus.svg", "Toggle defocusing of distant objects", "defocus", true);
    auto *shinyButton = toolButton(":/icons/image-shiny.svg", "Toggle shininess", "shiny", true);
    auto *vdwButton = toolButton(":/icons/vdw-style.svg", "Toggle VDW style representation", "vdw", true);
    auto *bondButton =
        toolButton(":/icons/autobonds.svg", "Toggle dynamic bond representation", "autobond", true);
    bondButton->setEnabled(false);
    auto *cutoffEdit = new QLineEdit(g6(bondcut));
    cutoffEdit->setObjectName(QStringLiteral("bondcut"));
    cutoffEdit->setMaxLength(5);
    cutoffEdit->setToolTip(QStringLiteral("Set dynamic bond cutoff"));
    cutoffEdit->setEnabled(false);
    auto *boxButton = toolButton(":/icons/show-box.png", "Toggle displaying box", "box", true);
    auto *axesButton = toolButton(":/icons/show-axes.png", "Toggle displaying axes", "axes", true);
    auto *zoomIn = toolButton(":/icons/gtk-zoom-in.svg", "Zoom in by 10 percent");
    auto *zoomOut = toolButton(":/icons/gtk-zoom-out.svg", "Zoom out by 10 percent");
    auto *rotLeft = toolButton(":/icons/rotate-left.svg", "Rotate left by 10 degrees");
    auto *rotRight = toolButton(":/icons/rotate-right.svg", "Rotate right by 10 degrees");
    auto *rotUp = toolButton(":/icons/rotate-up.svg", "Rotate up by 10 degrees");
    auto *rotDown = toolButton(":/icons/rotate-down.svg", "Rotate down by 10 degrees");
    auto *recenter = toolButton(":/icons/move-recenter.svg", "Recenter on group");
    auto *reset = toolButton(":/icons/gtk-zoom-fit.svg", "Reset view to defaults");
    auto *fitWindow = toolButton(":/icons/fit-window.svg", "Resize window to fit the image size");

    const QSize buttonSize = toolButtonSize(ssaoButton);
    styleToolButtons(buttonSize, {ssaoButton, antiButton, depthButton, defocusButton, shinyButton,
                                  vdwButton, bondButton, boxButton, axesButton, zoomIn, zoomOut,
                                  rotLeft, rotRight, rotUp, rotDown, recenter, reset, fitWindow});
    cutoffEdit->setFixedSize(6 * cutoffEdit->fontMetrics().averageCharWidth(), buttonSize.height());
    for (QWidget *w : std::initializer_list<QWidget *>{menuBar, xval, yval, atomSizeEdit, bondSizeEdit})
        w->setFixedHeight(buttonSize.height());

    auto *globalButton = sideButton("G&lobal", "Open dialog for global graphics settings");
    auto *atomButton = sideButton("&Atoms/Bonds", "Open dialog for atom and bond settings");
    auto *styleButton = sideButton("&Compute/Fix",
                                   "Open dialog for visualizing extra graphics from computes and fixes",
                                   "image_styles");
    styleButton->setEnabled(false);
    auto *regionButton = sideButton("&Regions", "Open dialog for visualizing regions", "regions");
    regionButton->setEnabled(false);
    auto *colorButton = sideButton("C&olors", "Open dialog for customizing colors");
    auto *helpButton = sideButton("Help", "Open online help", "visualization.html");

    auto *groupCombo = new QComboBox;
    groupCombo->setObjectName(QStringLiteral("group"));
    groupCombo->setToolTip(QStringLiteral("Select group to display"));
    auto *molCombo = new QComboBox;
    molCombo->setObjectName(QStringLiteral("molecule"));
    molCombo->setToolTip(QStringLiteral("Select molecule to display"));
    molCombo->addItem(QStringLiteral("none"));
    if (wrapper) {
        const int groups = wrapper->idCount("group");
        for (int i = 0; i < groups; ++i) groupCombo->addItem(wrapper->idName("group", i));
        const int molecules = wrapper->idCount("molecule");
        for (int i = 0; i < molecules; ++i) molCombo->addItem(wrapper->idName("molecule", i));
    }

    auto *row1 = new QHBoxLayout;
    row1->addWidget(menuBar);
    row1->addStretch(10);
    row1->addWidget(renderStatus);
    auto *atomLabel = new QLabel(QStringLiteral(" Atom Size: "));
    atomLabel->setObjectName(QStringLiteral("AtomLabel"));
    atomLabel->hide();
    auto *bondLabel = new QLabel(QStringLiteral(" Bond Size: "));
    bondLabel->setObjectName(QStringLiteral("BondLabel"));
    bondLabel->hide();
    row1->addWidget(atomLabel);
    row1->addWidget(atomSizeEdit);
    row1->addWidget(bondLabel);
    row1->addWidget(bondSizeEdit);
    row1->addWidget(new QLabel(QStringLiteral(" <u>W</u>idth: ")));
    row1->addWidget(xval);
    row1->addWidget(new QLabel(QStringLiteral(" <u>H</u>eight: ")));
    row1->addWidget(yval);
    row1->addStretch(50);
    row1->setSpacing(6);

    auto *row2 = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{
             ssaoButton, antiButton, depthButton, defocusButton, shinyButton, vdwButton, bondButton,
             cutoffEdit, boxButton, axesButton, zoomIn, zoomOut, rotLeft, rotRight, rotUp, rotDown,
             recenter, reset, fitWindow})
        row2->addWidget(w);
    row2->addStretch(1);
    row2->setSizeConstraint(QLayout::SetMinimumSize);
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(6);

    auto *toolbar = new QVBoxLayout;
    toolbar->addLayout(row1);
    toolbar->addLayout(row2);
    toolbar->setSpacing(6);

    auto *side = new QVBoxLayout;
    side->addWidget(new QHline);
    side->addWidget(new QLabel(QStringLiteral("<u>G</u>roup:")));
    side->addWidget(groupCombo);
    side->addWidget(new QHline);
    side->addWidget(new QLabel(QStringLiteral("<u>M</u>olecule:")));
    side->addWidget(molCombo);
    side->addWidget(new QHline);
    side->addWidget(new QLabel(QStringLiteral("Settings:")));
    for (QWidget *w : std::initializer_list<QWidget *>{globalButton, atomButton, regionButton,
                                                       styleButton, colorButton})
        side->addWidget(w);
    side->addWidget(new QHline);
    side->addWidget(helpButton);
    side->addStretch(10);
    side->setSizeConstraint(QLayout::SetMinimumSize);
    side->setSpacing(6);

    auto *body = new QHBoxLayout;
    body->addWidget(scrollArea, 10);
    body->addLayout(side);
    body->setSpacing(6);

    auto *mainLayout = new QVBoxLayout;
    mainLayout->addLayout(toolbar);
    mainLayout->addLayout(body);
    mainLayout->setSpacing(6);

    const std::initializer_list<std::pair<QPushButton *, void (ImageViewer::*)()>> wiring = {
        {ssaoButton, &ImageViewer::toggleSsao},     {antiButton, &ImageViewer::toggleAnti},
        {depthButton, &ImageViewer::toggleDepthcue}, {defocusButton, &ImageViewer::toggleDefocus},
        {shinyButton, &ImageViewer::toggleShiny},   {vdwButton, &ImageViewer::toggleVdw},
        {bondButton, &ImageViewer::toggleBond},     {boxButton, &ImageViewer::toggleBox},
        {axesButton, &ImageViewer::toggleAxes},     {zoomIn, &ImageViewer::doZoomIn},
        {zoomOut, &ImageViewer::doZoomOut},         {rotLeft, &ImageViewer::doRotLeft},
        {rotRight, &ImageViewer::doRotRight},       {rotUp, &ImageViewer::doRotUp},
        {rotDown, &ImageViewer::doRotDown},         {recenter, &ImageViewer::doRecenter},
        {reset, &ImageViewer::resetView},           {fitWindow, &ImageViewer::resetWindowSize},
        {helpButton, &ImageViewer::getHelp}};
    for (const auto &[button, slot] : wiring) connect(button, &QPushButton::released, this, slot);
    connect(cutoffEdit, &QLineEdit::editingFinished, this, &ImageViewer::setBondcut);
    connect(globalButton, &QPushButton::released, this, &ImageViewer::globalSettings);
    connect(atomButton, &QPushButton::released, this, &ImageViewer::atomSettings);
    connect(styleButton, &QPushButton::released, this, &ImageViewer::fixSettings);
    connect(regionButton, &QPushButton::released, this, &ImageViewer::regionSettings);
    connect(colorButton, &QPushButton::released, this, &ImageViewer::colorSettings);
    connect(groupCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ImageViewer::changeGroup);
    connect(molCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ImageViewer::changeMolecule);
    if (dockedLayout()) fitWindow->hide();

    setWindowIcon(QIcon(Cfg::MAIN_ICON));
    setWindowTitle(QStringLiteral("VARNOK-GUI - Image Viewer - ") + QFileInfo(fileName).fileName());

    // The widgets must be findable before the first render, so the layout is set now.
    setLayout(mainLayout);
    createActions();
    resetView();

    boxButton->setChecked(showBox);
    shinyButton->setChecked(shiny > kShinyThreshold);
    vdwButton->setChecked(atomScale > 1.0);
    vdwButton->setEnabled(showAtoms && (elementsKnown || hasRadius || hasPairDiameters));
    bondButton->setChecked(autobond);
    bondButton->setEnabled(hasAutobonds());
    axesButton->setChecked(showAxes);
    ssaoButton->setChecked(ssao);
    antiButton->setChecked(antialias);
    depthButton->setChecked(depthcue);
    defocusButton->setChecked(defocus);

    scrollArea->show();
    updateActions();
    mainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    adjustWindowSize();
    updateFixes();
    updateRegions();
    menuBar->setFocus();
    for (QWidget *w : std::initializer_list<QWidget *>{xval, yval, groupCombo, molCombo}) {
        w->installEventFilter(this);
        for (QObject *child : w->children()) child->installEventFilter(this);
    }
    installEventFilter(this);
    applyWindowFlags(this);
}

ImageViewer::~ImageViewer()
{
    closing = true;
    for (auto &entry : computeImages) delete entry.second;
    for (auto &entry : fixImages) delete entry.second;
    for (auto &entry : regionImages) delete entry.second;
    computeImages.clear();
    fixImages.clear();
    regionImages.clear();
}

QString ImageViewer::renderFolder() const
{
    return scratch ? scratch->path() : QString();
}

void ImageViewer::setRenderEngine(std::unique_ptr<RenderEngine> replacement)
{
    if (replacement) engine = std::move(replacement);
}

QString ImageViewer::engineGlobalText(const char *name)
{
    if (!wrapper) return QString();
    const auto *text = static_cast<const char *>(wrapper->extractGlobal(name));
    return text ? QString::fromLocal8Bit(text) : QString();
}

bool ImageViewer::engineGlobalDouble(const char *name, double &value)
{
    if (!wrapper) return false;
    const auto *v = static_cast<const double *>(wrapper->extractGlobal(name));
    if (!v) return false;
    value = *v;
    return true;
}

void ImageViewer::readImageSettings()
{
    QSettings settings;
    const int dimension = wrapper ? wrapper->extractSetting("dimension") : 3;
    const int moleculeFlag = wrapper ? wrapper->extractSetting("molecule_flag") : 0;
    readViewerSettings(*this, settings, dimension, moleculeFlag);
}

void ImageViewer::resetColors()
{
    resetViewerColors(*this);
}

void ImageViewer::saveColors()
{
    saveJsonColors(this, typeColorsToJson(typeColors),
                   lightsToJson({ambientLight, keyLight, fillLight, backLight}));
}

void ImageViewer::loadColors()
{
    const QJsonObject scheme = loadJsonColors(this);
    const QJsonArray colors = scheme.value("colors").toArray();
    if (colors.isEmpty()) return;
    typeColors.clear();
    for (const QJsonValue &entry : colors) typeColors.append(typeColorFromJson(entry));
    const QJsonObject lights = scheme.value("lights").toObject();
    if (!lights.isEmpty()) {
        const SceneLights l = lightsFromJson(lights);
        ambientLight = l.ambient;
        keyLight = l.key;
        fillLight = l.fill;
        backLight = l.back;
    }
    createImage();
}

void ImageViewer::colorSettings()
{
    if (typeColors.isEmpty() || !wrapper || (engine && engine->isRunning())) return;
    const int ntypes = wrapper->extractSetting("ntypes");
    if (ntypes <= 0) return;

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("VARNOK-GUI - Atom Type Colors"));
    dialog.setWindowIcon(QIcon(Cfg::MAIN_ICON));
    dialog.setContentsMargins(5, 5, 5, 5);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Customize colors:"));
    title->setFrameStyle(QFrame::Panel | QFrame::Raised);
    title->setLineWidth(1);
    title->setMargin(10);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(new QHline);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *gridHolder = new QWidget;
    auto *grid = new QGridLayout(gridHolder);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    scroll->setWidget(gridHolder);
    layout->addWidget(scroll, 1);
    layout->addWidget(new QHline);

    const QFontMetrics fm(dialog.font());
    const int h = fm.height(), w = fm.averageCharWidth();
    const QStringList headers = {"Type:", "", "Name:", "Red:", "Green:", "Blue:"};
    for (int c = 0; c < headers.size(); ++c) grid->addWidget(new QLabel(headers[c]), 0, c, Qt::AlignHCenter);
    grid->addWidget(new QHline, 1, 0, 1, 6);
    auto *channelValidator = new QDoubleValidator(0.0, 1.0, 3, &dialog);
    auto channelText = [](double v) { return QString::number(v, 'f', 3); };
    auto fieldAt = [grid](int row, int column) {
        QLayoutItem *item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<QLineEdit *>(item->widget()) : nullptr;
    };
    auto setRow = [&](int i, const QString &name, const QColor &color) {
        const int row = i + 1;
        if (auto *swatch = qobject_cast<QPushButton *>(grid->itemAtPosition(row, 1)->widget()))
            swatch->setIcon(color_icon(color));
        fieldAt(row, 2)->setText(name);
        fieldAt(row, 3)->setText(channelText(color.redF()));
        fieldAt(row, 4)->setText(channelText(color.greenF()));
        fieldAt(row, 5)->setText(channelText(color.blueF()));
    };
    for (int i = 1; i <= ntypes; ++i) {
        const int row = i + 1;
        auto *number = new QLabel(QString::number(i));
        number->setFixedSize(4 * w, h + 4);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(number, row, 0, Qt::AlignHCenter);
        auto *swatch = new QPushButton;
        const int side = swatch->minimumSizeHint().height();
        swatch->setFixedSize(side, side);
        swatch->setIconSize(QSize(side - 4, side - 4));
        grid->addWidget(swatch, row, 1, Qt::AlignHCenter);
        auto *name = new QLineEdit;
        name->setFixedSize(14 * w, h + 4);
        name->setObjectName(QStringLiteral("type%1").arg(i));
        grid->addWidget(name, row, 2);
        const char *channels[] = {"red%1", "green%1", "blue%1"};
        for (int c = 0; c < 3; ++c) {
            auto *field = new QLineEdit;
            field->setFixedSize(8 * w, h + 4);
            field->setValidator(channelValidator);
            field->setObjectName(QString(QLatin1String(channels[c])).arg(i));
            grid->addWidget(field, row, 3 + c);
        }
        const TypeColor &entry = typeColors[(i - 1) % typeColors.size()];
        setRow(i, i <= typeColors.size() ? typeColors[i - 1].name : QStringLiteral("type%1").arg(i), entry.color);
        connect(
            swatch, &QPushButton::released, &dialog,
            [&, row, swatch]() {
                const QColor start = QColor::fromRgbF(fieldAt(row, 3)->text().toFloat(), fieldAt(row, 4)->text().toFloat(),
                                                      fieldAt(row, 5)->text().toFloat());
                const QColor picked = QColorDialog::getColor(start, &dialog, QStringLiteral("Select Atom Type Color"));
                if (!picked.isValid()) return;
                fieldAt(row, 3)->setText(channelText(picked.redF()));
                fieldAt(row, 4)->setText(channelText(picked.greenF()));
                fieldAt(row, 5)->setText(channelText(picked.blueF()));
                swatch->setIcon(color_icon(picked));
            },
            Qt::DirectConnection);
    }

    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(6);
    auto *loadButton = new QPushButton(QIcon(":/icons/document-open.svg"), "&Load from JSON...");
    auto *saveButton = new QPushButton(QIcon(":/icons/document-save.svg"), "&Save to JSON...");
    for (QPushButton *b : {loadButton, saveButton}) {
        b->setAutoDefault(false);
        fileRow->addWidget(b, 4);
    }
    layout->addLayout(fileRow);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    auto *cancel = new QPushButton(QIcon(":/icons/dialog-cancel.svg"), "&Cancel");
    auto *apply = new QPushButton(QIcon(":/icons/dialog-ok.svg"), "&Apply");
    auto *reset = new QPushButton(QIcon(":/icons/system-restart.svg"), "&Reset");
    cancel->setAutoDefault(false);
    reset->setAutoDefault(false);
    apply->setAutoDefault(true);
    apply->setDefault(true);
    for (QPushButton *b : {cancel, apply, reset}) buttonRow->addWidget(b);
    layout->addLayout(buttonRow);
    apply->setFocus();
    connect(cancel, &QPushButton::released, &dialog, &QDialog::reject);
    connect(apply, &QPushButton::released, &dialog, &QDialog::accept);
    connect(reset, &QPushButton::released, &dialog, [&dialog]() { dialog.done(10); });

    connect(loadButton, &QPushButton::released, &dialog, [&, this]() {
        const QJsonObject scheme = loadJsonColors(&dialog);
        const QJsonArray colors = scheme.value("colors").toArray();
        if (colors.isEmpty()) return;
        for (int i = 1; i <= ntypes; ++i) {
            TypeColor c = typeColorFromJson(colors[(i - 1) % colors.size()]);
            if (c.name.isEmpty()) c.name = QStringLiteral("type%1").arg(i);
            setRow(i, c.name, c.color);
        }
        const QJsonObject lights = scheme.value("lights").toObject();
        if (!lights.isEmpty()) {
            const SceneLights l = lightsFromJson(lights);
            ambientLight = l.ambient;
            keyLight = l.key;
            fillLight = l.fill;
            backLight = l.back;
        }
    });
    connect(saveButton, &QPushButton::released, &dialog, [&, this]() {
        QJsonArray colors;
        for (int i = 1; i <= ntypes; ++i) {
            QJsonObject entry;
            entry.insert("name", fieldAt(i + 1, 2)->text());
            const char *keys[] = {"red", "green", "blue"};
            for (int c = 0; c < 3; ++c) {
                QLineEdit *field = fieldAt(i + 1, 3 + c);
                entry.insert(QLatin1String(keys[c]), field->hasAcceptableInput() ? field->text().toDouble() : 1.0);
            }
            colors.append(entry);
        }
        saveJsonColors(&dialog, colors, lightsToJson({ambientLight, keyLight, fillLight, backLight}));
    });

    if (const QScreen *screen = QApplication::primaryScreen()) {
        const QSize avail = screen->availableSize();
        const int width = std::min(std::max(400, scroll->verticalScrollBar()->sizeHint().width() + 40 * w + 150),
                                   3 * avail.width() / 4);
        const int height = std::min((ntypes + 5) * (h + 8) + title->sizeHint().height() +
                                        2 * cancel->sizeHint().height() + 55,
                                    4 * avail.height() / 5);
        dialog.resize(width, height);
    }
    dialog.setMinimumSize(400, 300);

    const SceneLights saved{ambientLight, keyLight, fillLight, backLight};
    const int result = dialog.exec();
    if (result == QDialog::Rejected) {
        ambientLight = saved.ambient;
        keyLight = saved.key;
        fillLight = saved.fill;
        backLight = saved.back;
        return;
    }
    if (result == 10)
        resetColors();
    else
        readColorRows(grid, 1, ntypes);
    createImage();
}

void ImageViewer::readColorRows(QGridLayout *layout, int firstRow, int count)
{
    if (!layout) return;
    growTypeColors(typeColors, count);
    auto fieldAt = [layout](int row, int column) {
        QLayoutItem *item = layout->itemAtPosition(row, column);
        return item ? qobject_cast<QLineEdit *>(item->widget()) : nullptr;
    };
    for (int i = 1; i <= count && i <= typeColors.size(); ++i) {
        const int row = firstRow + i;
        TypeColor &entry = typeColors[i - 1];
        if (QLineEdit *name = fieldAt(row, 2)) entry.name = name->text();
        float channels[3] = {entry.color.redF(), entry.color.greenF(), entry.color.blueF()};
        for (int c = 0; c < 3; ++c)
            if (QLineEdit *field = fieldAt(row, 3 + c); field && field->hasAcceptableInput())
                channels[c] = field->text().toFloat();
        entry.color = QColor::fromRgbF(channels[0], channels[1], channels[2]);
    }
}

void ImageViewer::createActions()
{
    auto *fileMenu = new QMenu(QStringLiteral("&File"), this);
    fileMenu->setObjectName(Cfg::VIEW_FILE_MENU);
    saveAsAction = addMenuAction(fileMenu, "&Save As...", ":/icons/document-save-as.svg", this,
                                 &ImageViewer::saveAs);
    scopeShortcut(this, saveAsAction, QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAsAction->setEnabled(false);
    fileMenu->addSeparator();
    copyAction = addMenuAction(fileMenu, "Copy &Image", ":/icons/edit-copy.svg", this, &ImageViewer::copy);
    scopeShortcut(this, copyAction, QKeySequence::Copy);
    copyAction->setEnabled(false);
    cmdAction = addMenuAction(fileMenu, "Copy &dump image command", ":/icons/file-clipboard.svg", this,
                              &ImageViewer::cmdToClipboard);
    scopeShortcut(this, cmdAction, QKeySequence(Qt::CTRL | Qt::Key_D));
    fileMenu->addSeparator();
    addMenuAction(fileMenu, "&Load Colors from JSON...", ":/icons/document-open.svg", this,
                  &ImageViewer::loadColors);
    addMenuAction(fileMenu, "S&ave Colors to JSON...", ":/icons/document-save.svg", this,
                  &ImageViewer::saveColors);
    auto *resetAction = addMenuAction(fileMenu, "&Reset Colors", ":/icons/system-restart.svg", this,
                                      &ImageViewer::resetColors);
    connect(resetAction, &QAction::triggered, this, &ImageViewer::createImage);
    fileMenu->addSeparator();
    auto *closeAction = addMenuAction(fileMenu, "&Close", ":/icons/window-close.svg", this, &QWidget::close);
    scopeShortcut(this, closeAction, QKeySequence(Qt::CTRL | Qt::Key_W));
    auto *quitAction = addMenuAction(fileMenu, "&Quit", ":/icons/application-exit.svg", this,
                                     &ImageViewer::quit);
    scopeShortcut(this, quitAction, QKeySequence(Qt::CTRL | Qt::Key_Q));
    installViewMenuBar(menuBar, fileMenu, host() ? host()->sharedMenus() : QList<QMenu *>());
}

void ImageViewer::updateActions()
{
    saveAsAction->setEnabled(!image.isNull());
    copyAction->setEnabled(!image.isNull());
}

void ImageViewer::setRenderStatus(bool active)
{
    if (auto *label = findChild<QLabel *>(QStringLiteral("renderstatus")))
        label->setPixmap(label->property(active ? "activePix" : "idlePix").value<QPixmap>());
}

void ImageViewer::requestRender()
{
    if (renderPending) return;
    renderPending = true;
    QTimer::singleShot(0, this, [this]() {
        if (renderPending) createImage();
    });
}

void ImageViewer::createImage()
{
    renderPending = false;
    if (closing || !engine || engine->isRunning()) return;
    if (!scratch) {
        scratch = std::make_unique<QTemporaryDir>(scratchTemplate(Scratch::SNAPSHOT));
        if (!scratch->isValid()) {
            const QString reason = scratch->errorString();
            scratch.reset();
            warning(this, RENDER_ERROR_TITLE, QStringLiteral("Cannot create a folder for the image:"),
                    reason.toHtmlEscaped());
            return;
        }
    }

    setRenderStatus(true);
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RenderRequest request;
    request.view = viewParams(*this);
    request.group = group;
    request.molecule = molecule;
    request.dumpId = dumpId;
    request.folder = scratch->path();
    request.baseName = snapshotBaseName(fileName);
    request.moleculeFlag = engine->setting("molecule_flag") == 1;
    const RenderResult result = renderSnapshot(*engine, request);
    QApplication::restoreOverrideCursor();
    if (!result.sent) {
        setRenderStatus(false);
        return;
    }
    ++renders;

    lastDumpArgs = result.dumpArgs;
    lastDumpModify = result.dumpModify;
    dumpId = result.dumpId;
    atomColor = result.params.atomColor;
    elementsKnown = result.params.elementsKnown;
    hasRadius = result.params.hasRadius;
    hasPairDiameters = result.params.hasPairDiameters;
    syncAtomSizeWidgets();

    if (result.error.isEmpty()) {
        if (!result.image.isNull()) {
            image = result.image;
            imageLabel->setPixmap(QPixmap::fromImage(image));
            imageLabel->setMinimumSize(image.size());
            imageLabel->resize(image.size());
            adjustWindowSize();
            updateActions();
        }
        setRenderStatus(false);
        repaint();
        return;
    }
    setRenderStatus(false);
    if (!result.error.contains(QLatin1String("Invalid VARNOK handle")))
        warning(this, RENDER_ERROR_TITLE, QStringLiteral("VARNOK failed to create the image:"),
                QStringLiteral("<code>%1</code>").arg(result.error.toHtmlEscaped()));
}

bool ImageViewer::hasAutobonds()
{
    if (!wrapper) return false;
    const QString style = engineGlobalText("pair_style");
    return !style.isEmpty() && style != QLatin1String("none");
}

void ImageViewer::adjustWindowSize()
{
    if (dockedLayout() || xsize <= 0 || ysize <= 0) return;
    const QScreen *s = screen() ? screen() : QApplication::primaryScreen();
    if (!s) return;
    const QSize avail = s->availableSize();
    fittedSize = fitViewerWindow(this, scrollArea, QSize(xsize, ysize),
                                 QSize(4 * avail.width() / 5 - 150, 9 * avail.height() / 10 - 100),
                                 fittedSize);
}

void ImageViewer::resetWindowSize()
{
    fittedSize = QSize(-1, -1);
    adjustWindowSize();
}

void ImageViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (fittedSize.width() < 0 || fittedSize.height() < 0)
        QTimer::singleShot(0, this, &ImageViewer::adjustWindowSize);
}

bool ImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (closing || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group"));
    auto *molCombo = findChild<QComboBox *>(QStringLiteral("molecule"));
    auto hidePopups = [&](bool group, bool mol) {
        if (group && groupCombo) groupCombo->hidePopup();
        if (mol && molCombo) molCombo->hidePopup();
    };
    if (key->modifiers() == Qt::AltModifier) {
        switch (key->key()) {
        case Qt::Key_G:
            if (!groupCombo) break;
            hidePopups(false, true);
            groupCombo->setFocus();
            groupCombo->showPopup();
            return true;
        case Qt::Key_M:
            if (!molCombo) break;
            hidePopups(true, false);
            molCombo->setFocus();
            molCombo->showPopup();
            return true;
        case Qt::Key_W:
        case Qt::Key_H: {
            auto *spin = findChild<QSpinBox *>(key->key() == Qt::Key_W ? QStringLiteral("xsize")
                                                                       : QStringLiteral("ysize"));
            if (!spin) break;
            hidePopups(true, true);
            spin->setFocus();
            spin->selectAll();
            return true;
        }
        default:
            hidePopups(true, true);
            setFocus();
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ImageViewer::quit()
{
    if (host()) host()->quit();
}

void ImageViewer::saveAs()
{
    exportImage(this, &image, QStringLiteral("ImageViewer"), defaultFileStem(fileName) + ".png");
}

void ImageViewer::copy()
{
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip || image.isNull()) {
        fprintf(stderr, "Copy image to clipboard currently not available\n");
        return;
    }
    clip->setImage(image, QClipboard::Clipboard);
    if (clip->supportsSelection()) clip->setImage(image, QClipboard::Selection);
}

void ImageViewer::cmdToClipboard()
{
    CopiedCommandInput in;
    in.dumpArgs = lastDumpArgs;
    in.dumpModify = lastDumpModify;
    in.group = group;
    in.bondColor = bondColor;
    in.bondByValue = bondByValue(*this, wrapper ? wrapper->extractSetting("molecule_flag") : 0);
    in.png = wrapper && wrapper->configHasPngSupport();
    in.jpeg = wrapper && wrapper->configHasJpegSupport();
    const QString text = copiedDumpCommand(in);
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip) {
        fprintf(stderr, "# customized dump image command:\n%s", qPrintable(text));
        return;
    }
    clip->setText(text, QClipboard::Clipboard);
    if (clip->supportsSelection()) clip->setText(text, QClipboard::Selection);
}

void ImageViewer::getHelp()
{
    const QObject *button = sender();
    if (!button) return;
    const QUrl url = helpUrl(button->objectName(), wrapper != nullptr, engineGlobalText("git_branch"));
    QDesktopServices::openUrl(url);
}

void ImageViewer::setAtomSize()
{
    auto *field = qobject_cast<QLineEdit *>(sender());
    if (!field) return;
    atomSize = 0.5 * field->text().toDouble();
    atomDiameter = field->text();
    requestRender();
}

void ImageViewer::setBondSize()
{
    auto *field = qobject_cast<QLineEdit *>(sender());
    if (!field) return;
    bondSize = field->text().toDouble();
    bondDiameter = field->text();
    requestRender();
}

void ImageViewer::editSize()
{
    auto *box = qobject_cast<QSpinBox *>(sender());
    if (!box) return;
    if (box->objectName() == QLatin1String("xsize"))
        xsize = box->value();
    else if (box->objectName() == QLatin1String("ysize"))
        ysize = box->value();
    requestRender();
}

bool ImageViewer::flipToggle(bool &member)
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) return false;
    member = !member;
    button->setChecked(member);
    requestRender();
    return true;
}

void ImageViewer::toggleSsao()
{
    flipToggle(ssao);
}

void ImageViewer::toggleAnti()
{
    flipToggle(antialias);
}

void ImageViewer::toggleDepthcue()
{
    flipToggle(depthcue);
}

void ImageViewer::toggleDefocus()
{
    flipToggle(defocus);
}

void ImageViewer::toggleBox()
{
    flipToggle(showBox);
}

void ImageViewer::toggleAxes()
{
    flipToggle(showAxes);
}

void ImageViewer::toggleShiny()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) return;
    const bool wasOn = shiny > kShinyThreshold;
    shiny = wasOn ? kShinyOff : kShinyOn;
    button->setChecked(!wasOn);
    requestRender();
}

void ImageViewer::toggleVdw()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) return;
    if (button->isChecked()) {
        autobond = false;
        atomScale = kVdwScaleOn;
        setChecked(this, "autobond", false);
        if (auto *cut = findChild<QLineEdit *>(QStringLiteral("bondcut"))) cut->setEnabled(false);
    } else {
        atomScale = kVdwScaleOff;
    }
    requestRender();
}

void ImageViewer::toggleBond()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (button) autobond = button->isChecked();
    if (auto *cut = findChild<QLineEdit *>(QStringLiteral("bondcut"))) cut->setEnabled(autobond);
    setBondcut();
    if (autobond) {
        atomScale = kVdwScaleOff;
        setChecked(this, "vdw", false);
    }
    auto *field = findChild<QLineEdit *>(QStringLiteral("bondSize"));
    auto *label = findChild<QLabel *>(QStringLiteral("BondLabel"));
    static const QStringList words = {"type", "atom", "none"};
    const bool hide = (!showBonds && !autobond) || words.contains(bondDiameter);
    setShownEnabled(field, !hide);
    setShownEnabled(label, !hide);
    if (!hide) {
        bondSize = bondDiameter.toDouble();
        if (field) field->setText(bondDiameter);
    }
    if (button) button->setChecked(autobond);
    requestRender();
}

void ImageViewer::setBondcut()
{
    if (auto *field = findChild<QLineEdit *>(QStringLiteral("bondcut"))) {
        double cutmax = 0.0;
        engineGlobalDouble("neigh_cutmax", cutmax);
        bondcut = acceptedBondcut(field->text().toDouble(), bondcut, cutmax);
        field->setText(g6(bondcut));
    }
    requestRender();
}

void ImageViewer::doZoomIn()
{
    zoom = zoomedIn(zoom);
    requestRender();
}

void ImageViewer::doZoomOut()
{
    zoom = zoomedOut(zoom);
    requestRender();
}

void ImageViewer::doRotLeft()
{
    vrot = rotatedLeft(vrot);
    requestRender();
}

void ImageViewer::doRotRight()
{
    vrot = rotatedRight(vrot);
    requestRender();
}

void ImageViewer::doRotUp()
{
    hrot = rotatedUp(hrot);
    requestRender();
}

void ImageViewer::doRotDown()
{
    hrot = rotatedDown(hrot);
    requestRender();
}

void ImageViewer::doRecenter()
{
    const auto centre = groupCentre(*engine, group);
    if (!centre) return;
    centerX = (*centre)[0];
    centerY = (*centre)[1];
    centerZ = (*centre)[2];
    requestRender();
}

void ImageViewer::changeGroup(int)
{
    auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group"));
    group = groupCombo ? groupCombo->currentText() : QStringLiteral("all");
    auto *molCombo = findChild<QComboBox *>(QStringLiteral("molecule"));
    if (molCombo && molCombo->currentIndex() > 0) {
        molCombo->setCurrentIndex(0); // renders through changeMolecule
        return;
    }
    requestRender();
}

void ImageViewer::changeMolecule(int)
{
    auto *molCombo = findChild<QComboBox *>(QStringLiteral("molecule"));
    molecule = molCombo ? molCombo->currentText() : QStringLiteral("none");
    if (auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group")))
        groupCombo->setEnabled(molecule == QLatin1String("none"));
    requestRender();
}

void ImageViewer::resetView()
{
    readImageSettings();
    customColoring = false;

    if (auto *x = findChild<QSpinBox *>(QStringLiteral("xsize"))) x->setValue(xsize);
    if (auto *y = findChild<QSpinBox *>(QStringLiteral("ysize"))) y->setValue(ysize);
    setChecked(this, "ssao", ssao);
    setChecked(this, "antialias", antialias);
    setChecked(this, "depthcue", depthcue);
    setChecked(this, "defocus", defocus);
    setChecked(this, "shiny", shiny > kShinyThreshold);
    setChecked(this, "vdw", atomScale > 1.0);

    const bool bondsPossible = hasAutobonds();
    if (auto *button = findChild<QPushButton *>(QStringLiteral("autobond"))) {
        button->setEnabled(bondsPossible);
        button->setChecked(autobond && bondsPossible);
    }
    if (auto *cut = findChild<QLineEdit *>(QStringLiteral("bondcut"))) {
        cut->setEnabled(autobond && bondsPossible);
        cut->setText(g6(bondcut));
    }
    setChecked(this, "box", showBox);
    setChecked(this, "axes", showAxes);

    if (auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group")))
        groupCombo->setCurrentText(QStringLiteral("all"));
    createImage();
}

void ImageViewer::syncAtomSizeWidgets()
{
    auto *field = findChild<QLineEdit *>(QStringLiteral("atomSize"));
    auto *label = findChild<QLabel *>(QStringLiteral("AtomLabel"));
    auto *vdw = findChild<QPushButton *>(QStringLiteral("vdw"));
    if (!field || !label || !vdw) return;
    vdw->setEnabled(true);
    bool show = false;
    if (!showAtoms)
        show = false;
    else if (!customColoring)
        show = !elementsKnown && !hasRadius && !hasPairDiameters;
    else if (atomDiameter == QLatin1String("element") || atomDiameter == QLatin1String("diameter") ||
             atomDiameter == QLatin1String("sigma"))
        show = false;
    else
        show = !atomDiameter.startsWith(QLatin1String("v_"));
    setShownEnabled(field, show);
    setShownEnabled(label, show);
}

void ImageViewer::updatePeratom()
{
    if (engine && engine->isRunning()) return;
    PeratomFacts facts;
    if (wrapper) {
        facts.hasEngine = true;
        silenceStdout();
        facts.molecule = wrapper->extractSetting("molecule_flag") != 0;
        facts.charge = wrapper->extractSetting("q_flag") != 0;
        facts.dipole = wrapper->extractSetting("mu_flag") != 0;
        facts.radius = wrapper->extractSetting("radius_flag") != 0;
        const int variables = wrapper->idCount("variable");
        for (int i = 0; i < variables; ++i) {
            const QString name = wrapper->idName("variable", i);
            if (wrapper->extractVariableDatatype(name) == 1) facts.atomVariables << name;
        }
        const int computes = wrapper->idCount("compute");
        for (int i = 0; i < computes; ++i) {
            const QString id = wrapper->idName("compute", i);
            if (wrapper->extractCompute(id, 1, 1)) {
                facts.computes.append({id, 0});
            } else if (wrapper->extractCompute(id, 1, 2)) {
                const auto *n = static_cast<const int *>(wrapper->extractCompute(id, 1, 4));
                facts.computes.append({id, n ? *n : 0});
            } else {
                wrapper->lastErrorMessage();
            }
        }
        const int fixes = wrapper->idCount("fix");
        for (int i = 0; i < fixes; ++i) {
            const QString id = wrapper->idName("fix", i);
            if (wrapper->extractFix(id, 1, 2, -1, -1)) {
                const auto *n = static_cast<const int *>(wrapper->extractFix(id, 1, 4, -1, -1));
                facts.fixes.append({id, n ? *n : 0});
            } else {
                wrapper->lastErrorMessage();
            }
        }
        restoreStdout();
    }
    peratomProperties = peratomPropertyList(elementsKnown, facts);
}

void ImageViewer::acolorSync()
{
    auto *source = qobject_cast<QComboBox *>(sender());
    if (!source) return;
    QWidget *dialog = source->parentWidget();
    if (!dialog) return;
    const QString text = source->currentText();
    const bool byProperty = text != QLatin1String("type") && text != QLatin1String("element");
    if (auto *map = dialog->findChild<QComboBox *>(QStringLiteral("amap"))) map->setEnabled(byProperty);
    if (auto *rev = dialog->findChild<QCheckBox *>(QStringLiteral("arevbutton"))) rev->setEnabled(byProperty);

    auto *acolor = dialog->findChild<QComboBox *>(QStringLiteral("acolor"));
    const QList<QComboBox *> others = {dialog->findChild<QComboBox *>(QStringLiteral("bcolor")),
                                       dialog->findChild<QComboBox *>(QStringLiteral("ecolor")),
                                       dialog->findChild<QComboBox *>(QStringLiteral("lcolor")),
                                       dialog->findChild<QComboBox *>(QStringLiteral("tcolor"))};
    if (!acolor || others.contains(nullptr)) return;
    if (source == acolor) {
        if (text != QLatin1String("type"))
            for (QComboBox *box : others) selectComboItem(box, QStringLiteral("atom"));
    } else if (others.contains(source) && text != QLatin1String("atom")) {
        selectComboItem(acolor, QStringLiteral("type"));
    }
}

void ImageViewer::vdwbondSync()
{
    auto *source = qobject_cast<QCheckBox *>(sender());
    if (!source || !source->parentWidget()) return;
    QWidget *dialog = source->parentWidget();
    auto *vdw = dialog->findChild<QCheckBox *>(QStringLiteral("vdwbutton"));
    auto *autob = dialog->findChild<QCheckBox *>(QStringLiteral("autobutton"));
    if (!vdw || !autob) return;
    if (vdw->isChecked() && autob->isChecked()) {
        if (source == vdw)
            autob->setChecked(false);
        else
            vdw->setChecked(false);
    }
    auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("bncolor"));
    if (!combo) return;
    if (engine && engine->isRunning()) return;
    if (wrapper && wrapper->extractSetting("molecule_flag") == 1) {
        rebuildBondColorChoices(combo, !autob->isChecked());
        combo->setEnabled(true);
    } else {
        rebuildBondColorChoices(combo, false);
        if (autob->isChecked()) {
            selectComboItem(combo, QStringLiteral("atom"));
            combo->setEnabled(false);
        } else {
            combo->setEnabled(true);
        }
    }
}

void ImageViewer::rebuildBondColorChoices(QComboBox *combo, bool withBondAttributes)
{
    if (!combo) return;
    const QString previous = combo->currentText();
    combo->clear();
    combo->addItem(QStringLiteral("atom"));
    combo->addItem(QStringLiteral("type"));
    if (withBondAttributes) {
        combo->insertSeparator(combo->count());
        combo->addItems(bondLocalAttrs);
    }
    const int index = previous.isEmpty() ? -1 : combo->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

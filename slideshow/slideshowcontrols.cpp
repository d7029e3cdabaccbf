// The slide show's window parts: the image area, the tool buttons built from their
// table, the range boxes, the menu bar and the layout that holds them.
#include "slideshow/slideshow.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/layoutmode.h"
#include "core/rangeslider.h"
#include "core/shortcutregistry.h"
#include "core/smallwidgets.h"
#include "core/theme.h"
#include "core/viewchrome.h"
#include "core/viewhost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The tool buttons, in the order they are made.
enum Tool {
    // The enumerators double as indexes into both the button table and the list that
    // buildToolButtons returns.
    Stop,
    Movie,
    Save,
    Copy,
    Delete,
    Cache,
    First,
    Prev,
    Play,
    Next,
    Last,
    Loop,
    ZoomIn,
    ZoomOut,
    RotateRight,
    RotateLeft,
    FlipH,
    FlipV,
    Normal,
    Fit,
    // The number of tool buttons, which sizes the table.
    ToolCount
};

// Icon, tip, object name, checkable and slot of each tool button, in Tool order. The
// cache button's icon and tip follow the cache (see updateCacheIndicator).
struct ToolButtonRow {
    // Empty strings are used for rows with no icon, tip or object name.
    const char *icon, *tip, *name;
    bool checkable;
    // A slot with no arguments, connected to the button's released signal.
    void (SlideShow::*slot)();
};
// Rows must stay in Tool order, because buttons are looked up by position. The cache row is blank
// because buildToolButtons and updateCacheIndicator set its icon and tip; the name "play" is what
// play looks up to sync the checked state.
const ToolButtonRow toolButtonRows[ToolCount] = {
    {":/icons/process-stop.svg", "Stop running simulation", "", false, &SlideShow::stopRun},
    {":/icons/export-movie.svg", "Export to movie file", "", false, &SlideShow::movie},
    {":/icons/document-save-as.svg", "Export to image file", "", false,
     &SlideShow::saveCurrentImage},
    {":/icons/edit-copy.svg", "Copy image to clipboard", "", false, &SlideShow::copy},
    {":/icons/trash.svg", "Delete image files in the selected range", "", false,
     &SlideShow::deleteImages},
    {"", "", "", false, &SlideShow::purgeCache},
    {":/icons/go-first.svg", "Go to first image", "", false, &SlideShow::first},
    {":/icons/go-previous-2.svg", "Go to previous image", "", false, &SlideShow::prev},
    {":/icons/media-playback-start-2.svg", "Play animation", "play", true, &SlideShow::play},
    {":/icons/go-next-2.svg", "Go to next image", "", false, &SlideShow::next},
    {":/icons/go-last.svg", "Go to last image", "", false, &SlideShow::last},
    {":/icons/media-playlist-repeat.svg", "Loop animation", "", true, &SlideShow::loop},
    {":/icons/gtk-zoom-in.svg", "Zoom in by 10 percent", "", false, &SlideShow::zoomIn},
    {":/icons/gtk-zoom-out.svg", "Zoom out by 10 percent", "", false, &SlideShow::zoomOut},
    {":/icons/object-rotate-right.svg", "Rotate displayed image 90<sup>o</sup> clockwise", "",
     false, &SlideShow::doImageRotateCw},
    {":/icons/object-rotate-left.svg", "Rotate displayed image 90<sup>o</sup> counter-clockwise",
     "", false, &SlideShow::doImageRotateCcw},
    {":/icons/object-flip-horizontal.svg", "Mirror displayed image horizontally", "", false,
     &SlideShow::doImageFlipH},
    {":/icons/object-flip-vertical.svg", "Mirror displayed image vertically", "", false,
     &SlideShow::doImageFlipV},
    {":/icons/gtk-zoom-fit.svg", "Reset zoom to normal", "", false, &SlideShow::normalSize},
    {":/icons/fit-window.svg", "Resize window to fit the displayed image size", "", false,
     &SlideShow::resetWindowSize},
};

// Builds a horizontal row with 6-pixel spacing, holding the widgets in the given order.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(6);
    for (QWidget *widget : widgets) layout->addWidget(widget);
    return layout;
}

void addStretch(QHBoxLayout *layout)
{
    // An expanding spacer that pushes the widgets after it to the right end.
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

} // namespace

SlideShow::SlideShow(const QString &fileName, ViewHost *mainWindow, QWidget *parent)
    : QDialog(parent), mainWindow(mainWindow), fileName(fileName)
{
    // Must run first: the counter and name labels get their height a few lines below.
    buildImageArea();
    const QList<QPushButton *> tools = buildToolButtons();
    // The stop button's size is the reference for every tool button, the labels and the number
    // boxes.
    const QSize b = toolButtonSize(tools[Stop]);
    counterLabel->setFixedHeight(b.height());
    nameLabel->setFixedHeight(b.height());

    auto *stopShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Slash), this);
    // Active only while focus is in this window or one of its children.
    stopShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(stopShortcut, &QShortcut::activated, this, &SlideShow::stopRun);

    // Made before layoutWindow, which installs this menu bar in the window's layout.
    createMenuBar();
    for (QPushButton *button : tools) styleToolButtons(b, {button});
    // Without a host, stopping a run and deleting files are not offered.
    if (!host()) {
        tools[Stop]->hide();
        tools[Delete]->hide();
    }
    if (dockedLayout()) {
        tools[Fit]->hide();
        tools[Stop]->hide();
    }
    // buildRangeBoxes runs before layoutWindow and creates startBox and stopBox, which the layout
    // places.
    layoutWindow(tools, buildRangeBoxes(b.height()), b);

    // A dialog's Enter presses its default button, and a push button in a dialog becomes
    // the default once pressed: Enter typed in a number box would start playback or ask
    // to delete files.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // Applied to every push button found, including those made by other helpers.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    tools[Play]->setFocus();
    setProgramIcon(this);
    setWindowTitle(QStringLiteral("VARNOK-GUI - Slide Show: ") + QFileInfo(fileName).fileName());
    updateCacheIndicator();
    // The list is still empty, so the fit returns early until an image size is known.
    adjustWindowSize();
    applyWindowFlags(this);
}

void SlideShow::buildImageArea()
{
    imageLabel = new QLabel(this);
    imageLabel->setBackgroundRole(QPalette::Base);
    imageLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Not scaled: the label is resized to each transformed image, and the scroll area scrolls
    // anything larger.
    imageLabel->setScaledContents(false);
    scrollArea = new QScrollArea(this);
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    scrollArea->setWidget(imageLabel);

    imageSlider = new RangeBandSlider(Qt::Horizontal, this);
    imageSlider->setMinimum(0);
    imageSlider->setMaximum(1);
    imageSlider->setToolTip(QStringLiteral("Select Image to display"));
    // Moving the slider loads that index; code that sets the slider blocks this signal.
    connect(imageSlider, &QSlider::valueChanged, this, [this](int value) { loadImage(value); });

    counterLabel = new QLabel(QStringLiteral("Image   0 /   0 :"), this);
    nameLabel = new QLabel(QStringLiteral("(none)"), this);
    for (QLabel *label : {counterLabel, nameLabel}) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    noticeLabel = new QLabel(this);
    noticeLabel->setObjectName(QStringLiteral("notice"));
    // Plain text, so file names and reasons containing markup characters show literally.
    noticeLabel->setTextFormat(Qt::PlainText);
    noticeLabel->setWordWrap(true);
    noticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeLabel->hide();
    counterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QList<QPushButton *> SlideShow::buildToolButtons()
{
    QList<QPushButton *> tools;
    for (const ToolButtonRow &row : toolButtonRows) {
        QPushButton *button = makeToolButton(QLatin1String(row.icon), QLatin1String(row.tip),
                                             QLatin1String(row.name), row.checkable);
        button->setParent(this);
        // Connected to released, so a slot runs once per press when the button is let go.
        connect(button, &QPushButton::released, this, row.slot);
        tools << button;
    }
    cacheButton = tools[Cache];
    // Movie export is offered only when one of these programs is found.
    tools[Movie]->setEnabled(hasExe(QStringLiteral("ffmpeg")) || hasExe(QStringLiteral("magick"))
                             || hasExe(QStringLiteral("convert")));
    // Reflects the initial looping state, which is true.
    tools[Loop]->setChecked(looping);

    const QPixmap cachePixmap =
        QIcon(QStringLiteral(":/icons/image-cache.svg")).pixmap(QSize(24, 24), devicePixelRatioF());
    const QPixmap grey = grayscalePixmap(cachePixmap);
    // The same pixmap is given for the disabled mode, so a disabled button shows the chosen colour
    // or grey icon rather than an automatically dimmed one.
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        cacheIcon.addPixmap(cachePixmap, mode);
        cacheIconIdle.addPixmap(grey, mode);
    }
    cacheButton->setIcon(cacheIconIdle);
    return tools;
}

QSpinBox *SlideShow::buildRangeBoxes(int height)
{
    const QFontMetricsF metrics(QApplication::font());
    // 1.5 times the width of "Delay:100", rounded twice. For example, an advance of 60.4 gives
    // lround(181.2) = 181, then 90.5, then 91.
    const int w = int(
        std::lround(std::lround(metrics.horizontalAdvance(QStringLiteral("Delay:100")) * 3) / 2.0));
    auto *delayBox = new QSpinBox(this);
    // The delay range is 10 to 10000 milliseconds, taken when editing finishes.
    delayBox->setRange(10, 10000);
    delayBox->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    delayBox->setValue(delay);
    delayBox->setObjectName(QStringLiteral("delay"));
    delayBox->setToolTip(QStringLiteral("Set delay between images in milliseconds"));
    connect(delayBox, &QSpinBox::editingFinished, this, &SlideShow::setDelay);
    startBox = new QSpinBox(this);
    startBox->setRange(1, 1);
    startBox->setValue(1);
    startBox->setToolTip(
        QStringLiteral("First image of the active range for play, step, movie, and delete"));
    stopBox = new QSpinBox(this);
    stopBox->setRange(1, 1);
    stopBox->setValue(1);
    stopBox->setToolTip(
        QStringLiteral("Last image of the active range for play, step, movie, and delete"));
    for (QSpinBox *box : {delayBox, startBox, stopBox}) box->setFixedSize(w, height);
    // Keeps start at or below stop: raising start to 7 while stop is 5 moves stop to 7, whose own
    // handler then sees 7 not below 7 and stops there.
    connect(startBox, &QSpinBox::valueChanged, this, [this](int v) {
        if (stopBox->value() < v) stopBox->setValue(v);
        updateSliderRange();
    });
    // The mirror of the start rule: lowering stop below start pulls start down with it.
    connect(stopBox, &QSpinBox::valueChanged, this, [this](int v) {
        if (v < startBox->value()) startBox->setValue(v);
        updateSliderRange();
    });
    return delayBox;
}

void SlideShow::layoutWindow(const QList<QPushButton *> &tools, QSpinBox *delayBox,
                             const QSize &buttonSize)
{
    // An empty label the size of a button, used as a visual gap between the file tools and the
    // view tools.
    auto *gap = new QLabel(this);
    gap->setFixedSize(buttonSize);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setMenuBar(menuBar);
    QHBoxLayout *toolRow =
        row({tools[Movie], tools[Save], tools[Copy], tools[Delete], tools[Cache], gap,
             tools[ZoomIn], tools[ZoomOut], tools[RotateRight], tools[RotateLeft], tools[FlipH],
             tools[FlipV], tools[Normal], tools[Fit]});
    addStretch(toolRow);
    toolRow->addWidget(tools[Stop]);
    layout->addLayout(toolRow);
    layout->addWidget(new QHline(this));
    // The scroll area takes most of the extra height.
    layout->addWidget(scrollArea, 10);
    layout->addWidget(noticeLabel);
    layout->addWidget(new QHline(this));
    QHBoxLayout *playback =
        row({tools[Play], tools[Loop], new QLabel(QStringLiteral("Delay:"), this), delayBox,
             new QLabel(QStringLiteral("Start:"), this), startBox,
             new QLabel(QStringLiteral("Stop:"), this), stopBox});
    addStretch(playback);
    // Weight 3 for the spacer before the counter and name labels.
    playback->setStretch(playback->count() - 1, 3);
    playback->addWidget(counterLabel);
    playback->addWidget(nameLabel);
    layout->addLayout(playback);
    QHBoxLayout *navigation = row({tools[First], tools[Prev]});
    navigation->addWidget(imageSlider, 10);
    navigation->addWidget(tools[Next]);
    navigation->addWidget(tools[Last]);
    layout->addLayout(navigation);
    // The window's size follows the layout's minimum and maximum, so it tracks the contents.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
}

void SlideShow::createMenuBar()
{
    menuBar = new QMenuBar(this);
    auto *fileMenu = new QMenu(QStringLiteral("&File"), menuBar);
    // The object name marks this menu as the file menu for installViewMenuBar.
    fileMenu->setObjectName(Cfg::VIEW_FILE_MENU);
    scopeShortcut(this,
                  addMenuAction(fileMenu, QStringLiteral("&Save Image As..."),
                                QStringLiteral(":/icons/document-save-as.svg"), this,
                                &SlideShow::saveCurrentImage),
                  QKeySequence(Qt::CTRL | Qt::Key_S));
    scopeShortcut(this,
                  addMenuAction(fileMenu, QStringLiteral("&Copy Image"),
                                QStringLiteral(":/icons/edit-copy.svg"), this, &SlideShow::copy),
                  QKeySequence(Qt::CTRL | Qt::Key_C));
    scopeShortcut(this,
                  addMenuAction(fileMenu, QStringLiteral("&Export Movie..."),
                                QStringLiteral(":/icons/export-movie.svg"), this,
                                &SlideShow::movie),
                  QKeySequence(Qt::CTRL | Qt::Key_E));
    fileMenu->addSeparator();
    scopeShortcut(this,
                  addMenuAction(fileMenu, QStringLiteral("&Close"),
                                QStringLiteral(":/icons/window-close.svg"), this, &QWidget::close),
                  QKeySequence(Qt::CTRL | Qt::Key_W));
    QAction *quitAction =
        addMenuAction(fileMenu, QStringLiteral("&Quit"),
                      QStringLiteral(":/icons/application-exit.svg"), this, &SlideShow::quit);
    scopeShortcut(this, quitAction, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Hidden without a host, since quit only acts through one.
    if (!host()) quitAction->setVisible(false);
    // With a host, its shared menus are added beside the window's own file menu.
    installViewMenuBar(menuBar, fileMenu, host() ? host()->sharedMenus() : QList<QMenu *>());
}

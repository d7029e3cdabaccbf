/*
 * Builds the about box, which shows an icon and version line on top, the info text in a scrolling
 * plain-text area, an optional config area in the monospace font from settings, and a Close
 * button. The constructor sizes the dialog from the info text's line count, the caller's width and
 * the label's natural width, capped by the primary screen. After each show, a zero-delay timer
 * starts auto-scrolling every area whose text overflows: after a pause it moves one scroll-bar
 * unit per step to the end, waits, then jumps back to the top. configArea stays null when there is
 * no config text, and showEvent checks it before use.
 */
#include "mainwindow/aboutdialog.h"

#include "core/appfonts.h"
#include "core/constants.h"
#include "core/viewchrome.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Auto-scroll timing in ms: a wait before the first step, one scroll-bar unit per step, and a
// pause at the bottom before returning to the top; with a 200-unit range the pass takes 200 × 50 =
// 10 s.
constexpr int SCROLL_DELAY_MS = 3000;
constexpr int SCROLL_STEP_MS = 50;
constexpr int SCROLL_RESET_MS = 5000;

// The label goes out through labelOut so the caller can set its font and measure it; with word
// wrap off the label is as wide as its longest line, and the area scrolls sideways instead of
// wrapping.
QScrollArea *textArea(const QString &text, QLabel **labelOut, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    auto *label = new QLabel(text);
    // Plain text keeps any angle brackets in the engine's output from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setMargin(6);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area->setWidget(label);
    *labelOut = label;
    return area;
}

} // namespace

AboutDialog::AboutDialog(const QString &version, const QString &info, const QString &config,
                         int width, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle("About VARNOK-GUI");
    setProgramIcon(this);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(QPixmap(Cfg::MAIN_ICON).scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    icon->setFixedSize(64, 64);
    top->addWidget(icon, 0);
    auto *versionLabel = new QLabel(version);
    versionLabel->setMargin(6);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(versionLabel, 1);
    layout->addLayout(top);

    QLabel *infoLabel = nullptr;
    infoArea = textArea(info, &infoLabel, this);
    // Stretch 2 against the config area's 1 gives the info text two thirds of the spare height
    // when both areas are shown.
    layout->addWidget(infoArea, config.isEmpty() ? 1 : 2);
    if (!config.isEmpty()) {
        QLabel *configLabel = nullptr;
        configArea = textArea(config, &configLabel, this);
        configLabel->setFont(monoFontFromSettings());
        layout->addWidget(configArea, 1);
    }

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *close = new QPushButton(QIcon(":/icons/window-close.svg"), "Close");
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // One text line's height in the info label's font, the unit for the dialog's height below.
    const int lineHeight = QFontMetrics(infoLabel->font()).boundingRect(QRect(), Qt::TextSingleLine, "VARNOK").height();
    const int lines = int(info.count(QLatin1Char('\n')));
    // The newline count plus four lines of room; e.g. 20 newlines at 16 px give 384 px, or 576 px
    // with a config area.
    int textHeight = lineHeight * (lines + 4);
    if (!config.isEmpty()) textHeight = textHeight * 3 / 2;
    // Width is the largest of the caller's width plus 100, the label's unwrapped width and the
    // icon, plus 24 px and a scroll bar; e.g. width 500 and a 700-px label give 724 plus the bar.
    int w = qMax(width + 100, qMax(infoLabel->sizeHint().width(), icon->sizeHint().width()));
    w += 24 + infoArea->verticalScrollBar()->sizeHint().width();
    int h = textHeight + icon->height() + close->height();
    // Without a primary screen no caps or sizes are set. Otherwise the size is held to 3/4 of the
    // screen's width and 9/10 of its height, and the minimum height is at most 400 so the user can
    // shrink a tall box.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableSize();
        w = qMin(w, avail.width() * 3 / 4);
        h = qMin(h, avail.height() * 9 / 10);
        setMaximumSize(w, h);
        setMinimumSize(w, qMin(h, 400));
        resize(w, h);
    }
}

void AboutDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred to the next event-loop turn so the layout has set the scroll-bar ranges; called
    // directly, the maximum can still be 0 and setupAutoScroll would skip the area.
    QTimer::singleShot(0, this, [this]() {
        setupAutoScroll(infoArea);
        if (configArea) setupAutoScroll(configArea);
    });
}

void AboutDialog::setupAutoScroll(QScrollArea *area)
{
    if (!area) return;
    QScrollBar *bar = area->verticalScrollBar();
    // A text that fits has maximum 0 and gets no timer.
    if (!bar || bar->maximum() <= 0) return;
    // Showing the dialog again starts the pass over.
    delete area->findChild<QTimer *>("autoscroll");
    // Parented to the area, the timer dies with it; the object name is what a later show uses to
    // find and delete it.
    auto *timer = new QTimer(area);
    timer->setObjectName("autoscroll");
    timer->setInterval(SCROLL_STEP_MS);
    // Each tick adds one unit; at the end the timer stops for good and, after the reset pause, the
    // text returns to the top, so there is one pass per show.
    connect(timer, &QTimer::timeout, this, [this, timer, bar]() {
        if (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + 1);
            return;
        }
        timer->stop();
        QTimer::singleShot(SCROLL_RESET_MS, Qt::CoarseTimer, this, [bar]() { bar->setValue(0); });
    });
    // The timer is the context object, so a timer deleted by a later show drops its pending start.
    QTimer::singleShot(SCROLL_DELAY_MS, Qt::CoarseTimer, timer, [timer]() { timer->start(); });
}

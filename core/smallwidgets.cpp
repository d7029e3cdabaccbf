#include "core/smallwidgets.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const QStringList imagecolors = {
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black",
    "blanchedalmond", "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse",
    "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue", "darkcyan",
    "darkgoldenrod", "darkgray", "darkgreen", "darkkhaki", "darkmagenta", "darkolivegreen",
    "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen", "darkslateblue",
    "darkslategray", "darkturquoise", "darkviolet", "deeppink", "deepskyblue", "dimgray",
    "dodgerblue", "firebrick", "floralwhite", "forestgreen", "fuchsia", "gainsboro", "ghostwhite",
    "gold", "goldenrod", "gray", "green", "greenyellow", "honeydew", "hotpink", "indianred",
    "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen", "lemonchiffon",
    "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgreen", "lightgrey",
    "lightpink", "lightsalmon", "lightseagreen", "lightskyblue", "lightslategray",
    "lightsteelblue", "lightyellow", "lime", "limegreen", "linen", "magenta", "maroon",
    "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple", "mediumseagreen",
    "mediumslateblue", "mediumspringgreen", "mediumturquoise", "mediumvioletred", "midnightblue",
    "mintcream", "mistyrose", "moccasin", "navajowhite", "navy", "oldlace", "olive", "olivedrab",
    "orange", "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise",
    "palevioletred", "papayawhip", "peachpuff", "peru", "pink", "plum", "powderblue", "purple",
    "red", "rosybrown", "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen",
    "seashell", "sienna", "silver", "skyblue", "slateblue", "slategray", "snow", "springgreen",
    "steelblue", "tan", "teal", "thistle", "tomato", "turquoise", "violet", "wheat", "white",
    "whitesmoke", "yellow", "yellowgreen"};
} // namespace

const QStringList &varnokImageColors()
{
    return imagecolors;
}

QHline::QHline(QWidget *parent) : QFrame(parent)
{
    setGeometry(QRect(0, 0, 100, 3));
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

VerticalLabel::VerticalLabel(const QString &text, QWidget *parent)
    : QWidget(parent), labelText(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void VerticalLabel::setText(const QString &text)
{
    labelText = text;
    updateGeometry();
    update();
}

QSize VerticalLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    return {m.left() + metrics.height() + 4 + m.right(),
            m.top() + metrics.horizontalAdvance(labelText) + 4 + m.bottom()};
}

QSize VerticalLabel::minimumSizeHint() const
{
    return sizeHint();
}

void VerticalLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.translate(0, height());
    painter.rotate(-90);
    const QMargins m = contentsMargins();
    painter.drawText(QRect(m.bottom(), m.left(), height() - m.top() - m.bottom(),
                           width() - m.left() - m.right()),
                     Qt::AlignCenter, labelText);
}

QColorValidator::QColorValidator(QWidget *parent) : QValidator(parent) {}

QValidator::State QColorValidator::validate(QString &input, int &) const
{
    // A name sorts before its own extensions, so a complete name is found first.
    for (const QString &name : imagecolors) {
        if (name.startsWith(input)) return name == input ? Acceptable : Intermediate;
    }
    return Invalid;
}

void QColorValidator::fixup(QString &input) const
{
    input = input.trimmed().toLower();
}

QColorCompleter::QColorCompleter(QWidget *parent) : QCompleter(imagecolors, parent)
{
    setCompletionMode(QCompleter::InlineCompletion);
    setModelSorting(QCompleter::CaseInsensitivelySortedModel);
}

/*
 * Small widgets: a sunken horizontal rule, a label painted a quarter turn so it reads upwards, and
 * a validator and an inline completer that both work from the list varnokImageColors gives.
 */
#include "core/smallwidgets.h"

#include <QFontMetrics>
#include <QPainter>

QHline::QHline(QWidget *parent) : QFrame(parent)
{
    setGeometry(QRect(0, 0, 100, 3));
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

VerticalLabel::VerticalLabel(const QString &text, QWidget *parent)
    : QWidget(parent), labelText(text)
{
    // The width is fixed at the size hint; the label may grow along its text.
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
    // Width and height are swapped against a flat label: one text line's height across and the
    // text's advance along, each with 4 pixels of padding and the margins.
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
    // After moving the origin to the bottom-left and turning by -90 degrees, painter x runs up the
    // widget and painter y runs right, so the rectangle takes the height as its width and the
    // margins swap roles.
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
    for (const QString &name : varnokImageColors()) {
        if (name.startsWith(input)) return name == input ? Acceptable : Intermediate;
    }
    return Invalid;
}

void QColorValidator::fixup(QString &input) const
{
    input = input.trimmed().toLower();
}

QColorCompleter::QColorCompleter(QWidget *parent) : QCompleter(varnokImageColors(), parent)
{
    setCompletionMode(QCompleter::InlineCompletion);
    setModelSorting(QCompleter::CaseInsensitivelySortedModel);
}

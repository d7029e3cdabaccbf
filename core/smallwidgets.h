// Small shared widgets and the colour names of the engine's image renderer.
#pragma once

#include "core/imagecolors.h"

#include <QCompleter>
#include <QFrame>
#include <QStringList>
#include <QValidator>
#include <QWidget>

// Horizontal separator line.
class QHline : public QFrame
{
public:
    explicit QHline(QWidget *parent = nullptr);
};

// A text turned by 90 degrees, reading from bottom to top.
class VerticalLabel : public QWidget
{
public:
    explicit VerticalLabel(const QString &text = QString(), QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return labelText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString labelText;
};

// Accepts exactly the colour names; their beginnings are Intermediate.
class QColorValidator : public QValidator
{
public:
    explicit QColorValidator(QWidget *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// Inline completion over the colour names.
class QColorCompleter : public QCompleter
{
public:
    explicit QColorCompleter(QWidget *parent = nullptr);
};

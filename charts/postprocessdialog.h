// The "Postprocess Chart Data" dialog: one analysis of the displayed chart and its
// parameters. Rows come and go with the chosen operation (see postProcessRows); nothing
// is remembered between openings.
#pragma once

#include "charts/postprocess.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

// What the dialog starts from: the displayed chart's raw point count and x extent, and
// the window's other charts (selector text, chart index) for the overlay.
struct PostProcessSetup {
    int n = 0;
    double xMin = 0.0;
    double xMax = 0.0;
    bool offerOverlay = false;
    bool offerRestore = false;
    QList<QPair<QString, int>> otherCharts;
};

// The dialog's controls as read when it is accepted.
struct PostProcessChoice {
    PostProcessOp op = PostProcessOp::CustomFunction;
    int parameter = 1;
    QString expression;
    QString parameters;
    QString label;
    MaxwellWeighting weighting = MaxwellWeighting::Population;
    FourierKind kind = FourierKind::Cosine;
    FourierWindow window = FourierWindow::None;
    double kFrom = 0.0;
    double kTo = 1.0;
    int points = 200;
    double density = 1.0;
    double rangeFrom = 0.0;
    double rangeTo = 0.0;
    int rangeDecimals = 6;
    int overlayIndex = -1;
};

class PostProcessDialog : public QDialog
{
    Q_OBJECT

public:
    PostProcessDialog(const PostProcessSetup &setup, QWidget *parent);
    PostProcessChoice choice() const;

private:
    void showRowsFor(int selectorIndex);
    int rowOf(PostProcessRow row) const;

    int n;
    QFormLayout *form = nullptr;
    QComboBox *operation = nullptr;
    QComboBox *column = nullptr;
    QLabel *parameterLabel = nullptr;
    QSpinBox *parameter = nullptr;
    QLineEdit *expression = nullptr;
    QLineEdit *parameters = nullptr;
    QComboBox *weighting = nullptr;
    QComboBox *transform = nullptr;
    QComboBox *window = nullptr;
    QDoubleSpinBox *gridFrom = nullptr;
    QDoubleSpinBox *gridTo = nullptr;
    QSpinBox *gridPoints = nullptr;
    QDoubleSpinBox *density = nullptr;
    QLineEdit *label = nullptr;
    QLabel *rangeLabel = nullptr;
    QDoubleSpinBox *rangeFrom = nullptr;
    QDoubleSpinBox *rangeTo = nullptr;
    QList<QPair<PostProcessRow, int>> rows; // form row of each switchable row
};

// The two dialogs of the Birch-Murnaghan fit: the column setup that asks for the atom
// count per conventional cell, and the result with the equation and the fitted values.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QSpinBox;

// The axis titles the fit will use (the user's text, shown escaped) and the atom count.
struct EosSetup {
    QString xTitle;
    QString yTitle;
    int atoms = 1; // 1 .. 1000
};

class EosAtomsDialog : public QDialog
{
    Q_OBJECT

public:
    EosAtomsDialog(const EosSetup &setup, QWidget *parent);
    // The setup with the atom count as the control shows it.
    EosSetup setup() const;

private:
    EosSetup given;
    QSpinBox *atoms = nullptr;
};

// Shows the equation's picture and the rows of eosReportRows (rich-text label, value).
class EosResultDialog : public QDialog
{
    Q_OBJECT

public:
    EosResultDialog(const QList<QPair<QString, QString>> &rows, QWidget *parent);
};

// Modal dialog in which the user gives values to the input script's variables
// before a run.
#pragma once

#include "editor/inputvariables.h"

#include <QDialog>
#include <QList>

class QVBoxLayout;

class SetVariables : public QDialog
{
    Q_OBJECT

public:
    // `vars` is read now and rewritten only when the dialog is accepted.
    SetVariables(QList<VariableEntry> &vars, QWidget *parent = nullptr);

    void accept() override;

public Q_SLOTS:
    void addRow();
    void delRow();

private:
    QList<VariableEntry> &vars;
    QVBoxLayout *varsLayout;
};

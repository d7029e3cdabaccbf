// The aliases the command window defines in every shell it starts, and their editor.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QTableWidget;

// Name and expansion.
using ShellAlias = QPair<QString, QString>;
using ShellAliasList = QList<ShellAlias>;

class ShellAliases : public QDialog
{
    Q_OBJECT

public:
    explicit ShellAliases(QWidget *parent = nullptr);

    // The stored aliases, or the defaults when none were ever stored.
    static ShellAliasList aliases();
    static ShellAliasList defaults();
    // At most this many are read from the store.
    static constexpr int maxAliases = 200;

    ShellAliasList rows() const;
    void setRows(const ShellAliasList &rows);

public Q_SLOTS:
    void accept() override;
    void addRow();
    void removeRow();
    void resetDefaults();

private:
    QTableWidget *table = nullptr;
};

// The Find and Replace dialog of the editor: plain-text search (never a pattern) with
// case, whole-word and wrap-around options.
#pragma once

#include <QDialog>

class CodeEditor;
class QCheckBox;
class QLineEdit;

class FindAndReplace : public QDialog
{
    Q_OBJECT

public:
    FindAndReplace(CodeEditor *editor, QWidget *parent = nullptr);

public slots:
    void findNext();
    void replaceNext();
    void replaceAll();
    void quit();

public:
    CodeEditor *editor;
    QLineEdit *search;
    QLineEdit *replace;
    QCheckBox *withcase;
    QCheckBox *wrap;
    QCheckBox *whole;
};

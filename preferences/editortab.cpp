/*
 * Builds the Editor Settings tab as a grid of caption and control pairs. The four reformatting
 * widths are spin boxes on consecutive rows from 1. The four flags are check boxes on fixed rows
 * 5, 6, 8 and 9. Each control comes from the shared SettingControls, which fills it from the store
 * and remembers it for the dialog's OK; the tab itself keeps no state.
 */
#include "preferences/editortab.h"

#include "core/settingdecls.h"
#include "preferences/settingcontrols.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>

EditorTab::EditorTab(SettingControls &controls, QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Tab Reformatting settings:", this), 0, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);

    struct Width {
        const char *caption;
        const char *name;
        const IntSetting &setting;
    };
    // Each table entry pairs a caption with the control's object name and its declared setting.
    // Widths take rows from the running counter. Flags carry their own rows, so row 7 stays free
    // for the blank label.
    const Width widths[] = {{"Command width:", "cmdval", Decl::COMMAND},
                            {"Type width:", "typeval", Decl::TYPE},
                            {"ID width:", "idval", Decl::ID},
                            {"Name width:", "nameval", Decl::NAME}};
    struct Flag {
        int row;
        const char *caption;
        const char *name;
        const BoolSetting &setting;
    };
    const Flag flags[] = {{5, "Reformat with 'Enter':", "retval", Decl::RETURN},
                          {6, "Automatic completion:", "autoval", Decl::AUTOMATIC},
                          {8, "Auto-save on 'Run' and 'Quit':", "savval", Decl::AUTOSAVE},
                          {9, "Check input before 'Run':", "lintcheck", Decl::LINTCHECK}};

    int row = 1;
    for (const Width &width : widths) {
        grid->addWidget(new QLabel(width.caption, this), row, 0, Qt::AlignTop);
        grid->addWidget(controls.spin(width.setting, width.name, this), row++, 1, Qt::AlignTop);
    }
    for (const Flag &flag : flags) {
        grid->addWidget(new QLabel(flag.caption, this), flag.row, 0, Qt::AlignTop);
        grid->addWidget(controls.check(flag.setting, flag.name, QString(), this), flag.row, 1, Qt::AlignVCenter);
    }
    // A blank label on row 7 puts a gap between the two reformatting flags and the saving and
    // checking flags.
    grid->addWidget(new QLabel(" ", this), 7, 0);

    // Spacers on row 10 push the content to the top; only the third column expands sideways, so
    // both content columns keep their natural width.
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 0);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 1);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Expanding, QSizePolicy::Expanding), 10, 2);
}

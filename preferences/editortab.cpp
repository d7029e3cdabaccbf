#include "preferences/editortab.h"

#include "core/constants.h"
#include "core/settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>

namespace {

constexpr int WIDTH_MIN = 1;
constexpr int WIDTH_MAX = 32;

} // namespace

EditorTab::EditorTab(QSettings *settings, QWidget *parent) : QWidget(parent), settings(settings)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Tab Reformatting settings:", this), 0, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);

    struct Width {
        const char *caption;
        const char *name;
        const QString &key;
        int def;
    };
    const Width widths[] = {{"Command width:", "cmdval", Keys::COMMAND, 16},
                            {"Type width:", "typeval", Keys::TYPE, 4},
                            {"ID width:", "idval", Keys::ID, 8},
                            {"Name width:", "nameval", Keys::NAME, 8}};
    struct Flag {
        int row;
        const char *caption;
        const char *name;
        const QString &key;
        bool def;
    };
    const Flag flags[] = {{5, "Reformat with 'Enter':", "retval", Keys::RETURN, false},
                          {6, "Automatic completion:", "autoval", Keys::AUTOMATIC, true},
                          {8, "Auto-save on 'Run' and 'Quit':", "savval", Keys::AUTOSAVE, false}};

    auto addCheck = [&](int row, const QString &caption, const QString &name, bool checked) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignTop);
        auto *box = new QCheckBox(this);
        box->setObjectName(name);
        box->setChecked(checked);
        grid->addWidget(box, row, 1, Qt::AlignVCenter);
    };

    settings->beginGroup(Keys::GROUP_REFORMAT);
    int row = 1;
    for (const Width &width : widths) {
        grid->addWidget(new QLabel(width.caption, this), row, 0, Qt::AlignTop);
        auto *spin = new QSpinBox(this);
        spin->setObjectName(width.name);
        spin->setRange(WIDTH_MIN, WIDTH_MAX);
        spin->setValue(settingInt(*settings, width.key, width.def, WIDTH_MIN, WIDTH_MAX));
        grid->addWidget(spin, row++, 1, Qt::AlignTop);
    }
    for (const Flag &flag : flags)
        addCheck(flag.row, flag.caption, flag.name, settingBool(*settings, flag.key, flag.def));
    settings->endGroup();
    grid->addWidget(new QLabel(" ", this), 7, 0);
    // The input check is a top-level setting, not part of the reformat group.
    addCheck(9, "Check input before 'Run':", Keys::LINTCHECK, settingBool(*settings, Keys::LINTCHECK, true));

    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 0);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 1);
    grid->addItem(new QSpacerItem(100, 100, QSizePolicy::Expanding, QSizePolicy::Expanding), 10, 2);
}

#include "preferences/preferences.h"

#include "core/constants.h"
#include "core/messages.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QSettings>
#include <QVBoxLayout>

Preferences::Preferences(VarnokWrapper *wrapper, VarnokGui *mainWindow, QWidget *parent)
    : QDialog(parent), wrapper(wrapper), mainWindow(mainWindow), settings(new QSettings)
{
    setWindowTitle("VARNOK-GUI - Preferences");
    setWindowIcon(QIcon(Cfg::MAIN_ICON));
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    styleDialogButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

Preferences::~Preferences()
{
    delete settings;
}

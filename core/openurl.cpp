#include "core/openurl.h"

#include "core/messages.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

void openUrlOrWarn(QWidget *parent, const QUrl &url)
{
    if (QDesktopServices::openUrl(url)) return;
    // The address stays selectable, and one button puts it on the clipboard, so that
    // it can be pasted into a browser by hand.
    const QString address = url.toString();
    QMessageBox box(parent);
    box.setWindowTitle("VARNOK-GUI Warning");
    box.setText("Cannot open a web browser for the address:");
    box.setInformativeText(QString("<p>%1</p>").arg(address.toHtmlEscaped()));
    setDialogIcons(box, ":/icons/warning.svg");
    QAbstractButton *copy = box.addButton("Copy Address", QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    if (auto *label = box.findChild<QLabel *>("qt_msgbox_informativelabel"))
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
    if (box.clickedButton() == copy) QGuiApplication::clipboard()->setText(address);
}

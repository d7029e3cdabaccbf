// Modal box with the program's versions, the engine's own description and its
// compiled-in styles; long texts scroll by themselves.
#pragma once

#include <QDialog>

class QScrollArea;
class QShowEvent;

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    AboutDialog(const QString &version, const QString &info, const QString &config, int width,
                QWidget *parent = nullptr);

    QScrollArea *infoScrollArea() const { return infoArea; }
    QScrollArea *configScrollArea() const { return configArea; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setupAutoScroll(QScrollArea *area);

    QScrollArea *infoArea = nullptr;
    QScrollArea *configArea = nullptr;
};

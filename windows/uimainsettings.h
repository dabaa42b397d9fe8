#ifndef UIMAINSETTINGS_H
#define UIMAINSETTINGS_H

#include <QWidget>

#include <memory>

namespace Ui {
class uiMainSettingsClass;
}

// The program's own settings page: the port of this client's peer listener,
// kept in the account ("servers/tcpport") and saved with it. The listener
// takes a new port at the next login.
class uiMainSettings : public QWidget
{
    Q_OBJECT

public:
    explicit uiMainSettings(QWidget* parent = nullptr);
    ~uiMainSettings() override;

    // Shows the logged-in account's port (1500 when none is set); nothing
    // while nobody is logged in.
    void loadSettings();

public slots:
    // Stores a port of 1-65535 and saves the account; anything else stores
    // nothing and the page says why.
    void on_pushButton_clicked();

private:
    std::unique_ptr<Ui::uiMainSettingsClass> ui;
};

#endif

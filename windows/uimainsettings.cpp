#include "uimainsettings.h"

#include "mainclass.h"
#include "ui_uimainsettings.h"
#include "vcommonoperations.h"

namespace {

// The account of the logged-in user, or null while nobody is.
QSharedPointer<OmbrixAccount> loggedInAccount()
{
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    return account && !account->getUserName().isEmpty() ? account : QSharedPointer<OmbrixAccount>();
}

} // namespace

uiMainSettings::uiMainSettings(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::uiMainSettingsClass)
{
    ui->setupUi(this);
    ui->portMessage->hide();
}

uiMainSettings::~uiMainSettings() = default;

void uiMainSettings::loadSettings()
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    if (!account)
        return;
    ui->portMessage->hide();
    ui->lineEdit->setText(QString::number(VCommonOperations::listenerPort(account)));
}

void uiMainSettings::on_pushButton_clicked()
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    if (!account)
        return;
    bool isNumber = false;
    const int port = ui->lineEdit->text().trimmed().toInt(&isNumber, 10);
    // A port the listener cannot open would be uploaded with the account
    // and fail at every later login.
    if (!isNumber || port < 1 || port > 65535) {
        ui->portMessage->setText(tr("The port must be a number from 1 to 65535; nothing was saved."));
        ui->portMessage->show();
        return;
    }
    ui->portMessage->hide();
    account->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(port), true);
    VCommonOperations::saveAccount(true);
}

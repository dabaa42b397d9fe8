/*
 * Offers an already downloaded installer to the user: run looks for it, asks, opens it and reports
 * failure through three function members that default to message boxes and the desktop opener.
 */
#include "installerhandover.h"

#include "buildconfig.h"
#include "psettings.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>

InstallerHandOver::InstallerHandOver()
    : m_question([](const QString& title, const QString& text) {
          return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::Yes)
              == QMessageBox::Yes;
      })
    , m_notice([](const QString& title, const QString& text) {
          QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
      })
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

QString InstallerHandOver::installerPath(int version)
{
    // Version 42, for example, gives the storage path for "/update" followed by "/setup42.exe".
    return PSettings::GetStoragePath(QStringLiteral("/update")) + QStringLiteral("/setup")
        + QString::number(version) + QStringLiteral(".exe");
}

InstallerHandOver::Result InstallerHandOver::run(int version) const
{
    const QString path = installerPath(version);
    // Checked before asking, so no question appears when there is nothing to install.
    if (!QFile::exists(path))
        return Result::NoInstaller;
    if (!m_question(tr("Dovrecan update"),
                    tr("New Dovrecan version is available. Do you want to update it now?")))
        return Result::Declined;
    if (m_opener(QUrl::fromLocalFile(path)))
        return Result::HandedOver;
    // Only reached when opening failed; the notice points to the build's web host.
    m_notice(tr("Dovrecan update"),
             tr("Update error. Please download the latest version from our website at %1. "
                "We are sorry for the inconvenience.")
                 .arg(BuildConfig::webHost()));
    return Result::OpenFailed;
}

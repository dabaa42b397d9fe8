/*
 * Fills the plug-in dialog from the service catalogue and, on OK, turns the ticks into changes for
 * the next start. loadPluginList makes one checkable row per named catalogue entry, ticked when
 * the plug-in manager reports it loaded, with its download address stored under AddressRole and
 * any refusal shown as a tooltip. on_pushButton_clicked compares each row's tick with the loaded
 * state again: unticked loaded plug-ins are listed in "pluginstoremove", ticked unloaded ones are
 * downloaded into the storage update folder, and m_notice reports the outcome before the dialog
 * closes.
 */
#include "uimanageplugins.h"

#include "mainclass.h"
#include "mainservercommands.h"
#include "pluginfolders.h"
#include "psettings.h"
#include "ui_uimanageplugins.h"
#include "updatedownload.h"

#include <QDebug>
#include <QFile>
#include <QTreeWidgetItem>

namespace {

// Holds the catalogue's "Path" on column 0, so OK can download without asking the service again.
constexpr int AddressRole = Qt::UserRole + 1;

// Why the plug-in file for name did not load; empty when it did or none was tried.
QString refusalOf(const VPluginManager* plugins, const QString& name)
{
    // When no plug-in file is found for the name, the refusal is empty and the row gets no
    // tooltip.
    const QString file = plugins->findPluginFile(name);
    if (file.isEmpty())
        return QString();
    // Only a Refused entry for the very same path counts; a found file in any other state gives an
    // empty refusal.
    for (const LoadedPlugin& found : plugins->foundPlugins()) {
        if (found.path == file && found.state == PluginState::Refused)
            return found.refusal;
    }
    return QString();
}

} // namespace

uiManagePlugins::uiManagePlugins(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::uiManagePluginsClass)
    , m_notice([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        // Parented to the dialog, so it shows over it, and exec blocks until the user presses OK.
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        // It names plug-ins as the service's catalogue does.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    })
{
    ui->setupUi(this);
}

uiManagePlugins::~uiManagePlugins() = default;

void uiManagePlugins::loadPluginList()
{
    MainClass* hub = MainClass::instance();
    // A null catalogue leaves the list empty, and OK then only closes the dialog.
    const VDataStructurePtr catalogue = MainServerCommands::getOmbrixPlugins(hub->getPlatform());
    if (!catalogue)
        return;
    for (int i = 0; i < catalogue->count(); ++i) {
        const VDataStructurePtr entry = catalogue->GetStructureByPos(i);
        const QString name = entry ? entry->gv(QStringLiteral("Name")) : QString();
        // Nothing can be chosen, removed or told about without a name.
        if (name.isEmpty()) {
            qDebug() << "uiManagePlugins: a catalogue entry without a name is left out";
            continue;
        }
        auto* row = new QTreeWidgetItem;
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // The tick mirrors the load state at the time of filling, so a row left as shown changes
        // nothing on OK.
        row->setCheckState(0, hub->pluginManager()->isPluginLoaded(name) ? Qt::Checked : Qt::Unchecked);
        row->setText(0, name);
        row->setText(1, entry->gv(QStringLiteral("Description")));
        const QString refusal = refusalOf(hub->pluginManager(), name);
        const QString updateRefusal = hub->pluginManager()->updateRefusal(name);
        // A load refusal is shown in preference to an update refusal; with neither, both tooltips
        // stay empty, since column 1 copies column 0.
        if (!refusal.isEmpty())
            row->setToolTip(0, tr("Not loaded: %1").arg(refusal));
        else if (!updateRefusal.isEmpty())
            row->setToolTip(0, tr("Update not installed: %1").arg(updateRefusal));
        row->setToolTip(1, row->toolTip(0));
        row->setData(0, AddressRole, entry->gv(QStringLiteral("Path")));
        ui->treeWidget->addTopLevelItem(row);
    }
    ui->treeWidget->resizeColumnToContents(0);
}

void uiManagePlugins::on_pushButton_clicked()
{
    // With no rows, "pluginstoremove" is left as it was.
    if (ui->treeWidget->topLevelItemCount() == 0) {
        accept();
        return;
    }
    setCursor(Qt::WaitCursor);
    VPluginManager* plugins = MainClass::instance()->pluginManager();
    const QString updateFolder = PSettings::GetStoragePath(QStringLiteral("/update"));
    QString removal;
    QStringList failed;
    // Whether the next start has anything to apply.
    bool waiting = false;
    // For example, A ticked and not loaded, B unticked and loaded, C ticked and loaded: B is
    // listed for removal, A is downloaded and C is skipped.
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ui->treeWidget->topLevelItem(i);
        const QString name = row->text(0);
        const bool ticked = row->checkState(0) == Qt::Checked;
        const bool loaded = plugins->isPluginLoaded(name);
        if (!ticked && loaded) {
            // Each name ends in '|', so two names give "A|B|"; none gives an empty string.
            removal += name + QLatin1Char('|');
            continue;
        }
        if (!ticked || loaded)
            continue;
        const QString address = row->data(0, AddressRole).toString();
        // Saved under the plug-in's own name: start-up installs it only as that plug-in.
        if (!PluginFolders::isUsableName(name)) {
            qDebug() << "uiManagePlugins: no file to download for" << name << address;
            failed.append(name);
            continue;
        }
        const QString target = updateFolder + QLatin1Char('/') + PluginFolders::pluginFileName(name);
        // A file already waiting there counts as pending and is not downloaded again.
        if (QFile::exists(target)) {
            waiting = true;
            continue;
        }
        // fetch blocks here in its own event loop, under the wait cursor.
        UpdateDownload download;
        if (download.fetch(QUrl(address), target))
            waiting = true;
        else
            failed.append(name);
    }
    // Written on every OK, so an empty list replaces any earlier one.
    PSettings::SetValue(QStringLiteral("pluginstoremove"), removal);
    unsetCursor();

    const QString restart = tr("Restart Dovrecan to apply changes");
    // The restart line joins the warning only when a download is waiting or a removal is listed.
    if (failed.isEmpty())
        m_notice(QMessageBox::Information, tr("Plugins"), restart);
    else
        m_notice(QMessageBox::Warning, tr("Plugins"),
                 tr("These plugins could not be downloaded: %1. Try again later.").arg(failed.join(QStringLiteral(", ")))
                     + (waiting || !removal.isEmpty() ? QLatin1Char('\n') + restart : QString()));
    accept();
}

void uiManagePlugins::on_pushButton_2_clicked()
{
    // The ticks are dropped; nothing is stored or downloaded.
    reject();
}

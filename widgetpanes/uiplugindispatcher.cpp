/*
 * Fills a list widget with one icon item per plug-in and emits signalPluginSelected with that
 * plug-in's stored name when an item is activated.
 */
#include "uiplugindispatcher.h"

#include "ui_uiplugindispatcher.h"

namespace {

// A role of its own keeps the name given to addPlugin apart from the item's display text.
constexpr int NameRole = Qt::UserRole + 1;

} // namespace

uiPluginDispatcher::uiPluginDispatcher(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::uiPluginDispatcherClass)
{
    ui->setupUi(this);
}

uiPluginDispatcher::~uiPluginDispatcher() = default;

void uiPluginDispatcher::addPlugin(QImage icon, QString name)
{
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(icon)), name, ui->listWidget);
    item->setData(NameRole, name);
}

void uiPluginDispatcher::on_listWidget_itemActivated(QListWidgetItem* item)
{
    if (item)
        emit signalPluginSelected(item->data(NameRole).toString());
}

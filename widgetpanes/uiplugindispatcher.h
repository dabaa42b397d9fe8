#ifndef UIPLUGINDISPATCHER_H
#define UIPLUGINDISPATCHER_H

#include <QImage>
#include <QWidget>

#include <memory>

namespace Ui {
class uiPluginDispatcherClass;
}

class QListWidgetItem;

// An icon list of plug-ins that reports the one the user chooses by name.
class uiPluginDispatcher : public QWidget
{
    Q_OBJECT

public:
    explicit uiPluginDispatcher(QWidget* parent = nullptr);
    ~uiPluginDispatcher() override;

    void addPlugin(QImage icon, QString name);

signals:
    void signalPluginSelected(QString name);

public slots:
    void on_listWidget_itemActivated(QListWidgetItem* item);

private:
    std::unique_ptr<Ui::uiPluginDispatcherClass> ui;
};

#endif

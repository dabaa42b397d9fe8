#ifndef CPLUGINSLIST_H
#define CPLUGINSLIST_H

#include "clistmodel.h"
#include "vpluginuiplug.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

class CMainPluginsList;

// Every page the plug-ins offer ("pluginsModel"): their operation pages and
// their user-operation pages, each kept by name, turned into rows on demand
// and looked up by name.
class CPluginsList : public CListModel
{
    Q_OBJECT

public:
    enum Roles {
        NameRole = 33,
        TitleRole = 34,
        DescriptionRole = 35,
        IsUserPluginRole = 36,
        GroupTitleRole = 37,
        PositionOnInterfaceRole = 38,
        GroupRole = 39,
        ShowInMainPaneRole = 40,
        LeftPaneQmlSourceRole = 41
    };

    explicit CPluginsList(QObject* parent = nullptr);

    // Rebuilt from the operation pages whenever the operation rows are.
    void setMainPluginsList(CMainPluginsList* list);

    // A later record of the same name replaces the earlier one; the frame
    // name is not used.
    void addOperationsWidgets(QString frameName, QList<VPluginUIPlug> records);
    void addUserOperationsWidgets(QString frameName, QList<VPluginUIPlug> records);

    void loadOperationsWidgets();
    void loadUserOperationsWidgets();

    // Look-ups also come from the image reader's thread. An unknown name
    // gives an empty record.
    VPluginUIPlug getOperationWidget(QString name) const;
    VPluginUIPlug getUserOperationWidget(QString name) const;
    QString firstUserOperationName() const;
    QString firstOperationName() const;

private:
    typedef QMap<QString, VPluginUIPlug> Records;

    static void store(Records& records, const QList<VPluginUIPlug>& list);
    Records copy(const Records& records) const;

    CMainPluginsList* m_mainPluginsList = nullptr;
    mutable QMutex m_recordsMutex;
    Records m_operations;
    Records m_userOperations;
};

#endif

#ifndef CMAINPLUGINSLIST_H
#define CMAINPLUGINSLIST_H

#include "clistmodel.h"
#include "cmodelenvironment.h"
#include "vpluginuiplug.h"

#include <QMap>
#include <QString>

// The tool bar of the main page ("mainPluginsModel"): one button per
// operation page, badged with the owning plug-in's unsaved documents.
class CMainPluginsList : public CListModel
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
        DirtyDocumentsCountRole = 39,
        GroupRole = 40,
        ShowInMainPaneRole = 41,
        LeftPaneQmlSourceRole = 42
    };

    explicit CMainPluginsList(const CModelEnvironment& environment, QObject* parent = nullptr);

    void load(QMap<QString, VPluginUIPlug> records);
    // Sets the badge of the rows named name and reports the new total through
    // the event hub's signal. From any thread: the rows change on the
    // model's thread.
    void updateDirtyDocuments(QString name, int count);

private:
    CModelEnvironment m_environment;
};

#endif

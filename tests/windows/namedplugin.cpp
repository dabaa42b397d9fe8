// A plug-in that only has a name, built once per name the plug-in dialog's
// tests need loaded from disk.

#include "nullplugin.h"

#include <QObject>
#include <QtPlugin>

class NamedPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IVPlugin_iid)
    Q_INTERFACES(IVPlugin)

public:
    QString getPluginName() override { return QStringLiteral(NAMED_PLUGIN_NAME); }
};

#include "namedplugin.moc"

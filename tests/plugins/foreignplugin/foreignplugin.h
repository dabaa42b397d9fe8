#ifndef FOREIGNPLUGIN_H
#define FOREIGNPLUGIN_H

#include <QObject>
#include <QString>
#include <QtPlugin>

// Some other program's plug-in interface.
class IForeign
{
public:
    virtual ~IForeign() {}
    virtual QString foreignName() = 0;
};

#define IForeign_iid "com.example.Foreign.IForeign/1.0"
Q_DECLARE_INTERFACE(IForeign, IForeign_iid)

// A valid Qt plug-in that does not implement our interface.
class ForeignPlugin : public QObject, public IForeign
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IForeign_iid)
    Q_INTERFACES(IForeign)

public:
    QString foreignName() override;
};

#endif

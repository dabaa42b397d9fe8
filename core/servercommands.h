#ifndef SERVERCOMMANDS_H
#define SERVERCOMMANDS_H

#include "mtkconfig.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// Decides what happens to each record in the input mailbox: commands to the
// host ("Local::") run as pool jobs, plug-in records ("WebLocal::" or holding
// ":::") are announced to every plug-in, everything else stays put.
class ServerCommands : public QObject
{
    Q_OBJECT

public:
    explicit ServerCommands(QObject* parent = nullptr);

    void processCommand(QString id, QString command);
    void handleLocalCommand(MtkConfig record);
    void exchangeMessageAvailable();
    void vcardUpdate(MtkConfig record);
    void userStatusChanged(MtkConfig record);

    // Test injection point: the pause after each fetched record (150 ms) and
    // before asking again (50 ms).
    static void setExchangePacing(int afterRecordMs, int beforeRefetchMs);

public slots:
    void slotCommandReceived(QString id, QString command);

private:
    void announceToPlugins(const QString& id, const QString& command);
    static const QHash<QString, QStringList>& requiredKeys();
    static bool acceptedFromOrigin(const MtkConfig& record, const QString& command);
};

#endif

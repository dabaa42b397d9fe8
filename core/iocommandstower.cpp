/*
 * Keeps incoming and outgoing records in two lists, each behind its own mutex, and emits a signal
 * carrying the record's ID once the record is stored, so the slot that handles the signal takes
 * the record out by that ID. Incoming records that carry both a sender and an ID first pass the
 * m_handedOn check, and a repeat is logged and dropped. Lookups scan the list from the front, so
 * the first record whose "ID" equals the one asked for is the one found.
 */
#include "iocommandstower.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
const char IdKey[] = "ID";
const char CommandKey[] = "command";
const char SenderKey[] = "Ombrix::sender";
} // namespace

IOCommandsTower::IOCommandsTower(QObject* parent)
    : QObject(parent)
{
}

MtkConfig IOCommandsTower::takeById(QList<MtkConfig>& list, const QString& id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).gv(QLatin1String(IdKey)) == id)
            return list.takeAt(i);
    }
    return MtkConfig();
}

void IOCommandsTower::putOutputCommand(MtkConfig record, QString receiver, bool kind, QString connectionId)
{
    const QString id = record.gv(QLatin1String(IdKey));
    {
        QMutexLocker locker(&m_outputMutex);
        // The record is appended before the signal goes out, so a slot running on another thread
        // already finds it when it takes by ID.
        m_output.append(record);
    }
    emit signalOutputCommandReceived(id, receiver, kind, connectionId);
}

MtkConfig IOCommandsTower::takeOutputCommand(const QString& id)
{
    QMutexLocker locker(&m_outputMutex);
    return takeById(m_output, id);
}

void IOCommandsTower::putInputCommand(MtkConfig record)
{
    const QString id = record.gv(QLatin1String(IdKey));
    const QString command = record.gv(QLatin1String(CommandKey));
    const QString sender = record.gv(QLatin1String(SenderKey));
    // Records without a sender or without an ID skip the repeat check and are always stored.
    if (!sender.isEmpty() && !id.isEmpty() && !m_handedOn.firstTime(sender, id)) {
        qDebug().noquote() << "IOCommandsTower: the record" << id << command << "from" << sender
                           << "came again; it was handed on already";
        return;
    }
    {
        QMutexLocker locker(&m_inputMutex);
        m_input.append(record);
    }
    emit signalInputCommandReceived(id, command);
}

MtkConfig IOCommandsTower::takeInputCommand(const QString& id)
{
    QMutexLocker locker(&m_inputMutex);
    return takeById(m_input, id);
}

bool IOCommandsTower::hasInputCommand(const QString& id)
{
    QMutexLocker locker(&m_inputMutex);
    for (const MtkConfig& record : qAsConst(m_input)) {
        if (record.gv(QLatin1String(IdKey)) == id)
            return true;
    }
    return false;
}

void IOCommandsTower::clear()
{
    // One mutex at a time, as everywhere else in the tower.
    m_handedOn.clear();
    {
        QMutexLocker locker(&m_inputMutex);
        m_input.clear();
    }
    QMutexLocker locker(&m_outputMutex);
    m_output.clear();
}

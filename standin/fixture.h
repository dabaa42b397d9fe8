#ifndef FIXTURE_H
#define FIXTURE_H

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QString>

class ServiceStore;

// Key pairs by owner ("server" or a user name), optionally kept in a file so
// that a demo restarted later presents the keys its clients pinned.
class KeyRing
{
public:
    explicit KeyRing(const QString& fileName = QString(), int bits = 2048);

    bool load(QString* error);
    bool save(QString* error) const;
    // The owner's pair, generated when missing; false if generation failed.
    bool pair(const QString& owner, QByteArray* privateKey, QByteArray* publicKey);
    void setPair(const QString& owner, const QByteArray& privateKey, const QByteArray& publicKey);
    bool changed() const { return m_changed; }

private:
    QString m_fileName;
    int m_bits;
    bool m_changed = false;
    QMap<QString, QPair<QByteArray, QByteArray>> m_pairs;
};

// Reads the fixture (see README.md) into the store: users with their keys,
// password values, vCards, privacy, links and account texts; catalogue,
// update answers, advertisements and files. "{web}" at the start of an
// address stands for the stand-in's own web address.
class Fixture
{
public:
    static bool load(const QJsonObject& fixture, const QString& webBase, KeyRing* keys, ServiceStore* store,
                     QString* error);
    // Replaces the update answers and advertisements with the fixture's.
    static bool loadUpdates(const QJsonObject& fixture, const QString& webBase, ServiceStore* store,
                            QString* error);
    // alice, bob and carol (password "demo", ports 1501-1503), each other's
    // contacts. With the profile plug-in's file, the plug-in catalogue offers
    // it for download; without, the catalogue is empty.
    static QJsonObject demo(const QByteArray& profilePlugin = QByteArray());
};

#endif

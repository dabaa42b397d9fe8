#ifndef DATABASECONNECTIONS_H
#define DATABASECONNECTIONS_H

#include <QString>
#include <QtGlobal>

// The logged-in user's database connection "cnn" and its per-thread clones.
// A Qt SQL connection may only be used on the thread that opened it, so every
// other thread that runs statements gets a clone of "cnn" under a name of its
// own. Clones belong to the login that made them: closing "cnn" closes and
// removes them too (one in use goes as soon as its operation ends), and each
// login has a new generation, so a thread that ran statements for one user
// never answers from that user's file once another user has logged in.
class DatabaseConnections
{
public:
    static QString mainName(); // "cnn"

    // Login: adds "cnn" (driver "QSQLITE") for the file and opens it on the
    // calling thread, which then owns it. An open "cnn" is closed first.
    static bool open(const QString& fileName);
    // Log-out, on the thread that opened "cnn": closes and removes "cnn" and
    // every clone.
    static void close();
    // Changes at every open and close.
    static quint64 generation();

    // The connection the calling thread may use, held for one operation.
    class Lease
    {
    public:
        // Any open login; with a generation, only that login.
        explicit Lease(quint64 generation = 0);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        bool isValid() const { return !m_name.isEmpty(); }
        QString name() const { return m_name; }
        quint64 generation() const { return m_generation; }

    private:
        QString m_name;
        quint64 m_generation = 0;
        bool m_clone = false;
    };
};

#endif

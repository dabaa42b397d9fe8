#ifndef VGRAPHICSOPERATIONS_H
#define VGRAPHICSOPERATIONS_H

#include <QImage>
#include <QObject>
#include <QString>

// The small pictures the interface shows: status icons, country flags and
// images fitted into a square. All are static and run on the caller's thread.
class VGraphicsOperations : public QObject
{
    Q_OBJECT

public:
    explicit VGraphicsOperations(QObject* parent = nullptr);

    // 1 on-line, 2 away, 3 do not disturb, anything else off-line; scaled to
    // fit size x size.
    static QImage statusImage(int status, int size);
    // The country's flag scaled to fit size x size; null for an unknown code.
    static QImage flagImage(QString code, int size);
    // A transparent size x size ARGB image with source scaled to fit and
    // centred in it.
    static QImage fitImage(QImage source, int size);
};

#endif

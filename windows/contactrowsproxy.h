#ifndef CONTACTROWSPROXY_H
#define CONTACTROWSPROXY_H

#include <QHash>
#include <QIdentityProxyModel>
#include <QPixmap>
#include <QString>

// Shows the contact list model in a plain list view: the model's display
// role is only its sort key, so each row is given the contact's name with
// the status word as text and the status picture as decoration. Every other
// role passes through unchanged.
class ContactRowsProxy : public QIdentityProxyModel
{
    Q_OBJECT

public:
    static constexpr int IconSize = 16;

    explicit ContactRowsProxy(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // "Online", "Away", "Do not disturb"; anything else, a status not fetched
    // yet included, is "Offline", as its picture is.
    static QString statusWord(int status);
    // The status picture at IconSize, made once per status.
    QPixmap statusPicture(int status) const;

private:
    mutable QHash<int, QPixmap> m_pictures;
};

#endif

#ifndef DECLARATIVEMIMEDATA_H
#define DECLARATIVEMIMEDATA_H

#include <QColor>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>

// The data a drag carries, as QML sees it: a drag area's data that the page
// fills in, and the copy a drop area hands to its handlers.
class DeclarativeMimeData : public QMimeData
{
    Q_OBJECT
    Q_PROPERTY(QString text READ plainText WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    DeclarativeMimeData();
    // Every format with its bytes, and the source when other is one of ours.
    explicit DeclarativeMimeData(const QMimeData* other);

    // What was given as text; empty for a URL list alone, which
    // QMimeData::text() would turn into text.
    QString plainText() const;
    // The first URL, or an empty one.
    QUrl url() const;
    // Replaces the URL list with this one URL.
    void setUrl(const QUrl& url);
    // Invalid when the data holds no colour.
    QColor color() const;
    void setColor(const QColor& color);
    QQuickItem* source() const;
    void setSource(QQuickItem* source);

signals:
    void textChanged();
    void htmlChanged();
    void urlChanged();
    void colorChanged();
    void sourceChanged();

private:
    // Not owned: the item may go while a copy of the data lives on.
    QPointer<QQuickItem> m_source;
};

#endif

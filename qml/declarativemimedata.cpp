/*
 * Wraps QMimeData with QML properties for text, URL, colour and source item; the URL, colour and
 * source setters emit their change signals only when the value differs. The copy constructor
 * duplicates every format's bytes, so a drop area can edit its copy without touching the dragging
 * side's data.
 */
#include "declarativemimedata.h"

DeclarativeMimeData::DeclarativeMimeData() = default;

DeclarativeMimeData::DeclarativeMimeData(const QMimeData* other)
{
    if (!other)
        return;
    const QStringList formats = other->formats();
    for (const QString& format : formats)
        setData(format, other->data(format));
    // Only instances of this class carry a source item; plain QMimeData gives none.
    if (const auto* ours = qobject_cast<const DeclarativeMimeData*>(other))
        m_source = ours->m_source;
}

QString DeclarativeMimeData::plainText() const
{
    return hasFormat(QStringLiteral("text/plain")) ? text() : QString();
}

QUrl DeclarativeMimeData::url() const
{
    const QList<QUrl> all = urls();
    return all.isEmpty() ? QUrl() : all.first();
}

void DeclarativeMimeData::setUrl(const QUrl& url)
{
    // Only the first URL is compared: for a list [u, v], setting u again leaves v in place and
    // emits nothing.
    if (this->url() == url)
        return;
    setUrls({url});
    emit urlChanged();
}

QColor DeclarativeMimeData::color() const
{
    return hasColor() ? qvariant_cast<QColor>(colorData()) : QColor();
}

void DeclarativeMimeData::setColor(const QColor& color)
{
    if (this->color() == color)
        return;
    setColorData(color);
    emit colorChanged();
}

QQuickItem* DeclarativeMimeData::source() const
{
    return m_source;
}

void DeclarativeMimeData::setSource(QQuickItem* source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
}

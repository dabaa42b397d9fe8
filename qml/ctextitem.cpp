/*
 * Keeps a QTextDocument with no margin and resizes the item to its laid-out text after each change
 * of HTML or wrap width. Each setter refits the item before emitting its signal. Once the
 * component is complete, TextView.qml is attached with this item as its "host".
 */
#include "ctextitem.h"

#include "celementview.h"

#include <QtMath>

CTextItem::CTextItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    m_document.setDocumentMargin(0);
    fitToText();
}

QString CTextItem::html() const
{
    return m_document.toHtml();
}

void CTextItem::setHtml(const QString& html)
{
    m_document.setHtml(html);
    fitToText();
    emit ctextChanged();
}

double CTextItem::textWidth() const
{
    return m_document.textWidth();
}

void CTextItem::setTextWidth(double width)
{
    m_document.setTextWidth(width);
    fitToText();
    emit widthChanged();
}

double CTextItem::textHeight() const
{
    return m_document.size().height();
}

void CTextItem::fitToText()
{
    // A negative text width means no wrapping, so the width is the ideal width rounded up: 120.3
    // gives 121.
    const double width = textWidth() >= 0 ? textWidth() : qCeil(m_document.idealWidth());
    setSize(QSizeF(width, qCeil(textHeight())));
}

void CTextItem::componentComplete()
{
    QQuickItem::componentComplete();
    attachElementView(this, QStringLiteral("TextView.qml"), {{QStringLiteral("host"), QVariant::fromValue<QObject*>(this)}});
}

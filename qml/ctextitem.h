#ifndef CTEXTITEM_H
#define CTEXTITEM_H

#include <QQuickItem>
#include <QString>
#include <QTextDocument>

// Rich text that the user can select, whose links open in the desktop's
// browser. Its width is the width the text wraps at (-1: no wrapping), its
// height that of the laid-out text: a page may write it, which changes
// nothing. Both hide the item's own width and height; the item's geometry
// follows the text.
class CTextItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString ctext READ html WRITE setHtml NOTIFY ctextChanged)
    Q_PROPERTY(double width READ textWidth WRITE setTextWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ textHeight WRITE ignoreHeight NOTIFY heightChanged)

public:
    explicit CTextItem(QQuickItem* parent = nullptr);

    QString html() const;
    void setHtml(const QString& html);
    double textWidth() const;
    void setTextWidth(double width);
    double textHeight() const;
    void ignoreHeight(double) {}

signals:
    void ctextChanged();
    void widthChanged();
    void heightChanged();

protected:
    void componentComplete() override;

private:
    void fitToText();

    QTextDocument m_document;
};

#endif

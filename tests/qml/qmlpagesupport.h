#ifndef QMLPAGESUPPORT_H
#define QMLPAGESUPPORT_H

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// A page of inline QML shown in a QQuickWidget, as the program shows its
// pages, with mouse and drag events sent the way the window system sends them.
class QuickPage
{
public:
    // False (with the errors printed) when the page does not load.
    bool load(const QByteArray& qml, const QSize& size = QSize(240, 240))
    {
        QFile file(m_dir.filePath(QStringLiteral("page%1.qml").arg(++m_pages)));
        if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size())
            return false;
        file.close();
        widget.reset(new QQuickWidget);
        widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
        widget->resize(size);
        widget->setSource(QUrl::fromLocalFile(file.fileName()));
        if (widget->status() != QQuickWidget::Ready) {
            for (const QQmlError& error : widget->errors())
                qWarning() << error.toString();
            return false;
        }
        widget->show();
        return QTest::qWaitForWindowExposed(widget.get());
    }

    QQuickItem* root() const { return widget->rootObject(); }

    // Searched through the visual tree too, where a view's delegates live.
    template<typename T = QQuickItem>
    T* item(const char* name) const
    {
        return qobject_cast<T*>(findItem(root(), QLatin1String(name)));
    }

    // The first visible item of the window, pop-ups included, that matches.
    QQuickItem* findShown(const std::function<bool(QQuickItem*)>& matches) const
    {
        return findShown(widget->quickWindow()->contentItem(), matches);
    }

    // The centre of a visible item showing this text (a list entry, a day).
    QPoint centreOfText(const QString& text) const
    {
        QQuickItem* found = findShown([&text](QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        });
        return found ? found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint() : QPoint(-1, -1);
    }

    void click(const QPoint& pos)
    {
        press(pos);
        release(pos);
    }

    QVariant rootProperty(const char* name) const { return root()->property(name); }

    // The centre of a named item, in the widget.
    QPoint centreOf(const char* name) const
    {
        QQuickItem* target = item(name);
        if (!target) {
            qWarning() << "no item" << name;
            return QPoint();
        }
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &event);
    }

    void press(const QPoint& pos) { mouse(QEvent::MouseButtonPress, pos); }
    void moveTo(const QPoint& pos) { mouse(QEvent::MouseMove, pos); }
    void release(const QPoint& pos) { mouse(QEvent::MouseButtonRelease, pos, Qt::NoButton); }

    // Enters, moves over and drops on the widget at pos, as a drag from
    // another place would; the action the drop took, Qt::IgnoreAction when
    // nobody took it.
    Qt::DropAction dropAt(const QPoint& pos, const QMimeData* data,
                          Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &move);
        QDropEvent drop(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    std::unique_ptr<QQuickWidget> widget;

private:
    static QQuickItem* findShown(QQuickItem* from, const std::function<bool(QQuickItem*)>& matches)
    {
        const QList<QQuickItem*> children = from->childItems();
        for (QQuickItem* child : children) {
            if (!child->isVisible())
                continue;
            if (matches(child))
                return child;
            if (QQuickItem* found = findShown(child, matches))
                return found;
        }
        return nullptr;
    }

    static QObject* findItem(QQuickItem* from, const QString& name)
    {
        if (QObject* found = from->findChild<QObject*>(name))
            return found;
        const QList<QQuickItem*> children = from->childItems();
        for (QQuickItem* child : children) {
            if (child->objectName() == name)
                return child;
            if (QObject* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    QTemporaryDir m_dir;
    int m_pages = 0;
};

#endif

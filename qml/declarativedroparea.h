#ifndef DECLARATIVEDROPAREA_H
#define DECLARATIVEDROPAREA_H

#include <QQuickItem>
#include <QSharedPointer>

#include <functional>

class DeclarativeDragDropEvent;
class OmbrixAccount;

// An item that takes drops and hands them to QML. A dropped text that names a
// user the account knows raises dropMembers instead of drop; with
// convertFiles set, dropped URLs become one text, each URL followed by ";".
// A drop that no handler accepts goes back to the dragging side as ignored.
class DeclarativeDropArea : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ dropEnabled WRITE setDropEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool convertFiles READ convertFiles WRITE setConvertFiles NOTIFY convertFilesChanged)

public:
    using AccountSource = std::function<QSharedPointer<OmbrixAccount>()>;

    explicit DeclarativeDropArea(QQuickItem* parent = nullptr);

    // Where drops look up user names, for every drop area: the QML engine
    // builds them, so they cannot be handed one. The program sets the
    // logged-in account's; without a source no text names a user.
    static void setAccountSource(AccountSource source);

    bool dropEnabled() const { return m_enabled; }
    void setDropEnabled(bool enabled);
    bool convertFiles() const { return m_convertFiles; }
    void setConvertFiles(bool convert);

signals:
    void dragEnter(DeclarativeDragDropEvent* event);
    void dragLeave(DeclarativeDragDropEvent* event);
    void drop(DeclarativeDragDropEvent* event);
    void enabledChanged();
    void convertFilesChanged();
    void dropMembers(DeclarativeDragDropEvent* event);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool namesKnownUser(const QString& text) const;

    bool m_enabled = true;
    bool m_convertFiles = false;
};

#endif

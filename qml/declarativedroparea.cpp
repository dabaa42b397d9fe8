/*
 * Takes native drag and drop events for a QML item and raises them again as signals that carry a
 * stack-built DeclarativeDragDropEvent. A drop is first marked ignored and then routed. Text that
 * names a known user goes to dropMembers. Otherwise text or URLs go to drop, with the URLs joined
 * into the text when convertFiles is set. User lookup goes through one process-wide account
 * source, held in a function-local static, set by setAccountSource and read on each drop.
 */
#include "declarativedroparea.h"

#include "declarativedragdropevent.h"
#include "ombrixaccount.h"

#include <QDebug>
#include <QDropEvent>

namespace {

DeclarativeDropArea::AccountSource& accountSource()
{
    // Built on first use rather than at static initialisation, and shared by every drop area.
    static DeclarativeDropArea::AccountSource source;
    return source;
}

QSharedPointer<OmbrixAccount> currentAccount()
{
    // An unset source gives a null account, which namesKnownUser takes as no match.
    return accountSource() ? accountSource()() : QSharedPointer<OmbrixAccount>();
}

} // namespace

DeclarativeDropArea::DeclarativeDropArea(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemAcceptsDrops, true);
}

void DeclarativeDropArea::setAccountSource(AccountSource source)
{
    accountSource() = std::move(source);
}

void DeclarativeDropArea::setDropEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Kept in step with m_enabled: clearing the flag stops the item getting drag events at all.
    setFlag(ItemAcceptsDrops, enabled);
    emit enabledChanged();
}

void DeclarativeDropArea::setConvertFiles(bool convert)
{
    m_convertFiles = convert;
    emit convertFilesChanged();
}

void DeclarativeDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    // Taken unless a handler says otherwise, so that the drop reaches us.
    event->acceptProposedAction();
    DeclarativeDragDropEvent dragEvent(event);
    emit dragEnter(&dragEvent);
}

void DeclarativeDropArea::dragMoveEvent(QDragMoveEvent* event)
{
    event->accept();
}

void DeclarativeDropArea::dragLeaveEvent(QDragLeaveEvent*)
{
    // A leave has no native event, so the wrapper reports position 0,0, no buttons and no possible
    // actions.
    DeclarativeDragDropEvent dragEvent(nullptr);
    emit dragLeave(&dragEvent);
}

void DeclarativeDropArea::dropEvent(QDropEvent* event)
{
    // Only a handler's accept() tells the dragging side that the drop took.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    if (!event->mimeData()) {
        qDebug() << "DropArea: a drop without data is ignored";
        return;
    }
    // The wrapper holds its own copy of the mime data, so the URL-to-text conversion below changes
    // only what handlers see, not the dragging side's data.
    DeclarativeDragDropEvent dropEvent(event);
    DeclarativeMimeData* data = dropEvent.data();
    // QMimeData::hasText() also answers true for a URL list alone.
    const bool hasText = data->hasFormat(QStringLiteral("text/plain"));
    // Example: a plain-text drop of "bob" that the account knows raises dropMembers only; drop is
    // not raised for it.
    if (hasText && namesKnownUser(data->plainText())) {
        emit dropMembers(&dropEvent);
        return;
    }
    const bool hasUrls = data->hasUrls();
    if (m_convertFiles && hasUrls) {
        QString text;
        const QList<QUrl> urls = data->urls();
        for (const QUrl& url : urls)
            text += url.toString() + QLatin1Char(';');
        data->setText(text);
    }
    // hasText was taken before the conversion, so a drop of URLs alone passes here on hasUrls.
    if (!hasText && !hasUrls) {
        qDebug() << "DropArea: a drop without text or URLs is ignored";
        return;
    }
    emit drop(&dropEvent);
}

bool DeclarativeDropArea::namesKnownUser(const QString& text) const
{
    const QSharedPointer<OmbrixAccount> account = currentAccount();
    return account && account->checkUserExist(text);
}

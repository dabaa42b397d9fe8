/*
 * Paints each contact row from the account's contact node at paint time. The item itself holds
 * only the user name and the upload and download percentages, so whatever the node holds when the
 * row is painted is what shows. paint finds the node through MainClass's account and draws the
 * selection glass, the status picture at the left and the elided name. From the right edge it then
 * draws the upload arrow, the download arrow and the activity icon, using the two helpers above
 * it. sizeHint fixes the height.
 */
#include "qcontactitemdelegate.h"

#include "commonresources.h"
#include "contactpanerows.h"
#include "mainclass.h"
#include "outsidepictures.h"
#include "vgraphicsoperations.h"

#include <QBitmap>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Returned by sizeHint whatever the content; the 17-pixel status picture drawn at top+3 fits
// inside it.
constexpr int RowHeight = 23;
constexpr int StatusSize = 17;
constexpr int ActivitySize = 15;
const QColor ArrowFill(0, 0, 121);

// The arrow's mask at (x, top + 3), filled white above and dark blue below
// the progress line, so it fills from the bottom as the transfer goes on.
void paintArrow(QPainter* painter, const QRegion& mask, int x, int top, int percent)
{
    const QRegion region = mask.translated(x, top + 3);
    // Percent is clamped: 40 gives p = 0.4, so over the 15 pixels from top+3 to top+18 the fill is
    // white up to 0.6 and blue from 0.6001, leaving the bottom 6 pixels blue; 150 fills it fully.
    const qreal p = qBound(0.0, percent / 100.0, 1.0);
    QLinearGradient gradient(0, top + 3, 0, top + 18);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1 - p, Qt::white);
    // At 0 the blue stop would fall outside the gradient and the arrow would
    // fade to blue: nothing has moved yet, so it stays white.
    if (p > 0) {
        // The 0.0001 offset puts the blue stop just past the white one, so the progress line is a
        // hard edge instead of a fade; qMin keeps the stop inside the 0..1 range.
        gradient.setColorAt(qMin(1.0, 1 - p + 0.0001), ArrowFill);
        gradient.setColorAt(1, ArrowFill);
    }
    painter->save();
    // Clipping to the mask region makes the rectangular fill take the arrow's shape; save and
    // restore keep the clip from reaching the rest of the row.
    painter->setClipRegion(region);
    painter->fillRect(region.boundingRect(), gradient);
    painter->restore();
}

// The handler icon of the contact's first activity that is on, or a null image.
QImage activityIcon(const QSharedPointer<OmbrixAccount>& account, const VDataStructurePtr& contacts,
                    const QString& user)
{
    // Activities are read under "<user>/activities"; a contact without that structure shows no
    // icon.
    const VDataStructurePtr activities = contacts->getSettingStructure(user + QStringLiteral("/activities"));
    if (!activities)
        return QImage();
    for (int i = 0; i < activities->size(); ++i) {
        // Only a value of exactly "1" counts, and the loop returns on the first such entry, so if
        // that handler's picture fails to decode no icon shows even when later activities are on.
        if (activities->GetValue(i) != "1")
            continue;
        const QImage icon = OutsidePictures::decode(
            account->getSettings()->getSetting(QStringLiteral("activityhandlers/") + activities->GetKey(i)),
            ActivitySize);
        return icon.isNull() ? icon
                             : icon.scaled(ActivitySize, ActivitySize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return QImage();
}

} // namespace

QContactItemDelegate::QContactItemDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void QContactItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The save here is paired with a restore on both return paths.
    ensureCommonResources();
    painter->save();
    const QRect r = option.rect;
    const QString user = index.data(ContactPaneRows::UserRole).toString();
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    const VDataStructurePtr contacts = account ? account->getContacts() : VDataStructurePtr();
    // The contact is the node whose "section" equals the row's user; without an account or a
    // matching node the row is left blank.
    const VDataStructurePtr contact = contacts
        ? contacts->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr())
        : VDataStructurePtr();
    if (!contact) {
        painter->restore();
        return;
    }

    if (option.state & QStyle::State_Selected) {
        QLinearGradient glass(r.x(), r.y(), r.x(), r.bottom());
        glass.setColorAt(0, QColor(255, 255, 255, 128));
        // The stops at 0.4999 and 0.5 make a hard step halfway down, brighter above than below.
        glass.setColorAt(0.4999, QColor(255, 255, 255, 60));
        glass.setColorAt(0.5, QColor(255, 255, 255, 10));
        glass.setColorAt(1, QColor(255, 255, 255, 30));
        QPainterPath frame;
        // The frame is 2 pixels short of the rect so its outline stays inside the cell.
        frame.addRoundedRect(r.x(), r.y(), r.width() - 2, r.height() - 2, 4, 4, Qt::AbsoluteSize);
        painter->fillPath(frame, glass);
        painter->setPen(QColor(0, 21, 58, 100));
        painter->drawPath(frame);
        painter->setPen(Qt::black);
    }

    const QImage status = VGraphicsOperations::statusImage(ContactPaneRows::status(contact), StatusSize);
    QString name = contact->gv(QStringLiteral("fullName"));
    if (name.isEmpty())
        name = contact->gv(QStringLiteral("username"));

    // Masks become regions once: a row is painted often.
    static const QRegion upArrow(QBitmap(QStringLiteral(":/Ombrix/Resources/Arrow-Up.bmp")));
    static const QRegion downArrow(QBitmap(QStringLiteral(":/Ombrix/Resources/Arrow-Down.bmp")));
    const int upload = index.data(ContactPaneRows::UploadRole).toInt();
    // Rows start at -1 (see uiContacts::addRow), which draws no arrow; 0 draws a white arrow.
    if (upload >= 0)
        paintArrow(painter, upArrow, r.width() - 16, r.top(), upload);
    const int download = index.data(ContactPaneRows::DownloadRole).toInt();
    if (download >= 0)
        paintArrow(painter, downArrow, r.width() - 32, r.top(), download);

    const QImage activity = activityIcon(account, contacts, user);
    if (!activity.isNull())
        painter->drawImage(r.width() - 45, r.top() + 3, activity);

    painter->drawImage(r.left() + 3, r.top() + 3, status);
    // On a 200-pixel row starting at x 0: status at 3..20, name from 27 over 119 pixels to 146,
    // activity at 155, download arrow at 168, upload at 184; subtracting 81 keeps the text clear
    // of the right-hand icons.
    const QRect nameRect(r.left() + 27, r.top(), r.width() - 81, r.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width()));
    painter->restore();
}

QSize QContactItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), RowHeight);
}

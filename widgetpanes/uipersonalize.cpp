/*
 * Edits the logged-in user's own vCard in a dialog. The constructor fills the country combo and
 * then loadValues copies the card into the fields, so the stored country can be matched. Picking a
 * picture only stores PNG bytes in m_pendingAvatar and previews them. The card is written, saved
 * and announced only when the dialog is confirmed; cancel leaves it untouched.
 */
#include "uipersonalize.h"

#include "mainclass.h"
#include "outsidepictures.h"
#include "ui_uipersonalize.h"
#include "vcommonoperations.h"
#include "vgraphicsoperations.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

namespace {

// Picked pictures are scaled within 200x200 before they are stored; the preview uses 70.
constexpr int AvatarSize = 200;
constexpr int ShownSize = 70;

// The vCard keeps "1" for male and "0" for female, as every other reader of
// it does; the combo lists "Male" first.
constexpr int MaleIndex = 0;
constexpr int FemaleIndex = 1;
const QByteArray StoredMale = QByteArrayLiteral("1");
const QByteArray StoredFemale = QByteArrayLiteral("0");

// An account with an empty user name counts as not logged in.
QSharedPointer<OmbrixAccount> loggedInAccount()
{
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    return account && !account->getUserName().isEmpty() ? account : QSharedPointer<OmbrixAccount>();
}

} // namespace

uiPersonalize::uiPersonalize(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::uiPersonalizeClass)
    , m_filePicker([](QWidget* owner, const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, caption, QString(), filter);
    })
{
    ui->setupUi(this);
    ui->label->clear();
    // The combo must be filled before loadValues, which selects the country by item data.
    VCommonOperations::fillCountryCombo(ui->comboBox_2);
    loadValues();
}

uiPersonalize::~uiPersonalize() = default;

void uiPersonalize::setFilePicker(FilePicker picker)
{
    m_filePicker = std::move(picker);
}

void uiPersonalize::loadValues()
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    if (!account)
        return;
    const VDataStructurePtr vcard = account->getVCard();
    const QByteArray avatar = vcard->GetValue(QStringLiteral("avatar"));
    showAvatar(avatar.isEmpty() ? QImage(QStringLiteral(":/Ombrix/Resources/blankavatar.jpg"))
                                : OutsidePictures::decode(avatar));
    ui->lineEdit_2->setText(vcard->gv(QStringLiteral("fullName")));
    // Only a stored "0" selects Female; anything else, a missing value included, shows Male.
    // Whitespace around the value is ignored.
    ui->comboBox->setCurrentIndex(vcard->GetValue(QStringLiteral("gender")).trimmed() == StoredFemale ? FemaleIndex
                                                                                                       : MaleIndex);
    ui->lineEdit_3->setText(vcard->gv(QStringLiteral("city")));
    const QString country = vcard->gv(QStringLiteral("country"));
    // Each item is compared with the stored country; the last match wins, and with no match the
    // combo keeps its index.
    for (int i = 0; i < ui->comboBox_2->count(); ++i) {
        if (ui->comboBox_2->itemData(i, Qt::UserRole).toString() == country)
            ui->comboBox_2->setCurrentIndex(i);
    }
    ui->lineEdit_4->setText(vcard->gv(QStringLiteral("email")));
}

void uiPersonalize::showAvatar(const QImage& picture)
{
    // Scaled within 70x70 keeping its aspect, then fitted by fitImage; a null image is passed on
    // unscaled.
    const QImage scaled =
        picture.isNull() ? picture : picture.scaled(ShownSize, ShownSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->label->setPixmap(QPixmap::fromImage(VGraphicsOperations::fitImage(scaled, ShownSize)));
}

void uiPersonalize::on_pushButton_clicked()
{
    // An empty name means the picker was cancelled, and nothing changes.
    const QString file = m_filePicker(this, tr("Open File"), tr("Images (*.png *.xpm *.jpg)"));
    if (file.isEmpty())
        return;
    // Only a regular file is read: a FIFO or a device would hold the dialog.
    QImage picture;
    if (QFileInfo(file).isFile())
        picture.load(file);
    if (!picture.isNull())
        picture = picture.scaled(AvatarSize, AvatarSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // When logged out, the pick is not previewed and m_pendingAvatar keeps its value.
    if (!loggedInAccount())
        return;
    // A file that is no picture drops an earlier pick: the stored avatar stays.
    QByteArray png;
    if (!picture.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The picture is stored as PNG bytes whatever its source format.
        picture.save(&buffer, "PNG");
    }
    m_pendingAvatar = png;
    showAvatar(picture);
}

void uiPersonalize::on_pushButton_2_clicked()
{
    if (const QSharedPointer<OmbrixAccount> account = loggedInAccount()) {
        const VDataStructurePtr vcard = account->getVCard();
        // Fields are written from the controls: country from the combo's item data, gender as "0"
        // or "1".
        vcard->SetValue(QStringLiteral("fullName"), ui->lineEdit_2->text(), true);
        vcard->SetValue(QStringLiteral("gender"),
                        ui->comboBox->currentIndex() == FemaleIndex ? StoredFemale : StoredMale, true);
        vcard->SetValue(QStringLiteral("city"), ui->lineEdit_3->text(), true);
        vcard->SetValue(QStringLiteral("country"), ui->comboBox_2->currentData(Qt::UserRole).toString(), true);
        vcard->SetValue(QStringLiteral("email"), ui->lineEdit_4->text(), true);
        // Only a picked picture overwrites the avatar.
        if (!m_pendingAvatar.isEmpty())
            vcard->SetValue(QStringLiteral("avatar"), m_pendingAvatar, true);
        // The account is saved first; then the new card is announced and the dispatcher is told
        // the personal data changed.
        VCommonOperations::saveAccount(true);
        VCommonOperations::announceOwnVCard();
        MainClass::instance()->dispatcher()->personalDataChanged();
    }
    // The dialog closes as accepted even when no account is logged in and nothing was written.
    accept();
}

void uiPersonalize::on_pushButton_3_clicked()
{
    reject();
}

/*
 * Shows one contact's card, read from the account's contact tree, beside a stack of pages reached
 * in two ways: tool-bar actions mapped to page names in m_actionPages, and tree items that
 * PluginPageTree maps to names. Both ways end in showChosenPage, which looks the name up in
 * m_pagesByName and m_frameTitles, makes the widget current and reports user and page to the
 * dispatcher. addPage and addPluginPages fill those maps. showPage switches by name without that
 * report. The dispatcher's contact-edited signal redraws the card only for the user held in
 * m_userName.
 */
#include "uiuserprofileview.h"

#include "mainclass.h"
#include "outsidepictures.h"
#include "pluginpagetree.h"
#include "ui_uiuserprofileview.h"
#include "vgraphicsoperations.h"

#include <QAction>
#include <QStackedWidget>
#include <QToolBar>

namespace {

constexpr int AvatarSize = 200;
constexpr int StatusSize = 16;
constexpr int FlagSize = 16;

} // namespace

// Stack and tool bar start without a parent; the layouts in the constructor body give them one.
uiUserProfileView::uiUserProfileView(QWidget* parent)
    : QWidget(parent)
    , m_pages(new QStackedWidget())
    , m_toolBar(new QToolBar())
    , ui(new Ui::uiUserProfileViewClass)
{
    ui->setupUi(this);
    // The form's placeholders stay empty until a user and a page are shown.
    for (QLabel* label : {ui->label, ui->username, ui->status, ui->city, ui->country})
        label->clear();
    ui->groupBox->setTitle(QString());
    ui->groupBox_2->setTitle(QString());
    m_toolBar->setIconSize(QSize(16, 16));
    ui->toolbarLayout->addWidget(m_toolBar);
    ui->gridLayout_13->addWidget(m_pages);
    // Every edited contact reaches the slot, which filters by m_userName.
    connect(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalContactEdited, this,
            &uiUserProfileView::slotUserEdited);
}

uiUserProfileView::~uiUserProfileView() = default;

void uiUserProfileView::showUser(QString user)
{
    // Stored before the lookup, so when it fails, later page choices are reported for this name
    // while the card still shows the previous contact.
    m_userName = user;
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    // Finds the contact node whose "section" value equals the user. With no account the pointer
    // stays null and the check below returns early.
    const VDataStructurePtr contact = account
        ? account->getContacts()->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr())
        : VDataStructurePtr();
    if (!contact)
        return;
    const QByteArray avatar = contact->getSetting(QStringLiteral("vcard/avatar"));
    // An empty avatar setting falls back to the bundled blank picture. Otherwise the stored bytes
    // are decoded.
    const QImage picture = avatar.isEmpty() ? QImage(QStringLiteral(":/Ombrix/Resources/blankavatar.jpg"))
                                            : OutsidePictures::decode(avatar);
    ui->label->setPixmap(QPixmap::fromImage(VGraphicsOperations::fitImage(picture, AvatarSize)));
    QString name = QString::fromUtf8(contact->getSetting(QStringLiteral("vcard/fullName")));
    if (name.isEmpty())
        name = contact->gv(QStringLiteral("username"));
    ui->username->setText(name + QLatin1Char(','));
    ui->groupBox->setTitle(contact->gv(QStringLiteral("username")));
    ui->country->setPixmap(QPixmap::fromImage(VGraphicsOperations::flagImage(
        QString::fromUtf8(contact->getSetting(QStringLiteral("vcard/country"))), FlagSize)));
    ui->city->setText(QLatin1Char(',') + QString::fromUtf8(contact->getSetting(QStringLiteral("vcard/city"))));
    // Parsed as decimal. A missing or non-numeric setting gives 0, drawn as that status code.
    const int status = contact->getSetting(QStringLiteral("status")).toInt(nullptr, 10);
    ui->status->setPixmap(QPixmap::fromImage(VGraphicsOperations::statusImage(status, StatusSize)));
}

void uiUserProfileView::showCurrent(QWidget* page, const QString& title)
{
    m_pages->setCurrentWidget(page);
    ui->groupBox_2->setTitle(title);
}

void uiUserProfileView::addPage(QString name, QImage icon, QWidget* page)
{
    if (!page)
        return;
    // A name already present is replaced in the map, so lookups reach the newer widget while the
    // older one stays in the stack.
    m_pagesByName.insert(name, page);
    m_pages->addWidget(page);
    // Parented to the tool bar, which owns and deletes the action.
    auto* action = new QAction(QIcon(QPixmap::fromImage(icon)), name, m_toolBar);
    connect(action, &QAction::triggered, this, &uiUserProfileView::slotActionTriggered);
    m_actionPages.insert(action, name);
    m_toolBar->addAction(action);
    // addPage ignores m_defaultPageShown, so the last page added this way is the one shown.
    showCurrent(page, name);
}

void uiUserProfileView::addPluginPages(QString category, QList<VPluginUIPlug> records)
{
    if (records.isEmpty())
        return;
    // The category item is filled first and joins the tree only after the loop.
    QTreeWidgetItem* categoryItem = PluginPageTree::categoryItem(category);
    for (const VPluginUIPlug& record : qAsConst(records)) {
        // A QML page has no widget, and the stack takes none.
        QWidget* page = record.pageWidget;
        if (page) {
            m_pagesByName.insert(record.name, page);
            m_pages->addWidget(page);
        }
        // Kept even for a record without a widget, so showChosenPage still has a title to look up.
        m_frameTitles.insert(record.name, record.frameTitle);
        // Only the first default record that has a widget becomes current. The flag stays set
        // across calls, so later categories cannot take over.
        if (record.isDefault && !m_defaultPageShown && page) {
            m_defaultPageShown = true;
            showCurrent(page, record.frameTitle);
        }
        if (!record.description.isEmpty())
            PluginPageTree::addPageItem(categoryItem, record.icon, record.description, record.name);
        if (!record.childTitle.isEmpty()) {
            auto* action = new QAction(QIcon(QPixmap::fromImage(record.childIcon)), record.childTitle, m_toolBar);
            connect(action, &QAction::triggered, this, &uiUserProfileView::slotActionTriggered);
            m_actionPages.insert(action, record.name);
            m_toolBar->addAction(action);
            // Until a default has been shown, each record with an action and a widget becomes
            // current in turn. For records A (action), B (default), C (action), A shows first,
            // then B, and C leaves B in place.
            if (!m_defaultPageShown && page)
                showCurrent(page, record.frameTitle);
        }
    }
    // Added once its children are in place; expandAll opens every category in the tree.
    ui->treeWidget->addTopLevelItem(categoryItem);
    ui->treeWidget->expandAll();
}

void uiUserProfileView::showChosenPage(const QString& name)
{
    // A QML page has no widget to show here, but its plug-in still hears of the choice.
    if (QWidget* page = m_pagesByName.value(name))
        showCurrent(page, m_frameTitles.value(name));
    MainClass::instance()->dispatcher()->userViewWidgetChanged(m_userName, name);
}

void uiUserProfileView::slotActionTriggered()
{
    // sender() is the triggered action. A sender missing from the map yields an empty name, and
    // nothing happens.
    const QString name = m_actionPages.value(sender());
    if (!name.isEmpty())
        showChosenPage(name);
}

void uiUserProfileView::on_treeWidget_clicked(QModelIndex index)
{
    const QString name = PluginPageTree::pageName(index);
    // An empty page name is ignored.
    if (!name.isEmpty())
        showChosenPage(name);
}

void uiUserProfileView::showPage(QString name)
{
    if (name.isEmpty())
        return;
    // Uses the name itself as the frame title, not m_frameTitles, and does not notify the
    // dispatcher.
    if (QWidget* page = m_pagesByName.value(name))
        showCurrent(page, name);
}

void uiUserProfileView::slotUserEdited(QString user)
{
    // The whole card is read again from the account.
    if (user == m_userName)
        showUser(m_userName);
}

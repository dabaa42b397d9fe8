/*
 * Builds a dashboard pane of plug-in operations. addOperations registers each record by name in
 * several maps, adds its widget page to a stacked area, and adds entries to a category tree and
 * the tool bar. A tree click or a tool-bar action is resolved to a name. showOperation then
 * switches the stacked area to the shared QML view, loading the record's source, or to the
 * record's own widget, and sets the frame title. loadProfile fills the profile card from the
 * account's vCard, independently of the pages.
 */
#include "uidashboard.h"

#include "cdeclarativeview.h"
#include "mainclass.h"
#include "outsidepictures.h"
#include "panedialog.h"
#include "pluginpagetree.h"
#include "ui_uidashboard.h"
#include "uipersonalize.h"
#include "vgraphicsoperations.h"

#include <QAction>
#include <QStackedWidget>
#include <QToolBar>

namespace {

constexpr int AvatarSize = 200;
constexpr int FlagSize = 16;

} // namespace

// The tool bar and page stack start without a parent and are reparented by the layouts they go
// into; the QML view becomes the stack's first page.
uiDashBoard::uiDashBoard(QWidget* parent)
    : QWidget(parent)
    , m_toolBar(new QToolBar())
    , m_qmlView(new CDeclarativeView(MainClass::instance()->viewEnvironment()))
    , m_pages(new QStackedWidget())
    , ui(new Ui::uiDashBoardClass)
    , m_dialogRunner([](QDialog* dialog) { dialog->exec(); })
{
    ui->setupUi(this);
    // The form's placeholders stay empty until the profile and a page are loaded.
    for (QLabel* label : {ui->label_2, ui->label_3, ui->label_4})
        label->clear();
    ui->groupBox->setTitle(QString());
    ui->groupBox_2->setTitle(QString());
    m_toolBar->setIconSize(QSize(16, 16));
    ui->verticalLayout->insertWidget(0, m_toolBar);
    m_qmlView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_qmlView->setContextProperties();
    m_pages->addWidget(m_qmlView);
    ui->gridLayout_6->addWidget(m_pages);
}

uiDashBoard::~uiDashBoard() = default;

void uiDashBoard::setDialogRunner(DialogRunner runner)
{
    m_dialogRunner = std::move(runner);
}

void uiDashBoard::setFrameTitle(const QString& title)
{
    ui->groupBox->setTitle(title);
}

void uiDashBoard::addOperations(const QString& category, const QList<VPluginUIPlug>& records)
{
    if (records.isEmpty())
        return;
    // The category item goes into the tree only after all its records, and the tree is expanded
    // again on each call.
    QTreeWidgetItem* categoryItem = PluginPageTree::categoryItem(category);
    for (const VPluginUIPlug& record : records) {
        // Records are keyed by name, so a later record with the same name replaces the earlier one
        // here and in m_frameTitles.
        m_records.insert(record.name, record);
        if (record.pageWidget) {
            m_widgetPages.insert(record.name, record.pageWidget);
            m_pages->addWidget(record.pageWidget);
        }
        m_frameTitles.insert(record.name, record.frameTitle);
        // The first default record that has a page wins; later defaults only register. Records A
        // (tool bar), B (default), C (tool bar) show A, then B, and B stays, because C comes after
        // a default.
        if (record.isDefault && !m_defaultPageShown && record.pageWidget) {
            m_defaultPageShown = true;
            m_pages->setCurrentWidget(record.pageWidget);
            setFrameTitle(record.frameTitle);
        }
        if (!record.description.isEmpty())
            PluginPageTree::addPageItem(categoryItem, record.icon, record.description, record.name);
        if (!record.childTitle.isEmpty()) {
            auto* action = new QAction(QIcon(QPixmap::fromImage(record.childIcon)), record.childTitle, m_toolBar);
            connect(action, &QAction::triggered, this, &uiDashBoard::slotActionTriggered);
            m_actionOperations.insert(action, record.name);
            m_toolBar->addAction(action);
            // Until a default page came, each tool-bar page shows in turn.
            if (!m_defaultPageShown) {
                if (record.pageWidget)
                    m_pages->setCurrentWidget(record.pageWidget);
                // This sets the tool-bar title, not the frame title that a later showOperation
                // uses.
                setFrameTitle(record.childTitle);
            }
        }
    }
    ui->treeWidget->addTopLevelItem(categoryItem);
    ui->treeWidget->expandAll();
}

void uiDashBoard::showOperation(const QString& name)
{
    // An unknown name gives a default-constructed record and an empty frame title.
    const VPluginUIPlug record = m_records.value(name);
    if (record.isQml) {
        // A QML page reloads its source each time it is shown.
        m_qmlView->loadSource(QUrl(record.qmlSource));
        m_pages->setCurrentWidget(m_qmlView);
    } else if (QWidget* page = m_widgetPages.value(name)) {
        m_pages->setCurrentWidget(page);
    }
    setFrameTitle(m_frameTitles.value(name));
}

void uiDashBoard::on_treeWidget_clicked(QModelIndex index)
{
    // Entries without a page name, such as category rows, do nothing.
    const QString name = PluginPageTree::pageName(index);
    if (!name.isEmpty())
        showOperation(name);
}

void uiDashBoard::on_pushButton_clicked()
{
    PaneDialog::run<uiPersonalize>(this, m_dialogRunner);
}

void uiDashBoard::loadProfile()
{
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    // Without an account, the card keeps the empty placeholders set in the constructor.
    if (!account)
        return;
    const VDataStructurePtr vcard = account->getVCard();
    const QByteArray avatar = vcard->getSetting(QStringLiteral("avatar"));
    const QImage picture = avatar.isEmpty() ? QImage(QStringLiteral(":/Ombrix/Resources/blankavatar.jpg"))
                                            : OutsidePictures::decode(avatar);
    ui->label->setPixmap(QPixmap::fromImage(VGraphicsOperations::fitImage(picture, AvatarSize)));
    QString name = QString::fromUtf8(vcard->getSetting(QStringLiteral("fullName")));
    if (name.isEmpty())
        name = account->getUserName();
    // The card reads as "name," then the flag, then ",city".
    ui->label_2->setText(name + QLatin1Char(','));
    ui->groupBox_2->setTitle(account->getUserName());
    ui->label_3->setPixmap(QPixmap::fromImage(
        VGraphicsOperations::flagImage(QString::fromUtf8(vcard->getSetting(QStringLiteral("country"))), FlagSize)));
    ui->label_4->setText(QLatin1Char(',') + QString::fromUtf8(vcard->getSetting(QStringLiteral("city"))));
}

void uiDashBoard::slotActionTriggered()
{
    // The triggering action is mapped back to its record name; an unknown sender gives an empty
    // name, and nothing happens.
    const QString name = m_actionOperations.value(qobject_cast<QAction*>(sender()));
    if (!name.isEmpty())
        showOperation(name);
}

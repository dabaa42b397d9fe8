/*
 * Runs the central pane's page switching. The constructor builds a page stack holding one shared
 * QML page view, puts a fixed-width QML info panel beside it, and registers both with the hub.
 * switchUserView queues showView on m_switches. showView resolves a name to the accept-user page,
 * a cached widget page, or a plug-in record, and hands it to showPage, which wraps the stack
 * change in the two plug-in broadcasts.
 */
#include "uicontainerview.h"

#include "cdeclarativeview.h"
#include "mainclass.h"
#include "ui_uicontainerview.h"
#include "vpluginuiplug.h"

#include <QDebug>
#include <QStackedWidget>

namespace {

const QString AcceptUserPage = QStringLiteral("acceptuser");
const QString AcceptUserSource = QStringLiteral("qrc:/ccqml/Resources/ContactRequestAccept.qml");
const int InfoPanelWidth = 250;

} // namespace

uiContainerView::uiContainerView(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::uiContainerViewClass)
{
    m_ui->setupUi(this);
    m_stack = new QStackedWidget;
    m_ui->gridLayout_4->addWidget(m_stack, 0, 0);
    m_infoPanel = createView();
    // Equal minimum and maximum fix the panel at 250 pixels while the stack takes the rest.
    m_infoPanel->setMinimumWidth(InfoPanelWidth);
    m_infoPanel->setMaximumWidth(InfoPanelWidth);
    m_ui->gridLayout_4->addWidget(m_infoPanel, 0, 1);
    m_pageView = createView();
    m_stack->addWidget(m_pageView);
    MainClass* hub = MainClass::instance();
    hub->setInfoPanel(m_infoPanel);
    // The hub gets the page view's first root object here; showPage updates it after each later
    // load.
    hub->setPageRootObject(m_pageView->pageRootObject());
}

uiContainerView::~uiContainerView()
{
    // Only the form object is freed here; the views and the stack have this widget as parent.
    delete m_ui;
}

CDeclarativeView* uiContainerView::createView()
{
    auto* view = new CDeclarativeView(MainClass::instance()->viewEnvironment(), this);
    view->setAutoFillBackground(false);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setContextProperties();
    return view;
}

void uiContainerView::showWidget(QString name)
{
    switchUserView(name, QMap<QString, QVariant>());
}

void uiContainerView::setInfoPanel(QUrl url)
{
    m_infoPanel->loadSource(url);
}

void uiContainerView::switchUserView(QString name, QMap<QString, QVariant> params)
{
    // The lambda copies name and params, so the switch uses them whenever the queue starts it.
    m_switches.request([this, name, params] { showView(name, params); });
}

void uiContainerView::showView(QString name, QMap<QString, QVariant> params)
{
    // An empty name changes nothing, not even currentView.
    if (name.isEmpty())
        return;
    m_currentView = name;
    // Every page's parameters carry its own name under "widgetname", replacing any value already
    // there.
    params.insert(QStringLiteral("widgetname"), QVariant(name));

    if (name == AcceptUserPage) {
        showPage(m_pageView, params, QUrl(AcceptUserSource), QString());
        return;
    }
    // Cached widget pages are found here first, so the plug-in records are searched only the first
    // time a name is shown.
    if (QWidget* page = m_pages.value(name)) {
        showPage(page, params, QUrl(), QString());
        return;
    }

    CPluginsList* records = MainClass::instance()->dataModels()->pluginsList();
    VPluginUIPlug record = records->getOperationWidget(name);
    // A record whose name differs from the one asked for counts as not found; the user operation
    // widgets are tried next.
    if (record.name != name)
        record = records->getUserOperationWidget(name);
    if (record.name != name)
        return;
    if (record.isQml) {
        showPage(m_pageView, params, QUrl(record.qmlSource), record.infoPanelQmlSource);
        return;
    }
    // Adding a null page to the stack would crash the window.
    if (!record.pageWidget) {
        qDebug() << "the page" << name << "has no widget to show";
        return;
    }
    // Cached and added to the stack once; later switches to this name take the path above.
    m_pages.insert(name, record.pageWidget);
    m_stack->addWidget(record.pageWidget);
    showPage(record.pageWidget, params, QUrl(), record.infoPanelQmlSource);
}

// Told to the plug-ins before and after, with the same map; a QML page is
// loaded again and handed to the hub, and a page with an info panel of its
// own loads it.
void uiContainerView::showPage(QWidget* page, const QMap<QString, QVariant>& params, const QUrl& pageSource,
                               const QString& infoPanelSource)
{
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    dispatcher->broadcastToPlugins(QStringLiteral("mainViewChanging"), params);
    m_stack->setCurrentWidget(page);
    // A QML page is loaded again on every switch, even to the same page, and the hub gets the new
    // root object.
    if (!pageSource.isEmpty()) {
        m_pageView->loadSource(pageSource);
        MainClass::instance()->setPageRootObject(m_pageView->pageRootObject());
    }
    // An empty info panel source leaves the panel's current content in place.
    if (!infoPanelSource.isEmpty())
        setInfoPanel(QUrl(infoPanelSource));
    dispatcher->broadcastToPlugins(QStringLiteral("mainViewChanged"), params);
}

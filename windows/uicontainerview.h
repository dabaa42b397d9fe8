#ifndef UICONTAINERVIEW_H
#define UICONTAINERVIEW_H

#include "pageswitchqueue.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class CDeclarativeView;
class QStackedWidget;

namespace Ui {
class uiContainerViewClass;
}

// The right-hand part of the central pane: a stack of pages beside a QML
// info panel 250 pixels wide. Plug-in widget pages join the stack once and
// are kept by name; QML pages share one view whose page is loaded again on
// every switch. Each switch is told to every plug-in before and after
// ("mainViewChanging", "mainViewChanged"). The hub learns of the info panel
// and of each page loaded into the page view, so the host interface and
// usersOperations reach them. Switches run one at a time through the pane's
// PageSwitchQueue, which the central pane shares. GUI thread only.
class uiContainerView : public QWidget
{
    Q_OBJECT

public:
    explicit uiContainerView(QWidget* parent = nullptr);
    ~uiContainerView() override;

    // The name of the last page asked for, shown or not.
    QString currentView() const { return m_currentView; }
    QStackedWidget* stack() const { return m_stack; }
    CDeclarativeView* pageView() const { return m_pageView; }
    CDeclarativeView* infoPanel() const { return m_infoPanel; }
    PageSwitchQueue& switches() { return m_switches; }

    // The switch itself, for a switch already running through switches().
    void showView(QString name, QMap<QString, QVariant> params);

public slots:
    void showWidget(QString name);
    void switchUserView(QString name, QMap<QString, QVariant> params);
    void setInfoPanel(QUrl url);

private:
    CDeclarativeView* createView();
    void showPage(QWidget* page, const QMap<QString, QVariant>& params, const QUrl& pageSource,
                  const QString& infoPanelSource);

    Ui::uiContainerViewClass* m_ui;
    QMap<QString, QWidget*> m_pages;
    QString m_currentView;
    QStackedWidget* m_stack;
    CDeclarativeView* m_pageView;
    CDeclarativeView* m_infoPanel;
    PageSwitchQueue m_switches;
};

#endif

/*
 * Builds the settings dialog's layout in code inside the form's grid: an icon list beside a page
 * stack, with Close below. addPage appends to the stack and to the list together, so a list row
 * number is always the stack index of its page. changePage relies on that pairing to switch pages
 * as the current item changes.
 */
#include "settingsdialog.h"

#include "ui_settingsdialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SettingsDialogClass)
{
    ui->setupUi(this);

    contentsWidget = new QListWidget;
    contentsWidget->setObjectName(QStringLiteral("contentsWidget"));
    contentsWidget->setViewMode(QListView::IconMode);
    contentsWidget->setIconSize(QSize(50, 50));
    contentsWidget->setMovement(QListView::Static);
    contentsWidget->setMaximumWidth(90);
    contentsWidget->setFlow(QListView::TopToBottom);
    contentsWidget->setFont(QFont(QStringLiteral("Sans Serif"), 7));

    pagesWidget = new QStackedWidget;
    pagesWidget->setObjectName(QStringLiteral("pagesWidget"));

    auto* closeButton = new QPushButton(tr("Close"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->addWidget(contentsWidget);
    // Stretch 1 gives the stack all spare width while the list stays a narrow column.
    horizontalLayout->addWidget(pagesWidget, 1);

    auto* buttonsLayout = new QHBoxLayout;
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(closeButton);

    auto* mainLayout = new QVBoxLayout;
    mainLayout->addLayout(horizontalLayout);
    mainLayout->addLayout(buttonsLayout);
    ui->gridLayout->addLayout(mainLayout, 0, 0);

    connect(contentsWidget, &QListWidget::currentItemChanged, this, &SettingsDialog::changePage);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::addPage(QWidget* page, QIcon icon, QString text)
{
    pagesWidget->addWidget(page);
    // Giving the list as parent appends the item as the last row, matching the page just appended
    // to the stack.
    auto* item = new QListWidgetItem(contentsWidget);
    item->setIcon(icon);
    item->setText(text);
    item->setTextAlignment(Qt::AlignHCenter);
    item->setSizeHint(QSize(80, 80));
    // Leaves out the default checkable and drag flags: items can only be selected.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void SettingsDialog::changePage(QListWidgetItem* current, QListWidgetItem* previous)
{
    // When the current item is cleared, current is null and the page of the item just left stays
    // shown; with both null nothing changes.
    QListWidgetItem* shown = current ? current : previous;
    if (!shown)
        return;
    pagesWidget->setCurrentIndex(contentsWidget->row(shown));
}

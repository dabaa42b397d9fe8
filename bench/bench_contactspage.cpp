// The contacts page with 5,000 contacts in a QQuickWidget on the software
// scene graph, beside a bare ListView of plain text rows over the same
// contacts in the same run (each page with a model of its own): the first
// frame after the contacts are loaded, a frame while scrolling one page, the
// frame after one contact's status changed, and one search keystroke with
// its frame; in milliseconds, with the ratio.
// A frame is drawn on demand (grabFramebuffer), so each figure is the work
// up to a finished picture of the page.
//
// Usage: bench_contactspage [contacts, default 5000] [rounds, default 10]

#include "cdeclarativeview.h"
#include "commonresources.h"
#include "cmodelenvironment.h"
#include "cuserslist.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "qmlmodules.h"
#include "vdatastructure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

const char BarePage[] = "import QtQuick 2.15\n"
                        "ListView { objectName: \"contactList\"; clip: true; model: contactsModel\n"
                        "  delegate: Text { width: ListView.view.width; height: 40; text: fullName } }\n";

QSharedPointer<OmbrixAccount> makeAccount(int count)
{
    const QStringList first{QStringLiteral("Anna"), QStringLiteral("Bartek"), QStringLiteral("Łucja"),
                            QStringLiteral("Zoë"), QStringLiteral("O'Neil"), QStringLiteral("Émile")};
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    for (int i = 0; i < count; ++i) {
        VDataStructure node;
        const QString user = QStringLiteral("user%1").arg(i);
        node.sv(QStringLiteral("section"), user);
        node.sv(QStringLiteral("username"), user);
        node.sv(QStringLiteral("fullName"), first.at(i % first.size()) + QStringLiteral(" Contact %1").arg(i));
        node.sv(QStringLiteral("status"), QString::number((i * 31) % 4));
        account->getContacts()->AddStructure(node);
    }
    return account;
}

QQuickItem* findNamed(QQuickItem* from, const QLatin1String& name)
{
    if (!from || from->objectName() == name)
        return from;
    const QList<QQuickItem*> children = from->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// One page in its view, measured.
class Page
{
public:
    // Each page has a model of its own, so neither draws the other's changes.
    Page(const QUrl& source, const QSharedPointer<OmbrixAccount>& account)
        : m_model(CModelEnvironment([account] { return account; }, [] { return nullptr; }, nullptr, nullptr))
        , m_view(MainClass::instance()->viewEnvironment())
    {
        m_view.setResizeMode(QQuickWidget::SizeRootObjectToView);
        m_view.setContextProperties();
        m_view.rootContext()->setContextProperty(QStringLiteral("contactsModel"), &m_model);
        m_view.resize(250, 600);
        m_view.show();
        m_exposed = QTest::qWaitForWindowExposed(&m_view);
        m_view.loadSource(source);
        m_list = findNamed(m_view.rootObject(), QLatin1String("contactList"));
    }

    bool isReady() const { return m_exposed && m_list != nullptr; }

    double frame()
    {
        QElapsedTimer timer;
        timer.start();
        m_view.grabFramebuffer();
        return timer.nsecsElapsed() / 1e6;
    }

    double firstFrameAfterLoad()
    {
        m_model.clear();
        m_view.grabFramebuffer();
        QElapsedTimer timer;
        timer.start();
        m_model.loadContacts();
        QCoreApplication::sendPostedEvents();
        m_view.grabFramebuffer();
        return timer.nsecsElapsed() / 1e6;
    }

    // Mean frame over one page, in steps of one row.
    double scrollOnePage()
    {
        const qreal page = m_list->height();
        const int steps = int(page / 40);
        m_list->setProperty("contentY", 0.0);
        m_view.grabFramebuffer();
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= steps; ++i) {
            m_list->setProperty("contentY", i * page / steps);
            m_view.grabFramebuffer();
        }
        return timer.nsecsElapsed() / 1e6 / steps;
    }

    double statusChange(const QSharedPointer<OmbrixAccount>& account, int round)
    {
        const QString user = QStringLiteral("user%1").arg((round * 997) % m_model.rowCount());
        QElapsedTimer timer;
        timer.start();
        account->getContacts()->setSetting(user + QStringLiteral("/status"), QByteArray::number(round % 4));
        m_model.slotContactChanged(user);
        m_view.grabFramebuffer();
        return timer.nsecsElapsed() / 1e6;
    }

    // The search field's keystroke where the page has one; the bare list's
    // owner would filter the same way.
    double keystroke(QObject* search, const QString& text)
    {
        QElapsedTimer timer;
        timer.start();
        if (search) {
            QTest::keyClick(&m_view, text.at(0).toLatin1());
        } else {
            m_model.filterUsers(text);
        }
        m_view.grabFramebuffer();
        const double ms = timer.nsecsElapsed() / 1e6;
        m_filteredRows = m_model.rowCount();
        if (search)
            search->setProperty("text", QString());
        m_model.filterUsers(QString());
        return ms;
    }

    QQuickItem* searchInput() const { return findNamed(m_view.rootObject(), QLatin1String("searchInput")); }

    CDeclarativeView& view() { return m_view; }
    int filteredRows() const { return m_filteredRows; }

private:
    CUsersList m_model;
    CDeclarativeView m_view;
    QQuickItem* m_list = nullptr;
    bool m_exposed = false;
    int m_filteredRows = 0;
};

double mean(int rounds, const std::function<double(int)>& op)
{
    op(0);
    double total = 0;
    for (int i = 1; i <= rounds; ++i)
        total += op(i);
    return total / rounds;
}

void report(const char* what, double page, double bare)
{
    std::printf("%-36s %10.2f ms %10.2f ms %8.2f\n", what, page, bare, bare > 0 ? page / bare : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (count <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_contactspage [contacts] [rounds]\n");
        return 2;
    }
    ensureCommonResources();
    registerQmlModules();

    QTemporaryDir dir;
    QFile bareFile(dir.filePath(QStringLiteral("BareList.qml")));
    if (!bareFile.open(QIODevice::WriteOnly) || bareFile.write(BarePage) != qint64(sizeof(BarePage) - 1))
        return 1;
    bareFile.close();

    MainClass* hub = MainClass::instance();
    const QSharedPointer<OmbrixAccount> account = makeAccount(count);
    hub->setAccount(account);

    Page contacts(QUrl(QStringLiteral("qrc:/ccqml/Resources/Contacts.qml")), account);
    Page bare(QUrl::fromLocalFile(bareFile.fileName()), account);
    if (!contacts.isReady() || !bare.isReady()) {
        std::fprintf(stderr, "a page did not load\n");
        return 1;
    }

    std::printf("contacts: %d, rounds: %d, software scene graph, 250 x 600\n", count, rounds);
    std::printf("%-36s %13s %13s %8s\n", "operation", "Contacts.qml", "bare list", "ratio");
    report("first frame after loadContacts", mean(rounds, [&](int) { return contacts.firstFrameAfterLoad(); }),
           mean(rounds, [&](int) { return bare.firstFrameAfterLoad(); }));
    report("frame while scrolling one page", mean(rounds, [&](int) { return contacts.scrollOnePage(); }),
           mean(rounds, [&](int) { return bare.scrollOnePage(); }));
    report("status change to repainted frame",
           mean(rounds, [&](int i) { return contacts.statusChange(account, i); }),
           mean(rounds, [&](int i) { return bare.statusChange(account, i); }));

    QQuickItem* search = contacts.searchInput();
    if (!search) {
        std::fprintf(stderr, "the contacts page has no search field\n");
        return 1;
    }
    // Into the field as a user gets there, in the window in front.
    contacts.view().activateWindow();
    if (!QTest::qWaitForWindowActive(&contacts.view())) {
        std::fprintf(stderr, "the contacts page did not come to the front\n");
        return 1;
    }
    const QPointF centre = search->mapToScene(QPointF(search->width() / 2, search->height() / 2));
    QTest::mouseClick(&contacts.view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // Each digit keeps about a third of the contacts.
    const QString keys = QStringLiteral("1234567890");
    report("one search keystroke with its frame",
           mean(rounds, [&](int i) { return contacts.keystroke(search, keys.at(i % keys.size())); }),
           mean(rounds, [&](int i) { return bare.keystroke(nullptr, keys.at(i % keys.size())); }));
    if (contacts.filteredRows() == count || contacts.filteredRows() != bare.filteredRows()) {
        std::fprintf(stderr, "the keystroke did not search: %d rows, %d in the bare list\n", contacts.filteredRows(),
                     bare.filteredRows());
        return 1;
    }
    return 0;
}

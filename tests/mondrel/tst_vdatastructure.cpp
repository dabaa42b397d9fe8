/*
 * Exercises VDataStructure, a tree handled through VDataStructurePtr whose nodes each hold a
 * key/value record (MtkConfig) and an ordered list of children. Helpers in the anonymous namespace
 * build fixtures. These are contact nodes named by a "section" key with a "vcard" child, trees
 * built from slash-separated setting paths, and hand-assembled binary and text inputs for the two
 * serialized forms. The tests cover look-up by value and by position, path-based settings, deep
 * copies on add, deletion by identity, and binary and text round trips. They also check that
 * malformed, truncated and random input is rejected, and that the tree holds up under concurrent
 * readers and writers. The shared rows from addTreeRows feed both round-trip tests.
 */
#include "vdatastructure.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The key that names a node; setting paths are matched component by component against it.
const QString Section = QStringLiteral("section");

// Returns at least size bytes: a fixed 10-byte prefix, then bytes from a generator seeded with
// seed, so equal seeds give equal content. A size of 10 or less still returns the whole 10-byte
// prefix; pngLike(64, 8) gives exactly 64 bytes.
QByteArray pngLike(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    // The explicit length keeps the two trailing NULs that a C-string constructor would cut off.
    QByteArray out("\x89PNG\r\n\x1a\n\0\0", 10);
    while (out.size() < size)
        out += char(gen.bounded(256));
    return out;
}

// A contact as callers build it: a node named by "section" with a "vcard" child.
VDataStructurePtr contactNode(const QString& name, const QString& fullName, const QString& status)
{
    const VDataStructurePtr contact = VDataStructure::create();
    contact->sv(Section, name);
    contact->sv(QStringLiteral("username"), name);
    contact->sv(QStringLiteral("fullName"), fullName);
    contact->sv(QStringLiteral("status"), status);
    const VDataStructurePtr vcard = VDataStructure::create();
    vcard->sv(Section, QStringLiteral("vcard"));
    vcard->sv(QStringLiteral("fullName"), fullName);
    // Seeding from the name's hash gives each contact a different avatar.
    vcard->SetValue(QStringLiteral("avatar"), pngLike(300, qHash(name)));
    // AddStructure stores a copy, so the vcard is complete before it is added; later edits to
    // vcard would not reach the contact.
    contact->AddStructure(vcard);
    return contact;
}

// Top nodes alice, bob, Jürgen, carol; alice also has activities.
VDataStructurePtr contactTree()
{
    const VDataStructurePtr tree = VDataStructure::create();
    tree->AddStructure(contactNode(QStringLiteral("alice"), QStringLiteral("Alice Liddell"), QStringLiteral("1")));
    tree->AddStructure(contactNode(QStringLiteral("bob"), QStringLiteral("Bob \"B\" O'Neil"), QStringLiteral("2")));
    tree->AddStructure(contactNode(QStringLiteral("J\u00fcrgen"), QStringLiteral("J\u00fcrgen M\u00fcller"),
                                   QStringLiteral("0")));
    tree->AddStructure(contactNode(QStringLiteral("carol"), QStringLiteral("\u6771\u4eac"), QStringLiteral("3")));
    // These paths give alice a second child, "activities", beside her vcard, which is why deleting
    // "alice" expects two children.
    tree->setSetting(QStringLiteral("alice/activities/chess"), "1");
    tree->setSetting(QStringLiteral("alice/activities/draw"), "0");
    return tree;
}

// One setting as a slash path and its raw value.
struct Setting
{
    QString path;
    QByteArray value;
};

// Settings as callers store them, including "userStatus" as both key and node.
QList<Setting> settings()
{
    return {
        {QStringLiteral("alice/activities/chess"), "1"},
        {QStringLiteral("alice/activities/draw"), "0"},
        {QStringLiteral("settings/common/userStatus"), "2"},
        {QStringLiteral("settings/common/userStatus/windowsstate"), QByteArray("\x01\0\xff\0", 4)},
        {QStringLiteral("servers/tcpport"), "1500"},
        {QStringLiteral("externalIp"), "192.0.2.7"},
        {QStringLiteral("activityhandlers/chess"), pngLike(2048, 7)},
        {QStringLiteral("accepted/bob"), "1"},
        {QStringLiteral("avatar"), pngLike(64, 8)},
    };
}

// Applies the settings in list order; settingPaths also applies them in reverse.
VDataStructurePtr settingsTree()
{
    const VDataStructurePtr tree = VDataStructure::create();
    for (const Setting& s : settings())
        tree->setSetting(s.path, s.value);
    return tree;
}

// The text form, which textRoundTrip requires to be printable ASCII.
QString ascii(const VDataStructurePtr& tree)
{
    return tree->SerializeStructure();
}

// Big-endian 32-bit encoding: be32(0x01020304) gives the bytes 01 02 03 04.
QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
    return out;
}

// The binary layout written by hand: 'VDS1', then per node (pre-order) the
// key count, QDataStream (Qt_4_6) QString keys and QByteArray values, and the
// child count.
QByteArray entry(const QString& key, const QByteArray& value)
{
    // A QDataStream QString is a byte length (two per UTF-16 unit) followed by big-endian UTF-16
    // units, so the key "k" becomes be32(2) then 00 6B. The value follows as a byte length and its
    // raw bytes.
    QByteArray out = be32(quint32(key.size() * 2));
    for (const QChar c : key) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xff);
    }
    return out + be32(quint32(value.size())) + value;
}

const QByteArray Magic("VDS1");

// A chain of nodes, each with one child, depth levels below the root.
QByteArray chainBinary(int depth)
{
    QByteArray out = Magic;
    for (int i = 0; i < depth; ++i)
        out += be32(0) + be32(1);
    return out + be32(0) + be32(0);
}

// Text form of the same chain: a header, one "N d" line per node giving its depth, then "end".
// chainText(1) is "vds1\nN 0\nN 1\nend\n".
QString chainText(int depth)
{
    QString out = QStringLiteral("vds1\n");
    for (int i = 0; i <= depth; ++i)
        out += QStringLiteral("N %1\n").arg(i);
    return out + QStringLiteral("end\n");
}

// Adds the "tree" column and the rows shared by the binary and text round-trip tests.
void addTreeRows()
{
    QTest::addColumn<VDataStructurePtr>("tree");

    QTest::newRow("empty tree") << VDataStructure::create();
    QTest::newRow("contact tree") << contactTree();
    QTest::newRow("settings tree") << settingsTree();

    const VDataStructurePtr odd = VDataStructure::create();
    // A character outside the BMP, stored as a surrogate pair, next to CJK text.
    odd->sv(Section, QStringLiteral("\U0001F600 \u6771\u4eac"));
    // Embedded NULs, a null array and an empty non-null array as values.
    odd->SetValue(QStringLiteral("nul"), QByteArray("\0\0x\0", 4));
    odd->SetValue(QStringLiteral("null"), QByteArray());
    odd->SetValue(QStringLiteral("empty"), QByteArray(""));
    // A key with an embedded NUL and an empty key.
    odd->sv(QStringLiteral("k") + QChar(0) + QStringLiteral("ey"), QStringLiteral("NUL in key"));
    odd->sv(QString(), QStringLiteral("empty key"));
    odd->AddStructure(VDataStructure::create()); // a node without any record
    QTest::newRow("odd keys and values") << odd;

    // UTF-8 has no form for a lone surrogate: these keys must stay apart.
    const VDataStructurePtr surrogates = VDataStructure::create();
    surrogates->sv(QStringLiteral("?"), QStringLiteral("question mark"));
    surrogates->sv(QString(QChar(0xD800)), QStringLiteral("lone high"));
    const VDataStructurePtr child = VDataStructure::create();
    child->sv(QStringLiteral("x") + QChar(0xDC00), QStringLiteral("lone low"));
    child->sv(QStringLiteral("x?"), QStringLiteral("question mark"));
    surrogates->AddStructure(child);
    QTest::newRow("lone surrogates in keys") << surrogates;

    // MaxDepth components plus the leaf key put the deepest node exactly MaxDepth levels below the
    // root; settingDeeperThanLoadableIsRefused uses one more.
    QStringList components;
    for (int i = 0; i < VDataStructure::MaxDepth; ++i)
        components << QStringLiteral("c%1").arg(i);
    const VDataStructurePtr deepest = VDataStructure::create();
    deepest->setSetting(components.join(QLatin1Char('/')) + QStringLiteral("/leaf"), "bottom");
    QTest::newRow("as deep as allowed") << deepest;

    const VDataStructurePtr wide = VDataStructure::create();
    // 2000 top-level children, each made by its path and holding one key "v".
    for (int i = 0; i < 2000; ++i)
        wide->setSetting(QStringLiteral("n%1/v").arg(i), QByteArray::number(i));
    QTest::newRow("2000 children") << wide;

    const VDataStructurePtr big = contactTree();
    // Replaces alice's 300-byte avatar with 1 MiB of data.
    big->setSetting(QStringLiteral("alice/vcard/avatar"), pngLike(1024 * 1024, 9));
    QTest::newRow("1 MiB value") << big;
}

} // namespace

// Slots are grouped as look-ups, setting paths, adding and deleting, serialization and parsing,
// and concurrency.
class TestVDataStructure : public QObject
{
    Q_OBJECT

private slots:
    void findTopNodeBySection_data();
    void findTopNodeBySection();
    void searchAfterStart();
    void childrenByPosition();
    void lookUpByNameFollowsEveryChange_data();
    void lookUpByNameFollowsEveryChange();
    void revisionFollowsEveryWrite_data();
    void revisionFollowsEveryWrite();

    void settingPaths_data();
    void settingPaths();
    void missingSettings_data();
    void missingSettings();
    void settingStructureIsLive();
    void settingDeeperThanLoadableIsRefused();

    void addStructureAddsDeepCopy();
    void addStructureOfOwnTree();
    void deleteStructureAnywhere_data();
    void deleteStructureAnywhere();
    void deleteStructureOfNothing();

    void binaryRoundTrip_data();
    void binaryRoundTrip();
    void textRoundTrip_data();
    void textRoundTrip();
    void hostileBinary_data();
    void hostileBinary();
    void hostileText_data();
    void hostileText();
    void truncatedInputRejected();
    void randomInputNeverCrashes();

    void concurrentReadersAndWriters();
};

void TestVDataStructure::findTopNodeBySection_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<QString>("expectedPath"); // empty: null

    // Matching is exact on the full value: the rows below check case, prefixes, absent names and
    // the empty string.
    QTest::newRow("first contact") << Section << "alice" << false << "alice";
    QTest::newRow("middle contact") << Section << "bob" << false << "bob";
    QTest::newRow("last contact") << Section << "carol" << false << "carol";
    QTest::newRow("non-ASCII name") << Section << QStringLiteral("J\u00fcrgen") << false
                                    << QStringLiteral("J\u00fcrgen");
    QTest::newRow("name in other case") << Section << "Bob" << false << "";
    QTest::newRow("name prefix") << Section << "bo" << false << "";
    QTest::newRow("unknown name") << Section << "dave" << false << "";
    QTest::newRow("empty name") << Section << "" << false << "";
    // Any key can be searched, not only "section"; only bob has status "2".
    QTest::newRow("other key") << "status" << "2" << false << "bob";
    QTest::newRow("key nobody has, empty value") << "nokey" << "" << false << "";
    // A shallow search looks at top-level nodes only, so the contacts' vcard children are not
    // found.
    QTest::newRow("child section, shallow") << Section << "vcard" << false << "";
    QTest::newRow("child section, deep") << Section << "vcard" << true << "alice/vcard";
    // A deep search reaches grandchildren of the root, here alice's activities node.
    QTest::newRow("grandchild key, deep") << "chess" << "1" << true << "alice/activities";
    QTest::newRow("top node, deep") << Section << "bob" << true << "bob";
}

void TestVDataStructure::findTopNodeBySection()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, deep);
    QFETCH(QString, expectedPath);

    const VDataStructurePtr tree = contactTree();
    // A null start pointer means the search begins at the first node.
    const VDataStructurePtr found = tree->GetStructureByValue(key, value, deep, VDataStructurePtr());
    if (expectedPath.isEmpty()) {
        QVERIFY(found.isNull());
        return;
    }
    // The expected node is fetched by path, so the comparison also shows that path and value
    // look-ups return the same object.
    const VDataStructurePtr expected = tree->getSettingStructure(expectedPath);
    QVERIFY(!expected.isNull());
    // The live node, not a copy.
    QCOMPARE(found.data(), expected.data());
}

void TestVDataStructure::searchAfterStart()
{
    const VDataStructurePtr tree = contactTree();

    // Walking every vcard, deep, by passing the last one found.
    QStringList owners;
    VDataStructurePtr at;
    // Passing the previous result as the start returns the next match after it, and null ends the
    // loop.
    while (!(at = tree->GetStructureByValue(Section, QStringLiteral("vcard"), true, at)).isNull()) {
        owners << at->gv(QStringLiteral("fullName"));
        // Bounds the loop in case a start is ignored and the same node keeps coming back.
        QVERIFY(owners.size() <= 4);
    }
    // Matches come in tree order: alice, bob, Jürgen, carol.
    QCOMPARE(owners, (QStringList{"Alice Liddell", "Bob \"B\" O'Neil", QStringLiteral("J\u00fcrgen M\u00fcller"),
                                  QStringLiteral("\u6771\u4eac")}));

    // Shallow, among top nodes sharing a value.
    for (const int pos : {0, 2, 3})
        tree->GetStructureByPos(pos)->sv(QStringLiteral("group"), QStringLiteral("friends"));
    // Raw pointers are compared so that identity is tested, not equal content.
    QList<VDataStructure*> found;
    at.clear();
    while (!(at = tree->GetStructureByValue(QStringLiteral("group"), QStringLiteral("friends"), false, at)).isNull()) {
        found << at.data();
        QVERIFY(found.size() <= 3);
    }
    QCOMPARE(found, (QList<VDataStructure*>{tree->GetStructureByPos(0).data(), tree->GetStructureByPos(2).data(),
                                            tree->GetStructureByPos(3).data()}));

    // A start that is not in the tree finds nothing rather than everything.
    const VDataStructurePtr foreign = contactNode(QStringLiteral("alice"), QString(), QString());
    QVERIFY(tree->GetStructureByValue(Section, QStringLiteral("bob"), false, foreign).isNull());
    // Nothing after the last node.
    QVERIFY(tree->GetStructureByValue(Section, QStringLiteral("carol"), false, tree->GetStructureByPos(3)).isNull());
}

void TestVDataStructure::childrenByPosition()
{
    const VDataStructurePtr empty = VDataStructure::create();
    QCOMPARE(empty->count(), 0);
    QVERIFY(empty->GetStructureByPos(0).isNull());

    const VDataStructurePtr tree = contactTree();
    const QStringList names{"alice", "bob", QStringLiteral("J\u00fcrgen"), "carol"};
    QCOMPARE(tree->count(), names.size());
    for (int i = 0; i < tree->count(); ++i)
        QCOMPARE(tree->GetStructureByPos(i)->gv(Section), names.at(i));
    // Negative, one-past-the-end and extreme positions all return null.
    for (const int outside : {-1, 4, INT_MAX, INT_MIN})
        QVERIFY(tree->GetStructureByPos(outside).isNull());

    // Removal closes the gap.
    QVERIFY(tree->DeleteStructure(tree->GetStructureByPos(1)));
    QCOMPARE(tree->count(), 3);
    QCOMPARE(tree->GetStructureByPos(1)->gv(Section), names.at(2));
    QVERIFY(tree->GetStructureByPos(3).isNull());
}

void TestVDataStructure::lookUpByNameFollowsEveryChange_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("nothing") << "";
    QTest::newRow("a child renamed with sv") << "sv";
    QTest::newRow("a child renamed with SetValue") << "SetValue";
    QTest::newRow("a child renamed by a path") << "setSetting";
    QTest::newRow("a child's name removed") << "RemoveKey";
    QTest::newRow("a child's record replaced") << "setRecord";
    QTest::newRow("the first of two namesakes renamed") << "renameFirstNamesake";
    QTest::newRow("the first of two namesakes deleted") << "deleteFirstNamesake";
    QTest::newRow("a third namesake added") << "addNamesake";
    QTest::newRow("a child made by a path") << "createByPath";
    QTest::newRow("all children cleared") << "clear";
}

// Many children are found by name through an index: after any change it
// answers exactly what a walk over the children answers.
void TestVDataStructure::lookUpByNameFollowsEveryChange()
{
    QFETCH(QString, change);

    const VDataStructurePtr tree = VDataStructure::create();
    for (int i = 0; i < 40; ++i) {
        // Positions 5 and 30 are both named "twin", so no node named "n5" or "n30" exists and
        // "twin" must resolve to position 5.
        const QString name = i == 5 || i == 30 ? QStringLiteral("twin") : QStringLiteral("n%1").arg(i);
        tree->AddStructure(contactNode(name, QStringLiteral("N%1").arg(i), QStringLiteral("1")));
        // The tag is set on the tree's own child, fetched by position, because AddStructure stored
        // a copy of the contact.
        tree->GetStructureByPos(i)->sv(QStringLiteral("tag"), QString::number(i));
    }
    // Looked up once before the change, so that whatever answers is built.
    QVERIFY(tree->GetStructureByValue(Section, QStringLiteral("n7")));
    // Handles to live children, taken before the change so the change can act through them.
    const VDataStructurePtr n3 = tree->GetStructureByPos(3);
    const VDataStructurePtr firstTwin = tree->GetStructureByPos(5);
    if (change == "sv") {
        n3->sv(Section, QStringLiteral("renamed"));
    } else if (change == "SetValue") {
        n3->SetValue(Section, QByteArray("renamed"));
    } else if (change == "setSetting") {
        tree->setSetting(QStringLiteral("n3/section"), "renamed");
    } else if (change == "RemoveKey") {
        n3->RemoveKey(Section);
    } else if (change == "setRecord") {
        // The record is copied into a local, edited, and only takes effect through setRecord.
        MtkConfig record = n3->record();
        record.sv(Section, QStringLiteral("renamed"));
        n3->setRecord(record);
    } else if (change == "renameFirstNamesake") {
        firstTwin->sv(Section, QStringLiteral("renamed"));
    } else if (change == "deleteFirstNamesake") {
        QVERIFY(tree->DeleteStructure(firstTwin));
    } else if (change == "addNamesake") {
        tree->AddStructure(contactNode(QStringLiteral("twin"), QStringLiteral("Third"), QStringLiteral("0")));
    } else if (change == "createByPath") {
        tree->setSetting(QStringLiteral("fresh/tag"), "new");
    } else if (change == "clear") {
        tree->clearStructures();
    }

    // The empty name is included: a node whose section key was removed must not match it, because
    // the walk below requires the key to exist.
    QStringList names{QStringLiteral("renamed"), QStringLiteral("fresh"), QStringLiteral("twin"), QString()};
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("n%1").arg(i);
    for (const QString& name : qAsConst(names)) {
        VDataStructurePtr walked;
        // The reference answer is the first child, in position order, that has a section key equal
        // to the name.
        for (int i = 0; i < tree->count() && !walked; ++i) {
            const VDataStructurePtr child = tree->GetStructureByPos(i);
            if (child->CheckKeyExist(Section) && child->gv(Section) == name)
                walked = child;
        }
        // Both the value look-up and the path "name/tag" must agree with the walk; a missing node
        // gives null and an empty QByteArray.
        QCOMPARE(tree->GetStructureByValue(Section, name, false, VDataStructurePtr()).data(), walked.data());
        QCOMPARE(tree->getSetting(name + QStringLiteral("/tag")), walked ? walked->GetValue(QStringLiteral("tag")) : QByteArray());
    }
}

void TestVDataStructure::revisionFollowsEveryWrite_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("changes");

    QTest::newRow("sv") << "sv" << true;
    QTest::newRow("SetValue") << "SetValue" << true;
    QTest::newRow("RemoveKey") << "RemoveKey" << true;
    QTest::newRow("setRecord") << "setRecord" << true;
    QTest::newRow("a path ending in the node") << "setSetting" << true;
    QTest::newRow("a value of a child") << "child" << false;
    QTest::newRow("reads") << "read" << false;
}

// What a cache of a node's record relies on to know it is current.
void TestVDataStructure::revisionFollowsEveryWrite()
{
    QFETCH(QString, write);
    QFETCH(bool, changes);

    const VDataStructurePtr tree = contactTree();
    // The two-argument call relies on the defaults for the deep flag and the start node.
    const VDataStructurePtr bob = tree->GetStructureByValue(Section, QStringLiteral("bob"));
    // The revision of bob's own record; it is compared again after the single write below.
    const quint64 before = bob->revision();
    if (write == "sv")
        bob->sv(QStringLiteral("status"), QStringLiteral("3"));
    else if (write == "SetValue")
        bob->SetValue(QStringLiteral("status"), 3);
    else if (write == "RemoveKey")
        bob->RemoveKey(QStringLiteral("status"));
    else if (write == "setRecord")
        bob->setRecord(MtkConfig());
    else if (write == "setSetting")
        tree->setSetting(QStringLiteral("bob/status"), "3");
    else if (write == "child")
        tree->setSetting(QStringLiteral("bob/activities/chess"), "1");
    else
        QCOMPARE(tree->getSetting(QStringLiteral("bob/status")), bob->record().GetValue(QStringLiteral("status")));
    // Only whether the revision moved is checked, not by how much.
    QCOMPARE(bob->revision() != before, changes);
}

void TestVDataStructure::settingPaths_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("flag");
    // Four rows: both orders of applying the settings, each with the third setSetting argument
    // true and false.
    for (const bool reversed : {false, true}) {
        for (const bool flag : {true, false})
            QTest::addRow("%s, flag %s", reversed ? "node before key" : "key before node", flag ? "true" : "false")
                << reversed << flag;
    }
}

void TestVDataStructure::settingPaths()
{
    QFETCH(bool, reversed);
    QFETCH(bool, flag);

    QList<Setting> all = settings();
    // Reversed, the "userStatus/windowsstate" path creates the userStatus node before the
    // userStatus key is written.
    if (reversed)
        std::reverse(all.begin(), all.end());
    const VDataStructurePtr tree = VDataStructure::create();
    for (const Setting& s : qAsConst(all))
        tree->setSetting(s.path, s.value, flag);
    for (const Setting& s : qAsConst(all))
        QCOMPARE(tree->getSetting(s.path), s.value);

    // One node per distinct component, named by "section".
    QCOMPARE(tree->count(), 5); // alice, settings, servers, activityhandlers, accepted
    const VDataStructurePtr common = tree->getSettingStructure(QStringLiteral("settings/common"));
    QVERIFY(!common.isNull());
    // Each node created from a path component carries that component as its section.
    QCOMPARE(common->gv(Section), QStringLiteral("common"));
    // "common" has a single child, userStatus, even though userStatus is also one of its keys.
    QCOMPARE(common->count(), 1);
    QCOMPARE(common->GetValue(QStringLiteral("userStatus")), QByteArray("2"));
    const VDataStructurePtr userStatus = tree->getSettingStructure(QStringLiteral("settings/common/userStatus"));
    QVERIFY(!userStatus.isNull());
    QCOMPARE(userStatus->GetValue(QStringLiteral("windowsstate")), QByteArray("\x01\0\xff\0", 4));
    // The one-component path landed on the root's own record.
    QCOMPARE(tree->GetValue(QStringLiteral("externalIp")), QByteArray("192.0.2.7"));

    // Setting again replaces in place.
    tree->setSetting(QStringLiteral("settings/common/userStatus"), "3", !flag);
    // Setting a null value keeps the key present with an empty value instead of removing it, as
    // the next checks show.
    tree->setSetting(QStringLiteral("settings/common/userStatus/windowsstate"), QByteArray(), flag);
    tree->setSetting(QStringLiteral("servers/tcpport"), "2100", flag);
    QCOMPARE(tree->getSetting(QStringLiteral("settings/common/userStatus")), QByteArray("3"));
    QVERIFY(userStatus->CheckKeyExist(QStringLiteral("windowsstate")));
    QCOMPARE(tree->getSetting(QStringLiteral("settings/common/userStatus/windowsstate")), QByteArray());
    QCOMPARE(tree->getSetting(QStringLiteral("servers/tcpport")), QByteArray("2100"));
    // Overwriting existing paths creates no new nodes.
    QCOMPARE(tree->count(), 5);
    QCOMPARE(common->count(), 1);
    // servers holds exactly its section and tcpport, so rewriting tcpport did not add a second
    // entry.
    QCOMPARE(tree->getSettingStructure(QStringLiteral("servers"))->size(), 2); // section, tcpport
}

void TestVDataStructure::missingSettings_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing key") << "settings/common/nope";
    QTest::newRow("missing nodes") << "nope/deeper/key";
    // A path that names a node rather than a key reads as empty.
    QTest::newRow("node name, not a key") << "settings";
    QTest::newRow("inner node, not a key") << "settings/common";
    QTest::newRow("missing one-component key") << "nope";
    QTest::newRow("empty path") << "";
    // A trailing slash ends the path with an empty key component, which does not exist.
    QTest::newRow("trailing slash") << "servers/";
    // Path components are matched case-sensitively.
    QTest::newRow("other case") << "Servers/tcpport";
}

void TestVDataStructure::missingSettings()
{
    QFETCH(QString, path);
    const VDataStructurePtr tree = settingsTree();
    // A binary snapshot taken before the reads, to prove that they create nothing.
    const QByteArray before = tree->SerializeStructureBinary();
    QCOMPARE(tree->getSetting(path), QByteArray());
    // Appending "/x" also asks for a node under the missing path, which must come back null.
    QVERIFY(tree->getSettingStructure(path + QStringLiteral("/x")).isNull());
    // Reading creates nothing.
    QCOMPARE(tree->SerializeStructureBinary(), before);
}

void TestVDataStructure::settingStructureIsLive()
{
    const VDataStructurePtr tree = contactTree();
    const VDataStructurePtr activities = tree->getSettingStructure(QStringLiteral("alice/activities"));
    QVERIFY(!activities.isNull());
    QCOMPARE(activities->gv(QStringLiteral("chess")), QStringLiteral("1"));

    // Switching an activity off on the node changes the tree.
    activities->sv(QStringLiteral("chess"), QStringLiteral("0"));
    QCOMPARE(tree->getSetting(QStringLiteral("alice/activities/chess")), QByteArray("0"));
    // The change shows up in the serialized text too, not just through the handle.
    const VDataStructurePtr reparsed = VDataStructure::DeserializeStructure(tree->SerializeStructure());
    QVERIFY(!reparsed.isNull());
    QCOMPARE(reparsed->getSetting(QStringLiteral("alice/activities/chess")), QByteArray("0"));

    // And the other way round.
    tree->setSetting(QStringLiteral("alice/activities/chess"), "1");
    QCOMPARE(activities->gv(QStringLiteral("chess")), QStringLiteral("1"));

    // Paths and look-ups hand out the same nodes.
    const VDataStructurePtr alice = tree->GetStructureByValue(Section, QStringLiteral("alice"), false, {});
    QCOMPARE(tree->getSettingStructure(QStringLiteral("alice")).data(), alice.data());
    QCOMPARE(alice->getSettingStructure(QStringLiteral("activities")).data(), activities.data());
    alice->sv(QStringLiteral("status"), QStringLiteral("3"));
    QCOMPARE(tree->getSetting(QStringLiteral("alice/status")), QByteArray("3"));
    // Paths are relative to the node they are used on, here alice rather than the root.
    QCOMPARE(alice->getSetting(QStringLiteral("vcard/fullName")), QByteArray("Alice Liddell"));
    alice->setSetting(QStringLiteral("vcard/city"), QStringLiteral("Oxford").toUtf8());
    QCOMPARE(tree->getSetting(QStringLiteral("alice/vcard/city")), QByteArray("Oxford"));

    QVERIFY(tree->getSettingStructure(QStringLiteral("alice/nope")).isNull());
    QVERIFY(tree->getSettingStructure(QStringLiteral("dave")).isNull());
}

void TestVDataStructure::addStructureAddsDeepCopy()
{
    const VDataStructurePtr tree = contactTree();
    const VDataStructurePtr node = contactNode(QStringLiteral("dave"), QStringLiteral("Dave"), QStringLiteral("1"));
    const QByteArray nodeBytes = node->SerializeStructureBinary();

    // The returned pointer is the tree's new child, a copy distinct from the node passed in.
    const VDataStructurePtr added = tree->AddStructure(node);
    QVERIFY(!added.isNull());
    QVERIFY(added.data() != node.data());
    QCOMPARE(tree->count(), 5);
    // The copy is appended after the four existing contacts.
    QCOMPARE(tree->GetStructureByPos(4).data(), added.data());
    QVERIFY(added->equals(*node));
    // The copy serializes to exactly the same bytes as the original did before the add.
    QCOMPARE(added->SerializeStructureBinary(), nodeBytes);

    // The caller's node, down to its children, is no longer tied to the tree.
    node->sv(QStringLiteral("fullName"), QStringLiteral("changed"));
    node->GetStructureByPos(0)->sv(QStringLiteral("fullName"), QStringLiteral("changed"));
    node->AddStructure(VDataStructure::create());
    QCOMPARE(tree->getSetting(QStringLiteral("dave/fullName")), QByteArray("Dave"));
    QCOMPARE(tree->getSetting(QStringLiteral("dave/vcard/fullName")), QByteArray("Dave"));
    // The child added to the caller's node is not in the tree's copy either.
    QCOMPARE(added->count(), 1);

    // The returned node is the tree's own.
    added->sv(QStringLiteral("status"), QStringLiteral("2"));
    QCOMPARE(tree->getSetting(QStringLiteral("dave/status")), QByteArray("2"));

    // A node taken from another tree stays independent of it.
    const VDataStructurePtr other = contactTree();
    // Copies bob from another tree; that tree then deletes its bob and gets a new bob node from
    // the path, and neither change reaches the copy.
    const VDataStructurePtr fromOther = tree->AddStructure(other->GetStructureByPos(1));
    QVERIFY(other->DeleteStructure(other->GetStructureByPos(1)));
    other->setSetting(QStringLiteral("bob/fullName"), "gone");
    QCOMPARE(fromOther->gv(QStringLiteral("username")), QStringLiteral("bob"));
    QCOMPARE(fromOther->count(), 1);
    // 4 contacts plus dave plus the copied bob give 6.
    QCOMPARE(tree->count(), 6);

    // Null adds nothing.
    QVERIFY(tree->AddStructure(VDataStructurePtr()).isNull());
    QCOMPARE(tree->count(), 6);
}

void TestVDataStructure::addStructureOfOwnTree()
{
    const VDataStructurePtr tree = contactTree();
    // Snapshot of the tree before it is added to itself.
    const VDataStructurePtr snapshot = tree->clone();

    // The tree into itself: one copy of what it held before.
    const VDataStructurePtr self = tree->AddStructure(tree);
    QCOMPARE(tree->count(), 5);
    QVERIFY(self->equals(*snapshot));

    // An ancestor into its own descendant: also finite.
    const VDataStructurePtr activities = tree->getSettingStructure(QStringLiteral("alice/activities"));
    const VDataStructurePtr beforeAdd = tree->clone();
    // Copies the whole tree, including alice and her activities, under activities; the copy
    // matches the tree as it was before this add.
    const VDataStructurePtr copy = activities->AddStructure(tree);
    QVERIFY(copy->equals(*beforeAdd));
    QCOMPARE(activities->count(), 1);

    // The result is finite and survives a binary round trip unchanged.
    const VDataStructurePtr reparsed = VDataStructure::DeserializeStructureBinary(tree->SerializeStructureBinary());
    QVERIFY(!reparsed.isNull());
    QVERIFY(reparsed->equals(*tree));
}

void TestVDataStructure::deleteStructureAnywhere_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("childrenOfRemoved");
    // childrenOfRemoved: alice has vcard and activities, bob and carol only a vcard, and vcard and
    // activities nodes have none.
    QTest::newRow("first top node") << "alice" << 2;
    QTest::newRow("middle top node") << "bob" << 1;
    QTest::newRow("last top node") << "carol" << 1;
    QTest::newRow("vcard of a contact") << "bob/vcard" << 0;
    QTest::newRow("node made by a path") << "alice/activities" << 0;
}

void TestVDataStructure::deleteStructureAnywhere()
{
    QFETCH(QString, path);
    QFETCH(int, childrenOfRemoved);

    const VDataStructurePtr tree = contactTree();
    const VDataStructurePtr node = tree->getSettingStructure(path);
    QVERIFY(!node.isNull());
    const QByteArray nodeBytes = node->SerializeStructureBinary();
    // The last path component, e.g. "vcard" for "bob/vcard", which is the removed node's section.
    const QString name = path.section(QLatin1Char('/'), -1);

    QVERIFY(tree->DeleteStructure(node));
    QVERIFY(tree->getSettingStructure(path).isNull());
    // After removal no node with that name remains anywhere, except "vcard", which the other
    // contacts still have.
    QVERIFY(tree->GetStructureByValue(Section, name, true, {}).isNull() || name == QLatin1String("vcard"));

    // The handle outlives its removal, whole and readable.
    QCOMPARE(node->gv(Section), name);
    QCOMPARE(node->count(), childrenOfRemoved);
    QCOMPARE(node->SerializeStructureBinary(), nodeBytes);

    // The rest of the tree is untouched.
    const VDataStructurePtr expected = contactTree();
    // Applying the same removal to a fresh tree gives the expected result, so any other change in
    // the tree would show as a difference.
    QVERIFY(expected->DeleteStructure(expected->getSettingStructure(path)));
    QVERIFY(tree->equals(*expected));

    // Changing the removed node no longer reaches the tree, and it cannot be removed twice.
    const QByteArray treeBytes = tree->SerializeStructureBinary();
    node->sv(QStringLiteral("extra"), QStringLiteral("x"));
    node->setSetting(QStringLiteral("more/x"), "y");
    // The detached node is no longer a descendant, so a second removal returns false.
    QVERIFY(!tree->DeleteStructure(node));
    QCOMPARE(tree->SerializeStructureBinary(), treeBytes);
}

void TestVDataStructure::deleteStructureOfNothing()
{
    const VDataStructurePtr tree = contactTree();
    const QByteArray before = tree->SerializeStructureBinary();

    // A null pointer removes nothing and returns false.
    QVERIFY(!tree->DeleteStructure(VDataStructurePtr()));
    // Copies and other trees' nodes are not this tree's nodes, however alike.
    QVERIFY(!tree->DeleteStructure(tree->GetStructureByPos(0)->clone()));
    const VDataStructurePtr other = contactTree();
    QVERIFY(!tree->DeleteStructure(other->GetStructureByPos(0)));
    // A tree cannot remove itself.
    QVERIFY(!tree->DeleteStructure(tree));
    QCOMPARE(other->count(), 4);
    QCOMPARE(tree->SerializeStructureBinary(), before);

    // A subtree's node may be removed through the subtree too.
    const VDataStructurePtr bob = tree->getSettingStructure(QStringLiteral("bob"));
    // Removing through bob removes bob's vcard from the whole tree.
    QVERIFY(bob->DeleteStructure(bob->GetStructureByPos(0)));
    QVERIFY(tree->getSettingStructure(QStringLiteral("bob/vcard")).isNull());
}

void TestVDataStructure::binaryRoundTrip_data()
{
    addTreeRows();
}

void TestVDataStructure::binaryRoundTrip()
{
    QFETCH(VDataStructurePtr, tree);
    const QByteArray bytes = tree->SerializeStructureBinary();
    // The binary form must parse back into a tree that equals the original.
    const VDataStructurePtr parsed = VDataStructure::DeserializeStructureBinary(bytes);
    QVERIFY(!parsed.isNull());
    QVERIFY(parsed->equals(*tree));
    // Re-serializing the parsed tree gives byte-identical output, and the text form matches as
    // well.
    QCOMPARE(parsed->SerializeStructureBinary(), bytes);
    QCOMPARE(parsed->SerializeStructure(), tree->SerializeStructure());

    // The result is a working tree, not a read-only image.
    parsed->setSetting(QStringLiteral("added/key"), "v");
    QCOMPARE(parsed->getSetting(QStringLiteral("added/key")), QByteArray("v"));
    // The parsed tree's look-up by value finds the node just added by path.
    QVERIFY(!parsed->GetStructureByValue(Section, QStringLiteral("added"), false, {}).isNull());
}

void TestVDataStructure::textRoundTrip_data()
{
    addTreeRows();
}

void TestVDataStructure::textRoundTrip()
{
    QFETCH(VDataStructurePtr, tree);
    const QString text = ascii(tree);
    // Sent as 8-bit text: printable ASCII and line breaks only.
    for (const QChar c : text)
        QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() < 0x7f),
                 qPrintable(QStringLiteral("character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    // Passing the text through Latin-1 bytes mimics 8-bit transport; since the text is pure ASCII
    // this loses nothing.
    const VDataStructurePtr parsed = VDataStructure::DeserializeStructure(QString::fromLatin1(text.toLatin1()));
    QVERIFY(!parsed.isNull());
    QVERIFY(parsed->equals(*tree));
    QCOMPARE(parsed->SerializeStructure(), text);
    parsed->setSetting(QStringLiteral("added/key"), "v");
    QCOMPARE(parsed->getSetting(QStringLiteral("added/key")), QByteArray("v"));
}

void TestVDataStructure::hostileBinary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray valid = contactTree()->SerializeStructureBinary();
    // The smallest node: zero keys and zero children, 8 bytes.
    const QByteArray leaf = be32(0) + be32(0);

    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("magic only") << Magic;
    QTest::newRow("wrong magic") << QByteArray("VDS2") + leaf;
    // The root's child count is missing.
    QTest::newRow("no child count") << Magic + be32(0);
    // A key count far beyond the data must be rejected, not trusted.
    QTest::newRow("key count 0xffffffff") << Magic + be32(0xffffffffu) + entry("k", "v") + be32(0);
    QTest::newRow("key count beyond the entries present") << Magic + be32(2) + entry("k", "v") + be32(0);

    // MaxKeys + 1 entries really are present, so the rejection comes from the key limit and not
    // from running out of data.
    QByteArray tooMany = Magic + be32(MtkConfig::MaxKeys + 1);
    for (int i = 0; i <= MtkConfig::MaxKeys; ++i)
        tooMany += entry(QStringLiteral("k%1").arg(i), "v");
    QTest::newRow("more keys than allowed, all present") << tooMany + be32(0);

    QTest::newRow("child count 0xffffffff") << Magic + be32(0) + be32(0xffffffffu) + leaf;
    // Three children announced, two present.
    QTest::newRow("child count beyond the children present") << Magic + be32(0) + be32(3) + leaf + leaf;
    // One level past the deepest tree the "as deep as allowed" row builds.
    QTest::newRow("nesting deeper than allowed") << chainBinary(VDataStructure::MaxDepth + 1);
    // 100000 levels; the depth limit must reject this however large the input is.
    QTest::newRow("nesting far deeper than allowed") << chainBinary(100000);
    // A byte length of 3 cannot hold whole UTF-16 units.
    QTest::newRow("odd key byte length") << Magic + be32(1) + be32(3) + "abc" + be32(0) + be32(0);
    // A key length of 0xfffffffe with only 16 bytes after it.
    QTest::newRow("key length 0xfffffffe") << Magic + be32(1) + be32(0xfffffffeu) + QByteArray(16, 'a');
    QTest::newRow("value length 0xfffffff0") << Magic + be32(1) + entry("k", "").left(10) + be32(0xfffffff0u)
                                                 + QByteArray(16, 'a');
    QTest::newRow("value one byte past the end") << Magic + be32(1) + entry("k", "").left(10) + be32(9) + leaf;
    // Even one extra byte after a complete tree is rejected.
    QTest::newRow("trailing byte") << valid + '\0';
    // mid(4) drops the magic, so a second tree body follows the first.
    QTest::newRow("second tree behind") << valid + valid.mid(4);
    // The binary form of a bare record is not accepted as a tree.
    QTest::newRow("record instead of tree") << MtkConfig().SerializeConfigBinary();
    QTest::newRow("text form") << contactTree()->SerializeStructure().toLatin1();
}

void TestVDataStructure::hostileBinary()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(VDataStructure::DeserializeStructureBinary(bytes).isNull());
}

void TestVDataStructure::hostileText_data()
{
    QTest::addColumn<QString>("text");
    const QString valid = ascii(contactTree());
    // Start of the line after the header.
    const int body = valid.indexOf(QLatin1Char('\n')) + 1;
    // Searching back from the second-to-last character skips the final line break and finds the
    // one before the last line. For "vds1\nN 0\nend\n" this gives 9, so left(9) is "vds1\nN 0\n".
    const int lastLine = valid.lastIndexOf(QLatin1Char('\n'), -2) + 1;

    QTest::newRow("no text") << QString();
    QTest::newRow("no header") << valid.mid(body);
    QTest::newRow("other header") << QStringLiteral("vds2\n") + valid.mid(body);
    QTest::newRow("header only") << valid.left(body);
    // A tree needs at least its root node line between the header and "end".
    QTest::newRow("header and end only") << QStringLiteral("vds1\nend\n");
    QTest::newRow("last line lost") << valid.left(lastLine);
    QTest::newRow("content after the end") << valid + QStringLiteral("N 1\n");
    QTest::newRow("second tree behind") << valid + valid;
    // A node can be at most one level deeper than the line before it; this row jumps from 0 to 2.
    QTest::newRow("depth skips a level") << QStringLiteral("vds1\nN 0\nN 2\nend\n");
    // Only one node at depth 0 is allowed.
    QTest::newRow("second root") << QStringLiteral("vds1\nN 0\nN 1\nN 0\nend\n");
    QTest::newRow("first node not the root") << QStringLiteral("vds1\nN 1\nend\n");
    QTest::newRow("negative depth") << QStringLiteral("vds1\nN 0\nN -1\nend\n");
    QTest::newRow("depth not a number") << QStringLiteral("vds1\nN 0\nN one\nend\n");
    // Twenty digits overflow any integer type and must be rejected rather than wrapped.
    QTest::newRow("huge depth") << QStringLiteral("vds1\nN 0\nN 99999999999999999999\nend\n");
    QTest::newRow("nesting deeper than allowed") << chainText(VDataStructure::MaxDepth + 1);
    // K lines carry a Base64 key and a Base64 value separated by a colon, and each belongs to the
    // node line before it.
    QTest::newRow("entry before any node") << QStringLiteral("vds1\nK YQ==:Yg==\nN 0\nend\n");
    QTest::newRow("entry without colon") << QStringLiteral("vds1\nN 0\nK YQ==\nend\n");
    QTest::newRow("character outside Base64") << QStringLiteral("vds1\nN 0\nK Y*==:Yg==\nend\n");
    // The character is outside Latin-1, so the text cannot come from 8-bit transport.
    QTest::newRow("non-Latin-1 character") << QStringLiteral("vds1\nN 0\nK Y\u263a==:Yg==\nend\n");
    QTest::newRow("unknown line") << valid.left(body) + QStringLiteral("X 0\n") + valid.mid(body);

    // A key one byte over MaxKeyLength, Base64-encoded into a K line.
    const QByteArray longKey(MtkConfig::MaxKeyLength + 1, 'k');
    QTest::newRow("key longer than allowed")
        << QStringLiteral("vds1\nN 0\nK ") + QString::fromLatin1(longKey.toBase64()) + QStringLiteral(":Yg==\nend\n");
    QString tooMany = QStringLiteral("vds1\nN 0\n");
    // MaxKeys + 1 distinct keys, each the Base64 of its index.
    for (int i = 0; i <= MtkConfig::MaxKeys; ++i)
        tooMany += QStringLiteral("K %1:Yg==\n").arg(QString::fromLatin1(QByteArray::number(i).toBase64()));
    QTest::newRow("more keys than allowed") << tooMany + QStringLiteral("end\n");
    // The binary form, read as Latin-1 text, must not parse.
    QTest::newRow("binary form") << QString::fromLatin1(contactTree()->SerializeStructureBinary());
}

void TestVDataStructure::hostileText()
{
    QFETCH(QString, text);
    QVERIFY(VDataStructure::DeserializeStructure(text).isNull());
}

void TestVDataStructure::truncatedInputRejected()
{
    // Every cut prints its reason; thousands would drown the log.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const VDataStructurePtr tree = contactTree();

    const QByteArray bytes = tree->SerializeStructureBinary();
    // Every proper prefix of the binary form, including the empty one, must fail.
    for (int n = 0; n < bytes.size(); ++n)
        QVERIFY2(VDataStructure::DeserializeStructureBinary(bytes.left(n)).isNull(),
                 qPrintable(QStringLiteral("binary cut at %1").arg(n)));

    // A cut anywhere before the final line break loses data and must show.
    const QString text = tree->SerializeStructure();
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // Stopping at size - 1 leaves out only the cut that drops the final line break.
    for (int n = 0; n < text.size() - 1; ++n)
        QVERIFY2(VDataStructure::DeserializeStructure(text.left(n)).isNull(),
                 qPrintable(QStringLiteral("text cut at %1").arg(n)));
}

void TestVDataStructure::randomInputNeverCrashes()
{
    // Thousands of rejections would each print their reason.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });

    // A fixed seed makes every run feed the same inputs, so a failure can be reproduced.
    QRandomGenerator gen(20240612);
    const QByteArray valid = contactTree()->SerializeStructureBinary();
    const QByteArray validText = contactTree()->SerializeStructure().toLatin1();
    auto mutated = [&gen](QByteArray b) {
        // Each mutation applies 1 to 4 edits and stops early if the buffer becomes empty.
        const int edits = 1 + gen.bounded(4);
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const int at = gen.bounded(b.size());
            switch (gen.bounded(3)) {
            // XOR with a value from 1 to 255 always changes the byte. The other two edits delete 1
            // to 8 bytes or insert one random byte.
            case 0: b[at] = char(b.at(at) ^ (1 + gen.bounded(255))); break;
            case 1: b.remove(at, 1 + gen.bounded(8)); break;
            default: b.insert(at, char(gen.bounded(256))); break;
            }
        }
        return b;
    };
    auto randomBytes = [&gen](int n) {
        QByteArray out(n, '\0');
        for (char& c : out)
            c = char(gen.bounded(256));
        return out;
    };
    // Whatever the input, a parse yields null or a tree that round-trips.
    auto sound = [](const VDataStructurePtr& t) {
        if (t.isNull())
            return true;
        const VDataStructurePtr again = VDataStructure::DeserializeStructureBinary(t->SerializeStructureBinary());
        return !again.isNull() && again->equals(*t);
    };

    for (int i = 0; i < 3000; ++i) {
        QByteArray buffer;
        // Inputs rotate between pure random bytes, the magic followed by random bytes, and a
        // mutated valid tree.
        switch (i % 3) {
        case 0: buffer = randomBytes(gen.bounded(300)); break;
        case 1: buffer = Magic + randomBytes(gen.bounded(300)); break;
        default: buffer = mutated(valid); break;
        }
        QVERIFY2(sound(VDataStructure::DeserializeStructureBinary(buffer)),
                 qPrintable(QStringLiteral("binary buffer %1: %2").arg(i).arg(QString::fromLatin1(buffer.toHex()))));

        // Odd rounds parse a mutated valid text; even rounds parse the text header followed by
        // this round's binary buffer.
        const QByteArray text = i % 2 ? mutated(validText) : QByteArray("vds1\n") + buffer;
        QVERIFY2(sound(VDataStructure::DeserializeStructure(QString::fromLatin1(text))),
                 qPrintable(QStringLiteral("text buffer %1").arg(i)));
    }
}

void TestVDataStructure::concurrentReadersAndWriters()
{
    const VDataStructurePtr tree = contactTree();
    const int writers = 4;
    const int perWriter = 100;
    // Counts writers still running; readers keep looping until it reaches zero.
    QAtomicInt writersLeft(writers);
    QAtomicInt faults;
    std::vector<std::unique_ptr<QThread>> threads;

    for (int t = 0; t < writers; ++t) {
        // Writer t adds nodes "w{t}_0" to "w{t}_99", gives each an activities node by path and
        // turns chess off through the handle. It records its progress under settings/writers and
        // removes every node with an odd index.
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < perWriter; ++i) {
                const QString name = QStringLiteral("w%1_%2").arg(t).arg(i);
                const VDataStructurePtr added =
                    tree->AddStructure(contactNode(name, name.toUpper(), QStringLiteral("1")));
                tree->setSetting(name + QStringLiteral("/activities/chess"), "1");
                const VDataStructurePtr activities = tree->getSettingStructure(name + QStringLiteral("/activities"));
                // The node found by path must be the same object as the one reached through the
                // handle AddStructure returned.
                if (activities.isNull() || added->getSettingStructure(QStringLiteral("activities")) != activities)
                    faults.fetchAndAddRelaxed(1);
                else
                    activities->sv(QStringLiteral("chess"), QStringLiteral("0"));
                // The last write leaves perWriter, i.e. 100, for each writer.
                tree->setSetting(QStringLiteral("settings/writers/w%1").arg(t), QByteArray::number(i + 1));
                // Odd indices are removed, so each writer keeps 50 nodes.
                if (i % 2) {
                    const VDataStructurePtr found = tree->GetStructureByValue(Section, name, false, {});
                    // The removed handle must still read its own username after removal.
                    if (found != added || !tree->DeleteStructure(found) || found->gv(QStringLiteral("username")) != name)
                        faults.fetchAndAddRelaxed(1);
                }
            }
            writersLeft.fetchAndAddRelaxed(-1);
        }));
    }
    for (int r = 0; r < 2; ++r) {
        // Readers walk positions, serialize and reparse both forms, search deep, read a setting
        // and clone the tree, all while the writers run.
        threads.emplace_back(QThread::create([&] {
            do {
                const int n = tree->count();
                for (int p = 0; p < n; ++p) {
                    // Nodes may vanish between the count and the look-up; handles stay readable.
                    const VDataStructurePtr node = tree->GetStructureByPos(p);
                    // Every top node except the "settings" one created by the writers has its
                    // section equal to its username.
                    if (!node.isNull() && node->gv(Section) != QLatin1String("settings")
                        && node->gv(Section) != node->gv(QStringLiteral("username")))
                        faults.fetchAndAddRelaxed(1);
                }
                const VDataStructurePtr snapshot = VDataStructure::DeserializeStructureBinary(tree->SerializeStructureBinary());
                // The four original contacts are never removed, so a snapshot always has at least
                // four children.
                if (snapshot.isNull() || snapshot->count() < 4)
                    faults.fetchAndAddRelaxed(1);
                if (VDataStructure::DeserializeStructure(tree->SerializeStructure()).isNull())
                    faults.fetchAndAddRelaxed(1);
                tree->GetStructureByValue(QStringLiteral("chess"), QStringLiteral("0"), true, {});
                tree->getSetting(QStringLiteral("settings/writers/w0"));
                tree->clone();
            } while (writersLeft.loadRelaxed() > 0);
        }));
    }
    // Two trees copying from each other at once must not lock each other out.
    const VDataStructurePtr x = contactTree();
    const VDataStructurePtr y = contactTree();
    // x copies from y while y copies from x, 200 times each. Positions 0 to 3 always exist because
    // these trees only grow.
    for (const auto& pair : {std::make_pair(x, y), std::make_pair(y, x)}) {
        // The pair is captured by value, so the lambda holds its own references to both trees.
        threads.emplace_back(QThread::create([pair] {
            for (int i = 0; i < 200; ++i)
                pair.first->AddStructure(pair.second->GetStructureByPos(i % 4));
        }));
    }

    // All threads are created before any is started, so they run together.
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        QVERIFY(t->wait(120000));

    QCOMPARE(faults.loadRelaxed(), 0);
    // 4 + 1 + 4 * 100 / 2 = 205 top nodes.
    QCOMPARE(tree->count(), 4 + 1 + writers * perWriter / 2); // contacts, "settings", writers' kept nodes
    for (int t = 0; t < writers; ++t) {
        QCOMPARE(tree->getSetting(QStringLiteral("settings/writers/w%1").arg(t)), QByteArray::number(perWriter));
        for (int i = 0; i < perWriter; ++i) {
            const QString name = QStringLiteral("w%1_%2").arg(t).arg(i);
            const VDataStructurePtr node = tree->GetStructureByValue(Section, name, false, {});
            // Odd indices were removed, and even ones remain.
            QCOMPARE(node.isNull(), i % 2 == 1);
            if (!node.isNull()) {
                QCOMPARE(node->getSetting(QStringLiteral("activities/chess")), QByteArray("0"));
                // Writers used the upper-cased name as full name, e.g. "W0_0".
                QCOMPARE(node->getSetting(QStringLiteral("vcard/fullName")), name.toUpper().toUtf8());
            }
        }
    }
    // Each tree holds its 4 contacts plus the 200 copies taken from the other.
    QCOMPARE(x->count(), 4 + 200);
    QCOMPARE(y->count(), 4 + 200);
    // The tree left by the concurrent writes still round-trips exactly.
    const VDataStructurePtr reparsed = VDataStructure::DeserializeStructureBinary(tree->SerializeStructureBinary());
    QVERIFY(!reparsed.isNull());
    QVERIFY(reparsed->equals(*tree));
}

void TestVDataStructure::settingDeeperThanLoadableIsRefused()
{
    // Whatever setSetting builds must load again, or a saved account would be lost.
    QStringList components;
    // MaxDepth + 1 components, one more than the "as deep as allowed" row uses.
    for (int i = 0; i <= VDataStructure::MaxDepth; ++i)
        components << QStringLiteral("c%1").arg(i);
    const VDataStructurePtr tree = VDataStructure::create();
    tree->setSetting(components.join(QLatin1Char('/')) + QStringLiteral("/leaf"), "bottom");
    // The over-deep path creates nothing at all, not even the upper nodes.
    QCOMPARE(tree->count(), 0);
    // The tree stays loadable after the refused write.
    QVERIFY(!VDataStructure::DeserializeStructureBinary(tree->SerializeStructureBinary()).isNull());
}

// Creates a QCoreApplication without a GUI and runs every slot of the test class.
QTEST_GUILESS_MAIN(TestVDataStructure)

#include "tst_vdatastructure.moc"

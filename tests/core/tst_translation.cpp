/*
 * Tests the Translation helpers and the Polish translation. The rows of localeSuffix expect the
 * suffix to be the locale name without its first three characters, lowercased, and translationFile
 * to map that suffix to a resource path; install loads the file into a QTranslator and is expected
 * to succeed only for pl_PL. Texts are then checked in their contexts through
 * QCoreApplication::translate, through the Polish plural forms, and through a QML page created
 * after the translator was installed; each test removes its translator before it returns, so the
 * next one starts untranslated. Last, the translation source file is scanned for messages that
 * have no finished translation.
 */
#include "testmessages.h"
#include "translation.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringListModel>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { failOnQmlLoadErrors(); }
    void localeSuffix_data();
    void localeSuffix();
    void missingTranslationRunsUntranslated();
    void programTexts_data();
    void programTexts();
    void countedTexts_data();
    void countedTexts();
    void pageTexts_data();
    void pageTexts();
    void everyListedTextIsTranslated();
};

void TestTranslation::localeSuffix_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("file");

    // "zh_Hant_TW" loses its first three characters "zh_" and the rest is lowercased to "hant_tw".
    QTest::newRow("pl_PL") << "pl_PL" << "pl" << ":/Ombrix/Resources/dovrecantr_pl.qm";
    QTest::newRow("en_US") << "en_US" << "us" << ":/Ombrix/Resources/dovrecantr_us.qm";
    QTest::newRow("script and country") << "zh_Hant_TW" << "hant_tw" << ":/Ombrix/Resources/dovrecantr_hant_tw.qm";
    // "de_D" has four characters, the fewest that still leave a suffix; "de_" leaves none, and
    // then no file is looked up.
    QTest::newRow("exactly four") << "de_D" << "d" << ":/Ombrix/Resources/dovrecantr_d.qm";
    QTest::newRow("three") << "de_" << "" << "";
    QTest::newRow("language only") << "pl" << "" << "";
    QTest::newRow("C") << "C" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestTranslation::localeSuffix()
{
    QFETCH(QString, localeName);
    QFETCH(QString, suffix);
    QFETCH(QString, file);

    QCOMPARE(Translation::localeSuffix(localeName), suffix);
    if (!suffix.isEmpty())
        QCOMPARE(Translation::translationFile(suffix), file);
}

void TestTranslation::missingTranslationRunsUntranslated()
{
    QTranslator translator;
    // install is expected to fail for de_DE and for C, and afterwards a text must come back in its
    // source form.
    QVERIFY(!Translation::install(translator, QStringLiteral("de_DE")));
    QVERIFY(!Translation::install(translator, QStringLiteral("C")));
    QCOMPARE(QCoreApplication::translate("InstallerHandOver", "Dovrecan update"),
             QStringLiteral("Dovrecan update"));
    QCoreApplication::removeTranslator(&translator);
}

// Texts from code, forms and the profile plug-in, in the contexts their
// classes give them.
void TestTranslation::programTexts_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");

    // Each entry gives two rows: pl_PL, which expects the Polish text, and en_US, which expects
    // the source text unchanged because nothing gets installed for it.
    const struct { const char* context; const char* source; const char* polish; } texts[] = {
        { "OmbrixClass", "Help", "Pomoc" },
        { "Ombrix", "Your password could not be changed", "Nie udało się zmienić hasła" },
        { "Ombrix", "version 1.0", "wersja 1.0" },
        { "CUsersOperations", "Do you want to delete this Contact?", "Czy chcesz usunąć ten kontakt?" },
        { "InstallerHandOver", "Dovrecan update", "Aktualizacja programu Dovrecan" },
        { "uiLoginWidgetClass", "Remember me", "Zapamiętaj mnie" },
        { "MainContainerClass", "Dashboard", "Pulpit" },
        { "pelidor", "Find Users", "Znajdź użytkowników" },
        { "QPlatformTheme", "Cancel", "Anuluj" },
        { "QPlatformTheme", "&Yes", "&Tak" },
    };
    for (const auto& text : texts) {
        // The row name holds the context and the source text, so a failing row shows which text
        // failed.
        QTest::addRow("pl_PL %s %s", text.context, text.source)
            << "pl_PL" << QByteArray(text.context) << text.source << QString::fromUtf8(text.polish);
        QTest::addRow("en_US %s %s", text.context, text.source)
            << "en_US" << QByteArray(text.context) << text.source << text.source;
    }
}

void TestTranslation::programTexts()
{
    QFETCH(QString, localeName);
    QFETCH(QByteArray, context);
    QFETCH(QString, source);
    QFETCH(QString, shown);

    QTranslator translator;
    // The check expects install to succeed only for pl_PL.
    QCOMPARE(Translation::install(translator, localeName), localeName == QLatin1String("pl_PL"));
    // context is kept as a QByteArray so that constData gives translate the char pointer it takes.
    QCOMPARE(QCoreApplication::translate(context.constData(), source.toUtf8().constData()), shown);
    QCoreApplication::removeTranslator(&translator);
}

// Polish takes one form for 1, another for 2 to 4 (but not 12 to 14), and a
// third for the rest.
void TestTranslation::countedTexts_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");

    QTest::newRow("pl_PL 2") << "pl_PL" << 2 << QStringLiteral("2 nowe aktywności");
    QTest::newRow("pl_PL 5") << "pl_PL" << 5 << QStringLiteral("5 nowych aktywności");
    // 12 falls in the 12 to 14 exception and takes the same form as 5, while 22 takes the form of
    // 2.
    QTest::newRow("pl_PL 12") << "pl_PL" << 12 << QStringLiteral("12 nowych aktywności");
    QTest::newRow("pl_PL 22") << "pl_PL" << 22 << QStringLiteral("22 nowe aktywności");
    QTest::newRow("en_US 5") << "en_US" << 5 << "5 new activities";
}

void TestTranslation::countedTexts()
{
    QFETCH(QString, localeName);
    QFETCH(int, count);
    QFETCH(QString, shown);

    QTranslator translator;
    Translation::install(translator, localeName);
    // The translator picks the plural form for count and puts the number in place of %n; without a
    // translator the source text is used with the number filled in.
    QCOMPARE(QCoreApplication::translate("MainContainer", "%n new activities", nullptr, count), shown);
    // The singular has a source text of its own, so it is checked on its own.
    if (localeName == QLatin1String("pl_PL"))
        QCOMPARE(QCoreApplication::translate("MainContainer", "%n new activity", nullptr, 1),
                 QStringLiteral("1 nowa aktywność"));
    QCoreApplication::removeTranslator(&translator);
}

void TestTranslation::pageTexts_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("shown");

    QTest::newRow("pl_PL") << "pl_PL" << QStringLiteral("PROŚBY");
    QTest::newRow("en_US") << "en_US" << "REQUESTS";
}

// A page's qsTr texts follow the translator installed before its engine.
void TestTranslation::pageTexts()
{
    QFETCH(QString, localeName);
    QFETCH(QString, shown);

    QTranslator translator;
    Translation::install(translator, localeName);
    QStringListModel requests;
    QQmlEngine engine;
    // The page reads this context property, so it has to be set before create is called.
    engine.rootContext()->setContextProperty(QStringLiteral("contactReqestsModel"), &requests);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ccqml/Resources/ContactRequests.qml")));
    // Declared after the engine, so the page is deleted before the engine.
    std::unique_ptr<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));

    QStringList texts;
    // Collects the text of every child item that has a text property; on failure the message lists
    // them all.
    for (QQuickItem* item : page->findChildren<QQuickItem*>())
        if (item->metaObject()->indexOfProperty("text") >= 0)
            texts << item->property("text").toString();
    QVERIFY2(texts.contains(shown), qPrintable(texts.join(QLatin1String(", "))));
    QCoreApplication::removeTranslator(&translator);
}

// A text that reached the source file without its Polish would ship in
// English; scripts/update-translations.sh lists those while it refreshes.
void TestTranslation::everyListedTextIsTranslated()
{
    // The path comes from the DOVRECAN_TRANSLATION_SOURCE macro.
    QFile file(QStringLiteral(DOVRECAN_TRANSLATION_SOURCE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QString context;
    QString source;
    QStringList unfinished;
    int messages = 0;
    // context and source keep the last name and source seen, so a translation is reported under
    // the message it belongs to.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("name")) {
            context = reader.readElementText();
        } else if (reader.name() == QLatin1String("message")) {
            ++messages;
        } else if (reader.name() == QLatin1String("source")) {
            source = reader.readElementText();
        } else if (reader.name() == QLatin1String("translation")) {
            // A translation marked unfinished counts as missing even when it has text.
            const bool marked = reader.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            // IncludeChildElements also reads the text of numerusform children, so a plural
            // translation does not count as empty.
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (marked || text.trimmed().isEmpty())
                unfinished << context + QLatin1String(": ") + source;
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // A file that parses but holds no messages would otherwise pass.
    QVERIFY(messages > 0);
    QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"

#include "translation.h"

#include <QTranslator>
#include <QtTest>

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void localeSuffix_data();
    void localeSuffix();
    void missingTranslationRunsUntranslated();
};

void TestTranslation::localeSuffix_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("file");

    QTest::newRow("pl_PL") << "pl_PL" << "pl" << ":/Ombrix/Resources/dovrecantr_pl.qm";
    QTest::newRow("en_US") << "en_US" << "us" << ":/Ombrix/Resources/dovrecantr_us.qm";
    QTest::newRow("script and country") << "zh_Hant_TW" << "hant_tw" << ":/Ombrix/Resources/dovrecantr_hant_tw.qm";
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
    QVERIFY(!Translation::install(translator, QStringLiteral("pl_PL")));
    QVERIFY(!Translation::install(translator, QStringLiteral("C")));
    QCOMPARE(QCoreApplication::translate("InstallerHandOver", "Dovrecan update"),
             QStringLiteral("Dovrecan update"));
    QCoreApplication::removeTranslator(&translator);
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"

/*
 * Exercises the VCryptography helpers: key-pair generation, RSA signing and verification, and
 * random byte output. initTestCase makes two key pairs and keeps them in the members. The data
 * functions then use those keys to build signatures, so initTestCase has to run first, which
 * QtTest guarantees. Verification rows cover matching and mismatched keys, one-bit changes to
 * message or signature, and empty or malformed keys. Signing rows check that unusable input gives
 * an empty result. Further tests sign and verify on four threads at once and check the sizes and
 * variety of random output.
 */
#include "vcryptography.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QThread>
#include <QtCrypto>
#include <QtTest>

#include <memory>
#include <vector>

// Each slot is one QtTest case; each slot ending in _data fills the rows for the slot of the same
// name without that suffix.
class TestVCryptography : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void signRefusesUnusableInput_data();
    void signRefusesUnusableInput();
    void signAndVerifyFromSeveralThreads();
    void randomChallengesDiffer();
    void randomSizes_data();
    void randomSizes();

private:
    // PEM text of the first key pair, filled by initTestCase and used as the key that signs and
    // verifies.
    QByteArray m_private;
    QByteArray m_public;
    // A second, unrelated key pair, used where a signature or key must not match the first pair.
    QByteArray m_otherPrivate;
    QByteArray m_otherPublic;
};

void TestVCryptography::initTestCase()
{
    // A failed check in initTestCase skips every test function, and all of them depend on the keys
    // made here.
    QVERIFY(VCryptography::isAvailable());
    QVERIFY(VCryptography::GenerateKeyPair(&m_private, &m_public));
    QVERIFY(VCryptography::GenerateKeyPair(&m_otherPrivate, &m_otherPublic));
    // Only the PEM armour is checked, and for the private key only its opening dashes, since the
    // label after them is not fixed here.
    QVERIFY(m_private.startsWith("-----BEGIN"));
    QVERIFY(m_public.startsWith("-----BEGIN PUBLIC KEY-----"));
    // Two generations must differ, or the "wrong key" rows would verify successfully.
    QVERIFY(m_public != m_otherPublic);
}

void TestVCryptography::verify_data()
{
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("expected");

    // One challenge of the default size doubles as the message for most rows.
    const QByteArray message = VCryptography::GenerateRandom();
    const QByteArray signature = VCryptography::SignMessageRSASHA(m_private, message);
    const QByteArray otherSignature = VCryptography::SignMessageRSASHA(m_otherPrivate, message);
    // RSA-2048 signatures are 256 bytes; anything else means the wrong key size or scheme.
    QCOMPARE(signature.size(), 256);

    QByteArray changedMessage = message;
    // XOR with 1 flips the lowest bit of the first byte, so the message differs by exactly one
    // bit.
    changedMessage[0] = static_cast<char>(changedMessage.at(0) ^ 1);
    QByteArray flippedSignature = signature;
    // Byte 100 lies inside the 256-byte signature; XOR with 0x40 flips one bit in it.
    flippedSignature[100] = static_cast<char>(flippedSignature.at(100) ^ 0x40);
    static const char binary[] = "\0\xff\x80 with zero bytes\0";
    // sizeof counts the NUL the compiler appends, so subtracting one keeps the explicit trailing
    // \0 and drops only the implicit one: 3 leading bytes, 16 characters and 1 NUL give 20 bytes.
    // The explicit length keeps the embedded NULs, which a C-string constructor would cut off.
    const QByteArray binaryMessage(binary, sizeof binary - 1);

    QTest::newRow("right key") << m_public << message << signature << true;
    QTest::newRow("binary message") << m_public << binaryMessage
                                    << VCryptography::SignMessageRSASHA(m_private, binaryMessage) << true;
    QTest::newRow("wrong key") << m_otherPublic << message << signature << false;
    QTest::newRow("signature by another key") << m_public << message << otherSignature << false;
    QTest::newRow("changed message") << m_public << changedMessage << signature << false;
    // Appending one byte must break verification, so the whole message length is covered by the
    // signature.
    QTest::newRow("longer message") << m_public << message + 'x' << signature << false;
    QTest::newRow("flipped signature bit") << m_public << message << flippedSignature << false;
    // 255 bytes is one short of the RSA-2048 signature length.
    QTest::newRow("truncated signature") << m_public << message << signature.left(255) << false;
    QTest::newRow("empty key") << QByteArray() << message << signature << false;
    QTest::newRow("empty message") << m_public << QByteArray() << signature << false;
    QTest::newRow("empty signature") << m_public << message << QByteArray() << false;
    QTest::newRow("all empty") << QByteArray() << QByteArray() << QByteArray() << false;
    // Correct PEM framing around far too little key data, so parsing rather than framing has to
    // fail.
    QTest::newRow("junk key") << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")
                              << message << signature << false;
    // Half the PEM text, which also loses the END line.
    QTest::newRow("truncated key") << m_public.left(m_public.size() / 2) << message << signature << false;
}

void TestVCryptography::verify()
{
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    QFETCH(bool, expected);
    QCOMPARE(VCryptography::VerifyMessageRSASHA(publicKey, message, signature), expected);
}

void TestVCryptography::signRefusesUnusableInput_data()
{
    QTest::addColumn<QByteArray>("privateKey");
    QTest::addColumn<QByteArray>("message");

    // Every row must make signing return an empty QByteArray rather than a signature or a crash.
    QTest::newRow("empty key") << QByteArray() << QByteArray("challenge");
    QTest::newRow("public key given") << m_public << QByteArray("challenge");
    QTest::newRow("junk key") << QByteArray("not a key at all") << QByteArray("challenge");
    QTest::newRow("truncated key") << m_private.left(m_private.size() / 2) << QByteArray("challenge");
    // A valid key with an empty message is refused too, consistent with the "empty message"
    // verification row.
    QTest::newRow("empty message") << m_private << QByteArray();
}

void TestVCryptography::signRefusesUnusableInput()
{
    QFETCH(QByteArray, privateKey);
    QFETCH(QByteArray, message);
    QVERIFY(VCryptography::SignMessageRSASHA(privateKey, message).isEmpty());
}

// Signing runs on pool threads and verifying on the connection threads at once.
void TestVCryptography::signAndVerifyFromSeveralThreads()
{
    // Threads increment this concurrently, so it is atomic. It stays zero if every check holds.
    QAtomicInt failures;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread reads the key members through this and counts faults into failures by
        // reference.
        threads.emplace_back(QThread::create([this, &failures] {
            for (int i = 0; i < 10; ++i) {
                const QByteArray challenge = VCryptography::GenerateRandom();
                const QByteArray signature = VCryptography::SignMessageRSASHA(m_private, challenge);
                // A fault is a challenge of the wrong size, a signature the right key rejects, or
                // one the other key accepts.
                if (challenge.size() != VCryptography::ChallengeSize
                    || !VCryptography::VerifyMessageRSASHA(m_public, challenge, signature)
                    || VCryptography::VerifyMessageRSASHA(m_otherPublic, challenge, signature))
                    failures.ref();
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(120000));
    // 4 threads times 10 rounds gives 40 checks, all of which must pass.
    QCOMPARE(failures.loadRelaxed(), 0);
}

void TestVCryptography::randomChallengesDiffer()
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 200; ++i) {
        const QByteArray challenge = VCryptography::GenerateRandom();
        // The cast gives both QCOMPARE arguments the same type, which it requires.
        QCOMPARE(challenge.size(), int(VCryptography::ChallengeSize));
        seen.insert(challenge);
    }
    // A duplicate challenge would shrink the set below 200.
    QCOMPARE(seen.size(), 200);
}

void TestVCryptography::randomSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("salt") << 16 << 16;
    QTest::newRow("large") << 100000 << 100000;
    QTest::newRow("zero") << 0 << 0;
    // A negative size yields an empty array rather than an error.
    QTest::newRow("negative") << -5 << 0;
}

void TestVCryptography::randomSizes()
{
    QFETCH(int, size);
    QFETCH(int, expected);
    const QByteArray bytes = VCryptography::GenerateRandom(size);
    QCOMPARE(bytes.size(), expected);
    // Only sizes of 16 or more are checked for variety; a single random byte is zero one time in
    // 256 by chance.
    if (size >= 16) {
        // A broken source tends to give zeros or repeats.
        QVERIFY(bytes != QByteArray(size, '\0'));
        // Two separate calls of the same size must not give the same bytes.
        QVERIFY(bytes != VCryptography::GenerateRandom(size));
    }
}

int main(int argc, char** argv)
{
    // Declared first so that QCA stays initialised for the whole run and is torn down last.
    QCA::Initializer qca;
    QCoreApplication app(argc, argv);
    TestVCryptography test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vcryptography.moc"

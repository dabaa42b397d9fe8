#include "vcryptography.h"

#include <QDebug>
#include <QString>
#include <QtCrypto>

namespace {

// Keys arrive from the directory and peers; a PEM key of sane size is a few KiB.
constexpr int MaxPemSize = 64 * 1024;
// Challenges and salts are small; anything bigger is a caller's mistake.
constexpr int MaxRandomSize = 1024 * 1024;
constexpr QCA::SignatureAlgorithm SignatureScheme = QCA::EMSA3_SHA256;

bool rsaReady()
{
    // isSupported() answers false, rather than crashing, when no Initializer exists.
    return QCA::isSupported("pkey,rsa,sha256");
}

bool plausiblePem(const QByteArray& pem)
{
    return !pem.isEmpty() && pem.size() <= MaxPemSize;
}

} // namespace

bool VCryptography::isAvailable()
{
    return rsaReady();
}

QByteArray VCryptography::SignMessageRSASHA(const QByteArray& privateKeyPem, const QByteArray& message)
{
    // Signing nothing proves nothing, and the verifier refuses it anyway.
    if (!plausiblePem(privateKeyPem) || message.isEmpty())
        return QByteArray();
    if (!rsaReady()) {
        qDebug() << "VCryptography: no RSA provider, cannot sign";
        return QByteArray();
    }
    QCA::ConvertResult result = QCA::ErrorDecode;
    QCA::PrivateKey key = QCA::PrivateKey::fromPEM(QString::fromLatin1(privateKeyPem), QCA::SecureArray(), &result);
    if (result != QCA::ConvertGood || key.isNull() || !key.isRSA() || !key.canSign()) {
        qDebug() << "VCryptography: unreadable private key";
        return QByteArray();
    }
    return key.signMessage(message, SignatureScheme);
}

bool VCryptography::VerifyMessageRSASHA(const QByteArray& publicKeyPem, const QByteArray& message,
                                        const QByteArray& signature)
{
    if (!plausiblePem(publicKeyPem) || message.isEmpty() || signature.isEmpty())
        return false;
    if (!rsaReady()) {
        qDebug() << "VCryptography: no RSA provider, cannot verify";
        return false;
    }
    QCA::ConvertResult result = QCA::ErrorDecode;
    QCA::PublicKey key = QCA::PublicKey::fromPEM(QString::fromLatin1(publicKeyPem), &result);
    if (result != QCA::ConvertGood || key.isNull() || !key.isRSA() || !key.canVerify()) {
        qDebug() << "VCryptography: unreadable public key";
        return false;
    }
    return key.verifyMessage(message, signature, SignatureScheme);
}

QByteArray VCryptography::GenerateRandom(int size)
{
    if (size <= 0 || size > MaxRandomSize)
        return QByteArray();
    if (!QCA::isSupported("random")) {
        qDebug() << "VCryptography: QCA is not initialised, no random bytes";
        return QByteArray();
    }
    QCA::Random random;
    // QCA's built-in fallback generator is not meant for secrets; challenges,
    // salts and IVs need a real one, so without it we report failure.
    if (!random.provider() || random.provider()->name() == QLatin1String("default")) {
        qDebug() << "VCryptography: no cryptographic random source";
        return QByteArray();
    }
    const QByteArray bytes = random.nextBytes(size).toByteArray();
    return bytes.size() == size ? bytes : QByteArray();
}

bool VCryptography::GenerateKeyPair(QByteArray* privateKeyPem, QByteArray* publicKeyPem, int bits)
{
    if (!privateKeyPem || !publicKeyPem || bits < 1024 || bits > 8192)
        return false;
    privateKeyPem->clear();
    publicKeyPem->clear();
    if (!rsaReady()) {
        qDebug() << "VCryptography: no RSA provider, cannot generate keys";
        return false;
    }
    QCA::KeyGenerator generator;
    generator.setBlockingEnabled(true);
    const QCA::PrivateKey key = generator.createRSA(bits);
    if (key.isNull())
        return false;
    const QByteArray priv = key.toPEM().toLatin1();
    const QByteArray pub = key.toPublicKey().toPEM().toLatin1();
    if (priv.isEmpty() || pub.isEmpty())
        return false;
    *privateKeyPem = priv;
    *publicKeyPem = pub;
    return true;
}

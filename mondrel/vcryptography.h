#ifndef VCRYPTOGRAPHY_H
#define VCRYPTOGRAPHY_H

#include "mondrel_global.h"

#include <QByteArray>

// RSA signatures over SHA-256 (EMSA3) with keys kept as PEM bytes, so no QCA
// object outlives the process's QCA::Initializer. Needs QCA initialised.
class MONDREL_EXPORT VCryptography
{
public:
    static constexpr int ChallengeSize = 32;

    // Empty on any failure (no key, unreadable key, no provider).
    static QByteArray SignMessageRSASHA(const QByteArray& privateKeyPem, const QByteArray& message);
    // False on any failure and for an empty key, message or signature.
    static bool VerifyMessageRSASHA(const QByteArray& publicKeyPem, const QByteArray& message,
                                    const QByteArray& signature);
    // A fresh random challenge.
    static QByteArray GenerateRandom(int size = ChallengeSize);
    // Key pair for fixtures and tests; false if generation failed.
    static bool GenerateKeyPair(QByteArray* privateKeyPem, QByteArray* publicKeyPem, int bits = 2048);
    // True when QCA is initialised and offers RSA.
    static bool isAvailable();
};

#endif

#ifndef ACCOUNTSEAL_H
#define ACCOUNTSEAL_H

#include <QByteArray>
#include <QString>

// The sealed text an account is saved as, whatever the account holds:
//   the header line "ombrix-account 1", then Base64 lines (76 characters) of
//   quint32 iterations, QByteArray salt, QByteArray iv, QByteArray ciphertext
//   (a Qt_4_6 stream), then 32 raw bytes of HMAC-SHA256 over the header and
//   everything before it.
// The keys come from PBKDF2-SHA1 over the password: the first half encrypts
// (AES-256-CBC), the second authenticates, so a wrong password or any changed
// character is refused before anything is decrypted.
//
// A seal is the key material derived from one password: made once, by
// setting a password or by opening a text, it seals every later save
// without the password. A value; not thread-affine.
class AccountSeal
{
public:
    // Each open and each new password pays for this; it only has to make
    // guessing a stolen account file slow, not the login.
    static constexpr int Iterations = 20000;
    static constexpr int MaxTextSize = 64 * 1024 * 1024;

    AccountSeal() = default;

    // Whether QCA offers PBKDF2, AES-256 and HMAC-SHA256 here.
    static bool isAvailable();
    // A seal for password with a fresh salt (slow on purpose); null when the
    // password is empty or the key cannot be derived.
    static AccountSeal make(const QString& password);
    // The content of text sealed with password, and in *seal the seal to save
    // it again with. False, with the reason in the debug output, for empty,
    // damaged or foreign text and for a wrong password.
    static bool open(const QString& text, const QString& password, QByteArray* content, AccountSeal* seal);

    bool isNull() const { return m_key.isEmpty(); }
    // content as account text with a fresh IV; empty on failure.
    QString seal(const QByteArray& content) const;

private:
    QByteArray m_key;
    QByteArray m_salt;
    int m_iterations = 0;
};

#endif

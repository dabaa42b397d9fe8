#ifndef LOGINFAILURE_H
#define LOGINFAILURE_H

#include <QString>

// Why the last login opened no account. A service that cannot be reached,
// or that turns the login down, while a saved account opens with the typed
// password is an off-line login, not a failure.
enum class LoginFailure {
    None,
    // The typed name cannot be a user's folder ("/", "\", "..", blank).
    NameRefused,
    // The service answered and turned the name or password down, or knows
    // no such user.
    WrongCredentials,
    // The service could not be reached and no account is saved here.
    ServiceUnreachable,
    // An account text was at hand but does not open with this password.
    AccountDoesNotOpen,
};

// The sentence a login form shows for the reason; empty for None.
QString loginFailureText(LoginFailure failure);

#endif

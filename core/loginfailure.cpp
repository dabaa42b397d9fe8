/*
 * Maps each login failure reason to a translated sentence in the "LoginFailure" context, where
 * translation files look for these strings.
 */
#include "loginfailure.h"

#include <QCoreApplication>

QString loginFailureText(LoginFailure failure)
{
    switch (failure) {
    case LoginFailure::None:
        break;
    case LoginFailure::NameRefused:
        return QCoreApplication::translate("LoginFailure", "This user name cannot be used.");
    case LoginFailure::WrongCredentials:
        return QCoreApplication::translate("LoginFailure", "The user name or password is wrong.");
    case LoginFailure::ServiceUnreachable:
        return QCoreApplication::translate(
            "LoginFailure", "The service cannot be reached, and this user has not logged in on this computer before.");
    case LoginFailure::AccountDoesNotOpen:
        return QCoreApplication::translate("LoginFailure",
                                           "The account saved on this computer does not open with this password.");
    }
    // Reached for None, and for any value outside the listed cases, giving an empty string.
    return QString();
}

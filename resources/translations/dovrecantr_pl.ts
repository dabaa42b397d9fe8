<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>CDropDownList</name>
    <message>
        <location filename="../../qml/cdropdownlist.cpp" line="+22"/>
        <source>Don&apos;t Show</source>
        <translation>Nie pokazuj</translation>
    </message>
</context>
<context>
    <name>CUsersOperations</name>
    <message>
        <location filename="../../qml/cusersoperations.cpp" line="+106"/>
        <source>Delete Contact</source>
        <translation>Usuń kontakt</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Do you want to delete this Contact?</source>
        <translation>Czy chcesz usunąć ten kontakt?</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>You cannot add yourself to your contacts.</source>
        <translation>Nie możesz dodać siebie do swoich kontaktów.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 is already one of your contacts.</source>
        <translation>%1 jest już w twoich kontaktach.</translation>
    </message>
    <message>
        <location line="-8"/>
        <location line="+13"/>
        <source>Adding User</source>
        <translation>Dodawanie użytkownika</translation>
    </message>
    <message>
        <location line="-12"/>
        <source>User has been added to your contacts. User will be visible in your Contact List soon</source>
        <translation>Użytkownik został dodany do kontaktów. Wkrótce pojawi się na liście kontaktów</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>Open File</source>
        <translation>Otwórz plik</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Images (*.png *.xpm *.jpg)</source>
        <translation>Obrazy (*.png *.xpm *.jpg)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Saving Account</source>
        <translation>Zapisywanie konta</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Your Account has been saved</source>
        <translation>Twoje konto zostało zapisane</translation>
    </message>
    <message>
        <location line="+127"/>
        <source>Follow user</source>
        <translation>Obserwuj użytkownika</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>User has been added to your list of people you follow.</source>
        <translation>Użytkownik został dodany do listy osób, które obserwujesz.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Stop Following User</source>
        <translation>Przestań obserwować użytkownika</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Do you want to stop following selected user?</source>
        <translation>Czy chcesz przestać obserwować wybranego użytkownika?</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Follow User</source>
        <translation>Obserwuj użytkownika</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>User has been removed from your list of people you follow.</source>
        <translation>Użytkownik został usunięty z listy osób, które obserwujesz.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Remove User from Followers</source>
        <translation>Usuń użytkownika z obserwujących</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Do you want to remove selected User from Followers?</source>
        <translation>Czy chcesz usunąć wybranego użytkownika z obserwujących?</translation>
    </message>
</context>
<context>
    <name>ContactRequestAccept</name>
    <message>
        <location filename="../ccqml/ContactRequestAccept.qml" line="+46"/>
        <source>Contact Requests and Invitations</source>
        <translation>Prośby o kontakt i zaproszenia</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Click on the request to see details.</source>
        <translation>Kliknij prośbę, aby zobaczyć szczegóły.</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Invitation</source>
        <translation>Zaproszenie</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Add user</source>
        <translation>Dodaj użytkownika</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Accept Invitation</source>
        <translation>Przyjmij zaproszenie</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Deny user</source>
        <translation>Odrzuć użytkownika</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Decline Invitation</source>
        <translation>Odrzuć zaproszenie</translation>
    </message>
</context>
<context>
    <name>ContactRequests</name>
    <message>
        <location filename="../ccqml/ContactRequests.qml" line="+21"/>
        <source>REQUESTS</source>
        <translation>PROŚBY</translation>
    </message>
</context>
<context>
    <name>Contacts</name>
    <message>
        <location filename="../ccqml/Contacts.qml" line="+32"/>
        <source>Contacts</source>
        <translation>Kontakty</translation>
    </message>
</context>
<context>
    <name>EditProfile</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/EditProfile.qml" line="+13"/>
        <source>Show my profile in search results</source>
        <translation>Pokazuj mój profil w wynikach wyszukiwania</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show my profile in other users&apos; profiles</source>
        <translation>Pokazuj mój profil w profilach innych użytkowników</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Don&apos;t tell users that I visited their profile</source>
        <translation>Nie informuj użytkowników o moich odwiedzinach ich profilu</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Everyone can see my profile</source>
        <translation>Wszyscy mogą oglądać mój profil</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>My contacts can see my profile</source>
        <translation>Moje kontakty mogą oglądać mój profil</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Everyone can see my public channels</source>
        <translation>Wszyscy mogą oglądać moje kanały publiczne</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>My contacts can see my public channels</source>
        <translation>Moje kontakty mogą oglądać moje kanały publiczne</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Everybody can follow me</source>
        <translation>Wszyscy mogą mnie obserwować</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>My contacts can follow me</source>
        <translation>Moje kontakty mogą mnie obserwować</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Everyone can see my followers</source>
        <translation>Wszyscy mogą widzieć moich obserwujących</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>My contacts can see my followers</source>
        <translation>Moje kontakty mogą widzieć moich obserwujących</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>My contacts and followers can see my followers</source>
        <translation>Moje kontakty i obserwujący mogą widzieć moich obserwujących</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Edit Profile</source>
        <translation>Edytuj profil</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Save</source>
        <translation>Zapisz</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Privacy</source>
        <translation>Prywatność</translation>
    </message>
</context>
<context>
    <name>FindUsers</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/FindUsers.qml" line="+21"/>
        <source>Search for Users</source>
        <translation>Wyszukaj użytkowników</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Enter Name, Username or E-mail</source>
        <translation>Wpisz imię i nazwisko, nazwę użytkownika lub e-mail</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Search</source>
        <translation>Szukaj</translation>
    </message>
    <message>
        <location line="+116"/>
        <source>Add User</source>
        <translation>Dodaj użytkownika</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>View Profile</source>
        <translation>Pokaż profil</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nobody found yet: search for a name above.</source>
        <translation>Nikogo jeszcze nie znaleziono: wyszukaj nazwę powyżej.</translation>
    </message>
</context>
<context>
    <name>Friends</name>
    <message>
        <location filename="../ccqml/Friends.qml" line="+14"/>
        <source>FOLLOWERS</source>
        <translation>OBSERWUJĄCY</translation>
    </message>
</context>
<context>
    <name>GroupDetails</name>
    <message>
        <location filename="../../plugins/profile/resources/group/GroupDetails.qml" line="+61"/>
        <location line="+20"/>
        <source>Change group name</source>
        <translation>Zmień nazwę grupy</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Save</source>
        <translation>Zapisz</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Drag contacts here to add them to the group.</source>
        <translation>Przeciągnij tu kontakty, aby dodać je do grupy.</translation>
    </message>
</context>
<context>
    <name>GroupList</name>
    <message>
        <location filename="../../plugins/profile/resources/group/GroupList.qml" line="+73"/>
        <source>Delete group</source>
        <translation>Usuń grupę</translation>
    </message>
</context>
<context>
    <name>GroupOperations</name>
    <message>
        <location filename="../../plugins/profile/groupoperations.cpp" line="+31"/>
        <source>Delete group</source>
        <translation>Usuń grupę</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Do you want to delete this group?</source>
        <translation>Czy chcesz usunąć tę grupę?</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Delete user</source>
        <translation>Usuń użytkownika</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Do you want to delete this user from group?</source>
        <translation>Czy chcesz usunąć tego użytkownika z grupy?</translation>
    </message>
</context>
<context>
    <name>InstallerHandOver</name>
    <message>
        <location filename="../../core/installerhandover.cpp" line="+34"/>
        <location line="+5"/>
        <source>Dovrecan update</source>
        <translation>Aktualizacja programu Dovrecan</translation>
    </message>
    <message>
        <location line="-4"/>
        <source>New Dovrecan version is available. Do you want to update it now?</source>
        <translation>Dostępna jest nowa wersja programu Dovrecan. Czy chcesz ją teraz zainstalować?</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Update error. Please download the latest version from our website at %1. We are sorry for the inconvenience.</source>
        <translation>Błąd aktualizacji. Pobierz najnowszą wersję z naszej strony %1. Przepraszamy za utrudnienia.</translation>
    </message>
</context>
<context>
    <name>LoginFailure</name>
    <message>
        <location filename="../../core/loginfailure.cpp" line="+11"/>
        <source>This user name cannot be used.</source>
        <translation>Tej nazwy użytkownika nie można użyć.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The user name or password is wrong.</source>
        <translation>Nieprawidłowa nazwa użytkownika lub hasło.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The service cannot be reached, and this user has not logged in on this computer before.</source>
        <translation>Nie można połączyć się z serwisem, a ten użytkownik nie logował się wcześniej na tym komputerze.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The account saved on this computer does not open with this password.</source>
        <translation>Tym hasłem nie można otworzyć konta zapisanego na tym komputerze.</translation>
    </message>
</context>
<context>
    <name>MainClass</name>
    <message>
        <location filename="../../hub/mainclasssession.cpp" line="+295"/>
        <location line="+49"/>
        <source>Not Connected</source>
        <translation>Brak połączenia</translation>
    </message>
    <message>
        <location line="-26"/>
        <source>Connecting...</source>
        <translation>Łączenie...</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Connected</source>
        <translation>Połączono</translation>
    </message>
</context>
<context>
    <name>MainContainer</name>
    <message numerus="yes">
        <location filename="../../windows/maincontainer.cpp" line="+354"/>
        <source>%n new activity</source>
        <translation>
            <numerusform>%n nowa aktywność</numerusform>
            <numerusform>%n nowe aktywności</numerusform>
            <numerusform>%n nowych aktywności</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n new activities</source>
        <translation>
            <numerusform>%n nowa aktywność</numerusform>
            <numerusform>%n nowe aktywności</numerusform>
            <numerusform>%n nowych aktywności</numerusform>
        </translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Show Dashboard</source>
        <translation>Pokaż pulpit</translation>
    </message>
</context>
<context>
    <name>MainContainerClass</name>
    <message>
        <location filename="../../windows/maincontainer.ui" line="+14"/>
        <source>MainContainer</source>
        <translation>MainContainer</translation>
    </message>
    <message>
        <location line="+142"/>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Click here to return to your Dashboard</source>
        <translation>Kliknij tutaj, aby wrócić do pulpitu</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Dashboard</source>
        <translation>Pulpit</translation>
    </message>
    <message>
        <location line="+118"/>
        <source>Online</source>
        <translation>Dostępny</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Away</source>
        <translation>Zaraz wracam</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Offline</source>
        <translation>Niedostępny</translation>
    </message>
</context>
<context>
    <name>MainToolbar</name>
    <message>
        <location filename="../ccqml/MainToolbar.qml" line="+113"/>
        <source>Contacts</source>
        <translation>Kontakty</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Tools</source>
        <translation>Narzędzia</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>New Stream</source>
        <translation>Nowy strumień</translation>
    </message>
</context>
<context>
    <name>NotifyWindowClass</name>
    <message>
        <location filename="../../windows/notifywindow.ui" line="+12"/>
        <source>NotifyWindow</source>
        <translation>NotifyWindow</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
</context>
<context>
    <name>Ombrix</name>
    <message>
        <location filename="../../windows/ombrix.cpp" line="+89"/>
        <source>Mi&amp;nimize</source>
        <translation>&amp;Minimalizuj</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ma&amp;ximize</source>
        <translation>Maksy&amp;malizuj</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Restore</source>
        <translation>&amp;Przywróć</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Quit</source>
        <translation>&amp;Zakończ</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+441"/>
        <source>Dovrecan</source>
        <translation>Dovrecan</translation>
    </message>
    <message>
        <location line="-399"/>
        <location line="+151"/>
        <location line="+69"/>
        <source>Logged Out</source>
        <translation>Wylogowano</translation>
    </message>
    <message>
        <location line="-206"/>
        <source>Main</source>
        <translation>Ogólne</translation>
    </message>
    <message>
        <location line="+130"/>
        <source>Logging in...</source>
        <translation>Logowanie...</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Connected</source>
        <translation>Połączono</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Loging Out</source>
        <translation>Wylogowywanie</translation>
    </message>
    <message>
        <location line="+124"/>
        <source>Dovrecan update completed</source>
        <translation>aktualizacji programu Dovrecan ukończono</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>Dovrecan Update</source>
        <translation>Aktualizacja programu Dovrecan</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>All rights reserved by the Dovrecan team.</source>
        <translation>Wszelkie prawa zastrzeżone przez zespół Dovrecan.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>version 1.0</source>
        <translation>wersja 1.0</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Minor ver.</source>
        <translation>Podwersja </translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Change Password</source>
        <translation>Zmiana hasła</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>New Password:</source>
        <translation>Nowe hasło:</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+2"/>
        <source>New Password</source>
        <translation>Nowe hasło</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>Your password has been changed</source>
        <translation>Hasło zostało zmienione</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Your password could not be changed</source>
        <translation>Nie udało się zmienić hasła</translation>
    </message>
</context>
<context>
    <name>OmbrixClass</name>
    <message>
        <location filename="../../windows/ombrix.ui" line="+20"/>
        <location line="+43"/>
        <source>Dovrecan</source>
        <translation>Dovrecan</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Tools</source>
        <translation>Narzędzia</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+113"/>
        <source>Help</source>
        <translation>Pomoc</translation>
    </message>
    <message>
        <location line="-101"/>
        <source>Change Password</source>
        <translation>Zmień hasło</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Log out</source>
        <translation>Wyloguj</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Quit</source>
        <translation>Zakończ</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Available</source>
        <translation>Dostępny</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Away</source>
        <translation>Zaraz wracam</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Do not disturb</source>
        <translation>Nie przeszkadzać</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Invisible</source>
        <translation>Niewidoczny</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Change Avatar</source>
        <translation>Zmień awatar</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Edit profile</source>
        <translation>Edytuj profil</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Skins</source>
        <translation>Skórki</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Invite friends</source>
        <translation>Zaproś znajomych</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Language</source>
        <translation>Język</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Settings</source>
        <translation>Ustawienia</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Manage plugins</source>
        <translation>Zarządzaj wtyczkami</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Check plugins update</source>
        <translation>Sprawdź aktualizacje wtyczek</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Check Ombrix update</source>
        <translation>Sprawdź aktualizacje programu Ombrix</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>About</source>
        <translation>O programie</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Add Contact</source>
        <translation>Dodaj kontakt</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Group management</source>
        <translation>Zarządzanie grupami</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Dashboard</source>
        <translation>Pulpit</translation>
    </message>
</context>
<context>
    <name>Plugins</name>
    <message>
        <location filename="../ccqml/Plugins.qml" line="+40"/>
        <source>Tools</source>
        <translation>Narzędzia</translation>
    </message>
</context>
<context>
    <name>ProfileEdit</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/ProfileEdit.qml" line="+37"/>
        <location line="+50"/>
        <source>Don&apos;t show</source>
        <translation>Nie pokazuj</translation>
    </message>
    <message>
        <location line="-26"/>
        <source>Change Picture</source>
        <translation>Zmień zdjęcie</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Full name</source>
        <translation>Imię i nazwisko</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Gender</source>
        <translation>Płeć</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Male</source>
        <translation>Mężczyzna</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Female</source>
        <translation>Kobieta</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>City</source>
        <translation>Miasto</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Country</source>
        <translation>Kraj</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Age</source>
        <translation>Wiek</translation>
    </message>
</context>
<context>
    <name>PublicChannels</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/PublicChannels.qml" line="+17"/>
        <source>Public Channels</source>
        <translation>Kanały publiczne</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>No public channels.</source>
        <translation>Brak kanałów publicznych.</translation>
    </message>
</context>
<context>
    <name>PublicClubs</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/PublicClubs.qml" line="+74"/>
        <source>Public clubs</source>
        <translation>Kluby publiczne</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>No public clubs.</source>
        <translation>Brak klubów publicznych.</translation>
    </message>
</context>
<context>
    <name>PublicPhotos</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/PublicPhotos.qml" line="+19"/>
        <source>Photos</source>
        <translation>Zdjęcia</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>No photos.</source>
        <translation>Brak zdjęć.</translation>
    </message>
</context>
<context>
    <name>PublicPhotosMain</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/PublicPhotosMain.qml" line="+18"/>
        <source>Add Photo</source>
        <translation>Dodaj zdjęcie</translation>
    </message>
</context>
<context>
    <name>PublicProfile</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/PublicProfile.qml" line="+48"/>
        <source>Public Channels</source>
        <translation>Kanały publiczne</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Photos</source>
        <translation>Zdjęcia</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <location filename="../../core/translation.cpp" line="+13"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Yes</source>
        <translation>&amp;Tak</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;No</source>
        <translation>&amp;Nie</translation>
    </message>
</context>
<context>
    <name>SearchText</name>
    <message>
        <location filename="../../plugins/profile/resources/components/SearchText.qml" line="+8"/>
        <source>Filter</source>
        <translation>Filtruj</translation>
    </message>
    <message>
        <location filename="../ccqml/SearchText.qml" line="+34"/>
        <source>Search</source>
        <translation>Szukaj</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <location filename="../../windows/settingsdialog.cpp" line="+29"/>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
</context>
<context>
    <name>SettingsDialogClass</name>
    <message>
        <location filename="../../windows/settingsdialog.ui" line="+9"/>
        <source>Dovrecan settings</source>
        <translation>Ustawienia programu Dovrecan</translation>
    </message>
</context>
<context>
    <name>UpdateWorker</name>
    <message>
        <location filename="../../windows/updateworker.cpp" line="+85"/>
        <source>New Dovrecan version is available. Do you want to download it now?</source>
        <translation>Dostępna jest nowa wersja programu Dovrecan. Czy chcesz ją teraz pobrać?</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>New version of Dovrecan is redy to install. Do you want to install it now?</source>
        <translation>Nowa wersja programu Dovrecan jest gotowa do instalacji. Czy chcesz ją teraz zainstalować?</translation>
    </message>
</context>
<context>
    <name>UserInformation</name>
    <message>
        <location filename="../ccqml/UserInformation.qml" line="+96"/>
        <source>Username:</source>
        <translation>Nazwa użytkownika:</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Full Name:</source>
        <translation>Imię i nazwisko:</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Gender:</source>
        <translation>Płeć:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Female</source>
        <translation>Kobieta</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Male</source>
        <translation>Mężczyzna</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Country:</source>
        <translation>Kraj:</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>City:</source>
        <translation>Miasto:</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Age:</source>
        <translation>Wiek:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Edit Data</source>
        <translation>Edytuj dane</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Add Contact</source>
        <translation>Dodaj kontakt</translation>
    </message>
</context>
<context>
    <name>UserSnapshot</name>
    <message>
        <location filename="../ccqml/UserSnapshot.qml" line="+34"/>
        <source>User details</source>
        <translation>Dane użytkownika</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Full Name</source>
        <translation>Imię i nazwisko</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Username</source>
        <translation>Nazwa użytkownika</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Country</source>
        <translation>Kraj</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>City</source>
        <translation>Miasto</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Age</source>
        <translation>Wiek</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Gender</source>
        <translation>Płeć</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Accept User</source>
        <translation>Przyjmij użytkownika</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Deny User</source>
        <translation>Odrzuć użytkownika</translation>
    </message>
</context>
<context>
    <name>UsersList</name>
    <message>
        <location filename="../../plugins/profile/resources/group/UsersList.qml" line="+61"/>
        <source>Delete user from group</source>
        <translation>Usuń użytkownika z grupy</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>No members yet.</source>
        <translation>Na razie brak członków.</translation>
    </message>
</context>
<context>
    <name>YourFollowers</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/YourFollowers.qml" line="+19"/>
        <source>My Followers</source>
        <translation>Moi obserwujący</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Filter followers</source>
        <translation>Filtruj obserwujących</translation>
    </message>
    <message>
        <location line="+60"/>
        <source>Follows you since %1</source>
        <translation>Obserwuje Cię od %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Remove User from Followers</source>
        <translation>Usuń użytkownika z obserwujących</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Nobody follows you yet.</source>
        <translation>Nikt Cię jeszcze nie obserwuje.</translation>
    </message>
</context>
<context>
    <name>group</name>
    <message>
        <location filename="../../plugins/profile/resources/group/group.qml" line="+31"/>
        <source>Groups</source>
        <translation>Grupy</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>New group</source>
        <translation>Nowa grupa</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Add group</source>
        <translation>Dodaj grupę</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Choose a group to see its members, then drag contacts onto it.</source>
        <translation>Wybierz grupę, aby zobaczyć jej członków, a potem przeciągnij na nią kontakty.</translation>
    </message>
</context>
<context>
    <name>pelidor</name>
    <message>
        <location filename="../../plugins/profile/pelidor.cpp" line="+25"/>
        <location line="+93"/>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <location line="-24"/>
        <source>Find Users</source>
        <translation>Znajdź użytkowników</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Find and add users to contacts</source>
        <translation>Znajdź użytkowników i dodaj ich do kontaktów</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Followers</source>
        <translation>Obserwujący</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>See your followers</source>
        <translation>Zobacz, kto Cię obserwuje</translation>
    </message>
</context>
<context>
    <name>toolbarYourFollowers</name>
    <message>
        <location filename="../../plugins/profile/resources/findusers/toolbarYourFollowers.qml.in" line="+21"/>
        <source>Followers</source>
        <translation>Obserwujący</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Followers are people who follow you: they see what you share publicly, without being your contacts. You can remove anyone from your followers. </source>
        <translation>Obserwujący to osoby, które Cię obserwują: widzą to, co udostępniasz publicznie, choć nie są Twoimi kontaktami. Każdego możesz usunąć z obserwujących. </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Learn More</source>
        <translation>Dowiedz się więcej</translation>
    </message>
</context>
<context>
    <name>uiAddUserWindow</name>
    <message>
        <location filename="../../windows/uiadduserwindow.cpp" line="+117"/>
        <source>Find User</source>
        <translation>Znajdź użytkownika</translation>
    </message>
</context>
<context>
    <name>uiAddUserWindowClass</name>
    <message>
        <location filename="../../windows/uiadduserwindow.ui" line="+9"/>
        <source>Find User</source>
        <translation>Znajdź użytkownika</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Search parameters</source>
        <translation>Kryteria wyszukiwania</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Enter search text:</source>
        <translation>Wpisz szukany tekst:</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>search</source>
        <translation>szukaj</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Results</source>
        <translation>Wyniki</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Username</source>
        <translation>Nazwa użytkownika</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Name</source>
        <translation>Imię i nazwisko</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>City</source>
        <translation>Miasto</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Add selected</source>
        <translation>Dodaj zaznaczonych</translation>
    </message>
</context>
<context>
    <name>uiContacts</name>
    <message>
        <location filename="../../widgetpanes/uicontacts.cpp" line="+74"/>
        <source>Users</source>
        <translation>Użytkownicy</translation>
    </message>
    <message>
        <location line="+184"/>
        <source>New User Request</source>
        <translation>Prośba nowego użytkownika</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>User</source>
        <translation>Użytkownik</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>wants to send you a message. Do you want to accept this request?</source>
        <translation>chce wysłać Ci wiadomość. Czy chcesz przyjąć tę prośbę?</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Delete Contact</source>
        <translation>Usuń kontakt</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Do you want to delete selected Contacts?</source>
        <translation>Czy chcesz usunąć zaznaczone kontakty?</translation>
    </message>
</context>
<context>
    <name>uiContactsClass</name>
    <message>
        <location filename="../../widgetpanes/uicontacts.ui" line="+11"/>
        <source>uiContacts</source>
        <translation>uiContacts</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Online</source>
        <translation>Dostępny</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Away</source>
        <translation>Zaraz wracam</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Do not disturb</source>
        <translation>Nie przeszkadzać</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Invisible</source>
        <translation>Niewidoczny</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Add contact</source>
        <translation>Dodaj kontakt</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Delete Contact</source>
        <translation>Usuń kontakt</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Status: </source>
        <translation>Status: </translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Add Contact</source>
        <translation>Dodaj kontakt</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Change status</source>
        <translation>Zmień status</translation>
    </message>
</context>
<context>
    <name>uiContainerViewClass</name>
    <message>
        <location filename="../../windows/uicontainerview.ui" line="+14"/>
        <source>uiContainerView</source>
        <translation>uiContainerView</translation>
    </message>
</context>
<context>
    <name>uiDashBoardClass</name>
    <message>
        <location filename="../../widgetpanes/uidashboard.ui" line="+9"/>
        <source>uiDashBoard</source>
        <translation>uiDashBoard</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>GroupBox</source>
        <translation>GroupBox</translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+5"/>
        <location line="+6"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Change data</source>
        <translation>Zmień dane</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>sss</source>
        <translation>sss</translation>
    </message>
</context>
<context>
    <name>uiLoginWidgetClass</name>
    <message>
        <location filename="../../windows/uiloginwidget.ui" line="+9"/>
        <source>uiLoginWidget</source>
        <translation>uiLoginWidget</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>Welcome to Dovrecan
Login in progress ...</source>
        <translation>Witamy w programie Dovrecan
Trwa logowanie...</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Username</source>
        <translation>Login</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Password</source>
        <translation>Hasło</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Remember me</source>
        <translation>Zapamiętaj mnie</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Login</source>
        <translation>Zaloguj</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Lost password</source>
        <translation>Nie pamiętam hasła</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Create account</source>
        <translation>Załóż konto</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>&lt;&lt; Back</source>
        <translation>&lt;&lt; Wstecz</translation>
    </message>
</context>
<context>
    <name>uiMainSettings</name>
    <message>
        <location filename="../../windows/uimainsettings.cpp" line="+47"/>
        <source>The port must be a number from 1 to 65535; nothing was saved.</source>
        <translation>Port musi być liczbą od 1 do 65535; niczego nie zapisano.</translation>
    </message>
</context>
<context>
    <name>uiMainSettingsClass</name>
    <message>
        <location filename="../../windows/uimainsettings.ui" line="+9"/>
        <source>uiMainSettings</source>
        <translation>uiMainSettings</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Ports</source>
        <translation>Porty</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Tcp server port</source>
        <translation>Port serwera TCP</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Save settings</source>
        <translation>Zapisz ustawienia</translation>
    </message>
</context>
<context>
    <name>uiManagePlugins</name>
    <message>
        <location filename="../../windows/uimanageplugins.cpp" line="+70"/>
        <source>Not loaded: %1</source>
        <translation>Nie wczytano: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Update not installed: %1</source>
        <translation>Aktualizacja nie została zainstalowana: %1</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Restart Dovrecan to apply changes</source>
        <translation>Uruchom ponownie program Dovrecan, aby zastosować zmiany</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+2"/>
        <source>Plugins</source>
        <translation>Wtyczki</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>These plugins could not be downloaded: %1. Try again later.</source>
        <translation>Nie udało się pobrać tych wtyczek: %1. Spróbuj ponownie później.</translation>
    </message>
</context>
<context>
    <name>uiManagePluginsClass</name>
    <message>
        <location filename="../../windows/uimanageplugins.ui" line="+9"/>
        <source>Plugins</source>
        <translation>Wtyczki</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Ombrix plugins</source>
        <translation>Wtyczki Ombrix</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Plugin name</source>
        <translation>Nazwa wtyczki</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plugin description</source>
        <translation>Opis wtyczki</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>uiPersonalize</name>
    <message>
        <location filename="../../widgetpanes/uipersonalize.cpp" line="+85"/>
        <source>Open File</source>
        <translation>Otwórz plik</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Images (*.png *.xpm *.jpg)</source>
        <translation>Obrazy (*.png *.xpm *.jpg)</translation>
    </message>
</context>
<context>
    <name>uiPersonalizeClass</name>
    <message>
        <location filename="../../widgetpanes/uipersonalize.ui" line="+9"/>
        <source>Personal data</source>
        <translation>Dane osobowe</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Basic data</source>
        <translation>Dane podstawowe</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Change avatar</source>
        <translation>Zmień awatar</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>browse ...</source>
        <translation>przeglądaj...</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Full name</source>
        <translation>Imię i nazwisko</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Gender</source>
        <translation>Płeć</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Male</source>
        <translation>Mężczyzna</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Female</source>
        <translation>Kobieta</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Extended data</source>
        <translation>Dane dodatkowe</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>City</source>
        <translation>Miasto</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Country</source>
        <translation>Kraj</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Email</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>uiPluginDispatcherClass</name>
    <message>
        <location filename="../../widgetpanes/uiplugindispatcher.ui" line="+9"/>
        <source>uiPluginDispatcher</source>
        <translation>uiPluginDispatcher</translation>
    </message>
</context>
<context>
    <name>uiUserProfileViewClass</name>
    <message>
        <location filename="../../widgetpanes/uiuserprofileview.ui" line="+9"/>
        <source>uiUserProfileView</source>
        <translation>uiUserProfileView</translation>
    </message>
    <message>
        <location line="+34"/>
        <location line="+75"/>
        <source>GroupBox</source>
        <translation>GroupBox</translation>
    </message>
    <message>
        <location line="-64"/>
        <location line="+7"/>
        <location line="+7"/>
        <location line="+6"/>
        <location line="+6"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>1</source>
        <translation>1</translation>
    </message>
</context>
<context>
    <name>userinfo</name>
    <message>
        <location filename="../ccqml/userinfo.qml" line="+63"/>
        <source>NAVIGATION</source>
        <translation>NAWIGACJA</translation>
    </message>
</context>
</TS>

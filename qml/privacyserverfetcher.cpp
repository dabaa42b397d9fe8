/*
 * Supplies the privacy fetcher that asks the main server for the given users' settings.
 */
#include "databaseoperations.h"

#include "mainservercommands.h"

DatabaseOperations::PrivacyFetcher DatabaseOperations::serverPrivacyFetcher()
{
    return [](const QStringList& users) { return MainServerCommands::getPrivacySettings(users); };
}

// The objects that other plug-ins publish to every page, and what the pages
// do with them. While no loaded plug-in publishes one, the click that needs
// it ends there.

function streams() {
    return typeof streamOperations !== "undefined" ? streamOperations : null
}

function lookup() {
    return typeof lookupOperations !== "undefined" ? lookupOperations : null
}

// A user's streams on the dashboard when there are any, else the user's view.
function openUser(user) {
    var operations = streams()
    if (operations === null)
        return
    if (operations.getNumOfStreamsForUser(user) > 0) {
        operations.filterDashboardStreams(user)
        usersOperations.showDashBoard()
    } else {
        usersOperations.setUser(user)
    }
}

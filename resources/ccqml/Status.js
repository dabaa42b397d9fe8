.pragma library

// How much of the on-line picture shows for a status: on-line 1, away 0.5,
// do not disturb 0.3, off-line or unknown not at all.
function opacity(status) {
    if (status === 1)
        return 1
    if (status === 2)
        return 0.5
    if (status === 3)
        return 0.3
    return 0
}

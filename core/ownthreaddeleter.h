#ifndef OWNTHREADDELETER_H
#define OWNTHREADDELETER_H

class QObject;

// Deleter for shared pointers to objects that receive queued calls: the
// object dies on its own thread, between two of its slots, rather than under
// a slot running there. Deleted at once when that thread is the caller's or
// no longer runs.
void deleteOnOwnThread(QObject* object);

#endif

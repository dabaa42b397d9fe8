#ifndef COMMONRESOURCES_H
#define COMMONRESOURCES_H

// Registers the status pictures, flags and country list compiled into the
// static library. Needed before the first use of their ":/" paths, since the
// linker drops resource objects that nothing refers to. Cheap after the first
// call; any thread.
void ensureCommonResources();

#endif

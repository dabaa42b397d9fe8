#ifndef COMMONRESOURCES_H
#define COMMONRESOURCES_H

// Registers every resource file compiled into the program's static library:
// the status pictures, flags and country list, the style sheet, the QML pages
// and whatever a folder adds with dovrecan_add_resources() in CMake. Needed
// before the first use of their ":/" paths, since the linker drops resource
// objects that nothing refers to. Cheap after the first call; any thread.
void ensureCommonResources();

#endif

#pragma once

#include <QString>

// Loads one of the app's own libraries that nothing links (the scan library, the network
// library) and finds its one entry. The libraries lie beside the core library, in the build
// tree as where they are installed, and are loaded from there by path, which holds whoever
// calls the loader (a sanitizer's interceptor included); a platform that keeps them elsewhere
// finds them by name. The entry's address, or null with the reason in error ("not loaded: …",
// "<name>: no <symbol>"). A loaded library stays loaded.
[[nodiscard]] void *privateLibraryEntry(const QString &name, const char *symbol, QString *error);

#pragma once

#include <QString>

// Loads one of the app's own libraries that nothing links (the scan library, the network
// library). They lie beside the core library, in the build tree as where they are installed,
// and are loaded from there by path, which holds whoever calls the loader (a sanitizer's
// interceptor included); a platform that keeps them elsewhere finds them by name. Null, with
// the loader's reason in error, when neither works. A loaded library stays loaded.
[[nodiscard]] void *openPrivateLibrary(const QString &name, QString *error);

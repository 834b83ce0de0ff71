/*
 * Opens a private shared library with dlopen and looks up one symbol in it. The directory of the
 * library holding privateLibraryEntry, found through dladdr, is tried first; otherwise the bare
 * name goes to the loader's own search.
 */
#include "base/privatelibrary.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

// The library beside the core library when it is there, else the one the loader finds by name.
void *open(const QString &name, QString *error)
{
    QString path = name;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&privateLibraryEntry), &self) && self.dli_fname) {
        const QString beside
            = QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath() + QLatin1Char('/') + name;
        if (QFileInfo::exists(beside))
            path = beside;
    }
    // Clears any earlier loader error, so the dlerror after a failed dlopen reports only this
    // failure.
    dlerror();
    if (void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    const char *why = dlerror();
    *error = QStringLiteral("not loaded: ") + (why ? QString::fromLocal8Bit(why) : path);
    return nullptr;
}

} // namespace

void *privateLibraryEntry(const QString &name, const char *symbol, QString *error)
{
    void *handle = open(name, error);
    if (!handle)
        return nullptr;
    void *entry = dlsym(handle, symbol);
    // The handle stays open even when the symbol is missing; only the reason is set.
    if (!entry)
        *error = QStringLiteral("%1: no %2").arg(name, QLatin1StringView(symbol));
    return entry;
}

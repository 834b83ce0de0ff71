#include "server/platformnetwork.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

#ifndef VY_NET_LIBRARY
#define VY_NET_LIBRARY "libvynet.so"
#endif

namespace {

// The network library lies beside this one (the core library), in the build tree as where it
// is installed; a platform that keeps its libraries elsewhere finds it by name.
void *openBeside()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&platformNetwork), &self) && self.dli_fname) {
        const QString beside = QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath()
            + QLatin1Char('/') + QStringLiteral(VY_NET_LIBRARY);
        if (void *handle = dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return dlopen(VY_NET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
}

PlatformNetwork *open()
{
    void *handle = openBeside();
    if (!handle) {
        const char *why = dlerror();
        qWarning("network state unknown: %s", why ? why : VY_NET_LIBRARY);
        return nullptr;
    }
    auto entry = reinterpret_cast<OpenPlatformNetwork>(dlsym(handle, OpenPlatformNetworkSymbol));
    return entry ? entry() : nullptr;
}

} // namespace

PlatformNetwork *platformNetwork()
{
    static PlatformNetwork *const network = open();
    return network;
}

#include "server/platformnetwork.h"

#include "base/privatelibrary.h"

#include <dlfcn.h>

#ifndef VY_NET_LIBRARY
#define VY_NET_LIBRARY "libvynet.so"
#endif

namespace {

PlatformNetwork *open()
{
    QString error;
    void *handle = openPrivateLibrary(QStringLiteral(VY_NET_LIBRARY), &error);
    if (!handle) {
        qWarning("network state unknown: %s", qPrintable(error));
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

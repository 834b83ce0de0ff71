/*
 * Loads the platform network backend from a private library on the first call to platformNetwork
 * and hands out that same pointer afterwards, null when loading failed.
 */
#include "server/platformnetwork.h"

#include "base/privatelibrary.h"

#ifndef VY_NET_LIBRARY
#define VY_NET_LIBRARY "libvynet.so"
#endif

namespace {

PlatformNetwork *open()
{
    QString error;
    const auto entry = reinterpret_cast<OpenPlatformNetwork>(
        privateLibraryEntry(QStringLiteral(VY_NET_LIBRARY), OpenPlatformNetworkSymbol, &error));
    if (!entry) {
        qWarning("network state unknown: %s", qPrintable(error));
        return nullptr;
    }
    return entry();
}

} // namespace

PlatformNetwork *platformNetwork()
{
    static PlatformNetwork *const network = open();
    return network;
}

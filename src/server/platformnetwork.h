#pragma once

#include <QMetaObject>
#include <functional>

class QObject;

// How the platform sees the network: the states of Qt's network information, in its order.
enum class Reachability { Unknown, Disconnected, Local, Site, Online };

// The platform's network information. It comes from the network library (libvynet, the one
// part that links Qt Network), loaded at its first use: the backends it loads talk to GLib and
// D-Bus, and Qt Network brings its own libraries, none of which a start needs.
class PlatformNetwork {
public:
    virtual ~PlatformNetwork() = default;
    [[nodiscard]] virtual Reachability reachability() const = 0;
    // Calls onChange with each new state, in context's thread, while context lives.
    virtual QMetaObject::Connection watch(
        QObject *context, std::function<void(Reachability)> onChange)
        = 0;
};

// The platform's network information; null when the library or a backend for reachability
// cannot be loaded (the state is then unknown). Loaded once, on the UI thread.
[[nodiscard]] PlatformNetwork *platformNetwork();

// The network library's one entry, found by name.
using OpenPlatformNetwork = PlatformNetwork *(*)();
inline constexpr char OpenPlatformNetworkSymbol[] = "vynet_platform_network";

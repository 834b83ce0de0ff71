// The network library: the platform's network information through Qt Network.
#include "server/platformnetwork.h"

#include <QNetworkInformation>

namespace {

// Each enumerator of Reachability is pinned to the integer of its Qt counterpart, so fromQt can
// convert by value alone; reordering either enum stops the build here.
static_assert(int(Reachability::Unknown) == int(QNetworkInformation::Reachability::Unknown));
static_assert(
    int(Reachability::Disconnected) == int(QNetworkInformation::Reachability::Disconnected));
static_assert(int(Reachability::Local) == int(QNetworkInformation::Reachability::Local));
static_assert(int(Reachability::Site) == int(QNetworkInformation::Reachability::Site));
static_assert(int(Reachability::Online) == int(QNetworkInformation::Reachability::Online));

Reachability fromQt(QNetworkInformation::Reachability r)
{
    return static_cast<Reachability>(int(r));
}

class QtPlatformNetwork final : public PlatformNetwork {
public:
    explicit QtPlatformNetwork(QNetworkInformation *info) : m_info(info) { }
    [[nodiscard]] Reachability reachability() const override
    {
        return fromQt(m_info->reachability());
    }
    QMetaObject::Connection watch(
        QObject *context, std::function<void(Reachability)> onChange) override
    {
        // With context as the receiver, Qt calls onChange in context's thread and drops the
        // connection when context is destroyed; the callback is moved into the lambda, which
        // converts each Qt state before passing it on.
        return QObject::connect(m_info, &QNetworkInformation::reachabilityChanged, context,
            [onChange = std::move(onChange)](
                QNetworkInformation::Reachability r) { onChange(fromQt(r)); });
    }

private:
    QNetworkInformation *m_info;
};

} // namespace

extern "C" Q_DECL_EXPORT PlatformNetwork *vynet_platform_network()
{
    // Without a backend that offers reachability, null is returned, which the header defines as
    // the unknown state.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return nullptr;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return nullptr;
    // The function-local static is built once, on the first call that gets past both checks,
    // around the instance seen then; every later successful call returns that same object.
    static QtPlatformNetwork network(info);
    return &network;
}

// The exported function must have exactly the pointer type the loader resolves under
// OpenPlatformNetworkSymbol, or the build fails.
static_assert(std::is_same_v<decltype(&vynet_platform_network), OpenPlatformNetwork>);

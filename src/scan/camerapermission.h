#pragma once

#include <QList>
#include <QStringList>
#include <functional>

// Asks the platform for permissions, shaped like a phone's permission service: the names asked
// for go in; the platform may first want a rationale shown, and goes on with the request once
// the given continuation is called; the result has one grant state per name.
class CameraPermission {
public:
    enum class State { Granted, Denied };
    using Rationale = std::function<void(const QStringList &names, std::function<void()> carryOn)>;
    using Result = std::function<void(const QStringList &names, const QList<State> &states)>;

    virtual ~CameraPermission() = default;
    virtual void request(const QStringList &names, const Rationale &rationale, const Result &result)
        = 0;
};

// A desktop asks nobody: every name is granted at once, without a rationale.
class DesktopCameraPermission final : public CameraPermission {
public:
    void request(
        const QStringList &names, const Rationale &rationale, const Result &result) override
    {
        Q_UNUSED(rationale);
        result(names, QList<State>(names.size(), State::Granted));
    }
};

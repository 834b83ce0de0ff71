#include "base/ending.h"

#include <vector>

namespace {

bool g_begun = false; // UI thread only

// Never destroyed: the frames stay reachable until the process is gone (a leak checker at the
// exit sees them kept, not lost).
std::vector<std::coroutine_handle<>> &leftFrames()
{
    static auto *const frames = new std::vector<std::coroutine_handle<>>;
    return *frames;
}

} // namespace

namespace Ending {

bool begun()
{
    return g_begun;
}

void begin()
{
    g_begun = true;
}

void NotResumed::await_suspend(std::coroutine_handle<> handle) const
{
    leftFrames().push_back(handle);
}

int leftSuspended()
{
    return int(leftFrames().size());
}

} // namespace Ending

#pragma once

#include <coroutine>

// The end of the app, as every room can ask it. The end sequence begins it once (the end button,
// the window closed, SIGTERM, SIGINT or SIGHUP); from then on nothing new starts: the server
// link refuses calls, no box opens, and a handler whose wait ends is not resumed. A punch a
// handler carries is already in the database and waits for the next start, so the end brings
// nothing in flight to its outcome and never waits for a server.
//
// UI thread only. Once begun, the end stays begun: the process is ending.
namespace Ending {

[[nodiscard]] bool begun();
void begin();

// Awaited where a coroutine would go on after the end has begun (a wait that ended, a call or a
// box asked for): the coroutine stays suspended for good and its caller is never resumed. Its
// frame is kept, reachable, for the life of the process, like everything a worker may still
// touch at the exit; nothing in it runs again, and no destructor of its locals runs after the
// objects they point at are gone.
struct NotResumed {
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept { }
};

// How many coroutines were left suspended by NotResumed.
[[nodiscard]] int leftSuspended();

} // namespace Ending

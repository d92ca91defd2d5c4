#pragma once

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <initializer_list>

// Hosts install an X error handler of their own; the framework does so only for a standalone
// application, not for a console program like a test. Without one, Xlib's default handler ends the
// process on a harmless error, such as a window-manager atom that a bare X server (Xvfb) never
// created. Call once, before any window is shown. libX11 is looked up at run time, as the framework
// does, so nothing links against it.
//
// Like a host's, the handler is the process's one: every connection's errors reach it, on whichever
// thread made the failing request. It passes over each, as a lenient host does, and notes the
// connection (the Display) it came on, so a test can tell whose errors reached the host.
namespace hostXErrors
{
using ErrorHandler = int (*) (void*, void*);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

// Far more than any test provokes; errors beyond it are counted but not told apart.
constexpr int logSize = 1 << 16;
inline std::array<std::atomic<const void*>, logSize> connections {};
inline std::atomic<int> count { 0 };

inline int handle (void* display, void*)
{
    const auto index = count.fetch_add (1);
    if (index < logSize)
        connections[(size_t) index].store (display);
    return 0;
}

inline SetErrorHandler setErrorHandler()
{
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        return reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler"));
    return nullptr;
}

// The errors the handler has been handed from the `from`th on (a count read earlier) that came on
// a connection other than those listed.
inline int countOnOtherConnections (int from, std::initializer_list<const void*> listed)
{
    int found = 0;
    for (int i = from; i < count.load() && i < logSize; ++i)
    {
        const auto* connection = connections[(size_t) i].load();
        bool isListed = false;
        for (const auto* each : listed)
            isListed = isListed || each == connection;
        found += isListed ? 0 : 1;
    }
    return found;
}

// The errors from the `from`th on that came on `connection`.
inline int countOn (int from, const void* connection)
{
    int found = 0;
    for (int i = from; i < count.load() && i < logSize; ++i)
        found += connections[(size_t) i].load() == connection ? 1 : 0;
    return found;
}
} // namespace hostXErrors

inline void installHostXErrorHandler()
{
    if (auto setHandler = hostXErrors::setErrorHandler())
        setHandler (hostXErrors::handle);
}

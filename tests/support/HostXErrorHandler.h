#pragma once

#include <dlfcn.h>

// Hosts install an X error handler of their own; the framework does so only for a standalone
// application, not for a console program like a test. Without one, Xlib's default handler ends the
// process on a harmless error, such as a window-manager atom that a bare X server (Xvfb) never
// created. Call once, before any window is shown. libX11 is looked up at run time, as the framework
// does, so nothing links against it.
inline void installHostXErrorHandler()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

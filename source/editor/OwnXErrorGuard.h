#pragma once

#include <juce_core/juce_core.h>

namespace marrowfen::editor
{
// Keeps the X errors of the plug-in's own connection to the display away from the host.
//
// Inside a host the framework installs no X error handler: an error raised on its connection goes
// to the host's process-wide handler, and a host's handler commonly ends the process. The framework
// raises such errors in the normal course of closing a window. When a host takes the window that
// holds the editor's away first, the editor's window goes with it, and the framework's later
// requests on it fail; and on a lost focus it asks for the parent of the window that has the focus,
// which another client may destroy between the two requests. None of them means anything to the
// host.
//
// While any guard exists (one per editor, made and destroyed on the message thread), a handler of
// our own sits in front of the one it replaced: it drops errors raised on the framework's
// connection and hands every other error on. It goes back when the last guard has gone and the
// framework has torn down the window that showed it (on the message loop's next turn, since that
// window goes after the editor), unless something else has replaced it meanwhile: then it stays
// in that handler's chain, passing everything on, for as long as the module is loaded. Elsewhere
// than on X a guard does nothing.
class OwnXErrorGuard
{
public:
    OwnXErrorGuard();
    ~OwnXErrorGuard();

private:
    JUCE_DECLARE_NON_COPYABLE (OwnXErrorGuard)
};
} // namespace marrowfen::editor

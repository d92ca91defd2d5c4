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
// While any guard exists (one per editor, made and destroyed on the thread the host gives the
// editor), a handler of our own in front of the one it replaced drops errors raised on the
// framework's connection and hands every other error on. Once no guard exists and the framework
// has torn down the window that showed the last editor (on the message loop's next turn, since
// that window goes after the editor), it passes everything on.
//
// The handler goes in with the first editor and is never taken out. Xlib tells which handler is in
// place only by setting another, and a host sets handlers over ours and puts back the ones it
// replaced whenever it likes, so taking ours out could undo a host's. Since a host can reach ours
// for as long as it runs, even after it has unloaded the plug-in, putting it in keeps the module
// loaded for the life of the process; where that cannot be done, no handler goes in. Elsewhere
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

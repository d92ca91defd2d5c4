#pragma once

#include <memory>
#include <string>
#include <vector>

// Real mouse and keyboard input through the X server's test extension, as a user's hands make it:
// the server moves its pointer, grabs and delivers button and key events to whichever window they
// reach, exactly as for a physical device. Also the few window operations a host performs on its own
// windows. libX11 and libXtst are looked up at run time, as the framework does, so nothing links
// against them. Windows are X window IDs.
class XTestInput
{
public:
    XTestInput();  // its own connection to the display the framework uses
    ~XTestInput();

    // Whether the display, both libraries and the test extension were found.
    bool isAvailable() const;

    enum class Button
    {
        left = 1,
        right = 3,
    };

    void moveTo (int screenX, int screenY);
    void pressButton (Button button = Button::left);
    void releaseButton (Button button = Button::left);
    // Presses and releases the key of each character: digits, letters and '.'.
    void type (const std::string& characters);
    void pressReturn();

    // The innermost window at a point of the screen.
    unsigned long windowAt (int screenX, int screenY) const;
    // Where the server has its pointer, and the innermost window there.
    struct Pointer
    {
        int x = 0, y = 0;
        unsigned long window = 0;
    };
    Pointer pointer() const;
    // The pixels of a rectangle of a window, row by row, as the server shows them; none when the
    // window does not show the whole rectangle on the screen. A window drawn by another client (a
    // plug-in's) shows what that client last drew there.
    std::vector<unsigned long> picture (unsigned long window, int x, int y, int width, int height) const;
    // Whether the window and all its ancestors are mapped, so that it shows and takes input.
    bool isViewable (unsigned long window) const;
    // The window that `window` sits in (the root for a top-level one); 0 once it is gone.
    unsigned long parentOf (unsigned long window) const;
    // Sends the client that made `window` a message of no meaning to it, so that it reads its
    // connection again (see RealInputWaits.h).
    void wake (unsigned long window);
    // An input-only window inside `parent`, where a host keeps the keyboard focus for itself.
    unsigned long createFocusWindow (unsigned long parent);
    // A shown top-level window of a host's own at the screen's origin, to hold a plug-in's window.
    unsigned long createHostWindow (int width, int height);
    // Shows or hides a window, as a host does its own.
    void setShown (unsigned long window, bool shown);
    // Destroys a window and all inside it, as a host destroys its own: the X server lets any client
    // destroy any window, a plug-in's inside a host's included.
    void destroyWindow (unsigned long window);
    void setFocus (unsigned long window);
    unsigned long focus() const;
    // A short-lived window of a host's, `depth` windows deep in windows of its own, takes the
    // keyboard focus and goes again with them all: focus then lies where the server reverts it.
    void focusShortLivedWindow (int depth);
    // This connection's Display, as an X error handler is handed it.
    const void* connection() const;

private:
    struct Library;
    std::unique_ptr<Library> x;
};

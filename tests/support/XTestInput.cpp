/*
 * Drives the X server's pointer, buttons and keys and queries and makes windows through a
 * connection of its own, with every libX11 and libXtst call looked up by name at run time into
 * function pointers held in Library. XTestInput owns one Library, whose constructor opens both
 * libraries, finds every call and opens the display; `available` is true only when all of that and
 * the test extension succeeded. Each method that talks to the server checks `available` first,
 * directly or through isViewable, and otherwise does nothing or returns an empty value. Calls that
 * change server state end with XSync, so the server has handled them before the method returns.
 * Windows made here are kept in `created` and destroyed when the connection closes, unless
 * destroyWindow removed them first.
 */
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

// The calls the two libraries are asked for, by name.
struct XTestInput::Library
{
    // Stores the symbol in `function`, or null when the library did not open or lacks the name,
    // and returns whether it was found.
    template <typename Function>
    bool find (void* library, const char* name, Function& function)
    {
        function = library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
        return function != nullptr;
    }

    Library()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);

        // The && chain stops at the first missing call and leaves the rest null; `found` false
        // then skips opening the display, so `available` stays false and none of the pointers is
        // ever called.
        const bool found = find (x11, "XOpenDisplay", openDisplay) && find (x11, "XCloseDisplay", closeDisplay)
                        && find (x11, "XSync", sync) && find (x11, "XDefaultRootWindow", defaultRootWindow)
                        && find (x11, "XKeysymToKeycode", keysymToKeycode)
                        && find (x11, "XTranslateCoordinates", translateCoordinates)
                        && find (x11, "XCreateWindow", createWindow) && find (x11, "XMapWindow", mapWindow)
                        && find (x11, "XUnmapWindow", unmapWindow)
                        && find (x11, "XDestroyWindow", destroyWindow) && find (x11, "XSetInputFocus", setInputFocus)
                        && find (x11, "XGetInputFocus", getInputFocus) && find (x11, "XQueryPointer", queryPointer)
                        && find (x11, "XGetWindowAttributes", getWindowAttributes)
                        && find (x11, "XQueryTree", queryTree) && find (x11, "XFree", free)
                        && find (x11, "XInternAtom", internAtom) && find (x11, "XSendEvent", sendEvent)
                        && find (x11, "XGetImage", getImage)
                        && find (xtst, "XTestQueryExtension", queryExtension)
                        && find (xtst, "XTestFakeMotionEvent", fakeMotion)
                        && find (xtst, "XTestFakeButtonEvent", fakeButton) && find (xtst, "XTestFakeKeyEvent", fakeKey);

        // A server busy with the windows of the test before may not take a new connection at once.
        for (int attempt = 0; found && display == nullptr && attempt < 50; ++attempt)
        {
            // Null opens the display named by the DISPLAY environment variable; 50 tries 100 ms
            // apart give the server about five seconds.
            display = openDisplay (nullptr);
            if (display == nullptr)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        int event = 0, error = 0, major = 0, minor = 0;
        // queryExtension is only reached with an open display, which itself needs every call
        // found; the four numbers it reports are not used.
        available = display != nullptr && queryExtension (display, &event, &error, &major, &minor);
    }

    ~Library()
    {
        // Windows still listed are destroyed while the connection that made them is still open.
        for (auto window : created)
            destroyWindow (display, window);

        if (display != nullptr)
            closeDisplay (display);
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }

    // A press then a release of the same key, then XSync so both have reached the server before
    // the next input.
    void key (KeySym symbol)
    {
        const auto code = keysymToKeycode (display, symbol);
        fakeKey (display, code, True, CurrentTime);
        fakeKey (display, code, False, CurrentTime);
        sync (display, False);
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;
    bool available = false;
    // Windows this connection made and has not yet destroyed through destroyWindow; the destructor
    // destroys what is left.
    std::vector<Window> created;

    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    Window (*defaultRootWindow) (Display*) = nullptr;
    KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
    Bool (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    Window (*createWindow) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, int, unsigned int,
                            Visual*, unsigned long, XSetWindowAttributes*) = nullptr;
    int (*mapWindow) (Display*, Window) = nullptr;
    int (*unmapWindow) (Display*, Window) = nullptr;
    int (*destroyWindow) (Display*, Window) = nullptr;
    int (*setInputFocus) (Display*, Window, int, Time) = nullptr;
    int (*getInputFocus) (Display*, Window*, int*) = nullptr;
    Bool (*queryPointer) (Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*free) (void*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
    Bool (*queryExtension) (Display*, int*, int*, int*, int*) = nullptr;
    int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (Display*, unsigned int, Bool, unsigned long) = nullptr;
    int (*fakeKey) (Display*, unsigned int, Bool, unsigned long) = nullptr;
};

XTestInput::XTestInput() : x (std::make_unique<Library>()) {}
XTestInput::~XTestInput() = default;

bool XTestInput::isAvailable() const { return x->available; }

void XTestInput::moveTo (int screenX, int screenY)
{
    if (! x->available)
        return;

    // Screen -1 means the current screen; the motion is absolute, to screen coordinates.
    x->fakeMotion (x->display, -1, screenX, screenY, CurrentTime);
    x->sync (x->display, False);
}

void XTestInput::pressButton (Button button)
{
    if (! x->available)
        return;

    // The enum's value is the X button number itself: 1 for left, 3 for right.
    x->fakeButton (x->display, (unsigned int) button, True, CurrentTime);
    x->sync (x->display, False);
}

void XTestInput::releaseButton (Button button)
{
    if (! x->available)
        return;

    x->fakeButton (x->display, (unsigned int) button, False, CurrentTime);
    x->sync (x->display, False);
}

void XTestInput::type (const std::string& characters)
{
    if (! x->available)
        return;

    // Each character's byte value is taken as its keysym, which for Latin-1 characters is the same
    // number; no modifier key is pressed with it.
    for (const char character : characters)
        x->key (character == '.' ? XK_period : (KeySym) (unsigned char) character);
}

void XTestInput::pressReturn()
{
    if (x->available)
        x->key (XK_Return);
}

unsigned long XTestInput::windowAt (int screenX, int screenY) const
{
    if (! x->available)
        return 0;

    // Walks down from the root: each translation reports the child of `window` that holds the
    // point, and the walk stops when there is none, so a point over root, frame, client window and
    // a child of it ends at that child.
    Window window = x->defaultRootWindow (x->display);
    for (;;)
    {
        int localX = 0, localY = 0;
        Window child = None;
        if (! x->translateCoordinates (x->display, x->defaultRootWindow (x->display), window, screenX, screenY,
                                       &localX, &localY, &child)
            || child == None)
            return window;
        window = child;
    }
}

XTestInput::Pointer XTestInput::pointer() const
{
    if (! x->available)
        return {};

    Window root = None, child = None;
    int rootX = 0, rootY = 0, localX = 0, localY = 0;
    unsigned int buttons = 0;
    // queryPointer's own child is only a direct child of the root, so windowAt walks down again
    // for the innermost window.
    x->queryPointer (x->display, x->defaultRootWindow (x->display), &root, &child, &rootX, &rootY, &localX, &localY, &buttons);
    return { rootX, rootY, windowAt (rootX, rootY) };
}

std::vector<unsigned long> XTestInput::picture (unsigned long window, int left, int top, int width, int height) const
{
    // isViewable also covers an unavailable connection and window 0.
    if (! isViewable (window) || width <= 0 || height <= 0)
        return {};

    // A rectangle not wholly on the screen reports an error, which the process's handler passes over,
    // and no image.
    auto* image = x->getImage (x->display, (Window) window, left, top, (unsigned int) width, (unsigned int) height,
                               AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    std::vector<unsigned long> pixels;
    // One pixel per position, so the result has exactly width × height entries, row after row.
    pixels.reserve ((size_t) (width * height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back (image->f.get_pixel (image, column, row));
    // The image is Xlib's and is freed through its own function once its pixels are copied.
    image->f.destroy_image (image);
    return pixels;
}

bool XTestInput::isViewable (unsigned long window) const
{
    // A window that is gone reports an error, which the process's handler passes over, and no attributes.
    XWindowAttributes attributes {};
    // IsViewable needs the window and every ancestor mapped; a window that is only mapped itself
    // reports IsUnviewable.
    return x->available && window != 0 && x->getWindowAttributes (x->display, (Window) window, &attributes) != 0
        && attributes.map_state == IsViewable;
}

unsigned long XTestInput::parentOf (unsigned long window) const
{
    if (! x->available || window == 0)
        return 0;

    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // queryTree returns zero when it fails, as for a window that is gone, and then 0 is reported
    // as the parent.
    if (x->queryTree (x->display, (Window) window, &root, &parent, &children, &count) == 0)
        return 0;
    // The child list is allocated by Xlib and must go back through XFree; only the parent is
    // wanted.
    if (children != nullptr)
        x->free (children);
    return parent;
}

void XTestInput::wake (unsigned long window)
{
    if (! x->available || window == 0)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    // With False the atom is created if the server does not know the name yet.
    event.xclient.message_type = x->internAtom (x->display, "MARROWFEN_TEST_WAKE", False);
    event.xclient.format = 32;
    // With an empty event mask the server sends the event to the client that created `window`,
    // whichever client that is, which is what wakes it.
    x->sendEvent (x->display, (Window) window, False, NoEventMask, &event);
    x->sync (x->display, False);
}

unsigned long XTestInput::createFocusWindow (unsigned long parent)
{
    if (! x->available)
        return 0;

    XSetWindowAttributes attributes {};
    // Input-only windows need depth 0 and border 0; 1 × 1 at (-1, -1) it lies outside the parent's
    // area.
    const auto window = x->createWindow (x->display, (Window) parent, -1, -1, 1, 1, 0, 0, InputOnly, nullptr, 0, &attributes);
    x->mapWindow (x->display, window);
    x->sync (x->display, False);

    x->created.push_back (window);
    return window;
}

unsigned long XTestInput::createHostWindow (int width, int height)
{
    if (! x->available)
        return 0;

    // Placed where asked: no window manager moves or decorates it.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    // Depth and visual come from the root; only override_redirect is set among the attributes.
    const auto window = x->createWindow (x->display, x->defaultRootWindow (x->display), 0, 0, (unsigned int) width,
                                         (unsigned int) height, 0, CopyFromParent, InputOutput, nullptr, CWOverrideRedirect,
                                         &attributes);
    x->mapWindow (x->display, window);
    x->sync (x->display, False);

    x->created.push_back (window);
    return window;
}

void XTestInput::setShown (unsigned long window, bool shown)
{
    if (! x->available)
        return;

    (shown ? x->mapWindow : x->unmapWindow) (x->display, (Window) window);
    // XSync so the map or unmap has taken effect before a test waits on it.
    x->sync (x->display, False);
}

void XTestInput::destroyWindow (unsigned long window)
{
    if (! x->available || window == 0)
        return;

    x->destroyWindow (x->display, (Window) window);
    x->sync (x->display, False);
    // Dropped from `created` so the destructor does not destroy it again; an ID never listed is
    // destroyed all the same.
    x->created.erase (std::remove (x->created.begin(), x->created.end(), (Window) window), x->created.end());
}

void XTestInput::setFocus (unsigned long window)
{
    if (! x->available)
        return;

    // RevertToParent: should the window stop being viewable, the focus passes to its parent.
    x->setInputFocus (x->display, (Window) window, RevertToParent, CurrentTime);
    x->sync (x->display, False);
}

unsigned long XTestInput::focus() const
{
    if (! x->available)
        return 0;

    Window window = None;
    int revertTo = 0;
    x->getInputFocus (x->display, &window, &revertTo);
    return window;
}

void XTestInput::focusShortLivedWindow (int depth)
{
    if (! x->available || depth < 1)
        return;

    // Out of the way in the corner, over no window under test; no window manager moves it.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    const auto outermost = x->createWindow (x->display, x->defaultRootWindow (x->display), 0, 0, 1, 1, 0, CopyFromParent,
                                            InputOutput, nullptr, CWOverrideRedirect, &attributes);
    auto innermost = outermost;
    // Depth 1 makes only the outermost window; depth 3 adds two nested input-only windows and
    // focuses the innermost.
    for (int level = 1; level < depth; ++level)
    {
        XSetWindowAttributes none {};
        innermost = x->createWindow (x->display, innermost, 0, 0, 1, 1, 0, 0, InputOnly, nullptr, 0, &none);
        x->mapWindow (x->display, innermost);
    }
    // The outermost is mapped last, so the children already mapped become viewable with it before
    // the focus is set, which needs a viewable window.
    x->mapWindow (x->display, outermost);
    x->setInputFocus (x->display, innermost, RevertToParent, CurrentTime);
    x->sync (x->display, False);

    // Destroying the outermost destroys every window inside it; none of them is listed in
    // `created`.
    x->destroyWindow (x->display, outermost);
    x->sync (x->display, False);
}

const void* XTestInput::connection() const
{
    // Null when the display did not open.
    return x->display;
}

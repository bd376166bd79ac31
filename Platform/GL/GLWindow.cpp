/*
 * Shows read-back frames in an X11 window, calling Xlib through pointers looked up at run time.
 * Open checks its arguments and environment, loads the library, connects to the display and builds
 * the window, giving up at the first failure. Attach hooks Show to a layer, so each present
 * converts the frame into m_Pixels and sends it to the X server.
 */
#include "Platform/GL/GLWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "Platform/GL/GLContext.h"

// Holds the library handle, the X resources and the functions that free them. Open fills it step
// by step, so the destructor must cope with any prefix of those steps.
struct GLWindow::X11
{
    void* library = nullptr;
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;

    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XCreateSimpleWindow) createSimpleWindow = nullptr;
    decltype(&::XDestroyWindow) destroyWindow = nullptr;
    decltype(&::XMapWindow) mapWindow = nullptr;
    decltype(&::XStoreName) storeName = nullptr;
    decltype(&::XCreateGC) createGC = nullptr;
    decltype(&::XFreeGC) freeGC = nullptr;
    decltype(&::XCreateImage) createImage = nullptr;
    decltype(&::XPutImage) putImage = nullptr;
    decltype(&::XFlush) flush = nullptr;
    decltype(&::XFree) free = nullptr;

    // The pointer type comes from the Xlib declaration, so only the name string ties a symbol to
    // its member; the two must match.
    template <typename F>
    bool Load(F& function, const char* name)
    {
        function = reinterpret_cast<F>(dlsym(library, name));
        return function != nullptr;
    }
    bool LoadAll()
    {
        // Stops at the first missing symbol, leaving the later pointers null; Open then fails
        // before calling any of them.
        return Load(openDisplay, "XOpenDisplay") && Load(closeDisplay, "XCloseDisplay") &&
               Load(createSimpleWindow, "XCreateSimpleWindow") && Load(destroyWindow, "XDestroyWindow") &&
               Load(mapWindow, "XMapWindow") && Load(storeName, "XStoreName") && Load(createGC, "XCreateGC") &&
               Load(freeGC, "XFreeGC") && Load(createImage, "XCreateImage") && Load(putImage, "XPutImage") &&
               Load(flush, "XFlush") && Load(free, "XFree");
    }
    // Releases in reverse order: the graphics context and window need the connection, and closing
    // that needs code from the library, which is unloaded last.
    ~X11()
    {
        if (display)
        {
            if (gc)
                freeGC(display, gc);
            if (window)
                destroyWindow(display, window);
            closeDisplay(display);
        }
        if (library)
            dlclose(library);
    }
};

std::unique_ptr<GLWindow> GLWindow::Open(int width, int height, const char* title, std::string* why)
{
    // Every early return goes through here; the partly filled X11 is then cleaned up by its own
    // destructor.
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return std::unique_ptr<GLWindow>();
    };
    if (width <= 0 || height <= 0)
        return fail("the window has no size");
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return fail("no X display: DISPLAY is not set");
    auto x = std::make_unique<X11>();
    x->library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x->library || !x->LoadAll())
        return fail("libX11.so.6 cannot be loaded");
    x->display = x->openDisplay(name);
    if (!x->display)
        return fail("the X display does not open");
    const int screen = DefaultScreen(x->display);
    x->visual = DefaultVisual(x->display, screen);
    x->depth = DefaultDepth(x->display, screen);
    // ConvertFrame writes four bytes per pixel, so a depth such as 16 is turned away.
    if (x->depth != 24 && x->depth != 32)
        return fail("the X display is not 24-bit TrueColor");
    x->window = x->createSimpleWindow(x->display, RootWindow(x->display, screen), 0, 0, unsigned(width),
                                      unsigned(height), 0, BlackPixel(x->display, screen), BlackPixel(x->display, screen));
    x->storeName(x->display, x->window, title ? title : "");
    x->gc = x->createGC(x->display, x->window, 0, nullptr);
    x->mapWindow(x->display, x->window);
    // Xlib buffers requests; the flush sends the window to the server without waiting for a first
    // frame.
    x->flush(x->display);
    std::unique_ptr<GLWindow> window(new GLWindow());
    window->m_X = std::move(x);
    return window;
}

// Defined here because unique_ptr needs the complete X11 type to delete it.
GLWindow::~GLWindow() = default;

void GLWindow::ConvertFrame(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out)
{
    out.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
    {
        // Flips the rows: with height 3, output row 0 reads input row 2.
        const uint8_t* from = rgba + size_t(height - 1 - y) * size_t(width) * 4;
        uint8_t* to = out.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, from += 4, to += 4)
        {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 0;
        }
    }
}

void GLWindow::Show(const uint8_t* rgba, int width, int height)
{
    if (!rgba || width <= 0 || height <= 0)
        return;
    ConvertFrame(rgba, width, height, m_Pixels);
    X11& x = *m_X;
    // The image borrows m_Pixels, which must stay unchanged until putImage has copied from it. 32
    // is the scanline padding in bits; a stride of 0 lets Xlib work it out as width times four.
    XImage* image = x.createImage(x.display, x.visual, unsigned(x.depth), ZPixmap, 0,
                                  reinterpret_cast<char*>(m_Pixels.data()), unsigned(width), unsigned(height), 32, 0);
    if (!image)
        return;
    x.putImage(x.display, x.window, x.gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    x.flush(x.display);
    image->data = nullptr; // the pixels are ours
    x.free(image);
}

void GLWindow::Attach(GLLayer& layer)
{
    // The handler keeps a plain pointer to this window, so the window must outlive the layer's
    // presents or the handler must be replaced first.
    layer.SetPresentHandler([this](const GLLayer& l) {
        Show(l.GetPresentedFrame().data(), l.GetPresentedWidth(), l.GetPresentedHeight());
    });
}

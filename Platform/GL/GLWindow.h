#pragma once
// The window of the player's --window mode: an X11 window that shows each frame a layer
// presents. Rendering stays on the surfaceless display; only the read-back frame is shown,
// so headless and windowed runs draw the same pixels. libX11 is opened at run time: without
// it, or without a display, Open says why and answers null.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GLLayer;

class GLWindow
{
public:
    /// A window of the size on the display named by $DISPLAY; null, with the reason in why,
    /// when the library or the display is missing.
    static std::unique_ptr<GLWindow> Open(int width, int height, const char* title, std::string* why);
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    /// Shows an RGBA8 frame stored bottom row first (as the layer keeps it) at the top left.
    void Show(const uint8_t* rgba, int width, int height);
    /// Shows every frame the layer presents from now on (replaces the layer's present handler).
    void Attach(GLLayer& layer);

    /// The frame as the X server takes a 24-bit TrueColor image: top row first, bytes B, G, R, 0.
    static void ConvertFrame(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out);

private:
    GLWindow() = default;
    struct X11;
    std::unique_ptr<X11> m_X;
    std::vector<uint8_t> m_Pixels;
};

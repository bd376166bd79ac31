#pragma once
// The GL context and layer that the display surfaces use, over Mesa's EGL on the
// surfaceless platform: no display server is needed, and llvmpipe renders in software.
// Contexts are configless OpenGL ES contexts of the version asked for (Mesa answers 3.2 to
// both versions; the engine's level is what it asks and probes). A context has no default
// framebuffer: everything is drawn into framebuffers whose colour storage a GLLayer gives.
//
// What each stands in for on the device:
// - GLContext: the OS's GL context object, made with an API and an optional share group
//   (Create), with the per-thread current context (SetCurrent, GetCurrent), the drawable
//   storage call (RenderbufferStorage: renderbufferStorage:fromDrawable:, null detaching)
//   and the present call (PresentRenderbuffer: presentRenderbuffer:).
// - GLLayer: the view's GL layer: its pixel size, its opacity and its drawable properties
//   (retained backing, colour format), and the frame it shows after a present.
#include <cstdint>
#include <functional>
#include <vector>

class GLLayer;

/// Opens the process's display once (thread-safe); false, with one log line, when EGL or
/// the surfaceless platform is missing. Sets LIBGL_ALWAYS_SOFTWARE=1 unless the caller did.
bool GLInitializeDisplay();
/// A function of an extension by name. Like the platform's own lookup it answers a stub
/// for any name, so callers ask only for names of extensions the context lists.
void* GLGetExtensionProcAddress(const char* name);

enum GLContextAPI : int
{
    kGLContextAPIGLES2 = 2,
    kGLContextAPIGLES3 = 3,
};

/// Contexts of one share group see each other's textures, buffers and programs.
struct GLShareGroup;

class GLContext
{
public:
    /// A new context of the API (2 or 3), sharing objects with `shareWith` when given; null
    /// when the API is unknown or the driver refuses.
    static GLContext* Create(int api, GLContext* shareWith = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    int GetAPI() const { return m_API; }
    GLShareGroup* GetShareGroup() const { return m_ShareGroup; }

    /// Makes the context current on the calling thread; null makes none current. A context
    /// is current on one thread at a time: false when another thread holds it.
    static bool SetCurrent(GLContext* context);
    static GLContext* GetCurrent();

    /// Gives the renderbuffer bound to GL_RENDERBUFFER RGBA8 storage of the layer's size;
    /// this context must be current. False when nothing is bound or the size is empty.
    bool RenderbufferStorage(GLLayer& layer);
    /// With null, detaches the bound renderbuffer from its layer (its storage goes); else
    /// as above. False when nothing is bound.
    bool RenderbufferStorage(GLLayer* layer);
    /// Reads the bound renderbuffer back into its layer's frame; false when the bound
    /// renderbuffer got no storage from a layer.
    bool PresentRenderbuffer();

private:
    friend class GLLayer;
    GLContext() = default;

    struct LayerStorage
    {
        uint32_t renderbuffer;
        GLLayer* layer;
    };

    void* m_Context = nullptr; ///< EGLContext
    int m_API = 0;
    GLShareGroup* m_ShareGroup = nullptr;
    uint32_t m_ReadFramebuffer = 0; ///< scratch framebuffer of the read-back
    std::vector<LayerStorage> m_Storages;
};

/// Colour formats of a layer's drawable.
enum GLDrawableColorFormat : int
{
    kGLDrawableColorRGBA8 = 0,
    kGLDrawableColorRGB565 = 1,
};

/// The drawable's properties as the shell sets them; the storage is RGBA8 whatever they say.
struct GLDrawableProperties
{
    bool retainedBacking = false;
    GLDrawableColorFormat colorFormat = kGLDrawableColorRGBA8;
};

/// The drawable whose size the colour storage takes, and what was presented last: RGBA8,
/// bottom row first, as the GL reads it.
class GLLayer
{
public:
    /// Runs after each present with the layer (an X11 window or a frame dump shows it).
    typedef std::function<void(const GLLayer&)> PresentHandler;

    GLLayer(int width = 0, int height = 0) : m_Width(width), m_Height(height) {}
    ~GLLayer();
    GLLayer(const GLLayer&) = delete;
    GLLayer& operator=(const GLLayer&) = delete;

    void SetDrawableSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    bool IsOpaque() const { return m_Opaque; }
    void SetDrawableProperties(const GLDrawableProperties& properties) { m_Properties = properties; }
    const GLDrawableProperties& GetDrawableProperties() const { return m_Properties; }
    void SetPresentHandler(PresentHandler handler) { m_PresentHandler = std::move(handler); }

    const std::vector<uint8_t>& GetPresentedFrame() const { return m_Frame; }
    int GetPresentedWidth() const { return m_FrameWidth; }
    int GetPresentedHeight() const { return m_FrameHeight; }
    uint64_t GetPresentCount() const { return m_PresentCount; }

private:
    friend class GLContext;

    int m_Width, m_Height;
    bool m_Opaque = false;
    GLDrawableProperties m_Properties;
    PresentHandler m_PresentHandler;
    std::vector<uint8_t> m_Frame;
    int m_FrameWidth = 0, m_FrameHeight = 0;
    uint64_t m_PresentCount = 0;
    GLContext* m_StorageContext = nullptr; ///< the context that gave storage last
};

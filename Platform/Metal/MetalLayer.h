#pragma once
// Our own CPU-backed Metal: the objects the Metal device sends its messages to, with
// intrusive reference counts, buffers and textures in real memory, a render encoder that
// records every call and performs its pass's load and store actions, a blit encoder that
// really copies and builds mips, and libraries whose "compile" only finds functions by
// name. Draws are recorded, not rasterised. Tests install it as the system's Metal.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mtl
{
// ---------------------------------------------------------------------------------------
// Enumerations (the framework's numbers)

enum PixelFormat : uint32_t
{
    PixelFormatInvalid = 0,
    PixelFormatA8Unorm = 1,
    PixelFormatR8Unorm = 10,
    PixelFormatR16Unorm = 20,
    PixelFormatR16Float = 25,
    PixelFormatRG8Unorm = 30,
    PixelFormatB5G6R5Unorm = 40,
    PixelFormatABGR4Unorm = 42,
    PixelFormatR32Float = 55,
    PixelFormatRG16Float = 65,
    PixelFormatRGBA8Unorm = 70,
    PixelFormatRGBA8Unorm_sRGB = 71,
    PixelFormatBGRA8Unorm = 80,
    PixelFormatBGRA8Unorm_sRGB = 81,
    PixelFormatRG32Float = 105,
    PixelFormatRGBA16Float = 115,
    PixelFormatRGBA32Float = 125,
    PixelFormatPVRTC_RGB_2BPP = 160,
    PixelFormatPVRTC_RGB_2BPP_sRGB = 161,
    PixelFormatPVRTC_RGB_4BPP = 162,
    PixelFormatPVRTC_RGB_4BPP_sRGB = 163,
    PixelFormatPVRTC_RGBA_2BPP = 164,
    PixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
    PixelFormatPVRTC_RGBA_4BPP = 166,
    PixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    PixelFormatEAC_R11Unorm = 170,
    PixelFormatEAC_R11Snorm = 172,
    PixelFormatEAC_RG11Unorm = 174,
    PixelFormatEAC_RG11Snorm = 176,
    PixelFormatEAC_RGBA8 = 178,
    PixelFormatEAC_RGBA8_sRGB = 179,
    PixelFormatETC2_RGB8 = 180,
    PixelFormatETC2_RGB8_sRGB = 181,
    PixelFormatETC2_RGB8A1 = 182,
    PixelFormatETC2_RGB8A1_sRGB = 183,
    PixelFormatASTC_4x4_sRGB = 186,
    PixelFormatASTC_4x4_LDR = 204,
    PixelFormatDepth32Float = 252,
    PixelFormatStencil8 = 253,
};

enum TextureType : uint32_t
{
    TextureType1D = 0,
    TextureType2D = 2,
    TextureType2DMultisample = 4,
    TextureTypeCube = 5,
    TextureType3D = 7,
};

enum LoadAction : uint32_t { LoadActionDontCare = 0, LoadActionLoad = 1, LoadActionClear = 2 };
enum StoreAction : uint32_t { StoreActionDontCare = 0, StoreActionStore = 1, StoreActionMultisampleResolve = 2 };
enum PrimitiveType : uint32_t
{
    PrimitiveTypePoint = 0,
    PrimitiveTypeLine = 1,
    PrimitiveTypeLineStrip = 2,
    PrimitiveTypeTriangle = 3,
    PrimitiveTypeTriangleStrip = 4,
};
enum IndexType : uint32_t { IndexTypeUInt16 = 0, IndexTypeUInt32 = 1 };
enum CullMode : uint32_t { CullModeNone = 0, CullModeFront = 1, CullModeBack = 2 };
enum Winding : uint32_t { WindingClockwise = 0, WindingCounterClockwise = 1 };
enum TriangleFillMode : uint32_t { TriangleFillModeFill = 0, TriangleFillModeLines = 1 };
enum CompareFunction : uint32_t { CompareFunctionNever = 0, CompareFunctionLess = 1, CompareFunctionAlways = 7 };
enum VertexStepFunction : uint32_t { VertexStepFunctionConstant = 0, VertexStepFunctionPerVertex = 1 };
enum CommandBufferStatus : uint32_t
{
    CommandBufferStatusNotEnqueued = 0,
    CommandBufferStatusCommitted = 2,
    CommandBufferStatusCompleted = 4,
};

/// The byte that DontCare actions write: undefined contents made visible.
constexpr uint8_t kPoisonByte = 0xCD;
/// The one fragment function the layer runs: an indexed draw with a pipeline whose fragment
/// function has this name copies fragment texture 0, scaled to the nearest texel, over
/// colour attachment 0 (same pixel size; RGBA and BGRA are swizzled).
constexpr const char* kCopyFragmentFunction = "fshader";
/// A library source holding this text fails to compile (the failure path of the tests).
constexpr const char* kCompileFailureMarker = "#error orvex-metal-compile-failure";
/// The same failure reported with an empty failure reason.
constexpr const char* kCompileFailureWithoutReasonMarker = "#error orvex-metal-compile-failure-without-reason";

/// Bytes of one pixel (0 for block-compressed and unknown formats).
uint32_t BytesPerPixel(PixelFormat format);

// ---------------------------------------------------------------------------------------
// Objects

class Object
{
public:
    Object() = default;
    Object(const Object& o) : label(o.label) {}
    Object& operator=(const Object& o)
    {
        label = o.label;
        return *this;
    }
    virtual ~Object() = default;

    void Retain() { m_Refs.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int RetainCount() const { return m_Refs.load(std::memory_order_relaxed); }

    std::string label;

private:
    std::atomic<int> m_Refs{1};
};

/// A strong reference. Adopt takes over a +1 reference ("new…" results); the constructor
/// from a pointer retains.
template <typename T>
class Ref
{
public:
    Ref() = default;
    Ref(T* p) : m_P(p)
    {
        if (m_P)
            m_P->Retain();
    }
    Ref(const Ref& o) : Ref(o.m_P) {}
    Ref(Ref&& o) noexcept : m_P(o.m_P) { o.m_P = nullptr; }
    ~Ref() { Reset(); }
    Ref& operator=(Ref o)
    {
        std::swap(m_P, o.m_P);
        return *this;
    }
    static Ref Adopt(T* p)
    {
        Ref r;
        r.m_P = p;
        return r;
    }
    void Reset()
    {
        if (m_P)
            m_P->Release();
        m_P = nullptr;
    }
    T* Get() const { return m_P; }
    T* operator->() const { return m_P; }
    T& operator*() const { return *m_P; }
    explicit operator bool() const { return m_P != nullptr; }

private:
    T* m_P = nullptr;
};

struct Error : Object
{
    int64_t code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;
};

struct Region
{
    uint32_t x = 0, y = 0, z = 0;
    uint32_t width = 0, height = 0, depth = 1;
    static Region Make2D(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return {x, y, 0, w, h, 1}; }
};

struct ClearColor
{
    double red = 0, green = 0, blue = 0, alpha = 1;
};

class Buffer : public Object
{
public:
    explicit Buffer(size_t length) : m_Bytes(length) {}
    void* Contents() { return m_Bytes.data(); }
    size_t Length() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

// ---------------------------------------------------------------------------------------
// Descriptors (made through the bundle's classes; the containers copy what they are given)

struct TextureDescriptor : Object
{
    TextureType textureType = TextureType2D;
    PixelFormat pixelFormat = PixelFormatRGBA8Unorm;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
};

struct RenderPassAttachmentDescriptor : Object
{
    Object* texture = nullptr; ///< a Texture (not retained: the pass's encoder retains it)
    uint32_t level = 0, slice = 0, depthPlane = 0;
    LoadAction loadAction = LoadActionDontCare;
    StoreAction storeAction = StoreActionDontCare;
    Object* resolveTexture = nullptr;
};
struct RenderPassColorAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    ClearColor clearColor;
};
struct RenderPassDepthAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    double clearDepth = 1.0;
};
struct RenderPassStencilAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};
struct RenderPassDescriptor : Object
{
    static constexpr int kColorAttachments = 8;
    RenderPassColorAttachmentDescriptor colorAttachments[kColorAttachments];
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

struct VertexAttributeDescriptor : Object
{
    uint32_t format = 0, offset = 0, bufferIndex = 0;
};
struct VertexBufferLayoutDescriptor : Object
{
    uint32_t stride = 0;
    VertexStepFunction stepFunction = VertexStepFunctionPerVertex;
    uint32_t stepRate = 1;
};
struct VertexDescriptor : Object
{
    VertexAttributeDescriptor attributes[31];
    VertexBufferLayoutDescriptor layouts[31];
};

struct RenderPipelineColorAttachmentDescriptor : Object
{
    PixelFormat pixelFormat = PixelFormatInvalid;
    bool blendingEnabled = false;
    uint32_t rgbBlendOperation = 0, alphaBlendOperation = 0;
    uint32_t sourceRGBBlendFactor = 1, destinationRGBBlendFactor = 0;
    uint32_t sourceAlphaBlendFactor = 1, destinationAlphaBlendFactor = 0;
    uint32_t writeMask = 15;
};
class Function;
struct RenderPipelineDescriptor : Object
{
    Function* vertexFunction = nullptr;
    Function* fragmentFunction = nullptr;
    VertexDescriptor vertexDescriptor;
    RenderPipelineColorAttachmentDescriptor colorAttachments[8];
    PixelFormat depthAttachmentPixelFormat = PixelFormatInvalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormatInvalid;
    uint32_t sampleCount = 1;
};

struct StencilDescriptor : Object
{
    uint32_t stencilCompareFunction = CompareFunctionAlways;
    uint32_t stencilFailureOperation = 0, depthFailureOperation = 0, depthStencilPassOperation = 0;
    uint32_t readMask = 0xFF, writeMask = 0xFF;
};
struct DepthStencilDescriptor : Object
{
    uint32_t depthCompareFunction = CompareFunctionAlways;
    bool depthWriteEnabled = false;
    bool hasFrontFaceStencil = false, hasBackFaceStencil = false;
    StencilDescriptor frontFaceStencil, backFaceStencil;
};
struct SamplerDescriptor : Object
{
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t maxAnisotropy = 1;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
};

/// A descriptor class of the bundle: its name and how to make one (+1 reference).
struct Class
{
    const char* name;
    Object* (*alloc)();
};

/// The framework bundle: "classNamed:" over a registry of the descriptor classes.
class Bundle
{
public:
    /// The Metal framework's descriptor classes.
    Bundle();
    explicit Bundle(std::vector<Class> classes) : m_Classes(std::move(classes)) {}
    /// Null for a name the registry does not hold.
    const Class* ClassNamed(const char* name) const;
    /// Tests take a class out to see a missing one answered nil.
    void RemoveClass(const char* name);
    size_t ClassCount() const { return m_Classes.size(); }

private:
    std::vector<Class> m_Classes;
};

// ---------------------------------------------------------------------------------------
// Resources

class Texture : public Object
{
public:
    /// One "replaceRegion:…" call as it was made (tests read the arguments compressed
    /// formats, which have no storage here, were given).
    struct Replacement
    {
        Region region;
        uint32_t level, slice;
        size_t bytesPerRow, bytesPerImage;
    };

    explicit Texture(const TextureDescriptor& desc);
    /// A one-level 2-D texture whose image is the buffer's memory (rows tightly packed; the
    /// buffer holds at least one image): a pixel buffer's memory, shared. Retains the buffer.
    Texture(const TextureDescriptor& desc, Buffer* storage);
    TextureType GetTextureType() const { return m_Desc.textureType; }
    PixelFormat GetPixelFormat() const { return m_Desc.pixelFormat; }
    uint32_t Width() const { return m_Desc.width; }
    uint32_t Height() const { return m_Desc.height; }
    uint32_t Depth() const { return m_Desc.depth; }
    uint32_t MipmapLevelCount() const { return m_Desc.mipmapLevelCount; }
    uint32_t SampleCount() const { return m_Desc.sampleCount; }
    /// Six for a cube, one otherwise.
    uint32_t SliceCount() const { return m_Desc.textureType == TextureTypeCube ? 6 : 1; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint32_t LevelDepth(uint32_t level) const;

    void ReplaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow);
    void ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                       size_t bytesPerImage);
    void GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const;
    const std::vector<Replacement>& Replacements() const { return m_Replacements; }

    /// The storage of one image: (slice, level) of a sample; rows tightly packed, 3D depth
    /// planes one after the other. Null for a format without a pixel size.
    uint8_t* Image(uint32_t slice, uint32_t level, uint32_t sample = 0);
    const uint8_t* Image(uint32_t slice, uint32_t level, uint32_t sample = 0) const;
    size_t ImageSize(uint32_t level) const;

private:
    size_t ImageIndex(uint32_t slice, uint32_t level, uint32_t sample) const;
    TextureDescriptor m_Desc;
    std::vector<std::vector<uint8_t>> m_Images;
    Ref<Buffer> m_Storage;
    std::vector<Replacement> m_Replacements;
};

class Function : public Object
{
public:
    explicit Function(std::string name) : m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
};

class Library : public Object
{
public:
    explicit Library(std::vector<std::string> names) : m_Names(std::move(names)) {}
    /// +1 reference, or null for a name the source does not define.
    Function* NewFunctionWithName(const char* name) const;
    const std::vector<std::string>& FunctionNames() const { return m_Names; }

private:
    std::vector<std::string> m_Names;
};

class RenderPipelineState : public Object
{
public:
    explicit RenderPipelineState(const RenderPipelineDescriptor& desc) : descriptor(desc) {}
    RenderPipelineDescriptor descriptor;
};
class DepthStencilState : public Object
{
public:
    explicit DepthStencilState(const DepthStencilDescriptor& desc) : descriptor(desc) {}
    DepthStencilDescriptor descriptor;
};
class SamplerState : public Object
{
public:
    explicit SamplerState(const SamplerDescriptor& desc) : descriptor(desc) {}
    SamplerDescriptor descriptor;
};

// ---------------------------------------------------------------------------------------
// Encoders and command buffers

/// One recorded encoder call: its selector, numbers and the object it names.
struct Call
{
    const char* selector;
    double args[6];
    const Object* object;
};

class CommandBuffer;
class Drawable;

class CommandEncoder : public Object
{
public:
    const std::vector<Call>& Calls() const { return m_Calls; }
    void EndEncoding();
    bool Ended() const { return m_Ended; }

protected:
    explicit CommandEncoder(CommandBuffer* owner) : m_Owner(owner) {}
    void Record(const char* selector, const Object* object = nullptr, double a = 0, double b = 0, double c = 0,
                double d = 0, double e = 0, double f = 0);
    virtual void OnEnd() {}
    CommandBuffer* m_Owner;
    std::vector<Call> m_Calls;
    bool m_Ended = false;
};

class RenderCommandEncoder : public CommandEncoder
{
public:
    RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& pass);
    const RenderPassDescriptor& Pass() const { return m_Pass; }

    void SetViewport(double x, double y, double w, double h, double znear, double zfar);
    void SetScissorRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
    void SetRenderPipelineState(RenderPipelineState* state);
    void SetDepthStencilState(DepthStencilState* state);
    void SetStencilReferenceValue(uint32_t value);
    void SetCullMode(CullMode mode);
    void SetFrontFacingWinding(Winding winding);
    void SetDepthBias(float bias, float slopeScale, float clamp);
    void SetTriangleFillMode(TriangleFillMode mode);
    void SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetVertexTexture(Texture* texture, uint32_t index);
    void SetFragmentTexture(Texture* texture, uint32_t index);
    void SetFragmentSamplerState(SamplerState* sampler, uint32_t index);
    void DrawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount);
    void DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType, Buffer* indexBuffer,
                               size_t indexBufferOffset);

private:
    void OnEnd() override;
    void RunCopyShader();
    RenderPassDescriptor m_Pass;
    std::vector<Ref<Object>> m_Held;
};

class BlitCommandEncoder : public CommandEncoder
{
public:
    explicit BlitCommandEncoder(CommandBuffer* owner) : CommandEncoder(owner) {}
    /// Each level from the one above by a 2×2 (2×2×2 for 3D) box filter.
    void GenerateMipmaps(Texture* texture);
    void CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Region sourceRegion,
                         Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel,
                         uint32_t destinationX, uint32_t destinationY);
    void CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination, size_t destinationOffset,
                        size_t size);
};

class CommandBuffer : public Object
{
public:
    CommandBuffer(bool completeOnHelperThread) : m_HelperThread(completeOnHelperThread) {}
    ~CommandBuffer() override;

    /// Not retained for the caller: the buffer owns its encoders (and keeps them for the
    /// tests to read).
    RenderCommandEncoder* RenderCommandEncoderWithDescriptor(const RenderPassDescriptor& pass);
    BlitCommandEncoder* NewBlitCommandEncoder();
    void AddCompletedHandler(std::function<void(CommandBuffer*)> handler);
    /// The drawable is shown when the buffer is committed ("presentDrawable:").
    void PresentDrawable(Drawable* drawable);
    const std::vector<Ref<Drawable>>& PresentedDrawables() const { return m_Presented; }
    /// Presents its drawables, then runs the completion handlers, on a helper thread when the
    /// layer says so.
    void Commit();
    void WaitUntilCompleted();
    CommandBufferStatus Status() const { return m_Status.load(std::memory_order_acquire); }
    const std::vector<Ref<CommandEncoder>>& Encoders() const { return m_Encoders; }

private:
    void Complete();
    bool m_HelperThread;
    std::vector<Ref<CommandEncoder>> m_Encoders;
    std::vector<std::function<void(CommandBuffer*)>> m_Handlers;
    std::vector<Ref<Drawable>> m_Presented;
    std::atomic<CommandBufferStatus> m_Status{CommandBufferStatusNotEnqueued};
    std::thread m_Completion;
};

class Device;

class CommandQueue : public Object
{
public:
    explicit CommandQueue(Device* device) : m_Device(device) {}
    /// +1 reference.
    CommandBuffer* NewCommandBuffer();
    Device* GetDevice() const { return m_Device; }

private:
    Device* m_Device;
};

class Device : public Object
{
public:
    explicit Device(std::string name) : m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }

    // Every "new…" answers a +1 reference, or null.
    Buffer* NewBufferWithBytes(const void* bytes, size_t length, uint32_t options);
    Buffer* NewBufferWithLength(size_t length, uint32_t options);
    Texture* NewTextureWithDescriptor(const TextureDescriptor& desc);
    Library* NewLibraryWithSource(const char* source, const Object* options, Error** error);
    RenderPipelineState* NewRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& desc, Error** error);
    DepthStencilState* NewDepthStencilStateWithDescriptor(const DepthStencilDescriptor& desc);
    SamplerState* NewSamplerStateWithDescriptor(const SamplerDescriptor& desc);
    CommandQueue* NewCommandQueue();

    /// The next `count` buffer allocations fail (null), as an exhausted device's would.
    void FailNextBufferAllocations(int count) { m_FailBuffers = count; }
    /// Command buffers made from now on complete on a helper thread.
    void SetCompletionOnHelperThread(bool helper) { m_HelperThread = helper; }
    bool CompletionOnHelperThread() const { return m_HelperThread; }
    int BuffersAllocated() const { return m_BuffersAllocated; }

private:
    std::string m_Name;
    int m_FailBuffers = 0;
    int m_BuffersAllocated = 0;
    bool m_HelperThread = false;
};

// ---------------------------------------------------------------------------------------
// The layer a Metal view draws into ("CAMetalLayer" of the QuartzCore bundle)

class MetalLayer;

/// One of the layer's drawables: a texture of the layer's drawable size and pixel format
/// (null when the layer was told to answer one without), shown when a committed command
/// buffer presents it.
class Drawable : public Object
{
public:
    Texture* GetTexture() const { return m_Texture.Get(); }

private:
    friend class MetalLayer;
    friend class CommandBuffer;
    void Presented(const CommandBuffer* buffer);
    Ref<Texture> m_Texture;
    MetalLayer* m_Layer = nullptr; ///< cleared when the layer goes
};

class MetalLayer : public Object
{
public:
    /// One present: the command buffer that showed it and the drawable's texture.
    struct Present
    {
        const CommandBuffer* commandBuffer;
        const Texture* texture;
    };
    enum DrawableFailure
    {
        kDrawableAvailable = 0,
        kNoDrawable,       ///< the next nextDrawable answers nil
        kDrawableNoTexture ///< the next nextDrawable answers a drawable without a texture
    };

    MetalLayer() = default;
    ~MetalLayer() override;

    void SetPresentsWithTransaction(bool v) { m_PresentsWithTransaction = v; }
    bool PresentsWithTransaction() const { return m_PresentsWithTransaction; }
    void SetDrawsAsynchronously(bool v) { m_DrawsAsynchronously = v; }
    bool DrawsAsynchronously() const { return m_DrawsAsynchronously; }
    void SetBackgroundColor(const ClearColor& c) { m_BackgroundColor = c; }
    const ClearColor& BackgroundColor() const { return m_BackgroundColor; }
    void SetDevice(Device* device) { m_Device = Ref<Device>(device); }
    Device* GetDevice() const { return m_Device.Get(); }
    void SetPixelFormat(PixelFormat format) { m_PixelFormat = format; }
    PixelFormat GetPixelFormat() const { return m_PixelFormat; }
    void SetFramebufferOnly(bool v) { m_FramebufferOnly = v; }
    bool FramebufferOnly() const { return m_FramebufferOnly; }
    void SetDrawableSize(uint32_t width, uint32_t height)
    {
        m_Width = width;
        m_Height = height;
    }
    uint32_t DrawableWidth() const { return m_Width; }
    uint32_t DrawableHeight() const { return m_Height; }

    /// The next free drawable of a ring of three (+1 reference), its texture remade when the
    /// size or format changed; null without a device, with an empty size, or when all three
    /// are held.
    Drawable* NextDrawable();
    void FailNextDrawable(DrawableFailure failure) { m_Failure = failure; }

    std::vector<Present> Presents() const;
    size_t PresentCount() const;

private:
    friend class Drawable;
    void Record(const Present& present);
    static constexpr int kRingSize = 3;
    Ref<Drawable> m_Ring[kRingSize];
    int m_Next = 0;
    DrawableFailure m_Failure = kDrawableAvailable;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    bool m_FramebufferOnly = true;
    ClearColor m_BackgroundColor = {0, 0, 0, 0};
    Ref<Device> m_Device;
    PixelFormat m_PixelFormat = PixelFormatBGRA8Unorm;
    uint32_t m_Width = 0, m_Height = 0;
    mutable std::mutex m_PresentLock;
    std::vector<Present> m_Presents;
};

// ---------------------------------------------------------------------------------------
// The system's Metal

/// Installs the layer as the system's Metal: a bundle and a device named `deviceName`,
/// which the shell's framework check answers from then on. Installing again replaces them.
void InstallSystemMetal(const char* deviceName = "Orvex CPU Metal");
void UninstallSystemMetal();
/// Null when the layer is not installed.
Bundle* GetSystemMetalBundle();
/// The QuartzCore bundle of the installed layer, holding "CAMetalLayer"; null when not installed.
Bundle* GetSystemQuartzCoreBundle();
Device* GetSystemMetalDevice();

} // namespace mtl

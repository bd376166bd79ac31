/*
 * Renders a camera into the faces of a cube, blends two cubes, and builds the blurred mip chain of
 * a reflection cube. The camera render draws each face into one temporary 2D target and copies it
 * to the destination. The filters all end in DrawCubeFaceQuad, which takes the applied material
 * and the per-quad values from a CubeFilterPass and empties its sheet after use. The reflection
 * chain alternates between two cubes, so that no blur reads the cube it writes, and then gathers
 * the levels in the first one. The filter materials are shared by all calls.
 */
#include "Runtime/Camera/CubemapRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"

using Orvex::Material;

// Index: face tables; Camera::RenderToCubemap; the filter pass and quad; CubemapBlend;
// RenderReflectionCubemap.

const Vector3f kCubeFaceRows[6][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// On each face one coordinate is fixed at 1 or -1 and the other two span -1 to 1. The corners are
// not normalized, so interpolating them linearly moves evenly across the face plane.
const Vector3f kCubeFaceCorners[6][4] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

// The translation applies first and moves position to the origin, then the rows rotate. The third
// row is minus the face's direction: for face 0 a point one unit along +X ends at z = -1, in front
// of a camera that looks down -z.
Matrix4x4f CubeFaceWorldToCamera(int face, const Vector3f& position)
{
    Matrix4x4f rotation;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation.Get(row, column) = kCubeFaceRows[face][row][column];
    Matrix4x4f translation;
    translation.SetTranslation(-position);
    return rotation * translation;
}

namespace
{
struct CubeFilterNames
{
    FastPropertyName mainTex{"_MainTex"}, texel{"_Texel"}, level{"_Level"}, scale{"_Scale"}, radius{"_Radius"},
        texA{"_TexA"}, texB{"_TexB"}, value{"_value"};
};
const CubeFilterNames& Names()
{
    // Built on the first call rather than during static initialization.
    static const CubeFilterNames s_Names;
    return s_Names;
}

// Process-wide, made on first use and never destroyed (hide flags 61).
Material* s_BlendMaterial = nullptr;
Material* s_BlurMaterial = nullptr;
Material* s_CopyMaterial = nullptr;

Shader* FindBuiltinShader(const char* name)
{
    const ScriptMapper* mapper = GetScriptMapper();
    return mapper ? mapper->FindShader(name) : nullptr;
}

bool EnsureBlurAndCopyMaterials()
{
    // Only the blur material is tested, which is why the copy material is created before it below.
    if (s_BlurMaterial)
        return true;
    Shader* blur = FindBuiltinShader("Hidden/CubeBlur");
    Shader* copy = FindBuiltinShader("Hidden/CubeCopy");
    if (!blur || !copy)
        return false;
    s_CopyMaterial = Material::CreateMaterial(copy, 61);
    s_BlurMaterial = Material::CreateMaterial(blur, 61);
    return s_BlurMaterial != nullptr;
}

/// Ends, on every path, a frame this scope began.
struct FrameScope
{
    explicit FrameScope(GfxDevice& device) : device(device)
    {
        // Inside a frame that is already running, begun stays false and the destructor leaves that
        // frame to its owner.
        if (!device.IsInsideFrame())
        {
            device.BeginFrame();
            begun = true;
        }
    }
    ~FrameScope()
    {
        if (begun)
            device.EndFrame();
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    GfxDevice& device;
    bool begun = false;
};
} // namespace

void ForgetCubeFilterMaterials()
{
    // Only the pointers are dropped; nothing is destroyed here. Without this, the null tests would
    // keep handing out the old materials after the clean-up.
    s_BlendMaterial = s_BlurMaterial = s_CopyMaterial = nullptr;
}

// ---------------------------------------------------------------------------------------
// Camera::RenderToCubemap

bool Camera::RenderToCubemap(Texture* texture, int faceMask, CustomCullCallback callback, void* userData)
{
    // After the type checks exactly one of cubemap and cube is set, and that choice decides how
    // each face is copied out.
    Cubemap* cubemap = nullptr;
    RenderTexture* cube = nullptr;
    GfxDevice& device = GetGfxDevice();
    int colorFormat = 0;
    int antiAliasing = 1;
    if (texture && texture->IsDerivedFrom<Cubemap>())
    {
        cubemap = static_cast<Cubemap*>(texture);
        if (!cubemap->GetIsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        // GetTextureFormat answers ARGB32 for a texture without a stored format, which passes.
        const SharedTextureData* data = cubemap->GetSharedTextureData();
        const int format = data ? data->GetFormat() : cubemap->GetTextureFormat();
        if (format != kTexFormatARGB32 && format != kTexFormatRGB24)
        {
            ErrorStringObject("Unsupported cubemap format - needs to be ARGB32 or RGB24", this);
            return false;
        }
        colorFormat = device.GetDefaultRTFormat();
    }
    else if (texture && texture->IsDerivedFrom<RenderTexture>())
    {
        cube = static_cast<RenderTexture*>(texture);
        if (cube->GetDimension() != kTexDimCUBE)
        {
            ErrorStringObject("Render texture must be a cubemap", this);
            return false;
        }
        colorFormat = cube->GetColorFormat();
        antiAliasing = cube->GetAntiAliasing();
    }
    else
    {
        ErrorStringObject("A valid Cubemap texture or render texture must be provided", this);
        return false;
    }

    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderTextures || !caps.hasRenderToCubemap)
        return false;
    FrameScope frame(device);
    // Returning here still ends the frame, through the scope's destructor.
    if (frame.begun && !device.IsValidState())
        return false;
    FlushRenderJobs();

    const int size = texture->GetDataWidth();
    RenderTexture* temporary = GetRenderTexturePool().GetTempBuffer(size, size, 2, colorFormat, 0, 0, antiAliasing);
    // Neither the camera nor the saved device state has been touched yet, so failing here has
    // nothing to undo.
    if (!temporary)
    {
        ErrorStringObject("Error while rendering to cubemap - failed to get temporary render texture", this);
        return false;
    }

    ShaderPassContext& context = GetSharedPassContext();
    CameraRenderOldState oldState;
    oldState.Save(context);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);

    RenderTexture* const savedTarget = GetTargetTexture();
    const float savedFov = m_FieldOfView;
    const float savedAspect = m_Aspect;
    const bool savedFovIsDerived = m_FovIsDerived;
    const bool savedAspectIsDerived = m_AspectIsDerived;
    const int32_t savedPath = m_RenderingPath;
    SetTargetTexture(temporary);
    // With 90 degrees and a square aspect the half-width at distance 1 is tan(45) = 1, so each
    // view covers exactly one cube side and neighbouring faces meet without gap or overlap.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_FovIsDerived = m_AspectIsDerived = false;
    // The fields were written directly, so the cached matrices must be marked for rebuilding.
    m_ProjectionStale = m_WorldToClipStale = true;
    const int path = CalculateRenderingPath();
    if (path == 2 || path == 3)
        m_RenderingPath = 1;

    const Vector3f position = GetPosition();
    device.SetInvertCulling(true);
    for (int face = 0; face < 6; ++face)
    {
        // Bit i selects face i, so a mask of 17 renders +X and +Z; unselected faces keep their
        // contents.
        if ((faceMask & (1 << face)) == 0)
            continue;
        RenderTexture::SetActive(temporary, 0, -1, 0);
        m_WorldToCameraMatrix = CubeFaceWorldToCamera(face, position);
        // The matrix was just written by hand, so it is marked current to keep it from being
        // recomputed from the transform. The combined world-to-clip matrix still belongs to the
        // previous face and is marked stale.
        m_WorldToCameraStale = false;
        m_WorldToCameraIsDerived = false;
        m_WorldToClipStale = true;

        CullResults results;
        results.sceneCullingParameters.customCullCallback = callback;
        results.sceneCullingParameters.customCullUserData = userData;
        Cull(nullptr, "", results);
        Render(results, context, nullptr, kRenderFlagEvenWhenDisabled | kRenderFlagSetTarget);
        if (cubemap)
        {
            const int flip = device.GetInvertProjectionMatrix() ? 1 : 0;
            // Reads the face just rendered into the CPU image; the upload waits until all faces
            // are done.
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, flip);
        }
        else
        {
            RenderTexture::SetActive(cube, 0, face, 0);
            ImageFilters::Blit(temporary, cube, ImageFilters::GetBlitCopyMaterial(), -1, false, face, Vector2f(1, 1),
                               Vector2f(0, 0));
        }
        // results ends with this iteration, so culling work that uses it must be finished first.
        results.WaitForCulling();
    }

    m_RenderingPath = savedPath;
    m_FieldOfView = savedFov;
    m_Aspect = savedAspect;
    m_FovIsDerived = savedFovIsDerived;
    m_AspectIsDerived = savedAspectIsDerived;
    SetTargetTexture(savedTarget);
    // The face view is not to outlive the call: marking it derived and stale makes the next use
    // rebuild it from the transform.
    m_WorldToCameraIsDerived = true;
    m_WorldToCameraStale = m_ProjectionStale = m_WorldToClipStale = true;

    oldState.Restore(context);
    device.SetInvertCulling(false);
    // Released only after the camera's own target and the old state are back, so nothing set up
    // here still points at the temporary.
    GetRenderTexturePool().ReleaseTempBuffer(temporary);

    if (cubemap)
    {
        cubemap->SetStoredColorSpace(1);
        cubemap->UpdateImageData();
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The filter pass and its quad

CubeFilterPass::CubeFilterPass(GfxDevice& device) : sheet(kMemTempAlloc), device(device) {}

void CubeFilterPass::SetMaterial(Material* newMaterial)
{
    // Materials are compared by pointer, so a run of quads with one material applies its pass
    // once. Whatever differs between those quads has to travel in the sheet.
    if (newMaterial == material)
        return;
    material = newMaterial;
    pass = 0;
    passChannels = material ? material->SetPass(0, GetSharedPassContext()) : nullptr;
}

void DrawCubeFaceQuad(GfxDevice& device, CubeFilterPass& pass, RenderTexture* target, int mip, int face, float depth)
{
    // The target must be bound first: the clear acts on it, and the projection below takes its
    // half-texel offset from the active surface and viewport.
    RenderTexture::SetActive(target, mip, face, 0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // clearDepthFlagA and clearDepthFlagB are the devices' clear-before-draw capabilities.
    if (caps.clearDepthFlagA || caps.clearDepthFlagB)
        device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 0), 1.0f, 0);
    LoadFullScreenOrthoMatrix(0, device, -1.0f, 100.0f);
    device.SetShaderPropertiesCopied(pass.sheet);
    // Each quad starts from an empty sheet, so callers must set every value again before the next
    // draw.
    pass.sheet.Clear(true);

    const Vector3f* corners = kCubeFaceCorners[face];
    static const float kPositions[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The positions run up the left side first while the corner table runs along the other axis,
    // so vertices 1 and 3 swap corners: (0, 1) gets c3 and (1, 0) gets c1.
    static const int kCornerOfVertex[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, pass.passChannels);
    for (int v = 0; v < 4; ++v)
    {
        const Vector3f& corner = corners[kCornerOfVertex[v]];
        device.ImmediateTexCoordAll(corner.x, corner.y, corner.z);
        device.ImmediateVertex(kPositions[v][0], kPositions[v][1], depth);
    }
    device.ImmediateEnd();
}

// ---------------------------------------------------------------------------------------
// CubemapBlend

bool CubemapBlend(Texture* a, Texture* b, RenderTexture* target, float factor)
{
    if (!s_BlendMaterial)
    {
        Shader* shader = FindBuiltinShader("Hidden/CubeBlend");
        if (!shader)
            return false;
        s_BlendMaterial = Material::CreateMaterial(shader, 61);
        if (!s_BlendMaterial)
            return false;
    }
    const CubeFilterNames& names = Names();
    s_BlendMaterial->SetTexture(names.texA.index, a);
    s_BlendMaterial->SetTexture(names.texB.index, b);
    // The argument order also turns a NaN factor into 0.
    s_BlendMaterial->SetFloat(names.value.index, std::min(1.0f, std::max(0.0f, factor)));

    GfxDevice& device = GetGfxDevice();
    CubeFilterPass pass(device);
    pass.SetMaterial(s_BlendMaterial);
    const int width = target ? target->GetDataWidth() : 0;
    // Runs down to the 1-texel level: a width of 8 gives levels 0 to 3. A null target has width 0,
    // so nothing is drawn and the call still succeeds.
    for (int level = 0; (width >> level) > 0; ++level)
        for (int face = 0; face < 6; ++face)
        {
            pass.sheet.SetFloat(names.level.index, 0, float(level));
            DrawCubeFaceQuad(device, pass, target, level, face, kCubeFilterStartDepth);
        }
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return true;
}

// ---------------------------------------------------------------------------------------
// RenderReflectionCubemap

float CubeRoughnessLevel(int t, int size)
{
    // The 1-texel mip takes a fixed level instead of the curve.
    if ((size >> t) <= 1)
        return 7.0f;
    const float x = std::pow(float(t) / 6.0f, 1.9f) * 2.0f * float(size);
    // Small cubes reach this early: t = 1 with size 8 gives x of about 0.53.
    if (x < 1.0f)
        return -1.0f;
    int e = 0;
    while (e < 8 && float(1 << (e + 1)) <= x)
        ++e;
    const float power = float(1 << e);
    return float(e - 1) + (x - power) / power;
}

namespace
{
/// Quads of one filter chain, each a little nearer than the last.
struct FilterQuads
{
    GfxDevice& device;
    CubeFilterPass& pass;
    int faceMask;
    float depth = kCubeFilterStartDepth;

    /// For every selected face: the material with "_MainTex" = source at "_Level", plus the
    /// blur's own values when texel >= 0, into target at mip.
    void Draw(Material* material, RenderTexture* source, float level, RenderTexture* target, int mip, float texel = -1)
    {
        const CubeFilterNames& names = Names();
        for (int face = 0; face < 6; ++face)
        {
            if ((faceMask & (1 << face)) == 0)
                continue;
            pass.SetMaterial(material);
            if (texel >= 0.0f)
            {
                // Set again for each face because drawing the quad clears the sheet. Copies leave
                // texel at -1 and skip these three.
                pass.sheet.SetFloat(names.texel.index, 0, texel);
                pass.sheet.SetFloat(names.scale.index, 0, 1.0f);
                pass.sheet.SetFloat(names.radius.index, 0, 3.0f);
            }
            pass.sheet.SetFloat(names.level.index, 0, level);
            // The source goes through the sheet, not the material, so the blur can switch between
            // the two cubes without applying its pass again.
            pass.sheet.SetTextureEnv(names.mainTex.index, source->GetTextureID().m_ID, source->GetDimension());
            DrawCubeFaceQuad(device, pass, target, mip, face, depth);
            // Falls only for quads actually drawn, and carries on across Draw calls of the same
            // chain.
            depth -= kCubeFilterDepthStep;
        }
    }
};
} // namespace

// Odd levels are blurred from A into B and even levels from B into A, each from the level above
// it. For size 128, B receives 1, 3, 5 and 7 and A receives 2, 4 and 6. A finishing call then
// completes B and resamples it into A; other calls copy the odd levels back, so a later call can
// resume from A alone.
int RenderReflectionCubemap(RenderTexture* a, RenderTexture* b, int options, int faceMask, int firstMip, int lastMip,
                            bool finish)
{
    if (!a || !b || !EnsureBlurAndCopyMaterials())
        return -1;
    a->SetFilterMode(0);
    b->SetFilterMode(0);
    GfxDevice& device = GetGfxDevice();
    // Each quad overwrites the projection and view; this restores them on return, after the frame
    // scope has ended.
    const DeviceMatrixState matrices(device);
    FrameScope frame(device);
    if (frame.begun)
        (void)device.IsValidState();

    CubeFilterPass pass(device);
    FilterQuads quads{device, pass, faceMask};
    const int size = a->GetDataWidth();
    const uint32_t last = uint32_t(lastMip);
    bool lastDone = false;
    if (size >= 2)
    {
        for (int i = 1; (size >> i) > 0; ++i)
        {
            if (uint32_t(i) > last)
                continue;
            if (i < firstMip)
            {
                // Resuming at an even level reads the odd level before it from B. With firstMip =
                // 4, level 3 is copied from A to B first, unless the caller says B already has it.
                if (i == firstMip - 1 && (i & 1) && b != a && (options & kCubeFilterBHoldsPreviousLevel) == 0)
                    quads.Draw(s_CopyMaterial, a, float(firstMip - 1), b, firstMip - 1);
            }
            else
            {
                // One source texel in corner coordinates, which span 2 across a face. For size 128
                // and i = 3 this is 4 / 64 = 0.0625, equal to 2 / 32 for the 32-texel source
                // level.
                const float texel = float(1 << (i - 1)) / float(size >> 1);
                if (i & 1)
                    quads.Draw(s_BlurMaterial, a, float(i - 1), b, i, texel);
                else
                    quads.Draw(s_BlurMaterial, b, float(i - 1), a, i, texel);
            }
            // True only if the 1-texel level is within lastMip. For size 128, a lastMip of 6
            // leaves it false, so such a call cannot finish the chain.
            lastDone = (size >> i) == 1;
        }
    }

    int result = 0;
    if (finish && lastDone)
    {
        for (int j = 0; (size >> j) > 0; ++j)
            if (j < firstMip || (j & 1) == 0)
                quads.Draw(s_CopyMaterial, a, float(j), b, j);
        // Changed before the copies below because they sample at fractional levels, such as about
        // 2.06 for mip 1 of a 128 cube.
        b->SetFilterMode(2);
        for (int t = 1; (size >> t) >= 1; ++t)
            quads.Draw(s_CopyMaterial, b, CubeRoughnessLevel(t, size), a, t);
        result = (faceMask & 32) ? 1 : 0;
    }
    else if (b != a && size >= 2)
    {
        // Steps over the odd levels only, since the even ones were blurred straight into A.
        for (int i = 1; (size >> i) > 0; i += 2)
        {
            if (i < firstMip || uint32_t(i) > last)
                continue;
            quads.Draw(s_CopyMaterial, b, float(i), a, i);
            result = ((size >> i) == 1 && (faceMask & 32)) ? 1 : 0;
        }
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    // Until the chain is complete A keeps the filter mode 0 set at the start.
    if (result == 1)
        a->SetFilterMode(2);
    return result;
}

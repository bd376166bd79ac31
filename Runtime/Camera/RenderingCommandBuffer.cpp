/*
 * Stores rendering commands as packed entries in one byte stream and replays them against the
 * graphics device. Execute walks the stream from front to back, checks that an entry fits before
 * reading its fields, turns the recorded instance IDs into objects and issues the matching device,
 * material or blit call. Render targets may also be named by a built-in slot or a temporary's
 * name, which ResolveRenderTarget maps to a texture through the current camera or the temporary
 * list. GetTemporaryRT entries fill that list and ReleaseTemporaryRT entries shrink it; whatever
 * remains after a replay stays there until ReleaseTemporaryRTs is called. Device matrices, the
 * render targets and the context's command buffer flag are saved first and put back last, while
 * values written to the context's property sheet remain.
 */
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// ---------------------------------------------------------------------------------------
// The stream block

namespace
{
// Entries are aligned by their offset from the start of the stream. With the block itself at a
// multiple of 64, an offset that is a multiple of 4 or 8 is also an address with that alignment,
// which the callback pointer of a plug-in event relies on.
constexpr size_t kStreamAlignment = 64;
}

RenderCommandStream::RenderCommandStream(const RenderCommandStream& other)
    : m_Capacity(other.m_Capacity), m_Size(other.m_Size), m_Extra(other.m_Extra)
{
    // A stream that never grew has no block, so the copy keeps its null pointer. Otherwise the
    // full capacity is allocated, but only the m_Size bytes in use are copied; the rest stays
    // uninitialised.
    if (m_Capacity)
    {
        m_Data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemUtility, m_Capacity, kStreamAlignment));
        std::memcpy(m_Data, other.m_Data, m_Size);
    }
}

RenderCommandStream::~RenderCommandStream()
{
    if (m_Data)
        ORVEX_FREE(kMemUtility, m_Data);
}

// Returns an offset and not a pointer, because growing moves the block. A pointer taken from
// data() is therefore stale after an append that grows the stream. The bytes passed in must not
// lie inside this stream, since the old block is freed before they are read.
size_t RenderCommandStream::Append(const void* bytes, size_t count)
{
    const size_t at = m_Size;
    // An empty append returns the current end without allocating, so data() can still be null
    // afterwards.
    if (count == 0)
        return at;
    if (m_Size + count > m_Capacity)
    {
        // Doubles the capacity, with a floor of 256 and never less than what is needed. A first
        // append of 84 bytes gives 256; with 250 bytes used, another 92 need 342 and give 512; a
        // single append of 2000 bytes to an empty stream gives exactly 2000.
        const size_t capacity = std::max(m_Size + count, std::max<size_t>(m_Capacity * 2, 256));
        uint8_t* data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemUtility, capacity, kStreamAlignment));
        if (m_Data)
        {
            std::memcpy(data, m_Data, m_Size);
            ORVEX_FREE(kMemUtility, m_Data);
        }
        m_Data = data;
        m_Capacity = capacity;
    }
    if (bytes)
        std::memcpy(m_Data + at, bytes, count);
    else
        std::memset(m_Data + at, 0, count);
    m_Size += count;
    return at;
}

// ---------------------------------------------------------------------------------------
// The buffer

namespace
{
// Copies the value out instead of casting the pointer, which keeps to the language's alignment and
// aliasing rules for raw bytes. There is no bounds check here: the caller must know that offset +
// sizeof(T) lies inside the entry. T must be trivially copyable.
template <class T>
T Read(const uint8_t* entry, uint32_t offset)
{
    T value;
    std::memcpy(&value, entry + offset, sizeof(T));
    return value;
}

// Takes 64 bytes as 16 floats in the matrix's own memory order. In the draws 1 to 3 they fill
// offsets 4 to 67, in SetGlobalMatrix offsets 8 to 71, which is the end of its 72-byte entry.
Matrix4x4f ReadMatrix(const uint8_t* entry, uint32_t offset)
{
    Matrix4x4f m;
    std::memcpy(m.GetPtr(), entry + offset, sizeof(float) * 16);
    return m;
}

template <class T>
T* ObjectFromID(int32_t instanceID)
{
    return PPtr<T>::FromInstanceID(instanceID);
}

// Renderers are components that are also drawables, meshes named objects that are also
// drawable meshes: the cross-casts find the drawing side without this area knowing them.
BaseRenderer* RendererFromID(int32_t instanceID)
{
    // The cast yields null for a missing object as well as for one that has no BaseRenderer side,
    // so callers need a single null test.
    return dynamic_cast<BaseRenderer*>(InstanceIDToObjectOrLoad(instanceID));
}

DrawableMesh* MeshFromID(int32_t instanceID)
{
    return dynamic_cast<DrawableMesh*>(InstanceIDToObjectOrLoad(instanceID));
}

/// The render-texture format of shadow maps.
constexpr int kShadowMapFormat = 3;

void LogOnce(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer before logging, so text beyond 511 characters is cut off. The
// attribute on the declaration lets the compiler check the arguments against the format.
void LogOnce(int mode, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogMessageOnce(text, mode, 0);
}

/// Passes to draw: all for -1, else the one given when valid (else none and the error).
bool PassRange(int pass, int passCount, const char* command, int& first, int& end)
{
    if (pass == -1)
    {
        first = 0;
        end = passCount;
        return true;
    }
    if (pass < 0 || pass >= passCount)
    {
        LogOnce(kError, "RenderingCommandBuffer: invalid pass index %i in %s", pass, command);
        return false;
    }
    first = pass;
    end = pass + 1;
    return true;
}

struct PluginEvent
{
    RenderPluginEventCallback callback;
    int eventID;
};

// Adapts the single untyped pointer that the device hands to an external callback to the plug-in's
// int parameter. The user data must point to a PluginEvent whose callback is not null, which
// Execute tests beforehand.
void InvokePluginEvent(void* userData)
{
    const PluginEvent& event = *static_cast<const PluginEvent*>(userData);
    event.callback(event.eventID);
}
} // namespace

RenderingCommandBuffer::RenderingCommandBuffer(const char* name) : m_TemporaryRTs(kMemRenderer), m_Name(name ? name : "")
{
}

RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& other)
    : ThreadSharedObject(), m_Stream(other.m_Stream), m_TemporaryRTs(other.m_TemporaryRTs.get_memory_label()),
      m_Name(other.m_Name)
{
    // The initialiser list gave the new list only the memory label, so its elements are copied
    // here.
    m_TemporaryRTs.assign(other.m_TemporaryRTs.begin(), other.m_TemporaryRTs.end());
}

RenderingCommandBuffer::~RenderingCommandBuffer() = default;

bool RenderingCommandBuffer::ResolveRenderTarget(int builtinType, int nameID, const char* commandText,
                                                 RenderTexture*& texture)
{
    // A built-in slot always replaces the caller's texture, even with null. Slots 1 and 2 count as
    // resolved when they are null; callers that bind surfaces then use the back buffer. Without a
    // manager or current camera, slots 3 to 14 fail with the warning.
    if (builtinType >= 1 && builtinType <= 14)
    {
        RenderManager* manager = GetRenderManagerPtr();
        Camera* camera = manager ? manager->GetCurrentCamera() : nullptr;
        texture = camera ? camera->GetRenderTargetForCommandBuffer(builtinType) : nullptr;
        if (builtinType <= 2 || texture)
            return true;
        LogOnce(kScriptingWarning, "CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                builtinType, GetName(), commandText);
        return false;
    }
    // No name was given, so the texture the caller found by instance ID stays as it is, null
    // included.
    if (nameID == -1)
        return true;
    // The first record in list order with this name and a non-null texture wins.
    for (const TemporaryRT& record : m_TemporaryRTs)
        if (record.nameID == nameID && record.texture)
        {
            texture = record.texture;
            return true;
        }
    // Clears the caller's texture, so a failed name lookup does not leave the one found by
    // instance ID in place. The name is built from its index only to print readable text.
    texture = nullptr;
    FastPropertyName name;
    name.index = nameID;
    LogOnce(kScriptingWarning, "CommandBuffer: temporary render texture %s not found while executing %s (%s)", name.GetName(),
            GetName(), commandText);
    return false;
}

void RenderingCommandBuffer::ReleaseTemporaryRTs()
{
    // Without a pool there is nothing to give the textures back to, and the list is only emptied.
    if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
        for (const TemporaryRT& record : m_TemporaryRTs)
            if (record.texture)
                pool->ReleaseTempBuffer(record.texture);
    m_TemporaryRTs.clear();
}

void RenderingCommandBuffer::Execute(ShaderPassContext& context)
{
    // Nothing is touched for an empty stream, so the state queries below are skipped too.
    if (m_Stream.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedWorld, savedView, savedProjection;
    device.GetWorldMatrix(savedWorld);
    device.GetViewMatrix(savedView);
    device.GetProjectionMatrix(savedProjection);
    // The arrays below hold 8 entries, so the device's count is limited to that before it is used
    // as a loop bound.
    const int savedCount = std::clamp(device.GetActiveRenderTargetCount(), 0, 8);
    RenderSurfaceBase* savedColors[8] = {};
    RenderTexture* savedTextures[8] = {};
    for (int i = 0; i < savedCount; ++i)
    {
        // Both the surface and its render texture are kept for each target, because
        // SetActiveSurfaces takes both when the targets are put back.
        savedColors[i] = device.GetActiveRenderColorSurface(i);
        savedTextures[i] = RenderTexture::GetActive(i);
    }
    RenderSurfaceBase* savedDepth = device.GetActiveRenderDepthSurface();
    // The old value is kept instead of assuming 0, so a caller that had already set the flag finds
    // it unchanged.
    const uint8_t savedFlag = context.commandBufferFlag;
    context.commandBufferFlag = 1;

    bool targetsChanged = false;
    RenderTexture* shadowMap = nullptr;
    int shadowMapFilter = 0;
    // The pointer and the end are read once for the whole replay. Nothing run from the loop may
    // append to this stream, as growth would free the block being walked.
    const uint8_t* const stream = m_Stream.data();
    const size_t end = m_Stream.size();
    uint32_t previous = kRenderCommandTypeCount;
    size_t position = 0;
    while (position < end)
    {
        position = (position + 3) & ~size_t(3);
        if (position + 4 > end)
        {
            // Alignment padding at the end of a stream is not an entry.
            if (position < end)
                LogOnce(kError, "RenderingCommandBuffer: command stream of %s ends inside an entry", GetName());
            break;
        }
        const uint8_t* entry = stream + position;
        const uint32_t type = Read<uint32_t>(entry, 0);
        // The type is the index into the size tables, so it is tested before they are used. An
        // unknown type has no known size and the next entry cannot be found, which is why the
        // replay stops here; the state is still restored below.
        if (type >= kRenderCommandTypeCount)
        {
            LogOnce(kError, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", int(type),
                    int(previous), GetName());
            break;
        }
        // Streams are checked against their end before anything of an entry is read.
        uint32_t size = type == kRenderCommandIssuePluginEvent ? PluginEventEntrySize(position) : kRenderCommandSizes[type];
        // The block stays null and its size 0 for other commands and for draws recorded without
        // properties.
        const uint8_t* block = nullptr;
        uint32_t blockSize = 0;
        bool truncated = position + size > end;
        // The block size is a field of the fixed part, so it is read only once that part is known
        // to fit.
        if (!truncated && type >= kRenderCommandDrawMesh && type <= kRenderCommandDrawProceduralIndirect)
        {
            blockSize = Read<uint32_t>(entry, kRenderCommandBlockSizeOffset[type]);
            if (blockSize > 0)
            {
                // The properties follow the fixed part, with start and length both rounded up to
                // 4, and size grows to cover them. A DrawMesh at 100 with a 10-byte block has its
                // block at 184, takes 12 bytes for it and ends at 196, so size becomes 96.
                const size_t blockStart = (position + size + 3) & ~size_t(3);
                const size_t blockBytes = (size_t(blockSize) + 3) & ~size_t(3);
                truncated = blockStart + blockBytes > end;
                block = stream + blockStart;
                size = uint32_t(blockStart + blockBytes - position);
            }
        }
        if (truncated)
        {
            LogOnce(kError, "RenderingCommandBuffer: command stream of %s ends inside an entry", GetName());
            break;
        }

        // A break inside a case leaves only the switch. An entry that is skipped because an object
        // is missing or a pass is invalid still advances the position, and the replay goes on with
        // the next one.
        switch (type)
        {
        case kRenderCommandDrawRenderer:
        {
            BaseRenderer* renderer = RendererFromID(Read<int32_t>(entry, 4));
            Material* material = ObjectFromID<Material>(Read<int32_t>(entry, 8));
            const int materialIndex = Read<int16_t>(entry, 12);
            const int pass = Read<int16_t>(entry, 14);
            if (!renderer || !material || !material->GetShader())
                break;
            // The transform must be current before it is read below. Both flags are cleared
            // because the one refresh serves for either of them.
            if (renderer->m_CachedTransformDirty || renderer->m_BoundsDirty)
            {
                renderer->RefreshCachedTransform();
                renderer->m_CachedTransformDirty = false;
                renderer->m_BoundsDirty = false;
            }
            const CachedTransformData& transform = renderer->GetCachedTransform();
            ApplyWorldMatrixAndType(transform.worldMatrix, TransformType(transform.transformType));
            int first, last;
            if (!PassRange(pass, material->GetPassCount(), "DrawRenderer", first, last))
                break;
            // SetPass can return null, which skips that pass but not the ones after it.
            for (int p = first; p < last; ++p)
                if (const ShaderChannelBindings* channels = material->SetPass(p, context))
                    renderer->Render(renderer->GetMeshSubset(materialIndex), *channels);
            break;
        }
        case kRenderCommandDrawMesh:
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            // The sheet is local to the entry, so properties recorded for one draw do not carry
            // over to the next. Without a block it stays empty.
            ShaderPropertySheet properties(kMemTempAlloc);
            if (block)
                properties.ReadFromStream(block, blockSize);
            const Matrix4x4f matrix = ReadMatrix(entry, 4);
            const bool mesh = type == kRenderCommandDrawMesh;
            // The three draws share the matrix at offset 4, but DrawMesh puts its mesh ID at 68
            // and so moves the material to 72. Its pass is a 16-bit value at 78, next to the
            // submesh argument at 76, whereas the procedural draws keep a 32-bit pass at 72.
            DrawableMesh* drawnMesh = mesh ? MeshFromID(Read<int32_t>(entry, 68)) : nullptr;
            Material* material = ObjectFromID<Material>(Read<int32_t>(entry, mesh ? 72 : 68));
            const int pass = mesh ? Read<int16_t>(entry, 78) : Read<int32_t>(entry, 72);
            if (!material || (mesh && !drawnMesh))
                break;
            ApplyWorldMatrixAndType(matrix, kUniformScaleTransform);
            // Indexed by the command type, which is 1 to 3 here; the empty first string only fills
            // slot 0.
            static const char* const kNames[] = {"", "DrawMesh", "DrawProcedural", "DrawProceduralIndirect"};
            int first, last;
            if (!PassRange(pass, material->GetPassCount(), kNames[type], first, last))
                break;
            for (int p = first; p < last; ++p)
            {
                const ShaderChannelBindings* channels = material->SetPass(p, context);
                if (!channels)
                    continue;
                // Applied again for each pass, after SetPass has succeeded, so every pass that
                // draws gets the recorded properties.
                device.SetShaderPropertiesCopied(properties);
                if (mesh)
                    DrawMeshWithBindings(*channels, *drawnMesh, Read<int16_t>(entry, 76), nullptr);
                else if (type == kRenderCommandDrawProcedural)
                    DrawProcedural(GfxPrimitiveType(Read<int32_t>(entry, 76)), Read<int32_t>(entry, 80),
                                   Read<int32_t>(entry, 84));
                else
                    DrawProceduralIndirect(GfxPrimitiveType(Read<int32_t>(entry, 76)),
                                           ComputeBufferID(Read<int32_t>(entry, 80)), Read<uint32_t>(entry, 84));
            }
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            // The instance ID is looked up first and passed in as the default; a built-in slot or
            // a temporary's name in the entry overrides it.
            RenderTexture* texture = ObjectFromID<RenderTexture>(Read<int32_t>(entry, 4));
            if (ResolveRenderTarget(Read<int32_t>(entry, 8), Read<int32_t>(entry, 12), "SetRenderTarget", texture))
            {
                RenderTexture::SetActive(texture, Read<int32_t>(entry, 16), Read<int32_t>(entry, 20));
                // Set only when the target really was switched; the end of Execute uses it to
                // decide whether the saved targets are bound again.
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandSetRenderTargetMulti:
        {
            // The entry has room for 8 targets in three parallel arrays: instance IDs from offset
            // 8, built-in types from 40 and names from 72. Limiting the count keeps the reads
            // inside their own array; target 2, for example, uses offsets 16, 48 and 80.
            const int count = std::clamp(Read<int32_t>(entry, 4), 0, 8);
            RenderSurfaceBase* colors[8] = {};
            RenderTexture* textures[8] = {};
            bool resolved = true;
            for (int i = 0; i < count && resolved; ++i)
            {
                RenderTexture* texture = ObjectFromID<RenderTexture>(Read<int32_t>(entry, 8 + 4 * i));
                resolved = ResolveRenderTarget(Read<int32_t>(entry, 40 + 4 * i), Read<int32_t>(entry, 72 + 4 * i),
                                               "SetRenderTarget color buffer", texture);
                // CreateIfNeeded returns the texture to go on with, so its result replaces the
                // pointer before the surface is taken from it.
                if (texture)
                    texture = texture->CreateIfNeeded();
                textures[i] = texture;
                // A null texture stands for the back buffer.
                colors[i] = texture ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
            }
            RenderTexture* depthTexture = ObjectFromID<RenderTexture>(Read<int32_t>(entry, 104));
            resolved = resolved && ResolveRenderTarget(Read<int32_t>(entry, 108), Read<int32_t>(entry, 112),
                                                       "SetRenderTarget depth buffer", depthTexture);
            if (depthTexture)
                depthTexture = depthTexture->CreateIfNeeded();
            // The targets are bound all together or not at all: one that cannot be resolved, or a
            // count of 0, leaves the current ones active.
            if (resolved && count > 0)
            {
                RenderSurfaceBase* depth =
                    depthTexture ? depthTexture->GetDepthSurface() : device.GetBackBufferDepthSurface();
                RenderTexture::SetActiveSurfaces(count, colors, depth, textures, Read<int32_t>(entry, 116),
                                                 Read<int32_t>(entry, 120), 0);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandBlit:
        {
            Texture* source = ObjectFromID<Texture>(Read<int32_t>(entry, 4));
            // The source may be any Texture, but the resolver works on render textures only. It
            // therefore gets its own pointer, starting at null, and replaces the source only when
            // it finds something.
            RenderTexture* resolvedSource = nullptr;
            const bool sourceOk =
                ResolveRenderTarget(Read<int32_t>(entry, 8), Read<int32_t>(entry, 12), "Blit source", resolvedSource);
            if (resolvedSource)
                source = resolvedSource;
            RenderTexture* destination = ObjectFromID<RenderTexture>(Read<int32_t>(entry, 16));
            const bool destinationOk = ResolveRenderTarget(Read<int32_t>(entry, 20), Read<int32_t>(entry, 24),
                                                           "Blit destination", destination);
            // Both ends are resolved before this test, so each missing one gets its own warning.
            if (!sourceOk || !destinationOk)
                break;
            if (Material* material = ObjectFromID<Material>(Read<int32_t>(entry, 28)))
                ImageFilters::Blit(source, destination, material, Read<int16_t>(entry, 32), false, -1,
                                   Vector2f(1, 1), Vector2f(0, 0));
            else
                ImageFilters::BlitCopy(source, destination);
            // A blit draws into its destination, so the saved targets have to be bound again
            // afterwards.
            targetsChanged = true;
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const ColorRGBAf color(Read<float>(entry, 4), Read<float>(entry, 8), Read<float>(entry, 12),
                                   Read<float>(entry, 16));
            device.Clear(Read<uint32_t>(entry, 20), color, Read<float>(entry, 24), Read<uint32_t>(entry, 28));
            break;
        }
        case kRenderCommandGetTemporaryRT:
        {
            RenderTexturePool* pool = GetRenderTexturePoolPtr();
            // The third pool argument comes from offset 20 and the fourth from 16, so the
            // arguments do not follow the order of the entry.
            RenderTexture* texture =
                pool ? pool->GetTempBuffer(Read<int32_t>(entry, 8), Read<int32_t>(entry, 12), Read<int32_t>(entry, 20),
                                           Read<int32_t>(entry, 16), 0, Read<int32_t>(entry, 28),
                                           Read<int32_t>(entry, 32))
                     : nullptr;
            if (!texture)
                break;
            const int32_t name = Read<int32_t>(entry, 4);
            texture->SetFilterMode(Read<int32_t>(entry, 24));
            // The texture is published under its name for shaders and also recorded in the list,
            // where later entries of this stream find it by the same name.
            context.properties.SetTexture(name, texture);
            m_TemporaryRTs.push_back(TemporaryRT{name, texture});
            break;
        }
        case kRenderCommandReleaseTemporaryRT:
        {
            const int32_t name = Read<int32_t>(entry, 4);
            for (size_t i = 0; i < m_TemporaryRTs.size(); ++i)
                if (m_TemporaryRTs[i].nameID == name)
                {
                    if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
                        if (m_TemporaryRTs[i].texture)
                            pool->ReleaseTempBuffer(m_TemporaryRTs[i].texture);
                    // Order does not matter for removal, so the last record fills the gap. The
                    // loop must end right after it, because the list has just shrunk. Only the
                    // first record with the name is released, and an unknown name does nothing.
                    m_TemporaryRTs[i] = m_TemporaryRTs.back();
                    m_TemporaryRTs.pop_back();
                    break;
                }
            break;
        }
        case kRenderCommandSetGlobalFloat:
            context.properties.SetFloat(Read<int32_t>(entry, 4), 0, Read<float>(entry, 8));
            break;
        case kRenderCommandSetGlobalVector:
            context.properties.SetVector(Read<int32_t>(entry, 4),
                                         Vector4f(Read<float>(entry, 8), Read<float>(entry, 12),
                                                  Read<float>(entry, 16), Read<float>(entry, 20)),
                                         0);
            break;
        case kRenderCommandSetGlobalMatrix:
            context.properties.SetMatrix(Read<int32_t>(entry, 4), ReadMatrix(entry, 8));
            break;
        case kRenderCommandSetGlobalTexture:
        {
            Texture* texture = ObjectFromID<Texture>(Read<int32_t>(entry, 8));
            RenderTexture* resolved = nullptr;
            // As with the blit source, a render texture found by slot or name takes precedence
            // over the one found by instance ID. If the lookup fails, the property keeps its
            // previous value.
            if (!ResolveRenderTarget(Read<int32_t>(entry, 12), Read<int32_t>(entry, 16), "SetGlobalTexture", resolved))
                break;
            context.properties.SetTexture(Read<int32_t>(entry, 4), resolved ? resolved : texture);
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            RenderTexture* texture = ObjectFromID<RenderTexture>(Read<int32_t>(entry, 4));
            // Only textures in the shadow map format are accepted; a null texture or another
            // format skips the entry without a message.
            if (!ResolveRenderTarget(Read<int32_t>(entry, 8), Read<int32_t>(entry, 12), "Shadowmap", texture) ||
                !texture || texture->GetColorFormat() != kShadowMapFormat)
                break;
            const int mode = Read<int32_t>(entry, 16);
            texture->SetShadowSamplingMode(mode);
            shadowMap = texture;
            shadowMapFilter = texture->GetSettings().m_FilterMode;
            if (mode == 1)
                texture->SetFilterMode(0);
            break;
        }
        case kRenderCommandIssuePluginEvent:
        {
            // The callback sits 16 bytes before the end of the entry, whatever padding precedes
            // it. An entry at offset 8 is 24 bytes long with the callback at 8 within it; one at
            // offset 4 is 20 bytes long with the callback at 4.
            const uint32_t callback = size - 16;
            PluginEvent event{Read<RenderPluginEventCallback>(entry, callback), Read<int32_t>(entry, callback + 8)};
            if (event.callback)
                device.InvokeExternalCallback(&InvokePluginEvent, &event);
            break;
        }
        default: break;
        }
        previous = type;
        // For draws the size already includes the property block, and for plug-in events it was
        // computed from the position.
        position += size;
    }

    if (shadowMap)
    {
        shadowMap->SetShadowSamplingMode(0);
        shadowMap->SetFilterMode(shadowMapFilter);
    }
    // Binding is skipped when no entry switched targets, and also when no target was active at the
    // start, as there is nothing to go back to.
    if (targetsChanged && savedCount > 0)
        RenderTexture::SetActiveSurfaces(savedCount, savedColors, savedDepth, savedTextures, 0, -1, 0);
    context.commandBufferFlag = savedFlag;
    // Restored without a condition, since draws set the world matrix without recording that they
    // did. This point is reached after a broken stream as well, because those paths only leave the
    // loop.
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

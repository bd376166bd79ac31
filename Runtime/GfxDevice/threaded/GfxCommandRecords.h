/*
 * Describes at compile time how the commands sent from the client to the worker are laid out in
 * the stream; nothing here runs a command. The order of the calls in a Transfer is the format, so
 * moving, adding or dropping a field shifts whatever comes after it. Counts, sizes and flags go
 * before the arrays and payloads they govern, because the reading pass has to know them by then.
 * Macros make the records with a plain field list, while records with conditional or variable
 * parts spell out their Transfer. Larger fixed groups of fields travel as one block struct, often
 * with its size pinned by a static_assert.
 */
#pragma once
// The record of every command, once: its fields in writing order and one Transfer that both
// GfxCommandWriter and GfxCommandReader run. Blocks ([n], [n]a8) are pointers: the writer
// copies what they point at, the reader points them into the stream. Client objects travel
// as their wrappers (ThreadedResources.h); the worker translates them.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

class ThreadedDisplayList;

// Ties a record type to its command number, so code templated on the record can get the id and its
// marks without an instance. A number outside the first-to-last range stops the build once the
// record is instantiated.
template <uint32_t Id>
struct GfxCmdBase
{
    static constexpr uint32_t kId = Id;
    static constexpr uint8_t kMarks = gfxcmd::MarksOf(Id);
    static_assert(Id >= kGfxCommandFirst && Id <= kGfxCommandLast);
};

// Opens a record whose body the user writes next. The name is pasted into both the struct and its
// id: GFX_RECORD(Clear) becomes struct GfxCmdClear : GfxCmdBase<kGfxCmdClear>, so a constant of
// exactly that name has to exist.
#define GFX_RECORD(name) struct GfxCmd##name : GfxCmdBase<kGfxCmd##name>
// For commands whose number says it all. Transfer still exists, with an empty body, so that
// generic writing and reading code can call it on these records too.
#define GFX_EMPTY_RECORD(name)      \
    GFX_RECORD(name)                \
    {                               \
        template <typename A>       \
        void Transfer(A&)           \
        {                           \
        }                           \
    }
// The kind argument names the archive method that moves the field and has to suit the type:
// GFX_RECORD_1(SetLODFade, F32, float, value) yields a float value{} and a Transfer that calls
// a.F32(value). The braces zero the field, so a fresh record never holds an undefined value.
#define GFX_RECORD_1(name, kind, type, field) \
    GFX_RECORD(name)                          \
    {                                         \
        type field{};                         \
        template <typename A>                 \
        void Transfer(A& a)                   \
        {                                     \
            a.kind(field);                    \
        }                                     \
    }

/// Three 4-byte values of the same kind (statistics, immediate vertices, null draws).
#define GFX_RECORD_3(name, kind, type, f0, f1, f2) \
    GFX_RECORD(name)                               \
    {                                              \
        type f0{}, f1{}, f2{};                     \
        template <typename A>                      \
        void Transfer(A& a)                        \
        {                                          \
            a.kind(f0);                            \
            a.kind(f1);                            \
            a.kind(f2);                            \
        }                                          \
    }
// Both fields share one kind and one type and are transferred in the order of the arguments, so
// swapping f0 and f1 changes the stream format and not just the declaration.
#define GFX_RECORD_2(name, kind, type, f0, f1) \
    GFX_RECORD(name)                           \
    {                                          \
        type f0{}, f1{};                       \
        template <typename A>                  \
        void Transfer(A& a)                    \
        {                                      \
            a.kind(f0);                        \
            a.kind(f1);                        \
        }                                      \
    }
/// A pointer, then one i32.
#define GFX_RECORD_PI(name, type, f0, f1) \
    GFX_RECORD(name)                      \
    {                                     \
        type* f0 = nullptr;               \
        int32_t f1 = 0;                   \
        template <typename A>             \
        void Transfer(A& a)               \
        {                                 \
            a.P64(f0);                    \
            a.I32(f1);                    \
        }                                 \
    }
// t0 and t1 are the pointed-to types without the star, as in GFX_RECORD_PI; GFX_RECORD_1 differs
// in that its type argument includes the star.
#define GFX_RECORD_2P(name, t0, f0, t1, f1) \
    GFX_RECORD(name)                        \
    {                                       \
        t0* f0 = nullptr;                   \
        t1* f1 = nullptr;                   \
        template <typename A>               \
        void Transfer(A& a)                 \
        {                                   \
            a.P64(f0);                      \
            a.P64(f1);                      \
        }                                   \
    }

// ---- state --------------------------------------------------------------------------
GFX_EMPTY_RECORD(InvalidateState);
GFX_RECORD_1(SetDeviceIntSetting, I32, int32_t, value);
GFX_RECORD(Clear)
{
    uint32_t flags = 0;
    // When writing, this refers to the caller's colour; when reading, to the copy in the stream.
    // After a read it is therefore good only as long as that stretch of the stream is.
    const ColorRGBAf* color = nullptr;
    float depth = 0;
    int32_t stencil = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(flags);
        a.Bytes(color);
        a.F32(depth);
        a.I32(stencil);
    }
};
GFX_RECORD_1(SetInvertCulling, I32, int32_t, flag);
GFX_RECORD_1(SetForceCullMode, I32, int32_t, mode);
GFX_RECORD_1(SetInvertProjectionMatrix, I32, int32_t, flag);
GFX_EMPTY_RECORD(BlendBarrier);
GFX_RECORD_1(CreateBlendState, P64, ClientBlendState*, state);
GFX_RECORD_1(CreateDepthState, P64, ClientDepthState*, state);
GFX_RECORD_1(CreateStencilState, P64, ClientStencilState*, state);
GFX_RECORD_1(CreateRasterState, P64, ClientRasterState*, state);
GFX_RECORD_1(SetBlendState, P64, const ClientBlendState*, state);
GFX_RECORD_1(SetDepthState, P64, const ClientDepthState*, state);
GFX_RECORD_PI(SetStencilState, const ClientStencilState, state, reference);
GFX_RECORD_1(SetRasterState, P64, const ClientRasterState*, state);
GFX_RECORD_1(SetSRGBWrite, I32, int32_t, flag);
GFX_RECORD_1(SetWorldMatrix, Bytes, const Matrix4x4f*, matrix);
GFX_RECORD_1(SetViewMatrix, Bytes, const Matrix4x4f*, matrix);
GFX_RECORD_1(SetProjectionMatrix, Bytes, const Matrix4x4f*, matrix);
GFX_RECORD_1(SetLODFade, F32, float, value);
GFX_RECORD_1(SetOddNegativeScale, B8, bool, flag);
GFX_RECORD_1(SetViewport, Bytes, const RectInt*, rect);
GFX_RECORD_1(SetScissorRect, Bytes, const RectInt*, rect);
GFX_EMPTY_RECORD(DisableScissor);
GFX_RECORD(SetTextures)
{
    int32_t stage = 0;
    int32_t count = 0;
    const GfxTextureBinding* textures = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.I32(stage);
        a.I32(count);
        // A negative count becomes an empty array instead of a huge unsigned length: -1 would
        // otherwise turn into 4294967295 entries. The count field itself keeps its sign, so code
        // using the record has to allow for it.
        a.Array(textures, uint32_t(count > 0 ? count : 0), 4);
    }
};
GFX_RECORD(SetTextureParams)
{
    uint32_t texture = 0;
    int32_t dimension = 0, filterMode = 0, wrapMode = 0, anisoLevel = 0;
    float mipBias = 0;
    bool hasMipMap = false;
    int32_t colorSpace = 0, spare = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(texture);
        a.I32(dimension);
        a.I32(filterMode);
        a.I32(wrapMode);
        a.I32(anisoLevel);
        a.F32(mipBias);
        a.B8(hasMipMap);
        a.I32(colorSpace);
        a.I32(spare);
    }
};
GFX_RECORD(SetShaderPropertiesCopied)
{
    // Goes ahead of the sheet, since the reading pass needs it to know how many bytes follow.
    uint64_t size = 0;
    const void* sheet = nullptr; ///< the sheet's flat stream form
    template <typename A>
    void Transfer(A& a)
    {
        a.U64(size);
        a.InlineBytes(sheet, size);
    }
};
// Sends just the sheet's address where the copied form sends its contents, so the sheet has to
// outlive the worker's use of it.
GFX_RECORD_1(SetShaderPropertiesShared, P64, ShaderPropertySheet*, sheet);

/// CreateGpuProgram's 40 bytes: the reader copies the text, creates, stores into the cell.
struct GfxCreateGpuProgramBlock
{
    int32_t programType;
    int32_t padding;
    const char* source;
    int32_t sourceLength;
    int32_t padding2;
    void* creationHolder;
    // source, creationHolder and result are bare addresses, so copying the block does not copy
    // what they point at. The cell behind result has to stay valid until the worker has stored
    // into it.
    GpuProgram** result;
};
// With 8-byte pointers the sum is 4 + 4 + 8 + 4 + 4 + 8 + 8 = 40. A build with 4-byte pointers
// would stop here, so the layout is tied to 64-bit targets.
static_assert(sizeof(GfxCreateGpuProgramBlock) == 40);
GFX_RECORD_1(CreateGpuProgram, BlockA8, const GfxCreateGpuProgramBlock*, block);

struct GfxShaderStagesBlock
{
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* params[kShaderTypeCount];
};
// Two arrays of 8-byte pointers in 96 bytes mean six shader types: 2 x 6 x 8. Adding a seventh
// stops the build here until the size is adjusted.
static_assert(sizeof(GfxShaderStagesBlock) == 96);
GFX_RECORD(SetShadersMainThread)
{
    const GfxShaderStagesBlock* stages = nullptr;
    int32_t sizes[kShaderTypeCount] = {};
    const void* values[kShaderTypeCount] = {};
    template <typename A>
    void Transfer(A& a)
    {
        a.BlockA8(stages);
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            // Both passes make this test on the same block contents, so they skip the same stages
            // and stay in step. With programs in slots 0 and 3, the stream holds the size and
            // values of slot 0, then those of slot 3, and the other slots keep zero and null.
            if (stages == nullptr || stages->programs[i] == nullptr)
                continue;
            a.I32(sizes[i]);
            a.InlineBytes(values[i], uint64_t(sizes[i] > 0 ? sizes[i] : 0));
        }
    }
};
GFX_RECORD_1(DestroySubProgram, P64, void*, subProgram);
GFX_RECORD_2(RegisterConstantBuffer, I32, int32_t, nameID, size);

// ---- geometry jobs and batching -----------------------------------------------------
GFX_EMPTY_RECORD(CompleteAllGeometryJobs);
GFX_RECORD_1(CompleteGeometryJob, U32, uint32_t, fenceIndex);
GFX_RECORD(ScheduleGeometryJobs)
{
    void* function = nullptr; ///< GeometryJobFunc
    int32_t count = 0;
    const GeometryJobInstruction* instructions = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(function);
        a.I32(count);
        a.Array(instructions, uint32_t(count > 0 ? count : 0), 8);
    }
};
GFX_RECORD(ScheduleDynamicVBOGeometryJobs)
{
    void* function = nullptr;
    int32_t count = 0;
    const GeometryJobInstruction* instructions = nullptr;
    int32_t topology = 0;
    DynamicVBOChunkHandle* chunkOut = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(function);
        a.I32(count);
        a.Array(instructions, uint32_t(count > 0 ? count : 0), 8);
        a.I32(topology);
        a.P64(chunkOut);
    }
};
struct GfxBeginDynamicBatchingBlock
{
    ShaderChannelBindings bindings;
    uint32_t channelMask;
    uint32_t stride;
    // bindings, channelMask and stride end at byte 44 (36 + 4 + 4), and the pointer after them
    // needs a multiple of 8, so this flag uses bytes that would otherwise be a gap.
    uint32_t hasBindings; ///< the record's padding word: 1 when bindings were given
    ThreadedVertexDeclaration* declaration;
    uint64_t vertexCount;
    uint64_t indexCount;
    int32_t topology;
    int32_t padding;
};
static_assert(sizeof(GfxBeginDynamicBatchingBlock) == 80);
GFX_RECORD_1(BeginDynamicBatching, BlockA8, const GfxBeginDynamicBatchingBlock*, block);
GFX_RECORD_3(AddBatchStats, I32, int32_t, triangles, vertices, draws);
struct GfxDynamicBatchMeshBlock
{
    BatchRendererEntry entry;
    BatchVertexSource source;
    uint32_t firstVertex;
    uint32_t vertexCount;
    // The block is copied but the indices are not, so the caller must keep them unchanged until
    // the worker has batched the mesh.
    const uint16_t* indices; ///< the caller's memory
    uint32_t indexCount;
    uint32_t fillFlags;
};
GFX_RECORD_1(DynamicBatchMesh, BlockA8, const GfxDynamicBatchMeshBlock*, block);
GFX_RECORD_1(EndDynamicBatching, I32, int32_t, transformType);
GFX_RECORD_3(AddDynamicBatchStats, I32, int32_t, triangles, vertices, draws);
GFX_EMPTY_RECORD(AddSetPassCallStat);
GFX_RECORD_1(ReleaseSharedMeshData, P64, ThreadSharedObject*, data);
GFX_RECORD_1(ReleaseSharedTextureData, P64, ThreadSharedObject*, data);
GFX_RECORD_1(ReleaseAsyncCommandArg, P64, ThreadSharedObject*, data);
GFX_RECORD_1(CreateGPUSkinPoseBuffer, P64, ThreadedGPUSkinPoseBuffer*, buffer);
GFX_RECORD_1(DeleteGPUSkinPoseBuffer, P64, ThreadedGPUSkinPoseBuffer*, buffer);
GFX_RECORD(UpdateSkinPoseBuffer)
{
    ThreadedGPUSkinPoseBuffer* buffer = nullptr;
    int32_t boneCount = 0;
    const void* bones = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(buffer);
        a.I32(boneCount);
        // Each bone is a 4x4 float matrix of 16 x 4 = 64 bytes, so 30 bones make 1920. The count
        // is widened to 64 bits before the multiplication, which keeps a large count from
        // overflowing. The last argument is false because nothing promises that the caller's
        // matrices stay valid after the call.
        a.Data(bones, uint64_t(boneCount > 0 ? boneCount : 0) * 64, false);
    }
};
struct GfxSkinOnGPUBlock
{
    VertexStreamSource source;
    GfxBuffer* skinStream;
    ThreadedGPUSkinPoseBuffer* poseBuffer;
    GfxBuffer* destination;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    uint32_t channelMask;
    // A 4-byte value and not a bool, which fills the block to 56 bytes without an unnamed gap: 16
    // for the source, 3 x 8 for the pointers and 4 x 4 for the rest.
    uint32_t flush;
};
static_assert(sizeof(GfxSkinOnGPUBlock) == 56);
GFX_RECORD_1(SkinOnGPU, BlockA8, const GfxSkinOnGPUBlock*, block);

// ---- render surfaces ----------------------------------------------------------------
GFX_RECORD_PI(CreateColorRenderSurfacePlatform, ClientRenderSurface, surface, format);
GFX_RECORD_PI(CreateDepthRenderSurfacePlatform, ClientRenderSurface, surface, format);
GFX_RECORD_1(DestroyRenderSurfacePlatform, P64, RenderSurfaceBase*, surface);
GFX_RECORD_1(DiscardContents, P64, RenderSurfaceBase*, surface);
GFX_RECORD_1(SetRenderTargets, BlockA8, const GfxRenderTargetSetup*, setup);
// Source comes before destination here, while CopyRenderSurfaceDesc takes the destination first.
// Both fields have the same type, so the compiler does not catch a swap.
GFX_RECORD_2P(ResolveColorSurface, RenderSurfaceBase, source, RenderSurfaceBase, destination);
GFX_RECORD_2P(ResolveDepthIntoTexture, RenderSurfaceBase, color, RenderSurfaceBase, depth);
GFX_RECORD(SetRenderSurfaceHint)
{
    RenderSurfaceBase* surface = nullptr;
    int32_t mode = 0, value = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(surface);
        a.I32(mode);
        a.I32(value);
    }
};

// ---- textures -------------------------------------------------------------------------
struct GfxRegisterNativeTextureBlock
{
    uint32_t texture;
    // Named padding, here and in padding2, covers gaps that alignment would make anyway, so that
    // writing code can set every byte that goes into the stream: 4 + 4 + 8 + 4 + 1 + 3 = 24.
    uint32_t padding;
    uint64_t nativeTexture;
    int32_t third;
    uint8_t zero;
    uint8_t padding2[3];
};
static_assert(sizeof(GfxRegisterNativeTextureBlock) == 24);
GFX_RECORD_1(RegisterNativeTexture, BlockA8, const GfxRegisterNativeTextureBlock*, block);
GFX_RECORD_1(UnregisterNativeTexture, U32, uint32_t, texture);
GFX_RECORD(UploadTexture2D)
{
    uint32_t texture = 0;
    int32_t dimension = 0, dataSize = 0, width = 0, height = 0, format = 0, mipCount = 0;
    uint32_t uploadFlags = 0;
    int32_t usageMode = 0, colorSpace = 0;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(texture);
        a.I32(dimension);
        a.I32(dataSize);
        a.I32(width);
        a.I32(height);
        a.I32(format);
        a.I32(mipCount);
        a.U32(uploadFlags);
        a.I32(usageMode);
        a.I32(colorSpace);
        // The size is taken as unsigned before it is widened; a direct cast would sign-extend a
        // negative int into a length near 2^64. Bit 0 of uploadFlags picks the pointer form, as in
        // UpdateBuffer, so the flags have to be transferred before this line.
        a.Data(data, uint64_t(uint32_t(dataSize)), (uploadFlags & 1) != 0);
    }
};
GFX_RECORD(UploadTextureSubData2D)
{
    uint32_t texture = 0;
    int32_t dataSize = 0, mipLevel = 0, x = 0, y = 0, width = 0, height = 0, format = 0, colorSpace = 0;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(texture);
        a.I32(dataSize);
        a.I32(mipLevel);
        a.I32(x);
        a.I32(y);
        a.I32(width);
        a.I32(height);
        a.I32(format);
        a.I32(colorSpace);
        a.Data(data, uint64_t(uint32_t(dataSize)), false);
    }
};
GFX_RECORD(UploadTextureCube)
{
    uint32_t texture = 0;
    int32_t dataSize = 0, faceDataSize = 0, size = 0, format = 0, mipCount = 0;
    uint32_t uploadFlags = 0;
    int32_t colorSpace = 0;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(texture);
        a.I32(dataSize);
        a.I32(faceDataSize);
        a.I32(size);
        a.I32(format);
        a.I32(mipCount);
        a.U32(uploadFlags);
        a.I32(colorSpace);
        a.Data(data, uint64_t(uint32_t(dataSize)), (uploadFlags & 1) != 0);
    }
};
GFX_RECORD(UploadTexture3D)
{
    uint32_t texture = 0;
    int32_t dataSize = 0, width = 0, height = 0, depth = 0, format = 0, mipCount = 0;
    uint32_t uploadFlags = 0;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(texture);
        a.I32(dataSize);
        a.I32(width);
        a.I32(height);
        a.I32(depth);
        a.I32(format);
        a.I32(mipCount);
        a.U32(uploadFlags);
        a.Data(data, uint64_t(uint32_t(dataSize)), (uploadFlags & 1) != 0);
    }
};
GFX_RECORD_1(DeleteTexture, U32, uint32_t, texture);
struct GfxCreateSparseTextureBlock
{
    uint32_t texture;
    int32_t width, height, format, mipCount, colorSpace;
    int32_t* tileSize; ///< two values, preset to 1 and 1 by the writer
};
static_assert(sizeof(GfxCreateSparseTextureBlock) == 32);
GFX_RECORD_1(CreateSparseTexture, BlockA8, const GfxCreateSparseTextureBlock*, block);
GFX_RECORD(UploadSparseTextureTile)
{
    uint32_t texture = 0;
    int32_t tileX = 0, tileY = 0, mip = 0, dataSize = 0, stride = 0;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        // Without data the size says 0, so that the reader knows no payload follows.
        if (!A::kReading && data == nullptr)
            dataSize = 0;
        a.U32(texture);
        a.I32(tileX);
        a.I32(tileY);
        a.I32(mip);
        a.I32(dataSize);
        a.I32(stride);
        // Tests the size and not the pointer, because on reading data is still null here and only
        // dataSize can tell whether a payload follows. A null tile that came in with 65536 bytes
        // is written as size 0, and both passes skip the payload.
        if (dataSize > 0)
            a.Data(data, uint64_t(dataSize), false);
    }
};

// ---- frame ----------------------------------------------------------------------------
GFX_EMPTY_RECORD(BeginFrame);
GFX_EMPTY_RECORD(EndFrame);
struct GfxPresentHead
{
    uint8_t signal;      ///< 1: no present was pending before this one
    uint8_t fullPresent; ///< 1: PresentFrame, else PresentFramePlatform
    uint8_t padding[2];
    uint32_t presentCount;
};
static_assert(sizeof(GfxPresentHead) == 8);
GFX_RECORD_1(PresentFrame, Bytes, const GfxPresentHead*, head);
GFX_RECORD_1(HandleInvalidState, P64, bool*, result);
GFX_EMPTY_RECORD(FinishRendering);
GFX_EMPTY_RECORD(CPUFence);
GFX_RECORD_3(ImmediateVertex, F32, float, x, y, z);
GFX_RECORD_3(ImmediateNormal, F32, float, x, y, z);
GFX_RECORD(ImmediateColor)
{
    // The fourth field cannot simply be called a: inside Transfer that name is the archive
    // parameter, which would hide the member.
    float r = 0, g = 0, b = 0, alpha = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.F32(r);
        a.F32(g);
        a.F32(b);
        a.F32(alpha);
    }
};
GFX_RECORD_3(ImmediateTexCoordAll, F32, float, x, y, z);
GFX_RECORD(ImmediateTexCoord)
{
    int32_t unit = 0;
    float x = 0, y = 0, z = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.I32(unit);
        a.F32(x);
        a.F32(y);
        a.F32(z);
    }
};
struct GfxImmediateBeginHead
{
    int32_t type;
    uint8_t hasBindings;
    uint8_t padding[3];
};
GFX_RECORD(ImmediateBegin)
{
    const GfxImmediateBeginHead* head = nullptr;
    const ShaderChannelBindings* bindings = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.Bytes(head);
        // On reading, head points into the stream only after the call above, so this test cannot
        // move ahead of it. Without bindings nothing more is transferred and the pointer stays
        // null.
        if (head != nullptr && head->hasBindings)
            a.Bytes(bindings);
    }
};
GFX_EMPTY_RECORD(ImmediateEnd);
struct GfxCaptureScreenshotBlock
{
    int32_t left, bottom, width, height;
    // destination and result are addresses in client memory that the worker writes to. Copying the
    // block into the stream does not copy them, so the caller has to keep both alive until the
    // command has run.
    uint8_t* destination;
    bool* result;
};
static_assert(sizeof(GfxCaptureScreenshotBlock) == 32);
GFX_RECORD_1(CaptureScreenshot, BlockA8, const GfxCaptureScreenshotBlock*, block);
struct GfxReadbackImageBlock
{
    ImageView* image;
    int32_t left, bottom, width, height, destX, destY;
    bool* result;
};
static_assert(sizeof(GfxReadbackImageBlock) == 40);
GFX_RECORD_1(ReadbackImage, BlockA8, const GfxReadbackImageBlock*, block);
struct GfxGrabIntoRenderTextureBlock
{
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    int32_t x, y, width, height;
};
static_assert(sizeof(GfxGrabIntoRenderTextureBlock) == 32);
GFX_RECORD_1(GrabIntoRenderTexture, BlockA8, const GfxGrabIntoRenderTextureBlock*, block);
GFX_RECORD_1(OnDeviceCreated, U64, uint64_t, flag);

// ---- statistics -----------------------------------------------------------------------
GFX_EMPTY_RECORD(BeginFrameStats);
GFX_EMPTY_RECORD(BeginStatsTiming);
GFX_EMPTY_RECORD(EndStatsTiming);
GFX_EMPTY_RECORD(SaveStats);
GFX_EMPTY_RECORD(RestoreStats);
GFX_EMPTY_RECORD(SynchronizeStats);
GFX_RECORD_2(SetGlobalDepthBias, F32, float, bias, slopeBias);
GFX_RECORD_1(SetWireframe, I32, int32_t, flag);
GFX_EMPTY_RECORD(Quit);

// ---- buffers and draws ------------------------------------------------------------------
GFX_RECORD_1(CreateIndexBuffer, P64, ThreadedBuffer*, buffer);
GFX_RECORD_1(CreateVertexBuffer, P64, ThreadedBuffer*, buffer);
GFX_RECORD_1(DeleteBuffer, P64, ThreadedBuffer*, buffer);
struct GfxUpdateBufferBlock
{
    ThreadedBuffer* buffer;
    int32_t mode;
    int32_t modeWord;
    uint64_t size;
    uint32_t updateFlags; ///< bit 0: the data stays valid (pointer form)
    int32_t hasData;
};
static_assert(sizeof(GfxUpdateBufferBlock) == 32);
GFX_RECORD(UpdateBuffer)
{
    const GfxUpdateBufferBlock* block = nullptr;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.KeptBlockA8(block);
        // The size alone does not tell whether bytes follow: a block with size 4096 and hasData 0
        // has no payload, and data stays null. Both passes read the flag from the block, so they
        // agree on it.
        if (block != nullptr && block->hasData)
            a.Data(data, block->size, (block->updateFlags & 1) != 0);
    }
};
struct GfxEndBufferWriteBlock
{
    ThreadedBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};
static_assert(sizeof(GfxEndBufferWriteBlock) == 24);
GFX_RECORD(EndBufferWrite)
{
    const GfxEndBufferWriteBlock* block = nullptr;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.KeptBlockA8(block);
        // Runs in every case, with length 0 when there is no block, unlike UpdateBuffer, where a
        // flag can leave the payload out altogether.
        a.Data(data, block ? block->size : 0, false);
    }
};
GFX_RECORD(GetVertexDeclaration)
{
    ThreadedVertexDeclaration* declaration = nullptr;
    const VertexChannelsLayout* layout = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(declaration);
        a.Bytes(layout);
    }
};
struct GfxDrawBuffersBlock
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    ThreadedVertexDeclaration* declaration;
    ShaderChannelBindings bindings;
    uint32_t hasBindings; ///< the record's padding word: 1 when bindings were given
};
static_assert(sizeof(GfxDrawBuffersBlock) == 64);
// Both types are written as raw array entries, so their sizes are part of the stream format. A
// range of 28 bytes is no multiple of 8 and goes with 4 below, while a stream source holds a
// pointer and goes with 8.
static_assert(sizeof(VertexStreamSource) == 16 && sizeof(DrawBuffersRange) == 28);
GFX_RECORD(DrawBuffers)
{
    const GfxDrawBuffersBlock* block = nullptr;
    const VertexStreamSource* streams = nullptr;
    const DrawBuffersRange* ranges = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.BlockA8(block);
        // Both counts are read from the block before either array is transferred; a missing block
        // or a negative count gives an empty array. With 2 streams and 3 ranges, 32 and 84 bytes
        // of entries are transferred.
        uint32_t streamCount = block && block->streamCount > 0 ? uint32_t(block->streamCount) : 0;
        uint32_t rangeCount = block && block->rangeCount > 0 ? uint32_t(block->rangeCount) : 0;
        a.Array(streams, streamCount, 8);
        a.Array(ranges, rangeCount, 4);
    }
};
/// A released dynamic-VBO chunk; its vertex and index bytes follow in the streamed form,
/// which the worker reads straight into the real chunk (after copying this block).
struct GfxDynamicVBOReleaseBlock
{
    uint32_t stride;
    uint32_t usedVertices;
    uint32_t usedIndices;
    uint32_t topology;
    DynamicVBOChunkHandle handle;
};
// Four 4-byte values leave 24 bytes for the handle, so a change in the size of
// DynamicVBOChunkHandle stops the build here and at GfxDynamicVBODrawBlock.
static_assert(sizeof(GfxDynamicVBOReleaseBlock) == 40);
GFX_RECORD_1(DynamicVBOReleaseChunk, BlockA8, const GfxDynamicVBOReleaseBlock*, block);
struct GfxDynamicVBODrawBlock
{
    // Raw bytes, as many as ShaderChannelBindings takes in GfxDrawBuffersBlock: 64 - 28 = 36. With
    // channelMask they end at byte 40, so the declaration pointer is aligned without padding.
    uint8_t bindings[36];
    uint32_t channelMask;
    ThreadedVertexDeclaration* declaration;
    DynamicVBOChunkHandle handle;
    int32_t draw[5]; ///< stride, first vertex, vertex count, first index byte, index count
    uint8_t hasDrawParams;
    uint8_t padding[3];
};
static_assert(sizeof(GfxDynamicVBODrawBlock) == 96);
GFX_RECORD_1(DynamicVBODrawChunk, BlockA8, const GfxDynamicVBODrawBlock*, block);
GFX_RECORD_1(ResetDynamicVBOFrame, I32, int32_t, frame);
/// The list pointer; the patch values that follow are the list's own to read.
GFX_RECORD_1(CallDisplayList, P64, ThreadedDisplayList*, list);
GFX_EMPTY_RECORD(EndDisplayList);
GFX_RECORD(AllocRenderSurface)
{
    ClientRenderSurface* surface = nullptr;
    bool colorSurface = false;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(surface);
        a.B8(colorSurface);
    }
};
GFX_RECORD_2P(CopyRenderSurfaceDesc, ClientRenderSurface, destination, ClientRenderSurface, source);
GFX_RECORD_1(DeallocRenderSurface, P64, ClientRenderSurface*, surface);
GFX_EMPTY_RECORD(AcquireThreadOwnership);
GFX_EMPTY_RECORD(ReleaseThreadOwnership);
GFX_RECORD_1(InvokeDeviceEventCallbacks, I32, int32_t, eventType);
// The function travels as void*, so its signature is lost on the way; the worker has to cast it
// back to its exact type before the call. userData is a bare address too and has to stay valid
// until then.
GFX_RECORD_2P(InvokeExternalCallback, void, function, void, userData);

// ---- compute --------------------------------------------------------------------------
GFX_RECORD(SetComputeBufferData)
{
    uint32_t id = 0;
    // A full 64-bit size, unlike the int32_t dataSize of the texture uploads, so the payload is
    // not bound to 4 GB.
    uint64_t size = 0;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(id);
        a.U64(size);
        a.Streamed(data, size);
    }
};
GFX_RECORD(GetComputeBufferData)
{
    uint32_t id = 0;
    uint64_t size = 0;
    // The result does not come back through the stream: this is the address in client memory where
    // the worker puts it, so that memory has to stay valid until the command has run.
    void* destination = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(id);
        a.U64(size);
        a.P64(destination);
    }
};
GFX_RECORD_3(CopyComputeBufferCount, U32, uint32_t, source, destination, offset);
GFX_RECORD_2(SetRandomWriteTargetTexture, I32, int32_t, index, texture);
GFX_RECORD_2(SetRandomWriteTargetBuffer, I32, int32_t, index, buffer);
GFX_EMPTY_RECORD(ClearRandomWriteTargets);
GFX_RECORD(CreateComputeProgram)
{
    ClientComputeProgram* program = nullptr;
    uint64_t size = 0;
    const void* code = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(program);
        a.U64(size);
        a.Streamed(code, size);
    }
};
GFX_RECORD_1(DestroyComputeProgram, P64, ClientComputeProgram*, program);
struct GfxResolveComputeBlock
{
    ClientComputeProgram* program;
    ComputeShaderResources* resources;
    uint64_t unused[2];
    uint32_t update;
    uint32_t padding;
};
static_assert(sizeof(GfxResolveComputeBlock) == 40);
GFX_RECORD_1(ResolveComputeProgramResources, BlockA8, const GfxResolveComputeBlock*, block);
/// A count, then that many constant-buffer handles.
template <uint32_t Id>
struct GfxCmdConstantBufferHandles : GfxCmdBase<Id>
{
    // Travels as given, even above kGfxMaxComputeConstantBuffers, while the loop in Transfer stops
    // at the array's end on both passes. Code that walks the handles has to apply the same bound.
    int32_t count = 0;
    ClientComputeConstantBuffer* handles[kGfxMaxComputeConstantBuffers] = {};
    template <typename A>
    void Transfer(A& a)
    {
        a.I32(count);
        for (int i = 0; i < count && i < kGfxMaxComputeConstantBuffers; ++i)
            a.P64(handles[i]);
    }
};
// Creating and destroying share one format and differ only in the id, which the template takes as
// its parameter. Deriving from it gives the GfxCmd name that GFX_RECORD would have made.
struct GfxCmdCreateComputeConstantBuffers : GfxCmdConstantBufferHandles<kGfxCmdCreateComputeConstantBuffers>
{
};
struct GfxCmdDestroyComputeConstantBuffers : GfxCmdConstantBufferHandles<kGfxCmdDestroyComputeConstantBuffers>
{
};
GFX_RECORD(CreateComputeBuffer)
{
    uint32_t id = 0;
    uint64_t count = 0, stride = 0;
    uint32_t flags = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(id);
        a.U64(count);
        a.U64(stride);
        a.U32(flags);
    }
};
GFX_RECORD_1(DestroyComputeBuffer, U32, uint32_t, id);
GFX_RECORD(UpdateComputeConstantBuffers)
{
    int32_t count = 0;
    uint32_t dirtyMask = 0;
    ClientComputeConstantBuffer* handles[kGfxMaxComputeConstantBuffers] = {};
    uint32_t sizes[kGfxMaxComputeConstantBuffers] = {};
    uint32_t offsets[kGfxMaxComputeConstantBuffers] = {};
    int32_t bindings[kGfxMaxComputeConstantBuffers] = {};
    uint64_t dataSize = 0;
    const void* data = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.I32(count);
        a.U32(dirtyMask);
        // Entries are interleaved and not sent array by array: with a count of 2 the stream has
        // the handle, size, offset and binding of buffer 0, then the same four of buffer 1. Unused
        // places in the arrays are not written.
        for (int i = 0; i < count && i < kGfxMaxComputeConstantBuffers; ++i)
        {
            a.P64(handles[i]);
            a.U32(sizes[i]);
            a.U32(offsets[i]);
            a.I32(bindings[i]);
        }
        a.U64(dataSize);
        a.Streamed(data, dataSize);
    }
};
GFX_RECORD_1(ReservedComputeHook, P64, ClientComputeProgram*, program);
GFX_RECORD(UpdateComputeResources)
{
    int32_t textureCount = 0, bufferCount = 0, randomWriteCount = 0;
    const GfxComputeTextureBinding* textures = nullptr;
    const GfxComputeBufferBinding* buffers = nullptr;
    const GfxComputeBufferBinding* randomWrites = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        // Each count stands right before its own array instead of all three in front. An empty
        // list still writes its count of 0, so the reading pass finds the next count in its place.
        a.I32(textureCount);
        a.Array(textures, uint32_t(textureCount > 0 ? textureCount : 0), 4);
        a.I32(bufferCount);
        a.Array(buffers, uint32_t(bufferCount > 0 ? bufferCount : 0), 4);
        a.I32(randomWriteCount);
        a.Array(randomWrites, uint32_t(randomWriteCount > 0 ? randomWriteCount : 0), 4);
    }
};
GFX_RECORD(DispatchComputeProgram)
{
    ClientComputeProgram* program = nullptr;
    int32_t x = 0, y = 0, z = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(program);
        a.I32(x);
        a.I32(y);
        a.I32(z);
    }
};
GFX_RECORD_3(DrawNullGeometry, I32, int32_t, topology, vertexCount, instanceCount);
GFX_RECORD_3(DrawNullGeometryIndirect, I32, int32_t, topology, argsBuffer, argsOffset);
GFX_RECORD_1(DestroyGpuProgram, P64, GpuProgram*, program);
GFX_RECORD_1(EnableDrawBuffer, I32, int32_t, buffer);
GFX_RECORD_1(ForwardVREventA, P64, void*, argument);
GFX_RECORD_1(ForwardVREventB, P64, void*, argument);
GFX_RECORD_1(ForwardVREventC, P64, void*, argument);
GFX_RECORD_1(SwitchStream, P64, CrossThreadStreamBuffer*, stream);
GFX_RECORD_1(ReturnToMainStream, P64, void*, unused);

// ---- names and the rest -----------------------------------------------------------------
GFX_RECORD(SetTextureName)
{
    uint32_t texture = 0;
    int32_t length = 0;
    const char* name = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.U32(texture);
        // The texture id and the length take 4 + 4 = 8 bytes, so no Pad4 is used here, unlike in
        // GfxCmdObjectName. The length comes first because the reading pass needs it to take the
        // text.
        a.NameLength(length, name);
        a.NameText(name, length);
    }
};
/// A pointer-sized object, then the name's length, 4 padding bytes and the text.
template <uint32_t Id, typename Object>
struct GfxCmdObjectName : GfxCmdBase<Id>
{
    Object* object = nullptr;
    int32_t length = 0;
    const char* name = nullptr;
    template <typename A>
    void Transfer(A& a)
    {
        a.P64(object);
        a.NameLength(length, name);
        // Pointer, length and padding make 8 + 4 + 4 = 16, so the text starts on a multiple of 8
        // counted from the object.
        a.Pad4();
        a.NameText(name, length);
    }
};
struct GfxCmdSetRenderSurfaceName : GfxCmdObjectName<kGfxCmdSetRenderSurfaceName, RenderSurfaceBase>
{
};
struct GfxCmdSetBufferName : GfxCmdObjectName<kGfxCmdSetBufferName, GfxBuffer>
{
};
struct GfxCmdSetGpuProgramName : GfxCmdObjectName<kGfxCmdSetGpuProgramName, GpuProgram>
{
};
GFX_RECORD_1(SetActiveDisplay, I32, int32_t, display);
GFX_RECORD_2(ProcessAsyncUploads, I32, int32_t, timeSliceMS, bufferSizeMB);
struct GfxSyncAsyncUploadBlock
{
    // Only this address and the fence are copied with the block, so the object behind it has to
    // last until the worker has handled the command.
    void* upload;
    uint64_t fence;
};
GFX_RECORD(SyncAsyncUpload)
{
    int32_t spare = 0;
    const GfxSyncAsyncUploadBlock* block = nullptr;
    int32_t bufferSizeMB = 0;
    template <typename A>
    void Transfer(A& a)
    {
        a.I32(spare);
        a.BlockA8(block);
        a.I32(bufferSizeMB);
    }
};
// Colour goes first, then depth, as in ResolveDepthIntoTexture; the two share a type, so swapped
// arguments would still compile.
GFX_RECORD_2P(SetBackBufferColorDepthSurface, RenderSurfaceBase, color, RenderSurfaceBase, depth);

#undef GFX_RECORD_2P
#undef GFX_RECORD_PI
#undef GFX_RECORD_2
#undef GFX_RECORD_3
#undef GFX_RECORD_1
#undef GFX_EMPTY_RECORD
#undef GFX_RECORD

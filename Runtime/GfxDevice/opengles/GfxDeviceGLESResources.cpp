// The OpenGL ES device's programs, textures, buffers and draws, render targets and
// surfaces, the frame, context loss and labels.
#include <algorithm>
#include <string>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/ResolveGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Platform/iOS/PresentGlueGLES.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#ifndef GL_BACK_LEFT
// The desktop GL value, supplied because OpenGL ES headers may not define this token. The guard
// lets a header that does define it win.
#define GL_BACK_LEFT 0x0402
#endif
#ifndef GL_BACK_RIGHT
#define GL_BACK_RIGHT 0x0403
#endif

namespace
{
// The value GetProgramKind() must return before this device casts a GpuProgram to
// GlslGpuProgramGLES.
constexpr int kGlslProgramKind = 6;
// 1 MiB of vertices and, below, 64 KiB of indices. CreateDynamicVBO passes both sizes on when
// buffers can be mapped by range.
constexpr uint32_t kDynamicVertexRingBytesGLES = 1048576;
constexpr uint32_t kDynamicIndexRingBytesGLES = 65536;
// Stands in a texture unit's record after its texture is deleted. It equals neither 0 nor the
// deleted name, so the record no longer claims to know what is bound.
constexpr GLuint kUnknownTextureName = ~GLuint(0);

// Looks up without creating, so an ID that has no record gives null and callers must test for it.
// GetOrCreateTextureRecordGLES is the variant for paths that may be the first to see a texture.
TextureRecordGLES* FindTextureRecord(TextureID id)
{
    return static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(id));
}

// Unchecked downcast: the surface must be one of this device's own. Null stays null, which SetupOf
// relies on for empty attachments.
GLESRenderSurface* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<GLESRenderSurface*>(surface);
}

// Derives equality from the key's ordering: two keys are the same when neither sorts before the
// other.
bool SameKey(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b)
{
    return !(a < b) && !(b < a);
}

// Tells the two concrete buffer classes apart, so each cast below depends on it. It dereferences
// the buffer, so null has to be ruled out first.
bool IsIndexBuffer(const GfxBuffer* buffer)
{
    return buffer->GetTarget() == kGfxBufferTargetIndex;
}

// Gives the GL data buffer behind either kind of buffer. Null in gives null out, so DrawBuffers
// can pass a missing index buffer or an empty stream straight in.
DataBufferGLES* DataOf(const GfxBuffer* buffer)
{
    if (!buffer)
        return nullptr;
    return IsIndexBuffer(buffer) ? static_cast<const IndexBufferGLES*>(buffer)->GetDataBuffer()
                                 : static_cast<const VertexBufferGLES*>(buffer)->GetDataBuffer();
}

// Silently does nothing for a zero name, a null label or a context without debug labels, which
// spares the naming methods those checks. The length passed excludes the terminator.
void Label(ApiLayerGLES& api, int kind, GLuint name, const char* label)
{
    if (name != 0 && label && GetGraphicsCaps().gles.hasDebugLabel)
        api.SetObjectLabel(kind, name, GLsizei(std::strlen(label)), label);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Programs and shader properties

void GfxDeviceGLES::SetShadersThreadable(const GpuProgramStages& stages, const uint8_t* const* paramBuffers)
{
    // The vertex slot carries the whole linked GLSL program, so it alone decides whether there is
    // a usable program. The other stages contribute just their bit in programStages.
    GpuProgram* vertex = stages.programs[kShaderVertex];
    const GpuProgramParameters* params = stages.params[kShaderVertex];
    if (!vertex || vertex->GetProgramKind() != kGlslProgramKind || !params)
    {
        // All four fields are reset together: matrixSlots points into the parameters, and
        // BeforeDrawCall takes a null matrixSlots to mean there are no matrices to upload.
        m_State.program = nullptr;
        m_State.programParams = nullptr;
        m_State.matrixSlots = nullptr;
        m_State.programStages = 0;
        return;
    }
    m_State.program = vertex;
    m_State.programParams = params;
    // Borrowed pointer to the first slot, later indexed by the kShaderMat constants. It stays
    // usable only as long as the parameters object does.
    m_State.matrixSlots = &params->GetPerDrawMatrixSlot(0);
    m_State.programStages = 0;
    // The bit number is the ShaderType value itself, with no shift to make the vertex stage bit
    // zero.
    for (int stage = kShaderVertex; stage < kShaderTypeCount; ++stage)
        if (stages.programs[stage])
            m_State.programStages |= 1u << stage;
    ApplyGpuProgramGLES(*static_cast<GlslGpuProgramGLES*>(vertex), *params,
                        paramBuffers ? paramBuffers[kShaderVertex] : nullptr);
    // A program of its own reads none of the matrices the last one was given.
    m_State.dirtyFlags |= kGLESDirtyProgramAndInputs;
}

// Applies a property sheet in two steps: built-in values go into the device's own copy, then the
// current program's parameters are packed into m_ValueBuffer and applied. The first step happens
// even without a program, so BeforeDrawCall still finds the view matrix the sheet brought.
void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    Lumeric::WriteBuiltinValuesFromSheet(properties, m_BuiltinParamValues);
    if (!m_State.program || !m_State.programParams)
        return;
    // Emptied first so that the values packed for this call begin at offset zero, where data()
    // points below.
    m_ValueBuffer.resize_uninitialized(0);
    // The state keeps the parameters as const, while ApplyValues is not a const member, hence the
    // cast.
    const_cast<GpuProgramParameters*>(m_State.programParams)->ApplyValues(properties, m_ValueBuffer);
    ApplyGpuProgramGLES(*static_cast<GlslGpuProgramGLES*>(m_State.program), *m_State.programParams,
                        m_ValueBuffer.data());
}

// Translates the engine's stage number into the GLSL stage constant and asks the linked program.
// The range check must come first because the stage indexes a fixed table.
bool GfxDeviceGLES::IsShaderActive(ShaderType stage) const
{
    if (!m_State.program || stage <= kShaderNone || stage >= kShaderTypeCount)
        return false;
    // Entries must stay in ShaderType order, since the stage is used directly as the index.
    static const int kProgramStage[kShaderTypeCount] = {0, kGlslStageVertex, kGlslStageFragment, kGlslStageHull,
                                                       kGlslStageDomain, kGlslStageGeometry};
    return static_cast<const GlslGpuProgramGLES*>(m_State.program)->HasStage(kProgramStage[stage]);
}

void GfxDeviceGLES::DestroySubProgram(void* subProgram)
{
    if (subProgram)
        ORVEX_DELETE(static_cast<Lumeric::SubProgram*>(subProgram), kMemShader);
}

// Clears the current-program state before the base class destroys the object. Otherwise the next
// draw would read matrix slots and query stages through dangling pointers.
void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program && program == m_State.program)
    {
        m_State.program = nullptr;
        m_State.programParams = nullptr;
        m_State.matrixSlots = nullptr;
        m_State.programStages = 0;
    }
    GfxDevice::DestroyGpuProgram(program);
}

// Records the buffer by name ID and size, two of the three values UploadMatrix later searches
// with. The third argument is unused.
void GfxDeviceGLES::RegisterConstantBuffer(int nameID, int size, void*)
{
    m_ConstantBuffers.Add(nameID, size);
}

// ---------------------------------------------------------------------------------------
// Textures

void GfxDeviceGLES::BindTextureUnit(int unit, GLuint name, int dimension, int samplerKind)
{
    // Passing m_State.textures along keeps the per-unit records next to the bind. DeleteTexture
    // depends on those records to find the units holding a dying name.
    BindTextureForDeviceGLES(m_Api, m_State.textures, unit, name, dimension, samplerKind);
}

void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureBinding* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const TextureRecordGLES* record = FindTextureRecord(textures[i].texID);
        // An ID without a record binds name 0, so the unit does not go on sampling the texture of
        // an earlier draw.
        if (!record)
            BindTextureUnit(textures[i].textureUnit, 0, kTexDim2D, kGLESNoSamplerKind);
        else
        {
            // The write stamp dates the last GPU write through an image, so sampling in the coming
            // draw is ordered after that write.
            PendBarrier(record->writeStamp, kGLESBarrierTextureFetch);
            BindTextureUnit(textures[i].textureUnit, record->name, int(record->dimension), kGLESNoSamplerKind);
        }
    }
}

// Creates the GL name on first use, so parameters may arrive before any pixel data. An existing
// texture keeps its recorded dimension, and the dim argument is then ignored.
void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dim, const GfxTextureSamplingParams& params)
{
    TextureRecordGLES* record = GetOrCreateTextureRecordGLES(texture);
    if (record->name == 0)
    {
        m_Api.gl.glGenTextures(1, &record->name);
        record->dimension = uint32_t(dim);
    }
    // SetSamplingStateGLES is given a dimension but no texture name, so the texture has to be
    // bound first. Unit 0 loses whatever it held.
    BindTextureUnit(0, record->name, int(record->dimension), kGLESNoSamplerKind);
    // Filter mode 2 needs mipmaps. Without them 2 becomes 1, while modes 0 and 1 pass through
    // unchanged.
    const int filter = params.filterMode == 2 && !params.hasMipMap ? 1 : params.filterMode;
    SetSamplingStateGLES(m_Api, int(record->dimension), filter, params.wrapMode, params.anisoLevel, params.hasMipMap,
                         2, params.mipBias, 2);
}

// Common first step of the upload methods: finds or makes the record, generates a GL name if there
// is none, and orders earlier GPU writes before the upload. The dimension is stored only along
// with a newly generated name.
TextureRecordGLES* GfxDeviceGLES::RecordForUpload(TextureID texture, int dimension)
{
    TextureRecordGLES* record = GetOrCreateTextureRecordGLES(texture);
    if (record->name == 0)
    {
        m_Api.gl.glGenTextures(1, &record->name);
        record->dimension = uint32_t(dimension);
    }
    // A GPU write through an image must land before the CPU's bytes replace it.
    BarrierIfDue(record->writeStamp, kGLESBarrierTextureUpdate);
    return record;
}

// The dimension handed on comes from the record, so for an existing texture it overrides dim. The
// 0 after dataSize sits where UploadTextureCube passes its face size, which a 2D image does not
// have.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, uint32_t dataSize,
                                    int width, int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    TextureRecordGLES* record = RecordForUpload(texture, dim);
    UploadTextureGLES(m_Api, m_State.textures, record->name, int(record->dimension), TextureFormat(format), data,
                      dataSize, 0, width, height, mipCount, colorSpace == 1);
}

// The byte count is not used or passed on, so the caller must supply enough data for the whole
// rectangle in the given format.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, uint32_t, int mipLevel, int x,
                                           int y, int width, int height, int format, int colorSpace)
{
    TextureRecordGLES* record = RecordForUpload(texture, kTexDim2D);
    UploadSubImage2DGLES(m_Api, m_State.textures, record->name, TextureFormat(format), data, mipLevel, x, y, width,
                         height, colorSpace == 1);
}

// Faces are square, so size serves as both width and height. faceDataSize tells the uploader how
// far apart the faces lie in data.
void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, uint32_t dataSize,
                                      uint32_t faceDataSize, int size, int format, int mipCount, uint32_t,
                                      int colorSpace)
{
    TextureRecordGLES* record = RecordForUpload(texture, kTexDimCUBE);
    UploadTextureGLES(m_Api, m_State.textures, record->name, kTexDimCUBE, TextureFormat(format), data, dataSize,
                      faceDataSize, size, size, mipCount, colorSpace == 1);
}

// Allocates storage for the whole mip chain, then fills it level by level from tightly packed
// data. Null data leaves the storage allocated and unfilled.
void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, uint32_t dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t)
{
    TextureRecordGLES* record = RecordForUpload(texture, kTexDim3D);
    const GLFormatGLES glFormat = m_Api.GetEnumTables().FormatOf(format, false);
    BindTextureUnit(0, record->name, kTexDim3D, kGLESNoSamplerKind);
    // A mip count of zero or less is treated as one level. The loop follows the returned level
    // count, not the requested one.
    const int levels = TextureStorageGLES(m_Api, record->name, kTexDim3D, glFormat, std::max(mipCount, 1), width,
                                          height, depth);
    size_t offset = 0;
    for (int level = 0; level < levels && data; ++level)
    {
        // Each level halves every side but stops at 1: a 16x8x4 texture has level 3 at 2x1x1.
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1), d = std::max(depth >> level, 1);
        // Widened to 64 bits before multiplying by depth. With 4 bytes a texel, 16x8x4 takes 2048
        // bytes and level 1 (8x4x2) another 256. Given 2100 bytes, level 0 is uploaded and level 1
        // is not, because 2048 + 256 exceeds 2100.
        const int64_t bytes = int64_t(CalculateImageSize(w, h, format)) * d;
        // A level that would run past the caller's bytes ends the upload.
        if (bytes <= 0 || offset + uint64_t(bytes) > dataSize)
            break;
        SubImageGLES(m_Api, record->name, kTexDim3D, glFormat, level, 0, 0, 0, w, h, d, int(bytes), data + offset);
        offset += size_t(bytes);
    }
}

// Removes a texture in a fixed order: sparse data, unit records, the device's record, then the GL
// name. An unknown ID is ignored.
void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (!record)
        return;
    RemoveSparseTextureGLES(texture);
    // Copied now because the record must not be read once ForgetTextureRecordGLES has run, and the
    // name is still needed for the final delete.
    GLuint name = record->name;
    // Capped at the size of the units array, since the reported capability may be larger.
    const int units = std::min<int>(GetGraphicsCaps().maxTexCoords, kGLESMaxTextureUnits);
    for (int unit = 0; unit < units; ++unit)
    {
        // This record is the unit's and shadows the texture record outside the loop.
        TextureUnitsGLES::Unit& record = m_State.textures.units[unit];
        // GL may hand a deleted name out again for a new texture. A unit still recorded with the
        // old name would then look as if the new texture were already bound.
        if (record.name == name)
            record = {kUnknownTextureName, 0, kGLESNoSamplerKind};
    }
    ForgetTextureRecordGLES(texture);
    if (name != 0)
        m_Api.DeleteTexture(name);
}

// The pointer value is itself the GL texture name, not an address to read. Any name the record
// held before is overwritten without being deleted.
void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    GetOrCreateTextureRecordGLES(texture)->name = GLuint(reinterpret_cast<uintptr_t>(nativeTexture));
}

// Drops the record and issues no GL delete, unlike DeleteTexture: the name came from outside and
// remains its owner's to free.
void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    ForgetTextureRecordGLES(texture);
}

void GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace, int32_t tileSize[2])
{
    // Starting at 1 means the caller gets a 1x1 tile size if creation leaves these untouched.
    int tileWidth = 1, tileHeight = 1;
    CreateSparseTextureGLES(m_Api, m_State.textures, texture, width, height,
                            m_Api.GetEnumTables().FormatOf(format, colorSpace == 1), mipCount, tileWidth, tileHeight);
    tileSize[0] = tileWidth;
    tileSize[1] = tileHeight;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            int, int)
{
    UploadSparseTileGLES(m_Api, m_State.textures, texture, tileX, tileY, mip, data);
}

// Inverse of RegisterNativeTexture: the GL name travels in the pointer value. Null therefore means
// either no record or a record that has no GL name yet.
void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordGLES* record = FindTextureRecord(texture);
    return record ? reinterpret_cast<void*>(uintptr_t(record->name)) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Buffers and drawing

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    // Registration here is paired with UnregisterBuffer in DeleteBuffer, and the memory label must
    // match the one used there.
    GfxBuffer* buffer = ORVEX_NEW(IndexBufferGLES, kMemGfxDevice)();
    RegisterBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    GfxBuffer* buffer = ORVEX_NEW(VertexBufferGLES, kMemGfxDevice)();
    RegisterBuffer(buffer);
    return buffer;
}

// Chooses the concrete class by hand, since the call goes to a method of that class.
// sourceStaysValid is ignored, and a null buffer is a no-op.
void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                         bool sourceStaysValid)
{
    if (!buffer)
        return;
    if (IsIndexBuffer(buffer))
        static_cast<IndexBufferGLES*>(buffer)->Update(int(mode), modeWord, size, data);
    else
        static_cast<VertexBufferGLES*>(buffer)->Update(int(mode), modeWord, size, data);
}

// Opens a write that EndBufferWrite must close on the same buffer. The end call takes the bytes
// actually written, which can differ from the size requested here.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    if (!buffer)
        return nullptr;
    return IsIndexBuffer(buffer) ? static_cast<IndexBufferGLES*>(buffer)->BeginWrite(offset, size)
                                 : static_cast<VertexBufferGLES*>(buffer)->BeginWrite(offset, size);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (!buffer)
        return;
    if (IsIndexBuffer(buffer))
        static_cast<IndexBufferGLES*>(buffer)->EndWrite(bytesWritten);
    else
        static_cast<VertexBufferGLES*>(buffer)->EndWrite(bytesWritten);
}

// The buffer is unregistered while it is still alive, and its target is read before the delete.
// The cast makes the delete run on the same type that was created.
void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (!buffer)
        return;
    UnregisterBuffer(buffer);
    if (IsIndexBuffer(buffer))
        ORVEX_DELETE(static_cast<IndexBufferGLES*>(buffer), kMemGfxDevice);
    else
        ORVEX_DELETE(static_cast<VertexBufferGLES*>(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// Sends one matrix either straight to a uniform or into a constant buffer's copy. The copy reaches
// GL later, through the Apply call in BeforeDrawCall.
void GfxDeviceGLES::UploadMatrix(const BuiltinMatrixParamSlot& slot, const Matrix4x4f& matrix)
{
    // A negative location means the program does not read this matrix, which lets callers skip the
    // test when the matrix costs nothing to produce.
    if (slot.location < 0)
        return;
    // Zero means a plain uniform. GL applies that call to the program in use, so the right program
    // must already be current.
    if (slot.constantBufferInfo == 0)
    {
        m_Api.gl.glUniformMatrix4fv(slot.location, 1, GL_FALSE, matrix.GetPtr());
        return;
    }
    // The slot names the program's constant buffer by name ID, with its binding index above.
    const int nameID = int(slot.constantBufferInfo & 0xFFFF);
    // For example, 0x00030012 splits into name ID 18 and binding index 3.
    const int bindIndex = int(slot.constantBufferInfo >> 16);
    // Minus one marks a buffer the current program does not declare. The search is then skipped
    // and the matrix dropped.
    int size = -1;
    // The slot keeps just 16 bits of the name ID, so the declared IDs are masked the same way
    // before comparing. If several match, the last one's size is used.
    if (m_State.programParams)
        for (const GpuProgramConstantBuffer& cb : m_State.programParams->GetConstantBuffers())
            if ((cb.nameID & 0xFFFF) == nameID)
                size = cb.size;
    const int position = size < 0 ? -1 : m_ConstantBuffers.Find(nameID, bindIndex, size);
    // Here the slot's location is a position inside the buffer, not a uniform location.
    if (position >= 0)
        m_ConstantBuffers.Write(position, slot.location, matrix.GetPtr(), int(sizeof(Matrix4x4f)));
}

// Last step before a draw: settles the render target, refreshes the matrices that changed, hands
// over constant buffers and binds random-write targets. The draw methods call it once, before
// their first GL draw.
void GfxDeviceGLES::BeforeDrawCall()
{
    // Comes first so that a clear requested for the target lands under the draw and not over it.
    Framebuffers().ApplyLoadActions();
    // A snapshot, because the world and view bits are cleared just below while the upload
    // decisions further down still need them.
    const uint32_t dirty = m_State.dirtyFlags;
    const Matrix4x4f& view = m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
    if (dirty & (kGLESDirtyWorld | kGLESDirtyView))
    {
        // The world matrix stands on the right, so it is applied to a vertex first. The product is
        // cached in the state, so a draw where neither factor changed reuses it.
        m_State.worldView = view * m_State.world;
        m_State.dirtyFlags &= ~uint32_t(kGLESDirtyWorld | kGLESDirtyView);
    }
    if (const BuiltinMatrixParamSlot* slots = m_State.matrixSlots)
    {
        // Most programs read only the MVP: the others are not even computed unless used.
        const auto used = [slots](int matrix) { return slots[matrix].location >= 0; };
        const Matrix4x4f& worldView = m_State.worldView;
        // Any dirty bit triggers this one, because the product also depends on the projection and
        // on which program is current.
        if (dirty != 0 && used(kShaderMatMVP))
            UploadMatrix(slots[kShaderMatMVP], m_State.projection * worldView);
        if (dirty & (kGLESDirtyWorld | kGLESDirtyView))
        {
            // No test of use is needed here: the matrix already exists and UploadMatrix drops
            // unused slots. The tests below avoid computing a transpose or an inverse for nothing.
            UploadMatrix(slots[kShaderMatMV], worldView);
            if (used(kShaderMatTransMV))
            {
                // Transposing happens in place, so it works on a copy. Doing it on worldView would
                // corrupt the cached matrix that later draws reuse.
                Matrix4x4f transposed = worldView;
                UploadMatrix(slots[kShaderMatTransMV], transposed.TransposeInPlace());
            }
            if (used(kShaderMatInvTransMV))
            {
                // The inverse transpose keeps normals perpendicular under uneven scaling: a scale
                // of 2 along x becomes 0.5. The affine inverse assumes there is no projection part
                // in world or view.
                Matrix4x4f inverse;
                InvertAffineMatrix4x4(worldView, inverse);
                UploadMatrix(slots[kShaderMatInvTransMV], inverse.TransposeInPlace());
            }
        }
        // These two depend on the world matrix alone, so a camera move by itself does not send
        // them again.
        if (dirty & kGLESDirtyWorld)
        {
            UploadMatrix(slots[kShaderMatObject2World], m_State.world);
            if (used(kShaderMatWorld2Object))
            {
                Matrix4x4f inverse;
                InvertAffineMatrix4x4(m_State.world, inverse);
                UploadMatrix(slots[kShaderMatWorld2Object], inverse);
            }
        }
    }
    // Must follow the matrix uploads, since those may have written into the constant buffers that
    // are handed over here.
    m_ConstantBuffers.Apply();
    if (GetGraphicsCaps().hasComputeShaders)
        BindRandomWriteTargets();
}

// Sets vertex attributes up once, then issues one GL draw per range. Without a declaration or any
// range it returns before touching GL state.
void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ShaderChannelBindings* bindings)
{
    if (!declaration || rangeCount <= 0)
        return;
    // Attributes are set up once for all ranges, so they must cover the largest: ranges of 100 and
    // 250 vertices give 250.
    uint32_t vertexCount = 0;
    for (int i = 0; i < rangeCount; ++i)
        vertexCount = std::max(vertexCount, ranges[i].vertexCount);
    const bool baseVertexDraws = GetGraphicsCaps().gles.hasDrawBaseVertex;
    // The first range's base vertex serves the whole call, so indexed ranges drawn together must
    // share it. With base-vertex draws it goes to DrawElements, otherwise the attributes are
    // shifted by it. Either way, index 5 with base 100 fetches vertex 105.
    const int firstBaseVertex = int(ranges[0].baseVertex);
    if (bindings)
        SetupVertexAttributesGLES(*bindings, *declaration, streams, baseVertexDraws ? 0 : firstBaseVertex,
                                  streamCount, int(vertexCount));
    BeforeDrawCall();
    const GLuint indexName = indexBuffer ? GetDrawBufferNameGLES(indexBuffer) : 0;
    GfxDeviceStats& stats = m_Stats;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        if (m_State.program)
        {
            const GlslGpuProgramGLES* program = static_cast<const GlslGpuProgramGLES*>(m_State.program);
            // A mismatch is reported once and the draw is still issued.
            if (program->HasStage(kGlslStageGeometry) && program->GetGeometryInputTopology() != int(range.topology))
                LogMessageOnce("The given primitive topology does not match with the topology expected by the "
                               "geometry shader",
                               kError, 0);
        }
        int count;
        if (indexBuffer)
        {
            m_Api.BindIndexBuffer(indexName);
            m_Api.DrawElements(range.topology, range.firstIndexByte, GLsizei(range.indexCount),
                               baseVertexDraws ? firstBaseVertex : 0, GLsizei(range.instanceCount));
            count = int(range.indexCount);
        }
        else
        {
            m_Api.DrawArrays(range.topology, GLint(range.firstVertex), GLsizei(range.vertexCount),
                             GLsizei(range.instanceCount));
            count = int(range.vertexCount);
        }
        // A multi-range call counts as one draw call: three ranges add 1, 0 and 0, while the
        // primitives and vertices of all three are added. The instance count does not enter the
        // statistics.
        stats.AddDrawCall(i == 0 ? 1 : 0, PrimitiveCountGLES(range.topology, count), int(range.vertexCount));
    }
    // Marks the data buffers behind the indices and streams once the draws that read them have
    // been issued. Missing buffers come back from DataOf as null and are skipped.
    if (DataBufferGLES* data = DataOf(indexBuffer))
        data->MarkUsed();
    for (int i = 0; i < streamCount; ++i)
        if (DataBufferGLES* data = DataOf(streams[i].buffer))
            data->MarkUsed();
}

// Draws without setting up any vertex attributes, so the vertex shader has to build its positions
// from the vertex and instance numbers. The draw is not added to the statistics.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

// With range mapping, chunks share two ring buffers. Without it each chunk gets a buffer of its
// own, so the ring sizes are 0.
DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        return ORVEX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kModeSharedBuffers,
                                                           kDynamicVertexRingBytesGLES, kDynamicIndexRingBytesGLES);
    return ORVEX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kModeBufferPerChunk, 0, 0);
}

// ---------------------------------------------------------------------------------------
// Render targets and surfaces

FramebufferSetupGLES GfxDeviceGLES::SetupOf(const GfxRenderTargetSetup& setup) const
{
    // Despite being const, this conversion writes the load and store actions into the surfaces
    // themselves. Calling it therefore changes what later passes over those surfaces do.
    FramebufferSetupGLES result;
    // Clamped at both ends: a negative count becomes 0 and a large one stops at the array's size.
    // Null color entries keep their place and still count.
    result.colorCount = uint32_t(std::clamp(setup.colorCount, 0, int(kMaxSupportedRenderTargets)));
    for (uint32_t i = 0; i < result.colorCount; ++i)
    {
        result.color[i] = AsGLES(setup.color[i]);
        if (result.color[i])
        {
            result.color[i]->loadAction = setup.colorLoadAction[i];
            result.color[i]->storeAction = setup.colorStoreAction[i];
        }
    }
    result.depth = AsGLES(setup.depth);
    if (result.depth)
    {
        result.depth->loadAction = setup.depthLoadAction;
        result.depth->storeAction = setup.depthStoreAction;
    }
    result.mipLevel = uint32_t(std::max(setup.mipLevel, 0));
    result.face = setup.cubemapFace;
    result.flags = setup.flags;
    // The setup-wide color action is taken from attachment 0, even when there are no color
    // attachments.
    result.colorLoadAction = setup.colorLoadAction[0];
    result.depthLoadAction = setup.depthLoadAction;
    return result;
}

// Switches targets unless the request matches what is already in place. The surfaces receive their
// new load and store actions from SetupOf even when the switch is skipped.
void GfxDeviceGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    FramebufferCacheGLES& cache = Framebuffers();
    const FramebufferKeyGLES key(SetupOf(setup));
    // Both the bound and the active setup must match, because agreement with one of them says
    // nothing about the other. kFlagForceSetRT bypasses the comparison.
    if (!(setup.flags & kFlagForceSetRT) && SameKey(key, FramebufferKeyGLES(cache.Setup(kGLESBoundSetup))) &&
        SameKey(key, FramebufferKeyGLES(cache.Setup(kGLESActiveSetup))))
        return;
    // Reached only past the early return, so redundant requests do not count as switches.
    ++GetRealGfxDevice().GetFrameStats().GetDevice().renderTargetSwitches;
    cache.ActivateSetup(SetupOf(setup));
    cache.GenerateMipsAfterRender();
}

// Copies a color surface into the destination's texture. Each refusal logs a warning and leaves
// both surfaces as they were.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!source || !destination)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    if (!source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureRecordGLES* record = FindTextureRecord(destination->textureID);
    // The destination needs a texture that already has a GL name, and the source needs a GL object
    // to read from.
    if (!record || record->name == 0 || (source->flags & kSurfaceCreateNoPlatformObject))
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    FramebufferCacheGLES& cache = Framebuffers();
    // Outstanding load actions must run before the copy, or a clear that was requested but not yet
    // carried out would be missing from the result.
    cache.ApplyLoadActions();
    // The destination comes first here, the reverse of this method's own parameters.
    SurfaceOpsGLES(m_Api, cache, GetGLESBlitProgram()).Resolve(AsGLES(destination), AsGLES(source));
}

// The depth surface is resolved into its own texture, so the color argument is unused. A missing
// surface or record returns silently, unlike the color resolve.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* depth)
{
    if (!depth || !FindTextureRecord(depth->textureID))
        return;
    FramebufferCacheGLES& cache = Framebuffers();
    cache.ApplyLoadActions();
    SurfaceOpsGLES(m_Api, cache, GetGLESBlitProgram()).ResolveDepth(AsGLES(depth));
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface)
        Framebuffers().DiscardContents(AsGLES(surface));
}

// Reads the active setup. An index outside it gives null, and so does an attachment that was left
// empty.
RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const FramebufferSetupGLES& active = Framebuffers().Setup(kGLESActiveSetup);
    return index >= 0 && uint32_t(index) < active.colorCount ? active.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return Framebuffers().Setup(kGLESActiveSetup).depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return int(Framebuffers().Setup(kGLESActiveSetup).colorCount);
}

// With both surfaces present, builds their framebuffer and installs them in the cache. If either
// is null, the back buffer surfaces already held are passed to the base class again.
void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color && depth)
    {
        FramebufferCacheGLES& cache = Framebuffers();
        FramebufferSetupGLES setup;
        setup.color[0] = AsGLES(color);
        setup.depth = AsGLES(depth);
        setup.colorCount = 1;
        const GLuint framebuffer = cache.GetFramebuffer(setup);
        cache.SetBackBufferSurfaces(*AsGLES(color), *AsGLES(depth), framebuffer);
        // Taken back from the cache, so the device holds the cache's surfaces and not the caller's
        // pointers.
        m_BackBufferColor = cache.BackBufferColor();
        m_BackBufferDepth = cache.BackBufferDepth();
    }
    GfxDevice::SetBackBufferColorDepthSurface(m_BackBufferColor, m_BackBufferDepth);
}

// The sRGB flag picks the GL format, so the surface's flags must be set before this call.
bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    GLESRenderSurface& s = *AsGLES(surface);
    CreateColorSurfaceStorageGLES(m_Api, s,
                                  m_Api.GetEnumTables().FormatOfRenderTexture(format, (s.flags & kGLESSurfaceSRGB) != 0));
    return true;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    GLESRenderSurface& s = *AsGLES(surface);
    // Only formats 1 and 2 may index the depth format table. Anything else gets a dummy surface
    // and still reports success, so creating a target without depth does not fail.
    if (depthFormat <= 0 || depthFormat > 2)
    {
        // No depth buffer was asked for: the surface stands in without storage.
        s.flags |= kGLESSurfaceDummy;
        return true;
    }
    CreateDepthSurfaceStorageGLES(m_Api, s, m_Api.GetEnumTables().depthFormats[depthFormat]);
    return true;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface)
        Framebuffers().DestroySurface(AsGLES(surface), m_Contexts);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Whatever is bound for drawing right now, as it stands: no load actions are applied.
    m_Api.BindFramebuffer(kGLESReadFramebuffer, m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer));
    // The caller's buffer must hold width * height * 4 bytes, so 100x50 needs 20000. GL counts
    // rows from the bottom, so the first row written is the lowest.
    m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

// Unlike CaptureScreenshot, this applies outstanding load actions first, so the image includes a
// clear that no draw has triggered yet.
bool GfxDeviceGLES::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY)
{
    FramebufferCacheGLES& cache = Framebuffers();
    cache.ApplyLoadActions();
    return SurfaceOpsGLES(m_Api, cache, GetGLESBlitProgram()).Readback(image, left, bottom, width, height, destX, destY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int width,
                                          int height)
{
    // The copy goes into a texture, so the back buffer is refused as a destination. The depth
    // argument is unused.
    if (!color || color->backBuffer)
        return;
    FramebufferCacheGLES& cache = Framebuffers();
    cache.ApplyLoadActions();
    SurfaceOpsGLES(m_Api, cache, GetGLESBlitProgram()).CopyToTexture(AsGLES(color), x, y, width, height);
}

int GfxDeviceGLES::GetDefaultRTFormat() const
{
    return GetGraphicsCaps().gles.backBufferFormat;
}

// Format 2 is used if the device can render to it, otherwise the back buffer's own format.
int GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    return GetGraphicsCaps().SupportsRenderTextureFormat(2) ? 2 : GetDefaultRTFormat();
}

void GfxDeviceGLES::EnableDrawBuffer(int buffer)
{
    // 0 selects the left buffer and any other value the right.
    const GLenum which = buffer == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    m_Api.gl.glDrawBuffers(1, &which);
}

// ---------------------------------------------------------------------------------------
// Frame, threads, validity and context loss

void GfxDeviceGLES::BeginFrame()
{
    // Each frame starts on the back buffer, whatever target the previous one left active.
    m_InsideFrame = true;
    Framebuffers().ActivateSetupIndex(kGLESBackBufferSetup, true);
}

void GfxDeviceGLES::EndFrame()
{
    if (GetGraphicsCaps().gles.hasInvalidateFramebuffer)
    {
        // All eight color flags are false, so no color attachment is given up and the picture
        // remains available for presenting.
        const bool noColor[8] = {};
        Framebuffers().InvalidateAttachments(noColor, true);
    }
    // Advances the buffer pool's frame after this frame's draws have marked the buffers they used.
    DataBufferPoolGLES::Get().AdvanceFrame();
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFramePlatform()
{
    PresentFrameGLES();
    // --dump-frames: every frame the engine presents, read back from the device's back
    // buffer (the shell does not show the frame it renders while its game view comes up).
    if (IsDumpingPresentedFrames())
    {
        const GLESRenderSurface* color = Framebuffers().BackBufferColor();
        // Sized from the back buffer surface. Nothing is dumped if the image has no pixels or the
        // readback fails.
        ImageBuffer image(color->width, color->height, kTexFormatRGBA32);
        if (image.HasPixels() && ReadbackImage(image, 0, 0, color->width, color->height, 0, 0))
            DumpPresentedFrame(image.GetImageData(), image.GetWidth(), image.GetHeight());
    }
}

bool GfxDeviceGLES::IsValidState()
{
    return IsGLESContextValid();
}

// Returns false while the context cannot be used. After a plain interruption only the cached state
// is discarded, and GL objects are rebuilt just when the check asks for it.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool recreate = false;
    if (!CheckGLESContextState(&recreate))
        return false;
    if (recreate)
        RecreateDeviceObjects();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    AcquireGLESContext();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Submitted before the release, because afterwards this thread has no current context to issue
    // GL commands on.
    m_Api.Submit(0);
    ReleaseGLESContext();
}

// Rebuilds what died with the context. Old names are dropped first, then the device is set up
// again, and only then are resources reloaded, since reloading needs a working device.
void GfxDeviceGLES::RecreateDeviceObjects()
{
    ForgetBuffersAfterContextLoss();
    // Framebuffers and vertex arrays went with the context: forgotten, and the current context
    // selected again before anything binds a target.
    m_Contexts->OnContextLost(m_Api);
    m_Contexts->ForEach([this](ContextDataGLES& data) { m_Api.DeleteVertexArray(data.vertexArray); });
    // Its program and buffers went with the context too; the next copy makes them again.
    ReleaseGLESBlitState(m_Api);
    OnDeviceCreated(false);
    // The old object's buffers belonged to the lost context. Fetching it right after the delete
    // creates the replacement now, not during the first draw.
    DeleteDynamicVBO();
    GetDynamicVBO();
    ReloadDeviceResources(kReloadRenderTextures | kReloadShaders | kReloadTextures);
    ClearTransformFeedbackPrograms(m_Api);
    // Comes last, so nothing the steps above bound or recorded is mistaken for known state.
    InvalidateState();
}

// ---------------------------------------------------------------------------------------
// Transform-feedback skinning

void* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Null tells the caller that GPU skinning is unavailable. Both the capability and at least the
    // ES 3 level are required.
    if (!GetGraphicsCaps().hasTransformFeedbackSkinning || GetAPILevel() < kGfxLevelES3)
        return nullptr;
    return ORVEX_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(void* poseBuffer)
{
    if (poseBuffer)
        ORVEX_DELETE(static_cast<TransformFeedbackSkinPoseBuffer*>(poseBuffer), kMemGfxDevice);
}

// Accepts the null that CreateGPUSkinPoseBuffer returns when skinning is unsupported and does
// nothing.
void GfxDeviceGLES::UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount)
{
    if (poseBuffer)
        static_cast<TransformFeedbackSkinPoseBuffer*>(poseBuffer)->Update(m_Api, bones, boneCount);
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer,
                              GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                              bool flush)
{
    TransformFeedbackSkinJob job;
    job.source = source;
    job.skinStream = skinStream;
    job.pose = static_cast<TransformFeedbackSkinPoseBuffer*>(poseBuffer);
    job.destination = destination;
    job.vertexCount = vertexCount;
    job.bonesPerVertex = bonesPerVertex;
    job.channelMask = channelMask;
    SkinOnGPUGLES(*this, m_Api, job, flush);
}

// ---------------------------------------------------------------------------------------
// Labels

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureRecordGLES* record = FindTextureRecord(texture))
        Label(m_Api, kGLESLabelTexture, record->name, name);
}

// A surface with no texture ID lives in a renderbuffer, so that object is labelled, otherwise its
// texture is. Surfaces without a platform object have nothing to label.
void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!surface || (surface->flags & kSurfaceCreateNoPlatformObject))
        return;
    if (!surface->textureID.IsValid())
        Label(m_Api, kGLESLabelRenderbuffer, AsGLES(surface)->renderbuffer, name);
    else if (const TextureRecordGLES* record = FindTextureRecord(surface->textureID))
        Label(m_Api, kGLESLabelTexture, record->name, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer)
        Label(m_Api, 0, GetDrawBufferNameGLES(buffer), name);
}

// The kind is tested before the cast, since a program of another kind has no GL name to fetch this
// way.
void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program && program->IsSupported() && program->GetProgramKind() == kGlslProgramKind)
        Label(m_Api, 2, static_cast<GlslGpuProgramGLES*>(program)->GetGLName(), name);
}

// ---------------------------------------------------------------------------------------
// Random-write targets

namespace
{
/// One slot holds a texture or a compute buffer: setting one clears the other.
void SetRandomWriteSlot(DeviceStateGLES& state, int index, int32_t texture, int32_t buffer)
{
    // Without compute shaders the slots are never filled, in line with BeforeDrawCall, which binds
    // them only when compute is available.
    if (!GetGraphicsCaps().hasComputeShaders)
        return;
    if (index < 0 || index >= kGLESRandomWriteSlots)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    state.randomWriteTextures[index] = texture;
    state.randomWriteBuffers[index] = buffer;
    // The highest index grows but never shrinks here. Setting slots 1 and 3 gives 3, and writing 0
    // into slot 3 leaves it at 3 until ClearRandomWriteTargets.
    state.randomWriteMaxIndex = std::max(state.randomWriteMaxIndex, int32_t(index));
}
} // namespace

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteSlot(m_State, index, texture.m_ID, 0);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteSlot(m_State, index, 0, buffer.m_ID);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_State.randomWriteMaxIndex; ++i)
    {
        // A slot holds at most one nonzero ID, so clearing the texture, or else the buffer,
        // empties it.
        if (m_State.randomWriteTextures[i] != 0)
            m_State.randomWriteTextures[i] = 0;
        else
            m_State.randomWriteBuffers[i] = 0;
    }
    // Minus one means no slots are in use. It also makes the loop above run zero times if clearing
    // is repeated.
    m_State.randomWriteMaxIndex = -1;
}

// Reports whether a slot has been set since the last clear, even if that slot was given ID 0.
bool GfxDeviceGLES::HasRandomWriteTargets() const
{
    return m_State.randomWriteMaxIndex != -1;
}


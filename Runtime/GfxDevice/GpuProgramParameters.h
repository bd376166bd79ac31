#pragma once
// Which values a GPU program reads and where: value records of the global list and of each
// constant buffer, texture and buffer records, and the slots of the six per-draw matrices.
// PrepareValues and ApplyValues turn the layout and property sheets into the value buffer
// that the devices' program binding and the render-thread command stream read:
//   per list (the global one, then each constant buffer): { int32 position, value }..., -1
//   int32 texture count, then that many 12-byte texture bindings
//   per buffer record: int32 position, int32 buffer value; then -1
// A value is 64 bytes for matrices and arrays, else 16 (a one-column value padded with zeros).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class ShaderPropertySheet;

struct GpuProgramValueParam
{
    int32_t nameID;
    int32_t location; ///< or byte offset in its constant buffer
    int32_t arraySize;
    int32_t dataType;
    uint8_t rows;
    uint8_t cols;
    uint8_t isMatrix;
    uint8_t spare;
};
static_assert(sizeof(GpuProgramValueParam) == 20);

struct GpuProgramBufferParam
{
    int32_t nameID;
    int32_t bindIndex;
    int32_t words[2]; ///< -1 when not set
};
static_assert(sizeof(GpuProgramBufferParam) == 16);

struct GpuProgramTextureParam
{
    int32_t nameID;
    int32_t textureIndex; ///< unit
    int32_t samplerIndex;
    int32_t dimension;
};
static_assert(sizeof(GpuProgramTextureParam) == 16);

/// An image uniform of a compute program: the unit it reads and writes through.
struct GpuProgramImageParam
{
    int32_t nameID;
    int32_t unit;
};

struct GpuProgramConstantBuffer
{
    int32_t nameID;
    dynamic_array<GpuProgramValueParam> valueParams;
    int32_t bindIndex;
    int32_t size;

    GpuProgramConstantBuffer() : nameID(-1), valueParams(kMemGfxDevice), bindIndex(0), size(0) {}
};

/// A value that came from a property sheet, so that a recorded display list can refresh it.
struct GpuProgramValuePatch
{
    int32_t kind; ///< ShaderPropertyKind
    int32_t nameID;
    int32_t bufferPosition; ///< byte position in the value buffer plus the base offset
    int32_t textureIndex;
    int32_t samplerIndex;
};

class GpuProgramParameters
{
public:
    enum State
    {
        kStateEmpty = 0,
        kStateChanged = 1,
        kStateReady = 2,
    };
    enum
    {
        kGlobalListIndex = 0xFFFF,
    };
    typedef dynamic_array<GpuProgramValueParam> ValueParams;
    typedef dynamic_array<int32_t> NameList;

    GpuProgramParameters();

    /// Array size 1, rows 1, not a matrix; `cbIndex` -1 adds to the global list.
    void AddVectorParam(int location, int dataType, int columns, const char* name, int cbIndex, NameList* names);
    /// The six per-draw matrices fill their slot and add no record.
    void AddMatrixParam(int location, int dataType, const char* name, int rows, int columns, int cbIndex,
                        NameList* names);
    void AddTextureParam(const char* name, int textureIndex, int samplerIndex, int dimension, NameList* names);
    /// On an OpenGL ES real device the list is indexed by binding; elsewhere records append.
    void AddBufferParam(int bindIndex, const char* name, NameList* names, int word0, int word1);
    void AddImageParam(const char* name, int unit, NameList* names);
    /// Returns the new constant buffer's index for the add operations.
    int AddConstantBuffer(const char* name, int bindIndex, int size);

    void MakeReady();
    void EnsureReady()
    {
        if (m_State == kStateChanged)
            MakeReady();
    }
    bool IsReady() const { return m_State == kStateReady; }
    State GetState() const { return m_State; }

    /// Appends the full value buffer; the material sheet is searched before the global one.
    void PrepareValues(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                       dynamic_array<uint8_t>& buffer, int baseOffset, dynamic_array<GpuProgramValuePatch>* patches,
                       bool* missingTexture);
    /// Appends a partial value buffer holding only what `sheet` holds.
    void ApplyValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);
    /// Binds the textures recorded at `position`; returns the position after them.
    static const uint8_t* BindTextures(const uint8_t* position, GfxDevice& device, ShaderType stage);

    const ValueParams& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<uint64_t>& GetNameKeys() const { return m_NameKeys; }
    const dynamic_array<GpuProgramBufferParam>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<GpuProgramConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const dynamic_array<GpuProgramTextureParam>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<GpuProgramImageParam>& GetImageParams() const { return m_ImageParams; }
    const BuiltinMatrixParamSlot& GetPerDrawMatrixSlot(int index) const { return m_PerDrawSlots[index]; }

    static int32_t KeyNameID(uint64_t key) { return int32_t(uint32_t(key)); }
    static int KeyBufferIndex(uint64_t key) { return int((key >> 32) & 0xFFFF); }
    static int KeyPosition(uint64_t key) { return int(key >> 48); }

private:
    int ResolveName(const char* name, NameList* names);
    ValueParams* GetList(int cbIndex);

    ValueParams m_ValueParams;
    dynamic_array<uint64_t> m_NameKeys;
    dynamic_array<GpuProgramBufferParam> m_BufferParams;
    dynamic_array<GpuProgramConstantBuffer> m_ConstantBuffers;
    dynamic_array<GpuProgramTextureParam> m_TextureParams;
    dynamic_array<GpuProgramImageParam> m_ImageParams;
    BuiltinMatrixParamSlot m_PerDrawSlots[kBuiltinPerDrawMatrixCount];
    State m_State = kStateEmpty;
};

/// Inserts `value` at its sorted place unless it is there already.
void InsertSortedUniqueInt(dynamic_array<int32_t>& values, int32_t value);

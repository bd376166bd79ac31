/*
 * Compiles Metal shader source into one function per program and, when the program is applied,
 * decodes a property buffer into its stage's constants and textures. Creation compiles a library
 * and then looks up the entry point; if either gives nothing, the program stays but is marked
 * unsupported. Applying walks the buffer with a single moving position: global values first, then
 * one list per constant buffer, then the texture bindings. Each step starts where the previous one
 * ended, so a null position from a value list stops the walk.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
constexpr const char* kEntryPoint = "xlatMtlMain";
constexpr int kVertexProgramType = 23;

// A parameter's declared value type.
enum
{
    kValueFloat = 0,
    kValueInt = 1,
    kValueBool = 2,
    kValueHalf = 3,
    kValueShort = 4,
};

// Shader values come from files: out-of-range floats clamp instead of overflowing.
int32_t SaturatingInt(float v)
{
    // NaN is the one value unequal to itself, and converting it to an integer is undefined, so it
    // becomes 0.
    if (!(v == v))
        return 0;
    // The literal rounds up to 2147483648.0f, the first float too large for int32_t, so equality
    // must clamp as well.
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}
} // namespace

mtl::Library* CompileMetalLibrary(mtl::Device* device, const char* source)
{
    if (!device)
        return nullptr;
    mtl::Error* error = nullptr;
    mtl::Library* library = device->NewLibraryWithSource(source, nullptr, &error);
    if (error)
    {
        const char* description =
            error->localizedDescription.empty() ? "<unknown>" : error->localizedDescription.c_str();
        ErrorString(FormatString("%s\n%s\n\n", description, error->localizedFailureReason.c_str()).c_str());
        PrintLongText(source);
        error->Release();
    }
    return library;
}

GpuProgramMetal* GpuProgramMetal::Create(mtl::Device* device, int programType, const char* source)
{
    GpuProgramMetal* program = ORVEX_NEW(GpuProgramMetal, kMemGfxDevice)();
    program->CreateFromSource(device, programType, source);
    return program;
}

bool GpuProgramMetal::CreateFromSource(mtl::Device* device, int programType, const char* source)
{
    m_Stage = programType == kVertexProgramType ? 1 : 2;
    // Dropping the old function first means a failed recompile cannot leave the previous shader in
    // place.
    m_Function.Reset();
    if (mtl::Ref<mtl::Library> library = mtl::Ref<mtl::Library>::Adopt(CompileMetalLibrary(device, source)))
    {
        m_Function = mtl::Ref<mtl::Function>::Adopt(library->NewFunctionWithName(kEntryPoint));
        if (!m_Function)
            ErrorString(FormatString("Metal: Failed to get shader entry point '%s'\n", kEntryPoint).c_str());
    }
    m_NotSupported = !m_Function;
    return bool(m_Function);
}

const uint8_t* WriteMetalConstantValues(uint8_t* block, uint32_t blockSize, const GpuProgramValueParam* params,
                                        size_t paramCount, const uint8_t* position)
{
    // The tables are built once, on the first call, and shared by every later one.
    static const FloatToHalfTables halves = [] {
        FloatToHalfTables t = {};
        BuildFloatToHalfTables(t);
        return t;
    }();
    for (;;)
    {
        int32_t index;
        std::memcpy(&index, position, 4);
        position += 4;
        if (index == -1)
            return position;
        // An unknown index leaves the size of its value unknown too, so the rest of the buffer
        // cannot be walked.
        if (index < 0 || size_t(index) >= paramCount)
            return nullptr;
        const GpuProgramValueParam& p = params[index];
        // The buffer holds 16 floats for a matrix (or array), four otherwise.
        const bool matrix = p.isMatrix || p.arraySize > 1;
        // The count says how many floats are written, not how many are read: a three-column vector
        // writes 3 but still takes four from the buffer.
        const int count = matrix ? 16 : std::clamp<int>(p.cols, 0, 4);
        float value[16];
        std::memcpy(value, position, matrix ? 64 : 16);
        position += matrix ? 64 : 16;
        // A type outside the five known ones is written as a 32-bit integer.
        const int type = p.dataType >= kValueFloat && p.dataType <= kValueShort ? p.dataType : kValueInt;
        const size_t element = type == kValueBool ? 1 : type == kValueHalf || type == kValueShort ? 2 : 4;
        // The position has already moved past the value, so skipping keeps the walk in step. A
        // half vector with 3 columns at location 8 ends at 8 + 2 * 3 = 14 and fits a 16-byte
        // block; at location 12 it would end at 18 and is skipped.
        if (p.location < 0 || uint64_t(p.location) + element * size_t(count) > blockSize || !block)
            continue;
        uint8_t* target = block + p.location;
        for (int i = 0; i < count; ++i, target += element)
        {
            switch (type)
            {
            case kValueFloat: std::memcpy(target, &value[i], 4); break;
            case kValueBool: *target = value[i] != 0.0f ? 1 : 0; break;
            case kValueHalf:
            {
                const uint16_t h = FloatToHalf(halves, value[i]);
                std::memcpy(target, &h, 2);
                break;
            }
            case kValueShort:
            {
                // The cast keeps the low 16 bits, so -1.0 is stored as 0xFFFF.
                const uint16_t v = uint16_t(SaturatingInt(value[i]));
                std::memcpy(target, &v, 2);
                break;
            }
            default:
            {
                const int32_t v = SaturatingInt(value[i]);
                std::memcpy(target, &v, 4);
                break;
            }
            }
        }
    }
}

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer)
{
    if (auto* device = dynamic_cast<GfxDeviceMetal*>(GetRealGfxDeviceUnchecked()))
        Apply(*device, params, buffer);
}

const uint8_t* GpuProgramMetal::Apply(GfxDeviceMetal& device, const GpuProgramParameters& params,
                                      const uint8_t* buffer)
{
    if (!buffer)
        return nullptr;
    const auto& cbs = params.GetConstantBuffers();
    uint8_t* block = device.ConstantRing().StagePointer(m_Stage);
    // The first constant buffer's size bounds the stage's block for the globals as well; without
    // constant buffers it is 0 and no value is written.
    const uint32_t size = cbs.empty() ? 0u : uint32_t(std::max(0, cbs[0].size));
    const GpuProgramParameters::ValueParams& globals = params.GetValueParams();
    const uint8_t* position = WriteMetalConstantValues(block, size, globals.data(), globals.size(), buffer);
    // Only the first constant buffer has memory behind it. Later lists are walked with a null
    // block, purely to move the position on to the texture bindings.
    for (size_t i = 0; i < cbs.size() && position; ++i)
        position = WriteMetalConstantValues(i == 0 ? block : nullptr, size, cbs[i].valueParams.data(),
                                            cbs[i].valueParams.size(), position);
    return position ? GpuProgramParameters::BindTextures(position, device, ShaderType(m_Stage)) : nullptr;
}

GpuProgram* CreateGpuProgramMetal(int programType, const char* source, GpuProgramCreationHolder&)
{
    const auto getDevice = GetOrvexShellFunctions().getMetalDevice;
    // Without a device the compile step answers null, so the caller still gets a program object,
    // marked unsupported.
    return GpuProgramMetal::Create(getDevice ? static_cast<mtl::Device*>(getDevice()) : nullptr, programType, source);
}

#pragma once
// The OpenGL ES device's own state, the part GL has no object for: the dirty word that the
// API layer's program and index-buffer setters mark, the matrices, the bound state objects,
// the current program, viewport and scissor, the texture units, the stencil reference, sRGB
// writes and the random-write slots. The device publishes its record when it starts; until
// then the setters have no one to tell.
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Math/Matrix4x4.h"

class ApiLayerGLES;
class GfxDeviceGLES;
class GpuProgram;
class GpuProgramParameters;
struct DeviceBlendStateGLES;
struct DeviceStencilStateGLES;
struct DeviceDepthStateGLES;
struct DeviceRasterStateGLES;

enum DeviceDirtyGLES : uint32_t
{
    kGLESDirtyWorld = 1,
    kGLESDirtyView = 2,
    kGLESDirtyProjection = 4,
};
/// Bits 0 to 2: the program, its inputs or the index buffer changed under the device.
constexpr uint32_t kGLESDirtyProgramAndInputs = 7;

enum
{
    kGLESRandomWriteSlots = 8,
    /// Sampler kind of a unit that binds no sampler object.
    kGLESNoSamplerKind = 4,
};

struct DeviceStateGLES
{
    uint32_t dirtyFlags = 0;
    Matrix4x4f world;
    Matrix4x4f projection;
    Matrix4x4f worldView;

    const DeviceDepthStateGLES* depthState = nullptr;
    const DeviceStencilStateGLES* stencilState = nullptr;
    const DeviceBlendStateGLES* blendState = nullptr;
    const DeviceRasterStateGLES* rasterState = nullptr;

    GpuProgram* program = nullptr;
    const GpuProgramParameters* programParams = nullptr;
    /// The current program's built-in matrix slots; null without a program.
    const BuiltinMatrixParamSlot* matrixSlots = nullptr;
    /// Stage bits (1 << ShaderType) of the current program.
    uint32_t programStages = 0;

    const DeviceDepthStateGLES* defaultDepthState = nullptr;
    const DeviceBlendStateGLES* defaultBlendState = nullptr;

    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;

    TextureUnitsGLES textures;

    int32_t stencilReference = -1;
    bool oddNegativeScale = false;
    bool sRGBWriteRequested = false;
    int32_t sRGBWriteApplied = -1;

    int32_t randomWriteTextures[kGLESRandomWriteSlots] = {};
    int32_t randomWriteBuffers[kGLESRandomWriteSlots] = {};
    int32_t randomWriteMaxIndex = -1;

    ApiLayerGLES* api = nullptr;
    /// The device that owns the record: helpers that draw set their states through it.
    GfxDeviceGLES* device = nullptr;
};

/// The running device's record; null before an OpenGL ES device publishes one.
DeviceStateGLES* GetPublishedDeviceStateGLES();
void PublishDeviceStateGLES(DeviceStateGLES* state);

#pragma once
// The replacement pass (each visible renderer drawn with the sub-shader of a replacement
// shader whose tag value matches its material: the depth-normals texture) and the depth pass
// (each opaque renderer drawn with its shadow-caster pass: the depth texture). Both are
// built on the main thread into a self-contained object, sorted on the job queue and drawn
// by a device callback once the sort has finished.
//
// Index: sort key · entries · the pass objects · building and scheduling.
#include <cstdint>

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceAsyncCommand.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPassContext.h"

class Shader;
struct ShaderReplaceData;

/// Sub-shader (low 5 bits) at 27-31, static batch (low 8 bits) at 19-26, the top 10 bits of
/// z's pattern at 9-18, bits 1-5 of the material ID at 4-8; bits 0-3 stay 0.
uint32_t PackPassSortKey(int subShaderIndex, float z, int staticBatchIndex, int materialInstanceID);

struct ReplacementPassEntry
{
    uint32_t key;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
    float lodFade;
    uint32_t layering;
    uint16_t secondarySortValue;
};

struct DepthPassEntry
{
    uint32_t key;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
    float lodFade;
};

/// Layering, then key, then the larger secondary value first.
struct ReplacementPassOrder
{
    bool operator()(const ReplacementPassEntry& a, const ReplacementPassEntry& b) const;
};
struct DepthPassOrder
{
    bool operator()(const DepthPassEntry& a, const DepthPassEntry& b) const { return a.key < b.key; }
};

class ReplacementPass : public GfxDeviceAsyncCommand::Arg
{
public:
    ReplacementPass();
    ~ReplacementPass() override;

    /// The device callback, after the sort: draws every entry at once, pass by pass.
    void Execute();

    RenderNodeQueue nodes{kMemTempJobAlloc};
    ShaderPassContext context{kMemTempJobAlloc};
    dynamic_array<ReplacementPassEntry> entries{kMemTempJobAlloc};
    JobGroupHandle sortJob;
    Matrix4x4f worldToCamera;
};

class DepthPass : public GfxDeviceAsyncCommand::Arg
{
public:
    DepthPass();
    ~DepthPass() override;

    /// The device callback, after the sort: batches entries of one draw state under one
    /// application of their shadow-caster pass.
    void Execute();

    RenderNodeQueue nodes{kMemTempJobAlloc};
    ShaderPassContext context{kMemTempJobAlloc};
    dynamic_array<DepthPassEntry> entries{kMemTempJobAlloc};
    JobGroupHandle sortJob;
    Matrix4x4f worldToCamera;
    int32_t noBatch = 0;
};

/// The tag name becomes a tag ID (-1 for an empty name); every visible entry is taken,
/// shadows-only renderers included.
void RenderReplacementPass(const dynamic_array<VisibleNode>& visible, Shader* replacement, const char* tag,
                           ShaderPassContext& context);
void RenderReplacementPassForObjects(const dynamic_array<RenderObjectData>& objects, Shader* replacement,
                                     const char* tag, ShaderPassContext& context);
/// Shadows-only renderers, empty slots, queues above 2500 and sub-shaders without a
/// shadow-caster pass are left out.
void RenderDepthPass(const dynamic_array<VisibleNode>& visible, const ShaderReplaceData& replacement, bool noBatch,
                     ShaderPassContext& context);
void RenderDepthPassForObjects(const dynamic_array<RenderObjectData>& objects, const ShaderReplaceData& replacement,
                               bool noBatch, ShaderPassContext& context);

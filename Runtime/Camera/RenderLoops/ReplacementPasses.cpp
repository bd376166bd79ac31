/*
 * Draws renderers outside the forward loop, either with the matching sub-shader of a replacement
 * shader or with a shadow-caster pass that writes depth. Both kinds of input, visible nodes and
 * render objects, are reduced to material slots, and each slot that qualifies adds an entry naming
 * a render node by index; slots of one renderer share that node. Scheduling copies the shader
 * context, starts the sort and hands the reference-counted pass to the device. The device callback
 * works from the pass's own nodes, entries, context and view matrix, so these must be complete
 * before scheduling.
 */
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"

#include <cstring>
#include <unordered_map>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/SortRenderObjects.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ReplacementShader.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

// ---------------------------------------------------------------------------------------
// Sort key and orders

uint32_t PackPassSortKey(int subShaderIndex, float z, int staticBatchIndex, int materialInstanceID)
{
    // The copy reads z's bit pattern, whose top 10 bits are the sign, the exponent and one
    // mantissa bit, so depth sorts in coarse steps: -10 and -11 both give 772, -12 gives 773.
    // Among negative values the one nearer zero comes first, and positive values come before
    // negative ones.
    uint32_t bits;
    std::memcpy(&bits, &z, sizeof(bits));
    // The masks make large values wrap instead of spilling into the next field: static batch -1
    // packs as 255, sub-shader 32 as 0. A collision only affects the order, because the entry
    // carries the full sub-shader index beside the key.
    return (uint32_t(subShaderIndex & 0x1F) << 27) | (uint32_t(staticBatchIndex & 0xFF) << 19) |
           ((bits >> 22) << 9) | (((uint32_t(materialInstanceID) >> 1) & 0x1F) << 4);
}

bool ReplacementPassOrder::operator()(const ReplacementPassEntry& a, const ReplacementPassEntry& b) const
{
    if (a.layering != b.layering)
        return a.layering < b.layering;
    if (a.key != b.key)
        return a.key < b.key;
    // Entries equal in all three values compare false both ways, as a strict weak ordering
    // requires.
    return a.secondarySortValue > b.secondarySortValue;
}

// ---------------------------------------------------------------------------------------
// The pass objects

ReplacementPass::ReplacementPass() = default;
ReplacementPass::~ReplacementPass() = default;
DepthPass::DepthPass() = default;
DepthPass::~DepthPass() = default;

namespace
{
// The reference points into the queue's own custom data, so it must not be kept past the queue's
// cleanup.
const RenderNodeMaterial& SlotOf(RenderNodeQueue& nodes, const RenderNode& node, int slot)
{
    return nodes.GetCustomData<RenderNodeMaterial>(node.materialsOffset)[slot];
}

int SubsetOf(RenderNodeQueue& nodes, const RenderNode& node, int slot)
{
    return nodes.GetCustomData<int32_t>(node.subsetIndicesOffset)[slot];
}

// Gives null for a missing or unparsed shader and for an index out of range, so the caller can
// skip the entry.
const Lumeric::SubShader* SubShaderOf(const Shader* shader, int index)
{
    const Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    if (!parsed || index < 0 || size_t(index) >= parsed->subShaders.size())
        return nullptr;
    return parsed->subShaders[size_t(index)];
}

bool OddNegative(const RenderNode& node) { return (node.transformType & kOddNegativeScaleTransform) != 0; }

/// The LOD fade classes of the batching keys: same sign, then 1e-6 apart for negative
/// fades, the same 16th for the others.
bool SameDepthState(const DepthPassEntry& a, const RenderNode& na, const RenderNodeMaterial& ma,
                    const DepthPassEntry& b, const RenderNode& nb, const RenderNodeMaterial& mb)
{
    // Neighbours in the sorted list may share a key and still differ, since the key holds only a
    // few bits of each value; the full pointers, index and hash are therefore compared here.
    return ma.sharedMaterialData == mb.sharedMaterialData && a.shader == b.shader &&
           a.subShaderIndex == b.subShaderIndex && na.customPropertyHash == nb.customPropertyHash &&
           LODFadesMatch(a.lodFade, b.lodFade);
}
} // namespace

// Fade and transform sign are set for each entry without comparing it to the one before, and every
// pass of the sub-shader is applied and drawn before the next entry starts.
void ReplacementPass::Execute()
{
    GfxDevice& device = GetGfxDevice();
    BatchRenderer batch(kMemTempJobAlloc);
    batch.SetRenderNodes(&nodes);
    // The matrix was stored when the pass was built; the camera current at that time need not be
    // current when the callback runs.
    device.SetViewMatrix(worldToCamera);
    for (const ReplacementPassEntry& entry : entries)
    {
        const RenderNode& node = nodes.GetNode(entry.nodeIndex);
        const RenderNodeMaterial& slot = SlotOf(nodes, node, entry.materialSlot);
        const auto* data = static_cast<const SharedMaterialData*>(slot.sharedMaterialData);
        const Lumeric::SubShader* subShader = SubShaderOf(entry.shader, entry.subShaderIndex);
        if (!data || !subShader)
            continue;
        SetLODFade(device, context, entry.lodFade);
        SetWorldTransformSign(device, OddNegative(node));
        // A pass that yields no channel bindings is skipped alone; the remaining passes of the
        // sub-shader are still tried.
        for (size_t j = 0; j < subShader->passes.size(); ++j)
            if (const ShaderChannelBindings* channels =
                    ApplyPassWithMaterialData(*data, *subShader->passes[j], context, entry.shader, int(j)))
                batch.RenderCustom(entry.nodeIndex, SubsetOf(nodes, node, entry.materialSlot), channels);
    }
    // Entries reach their nodes and material slots by index into this queue, so it is cleaned up
    // only after the last draw.
    nodes.Cleanup();
}

// Consecutive entries of the same state form a run: the first applies the caster pass, the others
// only add their geometry to the batch.
void DepthPass::Execute()
{
    GfxDevice& device = GetGfxDevice();
    BatchRenderer batch(kMemTempJobAlloc);
    batch.SetRenderNodes(&nodes);
    device.SetViewMatrix(worldToCamera);
    static const int s_ShadowBias = BuiltinVectorIndex("orvex_LightShadowBias");
    // The caster pass serves here to write the camera's depth, so the bias is zeroed rather than
    // left at whatever value it held before.
    device.GetBuiltinParamValues().SetVectorParam(s_ShadowBias, Vector4f(0, 0, 0, 0));
    // The keywords go into the pass's own copy of the context, before any pass is applied, and
    // leave the caller's context unchanged.
    SetupShadowKeywords(context.keywords, 1, 1, false, true);

    // Points to the first entry of the current run, not to the previous entry, so small LOD fade
    // differences cannot add up along a run.
    const DepthPassEntry* last = nullptr;
    // Kept for the whole run; when applying the pass failed it stays null and the run's later
    // entries are skipped without another attempt.
    const ShaderChannelBindings* channels = nullptr;
    for (const DepthPassEntry& entry : entries)
    {
        const RenderNode& node = nodes.GetNode(entry.nodeIndex);
        const RenderNodeMaterial& slot = SlotOf(nodes, node, entry.materialSlot);
        const bool same = last && SameDepthState(entry, node, slot, *last, nodes.GetNode(last->nodeIndex),
                                                 SlotOf(nodes, nodes.GetNode(last->nodeIndex), last->materialSlot));
        if (!same)
        {
            // The pending geometry was collected under the old state and must be drawn before
            // fade, sign or pass change.
            batch.Flush();
            last = &entry;
            SetLODFade(device, context, entry.lodFade);
            SetWorldTransformSign(device, OddNegative(node));
            int passIndex = 0;
            // The same lookup already succeeded in AddDepthSlot; it is repeated because the entry
            // stores neither the pass nor its index.
            Lumeric::Pass* caster = entry.shader ? entry.shader->GetShadowCasterPass(entry.subShaderIndex, passIndex)
                                                 : nullptr;
            const auto* data = static_cast<const SharedMaterialData*>(slot.sharedMaterialData);
            channels = caster && data ? ApplyPassWithMaterialData(*data, *caster, context, entry.shader, passIndex)
                                      : nullptr;
        }
        else if (noBatch)
        {
            // With batching off, each entry is drawn separately, but the state applied for the run
            // is still reused.
            batch.Flush();
        }
        if (channels)
            batch.AddCustom(entry.nodeIndex, SubsetOf(nodes, node, entry.materialSlot), channels);
    }
    // The last run is still pending here and needs its nodes, so it is flushed before the cleanup.
    batch.Flush();
    nodes.Cleanup();
}

// ---------------------------------------------------------------------------------------
// Building and scheduling

namespace
{
// Maps a renderer to its node index while one pass is being built, so that a renderer with three
// drawn slots gets one node and three entries.
typedef std::unordered_map<const BaseRenderer*, int, std::hash<const BaseRenderer*>,
                           std::equal_to<const BaseRenderer*>,
                           stl_allocator<std::pair<const BaseRenderer* const, int>, kMemTempAlloc>>
    RendererNodeMap;

/// One material slot of one renderer, as either input kind gives it.
struct SlotInput
{
    BaseRenderer* renderer;
    const CachedTransformData* transform;
    PPtr<Material> material;
    int slot;
    // Camera-space depth of the bounds centre for visible nodes, the object's own sort distance
    // for render objects.
    float z;
    float lodFade;
    int staticBatchIndex;
    uint32_t layering;
    uint16_t secondarySortValue;
    // Tells AddDepthSlot whether it still has to test the renderer for shadows-only mode.
    bool fromVisibleList;
};

// Read while the pass is being built; without a render manager or current camera the result is a
// default-constructed matrix.
Matrix4x4f CurrentWorldToCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager ? manager->GetCurrentCamera() : nullptr;
    return camera ? camera->GetWorldToCameraMatrix() : Matrix4x4f();
}

// Multiplies the point by the third row of the column-major matrix, the only row that depth needs.
// With m[10] = 1, m[14] = -5 and m[2] = m[6] = 0, a point at z = 2 gives -3.
float CameraSpaceZ(const Matrix4x4f& m, const Vector3f& p) { return m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]; }

/// The renderer's node, made on its first drawn slot; -1 when it refuses one.
int NodeFor(RenderNodeQueue& nodes, RendererNodeMap& map, const SlotInput& input, int tagID)
{
    const auto found = map.find(input.renderer);
    if (found != map.end())
        return found->second;
    const int index = input.renderer->AddAsRenderNode(nodes, -1, -1, tagID);
    // A refusal is not stored in the map, so the renderer's next qualifying slot asks again.
    if (index < 0)
        return -1;
    RenderNode& node = nodes.GetNode(index);
    // The transform of the visible entry replaces whatever the renderer wrote into its node.
    node.worldMatrix = input.transform->worldMatrix;
    node.transformType = TransformType(input.transform->transformType);
    map.emplace(input.renderer, index);
    return index;
}

/// Each visible entry with each of its slots, in order.
template <class Visit>
void ForEachVisibleSlot(const dynamic_array<VisibleNode>& visible, const Matrix4x4f& worldToCamera, Visit visit)
{
    for (const VisibleNode& node : visible)
    {
        BaseRenderer* renderer = node.renderer;
        if (!renderer)
            continue;
        // Computed once per renderer, so all its slots sort at the same depth.
        const float z = CameraSpaceZ(worldToCamera, node.worldAABB.GetCenter());
        const int count = renderer->MaterialSlotCount();
        for (int i = 0; i < count; ++i)
            visit(SlotInput{renderer, &node, renderer->MaterialInSlot(i), i, z, node.lodFade,
                            renderer->StaticBatchSlot(), renderer->m_GlobalLayeringData,
                            uint16_t(renderer->GetBatchSortingValue()), true});
    }
}

// A render object already stands for one material slot, so each gives at most one visit; objects
// without a visible node or renderer are passed over.
template <class Visit>
void ForEachObjectSlot(const dynamic_array<RenderObjectData>& objects, Visit visit)
{
    for (const RenderObjectData& object : objects)
    {
        const VisibleNode* node = object.visibleNode;
        if (!node || !node->renderer)
            continue;
        visit(SlotInput{node->renderer, node, PPtr<Material>(object.material), int(object.materialIndex),
                        object.sortDistance, node->lodFade, int(object.staticBatchIndex), object.layering,
                        object.secondarySortValue, false});
    }
}

ReplacementPass* BeginReplacementPass(size_t inputCount)
{
    ReplacementPass* pass = ORVEX_NEW(ReplacementPass, kMemTempJobAlloc)();
    pass->worldToCamera = CurrentWorldToCamera();
    // Only a starting capacity, 25 entries for 100 inputs; the array grows when more slots match.
    pass->entries.reserve(inputCount / 4);
    return pass;
}

void AddReplacementSlot(ReplacementPass& pass, RendererNodeMap& map, const SlotInput& input, Shader* replacement,
                        int tagID)
{
    Material* material = input.material;
    int32_t value = -1;
    // An empty slot is drawn with the default material and keeps the value -1, whereas the depth
    // pass leaves such slots out.
    if (material)
        value = tagID >= 0 ? material->GetTagOverride(tagID) : -1;
    else
        material = Material::GetDefaultMaterial();
    Shader* own = material ? material->GetShader() : nullptr;
    const Lumeric::ParsedShader* parsed = own ? own->GetParsedShader() : nullptr;
    if (!parsed)
        return;
    // The index found here is later looked up in the shader stored in the entry, so both must
    // refer to the same one: the replacement if given, otherwise the material's own.
    const int s = FindReplacementSubShader(*parsed, replacement ? replacement->GetParsedShader() : nullptr, tagID,
                                           value);
    if (s < 0)
        return;
    // The node is requested only after a sub-shader was found, so renderers without a match add
    // nothing to the queue.
    const int node = NodeFor(pass.nodes, map, input, tagID);
    if (node < 0)
        return;
    pass.entries.push_back(ReplacementPassEntry{
        PackPassSortKey(s, input.z, input.staticBatchIndex, material->GetInstanceID()), node, s,
        replacement ? replacement : own, input.slot, input.lodFade, input.layering, input.secondarySortValue});
}

void AddDepthSlot(DepthPass& pass, RendererNodeMap& map, const SlotInput& input, const ShaderReplaceData& replacement)
{
    if (input.fromVisibleList && input.renderer->m_CastShadows == 3)
        return;
    Material* material = input.material;
    Shader* own = material ? material->GetShader() : nullptr;
    const Lumeric::ParsedShader* parsed = own ? own->GetParsedShader() : nullptr;
    // A parsed shader implies a material, which makes the queue call valid. Queue 2500 is still
    // drawn, 2501 is not.
    if (!parsed || material->GetActualRenderQueue() > 2500)
        return;
    // Without a replacement shader the tag is ignored, even if the replacement data carries one.
    const int tagID = replacement.shader ? replacement.tagID : -1;
    const int32_t value = tagID >= 0 ? material->GetTagOverride(tagID) : -1;
    const int s = FindReplacementSubShader(
        *parsed, replacement.shader ? replacement.shader->GetParsedShader() : nullptr, tagID, value);
    if (s < 0)
        return;
    Shader* caster = replacement.shader ? replacement.shader : own;
    int passIndex = 0;
    // Tested before the node is made, so a slot without a caster pass leaves no node behind.
    if (!caster->GetShadowCasterPass(s, passIndex))
        return;
    const int node = NodeFor(pass.nodes, map, input, tagID);
    if (node < 0)
        return;
    pass.entries.push_back(DepthPassEntry{PackPassSortKey(s, input.z, input.staticBatchIndex, material->GetInstanceID()),
                                          node, s, caster, input.slot, input.lodFade});
}

// The device passes the object back as an untyped pointer, so the template argument must be the
// type that Schedule handed over.
template <class Pass>
void RunDeviceCallback(void* userData)
{
    Pass* pass = static_cast<Pass*>(userData);
    pass->Execute();
    // The device's reference ends with the callback.
    pass->Release(kMemTempJobAlloc);
}

// The context is copied because the caller may change its own before the callback runs. The
// device's reference is taken before the hand-over, since the callback releases it; the final
// release gives up the builder's reference, after which the pass may be gone and must not be
// touched.
template <class Pass, class Order>
void Schedule(Pass* pass, ShaderPassContext& context, Order order)
{
    pass->context.CopyFrom(context);
    SortRenderObjectsParallel(pass->entries.data(), pass->entries.size(), order, pass->sortJob);
    pass->Retain();
    GetGfxDevice().ExecuteAsync(&RunDeviceCallback<Pass>, pass, pass->sortJob);
    pass->Release(kMemTempJobAlloc);
}

// A null or empty name gives -1, which the slot functions read as no tag.
int TagIDOf(const char* tag) { return tag && tag[0] ? GetShaderTagID(tag) : -1; }
} // namespace

void RenderReplacementPass(const dynamic_array<VisibleNode>& visible, Shader* replacement, const char* tag,
                           ShaderPassContext& context)
{
    const int tagID = TagIDOf(tag);
    ReplacementPass* pass = BeginReplacementPass(visible.size());
    // The map and the captured references are needed only while the slots are visited; the
    // scheduled pass keeps none of them.
    RendererNodeMap map;
    ForEachVisibleSlot(visible, pass->worldToCamera,
                       [&](const SlotInput& input) { AddReplacementSlot(*pass, map, input, replacement, tagID); });
    Schedule(pass, context, ReplacementPassOrder());
}

void RenderReplacementPassForObjects(const dynamic_array<RenderObjectData>& objects, Shader* replacement,
                                     const char* tag, ShaderPassContext& context)
{
    const int tagID = TagIDOf(tag);
    ReplacementPass* pass = BeginReplacementPass(objects.size());
    RendererNodeMap map;
    ForEachObjectSlot(objects,
                      [&](const SlotInput& input) { AddReplacementSlot(*pass, map, input, replacement, tagID); });
    Schedule(pass, context, ReplacementPassOrder());
}

namespace
{
DepthPass* BeginDepthPass(size_t inputCount, bool noBatch)
{
    DepthPass* pass = ORVEX_NEW(DepthPass, kMemTempJobAlloc)();
    pass->worldToCamera = CurrentWorldToCamera();
    pass->entries.reserve(inputCount / 2);
    pass->noBatch = noBatch ? 1 : 0;
    return pass;
}
} // namespace

void RenderDepthPass(const dynamic_array<VisibleNode>& visible, const ShaderReplaceData& replacement, bool noBatch,
                     ShaderPassContext& context)
{
    DepthPass* pass = BeginDepthPass(visible.size(), noBatch);
    RendererNodeMap map;
    ForEachVisibleSlot(visible, pass->worldToCamera,
                       [&](const SlotInput& input) { AddDepthSlot(*pass, map, input, replacement); });
    Schedule(pass, context, DepthPassOrder());
}

void RenderDepthPassForObjects(const dynamic_array<RenderObjectData>& objects, const ShaderReplaceData& replacement,
                               bool noBatch, ShaderPassContext& context)
{
    DepthPass* pass = BeginDepthPass(objects.size(), noBatch);
    RendererNodeMap map;
    ForEachObjectSlot(objects, [&](const SlotInput& input) { AddDepthSlot(*pass, map, input, replacement); });
    Schedule(pass, context, DepthPassOrder());
}

// Uses the replacement data of the loop's cull results, or default data without them, and leaves
// batching on.
void RenderLoopDepthPass(RenderLoop& loop, const dynamic_array<RenderObjectData>& list)
{
    const CullResults* results = loop.GetCullResults();
    RenderDepthPassForObjects(list, results ? results->replacement : ShaderReplaceData(), false,
                              GetSharedPassContext());
}

void RenderLoopReplacementPass(RenderLoop&, const dynamic_array<RenderObjectData>& list, Shader& shader,
                               const char* tag)
{
    RenderReplacementPassForObjects(list, &shader, tag, GetSharedPassContext());
}

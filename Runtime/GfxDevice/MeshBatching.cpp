/*
 * Draws a list of mesh renderers that share one set of channel bindings in as few draw calls as
 * their data allows. The two entry points turn renderers or render nodes into BatchItems, and
 * Resolve asks each mesh for its buffers, CPU copy and sub-mesh. Walk then goes through the items
 * in order and cuts them into static runs, dynamic runs and single draws. The order of the entries
 * is kept, so only neighbours can be merged. The working arrays belong to the thread and are
 * reused by each call, so an entry point must not be entered again on a thread that is still
 * inside one.
 */
#include "Runtime/GfxDevice/MeshBatching.h"

#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"

namespace
{
// A static run whose ranges take fewer bytes than this keeps them on the stack.
constexpr size_t kStackRangeBytes = 2000;

/// One entry with what its renderer answered; invalid ones are skipped.
struct BatchItem
{
    const BatchRendererEntry* entry = nullptr;
    BatchMeshInfo info;
    MeshBuffers buffers;
    // Without a CPU copy of the sub-mesh it holds just topology and index count, which is what
    // static runs and single draws are decided by.
    BatchSubMesh subMesh;
    BatchVertexSource source; ///< the CPU copy's first stream, when hasSource
    // Already clamped to the mesh's sub-meshes, unlike the index in the entry.
    int subMeshIndex = 0;
    bool hasSource = false;
    // Set by Resolve as its last step; until then the other fields may be only partly filled.
    bool valid = false;
};

/// The walk's arrays, kept from call to call on each drawing thread so that a steady scene
/// does not allocate.
struct BatchScratch
{
    dynamic_array<BatchItem> items{kMemTempAlloc};
    dynamic_array<BatchItem> members{kMemTempAlloc};
    // Entries of the current static run, made contiguous for DrawStaticBatchRange.
    dynamic_array<BatchRendererEntry> run{kMemTempAlloc};
    // Entries built from render nodes. They are separate from run because the items point into
    // them while Walk clears and refills run.
    dynamic_array<BatchRendererEntry> nodeEntries{kMemTempAlloc};
};

BatchScratch& Scratch()
{
    thread_local BatchScratch s_Scratch;
    return s_Scratch;
}

// Bytes per component times the number of components: three floats take 12. An unknown format
// takes none.
uint32_t ChannelSize(const ChannelInfo& c)
{
    static const uint8_t kSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};
    return c.format < kChannelFormatCount ? kSizes[c.format] * c.dimension : 0;
}

// Bit c stands for channel c, the same numbering as in the bindings' sourceMask, so the masks can
// be combined directly.
uint32_t PresentChannels(const BatchVertexSource& source)
{
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        mask |= source.layout.channels[c].IsValid() ? 1u << c : 0u;
    return mask;
}

// hasSource is tested first because item.source means nothing without it.
bool Eligible(const BatchItem& item, uint32_t runMask)
{
    return item.hasSource && CanDynamicBatch(item.info.mesh->GetBatchVertexCount(), item.source.data != nullptr, runMask);
}

// A channel is filled when the shader reads it, the mesh lacks it and the device's default mask
// covers it. Only normal, colour, first texture coordinate and tangent have a fill flag; others
// stay missing.
uint32_t FillFlagsFor(uint32_t required, uint32_t present, bool nonUniformScale)
{
    const uint32_t defaults = uint32_t(GetGraphicsCaps().defaultChannelMask);
    const uint32_t missing = required & ~present & defaults;
    uint32_t fill = 0;
    fill |= (missing & kShaderChannelNormalMask) ? uint32_t(kBatchFillNormal) : 0u;
    fill |= (missing & kShaderChannelColorMask) ? uint32_t(kBatchFillColor) : 0u;
    fill |= (missing & kShaderChannelTexCoord0Mask) ? uint32_t(kBatchFillTexCoord0) : 0u;
    fill |= (missing & kShaderChannelTangentMask) ? uint32_t(kBatchFillTangent) : 0u;
    // Under non-uniform scale the plain world matrix would tilt normals off their surface, so they
    // need its inverse transpose.
    if (nonUniformScale && (required & kShaderChannelNormalMask))
        fill |= kBatchNormalInverseTranspose;
    return fill;
}

// Turns fill flags back into channel bits. The inverse-transpose flag adds no channel and is left
// out.
uint32_t FillChannels(uint32_t fill)
{
    uint32_t mask = 0;
    mask |= (fill & kBatchFillNormal) ? uint32_t(kShaderChannelNormalMask) : 0u;
    mask |= (fill & kBatchFillColor) ? uint32_t(kShaderChannelColorMask) : 0u;
    mask |= (fill & kBatchFillTexCoord0) ? uint32_t(kShaderChannelTexCoord0Mask) : 0u;
    mask |= (fill & kBatchFillTangent) ? uint32_t(kShaderChannelTangentMask) : 0u;
    return mask;
}

/// The required channels the mesh has, as far as its CPU copy tells; all of them without one.
uint32_t RequiredPresent(const BatchItem& item, uint32_t required)
{
    return item.hasSource ? PresentChannels(item.source) & required : required;
}

// Index budget for joining strips to one another. Other topologies are simply appended and need
// none.
uint32_t StripExtra(GfxPrimitiveType topology, uint32_t amount)
{
    return topology == kPrimitiveTriangleStrip ? amount : 0;
}

// The odd-negative bit is added to either scale type: mirroring on an odd number of axes reverses
// the triangles' winding, whatever the scale.
TransformType EntryTransformType(const BatchRendererEntry& entry)
{
    uint32_t type = (entry.flags & BatchRendererEntry::kNonUniformScale) ? kNonUniformScaleTransform : kNoScaleTransform;
    if (entry.flags & BatchRendererEntry::kOddNegativeScale)
        type |= kOddNegativeScaleTransform;
    return TransformType(type);
}

// A null sheet leaves the device's current properties as they are.
void ApplyProperties(const ShaderPropertySheet* sheet, bool shared)
{
    if (!sheet)
        return;
    if (shared)
        GetGfxDevice().SetShaderPropertiesShared(*sheet);
    else
        GetGfxDevice().SetShaderPropertiesCopied(*sheet);
}

// Applies the entry's own sheet and matrix, which may differ from those of its neighbours.
void DrawAlone(const BatchItem& item, const ShaderChannelBindings& bindings, bool shared)
{
    ApplyProperties(item.info.properties, shared);
    GetGfxDevice().SetWorldMatrixAndType(item.entry->worldMatrix, EntryTransformType(*item.entry));
    DrawMeshWithBindings(bindings, *item.info.mesh, item.subMeshIndex, item.info.additionalStreams);
}

// Expects valid items of one topology with the same present channels and formats, as Walk collects
// them; the first item's layout therefore stands for all. Sizes are summed first because the chunk
// is requested once for the whole run.
void DrawDynamicRun(BatchItem* items, int count, const ShaderChannelBindings& bindings, uint32_t runMask)
{
    GfxDevice& device = GetGfxDevice();
    const BatchVertexSource& first = items[0].source;
    const uint32_t required = bindings.sourceMask;
    // Non-uniform scale is left out here, as it does not affect the layout; it is added for each
    // item below.
    const uint32_t fill = FillFlagsFor(required, PresentChannels(first), false);
    VertexChannelsLayout layout;
    const uint32_t stride = BuildDynamicBatchLayout(first, runMask, fill, layout);
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const GfxPrimitiveType topology = items[0].subMesh.topology;
    uint32_t vertices = 0, indices = 0;
    for (int i = 0; i < count; ++i)
    {
        vertices += items[i].subMesh.vertexCount;
        // Quads are asked for by their own count: BeginDynamicBatching makes room for the triangles.
        indices += topology == kPrimitiveQuads ? items[i].subMesh.indexCount
                                               : GetDynamicBatchIndexCount(items[i].subMesh.indexCount, topology, i == 0);
    }

    bool begun = false;
    for (int i = 0; i < count; ++i)
    {
        const BatchItem& item = items[i];
        const BatchSubMesh& sub = item.subMesh;
        // Empty sub-meshes were counted in the totals, which are thus upper limits. The batch is
        // opened only at the first item with something to draw, so an entirely empty run opens
        // none.
        if (!sub.indices || !sub.vertexCount || !sub.indexCount)
            continue;
        if (!begun)
        {
            // The mask names the channels really present in the batch: those the meshes have plus
            // those being filled.
            if (!device.BeginDynamicBatching(&bindings, runMask & (PresentChannels(first) | FillChannels(fill)),
                                             stride, declaration, int(vertices), int(indices), topology))
            {
                // No chunk: draw what is left one by one.
                for (int k = i; k < count; ++k)
                    DrawAlone(items[k], bindings, false);
                return;
            }
            begun = true;
        }
        const BatchVertexSource& source = item.source;
        const bool nonUniform = (item.entry->flags & BatchRendererEntry::kNonUniformScale) != 0;
        // Chosen per item, so a non-uniformly scaled mesh can share a batch with others; just its
        // own normals take the costlier path.
        const uint32_t itemFill = FillFlagsFor(required, PresentChannels(source), nonUniform);
        device.DynamicBatchMesh(*item.entry, source, sub.firstVertex, sub.vertexCount, sub.indices, sub.indexCount,
                                itemFill);
        device.ReleaseSharedMeshData(item.info.mesh->AcquireSharedMeshData());
    }
    // Each mesh was handed over with its own world matrix, so the batch as a whole carries no
    // scale.
    if (begun)
        device.EndDynamicBatching(kNoScaleTransform);
}
} // namespace

// Lays out position, normal, filled colour and texture coordinate, copied channels, then tangent,
// and returns the stride. Position, normal, a two-float texture coordinate and tangent land at 0,
// 12, 24 and 32, with a stride of 48. The fill flags must name only channels the source lacks, or
// a channel would be placed twice.
uint32_t BuildDynamicBatchLayout(const BatchVertexSource& source, uint32_t runMask, uint32_t fill,
                                 VertexChannelsLayout& out)
{
    out = VertexChannelsLayout();
    uint32_t offset = 0;
    auto put = [&](ShaderChannel channel, uint8_t format, uint8_t dimension) {
        // The offset is stored in 8 bits, so every channel has to start below byte 256.
        out.channels[channel] = ChannelInfo{0, uint8_t(offset), format, dimension};
        offset += ChannelSize(out.channels[channel]);
    };
    put(kShaderChannelVertex, kChannelFormatFloat, 3);
    const ChannelInfo* in = source.layout.channels;
    if ((runMask & kShaderChannelNormalMask) && in[kShaderChannelNormal].IsValid())
        put(kShaderChannelNormal, kChannelFormatFloat, 3);
    else if (fill & kBatchFillNormal)
        put(kShaderChannelNormal, kChannelFormatFloat, 3);
    // The kernels write filled channels before the copied block.
    if (fill & kBatchFillColor)
        put(kShaderChannelColor, kChannelFormatColor, 4);
    if (fill & kBatchFillTexCoord0)
        put(kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    // These channels keep the source's format and dimension, which is why Walk compares both
    // before it merges meshes.
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
        if ((runMask & (1u << c)) && in[c].IsValid())
            put(ShaderChannel(c), in[c].format, in[c].dimension);
    if (((runMask & kShaderChannelTangentMask) && in[kShaderChannelTangent].IsValid()) || (fill & kBatchFillTangent))
        put(kShaderChannelTangent, kChannelFormatFloat, 4);
    return offset;
}

// Draws all entries in one call with the first one's world matrix, so their vertices must already
// share one space. The buffers must likewise serve every entry.
void DrawStaticBatchRange(DrawableMesh& mesh, const MeshBuffers& buffers, const BatchRendererEntry* entries,
                          int count, const ShaderChannelBindings& bindings)
{
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(entries[0].worldMatrix, kNoScaleTransform);
    // With a hull or domain shader active the sub-meshes are requested as patches.
    const bool patches = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange stackRanges[kStackRangeBytes / sizeof(DrawBuffersRange)];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    // The stack array holds 2000 / sizeof ranges, rounded down, and any count below the limit
    // fits. Were a range 20 bytes, 99 would stay on the stack and 100 would go to the heap.
    if (size_t(count) * sizeof(DrawBuffersRange) >= kStackRangeBytes)
    {
        heapRanges.resize_uninitialized(size_t(count));
        ranges = heapRanges.data();
    }
    const int last = mesh.GetSubMeshCount() - 1;
    int primitives = 0, vertices = 0;
    for (int i = 0; i < count; ++i)
    {
        // An index past the end draws the last sub-mesh and a negative one the first, as in
        // Resolve.
        ranges[i] = mesh.GetSubMeshForDrawing(std::clamp(entries[i].subMeshIndex, 0, last), patches);
        primitives += int(GetPrimitiveCount(ranges[i].indexCount, ranges[i].topology));
        vertices += int(ranges[i].vertexCount);
    }
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, int(buffers.streamCount), ranges, count,
                       buffers.vertexDeclaration, &bindings);
    device.AddBatchStats(primitives, vertices, count);
}

namespace
{
// Each round handles the item at i and moves i on by at least one. A static batch index takes
// precedence; then a dynamic run is tried, and what is left is drawn alone.
void Walk(BatchItem* items, int count, bool allowed, const ShaderChannelBindings& bindings, bool shared)
{
    // Runs apply no sheet themselves, so they draw with this one or with one that DrawAlone has
    // applied since.
    for (int i = 0; i < count; ++i)
        if (items[i].valid)
        {
            ApplyProperties(items[i].info.properties, shared);
            break;
        }
    const uint32_t required = bindings.sourceMask;
    const uint32_t runMask = GetDynamicBatchRunChannelMask(required);
    BatchScratch& scratch = Scratch();
    dynamic_array<BatchRendererEntry>& run = scratch.run;
    int i = 0;
    while (i < count)
    {
        BatchItem& item = items[i];
        if (!item.valid)
        {
            ++i;
            continue;
        }
        const GfxPrimitiveType topology = item.subMesh.topology;
        // Index 0 means that the mesh is in no static batch. Neither allowed nor kNeverBatch is
        // consulted for the others.
        if (item.info.staticBatchIndex != 0)
        {
            const uint32_t present = RequiredPresent(item, required);
            uint32_t total = item.subMesh.indexCount + StripExtra(topology, 3);
            int j = i + 1;
            for (; j < count; ++j)
            {
                const BatchItem& next = items[j];
                // An invalid entry ends a static run, whereas a dynamic run steps over it. The
                // first stream's buffer must match because the whole run is drawn with this item's
                // buffers.
                if (!next.valid || next.info.staticBatchIndex != item.info.staticBatchIndex ||
                    next.subMesh.topology != topology || next.buffers.streams[0].buffer != item.buffers.streams[0].buffer ||
                    RequiredPresent(next, required) != present)
                    break;
                const uint32_t add = next.subMesh.indexCount + StripExtra(topology, 3);
                // The limit is tested only when adding, so a single entry above it is still drawn,
                // as a run of one.
                if (total + add > kStaticBatchRunMaxIndices)
                    break;
                total += add;
            }
            run.clear();
            for (int k = i; k < j; ++k)
                run.push_back(*items[k].entry);
            DrawStaticBatchRange(*item.info.mesh, item.buffers, run.data(), int(run.size()), bindings);
            i = j;
            continue;
        }
        // Line strips are excluded because joining two would draw a line from one mesh to the
        // next.
        const bool batchable = allowed && !item.info.additionalStreams && topology != kPrimitiveLineStrip &&
                               !(item.entry->flags & BatchRendererEntry::kNeverBatch) &&
                               item.subMesh.indexCount + StripExtra(topology, 1) <= kDynamicBatchMeshMaxIndices &&
                               Eligible(item, runMask);
        if (batchable)
        {
            const BatchVertexSource& source = item.source;
            const uint32_t presentMask = PresentChannels(source) & runMask;
            uint32_t vertices = item.subMesh.vertexCount;
            uint32_t indices = item.subMesh.indexCount + StripExtra(topology, 3);
            int j = i + 1;
            for (; j < count; ++j)
            {
                const BatchItem& next = items[j];
                if (!next.valid)
                    continue;
                if (next.entry->flags & BatchRendererEntry::kNeverBatch)
                    break;
                if (next.info.staticBatchIndex != 0 || next.info.additionalStreams || next.subMesh.topology != topology ||
                    !Eligible(next, runMask) || (PresentChannels(next.source) & runMask) != presentMask)
                    break;
                const BatchVertexSource& other = next.source;
                bool sameFormats = true;
                // Position, normal and tangent are not compared: the batch writes them as floats
                // whatever the source holds. Offsets may differ too, since each mesh is read
                // through its own layout.
                for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
                    if ((runMask >> c) & 1)
                        sameFormats &= other.layout.channels[c].format == source.layout.channels[c].format &&
                                       other.layout.channels[c].dimension == source.layout.channels[c].dimension;
                if (!sameFormats)
                    break;
                const uint32_t addIndices = next.subMesh.indexCount + StripExtra(topology, 3);
                // Tested before the entry is added, so the totals never pass the limits through a
                // merge. The entry that does not fit starts the next round.
                if (vertices + next.subMesh.vertexCount > kDynamicBatchRunMaxVertices ||
                    indices + addIndices > kDynamicBatchRunMaxIndices)
                    break;
                vertices += next.subMesh.vertexCount;
                indices += addIndices;
            }
            // Skipped entries inside the run are dropped from it, as they were skipped before.
            BatchItem* members = items + i;
            int memberCount = j - i;
            for (int k = i; k < j; ++k)
            {
                if (items[k].valid)
                    continue;
                scratch.members.resize_uninitialized(0);
                for (int m = i; m < j; ++m)
                    if (items[m].valid)
                        scratch.members.push_back(items[m]);
                members = scratch.members.data();
                memberCount = int(scratch.members.size());
                break;
            }
            // A run of one gains nothing from being copied into a batch, so it falls through to
            // DrawAlone.
            if (memberCount >= 2)
            {
                DrawDynamicRun(members, memberCount, bindings, runMask);
                i = j;
                continue;
            }
        }
        DrawAlone(item, bindings, shared);
        ++i;
    }
}

/// `previous`, when not null, is the entry resolved just before: a run of one mesh asks it
/// for its buffers and sub-mesh once.
void Resolve(BatchItem& item, const ShaderChannelBindings& bindings, const BatchItem* previous)
{
    // Each early return leaves the item invalid, and Walk then passes over it.
    if (!item.info.mesh)
        return;
    const int subMeshCount = item.info.mesh->GetSubMeshCount();
    if (subMeshCount <= 0)
        return;
    item.subMeshIndex = std::clamp(item.entry->subMeshIndex, 0, subMeshCount - 1);
    // The sub-mesh index is compared after clamping, so two out-of-range indices that mean the
    // same sub-mesh also match. An invalid predecessor has nothing to offer, and the mesh is asked
    // again.
    if (previous && previous->valid && previous->info.mesh == item.info.mesh &&
        previous->info.additionalStreams == item.info.additionalStreams && previous->subMeshIndex == item.subMeshIndex)
    {
        item.buffers = previous->buffers;
        item.subMesh = previous->subMesh;
        item.source = previous->source;
        item.hasSource = previous->hasSource;
        item.valid = true;
        return;
    }
    if (!item.info.mesh->GetMeshBuffers(item.buffers, bindings.sourceMask, item.info.additionalStreams, false))
        return;
    item.hasSource = item.info.mesh->GetBatchVertexSource(item.source);
    if (!item.info.mesh->GetBatchSubMesh(item.subMeshIndex, item.subMesh))
    {
        // No CPU copy: it still draws alone through its buffers.
        const DrawBuffersRange range = item.info.mesh->GetSubMeshForDrawing(item.subMeshIndex, false);
        // Reset first, so that nothing a failed query may have written stays behind.
        item.subMesh = BatchSubMesh();
        item.subMesh.topology = range.topology;
        item.subMesh.indexCount = range.indexCount;
    }
    item.valid = true;
}
} // namespace

// The entries must stay in place until the call returns, as the items point to them. Without a
// resolver, or where it returns false, an entry stays invalid and is not drawn.
void DynamicBatchMeshRenderers(const BatchRendererEntry* entries, int count, bool allowed,
                               const ShaderChannelBindings& bindings, bool sharedProperties,
                               BatchRendererResolver resolve)
{
    dynamic_array<BatchItem>& items = Scratch().items;
    // Emptied before growing, so that every item starts from the default value and none keeps
    // buffers or flags of an earlier call.
    items.resize_uninitialized(0);
    items.resize_initialized(size_t(count > 0 ? count : 0), BatchItem());
    for (int i = 0; i < count; ++i)
    {
        items[i].entry = &entries[i];
        if (resolve && resolve(entries[i].renderer, items[i].info))
            Resolve(items[i], bindings, i > 0 ? &items[i - 1] : nullptr);
    }
    Walk(items.data(), count, allowed, bindings, sharedProperties);
}

// Node i of the list goes with meshes[i], not with the mesh at the node's queue index. The sheet
// comes from the node and replaces the one in meshes.
void DynamicBatchMeshRenderNodes(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                 const ShaderChannelBindings& bindings, const BatchMeshInfo* meshes)
{
    BatchScratch& scratch = Scratch();
    dynamic_array<BatchRendererEntry>& entries = scratch.nodeEntries;
    dynamic_array<BatchItem>& items = scratch.items;
    entries.resize_uninitialized(0);
    items.resize_uninitialized(0);
    // Sized in full before the loop: growing later could move the entries that the items point to.
    entries.resize_initialized(size_t(count > 0 ? count : 0), BatchRendererEntry());
    items.resize_initialized(size_t(count > 0 ? count : 0), BatchItem());
    for (int i = 0; i < count; ++i)
    {
        RenderNode& node = queue.GetNode(nodeIndices[i]);
        BatchRendererEntry& e = entries[i];
        e.worldMatrix = node.worldMatrix;
        e.renderer = node.renderer;
        // Only the first subset index is used; a node without materials has none and draws
        // sub-mesh 0.
        e.subMeshIndex = node.materialCount > 0 ? queue.GetCustomData<int32_t>(node.subsetIndicesOffset)[0] : 0;
        e.flags = BatchRendererEntryFlagsFor(node.transformType);
        // Batching is allowed for the call as a whole, and this flag takes single nodes out of
        // dynamic runs.
        if (!(node.flags & RenderNode::kCanBatch))
            e.flags |= BatchRendererEntry::kNeverBatch;
        items[i].entry = &e;
        items[i].info = meshes[i];
        items[i].info.properties = node.properties;
        Resolve(items[i], bindings, i > 0 ? &items[i - 1] : nullptr);
    }
    Walk(items.data(), count, true, bindings, true);
}

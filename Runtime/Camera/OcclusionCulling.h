#pragma once
// What culling asks of an occlusion-culling service. None is registered in this player
// (GetIOcclusionCulling answers null), so every branch that needs one is skipped; the
// contract is kept whole so that a service can be plugged in through SetIOcclusionCulling.
#include <cstdint>

class AABB;
struct CullingOutput;
struct IndexList;
struct SceneCullingParameters;
struct Vector4f;

class IOcclusionCulling
{
public:
    virtual ~IOcclusionCulling() = default;

    // ---- laying out the static partition of the renderer scene ----
    virtual int GetStaticRendererCount(const void* occlusionData) = 0;
    virtual int GetStaticRendererObjectIndex(const void* occlusionData, int staticIndex) = 0;
    /// A block the scene frees under the Culling label.
    virtual void* CreateStaticVisibilityBuffer(const void* occlusionData) = 0;

    // ---- culling; the defaults are those of a service that sees everything ----
    /// A query that writes its visible static indices into list (flags 1: the camera's query).
    virtual void* CreateQuery(const void* occlusionData, IndexList* list, int flags) { return nullptr; }
    virtual void ReleaseQuery(void* query) {}
    /// The visibility object renderer and group jobs test against.
    virtual void* GetVisibility(void* query, const SceneCullingParameters& parameters, CullingOutput& output)
    {
        return nullptr;
    }
    /// Part `part` of `partCount`; a non-zero status means the part failed.
    virtual int ComputePart(void* query, int part, int partCount, const SceneCullingParameters& parameters,
                            int occlusionOption)
    {
        return 0;
    }
    /// Merges the parts' results into the type-0 list of the output.
    virtual void MergeParts(void* const* queries, int partCount, CullingOutput& output) {}
    /// Keeps, in place and in order, the indices whose boxes are visible.
    virtual void QueryBoxes(const AABB* bounds, void* visibility, IndexList& list) {}
    /// Sets bit on visible spheres of [first, end) and clears it on the others.
    virtual void QuerySpheres(const Vector4f* spheres, int first, int end, void* visibility, uint8_t* states,
                              uint8_t bit)
    {
    }
};

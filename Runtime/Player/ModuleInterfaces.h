#pragma once
// One process-wide pointer per module interface: the module stores its implementation when
// it registers; everyone else reads it and skips the work while it is null.
#include <cstdint>

class IAudio
{
public:
    virtual ~IAudio() = default;
    virtual void SetPause(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual void StopAllSources() = 0;
    virtual void UpdateSources() = 0;
};

namespace TextRendering
{
class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
    virtual void Cleanup() = 0;
};
} // namespace TextRendering

class Mesh;
class Matrix4x4f;

/// The physics module as the mesh reaches it: collision meshes built from a mesh, and
/// their release. Handles are the module's own.
class IPhysics
{
public:
    virtual ~IPhysics() = default;
    /// kind 0: triangle mesh, 1: convex mesh; the module decides what the matrix means.
    virtual void* CreateMeshCollisionData(Mesh& mesh, int kind, const Matrix4x4f& matrix, int flags) = 0;
    /// A collision mesh from cooked bytes a mesh stored; kind as above; null when unusable.
    virtual void* CreateMeshFromCookedData(int kind, const void* data, uint32_t size) = 0;
    virtual void ReleaseTriangleMesh(void* handle) = 0;
    virtual void ReleaseConvexMesh(void* handle) = 0;
};

class IAnimation;
class IAnimationStateNetworkProvider;
class IEnlighten;
class IIMGUI;
class IPhysics2D;
class IRaycast;
class ITerrainManager;
class IOcclusionCulling;
class IVRDevice;

// The interfaces with a module in this engine: X(interface type, accessor name).
#define ORVEX_MODULE_INTERFACES(X)                                                                           \
    X(IAnimationStateNetworkProvider, AnimationStateNetworkProvider)                                         \
    X(IAnimation, IAnimation)                                                                                \
    X(IEnlighten, IEnlighten)                                                                                \
    X(IIMGUI, IIMGUI)                                                                                        \
    X(IPhysics2D, IPhysics2D)                                                                                \
    X(IPhysics, IPhysics)                                                                                    \
    X(TextRendering::ITextRendering, ITextRendering)                                                         \
    X(IRaycast, IRaycast)                                                                                    \
    X(IAudio, IAudio)

#define ORVEX_DECLARE_MODULE_INTERFACE(Type, Name)                                                           \
    Type* Get##Name();                                                                                       \
    void Set##Name(Type* implementation);
ORVEX_MODULE_INTERFACES(ORVEX_DECLARE_MODULE_INTERFACE)
#undef ORVEX_DECLARE_MODULE_INTERFACE

// No module of this engine provides these: always null.
inline ITerrainManager* GetITerrainManager()
{
    return nullptr;
}
inline IOcclusionCulling* GetIOcclusionCulling()
{
    return nullptr;
}
inline IVRDevice* GetIVRDevice()
{
    return nullptr;
}

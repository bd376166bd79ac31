#pragma once
// One process-wide pointer per module interface: the module stores its implementation when
// it registers; everyone else reads it and skips the work while it is null.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MonoBehaviour;
class AudioClip;
class AudioCustomFilter;
namespace FMOD
{
class DSP;
}

/// The audio module as everyone else reaches it; the slots are in this fixed order.
class IAudio
{
public:
    virtual ~IAudio() = default;
    virtual void SetListenerPause(bool paused) = 0;            ///< 0
    virtual void SetPause(bool paused) = 0;                    ///< 1: from SetPlayerPause
    virtual void FixedUpdate() = 0;                            ///< 2: each fixed step, before FixedUpdate
    virtual void Update() = 0;                                 ///< 3: each frame, after LateUpdate
    virtual void StopMedia() = 0;                              ///< 4: on quit
    virtual void UpdateMedia() = 0;                            ///< 5: each frame while the device is valid
    virtual void SceneIntegrated() = 0;                        ///< 6: once per integrated scene
    virtual void PauseMedia() = 0;                             ///< 7
    virtual void ResumeMedia() = 0;                            ///< 8
    /// 9: a run-time clip over a stream; null on failure.
    virtual AudioClip* CreateAudioClipFromStream(void* stream, bool isStream, bool compressed, int soundType) = 0;
    virtual bool IsFormatSupported(const char* extension) = 0; ///< 10
    virtual FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) = 0;          ///< 11
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) = 0;   ///< 12
    virtual void DestroyCustomFilter(AudioCustomFilter* filter) = 0;               ///< 13
    virtual FMOD::DSP* GetCustomFilterDSPIfAny(AudioCustomFilter* filter) = 0;     ///< 14
    virtual void SetBypass(FMOD::DSP* dsp, bool bypass) = 0;                       ///< 15
    virtual void ApplySettings(int mode) = 0;                                      ///< 16
};

struct Rectf;
struct Vector2f;
namespace TextRendering
{
class Font;
class TextMeshGenerator;
struct TextGenerationSettings;

/// The text module as the GUI and the engine reach it; the slots are in this fixed order.
class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
    /// The cached laid-out text; a null font means the built-in "Arial.ttf".
    virtual TextMeshGenerator* GetGenerator(const char16_t* text, int32_t length, Font* font,
                                            const TextGenerationSettings& settings) = 0;
    virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) = 0;
    virtual int32_t GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) = 0;
    /// Flushes the whole generator cache.
    virtual void Cleanup() = 0;
    /// Characters of the text that fit in width at that size and style; -1 when one has no glyph.
    virtual int32_t CountCharactersInWidth(Font& font, const char16_t* text, int32_t length, int32_t size,
                                           int32_t style, float width) = 0;
};
} // namespace TextRendering

class Mesh;
class Matrix4x4f;
class Rigidbody;
class Collider;
class CapsuleCollider;
class MeshCollider;
struct RigidbodyState;
struct CollisionRecord;
struct QuarnObject;
namespace pkit
{
struct HeightFieldDesc;
class HeightField;
} // namespace pkit

/// The physics module as other subsystems reach it without linking to it. The slots are in
/// this fixed order and there is no destructor slot: the module owns its one object. The
/// operations assume a loaded kit and the objects they are handed; kit handles are opaque.
class IPhysics
{
public:
    virtual void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) = 0;
    virtual void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) = 0;
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& body) = 0;
    virtual Vector3f GetGravity() = 0;
    virtual void SetCapsuleHeight(CapsuleCollider& collider, float height) = 0;
    virtual QuarnObject* ConvertCollisionToManaged(CollisionRecord& collision) = 0;
    virtual int GetColliderMaterial(Collider& collider) = 0;
    virtual int GetMeshColliderMesh(MeshCollider& collider) = 0;
    /// kind 0: triangle mesh, 1: convex mesh; the module decides what the matrix means.
    virtual void* CreateMeshCollisionData(Mesh& mesh, int kind, const Matrix4x4f& matrix, int flags) = 0;
    virtual void CookMesh(Mesh& mesh, bool convex, int targetPlatform, std::vector<uint8_t>& output) = 0;
    virtual void ReleaseObject(void* kitObject) = 0;
    virtual pkit::HeightField* CreateHeightField(const pkit::HeightFieldDesc& desc) = 0;
    virtual void ReleaseTriangleMesh(void* handle) = 0;
    virtual void ReleaseConvexMesh(void* handle) = 0;
    /// A collision mesh from cooked bytes a mesh stored; null when unusable.
    virtual void* CreateMeshFromCookedData(bool convex, const void* data, int size) = 0;
    virtual void FreeBuffer(void* buffer) = 0;
    /// Hands skinned vertices to a cloth; with finish the cloth's update completes at once.
    virtual void UpdateClothMesh(void* cloth, const void* vertices, const void* normals, const void* tangents,
                                 int stride, bool finish) = 0;

protected:
    ~IPhysics() = default;
};

namespace Orvex
{
class GameObject;
}
struct Ray;
struct RaycastHit;

/// A segment of a screen-ray batch: the first field is the caller's and unused here.
struct ScreenRay
{
    int32_t unused = 0;
    Vector3f start, end;
};

/// The nearest non-trigger hit of one ray of a batch.
struct ScreenRayHit
{
    int32_t rayIndex = 0;
    Vector3f point, normal;
    int32_t colliderInstanceID = 0;
    int32_t ownerInstanceID = 0; ///< the attached body's, else the collider's
};

/// The scene queries as other subsystems reach them; the trigger option is 0 (the physics
/// settings decide), 1 (ignore triggers) or 2 (hit them).
class IRaycast
{
public:
    virtual ~IRaycast() = default;
    /// One entry per ray with a hit, in ray order, into results (room for one per ray).
    virtual int RaycastScreenRays(const std::vector<ScreenRay>& rays, ScreenRayHit* results, int layerMask,
                                  bool includeDynamic, int candidateCapacity, int triggerOption,
                                  bool acceptTouching) = 0;
    virtual bool Raycast(const Ray& ray, int layerMask, int triggerOption, RaycastHit& out, float maxDistance) = 0;
    /// Appends every hit to out, which is not cleared first.
    virtual void RaycastAll(const Ray& ray, int layerMask, int triggerOption, std::vector<RaycastHit>& out,
                            float maxDistance) = 0;
    /// The hit's body's GameObject, else its collider's; null without a collider.
    virtual Orvex::GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};

class Object;
class IAnimationBinding;

class SharedMeshData;

/// What the animation module's skin-matrix job reads and writes. Allocated under TempJobAlloc by
/// the skinned renderer; the job function releases it (ReleaseAnimatorSkinMatrixJob).
struct AnimatorSkinMatrixJob
{
    Object* animator = nullptr;
    const uint16_t* skeletonIndices = nullptr; ///< one per bone, the renderer's; kept until the job is done
    uint16_t rootSkeletonIndex = 0;
    int32_t boneCount = 0;
    /// Null asks for plain bone poses, else skin matrices with the mesh's bind poses (one reference).
    SharedMeshData* sharedMeshData = nullptr;
    bool rawPose = false; ///< the skeleton nodes' poses as the module holds them, not relative to the root
    Matrix4x4f* out = nullptr;
};

/// The animation module as other subsystems reach it.
class IAnimation
{
public:
    /// Stores the binding under its custom type (0 to 25) for the class and its derived classes.
    virtual void RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding) = 0;
    /// Forgets the binding of the pair; called before the binding is freed.
    virtual void UnregisterBinding(int classID, int customBindingIndex) = 0;
    /// The animator's evaluation handle, writable: who schedules after it may put its own there.
    virtual JobGroupHandle* GetAnimatorJobHandle(Object& /*animator*/) { return nullptr; }
    /// For each name hash the index of the avatar skeleton's node; false without a skeleton or at
    /// the first hash without a node, after logging kSkeletonMismatchMessage. True for count 0.
    virtual bool GetSkeletonIndices(Object& /*animator*/, const uint32_t* /*hashes*/, int count,
                                    uint16_t* /*indices*/)
    {
        return count == 0;
    }
    /// The job function that fills an AnimatorSkinMatrixJob from the evaluated pose; null while the
    /// module has none registered.
    virtual JobFunc GetSkinMatrixFromAnimatorPose() { return nullptr; }

protected:
    ~IAnimation() = default;
};

/// Logged by GetSkeletonIndices with the avatar's name (or "NULL").
constexpr const char* kSkeletonMismatchMessage =
    "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
    "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";
/// Logged by the skin-matrix job when the animator has no evaluated pose (identity matrices are written).
constexpr const char* kNoAnimatedPoseMessage = "no animated pose. thread failure.";

class Renderer;
struct Vector4f;

/// The realtime-GI module; null while the engine has none.
class IEnlighten
{
public:
    /// Sets the emission colour of the renderer's realtime-GI system, found by its instance
    /// ID; false when the renderer has none.
    virtual bool UpdateRendererEmission(Renderer& renderer, const Vector4f& color) = 0;
    /// After a scene's objects were integrated: reloads the realtime-GI state for it.
    virtual void OnSceneLoaded(int sceneHandle) = 0;
    /// Reloads the realtime-GI state of the current scene data (an empty path after an
    /// unloaded scene's systems left the mapping).
    virtual void UpdateScene(const char* scenePath) = 0;

protected:
    ~IEnlighten() = default;
};

/// One state of a legacy Animation component as the legacy network layer exchanges it.
struct AnimationStateNetworkRecord
{
    uint8_t enabled;
    uint8_t unused[3];
    float weight;
    float time; ///< the state's whole time
};
static_assert(sizeof(AnimationStateNetworkRecord) == 12, "the record the peers exchange");

/// The legacy network layer's view of an Animation component's states, in list order.
class IAnimationStateNetworkProvider
{
public:
    /// Builds the states first.
    virtual int GetStateCount(Object& animation) = 0;
    virtual void WriteStates(Object& animation, AnimationStateNetworkRecord* records, int count) = 0;
    /// Records come from a peer: never more than the local count are read.
    virtual void ReadStates(Object& animation, const AnimationStateNetworkRecord* records, int count) = 0;

protected:
    ~IAnimationStateNetworkProvider() = default;
};
/// One behaviour's keyboard-focus chain as its OnGUI left it; reset before each call.
struct ControlIDList
{
    int32_t firstKeyboardControl = -1;
    int32_t lastKeyboardControl = -1;
    int32_t previousKeyboardControl = -1;
    int32_t nextKeyboardControl = -1;
    bool hasKeyboardFocus = false;
};
template <class T> class ListNode;

/// The immediate-mode GUI module as the script components reach it; the slots are in this
/// fixed order.
class IIMGUI
{
public:
    /// 0: runs one behaviour's OnGUI for the display's current event; true when it used it.
    virtual bool DoOnGUI(int display, ControlIDList& ids, int layoutFlag, int skinMode, ScriptingMethodPtr method,
                         int instanceID) = 0;
    /// 1: links the behaviour's node at the end of the GUI's list (moving it when there).
    virtual void RegisterEntry(ListNode<MonoBehaviour>& node) = 0;
    virtual ScriptingClassPtr GetGUIStyleClass() = 0; ///< 2
    virtual void Unused3(void* argument) = 0;       ///< 3: does nothing
    virtual void Unused4(void* argument) = 0;       ///< 4: does nothing
    virtual void* Unused5() = 0;                    ///< 5: null
    /// 6: the displays an OnGUI of the class runs for, as bits; 1 when nothing says otherwise.
    virtual int GetDisplayMask(ScriptingClassPtr klass) = 0;

protected:
    ~IIMGUI() = default;
};

/// The 2D physics module's queries as other subsystems reach them.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    /// The GameObject of the first collider hit along the ray within distance on the layer
    /// mask; null when nothing is hit.
    virtual Orvex::GameObject* RaycastFirstGameObject(const Ray& ray, float distance, int layerMask) = 0;
};
class ITerrainManager;
class IOcclusionCulling;
class IVRDevice;

// The interfaces with a module in this engine: X(interface type, accessor name).
#define ORVEX_MODULE_INTERFACES(X)                                                                           \
    X(IAnimationStateNetworkProvider, AnimationStateNetworkProvider)                                         \
    X(IEnlighten, IEnlighten)                                                                                \
    X(IIMGUI, IIMGUI)                                                                                        \
    X(IPhysics2D, IPhysics2D)                                                                                \
    X(IPhysics, IPhysics)                                                                                    \
    X(TextRendering::ITextRendering, ITextRendering)                                                         \
    X(IRaycast, IRaycast)                                                                                    \
    X(IAudio, IAudio)                                                                                        \
    X(IOcclusionCulling, IOcclusionCulling)

#define ORVEX_DECLARE_MODULE_INTERFACE(Type, Name)                                                           \
    Type* Get##Name();                                                                                       \
    void Set##Name(Type* implementation);
ORVEX_MODULE_INTERFACES(ORVEX_DECLARE_MODULE_INTERFACE)
#undef ORVEX_DECLARE_MODULE_INTERFACE

// Inline, so that the scripting bridge, below the player, registers its binding without linking it.
inline IAnimation*& IAnimationSlot()
{
    static IAnimation* s_Animation = nullptr;
    return s_Animation;
}
inline IAnimation* GetIAnimation()
{
    return IAnimationSlot();
}
inline void SetIAnimation(IAnimation* implementation)
{
    IAnimationSlot() = implementation;
}

// No module of this engine provides these: always null. The occlusion-culling service above is
// settable but no module of this engine sets it either.
inline ITerrainManager* GetITerrainManager()
{
    return nullptr;
}
inline IVRDevice* GetIVRDevice()
{
    return nullptr;
}

#pragma once
// Motion, the base of everything the animator plays, and AnimationClip, the keyed-curve
// animation asset with its events and its Kinevo muscle constant.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/CompressedAnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Player/AnimationBindingInterface.h"

struct MessageIdentifier;
struct AnimatorStateInfo;
struct AnimatorClipInfo;
class AnimationState;
class SafeBinaryReader;

class Motion : public NamedObject
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(Motion, NamedObject)

    Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    ~Motion() override = default;

    void CleanupBeforeDestroy() override;

    virtual float GetMuscleClipDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetAdjustedSpeed() const = 0;
    virtual bool HasHumanoidCurves() const = 0;
    virtual bool GetLoopTime() const = 0;
    virtual bool IsLegacy() const = 0;
    /// Links the list with the motion's users both ways.
    virtual void AddUser(UserList& user) { m_Users.AddUser(user); }

    /// The message to every linked user's owner, last first.
    void NotifyUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }
    UserList& GetUsers() { return m_Users; }

private:
    UserList m_Users;
};

struct Vector3Curve
{
    Vector3AnimationCurve curve;
    EngineString path;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        transfer.Align();
    }
};

struct FloatCurve
{
    AnimationCurve curve;
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    PPtr<MonoScript> script;

    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script", kMetaFlagInternal);
    }
};

struct PPtrKeyframe
{
    float time = 0;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    PPtr<MonoScript> script;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script", kMetaFlagInternal);
    }
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

struct AnimationEvent
{
    float time = 0;
    EngineString functionName;
    EngineString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Who fires it; set only while the event is being delivered.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* stateInfoSender = nullptr;
    const AnimatorClipInfo* clipInfoSender = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Align();
        transfer.Transfer(data, "data");
        transfer.Align();
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

/// The events a playback interval passes, in firing order: from < time <= to forward, the
/// tail then the head when the clip wrapped; mirrored when reversed.
template <class Fire>
void ForEachAnimationEventToFire(const std::vector<AnimationEvent>& events, bool reverse, float from, float to,
                                 Fire fire)
{
    const int n = int(events.size());
    if (from == to)
        return;
    if (!reverse && from < to)
    {
        for (int i = 0; i < n; ++i)
        {
            const float t = events[i].time;
            if (t > from && t <= to)
                fire(events[i]);
            if (t > to)
                break;
        }
    }
    else if (!reverse)
    {
        for (int i = 0; i < n; ++i)
            if (events[i].time > from)
                fire(events[i]);
        for (int i = 0; i < n; ++i)
            if (events[i].time < to)
                fire(events[i]);
    }
    else if (to < from)
    {
        for (int i = n - 1; i >= 0; --i)
        {
            const float t = events[i].time;
            if (t >= to && t < from)
                fire(events[i]);
            if (t <= to)
                break;
        }
    }
    else
    {
        for (int i = n - 1; i >= 0; --i)
            if (events[i].time < from)
                fire(events[i]);
        for (int i = n - 1; i >= 0; --i)
            if (events[i].time > to)
                fire(events[i]);
    }
}

/// A node of a clip's list of the states that play it.
struct AnimationClipStateNode
{
    AnimationClipStateNode* previous = nullptr;
    AnimationClipStateNode* next = nullptr;
    void* state = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    /// Takes the node off its list.
    void Unlink();
};

class AnimationClip : public Motion
{
    ORVEX_DECLARE_OBJECT_CLASS(AnimationClip, Motion)

public:
    static constexpr std::pair<float, float> kNoRange{__builtin_huge_valf(), -__builtin_huge_valf()};
    template <class T>
    using CurveVector = std::vector<T, stl_allocator<T, kMemAnimation>>;
    typedef CurveVector<QuaternionCurve> QuaternionCurves;
    typedef CurveVector<Vector3Curve> Vector3Curves;
    typedef CurveVector<FloatCurve> FloatCurves;
    typedef CurveVector<PPtrCurve> PPtrCurves;
    typedef std::vector<AnimationEvent> Events;
    typedef std::vector<CompressedAnimationCurve> CompressedCurves;
    /// The process-wide hook told when a clip loads (with the clip) or goes (with null).
    typedef void (*ClipUsersCallback)(AnimationClip* clip, AnimationClipStateNode& stateUsers);

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override {}
    void SetName(const char* name) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    static void InitializeClass();
    static void CleanupClass() {}

    float GetMuscleClipDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetAdjustedSpeed() const override;
    bool HasHumanoidCurves() const override;
    bool GetLoopTime() const override;
    bool IsLegacy() const override { return m_Legacy; }
    virtual dynamic_array<PPtr<AnimationClip>> GetAnimationClips() const;

    /// (start, stop) over every key and event; (0, 1) for a clip without any.
    std::pair<float, float> GetRange();
    kinevo::ClipMuscleConstant* GetMuscleClipConstant() const
    {
        return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
    }
    /// The muscle constant when it has a clip to sample, else null. Inline: state playback
    /// reads each playing clip's length every frame.
    const kinevo::ClipMuscleConstant* GetValidMuscleClipConstant() const
    {
        const kinevo::ClipMuscleConstant* constant = GetMuscleClipConstant();
        return constant && !constant->m_Clip.IsNull() ? constant : nullptr;
    }
    void ClearMuscleClip();
    void CompressRotationCurves(CompressedCurves& out) const;
    void DecompressRotationCurves(const CompressedCurves& in);

    static void SetClipUsersCallback(ClipUsersCallback callback);
    /// Puts a state's node at the end of the list of the states playing this clip.
    void AddStateUser(AnimationClipStateNode& node);
    AnimationClipStateNode& GetStateUsers() { return m_StateUsers; }

    kinevo::memory::ChainedAllocator& GetBlobAllocator() { return m_ClipAllocator; }

private:
    kinevo::memory::ChainedAllocator m_ClipAllocator{4096};
    AnimationClipStateNode m_StateUsers;

public:
    // Public to the animation code: curve binding and the legacy component read the curves,
    // the sample tool fills them.
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy = false;
    kinevo::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_CachedRange{kNoRange};
    AABB m_Bounds;

private:
    static constexpr size_t kNoStoredBindingCount = ~size_t(0);

    template <class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    /// Former layouts through the stored tree: root-motion curve names and the animation type.
    void ConvertFormerLayout(SafeBinaryReader& transfer);
    /// Bindings made from the muscle clip's value array, after the stored ones; none when the
    /// stored ones already cover every value.
    void AppendValueArrayBindings();

    // The bindings the stored tree held at the last type-tree read; those after it were
    // appended by that read.
    size_t m_StoredBindingCount = kNoStoredBindingCount;
};

void RegisterClass_Motion();
void RegisterClass_AnimationClip();
void InitializeClass_AnimationClip();
void CleanupClass_AnimationClip();

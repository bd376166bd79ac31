/*
 * Keeps a clip's curves beside its baked muscle clip and carries both through serialization.
 * Transfer chooses by transfer type whether rotation curves travel plain or compressed, reads the
 * muscle clip into memory owned by the clip's allocator, and converts older layouts on the way.
 * States using a clip sit in an intrusive ring around the sentinel m_StateUsers. Loading and
 * destruction are reported to that ring through one callback shared by all clips, and to the
 * motion's users through NotifyUsers. The time range is computed on demand and cached until the
 * next AwakeAfterLoad.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "Runtime/Animation/Binding/ClipSetBindings.h"
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Mesh/MeshSerializeTraits.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/FieldRenameTable.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Motion, NamedObject)
ORVEX_IMPLEMENT_OBJECT_CLASS(AnimationClip, Motion)

namespace
{
constexpr ClassIDType kAnimatorClassID = ClassIDType(95);
constexpr uint16_t kTransformClassID = 4;
// Human curves up to this index, those of root and motion, do not by themselves make a clip
// humanoid.
constexpr int kLastRootOrMotionCurve = 13;
// Shared by all clips. While it is null, state users are not told of loading or destruction.
AnimationClip::ClipUsersCallback s_ClipUsersCallback = nullptr;

// Looks at the first and last key alone, so keys must be sorted by time. A curve without keys
// leaves the range as it was.
template <class Curves>
void WidenByKeyRange(const Curves& curves, float& start, float& stop)
{
    for (const auto& c : curves)
    {
        const auto& keys = c.curve.GetKeys();
        if (keys.empty())
            continue;
        start = std::min(start, keys.front().time);
        stop = std::max(stop, keys.back().time);
    }
}
} // namespace

void Motion::CleanupBeforeDestroy()
{
    m_Users.Clear();
    Super::CleanupBeforeDestroy();
}

// A node outside any ring has a null previous, so unlinking it, or unlinking twice, does nothing.
// Inside a ring both neighbours exist, because the sentinel closes the circle.
void AnimationClipStateNode::Unlink()
{
    if (previous)
    {
        previous->next = next;
        next->previous = previous;
    }
    previous = next = nullptr;
}

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode) : Motion(label, mode)
{
    // An empty ring is the sentinel pointing at itself, which spares insertion and removal all
    // null tests.
    m_StateUsers.previous = m_StateUsers.next = &m_StateUsers;
}

AnimationClip::~AnimationClip()
{
    ClearMuscleClip();
    // Whatever is left on the state list was unlinked by the clean-up; forget it.
    m_StateUsers.previous = m_StateUsers.next = &m_StateUsers;
}

void AnimationClip::InitializeClass()
{
    // Transfer uses the name m_Compressed, so data that still says m_UseCompression finds its
    // field through this entry.
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void InitializeClass_AnimationClip()
{
    AnimationClip::InitializeClass();
}

void CleanupClass_AnimationClip()
{
    AnimationClip::CleanupClass();
}

void AnimationClip::SetClipUsersCallback(ClipUsersCallback callback)
{
    s_ClipUsersCallback = callback;
}

// Appends the node at the tail, just before the sentinel. It is unlinked first, so a node in
// another clip's ring moves over and one already here goes to the end. The ring stores the node's
// address without owning it, so the node must be unlinked before it dies.
void AnimationClip::AddStateUser(AnimationClipStateNode& node)
{
    node.Unlink();
    node.previous = m_StateUsers.previous;
    node.next = &m_StateUsers;
    m_StateUsers.previous->next = &node;
    m_StateUsers.previous = &node;
}

void AnimationClip::CleanupBeforeDestroy()
{
    // A null clip says that this one is going away. The callback runs while the nodes are still
    // linked, so it can walk the ring.
    if (s_ClipUsersCallback)
        s_ClipUsersCallback(nullptr, m_StateUsers);
    // Each pass removes the first node until the sentinel points at itself again. Without this,
    // nodes would keep pointers into the destroyed clip.
    while (m_StateUsers.next != &m_StateUsers)
        m_StateUsers.next->Unlink();
    // Has to precede the base clean-up, which clears m_Users.
    NotifyUsers(kDidDeleteMotion);
    Super::CleanupBeforeDestroy();
}

void AnimationClip::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    NotifyUsers(kDidModifyMotion);
    // The loaded curves can span other times. Dropping the cached range before the callback lets a
    // GetRange made from there compute the new one.
    m_CachedRange = kNoRange;
    if (s_ClipUsersCallback)
        s_ClipUsersCallback(this, m_StateUsers);
}

void AnimationClip::SetName(const char* name)
{
    // A copy, because the base call can change the text GetName points to. Users are notified when
    // the text really differs, not on every call.
    const EngineString old = GetName();
    Super::SetName(name);
    if (std::strcmp(old.c_str(), GetName()) != 0)
        NotifyUsers(kDidModifyMotion);
}

// Without a muscle clip this and the other getters that read from it return zero or false.
float AnimationClip::GetMuscleClipDuration() const
{
    return m_MuscleClip ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return m_MuscleClip ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    if (!m_MuscleClip)
        return Vector3f(0, 0, 0);
    const kinevo::float4& v = m_MuscleClip->m_AverageSpeed;
    return Vector3f(v.x, v.y, v.z);
}

// Raises the average speed by the square of half the angular speed: speed 2 with angular speed 1
// gives 2 * (1 + 0.25) = 2.5.
float AnimationClip::GetAdjustedSpeed() const
{
    const float length = Magnitude(GetAverageSpeed());
    const double halfTurn = double(GetAverageAngularSpeed() * 0.5f);
    return float(double(length) * (1.0 + halfTurn * halfTurn));
}

// Looks in two places. Float curves on the animator count if their name hashes to a human curve
// beyond the root and motion ones, whereas in a baked clip one binding on the animator is enough.
bool AnimationClip::HasHumanoidCurves() const
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kAnimatorClassID)
            continue;
        const uint32_t hash =
            CRC32End(UpdateCRC32(CRC32Begin(), curve.attribute.c_str(), std::strlen(curve.attribute.c_str())));
        if (kinevo::FindHumanCurveIndex(hash) > kLastRootOrMotionCurve)
            return true;
    }
    if (m_MuscleClip)
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.classID == kAnimatorClassID)
                return true;
    return false;
}

bool AnimationClip::GetLoopTime() const
{
    return m_MuscleClip ? m_MuscleClip->m_LoopTime : false;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::GetAnimationClips() const
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

// Spans all curves and events, using kNoRange both as the starting value and as the mark for "not
// computed". For min and max to work, its start must lie above and its stop below every real time.
std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange.first != kNoRange.first)
        return m_CachedRange;
    float start = kNoRange.first;
    float stop = kNoRange.second;
    WidenByKeyRange(m_RotationCurves, start, stop);
    WidenByKeyRange(m_EulerCurves, start, stop);
    WidenByKeyRange(m_PositionCurves, start, stop);
    WidenByKeyRange(m_ScaleCurves, start, stop);
    WidenByKeyRange(m_FloatCurves, start, stop);
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        start = std::min(start, curve.curve[0].time);
        // The last reference gets one more sample to be shown: a last key at 1 with 60 samples per
        // second ends at 1 + 1/60. Otherwise a clip with a single key would have no length.
        stop = std::max(stop, curve.curve[curve.curve.size() - 1].time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        // Relies on the events being sorted by time.
        start = std::min(start, m_Events.front().time);
        stop = std::max(stop, m_Events.back().time);
    }
    // A clip with no keys and no events gets the range 0 to 1. Storing kNoRange instead would look
    // like a missing cache entry and make every call compute again.
    if (start == kNoRange.first && stop == kNoRange.second)
        start = 0.0f, stop = 1.0f;
    m_CachedRange = {start, stop};
    return m_CachedRange;
}

// The muscle clip lives in the allocator's memory, so the pointer must not outlive the reset.
void AnimationClip::ClearMuscleClip()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings = dynamic_array<GenericBinding>(kMemDynamicArray);
    m_ClipBindingConstant.pptrCurveMapping = dynamic_array<PPtr<Object>>(kMemDynamicArray);
    m_StoredBindingCount = kNoStoredBindingCount;
}

void AnimationClip::CompressRotationCurves(CompressedCurves& out) const
{
    out.resize(m_RotationCurves.size());
    bool logged = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& curve = m_RotationCurves[i];
        out[i].FromQuaternionCurve(curve);
        // The small tolerance keeps rounding noise around zero from being reported. One message is
        // logged per call, however many curves are affected.
        if (!logged && curve.curve.GetKeyCount() > 0 && curve.curve.GetKey(0).time < -0.00001f)
        {
            const EngineString message = FormatString(
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as "
                "negative time keys are not supported in compressed animation clips!",
                GetName());
            ORVEX_LOG_MODE(message.c_str(), kLog, GetInstanceID());
            logged = true;
        }
    }
}

// Replaces the whole list: the resize drops surplus curves, and every remaining one is filled from
// its compressed counterpart.
void AnimationClip::DecompressRotationCurves(const CompressedCurves& in)
{
    m_RotationCurves.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i].ToQuaternionCurve(m_RotationCurves[i]);
}

// Handles the baked clip as one blob. The type tree is described from a default-built temporary,
// so it does not depend on loaded data, and PPtrRemapper passes over the blob. Other transfers
// work in place on m_MuscleClip and create a default one first if there is none, so writing a clip
// without a muscle clip stores a default.
template <class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    transfer.SetBlobAllocator(&m_ClipAllocator);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        kinevo::ClipMuscleConstant declared;
        kinevo::InitializeDefaultClipMuscleConstant(declared);
        transfer.Transfer(declared, "m_MuscleClip");
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else
    {
        if (!m_MuscleClip)
        {
            // The size was read from the data, so it serves as a hint with an upper bound: a
            // stored 5000 with 800 bytes left in the object reserves 800.
            size_t reserve = m_MuscleClipSize;
            if constexpr (kinevo::kIsStreamedReader<TransferFunction>)
            {
                // The blob cannot be larger than what is left of the object.
                const CachedReader& cache = transfer.GetCachedReader();
                // Compared before subtracting, since the unsigned difference would wrap to a huge
                // value if the position were past the end.
                const size_t left = cache.GetMaximumPosition() > cache.GetPosition()
                                        ? cache.GetMaximumPosition() - cache.GetPosition()
                                        : 0;
                reserve = std::min(reserve, left);
            }
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
                reserve = std::min(reserve, transfer.GetObjectSize());
            m_ClipAllocator.Reserve(reserve);
            m_MuscleClip = kinevo::CreateDefaultClipMuscleConstant(m_ClipAllocator);
        }
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
    }
}

// For streamed formats the order of these calls is the data layout, so moving, adding or removing
// one changes what stored clips mean. m_Compressed has to come before the rotations, as it decides
// how they are read.
template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", 0x10);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 0x10);
    transfer.Align();

    // Writer and reader apply the same test, so with equal flags they agree on whether the
    // compressed field is in the stream.
    const bool omitCompressed = m_Compressed && (transfer.GetFlags() & kTransferFlagOmitCompressedCurves) != 0;
    // Both rotation fields are written, the unused one empty, except where the compressed one is
    // omitted. A transfer type that matches none of the branches, such as PPtrRemapper, skips the
    // rotations.
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWriter>)
    {
        CompressedCurves compressed;
        if (m_Compressed)
        {
            QuaternionCurves empty;
            transfer.Transfer(empty, "m_RotationCurves", kMetaFlagInternal);
            CompressRotationCurves(compressed);
        }
        else
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaFlagInternal);
        if (!omitCompressed)
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaFlagInternal);
    }
    else if constexpr (kinevo::kIsStreamedReader<TransferFunction> || std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (m_Compressed)
        {
            // Read although unused, because a streamed reader must move past the field to reach
            // the next one.
            QuaternionCurves dropped;
            transfer.Transfer(dropped, "m_RotationCurves", kMetaFlagInternal);
            if (!omitCompressed)
            {
                CompressedCurves compressed;
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaFlagInternal);
                bool present = true;
                if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
                    present = transfer.DidReadLastProperty(); // older data without it keeps its curves
                if (present)
                    DecompressRotationCurves(compressed);
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaFlagInternal);
            CompressedCurves dropped;
            transfer.Transfer(dropped, "m_CompressedRotationCurves", kMetaFlagInternal);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        // Every clip declares the same tree: elements come from default temporaries.
        QuaternionCurves rotations;
        transfer.Transfer(rotations, "m_RotationCurves", kMetaFlagInternal);
        if (!omitCompressed)
        {
            CompressedCurves compressed;
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaFlagInternal);
        }
    }
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kMetaFlagInternal);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaFlagInternal);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaFlagInternal);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaFlagInternal);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaFlagInternal);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    // Placed after the float curves, which it may rename, and after m_Legacy, which it may
    // override.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        ConvertFormerLayout(transfer);
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    TransferMuscleClip(transfer);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // What an earlier read appended goes first, so that every read gives the same list.
        if (m_StoredBindingCount != kNoStoredBindingCount &&
            m_StoredBindingCount < m_ClipBindingConstant.genericBindings.size())
            m_ClipBindingConstant.genericBindings.resize_uninitialized(m_StoredBindingCount);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        // Counted before anything is appended. With 5 stored and 3 appended bindings, the next
        // such read first cuts the list from 8 back to 5.
        m_StoredBindingCount = m_ClipBindingConstant.genericBindings.size();
        AppendValueArrayBindings();
    }
    else
    {
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        // This path appends nothing, so there is nothing for a later read to cut off.
        if constexpr (kinevo::kIsStreamedReader<TransferFunction>)
            m_StoredBindingCount = kNoStoredBindingCount;
    }
    transfer.Transfer(m_Events, "m_Events", kMetaFlagInternal);
}

// Brings data of versions up to 5 to the current meaning. Both steps can apply to the same clip,
// since version 4 and below also pass the second test.
void AnimationClip::ConvertFormerLayout(SafeBinaryReader& transfer)
{
    static const char* const kMotionNames[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x",
                                               "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    static const char* const kRootNames[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x",
                                             "RootQ.y", "RootQ.z", "RootQ.w"};
    // Clips without humanoid curves have their motion curves renamed to root curves. The two
    // tables are parallel, so index 0 turns MotionT.x into RootT.x. Curves on other classes keep
    // their names.
    if (transfer.IsVersionAtMost(4) && !HasHumanoidCurves())
    {
        for (FloatCurve& curve : m_FloatCurves)
        {
            if (curve.classID != kAnimatorClassID)
                continue;
            for (size_t i = 0; i < std::size(kMotionNames); ++i)
                if (std::strcmp(curve.attribute.c_str(), kMotionNames[i]) == 0)
                {
                    curve.attribute = kRootNames[i];
                    break;
                }
        }
    }
    if (transfer.IsVersionAtMost(5))
    {
        // The clip is legacy exactly when this value is 1, which is also what it starts from. The
        // result replaces the m_Legacy read earlier in Transfer.
        int32_t animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }
}

// Derives bindings from the muscle clip's value array, where a transform property takes several
// entries in a row but needs one binding. Three position values, four rotation values and one
// float make i step 0, 3, 7, 8 and add three bindings. If any link to the array is null, nothing
// is added.
void AnimationClip::AppendValueArrayBindings()
{
    const kinevo::Clip* clip = m_MuscleClip ? m_MuscleClip->m_Clip.Get() : nullptr;
    const kinevo::ValueArrayConstant* values = clip ? clip->m_Binding.Get() : nullptr;
    const kinevo::ValueConstant* entries = values ? values->m_ValueArray.Get() : nullptr;
    if (!entries)
        return;
    // Data that stores its bindings as well as the values (a baked clip read through its
    // stored tree) describes the same curves twice: nothing to add when the stored bindings
    // already cover every value.
    uint64_t covered = 0;
    // One transform binding covers several values, any other covers one. Bindings of object
    // references are not counted.
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
        if (!binding.isPPtrCurve)
            covered += binding.classID == kTransformClassID ? GetTransformBindingCurveCount(binding.attribute) : 1;
    if (covered >= values->m_ValueArrayCount)
        return;
    struct TransformTypes
    {
        uint32_t position = 0, rotation = 0, scale = 0;
        // The first component of each property is enough to recognise it, since the loop below
        // steps over the others.
        TransformTypes()
        {
            const kinevo::BuiltinName* names = kinevo::GetBuiltinNames();
            for (int i = 0; i < kinevo::kBuiltinNameCount; ++i)
            {
                if (std::strcmp(names[i].name, "PositionX") == 0)
                    position = kinevo::GetBindingTypeNameHash(i);
                else if (std::strcmp(names[i].name, "QuaternionX") == 0)
                    rotation = kinevo::GetBindingTypeNameHash(i);
                else if (std::strcmp(names[i].name, "ScaleX") == 0)
                    scale = kinevo::GetBindingTypeNameHash(i);
            }
        }
    };
    // A function-local static, so the search through the names runs once, on first use.
    static const TransformTypes s_Types;
    dynamic_array<GenericBinding>& bindings = m_ClipBindingConstant.genericBindings;
    for (uint32_t i = 0; i < values->m_ValueArrayCount;)
    {
        const kinevo::ValueConstant& entry = entries[i];
        GenericBinding binding;
        uint32_t advance = 1;
        if (entry.m_TypeID == s_Types.position || entry.m_TypeID == s_Types.rotation || entry.m_TypeID == s_Types.scale)
        {
            binding.path = entry.m_ID;
            binding.classID = kTransformClassID;
            if (entry.m_TypeID == s_Types.position)
                binding.attribute = 1, advance = 3;
            else if (entry.m_TypeID == s_Types.rotation)
                binding.attribute = 2, advance = 4;
            else
                binding.attribute = 3, advance = 3;
        }
        else
        {
            // Anything that is no transform property is taken as a single animator value,
            // identified by its attribute alone.
            binding.attribute = entry.m_ID;
            binding.classID = uint16_t(kAnimatorClassID);
        }
        bindings.push_back(binding);
        i += advance;
    }
}

// Transfer is a template defined here, so it has to be instantiated here for code elsewhere to
// link against it.
ORVEX_INSTANTIATE_TRANSFER(AnimationClip)

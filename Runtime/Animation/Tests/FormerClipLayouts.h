#pragma once
// Clips as older versions stored them: the fixtures of the former-layout tests and fuzz seeds,
// each a layout of its own (fields left out, under other types or former names, other
// versions) written with the tree that describes it.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"

namespace former_clip
{
using kinevo::ClipMuscleConstant;

/// A field stored under a type of the fixture's choice.
enum class Stored
{
    kAbsent,
    kFloat,
    kInt,
    kDouble,
    kString,
};

/// The hand and pose of an older muscle constant, down to the hand's degrees of freedom.
struct FormerHand
{
    std::vector<float> dof;
    static const char* GetTypeString() { return "HandPose"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(dof, "m_DoFArray");
    }
};

struct FormerPose
{
    FormerHand leftHand;
    static const char* GetTypeString() { return "HumanPose"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(leftHand, "m_LeftHandPose");
    }
};

struct FormerMuscle
{
    int version = 2;
    FormerPose pose;
    bool loopTime = false;
    bool loopBlend = false;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(pose, "m_DeltaPose");
        transfer.Transfer(loopTime, "m_LoopTime");
        transfer.Transfer(loopBlend, "m_LoopBlend");
        transfer.Align();
    }
};

/// An AnimationClip as some older version stored it.
struct FormerClip
{
    int version = 6;
    EngineString name{"Old"};
    bool writeLegacy = true;
    bool legacy = false;
    const char* compressedName = "m_Compressed"; // null: no such field
    bool compressed = false;
    bool writeRotations = true;
    AnimationClip::QuaternionCurves rotations;
    bool writeCompressedRotations = true;
    AnimationClip::CompressedCurves compressedRotations;
    AnimationClip::FloatCurves floats;
    Stored sampleRateAs = Stored::kFloat;
    float sampleRate = 30.0f;
    bool writeAnimationType = false;
    int32_t animationType = 1;
    uint32_t muscleSize = 0;
    ClipMuscleConstant* muscle = nullptr; // null: no "m_MuscleClip"
    FormerMuscle* formerMuscle = nullptr; // stored instead of muscle when set
    bool writeBindings = true;
    AnimationClipBindingConstant bindings;

    static const char* GetTypeString() { return "AnimationClip"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        if (writeLegacy)
            transfer.Transfer(legacy, "m_Legacy");
        if (compressedName)
            transfer.Transfer(compressed, compressedName);
        transfer.Align();
        if (writeRotations)
            transfer.Transfer(rotations, "m_RotationCurves");
        if (writeCompressedRotations)
            transfer.Transfer(compressedRotations, "m_CompressedRotationCurves");
        transfer.Transfer(floats, "m_FloatCurves");
        int32_t intRate = int32_t(sampleRate);
        double doubleRate = sampleRate;
        EngineString stringRate{"30"};
        switch (sampleRateAs)
        {
        case Stored::kFloat: transfer.Transfer(sampleRate, "m_SampleRate"); break;
        case Stored::kInt: transfer.Transfer(intRate, "m_SampleRate"); break;
        case Stored::kDouble: transfer.Transfer(doubleRate, "m_SampleRate"); break;
        case Stored::kString: transfer.Transfer(stringRate, "m_SampleRate"); transfer.Align(); break;
        case Stored::kAbsent: break;
        }
        if (writeAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
        transfer.Transfer(muscleSize, "m_MuscleClipSize");
        if (formerMuscle)
            transfer.Transfer(*formerMuscle, "m_MuscleClip");
        else if (muscle)
            transfer.Transfer(*muscle, "m_MuscleClip");
        if (writeBindings)
            transfer.Transfer(bindings, "m_ClipBindingConstant");
    }
};

/// The stored tree and bytes of a former layout.
struct Fixture
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};

/// "vector" fields named in staticVectors are stored as "staticvector" (the same bytes).
template <class Former>
inline Fixture MakeFixture(Former& former, kinevo::memory::Allocator* blobs = nullptr,
                    std::initializer_list<const char*> staticVectors = {})
{
    Fixture fixture;
    BuildTree(fixture.tree, former);
    for (size_t i = 0; i < fixture.tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&fixture.tree, i);
        for (const char* name : staticVectors)
            if (std::strcmp(node.Name(), name) == 0 && std::strcmp(node.TypeName(), "vector") == 0)
                fixture.tree.SetTypeName(node, "staticvector");
    }
    fixture.bytes = WriteStreamed([&](StreamedBinaryWriter& w) {
        w.SetBlobAllocator(blobs);
        former.Transfer(w);
    });
    return fixture;
}

/// The binding-type hash of a built-in name; 0 for a name outside the table.
inline uint32_t BuiltinHash(const char* name)
{
    const kinevo::BuiltinName* names = kinevo::GetBuiltinNames();
    for (int i = 0; i < kinevo::kBuiltinNameCount; ++i)
        if (std::strcmp(names[i].name, name) == 0)
            return kinevo::GetBindingTypeNameHash(i);
    return 0;
}

/// A muscle constant whose binding value array has entries of these types, m_ID 100 + index.
inline ClipMuscleConstant* MuscleWithValueTypes(kinevo::memory::ChainedAllocator& blobs, std::initializer_list<uint32_t> types)
{
    ClipMuscleConstant* constant = kinevo::CreateDefaultClipMuscleConstant(blobs);
    kinevo::Clip* clip = kinevo::NewBlobRecord<kinevo::Clip>(blobs);
    constant->m_Clip.Set(clip);
    kinevo::ValueArrayConstant* values = kinevo::NewBlobRecord<kinevo::ValueArrayConstant>(blobs);
    clip->m_Binding.Set(values);
    kinevo::ResizeOffsetPtrArray(values->m_ValueArray, values->m_ValueArrayCount, uint32_t(types.size()), blobs);
    uint32_t i = 0;
    for (uint32_t type : types)
    {
        values->m_ValueArray.Get()[i].m_ID = 100 + i;
        values->m_ValueArray.Get()[i].m_TypeID = type;
        ++i;
    }
    return constant;
}

} // namespace former_clip

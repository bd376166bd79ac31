// Writes the seed corpus of fuzz/animation_clip: serialized files in both byte orders holding
// a legacy clip of position, Euler, float and object curves with events, a compressed clip
// with a muscle constant whose blob arrays are filled, and two clips in older layouts (a
// version 4 clip with former names, converted types and an older muscle constant; a version
// 5 clip whose bindings are rebuilt from its value array).
#include <cstdio>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Tests/FormerClipLayouts.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Object::Produce needs the class registered and the derivation table built, which main does
// before its first call. The caller gets a reference to an object that nothing here deletes, so
// both clips last until the process ends and can be written repeatedly.
AnimationClip& NewClip(const char* name)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    return *clip;
}

// Fills each curve list with one curve, so that a stored legacy clip has no empty list among these
// four kinds. Key times stay between 0 and 1.
void FillLegacy(AnimationClip& clip)
{
    clip.m_Legacy = true;
    clip.m_WrapMode = 2;
    clip.m_PositionCurves.resize(1);
    clip.m_PositionCurves[0].path = "Body";
    clip.m_EulerCurves.resize(1);
    // One set of times keys both curves: the position's y runs 0, 0.5, 1 while the Euler y runs 0,
    // 45, 90.
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        clip.m_PositionCurves[0].curve.GetKeysForWriting().push_back(KeyframeTpl<Vector3f>(t, Vector3f(0, t, 0)));
        clip.m_EulerCurves[0].curve.GetKeysForWriting().push_back(KeyframeTpl<Vector3f>(t, Vector3f(0, 90 * t, 0)));
    }
    clip.m_FloatCurves.resize(1);
    clip.m_FloatCurves[0].attribute = "m_Intensity";
    clip.m_FloatCurves[0].classID = 108;
    clip.m_FloatCurves[0].curve.GetKeysForWriting().push_back(KeyframeTpl<float>(0.25f, 1.0f));
    clip.m_PPtrCurves.resize(1);
    clip.m_PPtrCurves[0].attribute = "m_Sprite";
    // Just the time is set; the rest of the key stays as its constructor leaves it, so Write has
    // no further object to map to an ID.
    PPtrKeyframe key;
    key.time = 0.75f;
    clip.m_PPtrCurves[0].curve.push_back(key);
    // The events are appended in ascending time, and the second one falls exactly on the last key
    // of the curves above.
    for (float t : {0.5f, 1.0f})
    {
        AnimationEvent event;
        event.time = t;
        event.functionName = "Step";
        event.data = "left";
        clip.m_Events.push_back(event);
    }
}

// Builds the muscle constant by hand, record by record, because the clip stores it as a tree of
// blob arrays. The array counts are chosen to agree with each other where they describe the same
// values.
void FillCompressedWithMuscle(AnimationClip& clip)
{
    clip.m_Compressed = true;
    clip.m_RotationCurves.resize(2);
    for (QuaternionCurve& curve : clip.m_RotationCurves)
    {
        curve.path = "Hips/Spine";
        // The first key lies before zero and the gaps are uneven (0.5, then 0.9), so the packed
        // times are neither zero-based nor regular. The rotation is a unit quaternion: 0.36 + 0.64
        // = 1.
        for (float t : {-0.1f, 0.4f, 1.3f})
            curve.curve.GetKeysForWriting().push_back(KeyframeTpl<Quaternionf>(t, Quaternionf(0, 0.6f, 0, 0.8f)));
    }
    // The constant and all its parts come from the clip's own allocator, because the clip keeps
    // just the bare pointer assigned below and the memory has to last as long as the clip does.
    kinevo::memory::ChainedAllocator& allocator = clip.GetBlobAllocator();
    kinevo::ClipMuscleConstant* constant = kinevo::CreateDefaultClipMuscleConstant(allocator);
    kinevo::Clip* blob = kinevo::NewBlobRecord<kinevo::Clip>(allocator);
    constant->m_Clip.Set(blob);
    // The three sample stores get different lengths (6, 4 and 2), so a reader that mixed up their
    // counts would not go unnoticed. Each call takes the array together with its count, which
    // keeps the two in step.
    kinevo::ResizeOffsetPtrArray(blob->m_StreamedClip.data, blob->m_StreamedClip.dataCount, 6, allocator);
    kinevo::ResizeOffsetPtrArray(blob->m_DenseClip.m_SampleArray, blob->m_DenseClip.m_SampleArrayCount, 4, allocator);
    kinevo::ResizeOffsetPtrArray(blob->m_ConstantClip.data, blob->m_ConstantClip.dataCount, 2, allocator);
    kinevo::ValueArrayConstant* binding = kinevo::NewBlobRecord<kinevo::ValueArrayConstant>(allocator);
    blob->m_Binding.Set(binding);
    // Three values here set the length for what follows: the delta array, the reference pose and
    // the generic bindings are all sized 3 as well. Change them together.
    kinevo::ResizeOffsetPtrArray(binding->m_ValueArray, binding->m_ValueArrayCount, 3, allocator);
    kinevo::ResizeOffsetPtrArray(constant->m_ValueArrayDelta, constant->m_ValueArrayDeltaCount, 3, allocator);
    kinevo::ResizeOffsetPtrArray(constant->m_ValueArrayReferencePose, constant->m_ValueArrayReferencePoseCount, 3,
                                 allocator);
    constant->m_LoopTime = true;
    clip.m_MuscleClip = constant;
    clip.m_MuscleClipSize = 4096;
    clip.m_ClipBindingConstant.genericBindings.resize_initialized(3);
    clip.m_ClipBindingConstant.genericBindings[0].classID = 95;
}

// Makes a fresh writer for each call, so one clip can be written in both byte orders without the
// files affecting each other. A failed write is reported here, and the false result stops the
// chain in main.
bool Write(AnimationClip& clip, const std::string& path, bool bigEndian)
{
    SerializedFileWriterOptions options;
    options.bigEndian = bigEndian;
    SerializedFileWriter writer(options);
    writer.AddObject(clip, 1);
    if (writer.WriteFile(path.c_str()))
        return true;
    std::fprintf(stderr, "animation_clip_seeds: cannot write %s\n", path.c_str());
    return false;
}
// Stores ready-made bytes beside the tree that describes them instead of running the clip's
// Transfer, which would write the current layout. The tree is registered under the class ID, and
// the object data then refers to it by that same number.
bool WriteFormer(const former_clip::Fixture& fixture, const std::string& path, bool bigEndian)
{
    SerializedFileWriterOptions options;
    options.bigEndian = bigEndian;
    SerializedFileWriter writer(options);
    const int16_t classID = int16_t(ClassID(AnimationClip));
    writer.AddType(classID, &fixture.tree);
    // A copy, because the swap below changes the bytes in place and the fixture is const and used
    // again for the other byte order.
    std::vector<uint8_t> bytes(fixture.bytes.data(), fixture.bytes.data() + fixture.bytes.size());
    // Little-endian output takes the fixture's bytes as they are. For big-endian the tree is
    // needed to swap, since the width of each field decides which bytes change places.
    if (bigEndian && !SwapObjectDataByTree(fixture.tree, bytes, true))
        return false;
    writer.AddObjectData(1, classID, classID, std::move(bytes));
    if (writer.WriteFile(path.c_str()))
        return true;
    std::fprintf(stderr, "animation_clip_seeds: cannot write %s\n", path.c_str());
    return false;
}

// Builds both former layouts first and then writes each in both byte orders. The joined calls stop
// at the first failure, so later files are not written after it.
bool WriteFormerClips(const std::string& folder)
{
    // Declared before the clip that uses it: the clip holds just its address, so it must still
    // exist when MakeFixture reads it.
    former_clip::FormerMuscle muscle;
    muscle.version = 1;
    muscle.loopBlend = true;
    muscle.pose.leftHand.dof.assign(25, 0.5f);
    former_clip::FormerClip old;
    old.version = 4;
    old.compressedName = "m_UseCompression";
    old.compressed = true;
    old.compressedRotations.resize(1);
    // The key is set on an ordinary rotation curve and then packed by FromQuaternionCurve, so the
    // stored form comes from the engine's own packing.
    QuaternionCurve rotation;
    rotation.path = "Hips";
    rotation.curve.GetKeysForWriting().push_back(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    old.compressedRotations[0].FromQuaternionCurve(rotation);
    old.floats.resize(1);
    old.floats[0].attribute = "MotionT.y";
    old.floats[0].classID = 95;
    old.floats[0].curve.GetKeysForWriting().push_back(KeyframeTpl<float>(0.0f, 1.0f));
    // Storing the sample rate as an integer sends the safe reader through a type conversion.
    old.sampleRateAs = former_clip::Stored::kInt;
    old.writeAnimationType = true;
    old.animationType = 2;
    old.muscleSize = 2048;
    old.formerMuscle = &muscle;
    const former_clip::Fixture v4 = former_clip::MakeFixture(old, nullptr, {"m_DoFArray"});

    // Holds the constant made below and is handed to MakeFixture with it, so it has to outlive
    // that call.
    kinevo::memory::ChainedAllocator blobs;
    using former_clip::BuiltinHash;
    // The list mixes three position components, a single scale component and a result value, so
    // the rebuild meets a full vector, a partial one and a value of another kind.
    kinevo::ClipMuscleConstant* constant = former_clip::MuscleWithValueTypes(
        blobs, {BuiltinHash("PositionX"), BuiltinHash("PositionY"), BuiltinHash("PositionZ"), BuiltinHash("ScaleX"),
                BuiltinHash("Result")});
    former_clip::FormerClip rebuilt;
    rebuilt.version = 5;
    rebuilt.muscle = constant;
    // With the bindings left out of the stored data, the reader has to derive them from the value
    // array.
    rebuilt.writeBindings = false;
    const former_clip::Fixture v5 = former_clip::MakeFixture(rebuilt, &blobs);
    return WriteFormer(v4, folder + "/former-v4", false) && WriteFormer(v4, folder + "/former-v4-big", true) &&
           WriteFormer(v5, folder + "/former-v5-rebuilt", false) &&
           WriteFormer(v5, folder + "/former-v5-rebuilt-big", true);
}
} // namespace

// Returns 2 for a wrong argument count, 1 when a file could not be made and 0 when all were
// written.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: animation_clip_seeds FOLDER\n");
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    // Registration comes before the derivation table, which is built from the registered classes,
    // and both come before NewClip produces an object.
    RegisterClass_AnimationClip();
    Object::BuildDerivationTable();
    const std::string folder = argv[1];
    AnimationClip& legacy = NewClip("Bob");
    FillLegacy(legacy);
    AnimationClip& compressed = NewClip("Run");
    FillCompressedWithMuscle(compressed);
    return Write(legacy, folder + "/legacy", false) && Write(legacy, folder + "/legacy-big", true) &&
                   Write(compressed, folder + "/compressed-muscle", false) &&
                   Write(compressed, folder + "/compressed-muscle-big", true) && WriteFormerClips(folder)
               ? 0
               : 1;
}

// An Animator's write of its evaluated values into the scene. 50 children of a root, each
// with a component of four float fields (200 float targets) and a position and a rotation
// curve (100 transform targets), bound through the clip set bindings and animation set
// targets. BM_WriteAnimatedValues writes the floats, the transforms and one report of the
// hierarchy's pending changes; the reference stores the same values in the same fields by
// hand, notifies each component once, and sets the same Transforms through their plain
// setters, which report every change as it is made (rotations through the normalising one:
// animated rotations are stored unit length). Each iteration alternates between two sets
// of values, so that every write is a change. Both label the sum of what they wrote.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Binding/AnimatedValueWriting.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

/// Four animatable floats; class 320.
class AnimatedFields : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(AnimatedFields, Component, 320, false)
    ORVEX_DECLARE_SERIALIZE_WITH()
    AnimatedFields(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Values[0], "m_A");
        transfer.Transfer(m_Values[1], "m_B");
        transfer.Transfer(m_Values[2], "m_C");
        transfer.Transfer(m_Values[3], "m_D");
    }
    float m_Values[4] = {};
};
ORVEX_IMPLEMENT_OBJECT_CLASS(AnimatedFields, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(AnimatedFields)

namespace
{
constexpr int kChildren = 50;
const char* const kFields[] = {"m_A", "m_B", "m_C", "m_D"};

uint32_t Hash(const std::string& text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text.data(), text.size()));
}

struct Bench
{
    Transform* root = nullptr;
    AnimationClip* clip = nullptr;
    kinevo::memory::KinevoAllocator allocator{kMemAnimation};
    ClipSetBindings* set = nullptr;
    AnimationSetTargets* targets = nullptr;
    kinevo::ValueArray* values[2] = {};

    Bench()
    {
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_AnimationClip();
        RegisterClass_AnimatedFields();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        if (!GetAnimationBindingRegistry())
            AnimationBindingRegistry::Create();

        root = &MakeGameObject(nullptr, "Root").GetTransform();
        clip = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        uint32_t curves = 0;
        for (int i = 0; i < kChildren; ++i)
        {
            const std::string name = "Child" + std::to_string(i);
            GameObject& child = MakeGameObject(root, name.c_str());
            child.AddComponentInternal(static_cast<Component*>(
                Object::Produce(AnimatedFields::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault)));
            const uint32_t path = Hash(name);
            for (const char* field : kFields)
            {
                Add(path, AnimatedFields::kClassIDStatic, Hash(field));
                curves += 1;
            }
            Add(path, ClassID(Transform), 1);
            Add(path, ClassID(Transform), 2);
            curves += 7;
        }
        kinevo::memory::ChainedAllocator& blobs = clip->GetBlobAllocator();
        kinevo::ClipMuscleConstant* muscle = kinevo::CreateDefaultClipMuscleConstant(blobs);
        kinevo::Clip* sampled = kinevo::NewBlobRecord<kinevo::Clip>(blobs);
        sampled->m_StreamedClip.curveCount = curves;
        muscle->m_Clip.Set(sampled);
        clip->m_MuscleClip = muscle;
        clip->m_MuscleClipSize = 1;

        set = CreateClipSetBindingsForClips(&clip, 1, allocator);
        targets = CreateAnimationSetTargets(*set, *root, nullptr, nullptr, false, allocator);
        for (int v = 0; v < 2; ++v)
        {
            values[v] = kinevo::CreateValueArray(*targets->poseBinding->valueConstant, allocator);
            for (uint32_t i = 0; i < values[v]->m_FloatCount; ++i)
                values[v]->m_FloatValues[i] = float(i) * 0.5f + float(v);
            for (uint32_t i = 0; i < values[v]->m_PositionCount; ++i)
                values[v]->m_PositionValues[i] = {float(i), float(v), 1, 0};
            const float s = v ? 0.6f : 0.8f, c = v ? 0.8f : 0.6f;
            for (uint32_t i = 0; i < values[v]->m_QuaternionCount; ++i)
                values[v]->m_QuaternionValues[i] = {0, s, 0, c};
        }
    }

    void Add(uint32_t path, int classID, uint32_t attribute)
    {
        GenericBinding binding;
        binding.path = path;
        binding.classID = uint16_t(classID);
        binding.attribute = attribute;
        clip->m_ClipBindingConstant.genericBindings.push_back(binding);
    }
    static GameObject& MakeGameObject(Transform* parent, const char* name)
    {
        auto* go = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName(name);
        auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(transform);
        go->AwakeAfterLoad(kInstantiateOrCreate);
        go->Activate();
        if (parent)
            transform->SetParent(parent);
        return *go;
    }
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
    /// What the children show now.
    double Sum() const
    {
        double sum = 0;
        for (int i = 0; i < root->GetChildrenCount(); ++i)
        {
            Transform& child = root->GetChild(i);
            sum += child.GetLocalPosition().x + child.GetLocalPosition().y + child.GetLocalRotation().y;
            const auto* fields = static_cast<AnimatedFields*>(child.GetGameObject().FindComponentOfExactClass(AnimatedFields::kClassIDStatic));
            for (float f : fields->m_Values)
                sum += f;
        }
        return sum;
    }
};

void Label(benchmark::State& state, const Bench& bench, uint64_t targets)
{
    char label[64];
    std::snprintf(label, sizeof(label), "targets=%llu sum=%.2f", static_cast<unsigned long long>(targets), bench.Sum());
    state.SetLabel(label);
}

void WriteAnimated(Bench& bench, const kinevo::ValueArray& values)
{
    WriteFloatValues(*bench.targets, values);
    WriteTransformValues(*bench.targets, values, bench.root);
    SendPendingTransformChanges(*bench.root);
}

void BM_WriteAnimatedValues(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    int parity = 0;
    for (auto _ : state)
    {
        WriteAnimated(bench, *bench.values[parity]);
        parity ^= 1;
    }
    // The label shows one set of values whatever the iteration count.
    WriteAnimated(bench, *bench.values[1]);
    WriteAnimated(bench, *bench.values[0]);
    Label(state, bench, bench.targets->floatTargetCount + bench.targets->transformTargetCount);
}
// target: <= 1.0x
BENCHMARK(BM_WriteAnimatedValues)->Unit(benchmark::kMicrosecond);

void BM_WriteAnimatedValues_Reference(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    // The same fields and Transforms, found once from the targets.
    std::vector<float*> fields;
    std::vector<Object*> owners;
    for (uint64_t i = 0; i < bench.targets->floatTargetCount; ++i)
    {
        fields.push_back(static_cast<float*>(bench.targets->floatTargets[i].targetAddress));
        owners.push_back(bench.targets->floatTargets[i].targetObject);
    }
    std::vector<std::pair<Transform*, int>> transforms; // transform, channel
    for (uint64_t i = 0; i < bench.targets->transformTargetCount; ++i)
        transforms.push_back({static_cast<Transform*>(bench.targets->transformTargets[i].targetObject),
                              bench.targets->transformTargets[i].kind});
    auto write = [&](const kinevo::ValueArray& values) {
        for (size_t i = 0; i < fields.size(); ++i)
        {
            *fields[i] = values.m_FloatValues[i];
            if (i + 1 == fields.size() || owners[i + 1] != owners[i])
                owners[i]->AwakeAfterLoad(16);
        }
        uint32_t position = 0, rotation = 0;
        for (const auto& target : transforms)
        {
            if (target.second == 1)
            {
                const kinevo::float4& p = values.m_PositionValues[position++];
                target.first->SetLocalPosition(Vector3f(p.x, p.y, p.z));
            }
            else
            {
                const kinevo::float4& q = values.m_QuaternionValues[rotation++];
                target.first->SetLocalRotationNormalized(Quaternionf(q.x, q.y, q.z, q.w));
            }
        }
    };
    int parity = 0;
    for (auto _ : state)
    {
        write(*bench.values[parity]);
        parity ^= 1;
    }
    write(*bench.values[1]);
    write(*bench.values[0]);
    Label(state, bench, fields.size() + transforms.size());
}
// reference: the same values stored in the same fields by hand with one notification per
// component, and the Transforms set through their plain setters, rotations normalised
BENCHMARK(BM_WriteAnimatedValues_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

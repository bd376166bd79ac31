// The legacy component's rebuild of its curve targets. A hierarchy of 60 Transforms (a root,
// 5 children, 54 grandchildren), 10 of them with a MeshRenderer, and 200 curve keys: 120
// transform channels, 40 float fields of Transforms (found by type tree) and 40 material
// properties. BM_BindLegacyCurves fills the key table and binds it; the reference makes the
// same lookups by hand: a std::unordered_map from the path and attribute texts to the index,
// Transform::FindDescendantByPath per key, the channel by name, the float field in a type tree
// generated once, and the material property by its parsed name. Both report the sum of the
// bound kinds, so a faster run is also one that bound the same targets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kChildren = 5;
constexpr int kGrandchildren = 54;
constexpr int kRenderers = 10;

const char* const kChannels[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale"};
const char* const kFloats[] = {"m_LocalPosition.x", "m_LocalScale.y"};
const char* const kMaterialProperties[] = {"_Color.r", "_Color.a", "_MainTex.offset.y", "_Glossiness"};

struct Bench
{
    Transform* root = nullptr;
    std::vector<std::string> paths;     ///< of the descendants, "" for the root
    std::vector<std::string> rendered;  ///< paths of the GameObjects with a renderer
    std::vector<LegacyCurveKey> keys;
    TypeTree transformTree;

    Bench()
    {
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_Shader();
        RegisterClass_Material();
        RegisterClass_MeshRenderer();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_Renderer();
        InitializeClass_MeshRenderer();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        CreateRendererScene();

        root = &MakeGameObject(nullptr, "Root").GetTransform();
        std::vector<Transform*> children;
        for (int i = 0; i < kChildren; ++i)
        {
            const std::string name = "Child" + std::to_string(i);
            children.push_back(&MakeGameObject(root, name.c_str()).GetTransform());
            paths.push_back(name);
        }
        for (int i = 0; i < kGrandchildren; ++i)
        {
            const std::string name = "Grandchild" + std::to_string(i);
            GameObject& go = MakeGameObject(children[size_t(i % kChildren)], name.c_str());
            const std::string path = paths[size_t(i % kChildren)] + "/" + name;
            paths.push_back(path);
            if (i < kRenderers)
            {
                auto* renderer = static_cast<MeshRenderer*>(
                    Object::Produce(ClassID(MeshRenderer), 0, kMemBaseObject, kCreateObjectDefault));
                go.AddComponentInternal(renderer);
                renderer->SetMaterialCount(1);
                auto* material = static_cast<Material*>(
                    Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
                material->Reset();
                renderer->SetMaterial(0, material);
                rendered.push_back(path);
            }
        }
        // 40 nodes with three channels, 20 with two float fields, 10 renderers with four properties.
        for (int i = 0; i < 40; ++i)
            for (const char* channel : kChannels)
                keys.push_back(MakeKey(paths[size_t(i + 5)].c_str(), ClassID(Transform), channel));
        for (int i = 0; i < 20; ++i)
            for (const char* field : kFloats)
                keys.push_back(MakeKey(paths[size_t(i)].c_str(), ClassID(Transform), field));
        for (const std::string& path : rendered)
            for (const char* property : kMaterialProperties)
                keys.push_back(MakeKey(path.c_str(), ClassID(Material), property));
        BuildTypeTreeOfObject(*root, transformTree, 0);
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
    static LegacyCurveKey MakeKey(const char* path, int classID, const char* attribute)
    {
        LegacyCurveKey key;
        key.path = path;
        key.classID = classID;
        key.attribute = attribute;
        key.UpdateHash(); // cached in the clip's curve, so outside the timed work
        return key;
    }
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
};

void BM_BindLegacyCurves(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    dynamic_array<LegacyCurveTarget> targets(kMemTempAlloc);
    dynamic_array<Transform*> animated(kMemTempAlloc);
    uint64_t kinds = 0;
    for (auto _ : state)
    {
        LegacyCurveKeyTable table;
        table.Init();
        for (const LegacyCurveKey& key : bench.keys)
            table.Insert(key);
        uint32_t mask = 0;
        BindLegacyCurves(table, *bench.root, targets, animated, mask);
        for (const LegacyCurveTarget& target : targets)
            kinds += target.kind & kLegacyKindMask;
    }
    state.counters["kind_sum"] = double(kinds) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(bench.keys.size()));
}
// target: <= 1.2x
BENCHMARK(BM_BindLegacyCurves)->Unit(benchmark::kMicrosecond);

struct HandTarget
{
    void* address;
    uint32_t kind;
};

void BM_BindLegacyCurves_Reference(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    std::vector<HandTarget> targets;
    uint64_t kinds = 0;
    for (auto _ : state)
    {
        std::unordered_map<std::string, int> indices;
        indices.reserve(1024);
        targets.assign(bench.keys.size(), HandTarget{nullptr, 0});
        for (const LegacyCurveKey& key : bench.keys)
        {
            std::string text = key.path;
            text += '\n';
            text += key.attribute;
            const auto inserted = indices.emplace(std::move(text), int(indices.size()));
            HandTarget& target = targets[size_t(inserted.first->second)];
            Transform* transform = *key.path ? bench.root->FindDescendantByPath(key.path, false) : bench.root;
            if (!transform)
                continue;
            if (key.classID == ClassID(Material))
            {
                Renderer* renderer =
                    static_cast<Renderer*>(transform->GetGameObject().FindComponentDerivedFrom(ClassID(Renderer)));
                const char* dot = std::strchr(key.attribute, '.');
                const std::string name = dot ? std::string(key.attribute, dot) : std::string(key.attribute);
                const int id = renderer ? GetPropertyIdByName(name.c_str()) : -1;
                target = HandTarget{nullptr, id < 0 ? 0u : dot ? (dot[1] == 'o' ? 14u : 13u) : 12u};
            }
            else if (std::strcmp(key.attribute, "m_LocalPosition") == 0)
                target = HandTarget{const_cast<Vector3f*>(&transform->GetLocalPosition()), 1};
            else if (std::strcmp(key.attribute, "m_LocalRotation") == 0)
                target = HandTarget{const_cast<Quaternionf*>(&transform->GetLocalRotation()), 2};
            else if (std::strcmp(key.attribute, "m_LocalScale") == 0)
                target = HandTarget{const_cast<Vector3f*>(&transform->GetLocalScale()), 3};
            else
            {
                const TypeTreeIterator node = FindChildByPath(bench.transformTree.Root(), key.attribute);
                if (!node.IsNull() && std::strcmp(node.TypeName(), "float") == 0)
                    target = HandTarget{reinterpret_cast<uint8_t*>(transform) + node.ByteOffset(), 5};
            }
        }
        for (const HandTarget& target : targets)
            kinds += target.kind;
    }
    state.counters["kind_sum"] = double(kinds) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(bench.keys.size()));
}
// reference: FindDescendantByPath per key and a std::unordered_map from the path and attribute texts to the index
BENCHMARK(BM_BindLegacyCurves_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

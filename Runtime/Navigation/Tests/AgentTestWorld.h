/*
 * Sets up process-wide state in AgentWorld's constructor and takes it down in the destructor, so
 * only one world may be alive at a time. The constructor registers classes, then message handlers,
 * and only then produces the first object. Tests add GameObjects, agents and drawn boxes through
 * the world, which keeps what it needs to delete them later. RunFrame passes time along a chain:
 * the virtual clock moves, the time manager reads it, and the navigation manager updates.
 * TransformListener joins as an ordinary component whose handler appends to a list the test can
 * read.
 */
#pragma once
// The object model as the player starts it for navigation agents: GameObjects, Transforms,
// the time manager on a virtual clock, meshes drawn by mesh renderers, NavMeshAgent with its
// message handler, a listener
// class that records OnTransformChanged, the job queue and the global NavMeshManager with the
// mesh a fill function puts into a NavMeshData. Shared by the agent tests and the write-back
// benchmark.
#include <vector>

#include "Platform/Host/HostClock.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"

using Orvex::Transform;

namespace agenttest
{
/// A component that records the change bits of every OnTransformChanged it hears; class 326.
class TransformListener : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TransformListener, Component, 326, false)
public:
    TransformListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // The serializer overloads are empty because the class has no stored state; heard is left out
    // of any transfer.
    void SerializeWith(StreamedBinaryWriter&) override {}
    void SerializeWith(StreamedBinaryReader&) override {}
    void SerializeWith(PPtrRemapper&) override {}
    void SerializeWith(TypeTreeGenerator&) override {}
    void SerializeWith(SwappingStreamedBinaryReader&) override {}
    void SerializeWith(SafeBinaryReader&) override {}

    // In order of arrival; nothing here clears it between frames.
    std::vector<int> heard;
};

inline Object* ProduceTransformListener(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return ProduceObjectOfClass<TransformListener>(label, mode);
}
// The cast and the int read rest on the registration in AgentWorld's constructor, which ties this
// handler to the listener's class ID and to an int parameter.
inline void ListenerHeard(Object* receiver, int, MessageData& data)
{
    static_cast<TransformListener*>(receiver)->heard.push_back(data.GetData<int>());
}

class AgentWorld
{
public:
    // A plain function pointer: a lambda fits only if it captures nothing.
    typedef void (*FillMesh)(NavMeshData& data);
    /// The mesh fill puts into an asset, loaded at once when loadMesh is set.
    AgentWorld(int workers, FillMesh fill, bool loadMesh = true) : m_Fill(fill)
    {
        // Assigning a fresh value drops hooks that an earlier test may have left.
        GetPlayerLoopHooks() = PlayerLoopHooks();
        // Set before the time manager is produced, so its start-up already runs on virtual time.
        SetTimeManagerClock(&m_Clock);
        CreateJobSystem(workers);
        // Clearing first lets the world start from empty object tables whatever ran before it in
        // the process.
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_TimeManager();
        RegisterClass_NavMeshData();
        RegisterClass_NavMeshAgent();
        RegisterClass_Mesh();
        RegisterClass_MeshFilter();
        RegisterClass_Renderer();
        RegisterClass_MeshRenderer();
        // The listener has no registration function of its own, so it is registered by hand,
        // before the derivation table is built from the registered classes.
        Object::RegisterClass(TransformListener::kClassIDStatic, ClassID(Component), "TransformListener",
                              int(sizeof(TransformListener)), &ProduceTransformListener, false);
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_NavMeshAgent();
        InitializeClass_Renderer();
        InitializeClass_MeshFilter();
        InitializeClass_MeshRenderer();
        // Has to come before ResolveCallbacks, which works on the handlers registered so far.
        RegisterMessageHandler(TransformListener::kClassIDStatic, kTransformChanged, &ListenerHeard, kMessageParamInt);
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        m_Time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->AwakeAfterLoad(0);
        m_Time->ResetTime(true);
        SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
        CreateNavMeshManager();
        // Without loadMesh a test can make its objects first and call LoadMesh afterwards.
        if (loadMesh)
            LoadMesh();
    }
    ~AgentWorld()
    {
        // Components of all GameObjects go before any GameObject does. Each is popped before it is
        // deleted, so no container holds a pointer to a deleted component.
        for (GameObject* gameObject : m_Made)
        {
            auto& components = gameObject->GetComponentContainerInternal();
            while (!components.empty())
            {
                Component* component = components.back().component;
                components.pop_back();
                DeleteObject(component);
            }
        }
        for (GameObject* gameObject : m_Made)
            DeleteObject(gameObject);
        // Deleted after the filters and renderers that refer to them.
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        // The manager goes after the agents but before the data asset it loaded.
        DestroyNavMeshManager();
        if (m_Data)
            DeleteObject(m_Data);
        // Cleared before the delete, so that a lookup cannot return a dead time manager.
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(m_Time);
        CleanupClass_GameObject();
        DestroyJobSystem();
        CleanupObjectStatics();
        // Started again after the cleanup, so later tests find a working object system.
        InitializeObjectStatics();
        // The clock is a member of this world and is about to be destroyed.
        SetTimeManagerClock(nullptr);
        GetPlayerLoopHooks() = PlayerLoopHooks();
    }
    // A copy would delete the same objects twice, and the global clock pointer refers to one
    // world's member.
    AgentWorld(const AgentWorld&) = delete;
    AgentWorld& operator=(const AgentWorld&) = delete;

    NavMeshManager& Manager() const { return *GetNavMeshManager(); }
    nav::CrowdManager& Crowd() const { return *Manager().GetCrowdManager(); }

    // Meant to run once per world, as m_Data holds a single asset and the destructor deletes only
    // that one. The asset is filled before the manager sees it.
    void LoadMesh()
    {
        m_Data = static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
        m_Fill(*m_Data);
        Manager().LoadData(*m_Data);
    }

    GameObject& MakeGameObject(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->SetName(name);
        auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(transform);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        gameObject->Activate();
        if (parent)
            transform->SetParent(parent, 0);
        // Set after the parent, so the requested position holds whatever SetParent did to the
        // Transform.
        transform->SetPosition(position);
        m_Made.push_back(gameObject);
        return *gameObject;
    }
    // The component is reset before it is attached. The world keeps no pointer of its own: the
    // destructor reaches it through the GameObject's container, so the GameObject should come from
    // MakeGameObject.
    template <class T> T& Add(GameObject& gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentInternal(component);
        return *component;
    }
    /// A box mesh of the half size around the centre, in the mesh's own space, drawn on the
    /// GameObject through a MeshFilter and a MeshRenderer.
    void DrawBox(GameObject& gameObject, const Vector3f& center, const Vector3f& half)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        // A mesh is not a component, so the destructor needs this list to find it.
        m_Meshes.push_back(mesh);
        Vector3f corners[8];
        // The bits of i pick the signs of x, y and z: corner 5 has bits 0 and 2 set and lies at
        // +x, -y, +z.
        for (int i = 0; i < 8; ++i)
            corners[i] = center + Vector3f(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
        // Four triangles on the two z faces; they use all eight corners, so the bounds still span
        // the full box.
        const uint32_t indices[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6};
        mesh->SetVertices(corners, 8);
        mesh->SetIndices(indices, 12, 0, kMeshTopologyTriangles, false);
        mesh->RecalculateBounds();
        Add<MeshFilter>(gameObject).SetMesh(PPtr<Mesh>(mesh));
        MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
        // As AddComponent does: the other components hear of it and it awakes again.
        MessageData data;
        data.SetData(static_cast<Object*>(&renderer), ClassID(Component));
        gameObject.SendMessageToComponents(kDidAddComponent, data);
        renderer.AwakeAfterLoad(kInstantiateOrCreate);
    }
    NavMeshAgent& MakeAgent(const Vector3f& position, Transform* parent = nullptr)
    {
        return Add<NavMeshAgent>(MakeGameObject("Agent", position, parent));
    }

    /// One frame of the navigation update, seconds after the last.
    void RunFrame(double seconds)
    {
        // The order matters: the time manager has to see the new clock value before the navigation
        // update uses its delta.
        m_Clock.AdvanceBy(HostSecondsToNanoseconds(seconds));
        m_Time->Update();
        Manager().Update();
    }
    float DeltaTime() const { return m_Time->GetDeltaTime(); }
    void SetTimeScale(float scale) { m_Time->SetTimeScale(scale); }

private:
    HostVirtualClock m_Clock;
    TimeManager* m_Time = nullptr;
    NavMeshData* m_Data = nullptr;
    std::vector<GameObject*> m_Made;
    std::vector<Mesh*> m_Meshes;
    FillMesh m_Fill;
};
} // namespace agenttest

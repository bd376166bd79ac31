/*
 * Keeps the GameObject's MeshRenderer pointed at the filter's mesh. The reference is pushed on
 * awaking, on the component-added message, in SetMesh and when an instance replaces the mesh.
 * These paths look the renderer up anew through FindMeshRenderer, so no pointer to it is kept.
 */
#include "Runtime/Renderers/MeshFilter.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(MeshFilter, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(MeshFilter)

MeshFilter::MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

MeshFilter::~MeshFilter() = default;

void MeshFilter::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    AssignMeshToRenderer();
}

MeshRenderer* MeshFilter::FindMeshRenderer() const
{
    // A detached filter has no GameObject to search.
    if (!IsAttached())
        return nullptr;
    return static_cast<MeshRenderer*>(GetGameObject().FindComponentOfExactClass(ClassID(MeshRenderer)));
}

void MeshFilter::SetMesh(PPtr<Mesh> mesh)
{
    // Stored even when no renderer is found, so AssignMeshToRenderer can hand it over later.
    m_Mesh = mesh;
    if (MeshRenderer* renderer = FindMeshRenderer())
        renderer->SetMeshReference(m_Mesh);
}

void MeshFilter::AssignMeshToRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer();
    // An equal reference is left alone.
    if (renderer && renderer->GetMeshReference() != m_Mesh)
        renderer->SetMeshReference(m_Mesh);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = InstantiateMeshForFilter(m_Mesh, *this);
    // When the call returns the mesh already named, nothing is stored or sent to the renderer.
    if (PPtr<Mesh>(instance) != m_Mesh)
        SetMesh(instance);
    return instance;
}

namespace
{
void MeshFilterDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
} // namespace

void InitializeClass_MeshFilter()
{
    RegisterMessageHandler(ClassID(MeshFilter), kDidAddComponent, MeshFilterDidAddComponent, ClassID(Component));
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
}

void CleanupClass_MeshFilter() {}

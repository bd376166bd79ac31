#pragma once
// MeshFilter: names the Mesh of its GameObject and hands that reference to the GameObject's
// MeshRenderer, which draws it.
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;
class MeshRenderer;

class MeshFilter : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS(MeshFilter, Component)

    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshFilter() override;

    /// Connects the filter to its GameObject's MeshRenderer.
    void AwakeAfterLoad(int awakeMode) override;

    /// "m_Mesh" (0x800); stored data may still name it "m_LodMesh".
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    /// Stores the reference and gives it to the GameObject's MeshRenderer (exactly class 23).
    void SetMesh(PPtr<Mesh> mesh);
    /// Gives the mesh to the GameObject's MeshRenderer when that one draws another.
    void AssignMeshToRenderer();
    /// The filter's own instance of its mesh, made on first request (the managed "mesh").
    Mesh* GetInstantiatedMesh();

private:
    MeshRenderer* FindMeshRenderer() const;

    PPtr<Mesh> m_Mesh;
};

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 0x800);
}

void RegisterClass_MeshFilter();
void InitializeClass_MeshFilter();
void CleanupClass_MeshFilter();

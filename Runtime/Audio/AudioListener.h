#pragma once
// The component that hears the scene. The AudioManager keeps the enabled listeners in a list,
// newest first; every listener pushes its position, velocity and orientation to the kit's
// listener 0 when it updates, and sources measure from the first one's cached position.
// Main thread only; the kit's roll-off callback reads the first listener's m_LastPosition.
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/ListNode.h"

class AudioListener : public AudioBehaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)

    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// Hangs the script filter units of the GameObject on the manager's "FX_IgnoreVol" group.
    void ApplyFilters();
    void UpdateAttributes();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    ListNode<Behaviour>& GetListNode() { return m_Node; }

private:
    void ResolveVelocityUpdateMode();

    Vector3f m_LastPosition{0, 0, 0};
    int m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
    ListNode<Behaviour> m_Node{this};
};

void RegisterClass_AudioListener();
void InitializeClass_AudioListener();
void CleanupClass_AudioListener();

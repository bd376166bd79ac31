/*
 * Feeds a listener's movement to the kit and hangs its GameObject's filter units on the manager's
 * effects group. AudioManager drives Update and FixedUpdate, and the velocity mode decides which
 * of the two sends the attributes. Velocity is the difference to m_LastPosition, which therefore
 * has to be set before the first UpdateAttributes. Filters are attached when the listener is
 * added, and again when a component joins its GameObject.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Objects/Transform.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(AudioListener, AudioBehaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(AudioListener)

namespace
{
const char* const kAudioListenerFile = "Runtime/Audio/AudioListener";

FMOD_VECTOR ToKit(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

Vector3f NormalizedOrZero(const Vector3f& v)
{
    // A vector no longer than 1e-5 becomes zero, which avoids dividing by almost nothing when the
    // transform's scale has collapsed.
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

void ListenerDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}
} // namespace

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}

void AudioListener::ResolveVelocityUpdateMode()
{
    // Mode 0 means undecided. The first update picks a mode from the hierarchy and keeps it, so a
    // Rigidbody added later does not change it.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
}

void AudioListener::Update()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateDynamic)
        UpdateAttributes();
}

void AudioListener::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateFixed)
        UpdateAttributes();
}

void AudioListener::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    // The first velocity is then zero.
    m_LastPosition = GetGameObject().GetTransform().GetPosition();
    manager->AddAudioListener(*this);
    ApplyFilters();
    UpdateAttributes();
}

void AudioListener::RemoveFromManager()
{
    if (GameObject* gameObject = GetGameObjectPtr())
        ForgetFilterOwner(*gameObject, this);
    // The manager also drops its cached listener position; without a manager only the node has to
    // be unlinked.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
    else
        m_Node.RemoveFromList();
}

void AudioListener::UpdateAttributes()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    const Transform& transform = GetGameObject().GetTransform();
    const Vector3f position = transform.GetPosition();
    m_WorldToLocal = transform.GetWorldToLocalMatrix();
    // Moving from x = 1 to x = 3 in a step of 0.5 s gives (3 - 1) * 2 = 4 units per second. A zero
    // step gives no velocity.
    const Vector3f velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    const Vector3f up = NormalizedOrZero(transform.TransformDirection(Vector3f(0, 1, 0)));
    const Vector3f forward = NormalizedOrZero(transform.TransformDirection(Vector3f(0, 0, 1)));
    manager->UpdateListener(ToKit(position), ToKit(velocity), ToKit(up), ToKit(forward));
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::ChannelGroup* group = manager ? manager->GetChannelGroup_FX_IgnoreVolume() : nullptr;
    if (!group)
        return;
    std::vector<FMOD::DSP*> units;
    CollectFilterDSPs(GetGameObject(), units, true);
    for (FMOD::DSP* dsp : units)
    {
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp))
        {
            // A filter already played by a source stays there; it is skipped with a warning and
            // the other units are still attached.
            if (filter->m_PlayingSource)
            {
                WarningStringObject(kFilterBothAttachedWarning, this);
                continue;
            }
            filter->m_Listener = this;
        }
        // Taking the unit out first lets ApplyFilters run repeatedly without leaving the unit in
        // its old place.
        FMOD_CHECKED(kAudioListenerFile, dsp->remove());
        FMOD_CHECKED(kAudioListenerFile, GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
    }
}

void InitializeClass_AudioListener()
{
    RegisterMessageHandler(ClassID(AudioListener), kDidAddComponent, ListenerDidAddComponent, ClassID(Component));
}

void CleanupClass_AudioListener() {}

// The 3-D side of AudioSource: the per-frame and per-fixed-step updates that give every
// channel its position, velocity, spatial blend, spread, pan and reverb send, and the
// distance attenuation the kit's roll-off callback asks for.
#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"

// Only declared here, so the compiler knows no link between it and Component; that is why
// Update3DAttributes needs reinterpret_cast rather than static_cast for the body it found.
class Rigidbody;

// A mode of 0 stands for automatic. The first update that meets it asks the manager to choose for
// this game object and stores the answer, so later updates skip the lookup until the field is 0
// again.
void AudioSource::ResolveVelocityUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
}

// Runs the channels only when the resolved mode is the dynamic one; FixedUpdate has the same shape
// for the fixed mode. Resolving must come first, since an unresolved 0 would be compared as it
// stands.
void AudioSource::Update()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateDynamic && IsActiveAndEnabled())
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateFixed && IsActiveAndEnabled())
        UpdateChannels();
}

// First of three prefetch stages. It asks for the source's own memory without following a pointer;
// PrefetchFrameTargets then reads pointers out of those lines, and PrefetchFrameObjects walks the
// component list requested by the second. Running them in that order, with other work between
// them, is what lets the hints pay off. They change timing, not results.
void AudioSource::PrefetchFrameLines() const
{
    __builtin_prefetch(this);
    __builtin_prefetch(&m_Channel);
    __builtin_prefetch(&m_Volume);
    __builtin_prefetch(&m_BypassReverbZones);
    for (const AnimationCurve* curve : {&m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        __builtin_prefetch(curve);
}

void AudioSource::PrefetchFrameTargets() const
{
    for (const AnimationCurve* curve : {&m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        __builtin_prefetch(curve->GetKeys().data());
    if (const GameObject* gameObject = GetGameObjectPtr())
        __builtin_prefetch(gameObject->GetComponentContainerInternal().data());
    m_Channel.Prefetch();
}

void AudioSource::PrefetchFrameObjects() const
{
    if (const GameObject* gameObject = GetGameObjectPtr())
        for (const GameObject::ComponentPair& pair : gameObject->GetComponentContainerInternal())
            if (pair.classID == ClassID(Transform) || pair.classID == ClassID(RectTransform))
            {
                // The local position is what gets fetched, as the part of the Transform a position
                // query has to read. The walk stops at the first match, the same one
                // Update3DAttributes takes.
                __builtin_prefetch(&static_cast<const Transform*>(pair.component)->GetLocalPosition());
                break;
            }
    if (const SoundChannelInstance* channel = m_Channel.Get())
        __builtin_prefetch(channel);
}

void AudioSource::UpdateChannels()
{
    ForEachOneShotChannel([this](SoundChannelInstance& channel) { Update3DAttributes(channel); });
    if (SoundChannelInstance* channel = m_Channel.Get())
        Update3DAttributes(*channel);
}

float AudioSource::GetListenerDistance(const Vector3f& position) const
{
    return ListenerDistance(position, GetAudioManagerPtr());
}

// Without a manager or a listener the distance is 0, so the source is treated as if it were at the
// listener. The manager is a parameter so that a caller which already holds it need not look it up
// again.
float AudioSource::ListenerDistance(const Vector3f& position, const AudioManager* manager)
{
    Vector3f listener(0, 0, 0);
    const bool hasListener = manager && manager->GetFirstListenerPosition(listener);
    return hasListener ? Magnitude(position - listener) : 0.0f;
}

void AudioSource::Update3DAttributes(SoundChannelInstance& channel)
{
    // The Transform and an own Rigidbody in one walk of the component list: the first of each,
    // as GetTransformPtr and FindComponentOfExactClass would answer.
    const Transform* transform = nullptr;
    Component* body = nullptr;
    for (const GameObject::ComponentPair& pair : GetGameObject().GetComponentContainerInternal())
    {
        if (!transform && (pair.classID == ClassID(Transform) || pair.classID == ClassID(RectTransform)))
            transform = static_cast<const Transform*>(pair.component);
        else if (!body && pair.classID == ClassID(Rigidbody))
            body = pair.component;
    }
    // The pointer is used without a test, so the game object must carry a Transform or
    // RectTransform whenever channels are updated.
    const Vector3f position = transform->GetPosition();
    // Displacement since the recorded position times the inverse time step: 0.5 units at an
    // inverse step of 50 give 25 units per second. With a body and a physics module present, the
    // body's own velocity replaces this value.
    Vector3f velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    if (body)
        if (IPhysics* physics = GetIPhysics())
            velocity = physics->GetRigidbodyVelocity(*reinterpret_cast<Rigidbody*>(body));
    // The kit's lock once for this channel's calls rather than once a call.
    AudioKitCallRun run(channel.GetFMODChannel());
    bool playing = false;
    // The call serves to probe the handle; the playing flag is not read afterwards. A dead handle
    // ends the update here, before the attenuation, the last position or the volume is touched.
    if (channel.isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return;
    const FMOD_VECTOR pos{position.x, position.y, position.z}, vel{velocity.x, velocity.y, velocity.z};
    channel.set3DAttributes(&pos, &vel);

    const AudioManager* manager = GetAudioManagerPtr();
    const float distance = ListenerDistance(position, manager);
    // Nothing moves a Transform or the listener, nor changes a setting, while the manager's pass
    // lasts, so the roll-off callback of this pass may take this attenuation as it is.
    m_PassAttenuation = AttenuationAtDistance(distance, manager);
    // Pass 0 means no pass, and CalculateAttenuation then measures afresh instead of reusing the
    // stored value. The channel receives the same pair of pass number and attenuation.
    m_AttenuationPass = manager ? manager->GetSpatialPass() : 0;
    channel.SetPassAttenuation(m_AttenuationPass, m_PassAttenuation);
    ApplySpatialBlendAndSpread(channel, distance);
    ApplyReverbZoneMix(channel, distance);
    m_LastPosition = position;
    // Only this channel: the update walks every channel, and each gets its own turn.
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    channel.SetSourceVolume(m_Volume);
    channel.UpdateVolume();
}

// Curves are laid out over distance as a fraction of m_MaxDistance: 25 units with a maximum of 100
// reads the curve at 0.25. A curve with one key is a constant and skips evaluation.
float AudioSource::EvaluateDistanceCurve(const AnimationCurve& curve, float distance) const
{
    if (m_MaxDistance > 0 && curve.GetKeyCount() != 1)
        return curve.Evaluate(distance / m_MaxDistance);
    // Reached with a single key, or with a maximum distance of 0 or less, where the division would
    // be meaningless. The first key's value then stands for the whole curve, and an empty curve
    // gives 0.
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

void AudioSource::ApplySpatialBlendAndSpread(SoundChannelInstance& target, float distance)
{
    SoundChannelInstance* channel = &target;
    const float spatialBlendLevel = std::clamp(EvaluateDistanceCurve(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
    const float spread = std::clamp(EvaluateDistanceCurve(m_SpreadCustomCurve, distance), 0.0f, 1.0f);
    const float stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    FMOD_CHECKED(kAudioSourceFile, channel->set3DPanLevel (spatialBlendLevel));
    // The curve holds a fraction of the full circle, so 0.25 becomes 90 degrees.
    FMOD_CHECKED(kAudioSourceFile, channel->set3DSpread (spread * 360.0f));
    FMOD_CHECKED(kAudioSourceFile, channel->setPan (stereoPan));
}

// Converts a linear mix to hundredths of a decibel. Up to 1 the scale is logarithmic: 0.5 gives
// -602. Above 1 it is linear, and the caller's upper limit of 1.1 gives 1000. Zero, negative and
// not-a-number mixes reach the last line and give -10000, which also keeps log10 away from 0.
int AudioSource::ReverbZoneMixToRoomLevel(float mix)
{
    if (mix > 1.0f)
        return int((mix - 1.0f) * 10000.0f);
    if (mix == 1.0f)
        return 0; // the common full send, without the logarithm
    if (mix > 0.0f)
        return int(2000.0f * std::log10(mix));
    return -10000;
}

void AudioSource::ApplyReverbZoneMix(SoundChannelInstance& target, float distance)
{
    SoundChannelInstance* channel = &target;
    const float mix =
        m_BypassReverbZones ? 0.0f : std::clamp(EvaluateDistanceCurve(m_ReverbZoneMixCustomCurve, distance), 0.0f, 1.1f);
    FMOD_REVERB_CHANNELPROPERTIES props{};
    // The current properties are read first so that only Room changes; setting a freshly zeroed
    // struct would overwrite the channel's other reverb values.
    FMOD_CHECKED(kAudioSourceFile, channel->getReverbProperties (&props));
    props.Room = ReverbZoneMixToRoomLevel(mix);
    FMOD_CHECKED(kAudioSourceFile, channel->setReverbProperties(&props));
}

// While the manager is still in the pass that stored the attenuation, that value is returned as it
// is. Outside it, the position and listener distance are taken anew, because either may have
// moved.
float AudioSource::CalculateAttenuation() const
{
    if (m_AttenuationPass != 0)
        if (const AudioManager* manager = GetAudioManagerPtr(); manager && manager->GetSpatialPass() == m_AttenuationPass)
            return m_PassAttenuation;
    return AttenuationAtDistance(GetListenerDistance(GetGameObject().GetTransform().GetPosition()));
}

float AudioSource::AttenuationAtDistance(float distance) const
{
    return AttenuationAtDistance(distance, GetAudioManagerPtr());
}

float AudioSource::AttenuationAtDistance(float distance, const AudioManager* manager) const
{
    const float scale = manager ? manager->GetRolloffScale() : 1.0f;
    float attenuation = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
            // The roll-off scale stretches only the part of the distance beyond the minimum. With
            // a minimum of 1, a scale of 2 and a distance of 3, the distance becomes 5 and the
            // attenuation 0.2 instead of about 0.33.
            if (scale != 1.0f && m_MinDistance < distance)
                distance = m_MinDistance + scale * (distance - m_MinDistance);
            // The lower bound avoids dividing by 0 when source and listener coincide. Distances
            // under the minimum give more than 1 here and are cut to 1 at the end.
            attenuation = m_MinDistance / std::max(distance, 1e-6f);
            break;
        case kRolloffLinear:
            // With a minimum of 10 and a maximum of 110, a distance of 60 gives 0.5. If the range
            // is empty or reversed, the attenuation stays at 1.
            if (m_MaxDistance - m_MinDistance > 0)
                attenuation = (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance);
            break;
        case kRolloffCustom:
            if (m_MaxDistance > 0)
                attenuation = m_RolloffCustomCurve.Evaluate(distance / m_MaxDistance);
            break;
        default:
            break;
    }
    return std::clamp(attenuation, 0.0f, 1.0f);
}

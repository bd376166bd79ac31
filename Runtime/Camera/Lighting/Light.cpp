/*
 * Keeps a light's settings record in step with the halo, the flare and the light manager's list
 * that depend on it. A change of colour, intensity or pose first makes the record private, then
 * writes it, then runs Precalc, which refreshes derived values and passes the result to the halo
 * and flare managers. Joining the manager takes the list link and the glow slots; leaving gives
 * them back. For animation, a property name is hashed when a curve is bound, the hash travels in
 * the curve target's address field, and a table search turns it into the index that reads and
 * writes switch on.
 */
#include "Runtime/Camera/Lighting/Light.h"

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/Lighting/HaloManager.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Light, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Light)

void ConvertOldLightIntensity(float& intensity)
{
    // The doubling comes before the conversion, because the gamma curve is not linear and the
    // other order would give a different result. Outside linear projects a stored 0.5 simply
    // becomes 1.
    intensity *= 2.0f;
    if (GetProjectColorSpace() == kLinearColorSpace)
        intensity = LinearToGammaSpace(intensity);
}

Light::Light(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ListNode(this),
      m_SharedLightData(ORVEX_NEW(SharedLightData, kMemVertexData)())
{
}

Light::~Light()
{
    // The pointer is null here once CleanupBeforeDestroy has given the reference back.
    if (m_SharedLightData)
        m_SharedLightData->Release(kMemVertexData);
}

// ---- Object and Behaviour slots ----

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_SharedLightData->Reset();
    // The bounce intensity lives in the component and not in the record, so the record's own Reset
    // does not reach it.
    m_BounceIntensity = 1.0f;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_SharedLightData->CheckConsistency();
}

void Light::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UnshareLightData();
    // Written after the unshare, so the ID lands in this light's own record and not in one that
    // another holder still reads.
    m_SharedLightData->m_OwnerInstanceID = GetInstanceID();
    // Bit 0 of the awake mode skips the pose refresh. The refresh has to precede Precalc, because
    // the halo and flare take their position or direction from the record.
    if ((awakeMode & 1) == 0 && IsActiveEnabledWithGameObject())
        RefreshTransform();
    Precalc();
}

void Light::CleanupBeforeDestroy()
{
    if (m_SharedLightData)
    {
        // Release drops just this light's reference and the record may live on with another
        // holder, so the command buffers are removed explicitly first. Clearing the pointer keeps
        // the destructor from releasing a second time.
        m_SharedLightData->RemoveAllCommandBuffers();
        m_SharedLightData->Release(kMemVertexData);
        m_SharedLightData = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void Light::AddToManager()
{
    UnshareLightData();
    RefreshTransform();
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    // Without a manager the node unlinks itself, so that no list keeps pointing at this light.
    if (LightManager* manager = GetLightManagerPtr())
        manager->RemoveLight(*this);
    else
        m_ListNode.RemoveFromList();
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->RemoveHalo(m_HaloHandle);
    // Handle 0 means no halo. It is cleared even when the halo manager is gone, so a later
    // AddToManager asks for a new one.
    m_HaloHandle = 0;
    ReleaseFlare();
}

// ---- operations ----

bool Light::IsActiveEnabledWithGameObject() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->IsActive() && GetEnabled();
}

// Writes into the record, so callers unshare first. Without a GameObject or Transform the old pose
// stays.
void Light::RefreshTransform()
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Transform* transform = gameObject ? gameObject->GetTransformPtr() : nullptr)
        m_SharedLightData->SetTransform(*transform);
}

void Light::OnTransformChanged()
{
    // Moves are ignored while the light is not in the manager; AddToManager reads the pose afresh
    // when it joins.
    if (!IsAddedToManager())
        return;
    UnshareLightData();
    RefreshTransform();
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_SharedLightData->m_Color = color;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    m_SharedLightData->m_Intensity = intensity < 0.0f ? 0.0f : (intensity > 8.0f ? 8.0f : intensity);
    Precalc();
}

// Derived values come first, then the glow. The two setup calls also give their slots back when
// the light has become inactive, so this serves for switching off as well as for updating.
void Light::Precalc()
{
    UnshareLightData();
    m_SharedLightData->Precalc();
    SetupHalo();
    SetupFlare();
}

// A count of 1 means this light is the sole holder and may write in place. Otherwise the copy is
// made before the old reference is released, since that release could free the source. References
// taken from GetLightData before this call may still name the old record.
void Light::UnshareLightData()
{
    if (m_SharedLightData->GetRefCount() == 1)
        return;
    SharedLightData* copy = ORVEX_NEW(SharedLightData, GetMemoryLabel())();
    copy->CopyFrom(*m_SharedLightData);
    m_SharedLightData->Release(kMemVertexData);
    m_SharedLightData = copy;
}

void Light::SetupHalo()
{
    HaloManager* halos = GetHaloManagerPtr();
    SharedLightData& d = *m_SharedLightData;
    if (d.m_DrawHalo && IsActiveEnabledWithGameObject() && halos)
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float strength = settings ? settings->GetHaloStrength() : 0.5f;
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        // Still 0 after AddHalo means no slot was given; the light goes without a halo until a
        // later setup tries again.
        if (m_HaloHandle == 0)
            return;
        const float s = LinearToGammaSpace(strength);
        const float k = d.m_Intensity * s;
        const ColorRGBA32 color(ColorRGBAf(d.m_Color.r * k, d.m_Color.g * k, d.m_Color.b * k, d.m_Color.a * k));
        // The size uses the plain strength, the colour its gamma-converted value: strength 0.5 and
        // range 10 give size 5. The layer becomes a mask bit, so layer 5 gives 32, and the & 31
        // keeps the shift within 32 bits.
        halos->UpdateHalo(m_HaloHandle, d.GetWorldPosition(), color, 1u << (GetGameObject().GetLayer() & 31), this,
                          strength * d.m_Range);
        return;
    }
    if (m_HaloHandle != 0 && halos)
        halos->RemoveHalo(m_HaloHandle);
    m_HaloHandle = 0;
}

void Light::SetupFlare()
{
    SharedLightData& d = *m_SharedLightData;
    PPtr<Flare> flare;
    flare.SetInstanceID(d.m_Flare.instanceID);
    // The cast resolves the reference; a flare that does not resolve leads to the release below,
    // as does an inactive light.
    if (static_cast<Flare*>(flare) && IsActiveEnabledWithGameObject())
    {
        FlareManager& flares = GetFlareManager();
        const bool directional = d.m_Type == kLightDirectional;
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float k = d.m_Intensity;
        // A directional light has no useful position, so its forward direction goes in that
        // argument and the flag tells the two apart.
        flares.UpdateFlare(m_FlareHandle, flare, directional ? d.GetForward() : d.GetWorldPosition(), directional,
                           ColorRGBAf(d.m_Color.r * k, d.m_Color.g * k, d.m_Color.b * k, d.m_Color.a * k),
                           1u << (GetGameObject().GetLayer() & 31), kFlareIgnoreLayers,
                           settings ? settings->GetFlareStrength() : 1.0f,
                           settings ? settings->GetFlareFadeSpeed() : 3.0f);
        return;
    }
    ReleaseFlare();
}

void Light::ReleaseFlare()
{
    if (m_FlareHandle != -1)
        if (FlareManager* flares = GetFlareManagerPtr())
            flares->RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

// ---- the animation binding ----

namespace
{
// The order is a contract: each index is a case number in GetFloatValue and SetFloatValue, the
// first four must follow the channel order of ColorRGBAf, and BindValue treats index 5 as the
// bool.
const char* const kAnimatedAttributes[LightPropertyBinding::kAttributeCount] = {
    "m_Color.r",     "m_Color.g",    "m_Color.b",      "m_Color.a",
    "m_CookieSize",  "m_DrawHalo",   "m_Intensity",    "m_Range",
    "m_Shadows.m_Strength", "m_Shadows.m_Bias", "m_Shadows.m_NormalBias", "m_SpotAngle"};

uint32_t HashAttribute(const char* name)
{
    size_t length = 0;
    while (name[length])
        ++length;
    return CRC32End(UpdateCRC32(CRC32Begin(), name, length));
}

// The address field holds the hash, not a pointer. A pointer into the record would go stale as
// soon as the light unshares it.
uint32_t AttributeOf(const CurveTarget& target)
{
    return uint32_t(reinterpret_cast<uintptr_t>(target.targetAddress));
}

Light* TargetLight(const CurveTarget& bound)
{
    Object* target = bound.targetObject;
    return target && target->IsDerivedFrom(ClassID(Light)) ? static_cast<Light*>(target) : nullptr;
}

LightPropertyBinding* s_Binding = nullptr;

void LightTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}
} // namespace

LightPropertyBinding::LightPropertyBinding()
{
    for (int i = 0; i < kAttributeCount; ++i)
        m_Hashes[i] = HashAttribute(kAnimatedAttributes[i]);
}

int LightPropertyBinding::FindAttribute(uint32_t hash) const
{
    for (int i = 0; i < kAttributeCount; ++i)
        if (m_Hashes[i] == hash)
            return i;
    return -1;
}

float LightPropertyBinding::GetFloatValue(const CurveTarget& bound) const
{
    const Light* light = TargetLight(bound);
    if (!light)
        return 0.0f;
    const SharedLightData& d = light->GetLightData();
    switch (FindAttribute(AttributeOf(bound)))
    {
    case 0: return d.m_Color.r;
    case 1: return d.m_Color.g;
    case 2: return d.m_Color.b;
    case 3: return d.m_Color.a;
    case 4: return d.m_CookieSize;
    case 5: return d.m_DrawHalo ? 1.0f : 0.0f;
    case 6: return d.m_Intensity;
    case 7: return d.m_Range;
    case 8: return d.m_Shadows.m_Strength;
    case 9: return d.m_Shadows.m_Bias;
    case 10: return d.m_Shadows.m_NormalBias;
    case 11: return d.m_SpotAngle;
    default: return 0.0f;
    }
}

void LightPropertyBinding::SetFloatValue(const CurveTarget& bound, float value) const
{
    Light* light = TargetLight(bound);
    if (!light)
        return;
    const int index = FindAttribute(AttributeOf(bound));
    if (index >= 0 && index <= 3)
    {
        // Changes one channel of a copy and sends the whole colour through SetColor, so the halo
        // and flare follow. Index 1 replaces green.
        ColorRGBAf color = light->GetLightData().m_Color;
        (&color.r)[index] = value;
        light->SetColor(color);
        return;
    }
    switch (index)
    {
    case 4:
        light->GetWritableLightData().m_CookieSize = value;
        // Runs before Precalc, so that derived values come from the checked settings.
        light->GetWritableLightData().CheckConsistency();
        light->Precalc();
        break;
    case 5:
        // Any value other than 0 switches the halo on, so a curve passing through 0.5 already
        // shows it.
        light->GetWritableLightData().m_DrawHalo = value != 0.0f;
        light->SetupHalo();
        break;
    case 6:
        light->SetIntensity(value);
        break;
    case 7:
        // Negative values and NaN both fail the comparison and become 0.
        light->GetWritableLightData().m_Range = value > 0.0f ? value : 0.0f;
        light->Precalc();
        break;
    case 8:
        light->GetWritableLightData().m_Shadows.m_Strength = value;
        break;
    case 9:
        light->GetWritableLightData().m_Shadows.m_Bias = value;
        break;
    case 10:
        light->GetWritableLightData().m_Shadows.m_NormalBias = value;
        break;
    case 11:
        light->GetWritableLightData().m_SpotAngle = value;
        light->GetWritableLightData().CheckConsistency();
        light->Precalc();
        break;
    default:
        break;
    }
}

bool LightPropertyBinding::GenerateBinding(const EngineString& propertyName, bool isPPtrCurve,
                                           GenericBinding& out) const
{
    // The hash is stored even for an unknown name; the answer tells whether it can be bound.
    // Reference curves are turned away later, in BindValue.
    out.attribute = HashAttribute(propertyName.c_str());
    return FindAttribute(out.attribute) >= 0;
}

int LightPropertyBinding::BindValue(Object&, const GenericBinding& binding, CurveTarget& inOut) const
{
    const int index = FindAttribute(binding.attribute);
    if (binding.isPPtrCurve || index < 0)
        return -1;
    inOut.targetAddress = reinterpret_cast<void*>(uintptr_t(binding.attribute));
    return index == 5 ? kAnimatedBoolValue : kAnimatedFloatValue;
}

// ---- registration ----

void InitializeClass_Light()
{
    RegisterMessageHandler(ClassID(Light), kTransformChanged, LightTransformChanged, 0);
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    // The check on s_Binding keeps a second call from registering another binding.
    if (IAnimation* animation = GetIAnimation(); animation && !s_Binding)
    {
        s_Binding = ORVEX_NEW(LightPropertyBinding, kMemAnimation)();
        animation->RegisterBinding(ClassID(Light), 25, s_Binding);
    }
}

void CleanupClass_Light()
{
    if (!s_Binding)
        return;
    // Unregistered before the delete, so the animation module is not left with a dangling pointer.
    if (IAnimation* animation = GetIAnimation())
        animation->UnregisterBinding(ClassID(Light), 25);
    ORVEX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

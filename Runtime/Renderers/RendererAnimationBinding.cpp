/*
 * Animates a Renderer through numbers packed into binding attributes. GenerateBinding turns a
 * curve's property name into 32 bits, BindValue checks the object's class and stores the bits in
 * targetAddress, and the value methods unpack them on each call. targetAddress thus holds a
 * number, not an address, and must not be dereferenced. Slot curves replace materials on the
 * renderer, while property curves write to its property sheet and read back from there before
 * falling back to the materials. Registration creates both bindings as a pair, and cleanup
 * unregisters them before deletion.
 */
#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <climits>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPropertyPrefix[] = "material.";
constexpr uint32_t kTypeFloat = 2;

// The two bindings are created and deleted together, so testing this pointer answers for both.
RendererAnimationBinding* s_MaterialSlotBinding = nullptr;
RendererMaterialAnimationBinding* s_MaterialPropertyBinding = nullptr;
// Static: a request made before the name table starts is filled in when it does.
FastPropertyName s_EmissionColor;

// Reverses the cast in BindValue. An attribute of 0xFFFFFFFF comes back as -1, which IsValidSlot
// then refuses.
int32_t SlotOf(const CurveTarget& target)
{
    return int32_t(reinterpret_cast<intptr_t>(target.targetAddress));
}

uint32_t AttributeOf(const CurveTarget& target)
{
    return uint32_t(reinterpret_cast<uintptr_t>(target.targetAddress));
}

/// The slot exists on the renderer now: the material list may have shrunk since binding.
bool IsValidSlot(const Renderer& renderer, int32_t slot)
{
    return slot >= 0 && slot < renderer.GetMaterialCount();
}

// The position in either letter set is the component, so 'g' and 'y' both give 1, with colour true
// for 'g' and false for 'y'. An unknown letter gives -1 and leaves colour untouched.
int ComponentOfLetter(char letter, bool& colour)
{
    static const char kColourLetters[] = "rgba";
    static const char kVectorLetters[] = "xyzw";
    for (int i = 0; i < 4; ++i)
    {
        if (letter == kColourLetters[i] || letter == kVectorLetters[i])
        {
            colour = letter == kColourLetters[i];
            return i;
        }
    }
    return -1;
}
} // namespace

bool ParseMaterialSlotAttribute(const char* name, int32_t& index)
{
    const size_t prefix = sizeof(kMaterialSlotPrefix) - 1;
    if (std::strncmp(name, kMaterialSlotPrefix, prefix) != 0 || !std::strchr(name + prefix, ']'))
        return false;
    // Leading digits as a C integer conversion reads them; a number past 32 bits is refused
    // rather than wrapped, and so is any negative slot.
    const char* p = name + prefix;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps value within 31 bits before the next multiplication, so
        // the 64-bit arithmetic cannot overflow however long the number is.
        if (value > INT32_MAX)
            return false;
    }
    // "-0" passes as slot 0, while "-1" is refused.
    if (negative && value != 0)
        return false;
    index = int32_t(value);
    return true;
}

// ---- material slots ----

void RendererAnimationBinding::SetPPtrValue(const CurveTarget& target, int instanceID) const
{
    auto& renderer = *static_cast<Renderer*>(target.targetObject);
    const int32_t slot = SlotOf(target);
    if (IsValidSlot(renderer, slot))
        renderer.SetMaterial(slot, PPtr<Material>::FromInstanceID(instanceID));
}

int RendererAnimationBinding::GetPPtrValue(const CurveTarget& target) const
{
    const auto& renderer = *static_cast<const Renderer*>(target.targetObject);
    const int32_t slot = SlotOf(target);
    return IsValidSlot(renderer, slot) ? renderer.GetMaterial(slot).GetInstanceID() : 0;
}

bool RendererAnimationBinding::GenerateBinding(const EngineString& propertyName, bool isPPtrCurve,
                                               GenericBinding& out) const
{
    int32_t index = 0;
    if (!isPPtrCurve || !ParseMaterialSlotAttribute(propertyName.c_str(), index))
        return false;
    // The parser yields no negative index, so the conversion to unsigned loses nothing.
    out.attribute = uint32_t(index);
    return true;
}

int RendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding,
                                        CurveTarget& inOut) const
{
    if (!target.IsDerivedFrom(ClassID(Renderer)))
        return -1;
    inOut.targetObject = &target;
    // Going through int32_t first extends the sign to pointer width, which is what SlotOf expects
    // when it narrows the value again.
    inOut.targetAddress = reinterpret_cast<void*>(intptr_t(int32_t(binding.attribute)));
    return ClassID(Material);
}

// ---- material properties ----

float RendererMaterialAnimationBinding::GetFloatValue(const CurveTarget& target) const
{
    auto& renderer = *static_cast<Renderer*>(target.targetObject);
    const uint32_t attribute = AttributeOf(target);
    // The top two bits give 0 for a vector letter, 1 for a colour letter and 2 for a float.
    // "material._Color.g" sets 0x50000000 above the name bits, so it reads back as type 1,
    // component 1. GenerateBinding does not combine the colour and float flags, which would be
    // type 3.
    const uint32_t type = attribute >> 30;
    if (type == 3)
        return 0.0f;
    const int id = int(attribute & kNameMask);
    const int component = int((attribute >> 28) & 3);
    // SetFloatValue writes to the sheet, so an animated value is found here first. A negative
    // offset means the sheet lacks the property, and the materials are asked instead.
    if (const ShaderPropertySheet* sheet = renderer.GetCustomProperties())
    {
        if (type == kTypeFloat)
        {
            const int32_t offset = sheet->FindFloatProperty(id);
            if (offset >= 0)
                return sheet->GetFloatAt(offset);
        }
        else
        {
            const int32_t offset = sheet->FindVectorProperty(id);
            if (offset >= 0)
                return sheet->GetVectorAt(offset)[component];
        }
    }
    // The first non-null material that has the property answers, even if later slots hold other
    // values.
    for (int i = 0, count = renderer.GetMaterialCount(); i < count; ++i)
    {
        Material* material = renderer.GetMaterial(i);
        if (!material || !material->HasProperty(id))
            continue;
        return type == kTypeFloat ? material->GetFloat(id) : material->GetColor(id)[component];
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    auto& renderer = *static_cast<Renderer*>(target.targetObject);
    const uint32_t attribute = AttributeOf(target);
    const uint32_t type = attribute >> 30;
    const int id = int(attribute & kNameMask);
    const int component = int((attribute >> 28) & 3);
    ShaderPropertySheet& sheet = renderer.GetWritableCustomProperties();
    if (type == kTypeFloat)
        sheet.SetFloat(id, 0, value);
    else if (type < 2)
        sheet.SetVectorComponent(id, component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0, value);
    // The hash is recomputed after the write so that it covers the new value.
    sheet.ComputeHash();

    // The emission goes to Enlighten just when component 2 (b or z) of _EmissionColor is written,
    // so curves on r, g and b cause one update rather than three. Lightmap indices above 0xFFFD
    // end here too.
    if (type >= 2 || component != 2 || id != s_EmissionColor.index ||
        renderer.m_RealtimeLightmapIndex > 0xFFFD)
        return;
    // The whole vector is read back from the sheet, so the update carries the other components as
    // well as the one just written.
    const int32_t offset = sheet.FindVectorProperty(id);
    IEnlighten* enlighten = GetIEnlighten();
    if (offset >= 0 && enlighten)
        enlighten->UpdateRendererEmission(renderer, sheet.GetVectorAt(offset));
}

bool RendererMaterialAnimationBinding::GenerateBinding(const EngineString& propertyName, bool isPPtrCurve,
                                                       GenericBinding& out) const
{
    const size_t prefix = sizeof(kMaterialPropertyPrefix) - 1;
    if (isPPtrCurve || propertyName.size() < prefix ||
        std::memcmp(propertyName.c_str(), kMaterialPropertyPrefix, prefix) != 0)
        return false;
    const char* rest = propertyName.c_str() + prefix;
    const size_t restLength = propertyName.size() - prefix;
    const char* dot = static_cast<const char*>(std::memchr(rest, '.', restLength));
    if (!dot)
    {
        // The returned ID is dropped. The call matters for its effect on the name table, which
        // BindValue later searches by hash.
        GetPropertyIdByName(rest);
        out.attribute = ComputePropertyNameHash(rest) | kFloatFlag;
        return true;
    }
    // Exactly one character may follow the first dot. For "_Color.g" the dot is at 6 and 6 + 2
    // equals the length 8, while "_Color.rg" has length 9 and is refused.
    if (size_t(dot - rest) + 2 != restLength)
        return false;
    bool colour = false;
    const int component = ComponentOfLetter(dot[1], colour);
    if (component < 0)
        return false;
    // Copies the name without its component letter, because the hash and ID functions take a
    // terminated string.
    const EngineString property(rest, size_t(dot - rest));
    GetPropertyIdByName(property.c_str());
    out.attribute =
        ComputePropertyNameHash(property.c_str()) | (uint32_t(component) << 28) | (colour ? kColorFlag : 0);
    return true;
}

int RendererMaterialAnimationBinding::BindValue(Object& target, const GenericBinding& binding,
                                                CurveTarget& inOut) const
{
    if (!target.IsDerivedFrom(ClassID(Renderer)))
        return -1;
    int id = -1;
    // Swaps the name hash for the property ID and keeps the flag and component bits. If the lookup
    // leaves id at -1, the name bits become 0x0FFFFFFF and the binding still succeeds.
    FindPropertyIdByNameHash(binding.attribute & kNameMask, id);
    const uint32_t bound = (uint32_t(id) & kNameMask) | (binding.attribute & ~kNameMask);
    inOut.targetObject = &target;
    inOut.targetAddress = reinterpret_cast<void*>(uintptr_t(bound));
    return kAnimatedFloatValue;
}

// ---- registration ----

void InitializeRendererAnimationBindings()
{
    // Done ahead of the early return, so SetFloatValue's comparison has its ID even when there is
    // no animation module.
    s_EmissionColor.Init("_EmissionColor");
    IAnimation* animation = GetIAnimation();
    if (!animation || s_MaterialSlotBinding)
        return;
    s_MaterialSlotBinding = ORVEX_NEW(RendererAnimationBinding, kMemAnimation)();
    s_MaterialPropertyBinding = ORVEX_NEW(RendererMaterialAnimationBinding, kMemAnimation)();
    animation->RegisterBinding(ClassID(Renderer), kRendererBindingType, s_MaterialSlotBinding);
    animation->RegisterBinding(ClassID(Renderer), kRendererMaterialBindingType, s_MaterialPropertyBinding);
}

void CleanupRendererAnimationBindings()
{
    if (!s_MaterialSlotBinding)
        return;
    // Unregistering comes before deletion, so the animation module is not left with pointers to
    // freed bindings.
    if (IAnimation* animation = GetIAnimation())
    {
        animation->UnregisterBinding(ClassID(Renderer), kRendererBindingType);
        animation->UnregisterBinding(ClassID(Renderer), kRendererMaterialBindingType);
    }
    ORVEX_DELETE(s_MaterialSlotBinding, kMemAnimation);
    ORVEX_DELETE(s_MaterialPropertyBinding, kMemAnimation);
    // Null pointers let a later initialization create and register the pair again.
    s_MaterialSlotBinding = nullptr;
    s_MaterialPropertyBinding = nullptr;
}

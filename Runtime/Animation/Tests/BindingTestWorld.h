/*
 * Supplies the components, name hash and fixture with which the curve-binding tests exercise the
 * binding registry. The probes declare their fields through Transfer, and the fixture's Make asks
 * the registry to turn a path, class and property name into a binding. NearValue and FarValue
 * share a field name but not its place in memory, which shows whether a lookup respects the actual
 * class.
 */
#pragma once
// The curve-binding tests' world: the renderer fixture's registry and scene, the process's
// binding registry, and components whose fields cover what the binders classify.
#include <cstdint>
#include <string>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Serialize/TransferFlags.h"

/// Fields of every kind the field tables tell apart; class 312.
class AnimatedProbe : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(AnimatedProbe, Component, 312, false)
    ORVEX_DECLARE_SERIALIZE_WITH()
    AnimatedProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_Visible, "m_Visible");
        // Stored as an integer but flagged as a bool, in contrast to m_Count, which has the same
        // type and no flag.
        transfer.Transfer(m_Flag, "m_Flag", kMetaFlagIntegerShownAsBool);
        transfer.Transfer(m_Count, "m_Count");
        // Three single-byte fields come before this, so the stream is aligned again before the
        // next float.
        transfer.Align();
        // An ordinary float like m_Speed; only the flag excludes it from animation.
        transfer.Transfer(m_Locked, "m_Locked", kMetaFlagNotAnimatable);
        transfer.Transfer(m_Material, "m_Material");
    }

    float m_Speed = 0.0f;
    ColorRGBAf m_Color{0, 0, 0, 0};
    bool m_Visible = false;
    uint8_t m_Flag = 0;
    uint8_t m_Count = 0; ///< an integer without the bool flag
    float m_Locked = 0.0f;
    PPtr<Material> m_Material;
};

/// A base class whose derived classes keep "m_Value" at different offsets; classes 313 to 315.
class ValueBase : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(ValueBase, Component, 313, true)
    ValueBase(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};
class NearValue : public ValueBase
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(NearValue, ValueBase, 314, false)
    ORVEX_DECLARE_SERIALIZE_WITH()
    NearValue(MemLabelIdentifier label, ObjectCreationMode mode) : ValueBase(label, mode) {}
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    float m_Value = 0.0f;
};
class FarValue : public ValueBase
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(FarValue, ValueBase, 315, false)
    ORVEX_DECLARE_SERIALIZE_WITH()
    FarValue(MemLabelIdentifier label, ObjectCreationMode mode) : ValueBase(label, mode) {}
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    // Pushes m_Value at least 64 bytes further back than in NearValue. It isn't transferred, so it
    // affects the memory layout but not the serialized data.
    float m_Padding[16] = {};
    float m_Value = 0.0f;
};

namespace bindingtest
{
// CRC32 of the text without its terminating zero; text must not be null.
inline uint32_t Hash(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

class BindingTest : public renderertest::RendererTest
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // Looks the registry up on every call, because SetUp replaces it and a kept reference would
    // dangle.
    AnimationBindingRegistry& Registry() { return *GetAnimationBindingRegistry(); }
    /// A child named name under parent.
    GameObject& MakeChild(GameObject& parent, const char* name);
    // Makes a binding through the current registry. Pass pptr as true for an object reference such
    // as m_Material; the default suits plain values.
    GenericBinding Make(const char* path, int classID, const char* property, bool pptr = false)
    {
        GenericBinding binding;
        Registry().MakeBinding(path, classID, 0, property, pptr, binding);
        return binding;
    }
};
} // namespace bindingtest

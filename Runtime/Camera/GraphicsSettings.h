#pragma once
// The project-wide shader choices of the rendering paths: the shaders of the deferred
// shading, deferred reflections and legacy deferred lighting passes, the shaders always in
// the build, the variant collections warmed up when graphics start, and whether
// directional shadows are resolved in screen space. Loaded once from the global managers
// file; nothing changes it at run time.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

/// Shader variant collections are not among the engine's registered classes yet; their
/// stored class ID is fixed all the same.
inline constexpr ClassIDType kClassIDShaderVariantCollection = 200;

/// A reference to an object of a class this build may not define, stored under the
/// type name "PPtr<Class>" like any reference.
template <const char* kTypeName, ClassIDType kTargetClassID> struct TypedObjectReference
{
    int instanceID = 0;

    static const char* GetTypeString() { return kTypeName; }
    /// The object when it is in memory or loads from its file and is of the target class;
    /// else null.
    Object* Resolve() const
    {
        Object* object = InstanceIDToObjectOrLoad(instanceID);
        return object && object->IsDerivedFrom(kTargetClassID) ? object : nullptr;
    }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferPPtr(instanceID, transfer);
    }
};
inline constexpr char kShaderReferenceType[] = "PPtr<Shader>";
inline constexpr char kShaderVariantCollectionReferenceType[] = "PPtr<ShaderVariantCollection>";
typedef TypedObjectReference<kShaderReferenceType, ClassID(Shader)> ShaderReference;
typedef TypedObjectReference<kShaderVariantCollectionReferenceType, kClassIDShaderVariantCollection>
    ShaderVariantCollectionReference;

/// The shader of one built-in pass; what the mode means is up to the loop that uses it
/// (0 on the deferred reflections turns them off).
struct BuiltinShaderSettings
{
    ShaderReference m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

struct PlatformShaderSettings
{
    bool useScreenSpaceShadows = false;

    static const char* GetTypeString() { return "PlatformShaderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useScreenSpaceShadows, "useScreenSpaceShadows");
        transfer.Align();
    }
};

class GraphicsSettings : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

    /// Built-in pass kinds of GetBuiltinShaderSettings.
    enum BuiltinShaderKind
    {
        kDeferredShading = 0,
        kDeferredReflections = 1,
        kLegacyDeferredLighting = 2,
    };

    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Modes back to 1 and screen-space shadows off; the shader references stay.
    void ResetFromContext() override;

    /// The record of the kind; a kind outside 0..2 answers the deferred shading record.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int kind);
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int kind) const;
    bool UseScreenSpaceShadows() const { return m_ShaderSettings.useScreenSpaceShadows; }
    void SetUseScreenSpaceShadows(bool on) { m_ShaderSettings.useScreenSpaceShadows = on; }

    /// Warms up every preloaded collection that resolves, in stored order; a reference that
    /// does not resolve is skipped.
    void WarmupPreloadedShaders();

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    dynamic_array<ShaderReference> m_AlwaysIncludedShaders{kMemRenderer};
    dynamic_array<ShaderVariantCollectionReference> m_PreloadedShaders{kMemRenderer};
    PlatformShaderSettings m_ShaderSettings;
};

template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_ShaderSettings, "m_ShaderSettings");
}

/// What the shader code supplies to the settings; an empty entry means that code is not in
/// this build, and its step is skipped.
struct GraphicsSettingsHooks
{
    /// ShaderVariantCollection::WarmUp of a resolved collection.
    void (*warmUpShaderVariantCollection)(Object& collection) = nullptr;
};
GraphicsSettingsHooks& GetGraphicsSettingsHooks();

/// The manager in ManagerContext slot 6; the reference form is for callers that run after
/// the global managers are loaded, the pointer form (null while absent) for the others.
GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsPtr();

void RegisterClass_GraphicsSettings();
/// Create and destroy the render manager, and install the player's warm-up service.
void InitializeClass_GraphicsSettings();
void CleanupClass_GraphicsSettings();

#pragma once
// A material's render state as one reference-counted bundle: the shader the properties were
// built for, the built property sheet, the keyword set and the two state hashes. Render nodes
// and the render thread hold references while the material goes on changing: a material
// writes only a bundle nobody else holds, copying it first otherwise.
#include <cstdint>

#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Shader;

class SharedMaterialData : public ThreadSharedObject
{
public:
    enum Flags : uint8_t
    {
        kChanged = 1 << 0,     ///< properties changed since the material last drew
        kBuilt = 1 << 1,       ///< properties built from the shader
        kHashesDirty = 1 << 2, ///< both hashes must be recomputed
    };

    SharedMaterialData() : properties(kMemMaterial) {}
    /// Reference count 1; everything else copied, the sheet under the Material label.
    SharedMaterialData(const SharedMaterialData& other)
        : ThreadSharedObject(), shader(other.shader), properties(kMemMaterial, other.properties),
          keywords(other.keywords), shadowCasterHash(other.shadowCasterHash), stateKeyHash(other.stateKeyHash),
          flags(other.flags & (kChanged | kBuilt | kHashesDirty))
    {
    }
    ~SharedMaterialData() override = default;

    bool IsBuilt() const { return (flags & kBuilt) != 0; }
    bool HasChanged() const { return (flags & kChanged) != 0; }
    bool AreHashesDirty() const { return (flags & kHashesDirty) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }

    /// Every holder releases through here: the bundle lives under the Material label.
    void Release() { ThreadSharedObject::Release(kMemMaterial); }

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    int32_t shadowCasterHash = 0;
    int32_t stateKeyHash = 0;
    uint8_t flags = 0;
};

namespace Lumeric
{
class Pass;
}
class ShaderChannelBindings;
struct ShaderPassContext;
class Shader;
/// Applies a pass with a material's shared data as it stands (render nodes hold it): the
/// material's keywords are OR-ed into the context's for the application only.
const ShaderChannelBindings* ApplyPassWithMaterialData(const SharedMaterialData& data, Lumeric::Pass& pass,
                                                       ShaderPassContext& context, Shader* shader, int passIndex);

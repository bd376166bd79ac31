#pragma once
// The lens-flare asset as the flare code reads it: its elements, texture, texture layout and
// fog flag. The class is not in this engine's class set, so no loaded light resolves one and
// no flare is drawn from level data; a build that provides the asset implements and
// registers this class.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Texture;

/// One textured quad of a flare.
struct FlareElement
{
    int32_t imageIndex = 0; ///< cell in the texture layout
    float position = 0;     ///< 0 at the light's screen position, 1 at the view centre
    float size = 0;         ///< the quad's half-size is size × view depth × 0.01
    ColorRGBAf color{1, 1, 1, 1};
    bool useLightColor = false;
    bool rotate = false; ///< turn the quad towards the view centre
    bool zoom = false;   ///< scale the size by the brightness
    bool fade = false;   ///< with useLightColor: also multiply by the brightness
};

class Flare : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(Flare, NamedObject, 323, false)

    Flare(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    dynamic_array<FlareElement> m_Elements{kMemDefault};
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
};

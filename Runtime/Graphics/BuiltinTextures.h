#pragma once
// The textures the engine makes in code at start-up: neutral defaults for unassigned shader
// textures, the lighting, dithering and specular lookup tables, and the default texture of
// each dimension, bound to the device's built-in texture properties.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Cubemap;
class Texture2D;
class Texture3D;

/// Creates them once per process; later calls do nothing.
void CreateBuiltinTextures();

/// Null before CreateBuiltinTextures and after the object clean-up took them.
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
/// The default texture-env record of a dimension (0 to 5).
const ShaderTextureRecord& GetDefaultTexEnv(int dimension);

/// New run-time textures, reset and awoken with the mode.
Texture2D* CreateTexture2DFromCode(int awakeMode, MemLabelIdentifier label);
Cubemap* CreateCubemapFromCode(int awakeMode, MemLabelIdentifier label);
Texture3D* CreateTexture3DFromCode(int awakeMode, MemLabelIdentifier label);

/// The generators, for their tests.
namespace BuiltinTextureGenerators
{
/// The four bytes of the random-rotation texel for the generator's state word w.
void RandomRotationTexel(uint32_t w, uint8_t out[4]);
uint8_t Halo(int x, int y);
/// The 256 bytes of the 2D and 3D dither masks.
void DitherPatterns(uint8_t out[256]);
float NHxRoughness(int x, int y);
} // namespace BuiltinTextureGenerators

// OrvexEngine.Texture2D's static getters.
ScriptingObjectPtr Texture2D_Get_Custom_PropWhiteTexture();

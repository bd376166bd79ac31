#pragma once
// The main colour and main texture property names of the built-in shaders, behind
// Material.color and Material.mainTexture.
namespace OrvexEngine
{
inline constexpr const char kMainColorPropertyName[] = "_Color";
inline constexpr const char kMainTexturePropertyName[] = "_MainTex";
} // namespace OrvexEngine

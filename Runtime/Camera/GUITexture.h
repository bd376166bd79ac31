#pragma once
// Drawing a texture into a screen rectangle the way the immediate-mode GUI does: pixel-snapped
// edges, a source rectangle in texture coordinates, optional fixed-size borders (nine-slice),
// a vertex colour and the caller's material or the default GUI material.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Texture;
namespace Orvex
{
class Material;
}

/// "DrawGUITexture: texture is null" for a null texture; nothing when no dynamic-buffer chunk
/// can be had. A null material draws with the default GUI material.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, const ColorRGBA32& color,
                    Orvex::Material* material);
/// The whole texture, no borders.
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color,
                          Orvex::Material* material);
/// The whole texture with fixed-size borders.
void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
                               int topBorder, int bottomBorder, const ColorRGBA32& color, Orvex::Material* material);

/// "_MainTex"'s scale for a texture the device stored padded to a power of two; (1, 1) for
/// any other.
Vector2f GUITextureScale(const Texture& texture);
/// The default GUI material, made from "Internal-GUITexture.shader" on first use; null
/// without that resource.
Orvex::Material* GetDefaultGUIMaterial();

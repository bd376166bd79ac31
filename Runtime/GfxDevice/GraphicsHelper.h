#pragma once
// Small operations many renderers share: clearing the active target (through the device,
// or with a quad of the built-in clear shader when only part of it is to be cleared), a
// textured unit quad in immediate mode, the main-thread preparation of a pass's program
// values, and binding a set of colour and depth surfaces.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class GpuProgram;
class GpuProgramParameters;
class ShaderChannelBindings;
class ShaderPropertySheet;
class Shader;
struct ShaderPassContext;
namespace Lumeric
{
class SubProgram;
}

namespace GraphicsHelper
{
/// Flags: bit 0 colour, bit 1 depth, bit 2 stencil.
void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderPassContext& context);
/// Draws a far-plane quad with pass (flags & 7) of the clear shader; nothing without the
/// shader or when its sub-shader does not have exactly 8 passes.
void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context);
/// The same with the given shader in place of the built-in clear shader.
void ClearWithQuad(Shader* clearShader, uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context);
/// A unit quad at z 0.1 with texture coordinates up to (u, v); flipped puts v at y 0.
void DrawQuad(GfxDevice& device, const ShaderChannelBindings* channels, bool flipV, float u, float v);
/// Per stage: the program, its layout and a pointer to its values in `buffer` (all null for a
/// stage the pass lacks). Pointers are formed after the buffer stopped growing.
void SetShaders(dynamic_array<uint8_t>& buffer, GpuProgram* outPrograms[kShaderTypeCount],
                const GpuProgramParameters* outParams[kShaderTypeCount], const uint8_t* outValues[kShaderTypeCount],
                Lumeric::SubProgram* const subPrograms[kShaderTypeCount], const ShaderPropertySheet& properties,
                ShaderPassContext& context);
} // namespace GraphicsHelper

/// Binds the surfaces; their pending load and store actions go to this binding only.
void ApplyRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase** colors, RenderSurfaceBase* depth,
                        int mipLevel, int cubeFace, uint32_t flags);

#pragma once
// A camera's image filters: the after-opaque and final lists of script filters, the
// intermediate textures the camera renders into while it has filters, and the current
// target after the last stage that ran.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

class RenderTexture;
class Texture;
namespace Orvex
{
class Material;
}
/// One script filter (its behaviour, its callback and two flags; Runtime/Mono/MonoBehaviour.h).
struct ImageFilter;

/// Pointer-aligned: the filter record is declared where the behaviours are.
typedef dynamic_array<ImageFilter, alignof(void*)> ImageFilterList;

class ImageFilters
{
public:
    /// Into its list by its flag, after the last filter whose component index is not above
    /// its own (at the front when none is).
    void Add(const ImageFilter& filter);
    /// Every entry with the filter's behaviour and callback, from both lists.
    void Remove(const ImageFilter& filter);

    bool HasFilters() const { return !m_AfterOpaque.empty() || !m_Final.empty(); }
    bool HasAfterOpaqueFilters() const { return !m_AfterOpaque.empty(); }
    ImageFilterList& GetAfterOpaqueFilters() { return m_AfterOpaque; }
    ImageFilterList& GetFinalFilters() { return m_Final; }

    /// At the start of a render; nothing happens without filters and without the need of
    /// an intermediate target.
    void Prepare(bool needsIntermediate, bool hdr, int antiAliasing);
    RenderTexture* GetFirstTemporary() const { return m_FirstTemporary; }
    RenderTexture* GetSecondTemporary() const { return m_SecondTemporary; }
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }
    /// The first intermediate texture when the after-opaque list is empty, when the final
    /// list is empty and no intermediate target is needed, or when none is needed and the
    /// screen was grabbed; else the second.
    RenderTexture* GetStageSource(bool needsIntermediate, bool grabbed) const;
    /// Runs one stage.
    void Render(RenderTexture* finalTarget, bool needsIntermediate, bool afterOpaque, bool screenGrabbed, bool hdr);

    /// Draws the material over the destination (null: the back buffer) with the source as
    /// "_MainTex"; pass -1 draws every pass of the first sub-shader.
    static void Blit(Texture* source, RenderTexture* destination, Orvex::Material* material, int pass,
                     bool bindDestination, int cubeFace, const Vector2f& sourceScale, const Vector2f& sourceOffset);
    /// Copies with the blit-copy material, or grabs the current target into the destination
    /// when there is no source.
    static void BlitCopy(Texture* source, RenderTexture* destination);
    /// "Hidden/BlitCopy" in a hidden material made on first use; null (and an error) while
    /// the shader is missing.
    static Orvex::Material* GetBlitCopyMaterial();
    /// Engine clean-up: the material is forgotten.
    static void ForgetBlitCopyMaterial();

private:
    RenderTexture* TakeChainTexture(bool hdr) const;
    void ReleaseToPool(RenderTexture* texture);

    int m_AntiAliasing = 1;
    ImageFilterList m_AfterOpaque{kMemRenderer};
    ImageFilterList m_Final{kMemRenderer};
    RenderTexture* m_FirstTemporary = nullptr;
    RenderTexture* m_SecondTemporary = nullptr;
    RenderTexture* m_CurrentTarget = nullptr;
};

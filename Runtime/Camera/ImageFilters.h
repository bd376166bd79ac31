#pragma once
// A camera's image filters: the after-opaque and final lists of script filters, the
// intermediate textures the camera renders into while it has filters, and the current
// target after the last stage that ran.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class RenderTexture;
/// One script filter (its behaviour, its callback and two flags; Runtime/Mono/MonoBehaviour.h).
struct ImageFilter;

/// Pointer-aligned: the filter record is declared where the behaviours are.
typedef dynamic_array<ImageFilter, alignof(void*)> ImageFilterList;

class ImageFilters
{
public:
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

private:
    ImageFilterList m_AfterOpaque{kMemRenderer};
    ImageFilterList m_Final{kMemRenderer};
    RenderTexture* m_FirstTemporary = nullptr;
    RenderTexture* m_SecondTemporary = nullptr;
    RenderTexture* m_CurrentTarget = nullptr;
};

#pragma once
// A camera's image filters: the after-opaque and final lists of script filters, the
// intermediate textures the camera renders into while it has filters, and the current
// target after the last stage that ran.
#include <cstdint>

class RenderTexture;

class ImageFilters
{
public:
    bool HasFilters() const { return m_AfterOpaqueCount + m_FinalCount > 0; }
    bool HasAfterOpaqueFilters() const { return m_AfterOpaqueCount > 0; }

    /// At the start of a render; nothing happens without filters and without the need of
    /// an intermediate target.
    void Prepare(bool needsIntermediate, bool hdr, int antiAliasing);
    RenderTexture* GetFirstTemporary() const { return m_FirstTemporary; }
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }
    RenderTexture* GetStageSource(bool needsIntermediate, bool grabbed) const;
    /// Runs one stage.
    void Render(RenderTexture* finalTarget, bool needsIntermediate, bool afterOpaque, bool screenGrabbed, bool hdr);

private:
    int m_AfterOpaqueCount = 0;
    int m_FinalCount = 0;
    RenderTexture* m_FirstTemporary = nullptr;
    RenderTexture* m_SecondTemporary = nullptr;
    RenderTexture* m_CurrentTarget = nullptr;
};

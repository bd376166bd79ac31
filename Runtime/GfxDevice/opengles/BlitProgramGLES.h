#pragma once
// A tiny program that draws one full-screen triangle sampling a texture: the present path
// copies the engine's colour buffer with it, and copies that change format draw with it.
// One source serves ES 2 and ES 3 through a version line and a block of macros.
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"

class BlitProgramGLES
{
public:
    /// Variant 0 draws opaque (alpha 1), variant 1 all four channels. True when a program exists;
    /// a failed attempt is tried again by the next call.
    bool Create(ApiLayerGLES& api, int variant);
    void Destroy(ApiLayerGLES& api);
    bool Exists() const { return m_Program != 0; }

    /// Into the bound framebuffer over the current viewport.
    void Draw(ApiLayerGLES& api, GLuint texture, const float uvOffsetAndScale[4]);
    void DrawWhole(ApiLayerGLES& api, GLuint texture);
    /// The rectangle of the source texture into the destination rectangle; the viewport and an
    /// enabled scissor come back as they were.
    void DrawRegion(ApiLayerGLES& api, int sourceWidth, int sourceHeight, GLuint texture, int x, int y, int width,
                    int height, const RectGLES& destination);

    static std::string VertexSource(int level);
    static std::string FragmentSource(int level, int variant);

    GLuint Program() const { return m_Program; }

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
};

/// The process-wide instance of the present path; destroyed by the shell's GLES teardown.
BlitProgramGLES& GetGLESBlitProgram();
void DestroyGLESBlitProgram(ApiLayerGLES& api);

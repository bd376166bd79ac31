#pragma once
// What the texture tests on Mesa read textures back with: a program that fetches texel for
// texel (texelFetch of one level) into an RGBA8 framebuffer, read back as RGBA8 rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

class TexelFetchReader
{
public:
    /// Builds the program on the API layer's current context.
    explicit TexelFetchReader(ApiLayerGLES& api) : m_Api(api)
    {
        static const char* const kVertex =
            "#version 300 es\n"
            "void main() {\n"
            "  vec2 p = vec2(gl_VertexID == 2 ? 3.0 : -1.0, gl_VertexID == 1 ? 3.0 : -1.0);\n"
            "  gl_Position = vec4(p, 0.0, 1.0);\n"
            "}\n";
        static const char* const kFragment =
            "#version 300 es\n"
            "precision highp float;\n"
            "uniform highp sampler2D tex;\n"
            "uniform int level;\n"
            "out vec4 color;\n"
            "void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), level); }\n";
        GLuint vs = api.CreateShader(0, kVertex);
        GLuint fs = api.CreateShader(4, kFragment);
        EXPECT_TRUE(api.CheckShader(vs) && api.CheckShader(fs));
        m_Program = api.CreateGraphicsProgram(vs, 0, 0, 0, fs);
        api.LinkProgram(m_Program);
        EXPECT_TRUE(api.CheckProgram(m_Program));
        api.DeleteShader(vs);
        api.DeleteShader(fs);
    }
    ~TexelFetchReader() { m_Api.DeleteProgram(m_Program); }
    TexelFetchReader(const TexelFetchReader&) = delete;
    TexelFetchReader& operator=(const TexelFetchReader&) = delete;

    /// Level `level` (width × height) of the 2D texture. With nearest, the texture's filters
    /// become GL_NEAREST first, which makes a texture of one level complete.
    std::vector<uint8_t> Read(GLuint texture, int level, int width, int height, bool nearest = false)
    {
        const GLESEntryPoints& gl = m_Api.gl;
        GLuint target = 0, framebuffer = 0;
        gl.glGenTextures(1, &target);
        m_Api.BindTextureOnUnit(1, target, 2);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        gl.glGenFramebuffers(1, &framebuffer);
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
        m_Api.BindFramebuffer(kGLESReadFramebuffer, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_TRUE(m_Api.CheckFramebufferStatus());
        m_Api.BindTextureOnUnit(0, texture, 2);
        if (nearest)
        {
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        m_Api.SelectProgram(m_Program, false, 0);
        gl.glUniform1i(gl.glGetUniformLocation(m_Program, "tex"), 0);
        gl.glUniform1i(gl.glGetUniformLocation(m_Program, "level"), level);
        gl.glViewport(0, 0, width, height);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, 0);
        m_Api.BindFramebuffer(kGLESReadFramebuffer, 0);
        m_Api.DeleteFramebuffer(framebuffer, 0);
        m_Api.DeleteTexture(target);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }

private:
    ApiLayerGLES& m_Api;
    GLuint m_Program = 0;
};

/*
 * Compiles and links the GLSL of a built shader on a real OpenGL ES 3 context, so that a bad
 * variant is found while building. A caller first opens the context, which is kept for the life of
 * the process, and then passes the built shader. Each record with text is split into a vertex and
 * a fragment text, compiled and linked, and its GL objects are deleted before the next record. The
 * first failure ends the run with the source line, the variant and GL's log in the error.
 */
#include "Tools/ShaderBuilder/ShaderGLCheck.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <vector>

#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

namespace
{
// GL's length counts the closing null. The buffer has at least one zeroed byte, so an object
// without a log gives an empty string rather than a read through an empty vector.
std::string InfoLog(GLuint object, bool program)
{
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(size_t(length > 0 ? length : 1), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, log.data())
            : glGetShaderInfoLog(object, length, nullptr, log.data());
    return log.data();
}

/// Zero with the info log in log when the text does not compile.
GLuint Compile(GLenum stage, const EngineString& text, std::string& log)
{
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    log = InfoLog(shader, false);
    glDeleteShader(shader);
    return 0;
}

// Names a variant for the error text: record 3 of type 4 with POINT gives "sub-program 3 (gles3
// keywords POINT)", and record 0 of type 5 without any gives "sub-program 0 (gles no keywords)".
std::string Describe(const ShaderBlobRecord& record, size_t index)
{
    std::string text = "sub-program " + std::to_string(index) + (record.programType == 5 ? " (gles " : " (gles3 ");
    text += record.keywords.empty() ? "no keywords" : "keywords";
    for (const std::string& keyword : record.keywords)
        text += " " + keyword;
    return text + ")";
}
} // namespace

bool OpenShaderGLCheck(const char* tool)
{
    // Only a context that was created is remembered. Later calls just make it current again, while
    // a failed opening is tried anew on the next call.
    static GLContext* s_Context = nullptr;
    if (!s_Context && GLInitializeDisplay())
        s_Context = GLContext::Create(kGLContextAPIGLES3);
    if (s_Context && GLContext::SetCurrent(s_Context))
        return true;
    std::printf("%s: EGL did not open; the shaders are not checked on GL\n", tool);
    return false;
}

bool CheckShaderOnGL(const BuiltShader& built, const std::string& fileName, std::string& error)
{
    for (size_t i = 0; i < built.records.size(); ++i)
    {
        const ShaderBlobRecord& record = built.records[i];
        // A record without text has nothing to compile: the fragment stage is cut from the same
        // text as the vertex stage, not taken from a record of its own.
        if (record.code.empty())
            continue;
        const int level = record.programType == 5 ? kGfxLevelES2 : kGfxLevelES3;
        const GlslStageTextsGLES texts = SplitGlslSourceGLES(EngineString(record.code.c_str()));
        const std::string where = fileName + "(" + std::to_string(i < built.recordLines.size() ? built.recordLines[i] : 0) +
                                  "): " + Describe(record, i);
        std::string log;
        const GLuint vertex = Compile(GL_VERTEX_SHADER, texts.vertex, log);
        if (!vertex)
        {
            error = where + ": the vertex text does not compile:\n" + log;
            return false;
        }
        // Only the fragment text is patched for the level; the vertex text is compiled as the
        // split returned it.
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, PatchFragmentTextGLES(texts.fragment, level, false), log);
        if (!fragment)
        {
            glDeleteShader(vertex);
            error = where + ": the fragment text does not compile:\n" + log;
            return false;
        }
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // The log belongs to the program object, so it has to be fetched before the deletion
        // below. The verdict waits until after the clean-up, so that linked and unlinked programs
        // release the same three objects.
        if (!linked)
            log = InfoLog(program, true);
        glDeleteProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        if (!linked)
        {
            error = where + ": the program does not link:\n" + log;
            return false;
        }
    }
    return true;
}

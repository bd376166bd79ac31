#pragma once
// A recording stand-in for the GL library, for exact call-order tests of the GLES code: it
// answers the loader as libGLESv2 and the EGL lookup would (plain names exported unless
// told otherwise, suffixed names only through the extension lookup, which gives a function
// for any name), every function records its name and arguments, and the queries answer
// from a scripted state. One FakeGL is active at a time; it must outlive the table it fills.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class FakeGL
{
public:
    FakeGL();
    ~FakeGL();
    FakeGL(const FakeGL&) = delete;
    FakeGL& operator=(const FakeGL&) = delete;

    static FakeGL& Active();

    /// The loader's view of this fake.
    GLESProcSource Source() const;

    // ---- scripted state ----
    std::vector<std::string> extensions;     ///< GL_EXTENSIONS joined by blanks, and glGetStringi
    std::set<std::string> unexported;        ///< plain names the library lacks
    std::map<GLenum, std::string> strings;   ///< glGetString answers (GL_EXTENSIONS is derived)
    std::map<GLenum, GLint> integers;        ///< glGetIntegerv and other glGetProgramiv answers (GL_NUM_EXTENSIONS is derived)
    GLint compileStatus = GL_TRUE;           ///< of every shader
    std::string compileLog;
    GLint linkStatus = GL_TRUE;              ///< of every program
    std::string linkLog;
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE; ///< of every framebuffer
    std::vector<GLint> sampleCounts = {4};            ///< of every internal format, most first
    struct Uniform
    {
        std::string name;
        GLint size;
        GLenum type;
        GLint location;
    };
    /// (location, name) of every glBindAttribLocation.
    std::vector<std::pair<GLuint, std::string>> attributeBindings;
    /// The value of every glUniform1iv.
    std::vector<GLint> uniformInts;
    /// The active uniforms of every program; glGetUniformLocation answers from them (else -1).
    std::vector<Uniform> uniforms;
    /// What glGetUniformiv answers by location (else 0), as a shader's binding layouts set.
    std::map<GLint, GLint> uniformValues;
    /// Object labels by (namespace, name), kept by glLabelObjectEXT and read by glGetObjectLabelEXT.
    std::map<std::pair<GLenum, GLuint>, std::string> labels;

    // ---- what happened ----
    /// "name(arg, arg)": integers in decimal, floats as %g, null and small offsets as
    /// numbers, other pointers as "ptr".
    const std::vector<std::string>& Calls() const { return m_Calls; }
    std::vector<std::string> CallsTo(const std::string& name) const;
    /// The calls other than the queries the layer makes for itself.
    std::vector<std::string> CallsExceptQueries() const;
    void ClearCalls() { m_Calls.clear(); }
    /// Every name the loader asked the extension lookup for.
    const std::vector<std::string>& ExtensionLookups() const { return m_ExtensionLookups; }
    /// The name under which a table slot was resolved from this fake ("" when null or foreign).
    std::string NameOf(const void* function) const;

    // Used by the recorders.
    void Record(std::string call) { m_Calls.push_back(std::move(call)); }
    const std::string& VariantName(int slot, int variant) const { return m_VariantNames[slot][variant]; }
    const char* StringFor(GLenum name);
    /// Object names count up from 1 across every kind.
    GLuint NewObject() { return ++m_LastObject; }
    struct Shader
    {
        GLenum type = 0;
        std::string source;
    };
    std::map<GLuint, Shader> shaders;
    /// Buffer contents by name, kept by glBufferData, glBufferSubData and mappings.
    std::map<GLuint, std::vector<uint8_t>> buffers;
    std::map<GLenum, GLuint> boundBuffers; ///< by target
    std::vector<uint8_t>* BoundBufferContents(GLenum target);
    std::map<GLenum, GLuint> boundTextures;  ///< by target
    std::set<GLuint> immutableTextures;      ///< given storage by glTexStorage2D/3D
    GLint virtualPageSize[2] = {256, 256};   ///< GL_VIRTUAL_PAGE_SIZE_X/Y of every format
    GLint sparseLevels = 0;                  ///< GL_NUM_SPARSE_LEVELS of every texture
    /// The bytes of every RGBA, unsigned-byte glTexImage2D/glTexSubImage2D with data.
    std::vector<std::vector<uint8_t>> rgbaUploads;

    /// The attachment list of every glInvalidateFramebuffer.
    std::vector<std::vector<GLenum>> invalidations;

    static constexpr int kVariants = 4;

private:
    static void* FindExported(const char* name);
    static void* FindExtensionProc(const char* name);
    void* FunctionFor(const std::string& name);

    std::vector<std::string> m_Calls;
    std::vector<std::string> m_ExtensionLookups;
    std::vector<std::string> m_VariantNames[kGLESEntryPointCount];
    std::map<const void*, std::string> m_NamesOfFunctions;
    std::string m_JoinedExtensions;
    GLuint m_LastObject = 0;
};

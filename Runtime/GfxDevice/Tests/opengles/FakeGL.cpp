/*
 * Supplies callable functions with GL signatures that log each call as text and then answer from
 * the active FakeGL. A loader's request reaches FunctionFor, which maps the name to a table slot
 * and a name variant and hands back the matching Recorder function, or a silent stub if there is
 * none. Calling a recorder writes the log entry under the name it was resolved by, then runs the
 * slot's Behaviour, which reads or updates the fake's maps. Recorders find the fake through one
 * global pointer, so the fake that resolved them must still be active when they are called.
 */
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

namespace
{
// Not owned. GL functions take no context argument, so this global is the only way for a recorder
// to reach its fake.
FakeGL* g_Active = nullptr;

// ---- argument text ----
template <typename T>
std::string ArgText(T value)
{
    if constexpr (std::is_pointer_v<T>)
    {
        // GL passes buffer offsets through pointer parameters, so small values are printed as
        // numbers: null gives "0" and an offset of 16 gives "16". Real addresses change between
        // runs and become "ptr", which keeps expected call texts stable.
        const uintptr_t bits = reinterpret_cast<uintptr_t>(value);
        return bits < 0x10000 ? std::to_string(bits) : std::string("ptr");
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        char buffer[32];
        // The %g form drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5"; its six
        // significant digits fit easily in the buffer.
        std::snprintf(buffer, sizeof(buffer), "%g", double(value));
        return buffer;
    }
    else
    {
        // Enums are plain integers here and come out in decimal, so GL_TEXTURE_2D (0x0DE1) is
        // logged as 3553.
        return std::to_string(value);
    }
}

template <typename... A>
std::string CallText(const std::string& name, A... args)
{
    std::string text = name + "(";
    // The fold below runs left to right over the arguments and clears this flag after the first,
    // so separators go only between them: a name with 3553 and 7 becomes "name(3553, 7)", and no
    // arguments give "name()".
    bool first = true;
    ((text += (first ? "" : ", ") + ArgText(args), first = false), ...);
    return text + ")";
}

// Follows the GL convention for string queries: the copy is cut to fit, is terminated, and the
// reported length leaves out the terminator. "error" into 4 bytes gives "err" and length 3. With
// no room or no buffer nothing is written, not even the length.
void CopyOut(const std::string& text, GLsizei bufferSize, GLsizei* length, GLchar* buffer)
{
    if (bufferSize <= 0 || !buffer)
        return;
    const size_t n = std::min(text.size(), size_t(bufferSize - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    if (length)
        *length = GLsizei(n);
}

// ---- answers from the scripted state: the default answers zero ----
template <int Slot>
struct Behaviour
{
    // Slots without a specialisation land here: void calls are only logged, others return zero,
    // null or GL_FALSE. Output parameters are left as the caller set them.
    template <typename R, typename... A>
    static R Run(FakeGL&, A...)
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

// The body is taken as variadic arguments because commas inside its braces would otherwise split
// it. The parameter list must start with the fake and accept the slot's own arguments; R is
// supplied by the recorder, so a returned value converts to the GL return type. Each
// specialisation must appear before the recorders are instantiated.
#define FAKE_BEHAVIOUR(slot, params, ...)                                                                    \
    template <>                                                                                               \
    struct Behaviour<kGLES_##slot>                                                                            \
    {                                                                                                         \
        template <typename R>                                                                                 \
        static R Run params __VA_ARGS__                                           \
    };

// An unscripted name leaves the caller's value untouched in glGetIntegerv, whereas glGetProgramiv
// further down writes 0 for it. In glShaderSource a null length array or a negative length means
// the string is null-terminated, and a new source replaces the old one.
FAKE_BEHAVIOUR(glGetString, (FakeGL& fake, GLenum name), { return reinterpret_cast<const GLubyte*>(fake.StringFor(name)); })
FAKE_BEHAVIOUR(glGetStringi, (FakeGL& fake, GLenum name, GLuint index), {
    if (name != GL_EXTENSIONS || index >= fake.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(fake.extensions[index].c_str());
})
FAKE_BEHAVIOUR(glGetIntegerv, (FakeGL& fake, GLenum name, GLint* value), {
    if (name == GL_NUM_EXTENSIONS)
        *value = GLint(fake.extensions.size());
    else if (auto it = fake.integers.find(name); it != fake.integers.end())
        *value = it->second;
})
FAKE_BEHAVIOUR(glCreateShader, (FakeGL& fake, GLenum type), {
    const GLuint shader = fake.NewObject();
    fake.shaders[shader].type = type;
    return shader;
})
FAKE_BEHAVIOUR(glShaderSource, (FakeGL& fake, GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths), {
    std::string& source = fake.shaders[shader].source;
    source.clear();
    for (GLsizei i = 0; i < count; ++i)
        source += lengths && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i])) : std::string(strings[i]);
})
FAKE_BEHAVIOUR(glGetShaderiv, (FakeGL& fake, GLuint shader, GLenum name, GLint* value), {
    const FakeGL::Shader& s = fake.shaders[shader];
    switch (name)
    {
    // The lookup above inserts a blank shader for an unknown name, so such a query answers with
    // type 0 and an empty source, but still with the scripted compile status.
    case GL_COMPILE_STATUS: *value = fake.compileStatus; break;
    // The length counts the terminator, as GL does, so a three-character log reports 4 and a
    // buffer of that size receives it whole from CopyOut. An empty log reports 0.
    case GL_INFO_LOG_LENGTH: *value = fake.compileLog.empty() ? 0 : GLint(fake.compileLog.size() + 1); break;
    case GL_SHADER_SOURCE_LENGTH: *value = s.source.empty() ? 0 : GLint(s.source.size() + 1); break;
    case GL_SHADER_TYPE: *value = GLint(s.type); break;
    default: *value = 0;
    }
})
FAKE_BEHAVIOUR(glGetShaderInfoLog, (FakeGL& fake, GLuint, GLsizei size, GLsizei* length, GLchar* log),
               { CopyOut(fake.compileLog, size, length, log); })
FAKE_BEHAVIOUR(glGetShaderSource, (FakeGL& fake, GLuint shader, GLsizei size, GLsizei* length, GLchar* source),
               { CopyOut(fake.shaders[shader].source, size, length, source); })
FAKE_BEHAVIOUR(glCreateProgram, (FakeGL& fake), { return fake.NewObject(); })
FAKE_BEHAVIOUR(glGetProgramiv, (FakeGL& fake, GLuint, GLenum name, GLint* value), {
    if (name == GL_LINK_STATUS)
        *value = fake.linkStatus;
    else if (name == GL_INFO_LOG_LENGTH)
        *value = fake.linkLog.empty() ? 0 : GLint(fake.linkLog.size() + 1);
    else if (name == GL_ACTIVE_UNIFORMS)
        *value = GLint(fake.uniforms.size());
    else if (auto it = fake.integers.find(name); it != fake.integers.end())
        *value = it->second;
    else
        *value = 0;
})
FAKE_BEHAVIOUR(glGetActiveUniform, (FakeGL& fake, GLuint, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name), {
    if (index >= fake.uniforms.size())
        return;
    CopyOut(fake.uniforms[index].name, size, length, name);
    *count = fake.uniforms[index].size;
    *type = fake.uniforms[index].type;
})
FAKE_BEHAVIOUR(glBindAttribLocation, (FakeGL& fake, GLuint, GLuint location, const GLchar* name),
               { fake.attributeBindings.emplace_back(location, name); })
FAKE_BEHAVIOUR(glUniform1iv, (FakeGL& fake, GLint, GLsizei count, const GLint* values), {
    for (GLsizei i = 0; i < count; ++i)
        fake.uniformInts.push_back(values[i]);
})
FAKE_BEHAVIOUR(glGetUniformLocation, (FakeGL& fake, GLuint, const GLchar* name), {
    for (const FakeGL::Uniform& uniform : fake.uniforms)
        if (uniform.name == name)
            return uniform.location;
    return GLint(-1);
})
FAKE_BEHAVIOUR(glGetUniformiv, (FakeGL& fake, GLuint, GLint location, GLint* value), {
    const auto it = fake.uniformValues.find(location);
    *value = it == fake.uniformValues.end() ? 0 : it->second;
})
FAKE_BEHAVIOUR(glGetProgramInfoLog, (FakeGL& fake, GLuint, GLsizei size, GLsizei* length, GLchar* log),
               { CopyOut(fake.linkLog, size, length, log); })

template <typename T>
void NewObjects(FakeGL& fake, GLsizei count, T* names)
{
    // A count of zero or less writes nothing.
    for (GLsizei i = 0; i < count; ++i)
        names[i] = fake.NewObject();
}
// These all draw from the fake's one counter, so a texture and a buffer never share a name and a
// logged number identifies one object. For glLabelObjectEXT below, a length of 0 means a
// null-terminated label and a null label is stored as empty.
FAKE_BEHAVIOUR(glGenTextures, (FakeGL& fake, GLsizei n, GLuint* names), { NewObjects(fake, n, names); })
FAKE_BEHAVIOUR(glGenFramebuffers, (FakeGL& fake, GLsizei n, GLuint* names), { NewObjects(fake, n, names); })
FAKE_BEHAVIOUR(glGenRenderbuffers, (FakeGL& fake, GLsizei n, GLuint* names), { NewObjects(fake, n, names); })
FAKE_BEHAVIOUR(glGenBuffers, (FakeGL& fake, GLsizei n, GLuint* names), { NewObjects(fake, n, names); })
FAKE_BEHAVIOUR(glGenVertexArrays, (FakeGL& fake, GLsizei n, GLuint* names), { NewObjects(fake, n, names); })
FAKE_BEHAVIOUR(glGenSamplers, (FakeGL& fake, GLsizei n, GLuint* names), { NewObjects(fake, n, names); })
FAKE_BEHAVIOUR(glIsVertexArray, (FakeGL&, GLuint name), { return GLboolean(name != 0); })
FAKE_BEHAVIOUR(glCheckFramebufferStatus, (FakeGL& fake, GLenum), { return fake.framebufferStatus; })
FAKE_BEHAVIOUR(glLabelObjectEXT, (FakeGL& fake, GLenum kind, GLuint name, GLsizei length, const GLchar* label), {
    fake.labels[{kind, name}] = length > 0 ? std::string(label, size_t(length)) : std::string(label ? label : "");
})
FAKE_BEHAVIOUR(glGetObjectLabelEXT, (FakeGL& fake, GLenum kind, GLuint name, GLsizei size, GLsizei* length, GLchar* label), {
    const auto it = fake.labels.find({kind, name});
    CopyOut(it != fake.labels.end() ? it->second : std::string(), size, length, label);
})
FAKE_BEHAVIOUR(glGetInternalformativ, (FakeGL& fake, GLenum, GLenum, GLenum name, GLsizei size, GLint* values), {
    if (name == GL_NUM_SAMPLE_COUNTS && size > 0)
        values[0] = GLint(fake.sampleCounts.size());
    else if (name == GL_VIRTUAL_PAGE_SIZE_X_EXT && size > 0)
        values[0] = fake.virtualPageSize[0];
    else if (name == GL_VIRTUAL_PAGE_SIZE_Y_EXT && size > 0)
        values[0] = fake.virtualPageSize[1];
    else if (name == GL_SAMPLES)
        for (GLsizei i = 0; i < size && size_t(i) < fake.sampleCounts.size(); ++i)
            values[i] = fake.sampleCounts[size_t(i)];
})

FAKE_BEHAVIOUR(glBindBuffer, (FakeGL& fake, GLenum target, GLuint name), { fake.boundBuffers[target] = name; })
FAKE_BEHAVIOUR(glBufferData, (FakeGL& fake, GLenum target, GLsizeiptr size, const void* data, GLenum), {
    if (std::vector<uint8_t>* contents = fake.BoundBufferContents(target))
    {
        // Zero-filling first makes the contents predictable when data is null. This may also
        // reallocate the vector, and glMapBufferRange returns a pointer straight into it, so an
        // earlier mapping must not be used after new data is specified. Writes through a mapping
        // show up at once, without waiting for glUnmapBuffer.
        contents->assign(size_t(size), 0);
        if (data)
            std::memcpy(contents->data(), data, size_t(size));
    }
})
FAKE_BEHAVIOUR(glBufferSubData, (FakeGL& fake, GLenum target, GLintptr offset, GLsizeiptr size, const void* data), {
    std::vector<uint8_t>* contents = fake.BoundBufferContents(target);
    if (contents && data && offset >= 0 && size_t(offset + size) <= contents->size())
        std::memcpy(contents->data() + offset, data, size_t(size));
})
FAKE_BEHAVIOUR(glMapBufferRange, (FakeGL& fake, GLenum target, GLintptr offset, GLsizeiptr size, GLbitfield), {
    std::vector<uint8_t>* contents = fake.BoundBufferContents(target);
    if (!contents || offset < 0 || size_t(offset + size) > contents->size())
        return static_cast<void*>(nullptr);
    return static_cast<void*>(contents->data() + offset);
})
FAKE_BEHAVIOUR(glUnmapBuffer, (FakeGL&, GLenum), { return GLboolean(GL_TRUE); })

FAKE_BEHAVIOUR(glBindTexture, (FakeGL& fake, GLenum target, GLuint name), { fake.boundTextures[target] = name; })
FAKE_BEHAVIOUR(glTexStorage2D, (FakeGL& fake, GLenum target, GLsizei, GLenum, GLsizei, GLsizei),
               { fake.immutableTextures.insert(fake.boundTextures[target]); })
FAKE_BEHAVIOUR(glTexStorage3D, (FakeGL& fake, GLenum target, GLsizei, GLenum, GLsizei, GLsizei, GLsizei),
               { fake.immutableTextures.insert(fake.boundTextures[target]); })
FAKE_BEHAVIOUR(glGetTexParameteriv, (FakeGL& fake, GLenum target, GLenum name, GLint* value), {
    if (name == GL_TEXTURE_IMMUTABLE_FORMAT)
        *value = fake.immutableTextures.count(fake.boundTextures[target]) ? 1 : 0;
    else if (name == GL_NUM_SPARSE_LEVELS_EXT)
        *value = fake.sparseLevels;
    else
        *value = 0;
})
void KeepRGBA(FakeGL& fake, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels)
{
    // Other formats, empty sizes and allocations without data are not kept, so an index into
    // rgbaUploads counts only matching uploads, not all texture calls.
    if (format == GL_RGBA && type == GL_UNSIGNED_BYTE && pixels && width > 0 && height > 0)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
        // Rows are read as tightly packed, 4 bytes per pixel, so a 2x3 upload copies 24 bytes.
        // Widening before multiplying keeps the product out of int range limits.
        fake.rgbaUploads.emplace_back(bytes, bytes + size_t(width) * size_t(height) * 4);
    }
}
// Target, level and position are not stored with the bytes; a test has to match uploads to their
// calls by order or through the call log.
FAKE_BEHAVIOUR(glTexImage2D, (FakeGL& fake, GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum format,
                              GLenum type, const void* pixels), { KeepRGBA(fake, w, h, format, type, pixels); })
FAKE_BEHAVIOUR(glTexSubImage2D, (FakeGL& fake, GLenum, GLint, GLint, GLint, GLsizei w, GLsizei h, GLenum format,
                                 GLenum type, const void* pixels), { KeepRGBA(fake, w, h, format, type, pixels); })

FAKE_BEHAVIOUR(glInvalidateFramebuffer, (FakeGL& fake, GLenum, GLsizei count, const GLenum* list), {
    fake.invalidations.emplace_back(list, list + (count > 0 ? count : 0));
})

// ---- recorders: one per slot and name variant (the names a slot is resolved under) ----
template <int Slot>
struct SlotTypeOf;
// Including the entry point list again yields one specialisation per slot, taking the signature
// from the member of GLESEntryPoints. A recorder therefore always has exactly the type of the
// table slot it fills.
#define GLES_ENTRY(name)                                                                                      \
    template <>                                                                                               \
    struct SlotTypeOf<kGLES_##name>                                                                           \
    {                                                                                                         \
        using type = decltype(GLESEntryPoints::name);                                                         \
    };
// The explicit type is dropped because decltype on the member already gives it.
#define GLES_ENTRY_TYPED(name, type_) GLES_ENTRY(name)
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.def"
#undef GLES_ENTRY
#undef GLES_ENTRY_TYPED

// Left undefined on purpose of matching: only the function pointer form below exists, so a slot of
// any other type fails to compile.
template <int Slot, typename F>
struct Recorder;

template <int Slot, typename R, typename... A>
struct Recorder<Slot, R (*)(A...)>
{
    // Making the variant a template parameter gives every name its own function, which can then
    // tell the name it was called by without any extra argument.
    template <int Variant>
    static R Call(A... args)
    {
        FakeGL& fake = FakeGL::Active();
        // The name is looked up in the active fake by slot and variant, so a function resolved
        // through one fake must not be called while another is active: that one may hold a
        // different name there, or none. Logging comes first, so the entry exists whatever the
        // behaviour does.
        fake.Record(CallText(fake.VariantName(Slot, Variant), args...));
        return Behaviour<Slot>::template Run<R>(fake, args...);
    }
};

template <int Slot, int... Variants>
constexpr std::array<void*, FakeGL::kVariants> VariantsOf(std::integer_sequence<int, Variants...>)
{
    // Expands to one recorder address per variant number, Call<0> up to Call<3>, in index order.
    return {reinterpret_cast<void*>(&Recorder<Slot, typename SlotTypeOf<Slot>::type>::template Call<Variants>)...};
}

template <int... Slots>
std::array<std::array<void*, FakeGL::kVariants>, kGLESEntryPointCount> MakeRecorders(std::integer_sequence<int, Slots...>)
{
    return {VariantsOf<Slots>(std::make_integer_sequence<int, FakeGL::kVariants>())...};
}

const std::array<std::array<void*, FakeGL::kVariants>, kGLESEntryPointCount>& Recorders()
{
    // Built once on first use and shared by all fakes; only the names attached to the variants
    // belong to a single fake.
    static const auto s_Recorders = MakeRecorders(std::make_integer_sequence<int, kGLESEntryPointCount>());
    return s_Recorders;
}

// A name the table has no slot for still gets a function from the extension lookup.
void StubProc() {}

// None of these is the ending of another, so at most one can match and their order does not
// matter.
const char* const kSuffixes[] = {"EXT", "OES", "KHR", "ARB", "NV", "IMG", "APPLE"};

// The slot a (possibly suffixed) name fills.
int SlotForName(const std::string& name)
{
    // The exact name goes first, because some suffixed names, such as glLabelObjectEXT, have a
    // slot of their own and must not be stripped.
    if (const int slot = FindGLESEntryPoint(name.c_str()); slot >= 0)
        return slot;
    // Stripping the suffix would not lead to the core name here, so the extension's function is
    // mapped by hand to the slot that takes the same target, count and attachment list.
    if (name == "glDiscardFramebufferEXT")
        return kGLES_glInvalidateFramebuffer;
    for (const char* suffix : kSuffixes)
    {
        const size_t n = std::strlen(suffix);
        // For example glGenVertexArraysOES is looked up as glGenVertexArrays. If the stripped name
        // has no slot either, the negative result is passed on.
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
            return FindGLESEntryPoint(name.substr(0, name.size() - n).c_str());
    }
    return -1;
}

bool IsSuffixed(const std::string& name)
{
    for (const char* suffix : kSuffixes)
    {
        const size_t n = std::strlen(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}
} // namespace

FakeGL::FakeGL()
{
    // The newest fake takes over at once. The strings below are only defaults that a test may
    // replace before loading.
    g_Active = this;
    strings[GL_VENDOR] = "Fake";
    strings[GL_RENDERER] = "FakeGL";
    strings[GL_VERSION] = "OpenGL ES 3.0 FakeGL";
}

FakeGL::~FakeGL()
{
    // Destroying an older fake must not deactivate a newer one. An older fake is not made active
    // again when the newer one goes.
    if (g_Active == this)
        g_Active = nullptr;
}

FakeGL& FakeGL::Active()
{
    // There is no null check, so a FakeGL must be alive before any recorder or lookup runs.
    return *g_Active;
}

GLESProcSource FakeGL::Source() const
{
    // Both callbacks are static and carry no pointer to this object, so they serve whichever fake
    // is active at the time of the lookup.
    GLESProcSource source;
    source.findExported = &FindExported;
    source.findExtensionProc = &FindExtensionProc;
    return source;
}

void* FakeGL::FunctionFor(const std::string& name)
{
    const int slot = SlotForName(name);
    if (slot < 0)
        return reinterpret_cast<void*>(&StubProc);
    std::vector<std::string>& names = m_VariantNames[slot];
    size_t variant = 0;
    // Variants are numbered in the order their names are first asked for: the plain name may get 0
    // and its OES form 1. Asking again for a known name finds the same variant and so returns the
    // same function.
    while (variant < names.size() && names[variant] != name)
        ++variant;
    if (variant == names.size())
    {
        // Once a slot has kVariants different names, a further one gets the stub, whose calls
        // leave no trace in the log.
        if (names.size() == size_t(kVariants))
            return reinterpret_cast<void*>(&StubProc);
        names.push_back(name);
    }
    void* function = Recorders()[slot][variant];
    // The reverse entry serves NameOf; the stub never gets one, so NameOf answers an empty string
    // for it.
    m_NamesOfFunctions[function] = name;
    return function;
}

void* FakeGL::FindExported(const char* name)
{
    FakeGL& fake = Active();
    // Returning null is what sends a loader on to the extension lookup. Names without a slot must
    // be refused here, since FunctionFor would answer them with the stub.
    if (IsSuffixed(name) || fake.unexported.count(name) || FindGLESEntryPoint(name) < 0)
        return nullptr;
    return fake.FunctionFor(name);
}

void* FakeGL::FindExtensionProc(const char* name)
{
    FakeGL& fake = Active();
    // Logged before resolving, so names that end up with the stub are listed too, and repeated
    // requests appear repeatedly.
    fake.m_ExtensionLookups.push_back(name);
    return fake.FunctionFor(name);
}

std::string FakeGL::NameOf(const void* function) const
{
    const auto it = m_NamesOfFunctions.find(function);
    return it != m_NamesOfFunctions.end() ? it->second : std::string();
}

const char* FakeGL::StringFor(GLenum name)
{
    if (name == GL_EXTENSIONS)
    {
        // Rebuilt on every query so later changes to the list are seen. The member keeps the text
        // alive after the return, but the pointer is good only until the next GL_EXTENSIONS query.
        m_JoinedExtensions.clear();
        for (const std::string& e : extensions)
            m_JoinedExtensions += (m_JoinedExtensions.empty() ? "" : " ") + e;
        return m_JoinedExtensions.c_str();
    }
    const auto it = strings.find(name);
    return it != strings.end() ? it->second.c_str() : nullptr;
}

std::vector<std::string> FakeGL::CallsTo(const std::string& name) const
{
    std::vector<std::string> result;
    // The opening parenthesis is part of the match, so glTexImage2D does not also collect calls to
    // longer names that begin with it. The name must be the one resolved, suffix included.
    for (const std::string& call : m_Calls)
        if (call.compare(0, name.size() + 1, name + "(") == 0)
            result.push_back(call);
    return result;
}

std::vector<std::string> FakeGL::CallsExceptQueries() const
{
    // The parenthesis keeps glGetString from covering glGetStringi, hence separate entries. Other
    // queries, such as glGetShaderiv, stay in the result.
    static const char* const kQueries[] = {"glGetString(", "glGetStringi(", "glGetIntegerv("};
    std::vector<std::string> result;
    for (const std::string& call : m_Calls)
    {
        bool query = false;
        for (const char* q : kQueries)
            query = query || call.compare(0, std::strlen(q), q) == 0;
        if (!query)
            result.push_back(call);
    }
    return result;
}

std::vector<uint8_t>* FakeGL::BoundBufferContents(GLenum target)
{
    const auto it = boundBuffers.find(target);
    if (it == boundBuffers.end() || it->second == 0)
        return nullptr;
    // Creates an empty entry for a bound name that has no contents yet, which glBufferData then
    // fills. The address stays valid as other buffers are added, because std::map does not move
    // its elements.
    return &buffers[it->second];
}

#pragma once
// The GL entry-point table: one function-pointer slot per GL function the engine may call,
// filled at run time by ApiLayerGLES::LoadEntryPoints from a GLESProcSource. Mesa's library
// fills it in the player and in pixel tests; a recording fake fills it in call-order tests.
// A slot stays null when nothing provides the function.
//
// Only this header and the GLES sources include the GL headers; their declarations give the
// slot types and are never linked against.
#include <cstddef>
#include <cstdint>

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

// Functions the ES headers do not declare.
typedef void (*PFNGLESPATCHPARAMETERFVPROC)(GLenum pname, const GLfloat* values);
typedef void (*PFNGLESQUERYCOUNTERPROC)(GLuint id, GLenum target);
typedef void (*PFNGLESGETQUERYOBJECTUI64VPROC)(GLuint id, GLenum pname, GLuint64* params);
typedef void (*PFNGLESDRAWBUFFERPROC)(GLenum buffer);
typedef void (*PFNGLESPOLYGONMODEPROC)(GLenum face, GLenum mode);
typedef void (*PFNGLESCLEARDEPTHPROC)(double depth);
typedef void (*PFNGLESCLEARBUFFERDATAPROC)(GLenum target, GLenum internalFormat, GLenum format, GLenum type,
                                           const void* data);
typedef void (*PFNGLESCLEARBUFFERSUBDATAPROC)(GLenum target, GLenum internalFormat, GLintptr offset,
                                              GLsizeiptr size, GLenum format, GLenum type, const void* data);
typedef void (*PFNGLESBUFFERSTORAGEPROC)(GLenum target, GLsizeiptr size, const void* data, GLbitfield flags);

enum GLESEntryPointIndex : uint16_t
{
#define GLES_ENTRY(name) kGLES_##name,
#define GLES_ENTRY_TYPED(name, type) kGLES_##name,
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.def"
#undef GLES_ENTRY
#undef GLES_ENTRY_TYPED
    kGLESEntryPointCount
};

struct GLESEntryPoints
{
#define GLES_ENTRY(name) decltype(&::name) name = nullptr;
#define GLES_ENTRY_TYPED(name, type) type name = nullptr;
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.def"
#undef GLES_ENTRY
#undef GLES_ENTRY_TYPED
};

/// A slot's name (the name of the plain function) and its place in the table.
struct GLESEntryPointInfo
{
    const char* name;
    size_t offset;
};
extern const GLESEntryPointInfo kGLESEntryPointInfo[kGLESEntryPointCount];

/// The slot as an untyped pointer, and the slot set from one (the pointer's bits are kept).
void* GetGLESEntryPoint(const GLESEntryPoints& table, int index);
void SetGLESEntryPoint(GLESEntryPoints& table, int index, void* function);
/// The slot of a plain name; -1 when the table has none.
int FindGLESEntryPoint(const char* name);

/// Where the loader finds functions. `findExported` answers the GL library's exported
/// symbols (null when not exported); `findExtensionProc` the extension lookup, which may
/// answer a stub for any name, so the loader asks it only for names of listed extensions.
struct GLESProcSource
{
    void* (*findExported)(const char* name) = nullptr;
    void* (*findExtensionProc)(const char* name) = nullptr;
};
/// libGLESv2.so.2 (opened once, thread-safe) and the EGL extension lookup.
const GLESProcSource& GetSystemGLESProcSource();

/// The extensions that provide a suffixed name, or null for a name without a known
/// extension (a plain name, or one the loader never asks for). Null-terminated list.
const char* const* GetGLESNameExtensions(const char* name);

/*
 * Keeps the table of GL function pointers addressable by index and by name, and supplies what is
 * needed to fill it. One list of names, expanded from the .def file, pairs each name with the byte
 * offset of its slot, so the getter and setter reach any slot without knowing its function type.
 * Addresses can come from the exports of the system GLES library or from the context's extension
 * lookup, handed out together as one source. A separate table tells which extensions a suffixed
 * name belongs to, so that a pointer can be judged against what the driver lists.
 */
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

#include <dlfcn.h>

#include <cstring>

#include "Platform/GL/GLContext.h"

// The .def file is expanded with both macros giving the same row, since the type matters only
// where the slots are declared. Row order is the order of the .def file, and the index constants
// must follow it: glClearBufferSubData has to stay at index 188 or the assertion below stops the
// build.
const GLESEntryPointInfo kGLESEntryPointInfo[kGLESEntryPointCount] = {
#define GLES_ENTRY(name) {#name, offsetof(GLESEntryPoints, name)},
#define GLES_ENTRY_TYPED(name, type) {#name, offsetof(GLESEntryPoints, name)},
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.def"
#undef GLES_ENTRY
#undef GLES_ENTRY_TYPED
};

// The names looked up unconditionally come first, in their order, ending at the last one.
static_assert(kGLES_glClearBufferSubData + 1 == 189);
// Every slot is a plain function pointer of the same size as a data pointer.
static_assert(sizeof(GLESEntryPoints) == kGLESEntryPointCount * sizeof(void*));

// The index must lie between 0 and kGLESEntryPointCount - 1; it is not checked here, so a -1 from
// FindGLESEntryPoint has to be caught first.
void* GetGLESEntryPoint(const GLESEntryPoints& table, int index)
{
    void* function = nullptr;
    // Copying the bytes avoids reading a typed function pointer through a void* lvalue, which
    // would break the aliasing rules. It relies on the equal pointer sizes asserted above.
    std::memcpy(&function, reinterpret_cast<const char*>(&table) + kGLESEntryPointInfo[index].offset, sizeof(function));
    return function;
}

// Takes the same index range as the getter. A null function is stored like any other value and
// empties the slot.
void SetGLESEntryPoint(GLESEntryPoints& table, int index, void* function)
{
    std::memcpy(reinterpret_cast<char*>(&table) + kGLESEntryPointInfo[index].offset, &function, sizeof(function));
}

// A linear scan with exact, case-sensitive comparison; the result is usable as the index of the
// getter and setter, or -1 for a name not in the table.
int FindGLESEntryPoint(const char* name)
{
    for (int i = 0; i < kGLESEntryPointCount; ++i)
        if (std::strcmp(kGLESEntryPointInfo[i].name, name) == 0)
            return i;
    return -1;
}

namespace
{
void* FindExportedSystem(const char* name)
{
    // Opened once for the process: local scope keeps its names out of the global lookup.
    static void* s_Library = dlopen("libGLESv2.so.2", RTLD_LAZY | RTLD_LOCAL);
    // A failed dlopen is remembered too: the static is initialised once, so each later lookup
    // returns null without another attempt. The handle is not closed here, which keeps the
    // returned addresses valid.
    return s_Library ? dlsym(s_Library, name) : nullptr;
}

struct NameExtensions
{
    const char* name;
    // Unused elements are null and end the list for a reader, so a row may name three extensions
    // at most; a fourth would leave no terminator.
    const char* extensions[4];
};

// Expands to two initialisers, filling extensions[0] and extensions[1] and leaving two nulls. It
// serves the query functions that both extensions define, while glQueryCounterEXT is listed under
// the timer extension alone.
#define GL_OCCLUSION_OR_TIMER "GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"
// glPatchParameterfvOES and glPatchParameterfvEXT are in no extension: they come from the
// library's exports or not at all, never as a stub behind a listed tessellation extension.
const NameExtensions kNameExtensions[] = {
    {"glPatchParameteriOES", {"GL_OES_tessellation_shader"}},
    {"glPatchParameteriEXT", {"GL_EXT_tessellation_shader"}},
    {"glBufferStorageEXT", {"GL_EXT_buffer_storage"}},
    {"glRenderbufferStorageMultisampleEXT", {"GL_EXT_multisampled_render_to_texture"}},
    {"glFramebufferTexture2DMultisampleEXT", {"GL_EXT_multisampled_render_to_texture"}},
    {"glRenderbufferStorageMultisampleIMG", {"GL_IMG_multisampled_render_to_texture"}},
    {"glFramebufferTexture2DMultisampleIMG", {"GL_IMG_multisampled_render_to_texture"}},
    {"glRenderbufferStorageMultisampleAPPLE", {"GL_APPLE_framebuffer_multisample"}},
    {"glResolveMultisampleFramebufferAPPLE", {"GL_APPLE_framebuffer_multisample"}},
    {"glRenderbufferStorageMultisampleNV", {"GL_NV_framebuffer_multisample"}},
    {"glDebugMessageControlKHR", {"GL_KHR_debug"}},
    {"glDebugMessageCallbackKHR", {"GL_KHR_debug"}},
    {"glDebugMessageInsertKHR", {"GL_KHR_debug"}},
    {"glObjectLabelKHR", {"GL_KHR_debug"}},
    {"glGetObjectLabelKHR", {"GL_KHR_debug"}},
    {"glPushDebugGroupKHR", {"GL_KHR_debug"}},
    {"glPopDebugGroupKHR", {"GL_KHR_debug"}},
    {"glDebugMessageControlARB", {"GL_ARB_debug_output"}},
    {"glDebugMessageCallbackARB", {"GL_ARB_debug_output"}},
    {"glDebugMessageInsertARB", {"GL_ARB_debug_output"}},
    {"glPushGroupMarkerEXT", {"GL_EXT_debug_marker"}},
    {"glPopGroupMarkerEXT", {"GL_EXT_debug_marker"}},
    {"glLabelObjectEXT", {"GL_EXT_debug_label"}},
    {"glGetObjectLabelEXT", {"GL_EXT_debug_label"}},
    {"glGenQueriesEXT", {GL_OCCLUSION_OR_TIMER}},
    {"glDeleteQueriesEXT", {GL_OCCLUSION_OR_TIMER}},
    {"glBeginQueryEXT", {GL_OCCLUSION_OR_TIMER}},
    {"glEndQueryEXT", {GL_OCCLUSION_OR_TIMER}},
    {"glGetQueryObjectuivEXT", {GL_OCCLUSION_OR_TIMER}},
    {"glQueryCounterEXT", {"GL_EXT_disjoint_timer_query"}},
    {"glGetQueryObjectui64vEXT", {"GL_EXT_disjoint_timer_query"}},
    {"glQueryCounterNV", {"GL_NV_timer_query"}},
    {"glGetQueryObjectui64vNV", {"GL_NV_timer_query"}},
    {"glTexImage3DOES", {"GL_OES_texture_3D"}},
    {"glTexSubImage3DOES", {"GL_OES_texture_3D"}},
    {"glBindVertexArrayOES", {"GL_OES_vertex_array_object"}},
    {"glDeleteVertexArraysOES", {"GL_OES_vertex_array_object"}},
    {"glGenVertexArraysOES", {"GL_OES_vertex_array_object"}},
    {"glDrawBuffersEXT", {"GL_EXT_draw_buffers"}},
    {"glDrawBuffersNV", {"GL_NV_draw_buffers"}},
    {"glReadBufferNV", {"GL_NV_read_buffer"}},
    {"glBlitFramebufferNV", {"GL_NV_framebuffer_blit"}},
    {"glDiscardFramebufferEXT", {"GL_EXT_discard_framebuffer"}},
    {"glMapBufferRangeEXT", {"GL_EXT_map_buffer_range"}},
    {"glFlushMappedBufferRangeEXT", {"GL_EXT_map_buffer_range"}},
    {"glUnmapBufferOES", {"GL_OES_mapbuffer", "GL_OES_map_buffer"}},
    {"glUnmapBufferEXT", {"GL_EXT_map_buffer_range"}},
    {"glMapBufferOES", {"GL_OES_mapbuffer", "GL_OES_map_buffer"}},
    {"glGetProgramBinaryOES", {"GL_OES_get_program_binary"}},
    {"glProgramBinaryOES", {"GL_OES_get_program_binary"}},
    {"glDrawElementsBaseVertexOES", {"GL_OES_draw_elements_base_vertex"}},
    {"glDrawElementsInstancedBaseVertexOES", {"GL_OES_draw_elements_base_vertex"}},
    {"glDrawElementsBaseVertexEXT", {"GL_EXT_draw_elements_base_vertex"}},
    {"glDrawElementsInstancedBaseVertexEXT", {"GL_EXT_draw_elements_base_vertex"}},
    {"glTexPageCommitmentARB", {"GL_ARB_sparse_texture"}},
    {"glTexPageCommitmentEXT", {"GL_EXT_sparse_texture"}},
    {"glTexStorage2DEXT", {"GL_EXT_texture_storage"}},
    {"glTexStorage3DEXT", {"GL_EXT_texture_storage"}},
    {"glBlendBarrierKHR", {"GL_KHR_blend_equation_advanced"}},
    {"glBlendBarrierNV", {"GL_NV_blend_equation_advanced"}},
};
#undef GL_OCCLUSION_OR_TIMER
} // namespace

const GLESProcSource& GetSystemGLESProcSource()
{
    // Built on the first call and alive until the process ends, so callers may keep the reference.
    // The initialiser is positional: the export lookup comes first, then the extension lookup.
    static const GLESProcSource s_Source{&FindExportedSystem, &GLGetExtensionProcAddress};
    return s_Source;
}

// Returns a null-terminated list in static storage. For "glUnmapBufferOES" it holds
// "GL_OES_mapbuffer", "GL_OES_map_buffer", then null.
const char* const* GetGLESNameExtensions(const char* name)
{
    for (const NameExtensions& entry : kNameExtensions)
        if (std::strcmp(entry.name, name) == 0)
            return entry.extensions;
    // Null means the name has no row, as with core names or glPatchParameterfvOES; it differs from
    // an empty list, so check it before walking the result.
    return nullptr;
}

#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

void FillEnumTablesGLES(EnumTablesGLES& tables, const GraphicsCaps& caps, int level)
{
    static constexpr uint32_t kCore[] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY, GL_PROGRAM_PIPELINE};
    static constexpr uint32_t kLabelExt[] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT,       GL_PROGRAM_OBJECT_EXT,
                                             GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT, GL_PROGRAM_PIPELINE_OBJECT_EXT};
    static constexpr uint32_t kShared[] = {GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    const uint32_t* first = caps.gles.hasDebugKHR ? kCore : kLabelExt;
    for (int i = 0; i < 6; ++i)
        tables.labelNamespaces[i] = first[i];
    for (int i = 0; i < 5; ++i)
        tables.labelNamespaces[6 + i] = kShared[i];
}

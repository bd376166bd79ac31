#pragma once
// Engine enumerations to GL values: the fixed tables, and EnumTablesGLES, the record that
// ApiLayerGLES::Init fills once the capabilities are known.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

struct GraphicsCaps;

/// Stands where GL has no counterpart; never sent to GL.
constexpr uint32_t kGLESInvalidEnum = 0xBEEFBEEF;

/// By GfxPrimitiveType: triangles, strip, quads (none), lines, line strip, points.
constexpr uint32_t kGLESTopology[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLESInvalidEnum, GL_LINES, GL_LINE_STRIP, GL_POINTS};
/// By shader stage 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry,
/// 4 fragment, 5 compute.
constexpr uint32_t kGLESShaderStage[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                         GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
constexpr int kGLESShaderStageCount = 6;
constexpr int kGLESLabelNamespaceCount = 11;

struct EnumTablesGLES
{
    /// By label kind 0 buffer, 1 shader, 2 program, 3 vertex array, 4 query, 5 program
    /// pipeline, 6 transform feedback, 7 sampler, 8 texture, 9 renderbuffer, 10 framebuffer.
    uint32_t labelNamespaces[kGLESLabelNamespaceCount] = {};
};

/// Fills the tables from the probed capabilities and the level.
void FillEnumTablesGLES(EnumTablesGLES& tables, const GraphicsCaps& caps, int level);

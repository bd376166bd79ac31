#pragma once
// The text side of GLSL programs: a shader's one-string source cut into its stage texts,
// and the default precision an OpenGL ES 2.0 fragment text needs. Neither touches GL.
#include "Runtime/Core/Containers/EngineString.h"

struct GlslStageTextsGLES
{
    EngineString vertex;
    EngineString fragment;
    EngineString geometry;
    EngineString hull;
    EngineString domain;
};

/// Every stage gets the common text (outside the stage blocks) in front; geometry, hull and
/// domain only when their own text holds more than 2 characters. All five are trimmed.
GlslStageTextsGLES SplitGlslSourceGLES(const EngineString& source);

/// At level 1 a text without a float precision statement gets one after its '#' lines;
/// at other levels, or with a statement, the text is returned as it stands.
EngineString PatchFragmentTextGLES(const EngineString& text, int level, bool highDefaultPrecision);

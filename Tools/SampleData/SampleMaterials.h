#pragma once
// Materials in a sample description. Besides its stored fields (m_Name, m_Shader = &SHADER,
// m_ShaderKeywords, m_CustomRenderQueue, ...) a Material takes saved-property lines:
//
//   float _Cutoff = 0.5                          a float or range property
//   colour _Color = 1 1 1 1                      a colour or vector property, as authored
//   texture _MainTex = &checker 2 2 0.5 0        a texture (&NAME, or none) with optional
//                                                scale x, y and offset x, y
//   tag RenderType = Opaque                      the material's own value of a shader tag
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

namespace Orvex
{
class Material;
}

/// A saved-property line rather than a stored field.
bool IsSampleMaterialField(const std::string& path);
/// Adds the description's saved properties to the material; `resolve` turns a NAME into an
/// instance ID (0 when unknown). False with "line N: reason" in error.
bool BuildSampleMaterial(Orvex::Material& material, const std::vector<SampleFieldLine>& fields,
                         int (*resolve)(const std::string& name, void* user), void* user, std::string& error);

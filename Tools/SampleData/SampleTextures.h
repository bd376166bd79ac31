#pragma once
// Textures in a sample description. Besides its stored fields (m_Name, m_IsReadable,
// m_TextureSettings.m_FilterMode, ...) a Texture2D takes picture lines:
//
//   texture = checker 64 64 8            a checkerboard: width, height, cell side in pixels
//   texture = png Textures/Grid.png      a PNG, relative to the description's folder
//   texture = soft 32 32                 an alpha (Alpha8) disc: (1 − r²)·255 inside the unit
//                                        circle, 0 outside
//   texture = icon KIND 64               the glyph of a part kind (block, hinge, wheel, motor,
//                                        rod, slider, wing, propeller, thruster, float, bomb,
//                                        gun) in the first colour on a clear ground
//   texture = panel W H RADIUS           a rounded rectangle in the first colour, clear outside
//   texture = waves 128                  a tiling normal map of crossing waves
//   colours = [255 255 255 255, 0 0 0 255]  its two colours (bytes; default white and black)
//   mipmaps = true                       the whole mip chain, built from level 0
//   streamed = sharedassets0.resource    the pixels go into that file beside the assets and
//                                        the texture streams them from there
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class Texture2D;

/// A picture line rather than a stored field.
bool IsSampleTextureField(const std::string& path);
/// Builds the picture of the description's lines into the texture (RGBA32); false with
/// "line N: reason" in error.
bool BuildSampleTexture(Texture2D& texture, const std::vector<SampleFieldLine>& fields, std::string& error,
                        const std::string& folder = "");

/// With a streamed line, appends the texture's pixels to the named file in the data folder
/// (emptied the first time this run names it) and points the texture's stream at them;
/// false with the reason in error.
/// Appends bytes to a resource file of the Data folder (started afresh by the first write of
/// the run); offset is where they begin.
bool AppendSampleResource(const std::string& path, const void* bytes, size_t size, uint64_t& offset);
bool StreamSampleTexture(Texture2D& texture, const std::vector<SampleFieldLine>& fields,
                         const std::string& dataFolder, std::string& error);

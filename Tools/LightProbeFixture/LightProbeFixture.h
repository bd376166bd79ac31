#pragma once
// Light-probe assets made by hand: four probes forming one tetrahedron, closed by four outer
// cells, for the tests, the benchmarks, the fuzz seeds and the sample data.
#include "Runtime/Camera/Lighting/LightProbes.h"

/// Cell 0 is the inner cell; cell 1 + k the outer cell opposite corner k. The inner matrix
/// is the inverse of [P0 − P3, P1 − P3, P2 − P3]. Each probe's hull ray points away from the
/// centroid, and each outer cell (fourth index −1) carries the cubic whose root pushes its
/// face along those rays onto the position, so outside weights are exact. False (nothing
/// changed) for a flat tetrahedron.
bool BuildTetrahedronLightProbes(LightProbes& probes, const Vector3f positions[4],
                                 const SphericalHarmonicsL2 coefficients[4]);

/// An outer cell over corners 0, 1, 2 (fourth index −1) whose cubic t³ + a·t² + b·t + c has
/// constant coefficients, whatever the position.
Tetrahedron MakeConstantCubicCell(float a, float b, float c);

/// Lighting of one colour in the constant band only.
SphericalHarmonicsL2 ConstantColorProbe(float r, float g, float b);

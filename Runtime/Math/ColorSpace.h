#pragma once
// The project's colour space, as the player settings and the device capabilities decide it.

enum ColorSpace
{
    kUninitializedColorSpace = -1, ///< no player settings yet
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

/// Answers the player settings' active colour space and whether the device can render linear;
/// returns false while no player settings exist. Installed by the player's settings code.
typedef bool (*ProjectColorSpaceQuery)(int& activeColorSpace, bool& deviceSupportsLinear);
void SetProjectColorSpaceQuery(ProjectColorSpaceQuery query);

/// -1 without player settings; the active colour space when the device allows linear, else gamma.
/// Also stores the result for GetCachedProjectColorSpace.
ColorSpace GetProjectColorSpace();
/// The last result of GetProjectColorSpace, -1 until it has run.
ColorSpace GetCachedProjectColorSpace();

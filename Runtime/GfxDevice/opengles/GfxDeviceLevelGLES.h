#pragma once
// The API level of an OpenGL ES device, stored in CapsGLES and passed to every level test.
// The device is only ever created at level 1 or 2.
#include <cstdint>

enum GfxDeviceLevelGLES : int32_t
{
    kGfxLevelUninitialized = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4, ///< 3.1 with the geometry, tessellation and ASTC extensions
    kGfxLevelCore32 = 6,
    kGfxLevelCore33,
    kGfxLevelCore40,
    kGfxLevelCore41,
    kGfxLevelCore42,
    kGfxLevelCore43,
    kGfxLevelCore44,
    kGfxLevelCore45, ///< 13
};

inline bool IsGfxLevelES2(int level) { return level == kGfxLevelES2; }
/// The ES 3 levels: 2 to 4.
inline bool IsGfxLevelES3(int level) { return level >= kGfxLevelES3 && level <= kGfxLevelES31AEP; }
inline bool IsGfxLevelES(int level) { return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP; }
inline bool IsGfxLevelCore(int level) { return level >= kGfxLevelCore32 && level <= kGfxLevelCore45; }

/// The level a device is created with: a request for level 4 means "what the shell chose",
/// API value minus 1 for rendering APIs 2 to 5, else 4; any other request passes unchanged.
inline int ResolveRequestedLevelGLES(int requestedLevel, int renderingAPI)
{
    if (requestedLevel != kGfxLevelES31AEP)
        return requestedLevel;
    return renderingAPI >= 2 && renderingAPI <= 5 ? renderingAPI - 1 : kGfxLevelES31AEP;
}

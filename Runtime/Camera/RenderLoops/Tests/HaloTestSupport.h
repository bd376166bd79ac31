#pragma once
// Halos drawn by a halo manager of their own, kept apart from the renderer fixture, whose
// object headers do not mix with the render manager's.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class HaloManager;
class Object;

namespace renderlooptest
{
/// Texel (x, y) of the built-in halo texture's 64 x 64 disc.
uint8_t BuiltinHaloTexel(int x, int y);

class HaloDrawer
{
public:
    HaloDrawer();
    ~HaloDrawer();
    HaloDrawer(const HaloDrawer&) = delete;
    HaloDrawer& operator=(const HaloDrawer&) = delete;

    /// `count` halos at the view-space position.
    void Add(int count, const Vector3f& viewPosition, const ColorRGBA32& colour, float size);
    /// One draw under an identity world-to-camera matrix, every layer, the shared pass
    /// context; answers the number of geometry jobs.
    int Draw();
    /// The halo material once a draw made it, for the test to delete.
    Object* GetMaterial() const;

private:
    HaloManager* m_Manager;
};
} // namespace renderlooptest

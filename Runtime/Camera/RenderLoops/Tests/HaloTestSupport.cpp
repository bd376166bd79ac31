/*
 * Forwards to a halo manager that each drawer creates and deletes, so halos given to Add stay in
 * that manager for a later Draw.
 */
#include "Runtime/Camera/RenderLoops/Tests/HaloTestSupport.h"

#include "Runtime/Camera/Lighting/HaloManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace renderlooptest
{
uint8_t BuiltinHaloTexel(int x, int y) { return BuiltinTextureGenerators::Halo(x, y); }

HaloDrawer::HaloDrawer() : m_Manager(new HaloManager()) {}

HaloDrawer::~HaloDrawer() { delete m_Manager; }

void HaloDrawer::Add(int count, const Vector3f& viewPosition, const ColorRGBA32& colour, float size)
{
    // Each round takes a new slot and fills it at once, so repeated calls accumulate halos; a zero
    // count adds none.
    for (int i = 0; i < count; ++i)
        m_Manager->UpdateHalo(m_Manager->AddHalo(), viewPosition, colour, ~0u, nullptr, size);
}

int HaloDrawer::Draw() { return m_Manager->RenderHalos(Matrix4x4f(), ~0u, false, GetSharedPassContext()); }

Object* HaloDrawer::GetMaterial() const { return m_Manager->GetMaterial(); }
} // namespace renderlooptest

#pragma once
// A material's saved property values: textures with their scale and offset, floats, and
// colours (vectors too) as authored, each map keyed by property ID. Files store the names,
// every map written in strcmp order of them.
#include <cstdint>
#include <map>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"

class ShaderPropertySheet;
class Texture;

struct OrvexTexEnv
{
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "OrvexTexEnv"; }
    /// Written texture first; the memory order is scale, offset, texture.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class OrvexPropertySheet
{
public:
    typedef std::map<int, OrvexTexEnv> TexEnvMap;
    typedef std::map<int, float> FloatMap;
    typedef std::map<int, ColorRGBAf> ColorMap;

    static const char* GetTypeString() { return "OrvexPropertySheet"; }

    /// Adds every declared property of the sheet that the maps lack; true when any was added.
    bool AddMissingFrom(const ShaderPropertySheet& sheet);
    /// Writes the saved values of the properties the sheet declares into it.
    void ApplyTo(ShaderPropertySheet& sheet) const;
    /// Copies the other's entries whose IDs this one lacks.
    void MergeMissingFrom(const OrvexPropertySheet& other);
    void Clear();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};

/*
 * Keeps two global shader keywords opposite to each other, with one handler for each state. Awake
 * picks the handler from the enabled flag, and the engine calls the same handlers on later
 * changes. The keywords are shared by the whole program, so with several of these components the
 * last handler to run decides.
 */
#include "Managed/Game/World/ShaderKeywordSwitch.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Material.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_First(GameLiterals::kKeywordCausticsOn);
QuarnStringLiteral s_Second(GameLiterals::kKeywordCausticsOff);
} // namespace

void ShaderKeywordSwitch_Awake(ShaderKeywordSwitch* self)
{
    // A component that starts disabled gets no OnEnable call, so without this choice neither
    // keyword would be set for it.
    if (M::Behaviour_get_enabled(self))
        ShaderKeywordSwitch_OnEnable(self);
    else
        ShaderKeywordSwitch_OnDisable(self);
}

void ShaderKeywordSwitch_OnEnable(ShaderKeywordSwitch*)
{
    M::Shader_EnableKeyword(s_First.Get());
    M::Shader_DisableKeyword(s_Second.Get());
}

void ShaderKeywordSwitch_OnDisable(ShaderKeywordSwitch*)
{
    M::Shader_EnableKeyword(s_Second.Get());
    M::Shader_DisableKeyword(s_First.Get());
}

void DeclareShaderKeywordSwitch(QuarnImage* image)
{
    s_First.Declare();
    s_Second.Declare();
    QuarnDeclareClass<ShaderKeywordSwitch>(image, "", "ShaderKeywordSwitch")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("Awake", &ShaderKeywordSwitch_Awake)
        .Method("OnEnable", &ShaderKeywordSwitch_OnEnable)
        .Method("OnDisable", &ShaderKeywordSwitch_OnDisable);
}
} // namespace Game

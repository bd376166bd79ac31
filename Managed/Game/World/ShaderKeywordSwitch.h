#pragma once
// ShaderKeywordSwitch: a pair of global shader keywords that follows the component's enabled
// state: the first on and the second off while it is enabled, the reverse while not.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct ShaderKeywordSwitch : OrvexEngine::MonoBehaviour
{
};

void ShaderKeywordSwitch_Awake(ShaderKeywordSwitch* self);
void ShaderKeywordSwitch_OnEnable(ShaderKeywordSwitch* self);
void ShaderKeywordSwitch_OnDisable(ShaderKeywordSwitch* self);
void DeclareShaderKeywordSwitch(QuarnImage* image);
} // namespace Game

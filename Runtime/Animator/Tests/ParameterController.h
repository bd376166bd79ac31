#pragma once
// The controller shape the Animator's parameter tests share.
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

/// Bool Moving (unless left out), trigger Jump, float Speed 0.5; one layer with the state Idle.
inline animatorbuilder::ControllerDesc ParameterController(bool withMoving = true)
{
    using namespace animatorbuilder;
    ControllerDesc d;
    if (withMoving)
        d.parameters.push_back({"Moving", ParameterKind::kBool, 0});
    d.parameters.push_back({"Jump", ParameterKind::kTrigger, 0});
    d.parameters.push_back({"Speed", ParameterKind::kFloat, 0.5f});
    LayerDesc base;
    base.name = "Base Layer";
    StateDesc idle;
    idle.name = "Idle";
    base.states = {idle};
    d.layers = {base};
    return d;
}

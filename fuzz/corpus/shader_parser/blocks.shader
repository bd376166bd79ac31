Shader "Seeds/Blocks" {
SubShader {
    Fog { Mode Exp2 Color (1, 0, 0, 1) Density 0.5 Range 2, [_End] }
    Fog { Mode Global Color [_FogColor] } Fog { Mode Off }
    Material { Diffuse [_Color] Ambient (0, 1, 0) Specular (1, 1, 1, 1) Emission (0, 0, 0) Shininess [_Shine] }
    Stencil {
        Ref 3 ReadMask [_RM] WriteMask 255
        Comp Equal Pass Replace Fail Keep ZFail IncrSat
        CompFront Less PassFront DecrSat FailFront Invert ZFailFront IncrWrap
        CompBack [_CB] PassBack DecrWrap FailBack Zero ZFailBack [_ZB]
    }
    Pass { BindChannels { Bind "vertex", vertex Bind "normal", normal Bind "color", color Bind "texcoord", texcoord0 Bind "tangent", attr15 } }
}
}

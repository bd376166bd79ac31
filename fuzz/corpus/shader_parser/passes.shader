Shader "Seeds/Passes" {
Category {
    Tags { "IgnoreProjector" = "True" }
    SubShader {
        GrabPass { }
        GrabPass { "_Grab" Name "grab" Tags { "LightMode" = "Always" } }
        UsePass "Seeds/RenderState/BASE"
        Pass { }
    }
    SubShader { Name "fallback" UsePass "Other/PASS" }
}
SubShader { Pass { ColorMaterial Emission } }
}

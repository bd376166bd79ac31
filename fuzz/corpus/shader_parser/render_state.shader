Shader "Seeds/RenderState" {
Category {
    ZWrite Off Cull Front LOD 100
    SubShader {
        Tags { "Queue" = "Transparent" RenderType = Opaque }
        Name "Base"
        Pass {
            Blend SrcAlpha OneMinusSrcAlpha, One Zero
            BlendOp Max, LogicalXor
            ZTest LEqual
            ZTest [_ZTest] ZTest On
            AlphaTest Greater 0.5 AlphaTest On [_Ref] AlphaTest Off
            Cull [_Cull] Cull Off Cull Back
            ColorMask RGBA ColorMask [_Mask] ColorMask Off ColorMask 0
            Offset -1, [_Units]
            Lighting On SeparateSpecular Off AlphaToMask True ZWrite [_ZWrite]
            ColorMaterial AmbientAndDiffuse
            Color (0.1, 0.2, 0.3, [_A]) Color [_Color]
            GpuProgramID 7
        }
        Blend Off
        Pass { Name "Second" Tags { "LightMode" = "ForwardAdd" } Lod 5 }
    }
}
}

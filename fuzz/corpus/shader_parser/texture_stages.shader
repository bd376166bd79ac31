Shader "Seeds/TextureStages" {
SubShader {
    Pass {
        SetTexture [_MainTex] { combine texture * previous, texture }
        SetTexture [_Detail] { constantColor (1, 0, 0, 0.5) combine texture * primary + constant Double matrix [orvex_LightmapMatrix] }
        SetTexture [_A] { combine one - texture lerp (texture alpha) previous alpha Quad, constant alpha }
        SetTexture [_B] { combine texture +- previous combine texture dot3 primary combine texture dot3rgba primary }
        SetTexture [_C] { combine texture * primary +- constant combine texture * primary - one - constant matrix [_Old] }
        SetTexture [_D] { combine previous - primary alpha, texture + previous }
        SetTexture [_E]
    }
}
}

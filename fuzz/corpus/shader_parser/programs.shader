Shader "Seeds/Programs" {
SubShader {
    Pass {
        Program "vp" {
            SubProgram "gles " {
                Keywords { "FOG_LINEAR" "SHADOWS_OFF" }
                Bind "vertex" Vertex Bind "normal" texcoord7
                GpuProgramIndex 12
                Float 0 [_A] Vector 16 [_B] Vector 32 [_C] 3
                ScalarInt 48 [_D] VectorInt 52 [_E] 2 ScalarBool 60 [_F] VectorBool 64 [_G] 4
                ScalarHalf 80 [_H] VectorHalf 84 [_I] 2 ScalarShort 92 [_J] VectorShort 96 [_K] 3
                Matrix 128 [_M] MatrixHalf 192 [_N] 3 Matrix 256 [_O] 2
                ConstBuffer "A" 64 Vector 0 [_InA] ConstBuffer "B" 32 Matrix 0 [_InB]
                BindCB "A" 1 SetBuffer 2 [_Buf]
                SetTexture 0 [_MainTex] 2D 3 SetTexture 1 [_Cube] CUBE SetTexture [_Third] 3D
                "#ifdef VERTEX
void main() {}
#endif"
            }
            SubProgram "gles3 " { Keywords { } "#version 300 es" }
            SubProgram "d3d9 " { "dropped on GLES" }
            SubProgram { "kept everywhere" }
        }
        Program "fp" { SubProgram "gles " { } SubProgram "gles3 " { } }
        Program "xp" { }
        Program "vp" { }
    }
}
}

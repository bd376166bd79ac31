Shader "Broken" {
SubShader { Pass {
ZWrite Maybe
} }
}

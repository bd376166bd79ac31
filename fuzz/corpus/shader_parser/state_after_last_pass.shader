Shader "Seeds/Bad" {
SubShader {
Pass { }
Cull Back
}
}

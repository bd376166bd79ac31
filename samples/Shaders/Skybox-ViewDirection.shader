Shader "Skybox/View Direction" {
Properties {
_Tint ("Tint Color", Color) = (1,1,1,1)
}
SubShader {
Tags { "Queue" = "Background" "RenderType" = "Background" "PreviewType" = "Skybox" }
Cull Off ZWrite Off
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
varying highp vec3 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = vec4(normalize(xlv_TEXCOORD0) * 0.5 + 0.5, 1.0) * _Tint; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
out highp vec3 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in highp vec3 xlv_TEXCOORD0;
void main() { _glesFragData0 = vec4(normalize(xlv_TEXCOORD0) * 0.5 + 0.5, 1.0) * _Tint; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
}
}

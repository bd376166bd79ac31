Shader "Hidden/CubeCopy" {
Properties {
_MainTex ("Cube", Cube) = "" {}
_Level ("Level", Float) = 0
}
SubShader {
Pass {
ZTest Always Cull Off ZWrite Off
Program "vp" {
SubProgram "gles " { "#version 100
#ifdef GL_EXT_shader_texture_lod
#extension GL_EXT_shader_texture_lod : enable
#define SAMPLE_LEVEL(t, d, l) textureCubeLodEXT(t, d, l)
#else
#define SAMPLE_LEVEL(t, d, l) textureCube(t, d)
#endif
uniform highp mat4 glstate_matrix_mvp;
uniform lowp samplerCube _MainTex;
uniform highp float _Level;
varying highp vec3 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision highp float;
void main() { gl_FragData[0] = SAMPLE_LEVEL(_MainTex, xlv_TEXCOORD0, _Level); }
#endif
" }
SubProgram "gles3 " { "#version 300 es
#define SAMPLE_LEVEL(t, d, l) textureLod(t, d, l)
uniform highp mat4 glstate_matrix_mvp;
uniform lowp samplerCube _MainTex;
uniform highp float _Level;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
out highp vec3 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out mediump vec4 _glesFragData0;
in highp vec3 xlv_TEXCOORD0;
void main() { _glesFragData0 = SAMPLE_LEVEL(_MainTex, xlv_TEXCOORD0, _Level); }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
}
Fallback Off
}

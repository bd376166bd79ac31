Shader "Hidden/CubeBlend" {
Properties {
_TexA ("Cube A", Cube) = "" {}
_TexB ("Cube B", Cube) = "" {}
_Level ("Level", Float) = 0
_value ("Value", Range(0, 1)) = 0.5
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
uniform lowp samplerCube _TexA;
uniform lowp samplerCube _TexB;
uniform highp float _Level;
uniform highp float _value;
varying highp vec3 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision highp float;
highp vec4 Blend(highp vec3 d) {
  return mix(SAMPLE_LEVEL(_TexB, d, _Level), SAMPLE_LEVEL(_TexA, d, _Level), _value);
}
void main() { gl_FragData[0] = Blend(xlv_TEXCOORD0); }
#endif
" }
SubProgram "gles3 " { "#version 300 es
#define SAMPLE_LEVEL(t, d, l) textureLod(t, d, l)
uniform highp mat4 glstate_matrix_mvp;
uniform lowp samplerCube _TexA;
uniform lowp samplerCube _TexB;
uniform highp float _Level;
uniform highp float _value;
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
highp vec4 Blend(highp vec3 d) {
  return mix(SAMPLE_LEVEL(_TexB, d, _Level), SAMPLE_LEVEL(_TexA, d, _Level), _value);
}
void main() { _glesFragData0 = Blend(xlv_TEXCOORD0); }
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

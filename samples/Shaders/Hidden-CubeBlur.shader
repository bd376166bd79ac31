Shader "Hidden/CubeBlur" {
Properties {
_MainTex ("Cube", Cube) = "" {}
_Level ("Level", Float) = 0
_Texel ("Texel", Float) = 0.0078125
_Scale ("Scale", Float) = 1
_Radius ("Radius", Float) = 3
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
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
varying highp vec3 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision highp float;
highp vec4 Blur(highp vec3 direction) {
  highp vec3 n = normalize(direction);
  highp vec3 helper = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  highp vec3 t = normalize(cross(helper, n));
  highp vec3 b = cross(n, t);
  highp float stride = 2.0 * _Texel * _Scale * (_Radius / 3.0);
  highp float sigma = 1.5;
  highp vec4 sum = vec4(0.0);
  highp float weights = 0.0;
  for (int i = -3; i <= 3; ++i) {
    for (int j = -3; j <= 3; ++j) {
      highp float w = exp(-float(i * i + j * j) / (2.0 * sigma * sigma));
      highp vec3 d = n + (t * float(i) + b * float(j)) * stride;
      sum += SAMPLE_LEVEL(_MainTex, d, _Level) * w;
      weights += w;
    }
  }
  return sum / weights;
}
void main() { gl_FragData[0] = Blur(xlv_TEXCOORD0); }
#endif
" }
SubProgram "gles3 " { "#version 300 es
#define SAMPLE_LEVEL(t, d, l) textureLod(t, d, l)
uniform highp mat4 glstate_matrix_mvp;
uniform lowp samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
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
highp vec4 Blur(highp vec3 direction) {
  highp vec3 n = normalize(direction);
  highp vec3 helper = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  highp vec3 t = normalize(cross(helper, n));
  highp vec3 b = cross(n, t);
  highp float stride = 2.0 * _Texel * _Scale * (_Radius / 3.0);
  highp float sigma = 1.5;
  highp vec4 sum = vec4(0.0);
  highp float weights = 0.0;
  for (int i = -3; i <= 3; ++i) {
    for (int j = -3; j <= 3; ++j) {
      highp float w = exp(-float(i * i + j * j) / (2.0 * sigma * sigma));
      highp vec3 d = n + (t * float(i) + b * float(j)) * stride;
      sum += SAMPLE_LEVEL(_MainTex, d, _Level) * w;
      weights += w;
    }
  }
  return sum / weights;
}
void main() { _glesFragData0 = Blur(xlv_TEXCOORD0); }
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

Shader "Hidden/Camera-DepthNormalTexture" {
SubShader {
Tags { "RenderType" = "Opaque" }
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_TEXCOORD0.xyz = mat3(glstate_matrix_invtrans_modelview0) * _glesNormal;
  xlv_TEXCOORD0.w = -((glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w);
}
#endif
#ifdef FRAGMENT
precision highp float;
void main() {
  vec3 n = normalize(xlv_TEXCOORD0.xyz);
  vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
  vec2 depth = fract(vec2(1.0, 255.0) * xlv_TEXCOORD0.w);
  depth.x -= depth.y / 255.0;
  gl_FragData[0] = vec4(enc, depth);
}
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
out highp vec4 xlv_TEXCOORD0;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_TEXCOORD0.xyz = mat3(glstate_matrix_invtrans_modelview0) * _glesNormal;
  xlv_TEXCOORD0.w = -((glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w);
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 _glesFragData0;
in highp vec4 xlv_TEXCOORD0;
void main() {
  vec3 n = normalize(xlv_TEXCOORD0.xyz);
  vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
  vec2 depth = fract(vec2(1.0, 255.0) * xlv_TEXCOORD0.w);
  depth.x -= depth.y / 255.0;
  _glesFragData0 = vec4(enc, depth);
}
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

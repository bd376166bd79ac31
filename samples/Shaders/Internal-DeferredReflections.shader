Shader "Hidden/Internal-DeferredReflections" {
Properties {
_SrcBlend ("", Float) = 1
_DstBlend ("", Float) = 0
}
// The forward passes of "Standard" reflect nothing, so neither does this: pass 0 writes no
// reflection, pass 1 composites it (1 with a multiplied target, 0 with an added one).
SubShader {
Pass {
ZWrite Off
Blend [_SrcBlend] [_DstBlend]
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp sampler2D _CameraReflectionsTexture;
#ifdef VERTEX
in highp vec4 _glesVertex;
out highp vec4 xlv_SCREEN;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 _glesFragData0;
in highp vec4 xlv_SCREEN;
void main() {
  _glesFragData0 = vec4(0.0);
}
#endif
" }
}
Program "fp" {
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off ZWrite Off
Blend [_SrcBlend] [_DstBlend]
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp sampler2D _CameraReflectionsTexture;
uniform highp float _DstBlend;
#ifdef VERTEX
in highp vec4 _glesVertex;
out highp vec4 xlv_SCREEN;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 _glesFragData0;
in highp vec4 xlv_SCREEN;
void main() {
  _glesFragData0 = vec4(_DstBlend > 0.5 ? 0.0 : 1.0);
}
#endif
" }
}
Program "fp" {
SubProgram "gles3 " { }
}
}
}
Fallback Off
}

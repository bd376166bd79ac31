Shader "Unlit/Color" {
Properties {
_Color ("Main Color", Color) = (1,1,1,1)
}
SubShader {
Tags { "RenderType" = "Opaque" }
LOD 100
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = _Color; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() { _glesFragData0 = _Color; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
Name "ShadowCaster"
Tags { "LightMode" = "ShadowCaster" }
ZWrite On
ZTest LEqual
Program "vp" {
SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } "#version 100
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = vec4(0.0); }
#endif
" }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() { _glesFragData0 = vec4(0.0); }
#endif
" }
}
Program "fp" {
SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } }
}
}
}
Fallback Off
}

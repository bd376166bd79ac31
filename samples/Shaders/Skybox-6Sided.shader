Shader "Skybox/6 Sided" {
Properties {
_Tint ("Tint Color", Color) = (1,1,1,1)
_FrontTex ("Front [+Z]", 2D) = "grey" {}
_BackTex ("Back [-Z]", 2D) = "grey" {}
_LeftTex ("Left [+X]", 2D) = "grey" {}
_RightTex ("Right [-X]", 2D) = "grey" {}
_UpTex ("Up [+Y]", 2D) = "grey" {}
_DownTex ("Down [-Y]", 2D) = "grey" {}
}
SubShader {
Tags { "Queue" = "Background" "RenderType" = "Background" "PreviewType" = "Skybox" }
Cull Off ZWrite Off
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _FrontTex;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = texture2D(_FrontTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _FrontTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = texture(_FrontTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _BackTex;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = texture2D(_BackTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _BackTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = texture(_BackTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _LeftTex;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = texture2D(_LeftTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _LeftTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = texture(_LeftTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _RightTex;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = texture2D(_RightTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _RightTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = texture(_RightTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _UpTex;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = texture2D(_UpTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _UpTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = texture(_UpTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _DownTex;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = texture2D(_DownTex, xlv_TEXCOORD0) * _Tint; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Tint;
uniform sampler2D _DownTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = texture(_DownTex, xlv_TEXCOORD0) * _Tint; }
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

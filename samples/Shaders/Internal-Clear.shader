Shader "Hidden/Internal-Clear" {
SubShader {
Tags { "ForceSupported" = "True" }
Pass {
ZTest Always Cull Off
ColorMask 0
ZWrite Off
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off
ColorMask RGBA
ZWrite Off
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off
ColorMask 0
ZWrite On
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off
ColorMask RGBA
ZWrite On
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off
ColorMask 0
ZWrite Off
Stencil { Ref 0 Comp Always Pass Zero }
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off
ColorMask RGBA
ZWrite Off
Stencil { Ref 0 Comp Always Pass Zero }
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off
ColorMask 0
ZWrite On
Stencil { Ref 0 Comp Always Pass Zero }
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
Pass {
ZTest Always Cull Off
ColorMask RGBA
ZWrite On
Stencil { Ref 0 Comp Always Pass Zero }
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
void main() { _glesFragData0 = xlv_COLOR; }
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

Shader "Hidden/BlitCopy" {
Properties {
_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
Pass {
ZTest Always Cull Off ZWrite Off
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = texture2D(_MainTex, xlv_TEXCOORD0); }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = texture(_MainTex, xlv_TEXCOORD0); }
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

Shader "Particles/Alpha Blended" {
Properties {
_MainTex ("Particle Texture", 2D) = "white" {}
}
SubShader {
Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
Cull Off
Lighting Off
ZWrite Off
Blend SrcAlpha OneMinusSrcAlpha
ColorMask RGB
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform sampler2D _MainTex;
varying lowp vec4 xlv_COLOR;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = xlv_COLOR * texture2D(_MainTex, xlv_TEXCOORD0); }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform sampler2D _MainTex;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec4 _glesMultiTexCoord0;
out lowp vec4 xlv_COLOR;
out mediump vec2 xlv_TEXCOORD0;
void main() { xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = xlv_COLOR * texture(_MainTex, xlv_TEXCOORD0); }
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

// GUI textures inside a GUI clip: the texture times the vertex colour, its alpha times the
// clip texture's, which "_GUIClipTextureMatrix" samples inside the visible rectangle and on
// the transparent border outside it.
Shader "Hidden/Internal-GUITextureClip" {
Properties {
_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
Tags { "ForceSupported" = "True" "RenderType" = "Overlay" }
Blend SrcAlpha OneMinusSrcAlpha
Cull Off
ZWrite Off
ZTest Always
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
uniform highp mat4 _GUIClipTextureMatrix;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
varying lowp vec4 xlv_COLOR;
varying mediump vec2 xlv_TEXCOORD0;
varying mediump vec2 xlv_TEXCOORD1;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute mediump vec4 _glesMultiTexCoord0;
void main() {
  xlv_COLOR = _glesColor;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_TEXCOORD1 = (_GUIClipTextureMatrix * _glesVertex).xy;
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
void main() {
  lowp vec4 c = texture2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
  c.a *= texture2D(_GUIClipTexture, xlv_TEXCOORD1).a;
  gl_FragData[0] = c;
}
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
uniform highp mat4 _GUIClipTextureMatrix;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec4 _glesMultiTexCoord0;
out lowp vec4 xlv_COLOR;
out mediump vec2 xlv_TEXCOORD0;
out mediump vec2 xlv_TEXCOORD1;
void main() {
  xlv_COLOR = _glesColor;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_TEXCOORD1 = (_GUIClipTextureMatrix * _glesVertex).xy;
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
in mediump vec2 xlv_TEXCOORD0;
in mediump vec2 xlv_TEXCOORD1;
void main() {
  lowp vec4 c = texture(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
  c.a *= texture(_GUIClipTexture, xlv_TEXCOORD1).a;
  _glesFragData0 = c;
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

Shader "Orvex/Water" {
Properties {
_Color ("Water colour", Color) = (0.15, 0.4, 0.65, 1)
_WaveNormals ("Waves (normal map)", 2D) = "bump" {}
_MirrorTex ("Mirror image", 2D) = "black" {}
_SeeThroughTex ("See-through image", 2D) = "black" {}
_MirrorStrength ("Mirror strength", Range(0, 1)) = 0.6
_SeeThroughStrength ("See-through strength", Range(0, 1)) = 0.2
_Distortion ("Distortion", Range(0, 0.1)) = 0.01
_SoftFade ("Soft-edge fade", Float) = 1
_WaveSpeed ("Wave speed", Vector) = (9, 4.5, -8, -3.5)
_WaveScale ("Wave scale", Range(0.02, 0.15)) = 0.063
_WaveOffset ("Wave offset", Vector) = (0, 0, 0, 0)
_WaveScale4 ("Wave scale per layer", Vector) = (0.063, 0.063, 0.0252, 0.02835)
_LightDirection ("Light direction", Vector) = (0, -1, 0, 0)
}
// The water surface: one colour in the basic mode; in the reflect mode the mirror image mixed
// in, in the refract mode the see-through image too, both bent by two scrolling layers of the
// wave normals. The three sub-shaders are the levels of detail 501 (with soft edges, which
// fade the surface by the camera's depth texture), 301 and 201 (the plain colour).
SubShader {
Tags { "RenderType" = "Opaque" }
LOD 501
Pass {
Blend SrcAlpha OneMinusSrcAlpha
Program "vp" {
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _WaveScale4;
uniform highp vec4 _WaveOffset;
uniform lowp vec4 _Color;
uniform sampler2D _WaveNormals;
uniform sampler2D _MirrorTex;
uniform sampler2D _SeeThroughTex;
uniform mediump float _MirrorStrength;
uniform mediump float _SeeThroughStrength;
uniform mediump float _Distortion;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform mediump float _SoftFade;
#ifdef VERTEX
in highp vec4 _glesVertex;
out highp vec4 xlv_Screen;
out highp vec4 xlv_Waves;
void main() {
    highp vec4 world = _Object2World * _glesVertex;
    xlv_Waves = world.xzxz * _WaveScale4 + _WaveOffset;
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_Screen = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in highp vec4 xlv_Screen;
in highp vec4 xlv_Waves;
void main() {
    vec4 colour = _Color;
#if defined(ORVEX_WATER_REFLECT) || defined(ORVEX_WATER_REFRACT)
    // The two scrolling wave layers bend the look-ups into the mirror and see-through images.
    vec2 bend = (texture(_WaveNormals, xlv_Waves.xy).xy + texture(_WaveNormals, xlv_Waves.zw).xy - 1.0) * _Distortion;
    vec2 screen = xlv_Screen.xy / xlv_Screen.w * 0.5 + 0.5;
    vec4 mirror = texture(_MirrorTex, screen + bend);
#endif
#ifdef ORVEX_WATER_REFLECT
    colour = mix(_Color, mirror, _MirrorStrength);
#endif
#ifdef ORVEX_WATER_REFRACT
    vec4 seeThrough = texture(_SeeThroughTex, screen - bend);
    colour = _Color * (1.0 - _MirrorStrength - _SeeThroughStrength) + mirror * _MirrorStrength + seeThrough * _SeeThroughStrength;
#endif
#ifdef ORVEX_WATER_SOFT_ON
    // Soft edges: the water fades into what lies just behind it.
    highp vec2 depthAt = xlv_Screen.xy / xlv_Screen.w * 0.5 + 0.5;
    highp float scene = 1.0 / (_ZBufferParams.z * texture(_CameraDepthTexture, depthAt).x + _ZBufferParams.w);
    highp float own = 1.0 / (_ZBufferParams.z * gl_FragCoord.z + _ZBufferParams.w);
    colour.a = clamp((scene - own) * _SoftFade, 0.0, 1.0);
#endif
    _glesFragData0 = colour;
}
#endif
" }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" "ORVEX_WATER_SOFT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" "ORVEX_WATER_SOFT_OFF" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" "ORVEX_WATER_SOFT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" "ORVEX_WATER_SOFT_OFF" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" "ORVEX_WATER_SOFT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" "ORVEX_WATER_SOFT_OFF" } }
}
Program "fp" {
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" "ORVEX_WATER_SOFT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" "ORVEX_WATER_SOFT_OFF" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" "ORVEX_WATER_SOFT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" "ORVEX_WATER_SOFT_OFF" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" "ORVEX_WATER_SOFT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" "ORVEX_WATER_SOFT_OFF" } }
}
}
}
SubShader {
Tags { "RenderType" = "Opaque" }
LOD 301
Pass {
Program "vp" {
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _WaveScale4;
uniform highp vec4 _WaveOffset;
uniform lowp vec4 _Color;
uniform sampler2D _WaveNormals;
uniform sampler2D _MirrorTex;
uniform sampler2D _SeeThroughTex;
uniform mediump float _MirrorStrength;
uniform mediump float _SeeThroughStrength;
uniform mediump float _Distortion;
#ifdef VERTEX
in highp vec4 _glesVertex;
out highp vec4 xlv_Screen;
out highp vec4 xlv_Waves;
void main() {
    highp vec4 world = _Object2World * _glesVertex;
    xlv_Waves = world.xzxz * _WaveScale4 + _WaveOffset;
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_Screen = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in highp vec4 xlv_Screen;
in highp vec4 xlv_Waves;
void main() {
    vec4 colour = _Color;
#if defined(ORVEX_WATER_REFLECT) || defined(ORVEX_WATER_REFRACT)
    // The two scrolling wave layers bend the look-ups into the mirror and see-through images.
    vec2 bend = (texture(_WaveNormals, xlv_Waves.xy).xy + texture(_WaveNormals, xlv_Waves.zw).xy - 1.0) * _Distortion;
    vec2 screen = xlv_Screen.xy / xlv_Screen.w * 0.5 + 0.5;
    vec4 mirror = texture(_MirrorTex, screen + bend);
#endif
#ifdef ORVEX_WATER_REFLECT
    colour = mix(_Color, mirror, _MirrorStrength);
#endif
#ifdef ORVEX_WATER_REFRACT
    vec4 seeThrough = texture(_SeeThroughTex, screen - bend);
    colour = _Color * (1.0 - _MirrorStrength - _SeeThroughStrength) + mirror * _MirrorStrength + seeThrough * _SeeThroughStrength;
#endif
    _glesFragData0 = colour;
}
#endif
" }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" } }
}
Program "fp" {
SubProgram "gles3 " { Keywords { "ORVEX_WATER_BASIC" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFLECT" } }
SubProgram "gles3 " { Keywords { "ORVEX_WATER_REFRACT" } }
}
}
}
SubShader {
Tags { "RenderType" = "Opaque" }
LOD 201
Pass {
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _WaveScale4;
uniform highp vec4 _WaveOffset;
uniform lowp vec4 _Color;
uniform sampler2D _WaveNormals;
uniform sampler2D _MirrorTex;
uniform sampler2D _SeeThroughTex;
uniform mediump float _MirrorStrength;
uniform mediump float _SeeThroughStrength;
uniform mediump float _Distortion;
#ifdef VERTEX
in highp vec4 _glesVertex;
out highp vec4 xlv_Screen;
out highp vec4 xlv_Waves;
void main() {
    highp vec4 world = _Object2World * _glesVertex;
    xlv_Waves = world.xzxz * _WaveScale4 + _WaveOffset;
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_Screen = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in highp vec4 xlv_Screen;
in highp vec4 xlv_Waves;
void main() {
    vec4 colour = _Color;
#if defined(ORVEX_WATER_REFLECT) || defined(ORVEX_WATER_REFRACT)
    // The two scrolling wave layers bend the look-ups into the mirror and see-through images.
    vec2 bend = (texture(_WaveNormals, xlv_Waves.xy).xy + texture(_WaveNormals, xlv_Waves.zw).xy - 1.0) * _Distortion;
    vec2 screen = xlv_Screen.xy / xlv_Screen.w * 0.5 + 0.5;
    vec4 mirror = texture(_MirrorTex, screen + bend);
#endif
#ifdef ORVEX_WATER_REFLECT
    colour = mix(_Color, mirror, _MirrorStrength);
#endif
#ifdef ORVEX_WATER_REFRACT
    vec4 seeThrough = texture(_SeeThroughTex, screen - bend);
    colour = _Color * (1.0 - _MirrorStrength - _SeeThroughStrength) + mirror * _MirrorStrength + seeThrough * _SeeThroughStrength;
#endif
    _glesFragData0 = colour;
}
#endif
" }
}
Program "fp" {
SubProgram "gles3 " { }
}
}
}
Fallback "Unlit/Color"
}

Shader "Standard" {
Properties {
_Color ("Color", Color) = (1,1,1,1)
_MainTex ("Albedo", 2D) = "white" {}
_Glossiness ("Smoothness", Range(0.0, 1.0)) = 0.5
_Metallic ("Metallic", Range(0.0, 1.0)) = 0.0
}
SubShader {
Tags { "RenderType" = "Opaque" "PerformanceChecks" = "False" }
LOD 300
// The base pass: the main directional light per pixel ("_WorldSpaceLightPos0" and
// "_LightColor0"), up to four vertex lights and the ambient and folded lights through the
// seven SH vectors per vertex. Variants of a platform share the first text. The SH come in
// linear space in either colour space; a gamma project (ORVEX_COLORSPACE_GAMMA, as in every
// pass here that adds the ambient) takes them back to gamma space, where it lights.
Pass {
Name "FORWARD"
Tags { "LightMode" = "ForwardBase" }
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[4];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
#endif
#ifdef SHADOWS_SCREEN
uniform highp mat4 _World2Shadow;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
varying highp vec4 xlv_SHADOWCOORD;
uniform sampler2D _ShadowMapTexture;
#endif
varying mediump vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLDPOS;
varying lowp vec3 xlv_VERTEXLIGHT;
varying highp float xlv_FOG;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
attribute mediump vec4 _glesMultiTexCoord0;
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef ORVEX_COLORSPACE_GAMMA
  sh = max(1.055 * pow(max(sh, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
#endif
  xlv_VERTEXLIGHT = max(sh, vec3(0.0));
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = max(dx * dx + dy * dy + dz * dz, vec4(0.000001));
  highp vec4 ndotl = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(lengthSq));
  highp vec4 diff = ndotl / (1.0 + lengthSq * orvex_4LightAtten0);
  xlv_VERTEXLIGHT += orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y +
                     orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
#if defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE)
  xlv_SHADOWCOORD = _World2Shadow * world;
#elif defined(SHADOWS_SCREEN)
  xlv_SHADOWCOORD = vec4((gl_Position.xy + gl_Position.w) * 0.5, gl_Position.z, gl_Position.w);
#endif
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
void main() {
  lowp vec4 albedo = texture2D(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 l = normalize(_WorldSpaceLightPos0.xyz);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  mediump float shadow = 1.0;
#if defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE)
  shadow = mix(_LightShadowData.x, 1.0, texture2D(_ShadowMapTexture, xlv_SHADOWCOORD.xy / xlv_SHADOWCOORD.w).r < xlv_SHADOWCOORD.z / xlv_SHADOWCOORD.w ? 0.0 : 1.0);
#elif defined(SHADOWS_SCREEN)
  shadow = texture2D(_ShadowMapTexture, xlv_SHADOWCOORD.xy / xlv_SHADOWCOORD.w).r;
#endif
#ifdef SHADOWS_SCREEN
  highp float fadeDistance = distance(xlv_WORLDPOS, orvex_ShadowFadeCenterAndType.xyz);
  shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
#endif
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * shadow * _LightColor0.rgb + diffuse * xlv_VERTEXLIGHT;
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[4];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
#endif
#ifdef SHADOWS_SCREEN
uniform highp mat4 _World2Shadow;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
#ifdef SHADOWS_NATIVE
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out highp vec3 xlv_WORLDPOS;
out lowp vec3 xlv_VERTEXLIGHT;
out highp float xlv_FOG;
#ifdef SHADOWS_SCREEN
out highp vec4 xlv_SHADOWCOORD;
#endif
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef ORVEX_COLORSPACE_GAMMA
  sh = max(1.055 * pow(max(sh, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
#endif
  xlv_VERTEXLIGHT = max(sh, vec3(0.0));
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = max(dx * dx + dy * dy + dz * dz, vec4(0.000001));
  highp vec4 ndotl = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(lengthSq));
  highp vec4 diff = ndotl / (1.0 + lengthSq * orvex_4LightAtten0);
  xlv_VERTEXLIGHT += orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y +
                     orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
#if defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE)
  xlv_SHADOWCOORD = _World2Shadow * world;
#elif defined(SHADOWS_SCREEN)
  xlv_SHADOWCOORD = vec4((gl_Position.xy + gl_Position.w) * 0.5, gl_Position.z, gl_Position.w);
#endif
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in highp vec3 xlv_WORLDPOS;
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
#ifdef SHADOWS_SCREEN
in highp vec4 xlv_SHADOWCOORD;
#endif
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 l = normalize(_WorldSpaceLightPos0.xyz);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  mediump float shadow = 1.0;
#if defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE)
  shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, xlv_SHADOWCOORD.xyz / xlv_SHADOWCOORD.w));
#elif defined(SHADOWS_SCREEN)
  shadow = texture(_ShadowMapTexture, xlv_SHADOWCOORD.xy / xlv_SHADOWCOORD.w).r;
#endif
#ifdef SHADOWS_SCREEN
  highp float fadeDistance = distance(xlv_WORLDPOS, orvex_ShadowFadeCenterAndType.xyz);
  shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
#endif
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * shadow * _LightColor0.rgb + diffuse * xlv_VERTEXLIGHT;
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
SubProgram "gles " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "ORVEX_COLORSPACE_GAMMA" "SHADOWS_NATIVE" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } }
}
}
// One additional light per draw, added on top: its position or direction in
// "_WorldSpaceLightPos0", its colour in "_LightColor0", and under every type but DIRECTIONAL
// its cookie or attenuation texture "_LightTexture0" read through "_LightMatrix0".
Pass {
Name "FORWARD_DELTA"
Tags { "LightMode" = "ForwardAdd" }
Blend One One
Fog { Color (0,0,0,0) }
ZWrite Off
ZTest LEqual
Program "vp" {
SubProgram "gles " { Keywords { "DIRECTIONAL" } "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
#if defined(POINT_COOKIE)
uniform lowp samplerCube _LightTexture0;
#elif !defined(DIRECTIONAL)
uniform sampler2D _LightTexture0;
#endif
#ifdef FOG_LINEAR
uniform highp vec4 orvex_FogParams;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
uniform highp mat4 _World2Shadow;
uniform sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_CUBE
uniform samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN) || defined(SHADOWS_CUBE)
uniform highp vec4 _LightShadowData;
uniform highp vec4 _ScreenParams;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
#endif
varying mediump vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLDPOS;
varying highp float xlv_FOG;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
attribute mediump vec4 _glesMultiTexCoord0;
void main() {
  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
// The built-in curve over squared distance / squared range, for the lights whose texture
// is a cookie rather than the attenuation texture.
highp float Falloff(highp float x) {
  highp float a = 1.0 / (1.0 + 25.0 * x);
  return x < 0.64 ? a : x > 1.0 ? 0.0 : a * (1.0 + (x - 0.64) / -0.36);
}
void main() {
  lowp vec4 albedo = texture2D(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec4 world = vec4(xlv_WORLDPOS, 1.0);
  highp vec3 l = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  mediump float atten = 1.0;
#if defined(POINT)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  highp float x = dot(lc, lc);
  // The attenuation texture keeps its curve in red (16-bit) or alpha (8-bit); the other
  // channel reads 1 or 0 there.
  lowp vec4 t = texture2D(_LightTexture0, vec2(x, 0.5));
  atten = x < 1.0 ? (t.r > 0.0 ? t.r : t.a) : 0.0;
#elif defined(POINT_COOKIE)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  atten = Falloff(dot(lc, lc)) * textureCube(_LightTexture0, lc).a;
#elif defined(SPOT)
  highp vec4 lc = _LightMatrix0 * world;
  atten = lc.z > 0.0 ? Falloff(dot(lc.xyz, lc.xyz)) * texture2D(_LightTexture0, lc.xy / lc.w + 0.5).a : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
  atten = texture2D(_LightTexture0, (_LightMatrix0 * world).xy).a;
#endif
  l = normalize(l);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  mediump float shadow = 1.0;
#if defined(SHADOWS_DEPTH) || (defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE))
  highp vec4 sc = _World2Shadow * world;
#ifdef SHADOWS_NATIVE
  shadow = texture2D(_ShadowMapTexture, sc.xy / sc.w).r < sc.z / sc.w ? 0.0 : 1.0;
#else
  shadow = texture2D(_ShadowMapTexture, sc.xy / sc.w).r < sc.z / sc.w ? 0.0 : 1.0;
#endif
  shadow = mix(_LightShadowData.x, 1.0, shadow);
#elif defined(SHADOWS_SCREEN)
  shadow = texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#elif defined(SHADOWS_CUBE)
  // The caster pass keeps distance / range packed in the four 8-bit channels.
  highp vec3 fromLight = xlv_WORLDPOS - _LightPositionRange.xyz;
  highp float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  shadow = stored < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN) || defined(SHADOWS_CUBE)
  highp float fadeDistance = distance(xlv_WORLDPOS, orvex_ShadowFadeCenterAndType.xyz);
  shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
#endif
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * atten * shadow * _LightColor0.rgb;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
#if defined(POINT_COOKIE)
uniform lowp samplerCube _LightTexture0;
#elif !defined(DIRECTIONAL)
uniform sampler2D _LightTexture0;
#endif
#ifdef FOG_LINEAR
uniform highp vec4 orvex_FogParams;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
uniform highp mat4 _World2Shadow;
#ifdef SHADOWS_NATIVE
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN) || defined(SHADOWS_CUBE)
uniform highp vec4 _LightShadowData;
uniform highp vec4 _ScreenParams;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out highp vec3 xlv_WORLDPOS;
out highp float xlv_FOG;
void main() {
  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in highp vec3 xlv_WORLDPOS;
in highp float xlv_FOG;
// The built-in curve over squared distance / squared range, for the lights whose texture
// is a cookie rather than the attenuation texture.
highp float Falloff(highp float x) {
  highp float a = 1.0 / (1.0 + 25.0 * x);
  return x < 0.64 ? a : x > 1.0 ? 0.0 : a * (1.0 + (x - 0.64) / -0.36);
}
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec4 world = vec4(xlv_WORLDPOS, 1.0);
  highp vec3 l = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  mediump float atten = 1.0;
#if defined(POINT)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  highp float x = dot(lc, lc);
  // The attenuation texture keeps its curve in red (16-bit) or alpha (8-bit); the other
  // channel reads 1 or 0 there.
  lowp vec4 t = texture(_LightTexture0, vec2(x, 0.5));
  atten = x < 1.0 ? (t.r > 0.0 ? t.r : t.a) : 0.0;
#elif defined(POINT_COOKIE)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  atten = Falloff(dot(lc, lc)) * texture(_LightTexture0, lc).a;
#elif defined(SPOT)
  highp vec4 lc = _LightMatrix0 * world;
  atten = lc.z > 0.0 ? Falloff(dot(lc.xyz, lc.xyz)) * texture(_LightTexture0, lc.xy / lc.w + 0.5).a : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
  atten = texture(_LightTexture0, (_LightMatrix0 * world).xy).a;
#endif
  l = normalize(l);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  mediump float shadow = 1.0;
#if defined(SHADOWS_DEPTH) || (defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE))
  highp vec4 sc = _World2Shadow * world;
#ifdef SHADOWS_NATIVE
  shadow = texture(_ShadowMapTexture, sc.xyz / sc.w);
#else
  shadow = texture(_ShadowMapTexture, sc.xy / sc.w).r < sc.z / sc.w ? 0.0 : 1.0;
#endif
  shadow = mix(_LightShadowData.x, 1.0, shadow);
#elif defined(SHADOWS_SCREEN)
  shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#elif defined(SHADOWS_CUBE)
  // The caster pass keeps distance / range packed in the four 8-bit channels.
  highp vec3 fromLight = xlv_WORLDPOS - _LightPositionRange.xyz;
  highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  shadow = stored < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN) || defined(SHADOWS_CUBE)
  highp float fadeDistance = distance(xlv_WORLDPOS, orvex_ShadowFadeCenterAndType.xyz);
  shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
#endif
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * atten * shadow * _LightColor0.rgb;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles " { Keywords { "POINT" } }
SubProgram "gles3 " { Keywords { "POINT" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" } }
SubProgram "gles " { Keywords { "SPOT" } }
SubProgram "gles3 " { Keywords { "SPOT" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "SPOT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "SPOT" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" } }
SubProgram "gles " { Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles " { Keywords { "POINT" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT" "SHADOWS_CUBE" } }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" } }
}
Program "fp" {
SubProgram "gles " { Keywords { "DIRECTIONAL" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" } }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles " { Keywords { "POINT" } }
SubProgram "gles3 " { Keywords { "POINT" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" } }
SubProgram "gles " { Keywords { "SPOT" } }
SubProgram "gles3 " { Keywords { "SPOT" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "SPOT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_NATIVE" "SHADOWS_SCREEN" } }
SubProgram "gles " { Keywords { "SPOT" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" } }
SubProgram "gles " { Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles " { Keywords { "POINT" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT" "SHADOWS_CUBE" } }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" } }
}
}
Pass {
Name "ShadowCaster"
Tags { "LightMode" = "ShadowCaster" }
ZWrite On
ZTest LEqual
// Depth from the light; the vertex moves along its normal by the light's normal bias and its
// depth back by the constant bias ("orvex_LightShadowBias"). Point lights keep distance / range,
// packed into four 8-bit channels.
Program "vp" {
SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } "#version 100
uniform highp mat4 _Object2World;
uniform highp mat4 orvex_MatrixVP;
uniform highp vec4 orvex_LightShadowBias;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPositionRange;
varying highp vec3 xlv_FROMLIGHT;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
void main() {
  highp vec4 world = _Object2World * _glesVertex;
#ifdef SHADOWS_CUBE
  xlv_FROMLIGHT = world.xyz - _LightPositionRange.xyz;
  gl_Position = orvex_MatrixVP * world;
#else
  if (orvex_LightShadowBias.z != 0.0) {
    highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
    highp vec3 l = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
    highp float c = dot(n, l);
    world.xyz -= n * (orvex_LightShadowBias.z * sqrt(max(0.0, 1.0 - c * c)));
  }
  gl_Position = orvex_MatrixVP * world;
  gl_Position.z += clamp(orvex_LightShadowBias.x / gl_Position.w, 0.0, 1.0);
  gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvex_LightShadowBias.y);
  xlv_FROMLIGHT = vec3(0.0);
#endif
}
#endif
#ifdef FRAGMENT
precision highp float;
void main() {
#ifdef SHADOWS_CUBE
  highp float d = min(length(xlv_FROMLIGHT) * _LightPositionRange.w, 0.999);
  highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
  gl_FragData[0] = bytes - bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
#else
  gl_FragData[0] = vec4(0.0);
#endif
}
#endif
" }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } "#version 300 es
uniform highp mat4 _Object2World;
uniform highp mat4 orvex_MatrixVP;
uniform highp vec4 orvex_LightShadowBias;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPositionRange;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
out highp vec3 xlv_FROMLIGHT;
void main() {
  highp vec4 world = _Object2World * _glesVertex;
#ifdef SHADOWS_CUBE
  xlv_FROMLIGHT = world.xyz - _LightPositionRange.xyz;
  gl_Position = orvex_MatrixVP * world;
#else
  if (orvex_LightShadowBias.z != 0.0) {
    highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
    highp vec3 l = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
    highp float c = dot(n, l);
    world.xyz -= n * (orvex_LightShadowBias.z * sqrt(max(0.0, 1.0 - c * c)));
  }
  gl_Position = orvex_MatrixVP * world;
  gl_Position.z += clamp(orvex_LightShadowBias.x / gl_Position.w, 0.0, 1.0);
  gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvex_LightShadowBias.y);
  xlv_FROMLIGHT = vec3(0.0);
#endif
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec3 xlv_FROMLIGHT;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
#ifdef SHADOWS_CUBE
  highp float d = min(length(xlv_FROMLIGHT) * _LightPositionRange.w, 0.999);
  highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
  _glesFragData0 = bytes - bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
#else
  _glesFragData0 = vec4(0.0);
#endif
}
#endif
" }
SubProgram "gles " { Keywords { "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_CUBE" } }
}
Program "fp" {
SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } }
SubProgram "gles " { Keywords { "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_CUBE" } }
}
}
// The deferred paths: the G-buffer (albedo, specular and smoothness, normal, ambient light),
// the legacy normals and smoothness, and the legacy final pass over the light buffer, all
// with the lighting model of the forward passes above.
Pass {
Name "DEFERRED"
Tags { "LightMode" = "Deferred" }
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
uniform highp sampler2D _LightBuffer;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out lowp vec3 xlv_AMBIENT;
out highp vec4 xlv_SCREEN;
void main() {
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef ORVEX_COLORSPACE_GAMMA
  sh = max(1.055 * pow(max(sh, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
#endif
  xlv_AMBIENT = max(sh, vec3(0.0));
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in lowp vec3 xlv_AMBIENT;
in highp vec4 xlv_SCREEN;
layout(location = 0) out mediump vec4 _glesFragData0;
layout(location = 1) out mediump vec4 _glesFragData1;
layout(location = 2) out mediump vec4 _glesFragData2;
layout(location = 3) out mediump vec4 _glesFragData3;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  _glesFragData0 = vec4(diffuse, 1.0);
  _glesFragData1 = vec4(mix(vec3(0.04), albedo.rgb, _Metallic), _Glossiness);
  _glesFragData2 = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, 1.0);
  lowp vec3 ambient = diffuse * xlv_AMBIENT;
#ifdef ORVEX_HDR_ON
  _glesFragData3 = vec4(ambient, 1.0);
#else
  _glesFragData3 = vec4(exp2(-ambient), 1.0);
#endif
}
#endif
" }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "ORVEX_HDR_ON" } }
}
Program "fp" {
SubProgram "gles3 " { }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "ORVEX_HDR_ON" } }
}
}
Pass {
Name "PREPASS"
Tags { "LightMode" = "PrepassBase" }
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
uniform highp sampler2D _LightBuffer;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out lowp vec3 xlv_AMBIENT;
out highp vec4 xlv_SCREEN;
void main() {
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
  xlv_AMBIENT = max(sh, vec3(0.0));
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in lowp vec3 xlv_AMBIENT;
in highp vec4 xlv_SCREEN;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  _glesFragData0 = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, _Glossiness);
}
#endif
" }
}
Program "fp" {
SubProgram "gles3 " { }
}
}
Pass {
Name "PREPASS_FINAL"
Tags { "LightMode" = "PrepassFinal" }
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
uniform highp sampler2D _LightBuffer;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out lowp vec3 xlv_AMBIENT;
out highp vec4 xlv_SCREEN;
void main() {
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef ORVEX_COLORSPACE_GAMMA
  sh = max(1.055 * pow(max(sh, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
#endif
  xlv_AMBIENT = max(sh, vec3(0.0));
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in lowp vec3 xlv_AMBIENT;
in highp vec4 xlv_SCREEN;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec4 light = texture(_LightBuffer, xlv_SCREEN.xy / xlv_SCREEN.w * 0.5 + 0.5);
#ifndef ORVEX_HDR_ON
  light = -log2(max(light, vec4(1.0 / 65536.0)));
#endif
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  _glesFragData0 = vec4(diffuse * (light.rgb + xlv_AMBIENT) + specular * light.a, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "ORVEX_HDR_ON" } }
}
Program "fp" {
SubProgram "gles3 " { }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" } }
SubProgram "gles3 " { Keywords { "ORVEX_COLORSPACE_GAMMA" "ORVEX_HDR_ON" } }
}
}
}
Fallback "Unlit/Color"
}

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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "VERTEXLIGHT_ON" } "#version 100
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "VERTEXLIGHT_ON" } "#version 300 es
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "FOG_LINEAR" } "#version 100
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" } "#version 300 es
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } "#version 100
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } "#version 300 es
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
  lit += diffuse * (glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT);
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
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
}
}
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
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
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
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "POINT" } "#version 100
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "POINT" } "#version 300 es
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } "#version 100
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } "#version 300 es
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" } "#version 100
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" } "#version 300 es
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
uniform lowp vec4 glstate_lightmodel_ambient;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[8];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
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
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
  highp vec4 ndotl = max(vec4(0.0), (dx * xlv_NORMAL.x + dy * xlv_NORMAL.y + dz * xlv_NORMAL.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
  highp vec4 atten = 1.0 / (1.0 + lengthSq * orvex_4LightAtten0);
  highp vec4 diff = ndotl * atten;
  xlv_VERTEXLIGHT = orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y + orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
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
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  highp float atten = 1.0 / (1.0 + dot(toLight, toLight) * _WorldSpaceLightPos0.w);
  highp vec3 l = normalize(toLight);
  highp vec3 v = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  highp vec3 h = normalize(l + v);
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse * ndotl + specular * spec * ndotl) * _LightColor0.rgb * atten;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
}
Program "fp" {
SubProgram "gles " { Keywords { "DIRECTIONAL" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" } }
SubProgram "gles " { Keywords { "POINT" } }
SubProgram "gles3 " { Keywords { "POINT" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" } }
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
Fallback "Unlit/Color"
}

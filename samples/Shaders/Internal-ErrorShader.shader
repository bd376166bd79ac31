Shader "Hidden/InternalErrorShader" {
SubShader {
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() { _glesFragData0 = vec4(1.0, 0.0, 1.0, 1.0); }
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

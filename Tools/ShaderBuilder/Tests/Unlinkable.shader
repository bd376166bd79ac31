Shader "Tests/Unlinkable" {
SubShader {
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
varying lowp vec4 xlv_COLOR;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = vec4(1.0); }
#endif
#ifdef FRAGMENT
varying mediump vec2 xlv_COLOR;
void main() { gl_FragData[0] = vec4(xlv_COLOR, 0.0, 1.0); }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
}
}
}
}

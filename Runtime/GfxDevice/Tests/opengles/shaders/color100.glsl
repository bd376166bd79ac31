varying lowp vec4 xlv_COLOR;
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    xlv_COLOR = _glesColor;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
void main()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif

#ifdef VERTEX
attribute vec4 _glesVertex;
uniform vec4 c[4];
uniform vec4 big[150];
uniform mediump int _Mode;
void main()
{
    int i = int(_glesVertex.w);
    gl_Position = _glesVertex + c[i] + big[i] + vec4(float(_Mode));
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _First;
uniform sampler2D _Second;
void main()
{
    gl_FragColor = texture2D(_First, vec2(0.5)) + texture2D(_Second, vec2(0.5));
}
#endif

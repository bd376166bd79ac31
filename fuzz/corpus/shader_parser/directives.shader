Shader "Seeds/Directives" {
#line 40
#warning   three blanks
#error an error line
// a line comment
/* a /* nested */ comment
 */ /**/
SubShader { Pass { Cull Back } }
#line 1 2
Fallback "a string
over two lineswith a CR"
}

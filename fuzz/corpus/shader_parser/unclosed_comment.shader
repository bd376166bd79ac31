Shader "Seeds/Unclosed" {
/* never closed

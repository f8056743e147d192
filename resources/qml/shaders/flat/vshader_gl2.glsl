#version 110
attribute vec4 vertex;
attribute vec3 normal;
uniform mat4 projMatrix;
uniform mat4 mvMatrix;
uniform mat3 normalMatrix;
// Packed corners come in 16-bit steps: offset + step * steps. Float corners: 0 and 1.
uniform vec3 posOffset;
uniform vec3 posStep;
varying vec3 vert;
varying vec3 vertNormal;

void main()
{
    vec4 p = vec4(posOffset + posStep * vertex.xyz, 1.0);
    vert = p.xyz;
    vertNormal = normalMatrix * normal;
    gl_Position = projMatrix * mvMatrix * p;
}

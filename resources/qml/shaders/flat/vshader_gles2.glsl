#version 100
precision mediump float;
attribute vec4 vertex;
attribute vec3 normal;
uniform mat4 projMatrix;
uniform mat4 mvMatrix;
uniform mat3 normalMatrix;
varying vec3 vert;
varying vec3 vertNormal;

void main()
{
    vert = vertex.xyz;
    vertNormal = normalMatrix * normal;
    gl_Position = projMatrix * mvMatrix * vertex;
}

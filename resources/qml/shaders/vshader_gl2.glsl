#version 110
attribute vec4 vertex;
attribute vec3 normal;
uniform mat4 projMatrix;
uniform mat4 mvMatrix;
uniform mat3 normalMatrix;
uniform float topLevel;
uniform float botLevel;
uniform float warnLevel;
varying vec3 vert;
varying vec3 vertNormal;
varying vec2 texCoord;
varying float depth;
varying float tooHigh;

void main()
{
    // The material picture repeats every 100 units.
    texCoord = vertex.xy / 100.0;
    vert = vertex.xyz;
    vertNormal = normalMatrix * normal;
    // A stock without height would divide by zero: it has only its top.
    float range = topLevel - botLevel;
    depth = range > 0.0 ? clamp((topLevel - vertex.z) / range, 0.0, 1.0) : 0.0;
    tooHigh = vertex.z - warnLevel;
    gl_Position = projMatrix * mvMatrix * vertex;
}

#version 110
attribute vec4 vertex;
// PACKED_CORNERS: the program for packed tiles, which carry no normals (the fragments take their
// facet's); one interpolated value less for every triangle set up.
#ifndef PACKED_CORNERS
attribute vec3 normal;
uniform mat3 normalMatrix;
varying vec3 vertNormal;
#endif
uniform mat4 projMatrix;
uniform mat4 mvMatrix;
// Packed corners come in 16-bit steps: offset + step * steps. Float corners: 0 and 1.
uniform vec3 posOffset;
uniform vec3 posStep;
uniform float topLevel;
uniform float botLevel;
uniform float warnLevel;
varying vec3 vert;
varying vec3 eyeVert;
#ifndef PACKED_CORNERS
// Packed tiles leave these to the fragments, which work them out of vert: the same values, as
// they are linear in the corner, and three fewer for a software rasteriser to set up per triangle.
varying vec2 texCoord;
varying float depth;
varying float tooHigh;
#endif

void main()
{
    vec4 p = vec4(posOffset + posStep * vertex.xyz, 1.0);
    vert = p.xyz;
#ifndef PACKED_CORNERS
    vertNormal = normalMatrix * normal;
    // The material picture repeats every 100 units.
    texCoord = p.xy / 100.0;
    // A stock without height would divide by zero: it has only its top.
    float range = topLevel - botLevel;
    depth = range > 0.0 ? clamp((topLevel - p.z) / range, 0.0, 1.0) : 0.0;
    tooHigh = p.z - warnLevel;
#endif
    vec4 eye = mvMatrix * p;
    eyeVert = eye.xyz;
    gl_Position = projMatrix * eye;
}

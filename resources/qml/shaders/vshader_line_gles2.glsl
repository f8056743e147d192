#version 100
precision mediump float;
attribute vec4 vertex;
uniform mat4 projMatrix;
uniform mat4 mvMatrix;
// Corners come in 16-bit steps of their piece's box: offset + step * steps.
uniform highp vec3 posOffset;
uniform highp vec3 posStep;

void main()
{
    gl_Position = projMatrix * mvMatrix * vec4(posOffset + posStep * vertex.xyz, 1.0);
}

#version 110
attribute vec4 vertex;
uniform mat4 projMatrix;
uniform mat4 mvMatrix;
// Corners come in 16-bit steps of their piece's box: offset + step * steps.
uniform vec3 posOffset;
uniform vec3 posStep;

void main()
{
    gl_Position = projMatrix * mvMatrix * vec4(posOffset + posStep * vertex.xyz, 1.0);
}

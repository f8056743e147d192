#version 100
precision mediump float;
attribute vec4 vertex;
uniform mat4 projMatrix;
uniform mat4 mvMatrix;

void main()
{
    gl_Position = projMatrix * mvMatrix * vertex;
}

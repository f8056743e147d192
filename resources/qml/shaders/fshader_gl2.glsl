#version 110
uniform vec3 lightPos;
uniform sampler2D stexture;
varying vec3 vert;
#ifndef PACKED_CORNERS
varying vec3 vertNormal;
#endif
varying vec3 eyeVert;
#ifndef PACKED_CORNERS
varying vec2 texCoord;
varying float depth;
varying float tooHigh;
#else
uniform float topLevel;
uniform float botLevel;
uniform float warnLevel;
#endif

void main()
{
#ifdef PACKED_CORNERS
    // What the vertex stage gives unpacked meshes, here from the interpolated corner.
    vec2 texCoord = vert.xy / 100.0;
    float range = topLevel - botLevel;
    float depth = range > 0.0 ? clamp((topLevel - vert.z) / range, 0.0, 1.0) : 0.0;
    float tooHigh = vert.z - warnLevel;
#endif
    vec3 L = normalize(lightPos - vert);
#ifdef PACKED_CORNERS
    // Packed tiles carry no normals. The facet's slopes on screen, in eye space: their cross
    // product faces the viewer, which is the face normal's side where the corners run clockwise,
    // as the meshes order them.
    vec3 n = cross(dFdx(eyeVert), dFdy(eyeVert));
    vec3 N = gl_FrontFacing ? -n : n;
#else
    vec3 N = vertNormal;
#endif
    float NL = max(dot(normalize(N), L), 0.0);
    vec3 grey = vec3(0.39, 0.39, 0.39);
    vec3 col = 0.03 * clamp(0.2 * grey + 0.7 * grey * NL, 0.0, 1.0);
    // Uncut top at full brightness, the deepest cut at 0.6.
    float d = 0.6 + 0.4 * (depth - 1.0) * (depth - 1.0);
    float intensity = clamp(d, 0.4, 1.0) * clamp(0.5 + NL, 0.0, 1.0);
    if (tooHigh > 0.0)
        gl_FragColor = vec4(col, 1.0) + intensity * vec4(0.7, 0.15, 0.15, 1.0);
    else
        gl_FragColor = vec4(col, 1.0) + intensity * texture2D(stexture, texCoord);
}

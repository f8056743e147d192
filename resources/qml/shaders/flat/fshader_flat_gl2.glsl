#version 110
uniform vec3 lightPos;
varying vec3 vert;
varying vec3 vertNormal;

void main()
{
    vec3 L = normalize(lightPos - vert);
    float NL = max(dot(normalize(vertNormal), L), 0.0);
    vec3 grey = vec3(0.39, 0.39, 0.39);
    vec3 col = 0.03 * clamp(0.2 * grey + 0.7 * grey * NL, 0.0, 1.0);
    float intensity = 0.7 * clamp(0.5 + NL, 0.0, 1.0);
    gl_FragColor = vec4(col, 1.0) + intensity * vec4(0.7, 0.15, 0.15, 1.0);
}

#version 440

layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 atlasSize;
};

layout(binding = 1) uniform sampler2D glyphs;

void main()
{
    // The atlas holds coverage only; the cell's colour tints it.
    fragColor = color * texture(glyphs, uv).a;
}

#version 440

layout(location = 0) in vec4 vertexCoord;
layout(location = 1) in vec2 atlasCoord;
layout(location = 2) in vec4 vertexColor;

layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 color;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 atlasSize;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    // Atlas coordinates come in pixels, so growing the atlas leaves every built row valid.
    uv = atlasCoord / atlasSize;
    color = vertexColor * qt_Opacity;
    gl_Position = qt_Matrix * vertexCoord;
}

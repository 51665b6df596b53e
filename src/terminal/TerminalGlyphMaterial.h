#pragma once

#include <QSGGeometry>
#include <QSGMaterial>
#include <QSize>

class QSGTexture;

namespace qv {

// Glyph quads drawn from the coverage atlas, each tinted by its vertex colour. Vertices carry
// the atlas position in pixels; the shader divides by the atlas size.
class TerminalGlyphMaterial : public QSGMaterial {
public:
    struct Vertex {
        float x, y;
        float u, v;
        unsigned char r, g, b, a;
    };
    static const QSGGeometry::AttributeSet& attributes();

    TerminalGlyphMaterial();

    void setAtlas(QSGTexture* texture, QSize size);
    QSGTexture* texture() const { return m_texture; }
    QSize atlasSize() const { return m_size; }

    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode renderMode) const override;
    int compare(const QSGMaterial* other) const override;

private:
    QSGTexture* m_texture = nullptr;
    QSize m_size;
};

} // namespace qv

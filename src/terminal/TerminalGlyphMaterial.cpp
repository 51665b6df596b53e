#include "terminal/TerminalGlyphMaterial.h"

#include <QSGMaterialShader>
#include <QSGTexture>

#include <cstring>

namespace qv {

namespace {
class GlyphShader : public QSGMaterialShader {
public:
    GlyphShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/qv/terminal/shaders/glyph.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/qv/terminal/shaders/glyph.frag.qsb"));
    }

    bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override
    {
        QByteArray* buf = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 m = state.combinedMatrix();
            std::memcpy(buf->data(), m.constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buf->data() + 64, &opacity, 4);
            changed = true;
        }
        auto* material = static_cast<TerminalGlyphMaterial*>(newMaterial);
        auto* old = static_cast<TerminalGlyphMaterial*>(oldMaterial);
        if (!old || old->atlasSize() != material->atlasSize()) {
            const float size[2] = {float(material->atlasSize().width()), float(material->atlasSize().height())};
            std::memcpy(buf->data() + 72, size, 8);
            changed = true;
        }
        return changed;
    }

    void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* newMaterial,
        QSGMaterial*) override
    {
        if (binding != 1)
            return;
        QSGTexture* t = static_cast<TerminalGlyphMaterial*>(newMaterial)->texture();
        if (t)
            t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = t;
    }
};
} // namespace

const QSGGeometry::AttributeSet& TerminalGlyphMaterial::attributes()
{
    static const QSGGeometry::Attribute attrs[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType, QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 4, QSGGeometry::UnsignedByteType, QSGGeometry::ColorAttribute),
    };
    static const QSGGeometry::AttributeSet set = {3, int(sizeof(Vertex)), attrs};
    return set;
}

TerminalGlyphMaterial::TerminalGlyphMaterial()
{
    setFlag(Blending, true);
}

void TerminalGlyphMaterial::setAtlas(QSGTexture* texture, QSize size)
{
    m_texture = texture;
    m_size = size;
}

QSGMaterialType* TerminalGlyphMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader* TerminalGlyphMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new GlyphShader;
}

int TerminalGlyphMaterial::compare(const QSGMaterial* other) const
{
    const auto* o = static_cast<const TerminalGlyphMaterial*>(other);
    if (m_texture == o->m_texture)
        return 0;
    return m_texture < o->m_texture ? -1 : 1;
}

} // namespace qv

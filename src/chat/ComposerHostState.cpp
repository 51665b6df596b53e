/*
 * Turns the host's width, embedding and composer height into the values QML reads: each setter
 * drops an unchanged value, stores a new one and emits the one shared signal, and the spacing
 * getters recompute on demand.
 */
#include "chat/ComposerHostState.h"

#include <cmath>

namespace qv {

ComposerHostState::ComposerHostState(QObject* parent)
    : QObject(parent)
{
}

ComposerHostMetrics ComposerHostState::metricsFor(Embedding embedding)
{
    return embedding == Embedding::Thread ? ComposerHostMetrics{24, 20, 14, 12, 20}
                                          : ComposerHostMetrics{28, 24, 20, 16, 24};
}

void ComposerHostState::setEmbedding(Embedding embedding)
{
    if (embedding == m_embedding)
        return;
    m_embedding = embedding;
    emit changed();
}

void ComposerHostState::setHostWidth(double width)
{
    // NaN never equals itself, so without the second test a repeated NaN width would emit on every
    // call.
    if (width == m_width || (std::isnan(width) && std::isnan(m_width)))
        return;
    m_width = width;
    m_room = paneRoomForWidth(width);
    emit changed();
}

void ComposerHostState::setComposerHeight(double height)
{
    // A composer not laid out yet keeps the last height the transcript was inset by.
    if (!std::isfinite(height) || height <= 0 || height == m_composerHeight)
        return;
    m_composerHeight = height;
    emit changed();
}

QString ComposerHostState::roomName() const
{
    return paneRoomName(m_room);
}

} // namespace qv

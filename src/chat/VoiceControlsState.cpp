#include "chat/VoiceControlsState.h"

#include "chat/VoiceControlsRules.h"
#include "ui/kit/ThemePalette.h"

namespace qv {

VoiceControlsState::VoiceControlsState(QObject* parent)
    : QObject(parent)
{
    update();
}

void VoiceControlsState::setDictation(DictationController* dictation)
{
    if (m_dictation == dictation)
        return;
    for (const QMetaObject::Connection& connection : std::exchange(m_connections, {}))
        disconnect(connection);
    m_dictation = dictation;
    if (dictation) {
        m_connections << connect(dictation, &DictationController::phaseChanged, this, &VoiceControlsState::update)
                      << connect(dictation, &DictationController::levelChanged, this, &VoiceControlsState::update)
                      << connect(dictation, &QObject::destroyed, this, [this] {
                             update();
                             emit dictationChanged();
                         });
    }
    update();
    emit dictationChanged();
}

void VoiceControlsState::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    update();
}

void VoiceControlsState::setSurface(const QColor& surface)
{
    if (m_surface == surface)
        return;
    m_surface = surface;
    update();
}

void VoiceControlsState::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void VoiceControlsState::setTranscriptSink(const QJSValue& sink)
{
    m_transcriptValue = sink;
    m_sink = [sink](const QString& text) mutable {
        if (sink.isCallable())
            sink.call({QJSValue(text)});
    };
    emit changed();
}

void VoiceControlsState::setTextSink(DictationController::TextSink sink)
{
    m_sink = std::move(sink);
}

DictationController::Phase VoiceControlsState::phase() const
{
    return m_dictation ? m_dictation->phase() : DictationController::Phase::Idle;
}

QString VoiceControlsState::errorMessage() const
{
    return m_dictation && phase() == DictationController::Phase::Error ? m_dictation->errorMessage() : QString();
}

QList<qreal> VoiceControlsState::barHeights() const
{
    QList<qreal> heights;
    const double level = m_dictation ? m_dictation->level() : 0.0;
    for (int bar = 0; bar < VoiceControlsRules::kBarCount; ++bar)
        heights << VoiceControlsRules::barHeight(bar, phase(), level);
    return heights;
}

void VoiceControlsState::toggleDictation()
{
    if (!m_dictation)
        return;
    const DictationController::TextSink sink = m_sink ? m_sink : DictationController::TextSink([](const QString&) {});
    VoiceControlsRules::toggleDictation(*m_dictation, sink);
}

void VoiceControlsState::update()
{
    const Palette& palette = m_theme ? m_theme->value() : Palette::dark();
    m_look = voiceButtonLook(palette, phase(), errorMessage(), m_surface, m_hovering);
    emit changed();
}

} // namespace qv

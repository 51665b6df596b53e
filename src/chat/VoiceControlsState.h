#pragma once

#include "chat/ComposerFooterLooks.h"
#include "chat/DictationController.h"

#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// The voice button's state for the composer footer: it follows the window's dictation
// controller (DictationKey) and turns a click into the controller's next step. With no
// controller it is `available` false and the footer shows no voice controls.
class VoiceControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::DictationController* dictation READ dictation WRITE setDictation NOTIFY dictationChanged)
    Q_PROPERTY(bool available READ available NOTIFY dictationChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface WRITE setSurface NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(qv::DictationController::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QList<qreal> barHeights READ barHeights NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QColor barColor READ barColor NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    // Called with the recognised text; the composer appends it to the draft.
    Q_PROPERTY(QJSValue transcriptSink READ transcriptSink WRITE setTranscriptSink NOTIFY changed)
public:
    explicit VoiceControlsState(QObject* parent = nullptr);

    DictationController* dictation() const { return m_dictation; }
    void setDictation(DictationController* dictation);
    bool available() const { return m_dictation != nullptr; }
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    QColor surface() const { return m_surface; }
    void setSurface(const QColor& surface);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    QJSValue transcriptSink() const { return m_transcriptValue; }
    void setTranscriptSink(const QJSValue& sink);
    // The C++ sink, for owners that are not QML.
    void setTextSink(DictationController::TextSink sink);

    DictationController::Phase phase() const;
    QString errorMessage() const;
    QList<qreal> barHeights() const;
    const FooterButtonLook& look() const { return m_look; }
    QColor fillColor() const { return m_look.fill; }
    QColor barColor() const { return m_look.content; }
    double scale() const { return m_look.scale; }
    QString help() const { return m_look.help; }
    QString accessibleName() const { return m_look.accessibleName; }

    Q_INVOKABLE void toggleDictation();

signals:
    void dictationChanged();
    void changed();

private:
    void update();

    QPointer<DictationController> m_dictation;
    QPointer<ThemePalette> m_theme;
    QColor m_surface;
    bool m_hovering = false;
    QJSValue m_transcriptValue;
    DictationController::TextSink m_sink;
    FooterButtonLook m_look;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace qv

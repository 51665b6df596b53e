#pragma once

#include "chat/DictationController.h"
#include "panes/InheritedItemKey.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace qv {

// The window's one dictation controller, handed down to every composer in it. The window
// sets it on its content; where nothing set it, it is null and composers show no voice
// controls.
//
//     Item { DictationKey.dictation: notch.dictation }
//     VoiceControls { visible: dictation !== null; dictation: DictationKey.dictation }
class DictationKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DictationKey is an attached value")
    QML_ATTACHED(DictationKey)
    Q_PROPERTY(qv::DictationController* dictation READ dictation WRITE setDictation RESET resetDictation NOTIFY
                   dictationChanged)
public:
    explicit DictationKey(QObject* owner);
    static DictationKey* qmlAttachedProperties(QObject* owner) { return new DictationKey(owner); }

    DictationController* dictation() const { return m_effective; }
    void setDictation(DictationController* dictation);
    void resetDictation();

    static DictationController* of(QQuickItem* item);

signals:
    void dictationChanged();

private:
    friend class InheritedItemKey<DictationKey>;
    using Tree = InheritedItemKey<DictationKey>;
    void refresh();

    QQuickItem* m_item;
    bool m_hasOwn = false;
    QPointer<DictationController> m_own;
    QPointer<DictationController> m_effective;
};

} // namespace qv

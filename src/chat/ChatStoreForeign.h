#pragma once

#include "chat/ChatStore.h"
#include "chat/ChatStreamReader.h"
#include "chat/ChatThreadStream.h"
#include "chat/DictationController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The chat store as views see it: handed to them, never made there.
struct ChatStoreForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChatStore)
    QML_NAMED_ELEMENT(ChatStore)
    QML_UNCREATABLE("The chat store comes from the app session")
};

struct ChatThreadStreamForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChatThreadStream)
    QML_NAMED_ELEMENT(ChatThreadStream)
    QML_UNCREATABLE("A thread's stream comes from the chat store")
};

// A view makes its own reader and gives it the store and a thread id.
struct ChatStreamReaderForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChatStreamReader)
    QML_NAMED_ELEMENT(ChatStreamReader)
};

// The window's one dictation controller, handed down through DictationKey.
struct DictationControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::DictationController)
    QML_NAMED_ELEMENT(DictationController)
    QML_UNCREATABLE("The dictation controller comes from the window")
};

} // namespace qv

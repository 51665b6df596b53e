#pragma once

#include "chat/ChatItem.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace qv {

// The transcript's small rows reach their texts and clocks through this: every rule lives
// in TranscriptRowText, and the views only lay the results out.
class ChatRowText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static ChatRowText* create(QQmlEngine*, QJSEngine*) { return new ChatRowText; }

    // What a work entry's view shows of its item: id, text, hasOutput, isCommand, symbol,
    // label, argument ("" when none), tooltip, failed, and the status mark while the turn
    // runs (markRunning) and after it (markIdle).
    static QVariantMap workEntry(const ChatItem& item);
    static QVariantList workEntries(const QList<ChatItem>& items);

    Q_INVOKABLE static QString elapsedText(double seconds);
    // An invalid start gives the fixed "Working…".
    Q_INVOKABLE static QString workingCaption(const QDateTime& startedAt, const QDateTime& now);
    Q_INVOKABLE static double pulseOpacity(const QDateTime& now, double delay);
    Q_INVOKABLE static QString groupCaption(int count, bool showingAll);
    Q_INVOKABLE static QString middleCut(const QString& text, int columns, int lines);
};

} // namespace qv

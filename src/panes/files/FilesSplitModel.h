#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

class Preferences;

// The tree's width in one files pane: the stored width ("qvone.filesTreeWidth", 208 until
// the user first drags, shared by every pane and kept across restarts) drawn within the
// width the pane offers, and the divider drag that writes it on every move.
class FilesSplitModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double offeredWidth READ offeredWidth WRITE setOfferedWidth NOTIFY widthChanged)
    Q_PROPERTY(double storedWidth READ storedWidth NOTIFY widthChanged)
    Q_PROPERTY(double treeWidth READ treeWidth NOTIFY widthChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY widthChanged)
public:
    static inline const QString kKey = QStringLiteral("qvone.filesTreeWidth");

    explicit FilesSplitModel(QObject* parent = nullptr);
    FilesSplitModel(Preferences& preferences, QObject* parent = nullptr);

    double offeredWidth() const { return m_offered; }
    void setOfferedWidth(double width);
    double storedWidth() const;
    double treeWidth() const;
    QString accessibleValue() const;

    // One move of the divider drag, `translation` points from where it began.
    Q_INVOKABLE void drag(double translation);
    Q_INVOKABLE void endDrag() { m_dragOrigin.reset(); }

signals:
    void widthChanged();

private:
    Preferences& m_preferences;
    double m_offered = 0;
    std::optional<double> m_dragOrigin;
};

} // namespace qv

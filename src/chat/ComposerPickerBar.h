#pragma once

#include "chat/ComposerFooterRules.h"
#include "chat/ComposerPickers.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv {

class ComposerViewModel;

// The composer footer's pickers as QML binds them (ComposerPickerRowView.qml): which show,
// and each one's menu (a ChatSelectMenuSpec for ChatSelectMenu's `menu`) or, for a model
// whose one option is its reasoning level, the effort picker's option. Rebuilt whenever the
// composer's pickers change or the style does.
class ComposerPickerBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ComposerViewModel* composer READ composer WRITE setComposer NOTIFY composerChanged)
    // "full", "compact" or "icons".
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY changed)
    Q_PROPERTY(bool showsProvider READ showsProvider NOTIFY changed)
    Q_PROPERTY(bool showsModel READ showsModel NOTIFY changed)
    Q_PROPERTY(bool showsTraits READ showsTraits NOTIFY changed)
    Q_PROPERTY(bool showsEffort READ showsEffort NOTIFY changed)
    Q_PROPERTY(bool showsDivider READ showsDivider NOTIFY changed)
    Q_PROPERTY(bool showsMode READ showsMode NOTIFY changed)
    Q_PROPERTY(bool showsPlan READ showsPlan NOTIFY changed)
    Q_PROPERTY(bool iconOnly READ iconOnly NOTIFY changed)
    Q_PROPERTY(bool planOn READ planOn NOTIFY changed)
    Q_PROPERTY(QVariant providerMenu READ providerMenu NOTIFY changed)
    Q_PROPERTY(QVariant modelMenu READ modelMenu NOTIFY changed)
    Q_PROPERTY(QVariant traitsMenu READ traitsMenu NOTIFY changed)
    Q_PROPERTY(QVariant modeMenu READ modeMenu NOTIFY changed)
    Q_PROPERTY(QVariant effortOption READ effortOption NOTIFY changed)
public:
    explicit ComposerPickerBar(QObject* parent = nullptr);

    ComposerViewModel* composer() const { return m_composer; }
    void setComposer(ComposerViewModel* composer);
    QString style() const;
    void setStyle(const QString& style);

    const ComposerPickerSet& pickers() const { return m_set; }
    bool showsProvider() const { return m_set.provider.has_value(); }
    bool showsModel() const { return m_set.model.has_value(); }
    bool showsTraits() const { return m_set.traits && !m_set.traits->effortOption(); }
    bool showsEffort() const { return m_set.traits && m_set.traits->effortOption(); }
    bool showsDivider() const { return m_set.divider; }
    bool showsMode() const { return m_set.mode.has_value(); }
    bool showsPlan() const { return m_set.plan; }
    bool iconOnly() const { return m_style == PickerStyle::icons; }
    bool planOn() const;
    QVariant providerMenu() const;
    QVariant modelMenu() const;
    QVariant traitsMenu() const;
    QVariant modeMenu() const;
    QVariant effortOption() const;

    // The plan toggle's click: the owner flips the conversation's plan flag.
    Q_INVOKABLE void togglePlan() const;

signals:
    void composerChanged();
    void changed();

private:
    void rebuild();

    QPointer<ComposerViewModel> m_composer;
    QMetaObject::Connection m_watch;
    PickerStyle m_style = PickerStyle::full;
    ComposerPickerSet m_set;
};

} // namespace qv

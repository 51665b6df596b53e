#pragma once

#include "agents/memory/MemoryEditor.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace qv {

class AgentMindStore;
class MemoryRowsModel;

// Which field of the memory pane has the keyboard focus: an entry row's edit field (with the
// entry's index) or the add field.
struct MemoryFocus {
    enum class Kind { row, add };
    Kind kind = Kind::add;
    qsizetype row = -1;
    bool operator==(const MemoryFocus&) const = default;
};

// Everything the memory pane of one standing agent shows, derived afresh from the mind the
// store publishes, the agent's name and memory budget, and the pane's editor: the shown
// entries as rows, the cap and how much of it is used, the status line and its colour, the
// tooltips and tab labels, and the pane's own view state (the hovered row and the focus).
// The view only lays these out and calls the actions.
class MemoryPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mode READ modeName NOTIFY changed)
    Q_PROPERTY(QString target READ targetName NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool statusIsWarning READ statusIsWarning NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString budgetTooltip READ budgetTooltip NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool over READ over NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool showsAddButton READ showsAddButton NOTIFY changed)
    Q_PROPERTY(QString addPlaceholder READ addPlaceholder NOTIFY changed)
    Q_PROPERTY(QString rawTitle READ rawTitle NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(QString newNote READ newNote WRITE setNewNote NOTIFY changed)
    Q_PROPERTY(int hoveringRow READ hoveringRow NOTIFY changed)
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY changed)
    Q_PROPERTY(QString hairlineValue READ hairlineValue NOTIFY changed)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
public:
    static constexpr qsizetype kUserCap = 1375;

    MemoryPaneModel(AgentMindStore* store, QObject* parent = nullptr);
    ~MemoryPaneModel() override;

    // The agent shown. A new agent returns the pane to its notes with nothing remembered of
    // the last one, and loads the agent's files.
    void setAgent(const QUuid& id, const QString& name, std::optional<qint64> memoryBudget);
    MemoryEditor* editor() const { return m_editor; }
    MemoryRowsModel* rows() const { return m_rows; }

    QStringList entries() const;
    qsizetype cap() const;
    qsizetype used() const { return MemoryLedger::characterCount(entries()); }
    double fraction() const;
    bool over() const { return used() > cap(); }
    QString statusLine() const;
    bool statusIsWarning() const;
    QString countText() const;
    QString budgetTooltip() const;
    bool canUndo() const { return m_editor->lastDeleted().has_value(); }
    bool showsAddButton() const;
    QString addPlaceholder() const;
    QString rawTitle() const;
    QString modeName() const;
    QString targetName() const;
    QString draft() const { return m_editor->draft(); }
    void setDraft(const QString& draft) { m_editor->setDraft(draft); }
    QString newNote() const { return m_editor->newNote(); }
    void setNewNote(const QString& note) { m_editor->setNewNote(note); }
    int hoveringRow() const { return m_hoveringRow ? int(*m_hoveringRow) : -1; }
    bool hasEntries() const { return !entries().isEmpty(); }
    const std::optional<MemoryFocus>& focus() const { return m_focus; }

    // The tab of a file: its label, tooltip and accessibility label ("Notes, 3").
    static QString tabLabel(MemoryTarget target);
    static QString tabTooltip(MemoryTarget target);
    QString tabAccessibleLabel(MemoryTarget target) const;
    // The budget line's filled width for a track `width` wide: the fraction clamped to 0…1
    // of it, never under 2 points; and its accessibility value ("99 percent").
    static double hairlineFill(double width, double fraction);
    static QString hairlinePercent(double fraction);
    QString hairlineValue() const { return hairlinePercent(fraction()); }
    QObject* rowsObject() const;
    // For the view, by the file's raw value ("memory", "user").
    Q_INVOKABLE QString tabText(const QString& target) const;
    Q_INVOKABLE QString tabHelp(const QString& target) const;
    Q_INVOKABLE QString tabAccessible(const QString& target) const;
    Q_INVOKABLE double hairlineFillFor(double width) const { return hairlineFill(width, fraction()); }
    // The file the pane shows, on disk.
    QString shownFilePath() const;

    Q_INVOKABLE void selectTarget(const QString& target);
    Q_INVOKABLE void beginEditing(int index);
    Q_INVOKABLE void commitEdit() { m_editor->commitEdit(); }
    Q_INVOKABLE void abandonEdit() { m_editor->abandonEdit(); }
    Q_INVOKABLE void deleteEntry(int index);
    Q_INVOKABLE void undo() { m_editor->restoreLastDeleted(); }
    // True when the note was added; focus then stays in the add field for the next one.
    Q_INVOKABLE bool add();
    Q_INVOKABLE void beginRaw() { m_editor->beginRawEditing(); }
    Q_INVOKABLE bool saveRaw() { return m_editor->saveRaw(); }
    Q_INVOKABLE void cancelRaw() { m_editor->cancelRaw(); }
    Q_INVOKABLE void reread();
    // The entry's whole text, heading prefix included (for "Copy").
    Q_INVOKABLE QString entryText(int index) const;

    // Pointer and focus, as the view reports them.
    Q_INVOKABLE void rowEntered(int index);
    Q_INVOKABLE void rowLeft(int index);
    void setFocus(std::optional<MemoryFocus> focus);
    Q_INVOKABLE void focusRow(int index) { setFocus(MemoryFocus{MemoryFocus::Kind::row, index}); }
    Q_INVOKABLE void focusAdd() { setFocus(MemoryFocus{MemoryFocus::Kind::add, -1}); }
    Q_INVOKABLE void clearFocus() { setFocus(std::nullopt); }

signals:
    void changed();

private:
    void updateLimit();
    void publish();

    QPointer<AgentMindStore> m_store;
    MemoryEditor* m_editor;
    MemoryRowsModel* m_rows;
    QUuid m_agent;
    QString m_name;
    std::optional<qint64> m_memoryBudget;
    std::optional<qsizetype> m_hoveringRow;
    std::optional<MemoryFocus> m_focus;
};

// The shown file's entries grouped under their short headings: one row per heading and one
// per entry, in file order.
class MemoryRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "heading" or "entry"
        EntryIndexRole,              // -1 for a heading
        TextRole,                    // an entry's whole text
        BodyRole,                    // what the row shows: the heading, or the entry's body
        EditingRole,
        HoveredRole,
    };

    explicit MemoryRowsModel(const MemoryPaneModel* pane, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the rows when the entries or their grouping changed, else refreshes their state.
    void refresh();

private:
    struct Row {
        bool heading = false;
        qsizetype index = -1;
        QString text;
        QString body;
        bool operator==(const Row&) const = default;
    };
    const MemoryPaneModel* m_pane;
    QList<Row> m_rows;
};

} // namespace qv

#pragma once

#include "panes/files/FilesCodeEdit.h"

#include <QObject>
#include <QString>

#include <optional>

namespace qv {

// The find bar of a files pane's editor: the searched text, whether the bar is shown, and
// stepping through matches, ignoring case, wrapping around at either end of the text.
//
// The editor keeps `text` and `selection` current; a found match comes back through
// `matchFound`, which the editor selects. Searching starts from the selection, so Next goes
// on after the selected match and Previous before it.
class FilesFindModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY matchCountChanged)
public:
    explicit FilesFindModel(QObject* parent = nullptr);

    QString query() const { return m_query; }
    // While the bar is shown, a new query selects its first match from the selection's start.
    void setQuery(const QString& query);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // Matches in the whole text, counted when the query or the shown state changes.
    int matchCount() const { return m_matchCount; }

    void setText(const QString& text) { m_text = text; }
    void setSelection(FilesTextRange selection) { m_selection = selection; }

    // The next match after `from`, or the first from the top when none follows; likewise
    // backwards. None for an empty query or one found nowhere.
    static std::optional<FilesTextRange> findForward(QStringView text, QStringView query, qsizetype from);
    static std::optional<FilesTextRange> findBackward(QStringView text, QStringView query, qsizetype before);

    // Shows the bar and asks for its field's focus.
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide() { setShown(false); }
    Q_INVOKABLE bool next();
    Q_INVOKABLE bool previous();
    // The selected text becomes the query (the bar stays as it is); nothing for no selection.
    Q_INVOKABLE void useSelection();

signals:
    void queryChanged();
    void shownChanged();
    void matchCountChanged();
    void matchFound(qsizetype location, qsizetype length);
    void fieldFocusRequested();

private:
    bool select(std::optional<FilesTextRange> match);
    void recount();

    QString m_query;
    bool m_shown = false;
    int m_matchCount = 0;
    QString m_text;
    FilesTextRange m_selection;
};

} // namespace qv

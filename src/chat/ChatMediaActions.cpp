#include "ChatMediaActions.h"

#include "chat/ChatMediaScan.h"

#include <QDesktopServices>

namespace qv {

namespace {

class DesktopUrlOpener : public ChatUrlOpener {
public:
    void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

std::optional<ChatMediaKind> kindNamed(const QString& name)
{
    for (ChatMediaKind kind : {ChatMediaKind::image, ChatMediaKind::video, ChatMediaKind::file}) {
        if (rawValue(kind) == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace

ChatMediaActions::ChatMediaActions(QObject* parent)
    : QObject(parent)
    , m_ownOpener(std::make_unique<DesktopUrlOpener>())
    , m_opener(m_ownOpener.get())
    , m_quickChooser(new QuickSaveLocationChooser(this))
    , m_chooser(m_quickChooser)
    , m_loader(new ChatPreviewLoader({}, this))
{
}

ChatMediaActions::ChatMediaActions(ChatUrlOpener* opener, SaveLocationChooser* chooser, ChatPreviewLoader* loader,
                                   QObject* parent)
    : QObject(parent)
    , m_opener(opener)
    , m_quickChooser(new QuickSaveLocationChooser(this))
    , m_chooser(chooser)
    , m_loader(loader)
{
}

ChatMediaActions::~ChatMediaActions() = default;

void ChatMediaActions::open(const QUrl& url)
{
    if (chatLinkAction(url) == ChatLinkAction::openNow) {
        m_opener->open(url);
        return;
    }
    m_pending = url.isValid() ? url : QUrl();
    emit confirmChanged();
}

void ChatMediaActions::confirmOpen()
{
    const QUrl url = std::exchange(m_pending, {});
    emit confirmChanged();
    if (url.isValid())
        m_opener->open(url);
}

void ChatMediaActions::cancelOpen()
{
    m_pending = QUrl();
    emit confirmChanged();
}

void ChatMediaActions::save(const QUrl& url, const QString& kind, const QString& title)
{
    ChatMediaRef ref{url, kindNamed(kind).value_or(ChatMediaKind::file), title};
    QPointer<ChatMediaActions> self(this);
    m_chooser->chooseSaveLocation(ref.suggestedFileName(), [self, url](std::optional<QString> path) {
        if (!self || !path)
            return;
        self->m_saver.save(url, *path, self.data(), [self](std::optional<ChatMediaError> error) {
            if (!self)
                return;
            const QString failure = error ? error->description() : QString();
            if (error) {
                self->m_failure = failure;
                emit self->failureChanged();
            }
            emit self->saveFinished(failure);
        });
    });
}

void ChatMediaActions::dismissFailure()
{
    if (m_failure.isEmpty())
        return;
    m_failure.clear();
    emit failureChanged();
}

} // namespace qv

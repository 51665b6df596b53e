#pragma once

// What the chats section's tests share: the store's hooks into the composer drafts, and the
// section itself over a store, with its list under a fatal model tester.

#include "agents/chats/AgentChatModel.h"
#include "chat/ChatStore.h"
#include "chat/ComposerDraftStore.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QAbstractItemModelTester>

#include <memory>

namespace qv::test {

inline void useComposerDrafts(ChatStore::Options& options, ComposerDraftStore& drafts)
{
    options.holdsComposerDraft = [&drafts](const QUuid& id) { return drafts.drafts().contains(id); };
    options.removeComposerDraft = [&drafts](const QUuid& id) { drafts.removeDraft(id); };
}

struct ShownChats {
    std::unique_ptr<AgentChatModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The section of `profile` on screen, its rows' ages on `clock`.
inline ShownChats showChats(ChatStore* store, ComposerDraftStore& drafts, const AgentProfile& profile,
                            std::function<QDateTime()> clock)
{
    ShownChats shown;
    shown.model = std::make_unique<AgentChatModel>();
    shown.tester = std::make_unique<QAbstractItemModelTester>(shown.model->threads(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
    shown.model->setClock(std::move(clock));
    shown.model->setDrafts(&drafts);
    shown.model->setChatStore(store);
    shown.model->setProfile(profile);
    shown.model->appear();
    return shown;
}

} // namespace qv::test

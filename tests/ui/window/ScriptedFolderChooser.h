#pragma once

#include "app/workspaces/FolderChooser.h"

namespace qv::test {

// Answers the folder chooser with whatever the test set: the folders, or none for a cancel.
class ScriptedFolderChooser : public FolderChooser {
public:
    std::optional<QStringList> answer;
    void chooseFolders(const QString&, const QString&, Completion done) override { done(answer); }
};

} // namespace qv::test

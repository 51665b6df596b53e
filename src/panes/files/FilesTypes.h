#pragma once

#include "panes/files/FilesPdfPages.h"
#include "panes/files/FilesPictureSource.h"
#include "panes/files/FilesSession.h"
#include "panes/files/FilesTabsModel.h"
#include "panes/files/FilesTreeRowsModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace qv {

// The files pane's session as its views see it: handed to them, never made in QML.
struct FilesSessionForeign {
    Q_GADGET
    QML_FOREIGN(qv::FilesSession)
    QML_NAMED_ELEMENT(FilesSession)
    QML_UNCREATABLE("A files session belongs to its pane")
};

// The models and sources the views make for themselves. Subclasses rather than foreign
// registrations: compiled bindings hand a foreign-registered object on as undefined when it
// is named by id (`model: tabs`), so these are types of the module itself.
class FilesTabsModelElement : public FilesTabsModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(FilesTabsModel)
public:
    using FilesTabsModel::FilesTabsModel;
};

class FilesTreeRowsModelElement : public FilesTreeRowsModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(FilesTreeRowsModel)
public:
    using FilesTreeRowsModel::FilesTreeRowsModel;
};

class FilesPictureSourceElement : public FilesPictureSource {
    Q_OBJECT
    QML_NAMED_ELEMENT(FilesPictureSource)
public:
    using FilesPictureSource::FilesPictureSource;
};

class FilesPdfPagesElement : public FilesPdfPages {
    Q_OBJECT
    QML_NAMED_ELEMENT(FilesPdfPages)
public:
    using FilesPdfPages::FilesPdfPages;
};

} // namespace qv

import QtQuick
import Qv.Kit as Kit
import Qv.Automation

// The question before a routine is deleted, naming the routine. Escape, a click on the cover
// and "Cancel" keep it; "Delete" removes it.
Kit.ConfirmationSheet {
    id: root
    property var page: null

    shown: page !== null && page.confirming
    title: page ? page.confirmTitle : ""
    message: page ? page.confirmMessage : ""
    namePrefix: "routineDelete"
    onConfirmed: root.page.confirmDelete()
    onCancelled: root.page.cancelDelete()
}

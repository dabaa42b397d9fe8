#ifndef PANEDIALOG_H
#define PANEDIALOG_H

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace PaneDialog {

// Runs a dialog made for one use as the pane's child. It lives on the heap:
// the pane may go while the dialog is open and takes the dialog with it, and
// only a dialog still there is deleted afterwards. The runner is copied, as
// the pane that holds it may go while it runs.
template<class Dialog>
void run(QWidget* pane, std::function<void(QDialog*)> runner)
{
    const QPointer<QDialog> dialog = new Dialog(pane);
    runner(dialog.data());
    delete dialog.data();
}

} // namespace PaneDialog

#endif

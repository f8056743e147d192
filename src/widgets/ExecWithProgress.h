#pragma once
// Long work off the GUI thread behind a modal progress dialog with a Cancel button. Both calls
// return only when the work has ended; the GUI thread meanwhile runs the dialog's modal loop, so
// timers, queued calls and paints of the whole program go on. GUI thread only.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QWidget;

namespace vx {
class progress;
}

// Work for qtutils::execWithProgress. run is called on a worker thread; it reports values 0..maximum
// through setProgress and returns early once *cancelled turns true. The caller keeps the task
// alive for the whole call.
class TaskWithProgress
{
public:
    virtual ~TaskWithProgress() = default;
    virtual void run(int maximum, std::shared_ptr<std::atomic<bool>> cancelled,
                     std::function<void(int)> setProgress) = 0;
};

namespace qtutils {

// Runs the task on a thread of its own, polling its progress every 10 ms; the dialog's title
// is the title. False when the user cancelled (the call still waits for the task to return). An
// exception that leaves the task is thrown again here, after the dialog is gone.
bool execWithProgress(TaskWithProgress* task, QWidget* parent, const QString& title);

// Runs the work on a thread of its own with a new progress tree, polling the tree every 30 ms; the
// dialog shows label. Cancel kills the tree, which the work must poll. False when the tree ends
// killed (a cancel while the work ran, or the work killed it itself) and when the work threw;
// otherwise true.
bool ExecWithProgress(QWidget* parent, const QString& label,
                      std::function<void(std::shared_ptr<vx::progress>)> work);

// The value the dialog of ExecWithProgress shows for a fraction of the tree while the work runs:
// never 0 (the bar would look idle) and never the maximum (the dialog would reset and close).
int progressDialogValue(double fraction);

} // namespace qtutils

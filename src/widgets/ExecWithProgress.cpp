#include "widgets/ExecWithProgress.h"

#include "widgets/BackgroundWait.h"

#include "base/threads/progress.h"

#include <QProgressDialog>

namespace qtutils {

namespace {
constexpr int kMaximum = 1000;
// The work only stores its progress; these looks move the bar smoothly enough for the eye.
constexpr int kPoolPollMs = 10;
constexpr int kThreadPollMs = 30;
} // namespace

int progressDialogValue(double fraction)
{
    // Compared before converting: a NaN or huge fraction must not reach the integer cast.
    if (!(fraction * kMaximum >= 2.0))
        return 1;
    if (fraction * kMaximum >= kMaximum - 1)
        return kMaximum - 1;
    return static_cast<int>(fraction * kMaximum);
}

bool execWithProgress(TaskWithProgress* task, QWidget* parent, const QString& title)
{
    auto value = std::make_shared<std::atomic<int>>(0);
    BackgroundWait wait;
    wait.makeBox(BackgroundWait::Box::Progress, parent, QString());
    QProgressDialog* dialog = wait.progressBox();
    dialog->setWindowTitle(title);
    wait.setTick(kPoolPollMs, [dialog, value](vx::progress&) {
        dialog->setValue(value->load());
        return true;
    });
    // The task's flag is the tree's own kill flag, which a cancel sets.
    const std::shared_ptr<vx::kill_flag_t> flag = wait.tree()->GetKillFlag();
    const std::shared_ptr<std::atomic<bool>> cancelled(flag, &flag->killed);
    const BackgroundWait::Ending ending =
        wait.run([task, cancelled, value](const std::shared_ptr<vx::progress>&) {
            task->run(kMaximum, cancelled, [value](int v) { value->store(v); });
        });
    // The task's own exception is thrown again here as it was, cancelled or not.
    wait.rethrowFailure();
    return ending != BackgroundWait::Ending::Cancelled;
}

bool ExecWithProgress(QWidget* parent, const QString& label,
                      std::function<void(std::shared_ptr<vx::progress>)> work)
{
    BackgroundWait wait;
    wait.makeBox(BackgroundWait::Box::Progress, parent, label);
    wait.progressBox()->setMinimumWidth(300);
    wait.followTree(&progressDialogValue);
    wait.setTick(kThreadPollMs);
    // An exception that leaves the work counts as a failed run, which the caller sees as a
    // killed tree.
    wait.run([work = std::move(work)](const std::shared_ptr<vx::progress>& tree) {
        try {
            work(tree);
        } catch (...) {
            tree->Kill();
        }
    });
    return !wait.tree()->IsKilled();
}

} // namespace qtutils

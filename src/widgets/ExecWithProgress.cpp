#include "widgets/ExecWithProgress.h"

#include "base/threads/progress.h"

#include <QFutureWatcher>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace qtutils {

namespace {
constexpr int kMaximum = 1000;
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
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto value = std::make_shared<std::atomic<int>>(0);
    // Qt Concurrent would hand back only QUnhandledException for a plain std::exception: the task's
    // own exception is kept here and thrown again as it was.
    auto failure = std::make_shared<std::exception_ptr>();

    auto* dialog = new QProgressDialog(parent, Qt::WindowFlags());
    dialog->setWindowTitle(title);
    dialog->setMaximum(kMaximum);
    QObject::connect(dialog, &QProgressDialog::canceled, [cancelled] { cancelled->store(true); });

    auto* watcher = new QFutureWatcher<bool>(dialog);
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, dialog, &QWidget::hide);

    QFuture<bool> future =
        QtConcurrent::run(QThreadPool::globalInstance(), [task, cancelled, value, failure] {
            try {
                task->run(kMaximum, cancelled, [value](int v) { value->store(v); });
            } catch (...) {
                *failure = std::current_exception();
            }
            return true;
        });
    watcher->setFuture(future);

    auto* timer = new QTimer(dialog);
    QObject::connect(
        timer, &QTimer::timeout, timer,
        [dialog, value, future] {
            dialog->setValue(value->load());
            if (future.isFinished())
                dialog->hide();
        },
        Qt::DirectConnection);
    timer->start(kPoolPollMs);

    dialog->exec();

    // After a cancel the task may still run: it must see the flag and return by itself.
    future.waitForFinished();
    timer->stop();
    dialog->hide();
    const bool wasCancelled = dialog->wasCanceled();
    dialog->deleteLater();
    if (*failure)
        std::rethrow_exception(*failure);
    return wasCancelled ? false : future.result();
}

bool ExecWithProgress(QWidget* parent, const QString& label,
                      std::function<void(std::shared_ptr<vx::progress>)> work)
{
    auto tree = std::make_shared<vx::progress>();

    auto* dialog = new QProgressDialog(label, QObject::tr("Cancel"), 0, kMaximum, parent, Qt::WindowFlags());
    dialog->setMinimumWidth(300);
    auto* timer = new QTimer(dialog);
    timer->setInterval(kThreadPollMs);

    auto done = std::make_shared<std::atomic<bool>>(false);
    auto closed = std::make_shared<std::atomic<bool>>(false);

    QThread* thread = QThread::create([work = std::move(work), tree, done] {
        // An exception must not leave the thread (it would end the program): it counts as a
        // failed run, which the caller sees as a killed tree.
        try {
            work(tree);
        } catch (...) {
            tree->Kill();
        }
        done->store(true);
        QThread::msleep(10);
    });

    QObject::connect(dialog, &QProgressDialog::canceled, timer, &QTimer::stop);
    QObject::connect(dialog, &QProgressDialog::canceled, thread, [tree, done] {
        if (!done->load())
            tree->Kill();
    });
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, tree, done, closed] {
        if (!done->load()) {
            dialog->setValue(progressDialogValue(tree->GetPercentComplete()));
        } else {
            dialog->accept();
            closed->store(true);
        }
    });
    QObject::connect(thread, &QThread::finished, dialog, [dialog, closed] {
        if (!closed->load()) {
            dialog->accept();
            closed->store(true);
        }
    });
    QObject::connect(thread, &QThread::finished, timer, &QTimer::stop);

    thread->start();
    timer->start();
    dialog->exec();

    timer->stop();
    thread->wait();
    // The timer is the dialog's child and goes with it.
    dialog->deleteLater();
    thread->deleteLater();
    return !tree->IsKilled();
}

} // namespace qtutils

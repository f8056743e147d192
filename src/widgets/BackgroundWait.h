#pragma once
// The one way the GUI thread waits for a piece of work on a thread of its own. The work runs on a
// BackgroundRunner with a progress tree; meanwhile this thread serves the program's events in a
// loop of its own, behind the box the caller chose, and looks at the tree on a tick of the
// caller's interval. Cancelling goes through the tree: a Cancel in the box, or the box going away
// while the work runs (Escape, its owner closing or being deleted), kills it, and a work that
// polls it stops. Whichever way the loop ends, run returns only after the work has returned, so
// nothing the work captured is freed under it. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QDialog;
class QMessageBox;
class QProgressDialog;
class QWidget;

namespace vx {
class progress;
}

class BackgroundWait : public QObject
{
public:
    enum class Box
    {
        // No box: the program's windows stay open to input.
        None,
        // A frameless line of text without a button, centred on the active window (or the
        // parent), application-modal; Escape closes it, which ends the wait, not the work.
        Busy,
        // A progress dialog with a Cancel button, application-modal unless the caller says else.
        Progress,
        // A message box with the text and a Cancel button, application-modal.
        Message,
    };
    enum class Ending
    {
        // The work returned (or threw).
        Finished,
        // A cancel or the box's end came first; the tree was killed unless the work had returned.
        Cancelled,
        // The tick asked to stop, or the box hid itself (a progress dialog at its maximum).
        Stopped,
    };
    // Runs on the GUI thread each tick; false ends the wait.
    using Look = std::function<bool(vx::progress& tree)>;

    // tree is the work's progress; null makes a new root.
    explicit BackgroundWait(std::shared_ptr<vx::progress> tree = {});
    ~BackgroundWait() override;
    BackgroundWait(const BackgroundWait&) = delete;
    BackgroundWait& operator=(const BackgroundWait&) = delete;

    // Makes the box, owned by parent, before run; the caller may adjust it (titles, modality,
    // Qt's own settings). Text is the busy line, the progress label or the message. The box is
    // deleted when run returns.
    QDialog* makeBox(Box kind, QWidget* parent, const QString& text);
    QProgressDialog* progressBox() const;
    QMessageBox* messageBox() const;
    // When the box shows: at once (0, the default), after delayMs when the work still runs then,
    // or, with a negative delay, when the box itself decides (a progress dialog's minimum duration).
    void setShowDelay(int delayMs);

    // Every intervalMs the progress box follows the tree first, when followTree asked for it, and
    // then look runs; the first tick comes one interval after the start.
    void setTick(int intervalMs, Look look = {});
    // The progress box's value for the tree's fraction at each tick; with withMessage its label
    // also takes the tree's newest message, replaced only by a new, non-empty message object.
    void followTree(std::function<int(double fraction)> value, bool withMessage = false);

    // Runs work(tree) on a thread of its own and waits as described above.
    Ending run(std::function<void(const std::shared_ptr<vx::progress>&)> work);

    const std::shared_ptr<vx::progress>& tree() const { return m_tree; }
    // What the work threw, after run; null when it returned.
    std::exception_ptr failure() const { return m_failure; }
    void rethrowFailure() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    // A progress box cancelled without its signal (its cancel slot called directly).
    bool wasCancelled() const;

    std::shared_ptr<vx::progress> m_tree;
    QPointer<QDialog> m_box;
    Box m_kind = Box::None;
    int m_showDelayMs = 0;
    int m_tickMs = 0;
    Look m_look;
    std::function<int(double)> m_value;
    bool m_followMessage = false;
    std::shared_ptr<std::wstring> m_shownMessage;
    std::exception_ptr m_failure;
    // Set by the box's Hide event; looked at once the events of that moment are through, so that a
    // cancel signalled beside the hide is heard as a cancel.
    std::function<void()> m_onHide;
};

#pragma once
// The Simulate command's test support: the main window over a 100 × 100 × 10 mm stock with one
// 50 mm square at (10, 10) and a pocket in it (Ø 6.35 mm end mill, 2.54 mm deep, one pass, 0.5 mm
// stepover), the
// simulation form's buttons read as one state text, and a script of steps run inside the
// command's wait.

#include "app/PaneDock.h"
#include "toolpathwindow.h"

#include "forms/SimulateForm.h"
#include "toolpaths/ToolpathTile.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>
#include <vector>

namespace simcmdtests {

// The pocket's removed volume: the square less the four corners the round cutter leaves,
// times the depth.
inline double pocketVolume()
{
    const double r = 6.35 / 2;
    return (50.0 * 50.0 - (4.0 - M_PI) * r * r) * 2.54;
}

struct PocketWindow : tpcmdtests::ToolpathWindow
{
    PocketWindow()
    {
        manager().setSuspended();
        JobSetup job = doc->jobSetup();
        job.width = 100;
        job.height = 100;
        job.thickness = 10;
        job.zeroX = job.zeroY = job.zeroZ = 0;
        doc->setJobSetup(job, 0);
        square = selectSquare(50.0);
        SimulateForm::resetLastSimulationSpeed();
    }

    // An enabled pocket in the square; calculated when asked.
    PocketToolpath* addPocket(const QString& uuid, bool calculate)
    {
        PocketToolpath* pocket = manager().addPocketToolpath(uuid, nullptr);
        REQUIRE(pocket);
        pocket->setName("Square pocket");
        pocket->setSelection({{square->id()}, {}});
        pocket->setTool(tpcmdtests::testTool());
        pocket->setStepdown(3.0);
        // Narrow passes: several hundred moves, more than two cycles at full speed.
        pocket->setStepover(0.5);
        pocket->setStartDepth(Parameter(0.0));
        pocket->setEndDepth(Parameter(std::string("2.54")));
        if (calculate) {
            REQUIRE(pocket->calculate(ToolpathTile(), manager().expressionContext(), true));
            REQUIRE(pocket->errorCode() == 0);
            REQUIRE(pocket->machiningTime() > 0);
        }
        manager().updateCalculatingState();
        return pocket;
    }

    std::shared_ptr<DocElementEx> square;
};

// The five playback buttons as the form shows them, in the order reset, play, pause, step, fast
// forward: '1' enabled, '0' disabled, '-' hidden.
inline std::string buttons(SimulateForm* form)
{
    std::string s;
    for (const char* name : {"reset", "start", "pause", "step", "fast"}) {
        auto* b = form->findChild<QPushButton*>(name);
        s += !b ? '?' : b->isHidden() ? '-' : b->isEnabled() ? '1' : '0';
    }
    return s;
}

// The form's child of that type and name; a failed check when missing.
template <class T> T* part(QWidget* form, const char* name)
{
    auto* w = form->findChild<T*>(name);
    CHECK_MESSAGE(w != nullptr, name);
    return w;
}

// Clicks the form's button of that name.
inline void press(QWidget* form, const char* name)
{
    if (auto* b = part<QPushButton>(form, name))
        b->click();
}
// The states of the form, in the same letters.
inline const char* const kStopped = "01-11";
inline const char* const kRunning = "0-101";
inline const char* const kReady = "11-11";
inline const char* const kPaused = "11-10";
inline const char* const kFastForward = "1-100";

// Steps run one after another inside the command's wait: each is polled every 5 ms until it
// answers true (a step's CHECKs run on every poll that passes it), a minute at most for all.
class Script
{
public:
    using Step = std::function<bool(SimulateForm* form)>;

    Script(QuarvelWindow* window, std::vector<Step> steps) : m_window(window), m_steps(std::move(steps))
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    bool finished() const { return m_next >= m_steps.size() && !m_timedOut; }
    std::size_t reached() const { return m_next; }

private:
    void poll()
    {
        auto* form = m_window ? qobject_cast<SimulateForm*>(m_window->dock().pane()) : nullptr;
        if (m_next < m_steps.size() && m_clock.elapsed() > 60000) {
            // A step that never came true: the run is left, so that the test goes on and fails.
            FAIL_CHECK("script step " << m_next << " timed out");
            m_next = m_steps.size();
            m_timedOut = true;
            if (form)
                press(form, "done_");
        }
        if (m_next >= m_steps.size()) {
            m_timer.stop();
            return;
        }
        if (form && m_steps[m_next](form))
            ++m_next;
    }

    QPointer<QuarvelWindow> m_window;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_timedOut = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace simcmdtests

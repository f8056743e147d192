/*
 * Binds the shared calculation machinery to kinds that keep their own settings. Both ways of
 * starting clear the old error, log a running number and pass control to the base, which calls
 * back into readInput and runCalculation and, for output, into writePublished. Loading parameters
 * drops the input, so the next calculation gathers it afresh.
 */
#include "toolpaths/LinkedToolpath2.h"

#include "base/logging.h"

#include <QElapsedTimer>

#include <atomic>

namespace {

// Shared by all kinds built on this base; copies do not advance it, and the first new toolpath
// gets number 1.
std::atomic<int> g_linkedToolpath2Count{0};
std::atomic<int> g_calculations{0};

} // namespace

LinkedToolpath2::LinkedToolpath2(ToolpathDocument* document, const QString& uuid, int version)
    : LinkedCalculation(document, uuid, version)
{
    setName(QString("Toolpath %1").arg(++g_linkedToolpath2Count));
}

LinkedToolpath2::LinkedToolpath2(const LinkedToolpath2& other, const QString& uuid, int version)
    : LinkedCalculation(other, uuid, version)
{}

LinkedToolpath2::~LinkedToolpath2() = default;

void LinkedToolpath2::readInput(std::vector<CPolyline2d>& input)
{
    // Cached entries are reused: an unchanged selection is not read again. Nothing refreshed
    // keeps the previous input, unless there is none (a fresh copy or a reloaded toolpath).
    if (!gatherInput(input, false) && input.empty())
        gatherInput(input, true);
}

bool LinkedToolpath2::writePublished(const ToolpathResult& result, const std::shared_ptr<const ToolSettings>&,
                                     const Point& origin, COutput* out,
                                     const std::shared_ptr<vx::progress>& progress, double retractHeight)
{
    return writeMoves(result, origin, out, progress, retractHeight);
}

bool LinkedToolpath2::calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                                            vx::ThreadPool& pool, bool force)
{
    clearError();
    vx::LogInfo(typeName() + "::calculate() " + std::to_string(++g_calculations));
    return startInPool(tile, std::move(context), pool, force);
}

bool LinkedToolpath2::calculate(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force)
{
    clearError();
    vx::LogInfo(typeName() + "::calculate() " + std::to_string(++g_calculations));
    QElapsedTimer clock;
    clock.start();
    // startHere computes on this thread, so the measured time covers the calculation itself.
    const bool result = startHere(tile, std::move(context), force);
    vx::LogDebug("Toolpath::calculate() : " + std::to_string(clock.elapsed()) + " milliseconds");
    return result;
}

void LinkedToolpath2::writeParameters(QJsonObject& object)
{
    // The mutex is not recursive, so a kind's writeExtraParameters must not lock it again.
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    writeExtraParameters(object);
}

bool LinkedToolpath2::readParameters(const QJsonObject& object, int version)
{
    forgetInput();
    readExtraParameters(object, version);
    return true;
}

std::function<bool(ToolpathDocument*)> LinkedToolpath2::restoreStateAction()
{
    // The action holds only a weak pointer, so it does not keep a deleted toolpath alive and
    // returns false once it is gone. The selection is copied now, not when the action runs.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    const ToolpathSelection saved = selection();
    return [weak, saved](ToolpathDocument*) {
        std::shared_ptr<IToolpath> toolpath = weak.lock();
        if (!toolpath)
            return false;
        toolpath->setSelection(saved);
        return true;
    };
}

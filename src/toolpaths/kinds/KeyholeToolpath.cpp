/*
 * Cuts a straight slot out from each hole centre and back again. doCalculate turns length and
 * angle into one vector, stores it in the result and leaves centres, depths and publishing to
 * calculateHoles. writeMoves reads the slot from that result, so changing the length or angle
 * during output cannot bend the moves. Both settings are atomics, and their setters go through
 * storeAndInvalidate.
 */
#include "toolpaths/kinds/KeyholeToolpath.h"

#include "machining/Output.h"

#include <cmath>

namespace {
std::atomic<int> g_keyholeCount{0};
} // namespace

std::shared_ptr<IToolpath> KeyholeToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<KeyholeToolpath>(document, uuid);
}

KeyholeToolpath::KeyholeToolpath(ToolpathDocument* document, const QString& uuid)
    : HoleToolpath(document, uuid, "Keyhole Toolpath", g_keyholeCount)
{}

KeyholeToolpath::KeyholeToolpath(const KeyholeToolpath& other, const QString& uuid)
    : HoleToolpath(other, uuid), m_length(other.length()), m_angle(other.angle())
{}

QVector<std::shared_ptr<IToolpath>> KeyholeToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<KeyholeToolpath>(*this, uuid)};
}

void KeyholeToolpath::setLength(double length)
{
    storeAndInvalidate(m_length, length);
}

void KeyholeToolpath::setAngle(double degrees)
{
    storeAndInvalidate(m_angle, degrees);
}

// A length of 10 at 90 degrees gives about (0.00001, 10): the shortened constant leaves a tiny X
// where exact pi would leave practically none.
Point2d KeyholeToolpath::slotVector(double length, double degrees)
{
    // 3.14159 keeps the slot ends where earlier versions put them.
    const double a = degrees * 3.14159 / 180.0;
    return Point2d(length * std::cos(a), length * std::sin(a));
}

void KeyholeToolpath::doCalculate(CalculationJob& job)
{
    auto result = std::make_shared<Result>();
    // Must be set before calculateHoles, which publishes the result; it also needs the slot for
    // its tile test and preview.
    result->slot = slotVector(length(), angle());
    calculateHoles(job, result, result->slot);
}

void KeyholeToolpath::writeExtraParameters(QJsonObject& object)
{
    // Replaces the settings block's "angle", written just before.
    object.insert("angle", angle());
    object.insert("length", length());
}

bool KeyholeToolpath::readExtraParameters(const QJsonObject& object, int /*version*/)
{
    // A missing or non-numeric key reads as 0, not as the member defaults of 12.7 and 90. The
    // values are stored directly, without the setters' invalidation.
    m_angle.store(object.value("angle").toDouble(0.0));
    m_length.store(object.value("length").toDouble(0.0));
    return true;
}

bool KeyholeToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings,
                                 const Point& origin, COutput* out,
                                 const std::shared_ptr<vx::progress>& progress, double h)
{
    // The cast is unchecked: the caller must pass a result made by this kind's doCalculate.
    const auto& result = static_cast<const Result&>(base);
    writeHoles(result, settings, settings.speeds.GetFeedrate(), origin, out, progress, h,
               [&](double X, double Y, double zS, double zE) {
                   // The rapid stops 0.25 above the start height and the plunge feeds the rest: a
                   // start at 0 and an end at -5 give a rapid to 0.25, then a plunge to -5.
                   out->RapidZ(zS + 0.25);
                   out->Plunge(zE);
                   out->Linear(Point(X + result.slot.x, Y + result.slot.y, zE));
                   // Returning to the centre at full depth lets the rapid of writeHoles lift
                   // straight out of the plunge hole instead of dragging the tool back from the
                   // slot's end.
                   out->Linear(Point(X, Y, zE));
               });
    return true;
}

std::function<bool(ToolpathDocument*)> KeyholeToolpath::restoreStateAction()
{
    std::function<bool(ToolpathDocument*)> restoreBase = LinkedToolpath::restoreStateAction();
    // The weak pointer keeps this action from holding a removed toolpath alive; once it is gone
    // the action returns false.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    const double savedLength = length();
    const double savedAngle = angle();
    return [restoreBase, weak, savedLength, savedAngle](ToolpathDocument* document) {
        // The base goes first, and if it fails the length and angle stay untouched.
        if (!restoreBase(document))
            return false;
        auto toolpath = std::dynamic_pointer_cast<KeyholeToolpath>(weak.lock());
        if (!toolpath)
            return false;
        toolpath->setLength(savedLength);
        toolpath->setAngle(savedAngle);
        return true;
    };
}

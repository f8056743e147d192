#pragma once
// The tests the drilling, keyhole and engrave commands put to the vectors a user chose before
// they make a toolpath: a vector on a hidden or locked layer does not count, and the hole kinds
// want at least one vector round enough to be a hole.

#include <QVector>

#include <memory>

class DocElementEx;

namespace chosenvectors {

// The outline's box, smaller side over larger, at least this: 3 by 4 passes, 2 by 3 does not.
constexpr double kMinRoundness = 0.75;

// Its own layer record is visible and not locked.
bool onUsableLayer(const DocElementEx& element);
// On a usable layer, exactly one path, and that outline's box has both sides above zero with a
// ratio of at least kMinRoundness.
bool isRound(const DocElementEx& element);

bool anyRound(const QVector<std::shared_ptr<DocElementEx>>& elements);
bool anyOnUsableLayer(const QVector<std::shared_ptr<DocElementEx>>& elements);

} // namespace chosenvectors

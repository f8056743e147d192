#pragma once
// The part of the job one calculation cuts, and the variables its typed-in values refer to.

#include "base/Expression.h"
#include "machining/Rect2.h"

#include <memory>

// Not valid: the whole job.
using ToolpathTile = Rect2;
using ExpressionContextConstPtr = std::shared_ptr<ExpressionContext const>;

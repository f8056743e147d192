#pragma once
// Moved down to the general widgets, where the layers panel reaches it too.

#include "widgets/DialogRunner.h"

#include "forms/transform/AlignTypes.h"

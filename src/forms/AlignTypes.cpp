#include "forms/AlignTypes.h"

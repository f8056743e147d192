/*
 * Defines the destructor out of line, where compilers using key functions emit the vtable.
 */
#include "relief/ArtDocOwner.h"

ArtDocOwner::~ArtDocOwner() = default;

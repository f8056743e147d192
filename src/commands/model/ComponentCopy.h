#pragma once
// A copy of a relief component of any kind, with the same id, for the model commands that edit a
// copy and keep the original for undo.

#include <memory>

namespace art {
class Component;
}

// Null for a kind this function does not know: the caller then edits the component itself.
std::shared_ptr<art::Component> copyComponent(const std::shared_ptr<art::Component>& component);

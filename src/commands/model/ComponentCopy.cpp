/*
 * Tries the known shape kinds one by one with a dynamic cast and lets the one that matches clone
 * itself; a plain component goes through its copy constructor.
 */
#include "commands/model/ComponentCopy.h"

#include "relief/Component.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/RevolveShape.h"
#include "relief/shapes/StlShape.h"
#include "relief/shapes/VectorShape.h"

#include <typeinfo>

std::shared_ptr<art::Component> copyComponent(const std::shared_ptr<art::Component>& component)
{
    if (!component)
        return nullptr;
    if (auto shape = std::dynamic_pointer_cast<VectorShape>(component))
        return shape->clone();
    if (auto shape = std::dynamic_pointer_cast<RevolveShape>(component))
        return shape->clone();
    if (auto shape = std::dynamic_pointer_cast<HeightmapShape>(component))
        return shape->clone();
    if (auto shape = std::dynamic_pointer_cast<StlShape>(component))
        return shape->clone();
    // Copying a kind derived from the base through the base would cut it down to a plain one.
    if (typeid(*component) == typeid(art::Component))
        return std::make_shared<art::Component>(*component);
    // Reached by a kind derived from the base that no cast above matched; null tells the caller
    // that there is no copy.
    return nullptr;
}

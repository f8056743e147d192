#pragma once
// The machining geometry that the operation framework builds and works on: triangle meshes or a
// height map. Only the root of the hierarchy lives here; the framework adds its operations.

class CAMGeometry
{
public:
    virtual ~CAMGeometry() = default;

protected:
    CAMGeometry() = default;
    CAMGeometry(const CAMGeometry&) = default;
    CAMGeometry& operator=(const CAMGeometry&) = default;
};

#pragma once
// Draws the cutter's mesh in one shaded colour, moved to the cutter's position by the offset.

#include "simulation/render/MeshRendererBase.h"

namespace sim {

class FlatMeshRenderer : public MeshRendererBase
{
public:
    explicit FlatMeshRenderer(bool useEs);

    ShaderFiles shaderFiles(bool es) const override;
};

} // namespace sim

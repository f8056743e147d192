#pragma once
// "ShapeMesh": the STL import under the name the mesh-shape components give as their edit
// command, with its own message for a file that gives no facets.

#include "commands/model/CmdModelImportSTL.h"

class CmdModelShapeMesh final : public CmdModelImportSTL
{
    Q_OBJECT

public:
    CmdModelShapeMesh();
};

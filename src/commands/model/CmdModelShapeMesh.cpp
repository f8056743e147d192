/*
 * Gives the STL import another command name and its own error text.
 */
#include "commands/model/CmdModelShapeMesh.h"

CmdModelShapeMesh::CmdModelShapeMesh()
    : CmdModelImportSTL("ShapeMesh", "File could not be loaded or was invalid.")
{}

namespace {

CmdModelShapeMesh theCmdModelShapeMesh;

} // namespace

#include "toolpaths/ToolpathDocument.h"

ToolpathDocument::~ToolpathDocument() = default;

#include "canvas/SceneDocument.h"

SceneDocument::SceneDocument(QObject* parent) : QObject(parent) {}

SceneDocument::~SceneDocument() = default;

#include "canvas/NeedsPixelSize.h"

#include <atomic>

namespace {
// Items are made on the GUI thread, but nothing stops a helper thread from reading it.
std::atomic<double> g_defaultPixelSize{1.0};
} // namespace

NeedsPixelSize::NeedsPixelSize() : m_pixelSize(g_defaultPixelSize.load()) {}

NeedsPixelSize::~NeedsPixelSize() = default;

void NeedsPixelSize::setPixelSize(double pixelSize)
{
    m_pixelSize = pixelSize;
    g_defaultPixelSize.store(pixelSize);
    pixelSizeChanged(pixelSize);
}

double NeedsPixelSize::defaultPixelSize()
{
    return g_defaultPixelSize.load();
}

#pragma once
// Mixin of scene items drawn in screen pixels (handles, hit bands, markers): they keep the size of
// one view pixel in scene units. A new item starts with the size last handed to any item, so an
// item made after a zoom is born right.

class NeedsPixelSize
{
public:
    NeedsPixelSize();
    virtual ~NeedsPixelSize();

    // Stores the size here and as the default of new items, then tells the item.
    void setPixelSize(double pixelSize);
    double pixelSize() const { return m_pixelSize; }

    static double defaultPixelSize();

protected:
    virtual void pixelSizeChanged(double pixelSize) = 0;

private:
    double m_pixelSize;
};

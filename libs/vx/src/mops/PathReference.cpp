/*
 * Produces the side offsets of a followed path and stores the path as JSON. The offsets are
 * derived data: they are not written, and reading new points leaves the old ones in place until
 * Offset is called again.
 */
#include "mops/PathReference.h"

#include "base/serial/json_value.h"
#include "geom/json_archive.h"
#include "poly/ClosedContourOffset.h"

void PathReference::Offset(double distance)
{
    offsets.clear();
    CPolylinef path;
    for (const Pointf& p : points)
        path.Add(p);
    ClosedContourOffset().Offset(path, offsets, flip ? -distance : distance);
}

vx::json_value PathReference::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    // The archive call serves loading as well and fills its vector, so it gets a copy.
    std::vector<Pointf> path = points;
    vx::json_archive::Polylinef(out["path"], vx::json_archive::kSave, path);
    out["uuid"].SetString(uuid);
    out["flip"].SetBool(flip);
    return out;
}

bool PathReference::ReadJson(const vx::json_value& in)
{
    vx::json_value path = in.Get("path");
    // Loaded aside, so a failure halfway cannot leave points partly replaced.
    std::vector<Pointf> read;
    bool ok = false;
    try {
        ok = vx::json_archive::Polylinef(path, vx::json_archive::kLoad, read);
    } catch (const vx::json_archive_error&) {
        ok = false; // a point without a readable coordinate: the path stays as it was
    }
    if (ok)
        points = std::move(read);
    std::string id;
    // Keys are handled independently: with a good path but no uuid, the points are replaced, the
    // old id stays and the result is false.
    if (in.Get("uuid").GetString(id))
        uuid = id;
    else
        ok = false;
    bool flag = false;
    if (in.Get("flip").GetBool(flag, true))
        flip = flag;
    else
        ok = false;
    return ok;
}

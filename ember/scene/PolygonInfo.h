#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/renderer/TrianglesCommand.h"

namespace ember {

struct TexturedQuad;

// A triangle mesh for a sprite: either owned arrays (a deep copy) or arrays
// borrowed from a quad or from slice geometry that outlives the record.
class PolygonInfo {
public:
    PolygonInfo();
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Borrows the quad's corners; the indices form two triangles.
    void setQuad(TexturedQuad* quad);
    // Borrows the record's arrays.
    void setTriangles(const TrianglesCommand::Triangles& triangles);
    void releaseVertsAndIndices();

    const TrianglesCommand::Triangles& getTriangles() const { return triangles; }
    int getVertCount() const { return triangles.vertCount; }
    int getTrianglesCount() const { return triangles.indexCount / 3; }
    bool isOwner() const { return ownsVertices; }
    const Rect& getRect() const { return rect; }
    void setRect(const Rect& r) { rect = r; }
    const std::string& getFilename() const { return filename; }
    void setFilename(const std::string& name) { filename = name; }

    TrianglesCommand::Triangles triangles;
    bool ownsVertices = true;
    Rect rect;
    std::string filename;
};

} // namespace ember

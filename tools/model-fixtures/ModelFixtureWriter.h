/*
 * Turns one in-memory Model into the contents of a model file, returned as a string. For the
 * binary form, e3bSections lays the data out for a given minor version and e3bFile puts the
 * sections behind a header and a table of offsets; as these are separate steps, a caller can
 * change the sections in between. e3t writes the same Model as JSON text. skinnedStrip supplies a
 * small complete Model, and writeFile puts a finished string on disk. The writers check little, so
 * names, counts and matrices have to agree in the Model itself.
 */
#pragma once

// Writes our own model fixtures: e3b files of every version layout, e3t files of both
// layouts, and OBJ/MTL text, from one in-memory description. Header-only so that tests
// and benchmarks write exactly the files they need.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace modelfixtures {

// The count is the number of floats one vertex spends on this attribute. Binary minors 1 and 2
// identify an attribute by usage, while later minors and the text form use type and name.
struct Attribute {
    uint32_t count;
    std::string type; // "GL_FLOAT"
    std::string name; // "VERTEX_ATTRIB_POSITION"
    uint32_t usage;   // the numbered usage of the oldest layouts
};

// Triangles as indices into the vertices of the mesh. The box holds the smallest x, y, z and then
// the largest: the strip below has {-1, 0, 0, 1, 2, 0}.
struct Part {
    std::string id;
    std::vector<uint16_t> indices;
    float box[6];
};

// Vertices are interleaved in one flat list, in the order of the attributes. The floats per vertex
// are the sum of the attribute counts, and nothing checks that the list is a multiple of it.
struct Mesh {
    std::vector<Attribute> attributes;
    std::vector<float> vertices;
    std::vector<Part> parts;
};

struct Texture {
    std::string id, path, usage, wrapS, wrapT;
};

struct Material {
    std::string id;
    std::vector<Texture> textures;
};

// The matrix has two roles: an inverse bind pose in ModelPart::bones and Skin::bones, and a local
// transform in Skin::root. The binary writer replaces a matrix of the wrong size with the
// identity, but the text writer prints it as it is, so supply all 16 floats.
struct Bone {
    std::string name;
    std::vector<float> matrix; // 16 floats
};

struct ModelPart {
    std::string meshPartId, materialId;
    std::vector<Bone> bones; // name and inverse bind pose
};

// A transform that does not have 16 floats, such as an empty one, is written as the identity in
// both forms. The skeleton flag goes out for every node in binary, but only for top-level nodes in
// text.
struct Node {
    std::string id;
    bool skeleton = false;
    std::vector<float> transform;
    std::vector<ModelPart> parts;
    std::vector<Node> children;
};

// Places a bone under its parent by name, with the child's transform relative to that parent. The
// text form builds its bone tree from these links.
struct Link {
    std::string child, parent;
    std::vector<float> transform;
};

struct Skin {
    std::vector<Bone> bones; // skin bones with their inverse bind poses
    Bone root;               // root name and local transform
    std::vector<Link> links;
};

// A channel whose flag is false is left out, except in binary minors 1 to 3, which have no way to
// say so and get a neutral value instead. Rotation is a quaternion with w last.
struct Key {
    float time;
    bool hasRotation, hasScale, hasTranslation;
    float rotation[4], scale[3], translation[3];
};

struct Track {
    std::string bone;
    std::vector<Key> keys;
};

struct Animation {
    std::string name;
    float length;
    std::vector<Track> tracks;
};

// The oldest layouts hold less than this: one mesh with the indices of its first part, and no
// nodes. The rest is dropped without an error.
struct Model {
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Node> nodes;
    // Decides on its own whether a skin is written; the contents of skin are not looked at.
    bool hasSkin = false;
    Skin skin;
    std::vector<Animation> animations;
};

inline std::vector<float> identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

inline std::vector<float> translation(float x, float y, float z) {
    std::vector<float> m = identity();
    // Elements 12 to 14 carry the offset, so translation(0, 1, 0) is the identity with element 13
    // set to 1.
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Little-endian byte writer.
class Bytes {
public:
    std::string data;

    void u8(uint8_t v) { data.push_back(static_cast<char>(v)); }
    // Copies the value as it lies in memory, so the byte order of the file relies on a
    // little-endian host.
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void f32(float v) { raw(&v, 4); }
    // A 32-bit length and then the characters, with no terminator: "tip" takes 4 + 3 = 7 bytes.
    void str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        data += s;
    }
    // Writes no count. Where the layout has one, the caller writes it first.
    void floats(const std::vector<float>& values) {
        for (float v : values) f32(v);
    }
    // Puts out 64 bytes whatever it is given, so a missing matrix cannot shift the fields after
    // it.
    void mat(const std::vector<float>& m) {
        std::vector<float> full = m.size() == 16 ? m : identity();
        floats(full);
    }
    void raw(const void* p, size_t n) { data.append(static_cast<const char*>(p), n); }
};

// The id and type end up in the reference table, and bytes is the payload. The table records where
// a payload starts but not how long it is.
struct Section {
    std::string id;
    uint32_t type;
    std::string bytes;
};

// Layouts are chosen by membership in a list, not by comparison. A minor that no list names
// therefore falls through to the layout of the latest versions.
inline bool versionIn(int minor, std::initializer_list<int> minors) {
    for (int m : minors)
        if (m == minor) return true;
    return false;
}

// Writes a node before its children, depth first. The child count comes ahead of the children, so
// no end marker is needed.
inline void writeNodeRecord(Bytes& b, const Node& node) {
    b.str(node.id);
    b.u8(node.skeleton ? 1 : 0);
    b.mat(node.transform);
    b.u32(static_cast<uint32_t>(node.parts.size()));
    for (const ModelPart& part : node.parts) {
        b.str(part.meshPartId);
        b.str(part.materialId);
        b.u32(static_cast<uint32_t>(part.bones.size()));
        for (const Bone& bone : part.bones) {
            b.str(bone.name);
            b.mat(bone.matrix);
        }
        b.u32(1); // one texture mapping, unused by the reader
        b.u32(2);
        b.u32(0);
        b.u32(1);
    }
    b.u32(static_cast<uint32_t>(node.children.size()));
    for (const Node& child : node.children) writeNodeRecord(b, child);
}

inline void writeAnimation(Bytes& b, const Animation& animation, int minor) {
    // These minors have no flag byte, so a key is a fixed 4 + 16 + 12 + 12 = 44 bytes. In the
    // others a key with translation alone takes 4 + 1 + 12 = 17 bytes.
    const bool allChannels = versionIn(minor, {1, 2, 3});
    b.str(animation.name);
    b.f32(animation.length);
    b.u32(static_cast<uint32_t>(animation.tracks.size()));
    for (const Track& track : animation.tracks) {
        b.str(track.bone);
        b.u32(static_cast<uint32_t>(track.keys.size()));
        for (const Key& key : track.keys) {
            b.f32(key.time);
            // All three bits set, so that the writes below go ahead for the minors that store no
            // flags.
            uint8_t flags = 7;
            if (!allChannels) {
                // Bit 1 is rotation, 2 is scale and 4 is translation; a key with rotation and
                // translation gets 5.
                flags = (key.hasRotation ? 1 : 0) | (key.hasScale ? 2 : 0) | (key.hasTranslation ? 4 : 0);
                b.u8(flags);
            }
            static const float kNoRotation[4] = {0, 0, 0, 1};
            static const float kNoScale[3] = {1, 1, 1};
            static const float kNoTranslation[3] = {0, 0, 0};
            // The neutral value is needed only without flags. With flags, a missing channel has
            // its bit clear and does not get this far. The order of rotation, scale, translation
            // is part of the layout.
            if (flags & 1) b.raw(allChannels && !key.hasRotation ? kNoRotation : key.rotation, 16);
            if (flags & 2) b.raw(allChannels && !key.hasScale ? kNoScale : key.scale, 12);
            if (flags & 4) b.raw(allChannels && !key.hasTranslation ? kNoTranslation : key.translation, 12);
        }
    }
}

// The sections of a model in the layout of version 0.minor.
inline std::vector<Section> e3bSections(const Model& model, int minor) {
    std::vector<Section> sections;
    // Minors 1 and 2 share the single-mesh layout and have no nodes section, though their
    // materials differ.
    const bool oldest = versionIn(minor, {1, 2});
    if (!model.meshes.empty()) {
        Bytes b;
        if (oldest) {
            const Mesh& mesh = model.meshes[0];
            b.u32(static_cast<uint32_t>(mesh.attributes.size()));
            for (const Attribute& a : mesh.attributes) {
                // Usage comes before the count here; the later layout starts with the count,
                // followed by the two names.
                b.u32(a.usage);
                b.u32(a.count);
            }
            // Counts floats, not vertices: the four vertices of the strip give 64.
            b.u32(static_cast<uint32_t>(mesh.vertices.size()));
            b.floats(mesh.vertices);
            std::vector<uint16_t> indices;
            // A mesh without parts writes an index count of zero instead of reading a part that
            // does not exist.
            if (!mesh.parts.empty()) indices = mesh.parts[0].indices;
            b.u32(static_cast<uint32_t>(indices.size()));
            for (uint16_t i : indices) b.u16(i);
        } else {
            b.u32(static_cast<uint32_t>(model.meshes.size()));
            for (const Mesh& mesh : model.meshes) {
                b.u32(static_cast<uint32_t>(mesh.attributes.size()));
                for (const Attribute& a : mesh.attributes) {
                    b.u32(a.count);
                    b.str(a.type);
                    b.str(a.name);
                }
                b.u32(static_cast<uint32_t>(mesh.vertices.size()));
                b.floats(mesh.vertices);
                b.u32(static_cast<uint32_t>(mesh.parts.size()));
                for (const Part& part : mesh.parts) {
                    b.str(part.id);
                    b.u32(static_cast<uint32_t>(part.indices.size()));
                    for (uint16_t i : part.indices) b.u16(i);
                    // The six floats of the box exist in the layouts other than minors 3 to 5.
                    // Writing them for those three would shift whatever follows.
                    if (!versionIn(minor, {3, 4, 5})) b.raw(part.box, 24);
                }
            }
        }
        sections.push_back({"mesh", 34, b.data});
    }
    if (!model.materials.empty()) {
        Bytes b;
        if (minor == 1) {
            // One path and no count, taken from the first texture of the first material. If there
            // is no texture an empty string keeps the field in place.
            b.str(model.materials[0].textures.empty() ? std::string() : model.materials[0].textures[0].path);
        } else if (minor == 2) {
            b.u32(static_cast<uint32_t>(model.materials.size()));
            // One path per material. A material without textures still writes an empty string, so
            // the entries match the count written before them.
            for (const Material& m : model.materials) b.str(m.textures.empty() ? std::string() : m.textures[0].path);
        } else {
            b.u32(static_cast<uint32_t>(model.materials.size()));
            for (const Material& m : model.materials) {
                b.str(m.id);
                // Material has no fields for these fourteen floats, so they share one fixed value,
                // which keeps the record at its full size.
                for (int i = 0; i < 14; ++i) b.f32(0.5f);
                b.u32(static_cast<uint32_t>(m.textures.size()));
                for (const Texture& t : m.textures) {
                    b.str(t.id);
                    b.str(t.path);
                    for (int i = 0; i < 4; ++i) b.f32(0);
                    b.str(t.usage);
                    b.str(t.wrapS);
                    b.str(t.wrapT);
                }
            }
        }
        sections.push_back({"material", 16, b.data});
    }
    // Nodes are left out for minors 1 and 2, whereas the skin below is written for any minor.
    if (!oldest && !model.nodes.empty()) {
        Bytes b;
        b.u32(static_cast<uint32_t>(model.nodes.size()));
        for (const Node& node : model.nodes) writeNodeRecord(b, node);
        sections.push_back({"nodes", 2, b.data});
    }
    if (model.hasSkin) {
        Bytes b;
        // Skin has no field for this name or the matrix after it, so both are fixed.
        b.str("skin");
        b.mat(identity());
        b.u32(static_cast<uint32_t>(model.skin.bones.size()));
        for (const Bone& bone : model.skin.bones) {
            b.str(bone.name);
            b.mat(bone.matrix);
        }
        b.str(model.skin.root.name);
        b.mat(model.skin.root.matrix);
        b.u32(static_cast<uint32_t>(model.skin.links.size()));
        for (const Link& link : model.skin.links) {
            b.str(link.child);
            b.str(link.parent);
            b.mat(link.transform);
        }
        sections.push_back({"skin", 36, b.data});
    }
    if (!model.animations.empty()) {
        // Animations are packed in three ways. Minors 3 and 4 put a counted list into one section,
        // minors 1 and 2 keep only the first animation and no count, and the others give each
        // animation its own section.
        if (versionIn(minor, {3, 4})) {
            Bytes b;
            b.u32(static_cast<uint32_t>(model.animations.size()));
            for (const Animation& a : model.animations) writeAnimation(b, a, minor);
            sections.push_back({"animations", 3, b.data});
        } else if (versionIn(minor, {1, 2})) {
            Bytes b;
            writeAnimation(b, model.animations[0], minor);
            sections.push_back({"animations", 3, b.data});
        } else {
            for (const Animation& a : model.animations) {
                Bytes b;
                writeAnimation(b, a, minor);
                // The section id is built from the animation's name: "walk" becomes
                // "walkanimation".
                sections.push_back({a.name + "animation", 3, b.data});
            }
        }
    }
    return sections;
}

// Header, reference table, then the sections in order.
inline std::string e3bFile(const std::vector<Section>& sections, int major, int minor) {
    // The fixed part is 4 bytes of tag, 2 of version and 4 of section count. A table entry adds a
    // length, the id and 8 bytes for type and offset, so a file with one "mesh" section has a
    // header of 10 + 4 + 4 + 8 = 26 bytes.
    size_t headerSize = 10;
    for (const Section& s : sections) headerSize += 4 + s.id.size() + 8;
    Bytes b;
    // Four bytes from a three-letter literal: the terminating zero is part of the tag.
    b.raw("E3B", 4);
    b.u8(static_cast<uint8_t>(major));
    b.u8(static_cast<uint8_t>(minor));
    b.u32(static_cast<uint32_t>(sections.size()));
    // Offsets count from the start of the file, so the size of the whole table must be known
    // before its first entry is written.
    size_t offset = headerSize;
    for (const Section& s : sections) {
        b.str(s.id);
        b.u32(s.type);
        b.u32(static_cast<uint32_t>(offset));
        offset += s.bytes.size();
    }
    // Must keep the order of the table, because the offsets were added up in that order.
    for (const Section& s : sections) b.data += s.bytes;
    return b.data;
}

// Fixes the major version at 0. Call e3bFile directly for another major or for altered sections.
inline std::string e3b(const Model& model, int minor) { return e3bFile(e3bSections(model, minor), 0, minor); }

// JSON text helpers.
inline std::string num(float v) {
    char text[32];
    // Nine significant digits are enough to read any finite float back unchanged. Infinities and
    // NaN have no JSON form and must not be passed.
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Nothing is escaped, so the text must not contain quotes, backslashes or control characters.
inline std::string quote(const std::string& s) { return "\"" + s + "\""; }

template <typename T, typename F>
std::string list(const std::vector<T>& values, F each) {
    std::string out = "[";
    // The comma goes before every element but the first, and an empty vector gives "[]". The
    // callback has to return a std::string, since two plain character pointers cannot be added.
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + each(values[i]);
    return out + "]";
}

inline std::string floatList(const std::vector<float>& values) {
    return list(values, [](float v) { return num(v); });
}

inline std::string attributesJson(const Mesh& mesh) {
    return list(mesh.attributes, [](const Attribute& a) {
        return "{\"size\":" + std::to_string(a.count) + ",\"type\":" + quote(a.type) +
               ",\"attribute\":" + quote(a.name) + "}";
    });
}

// Recurses into the children with top set to false, which leaves the skeleton flag out below the
// first level. Empty parts, bones and children are omitted rather than written as empty lists.
inline std::string nodeJson(const Node& node, bool top) {
    std::string out = "{\"id\":" + quote(node.id);
    if (top) out += std::string(",\"skeleton\":") + (node.skeleton ? "true" : "false");
    out += ",\"transform\":" + floatList(node.transform.size() == 16 ? node.transform : identity());
    if (!node.parts.empty()) {
        out += ",\"parts\":" + list(node.parts, [](const ModelPart& p) {
                   std::string part =
                       "{\"meshpartid\":" + quote(p.meshPartId) + ",\"materialid\":" + quote(p.materialId);
                   if (!p.bones.empty())
                       part += ",\"bones\":" + list(p.bones, [](const Bone& b) {
                                   return "{\"node\":" + quote(b.name) + ",\"transform\":" + floatList(b.matrix) + "}";
                               });
                   return part + "}";
               });
    }
    if (!node.children.empty())
        out += ",\"children\":" + list(node.children, [](const Node& c) { return nodeJson(c, false); });
    return out + "}";
}

// Builds the nested bone tree by looking up, for each bone, the links that name it as parent.
// Links that cannot be reached from the starting bone are left out, though the binary form writes
// them all. The links must not form a loop, or the recursion would not end.
inline std::string boneTreeJson(const Skin& skin, const std::string& name, const std::vector<float>& transform) {
    std::string out = "{\"id\":" + quote(name) + ",\"tansform\":" + floatList(transform);
    std::vector<const Link*> children;
    for (const Link& link : skin.links)
        if (link.parent == name) children.push_back(&link);
    if (!children.empty()) {
        out += ",\"children\":[";
        for (size_t i = 0; i < children.size(); ++i)
            out += (i ? "," : "") + boneTreeJson(skin, children[i]->child, children[i]->transform);
        out += "]";
    }
    return out + "}";
}

// Channels a key does not have are simply absent, so no neutral values are filled in here.
inline std::string animationJson(const Animation& a) {
    return "{\"id\":" + quote(a.name) + ",\"length\":" + num(a.length) + ",\"bones\":" +
           list(a.tracks,
                [](const Track& t) {
                    return "{\"boneId\":" + quote(t.bone) + ",\"keyframes\":" +
                           list(t.keys,
                                [](const Key& k) {
                                    std::string out = "{\"keytime\":" + num(k.time);
                                    if (k.hasTranslation)
                                        out += ",\"translation\":" +
                                               floatList({k.translation[0], k.translation[1], k.translation[2]});
                                    if (k.hasRotation)
                                        out += ",\"rotation\":" +
                                               floatList({k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3]});
                                    if (k.hasScale)
                                        out += ",\"scale\":" + floatList({k.scale[0], k.scale[1], k.scale[2]});
                                    return out + "}";
                                }) +
                           "}";
                }) +
           "}";
}

// version "1.2" or "0.2" writes the oldest layout; any other the later one.
inline std::string e3t(const Model& model, const std::string& version) {
    // Compared as exact strings. The two oldest versions differ from each other only in the way
    // materials are written.
    const bool oldest = version == "1.2" || version == "0.2";
    std::string out = "{\"version\":" + quote(version);
    if (oldest) {
        // at() throws if the model has no mesh or the mesh has no part. The binary writer is more
        // lenient and leaves the section out or writes no indices.
        const Mesh& mesh = model.meshes.at(0);
        const std::vector<uint16_t>& indices = mesh.parts.at(0).indices;
        // The vertex size is the number of floats, so the strip gives 64 with 6 indices.
        out += ",\"mesh\":[{\"attributes\":" + attributesJson(mesh) +
               ",\"body\":[{\"vertexsize\":" + std::to_string(mesh.vertices.size()) +
               ",\"vertices\":" + floatList(mesh.vertices) + ",\"indexnum\":" + std::to_string(indices.size()) +
               ",\"indices\":" + list(indices, [](uint16_t i) { return std::to_string(i); }) + "}]}]";
        // This version takes the first texture of the first material alone; the other branch lists
        // every material with its first texture.
        if (version == "1.2") {
            out += ",\"material\":[{\"base\":[{\"filename\":" +
                   quote(model.materials.empty() || model.materials[0].textures.empty()
                             ? std::string()
                             : model.materials[0].textures[0].path) +
                   "}]}]";
        } else {
            out += ",\"material\":" + list(model.materials, [](const Material& m) {
                       return "{\"textures\":" + quote(m.textures.empty() ? std::string() : m.textures[0].path) + "}";
                   });
        }
    } else {
        out += ",\"meshes\":" + list(model.meshes, [](const Mesh& mesh) {
                   return "{\"attributes\":" + attributesJson(mesh) + ",\"vertices\":" + floatList(mesh.vertices) +
                          ",\"aabb\":[],\"parts\":" +
                          list(mesh.parts,
                               [](const Part& p) {
                                   return "{\"id\":" + quote(p.id) + ",\"indices\":" +
                                          list(p.indices, [](uint16_t i) { return std::to_string(i); }) +
                                          ",\"aabb\":" + floatList(std::vector<float>(p.box, p.box + 6)) + "}";
                               }) +
                          "}";
               });
        out += ",\"materials\":" + list(model.materials, [](const Material& m) {
                   return "{\"id\":" + quote(m.id) + ",\"textures\":" +
                          list(m.textures,
                               [](const Texture& t) {
                                   return "{\"id\":" + quote(t.id) + ",\"filename\":" + quote(t.path) +
                                          ",\"type\":" + quote(t.usage) + ",\"wrapModeU\":" + quote(t.wrapS) +
                                          ",\"wrapModeV\":" + quote(t.wrapT) + "}";
                               }) +
                          "}";
               });
        out += ",\"nodes\":" + list(model.nodes, [](const Node& n) { return nodeJson(n, true); });
    }
    if (model.hasSkin) {
        // The skin array has two different elements: an object with the bones and their inverse
        // bind poses, then the bone tree starting at the root.
        out += ",\"skin\":[{\"bones\":" +
               list(model.skin.bones,
                    [](const Bone& b) {
                        return "{\"node\":" + quote(b.name) + ",\"bindshape\":" + floatList(b.matrix) + "}";
                    }) +
               "}," + boneTreeJson(model.skin, model.skin.root.name, model.skin.root.matrix) + "]";
    }
    // The key changes with the layout but the content does not. All animations are listed even in
    // the oldest text layout, while binary minors 1 and 2 keep just the first.
    if (!model.animations.empty())
        out +=
            std::string(",\"") + (oldest ? "animation" : "animations") + "\":" + list(model.animations, animationJson);
    return out + "}";
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode stops line-end translation on platforms that do it, which would break the
    // offsets in an e3b file. If the file cannot be opened, the stream is in a failed state, the
    // write does nothing and the result is false. Missing folders are not created.
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// A skinned two-bone strip: 4 vertices (position, normal, texture coordinate, blend weights and
// indices), one part of two triangles, one material, the bone tree root -> tip, and two
// animations ("walk" moves the tip, "idle" turns the root).
inline Model skinnedStrip() {
    Model model;
    Mesh mesh;
    // The counts add up to 3 + 3 + 2 + 4 + 4 = 16, which must match the size and order of the
    // vertex array below.
    mesh.attributes = {{3, "GL_FLOAT", "VERTEX_ATTRIB_POSITION", 0},
                       {3, "GL_FLOAT", "VERTEX_ATTRIB_NORMAL", 3},
                       {2, "GL_FLOAT", "VERTEX_ATTRIB_TEX_COORD", 2},
                       {4, "GL_FLOAT", "VERTEX_ATTRIB_BLEND_WEIGHT", 4},
                       {4, "GL_FLOAT", "VERTEX_ATTRIB_BLEND_INDEX", 5}};
    // Runs around the rectangle from the lower left corner, so the two upper vertices are numbers
    // 2 and 3.
    const float corners[4][3] = {{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-1, 2, 0}};
    for (int v = 0; v < 4; ++v) {
        const bool top = v >= 2;
        // Each vertex gives its full weight to one bone: the lower two to bone 0, the upper two to
        // bone 1. Vertex 2, for example, has position 1, 2, 0, normal 0, 0, 1, texture coordinate
        // 1, 1, weights 1, 0, 0, 0 and bone indices 1, 0, 0, 0.
        const float vertex[16] = {corners[v][0],
                                  corners[v][1],
                                  corners[v][2],
                                  0,
                                  0,
                                  1,
                                  v == 1 || v == 2 ? 1.0f : 0.0f,
                                  top ? 1.0f : 0.0f,
                                  1,
                                  0,
                                  0,
                                  0,
                                  top ? 1.0f : 0.0f,
                                  0,
                                  0,
                                  0};
        mesh.vertices.insert(mesh.vertices.end(), vertex, vertex + 16);
    }
    // The two triangles share the diagonal from vertex 0 to vertex 2. The id "strip" is how the
    // body node refers to this part, as it does to the material by "skin".
    mesh.parts.push_back({"strip", {0, 1, 2, 0, 2, 3}, {-1, 0, 0, 1, 2, 0}});
    model.meshes.push_back(mesh);
    model.materials.push_back({"skin", {{"diffuse", "strip.png", "DIFFUSE", "REPEAT", "CLAMP"}}});

    Node root{"root", true, identity(), {}, {}};
    root.children.push_back(Node{"tip", false, translation(0, 1, 0), {}, {}});
    Node body{"body", false, identity(), {}, {}};
    // The order root, tip gives the bones the indices 0 and 1 used in the vertices. The tip rests
    // one unit up, so its inverse bind pose moves one unit down.
    body.parts.push_back({"strip", "skin", {{"root", identity()}, {"tip", translation(0, -1, 0)}}});
    model.nodes = {root, body};

    model.hasSkin = true;
    // Repeats the bones of the body node, and the link below repeats the tip's transform from the
    // node tree. Change them together, or the layouts will describe different skeletons.
    model.skin.bones = {{"root", identity()}, {"tip", translation(0, -1, 0)}};
    model.skin.root = {"root", identity()};
    model.skin.links = {{"tip", "root", translation(0, 1, 0)}};

    // Both keys keep y at 1, the tip's resting height, and the second moves x from 0 to 1.
    Animation walk{"walk", 2.0f, {}};
    walk.tracks.push_back({"tip",
                           {{0, true, true, true, {0, 0, 0, 1}, {1, 1, 1}, {0, 1, 0}},
                            {1, true, true, true, {0, 0, 0, 1}, {1, 1, 1}, {1, 1, 0}}}});
    // The last rotation is a quarter turn about z: the sine and cosine of half the angle, 45
    // degrees, are both about 0.7071.
    Animation idle{"idle", 1.0f, {}};
    idle.tracks.push_back({"root",
                           {{0, true, true, true, {0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}},
                            {1, true, true, true, {0, 0, 0.70710678f, 0.70710678f}, {1, 1, 1}, {0, 0, 0}}}});
    // The order counts: binary minors 1 and 2 write only the first animation, which is "walk".
    model.animations = {walk, idle};
    return model;
}

} // namespace modelfixtures

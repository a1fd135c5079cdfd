/*
 * Declares the tree that script translators walk: atoms hold text, properties hold a name with
 * values, and objects hold values and nested children. Lists own their nodes through raw pointers,
 * while parent links only point back up.
 */
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember {

// Each concrete constructor stores its own tag, so code holding a base pointer can tell the kinds
// apart.
enum PSAbstractNodeType {
    ABSTRACT_ATOM = 1,
    ABSTRACT_OBJECT = 2,
    ABSTRACT_PROPERTY = 3,
};

class PSAbstractNode;
using PSAbstractNodeList = std::vector<PSAbstractNode*>;

// What the translators receive: objects, properties and atoms of a compiled script.
class PSAbstractNode {
public:
    std::string file;
    int line = 0;
    int type = ABSTRACT_ATOM;
    // Not owned: no destructor here touches it.
    PSAbstractNode* parent = nullptr;
    // The runtime object a translator built from this node, for its children's translators.
    void* context = nullptr;

    explicit PSAbstractNode(PSAbstractNode* parentNode) : parent(parentNode) {}
    // A memberwise copy would leave two nodes owning the same list entries and delete them twice;
    // clone() makes copies instead.
    PSAbstractNode(const PSAbstractNode&) = delete;
    PSAbstractNode& operator=(const PSAbstractNode&) = delete;
    virtual ~PSAbstractNode() = default;
    // The caller owns the result, which is null when the node itself cannot be allocated.
    virtual PSAbstractNode* clone() const = 0;
    // An atom answers with its text, an object with its class name and a property with its name.
    virtual std::string getValue() const = 0;
};

void psDeleteNodes(PSAbstractNodeList& nodes);

class PSAtomAbstractNode : public PSAbstractNode {
public:
    std::string value;

    explicit PSAtomAbstractNode(PSAbstractNode* parentNode);
    PSAbstractNode* clone() const override;
    std::string getValue() const override { return value; }
};

class PSObjectAbstractNode : public PSAbstractNode {
public:
    std::string name;
    std::string className;
    bool isAbstract = false;
    PSAbstractNodeList children;
    PSAbstractNodeList values;
    // Carried for scripts' object inheritance; compiling leaves them empty.
    std::unordered_map<std::string, std::string> env;
    std::vector<std::string> bases;
    unsigned int id = 0;
    PSAbstractNodeList overrides;

    explicit PSObjectAbstractNode(PSAbstractNode* parentNode);
    ~PSObjectAbstractNode() override;
    PSAbstractNode* clone() const override;
    std::string getValue() const override { return className; }
};

class PSPropertyAbstractNode : public PSAbstractNode {
public:
    std::string name;
    unsigned int id = 0;
    PSAbstractNodeList values;

    explicit PSPropertyAbstractNode(PSAbstractNode* parentNode);
    ~PSPropertyAbstractNode() override;
    PSAbstractNode* clone() const override;
    std::string getValue() const override { return name; }
};

} // namespace ember

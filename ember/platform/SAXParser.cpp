/*
 * Turns an XML document into a sequence of element and text callbacks. The library first builds
 * the whole tree in memory; XmlSaxHander then walks it in document order and calls the static
 * functions of SAXParser, which pass each event to the delegator. The parser travels along as the
 * untyped ctx pointer. A delegator has to be set before parsing, because events are forwarded
 * through it without a null test.
 */
#include "ember/platform/SAXParser.h"

#include "ember/platform/FileUtils.h"

#include <cstring>
#include <tinyxml2.h>
#include <vector>

namespace ember {

// Forwards each node of a built document to the parser's delegator.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _saxParser(parser) {}
    ~XmlSaxHander() override {}

    bool VisitEnter(const tinyxml2::XMLDocument&) override { return true; }
    bool VisitExit(const tinyxml2::XMLDocument&) override { return true; }
    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override;
    bool VisitExit(const tinyxml2::XMLElement& element) override;
    // Declarations, comments and unknown nodes produce no event; returning true keeps the walk
    // going.
    bool Visit(const tinyxml2::XMLDeclaration&) override { return true; }
    bool Visit(const tinyxml2::XMLText& text) override;
    bool Visit(const tinyxml2::XMLComment&) override { return true; }
    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    SAXParser* _saxParser;
};

bool XmlSaxHander::VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) {
    std::vector<const char*> attributes;
    for (const tinyxml2::XMLAttribute* a = firstAttribute; a; a = a->Next()) {
        attributes.push_back(a->Name());
        attributes.push_back(a->Value());
    }
    // The closing null is the only end marker the receiver gets, and it gives an element without
    // attributes a valid, empty list.
    attributes.push_back(nullptr);
    SAXParser::startElement(_saxParser, reinterpret_cast<const unsigned char*>(element.Value()),
                            reinterpret_cast<const unsigned char**>(attributes.data()));
    // False here would make the library skip the children of this element.
    return true;
}

bool XmlSaxHander::VisitExit(const tinyxml2::XMLElement& element) {
    SAXParser::endElement(_saxParser, reinterpret_cast<const unsigned char*>(element.Value()));
    return true;
}

bool XmlSaxHander::Visit(const tinyxml2::XMLText& text) {
    const char* value = text.Value();
    // The length counts bytes, not characters, and leaves out the terminator.
    SAXParser::textHandler(_saxParser, reinterpret_cast<const unsigned char*>(value), static_cast<int>(strlen(value)));
    return true;
}

SAXParser::SAXParser() : _delegator(nullptr) {}

SAXParser::~SAXParser() {}

bool SAXParser::init(const char* encoding) { return true; }

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    // Entities are decoded and white space inside text is kept, so a delegator receives text with
    // its line breaks and indentation.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The status is not examined: whatever the library kept is walked.
    document.Parse(xmlData, dataLength);
    XmlSaxHander handler(this);
    // The walk finishes before the local document is destroyed. Names, values and text point into
    // that document, so a delegator must copy what it wants to keep.
    return document.Accept(&handler);
}

bool SAXParser::parse(const std::string& filename) {
    Data data = FileUtils::getInstance()->getDataFromFile(filename);
    if (data.isNull()) return false;
    return parse(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

// The pointer is borrowed: the destructor does not delete it, so the delegator must live as long
// as parsing uses it.
void SAXParser::setDelegator(SAXDelegator* delegator) { _delegator = delegator; }

void SAXParser::startElement(void* ctx, const unsigned char* name, const unsigned char** atts) {
    SAXParser* parser = static_cast<SAXParser*>(ctx);
    parser->_delegator->startElement(ctx, reinterpret_cast<const char*>(name), reinterpret_cast<const char**>(atts));
}

void SAXParser::endElement(void* ctx, const unsigned char* name) {
    SAXParser* parser = static_cast<SAXParser*>(ctx);
    parser->_delegator->endElement(ctx, reinterpret_cast<const char*>(name));
}

void SAXParser::textHandler(void* ctx, const unsigned char* name, int len) {
    SAXParser* parser = static_cast<SAXParser*>(ctx);
    parser->_delegator->textHandler(ctx, reinterpret_cast<const char*>(name), len);
}

} // namespace ember

#pragma once

#include <string>

namespace ember {

// Receives the events of one parse; `ctx` is the reporting SAXParser.
class SAXDelegator {
public:
    virtual ~SAXDelegator() {}
    // `atts`: name, value, name, value, ..., null; valid only during the call.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

// Streams an XML document to a delegator as element and text events.
class SAXParser {
public:
    SAXParser();
    ~SAXParser();

    // The encoding is ignored.
    bool init(const char* encoding);
    // False only when the file is missing or empty; malformed XML yields the events of what was kept.
    bool parse(const std::string& filename);
    bool parse(const char* xmlData, size_t dataLength);

    void setDelegator(SAXDelegator* delegator);

    // Used by the document walker.
    static void startElement(void* ctx, const unsigned char* name, const unsigned char** atts);
    static void endElement(void* ctx, const unsigned char* name);
    static void textHandler(void* ctx, const unsigned char* name, int len);

private:
    SAXDelegator* _delegator;
};

} // namespace ember

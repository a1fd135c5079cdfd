#include "game/server/MultiplayMessage.h"

#include "ember/core/Log.h"

#include <cstdlib>

namespace {

std::string field(int32_t value) { return "_" + std::to_string(value); }

// Fields after the code-and-subject part that each code reads.
size_t fieldsNeeded(char code) {
    switch (code) {
        case 't':
            return 5;
        case '9':
        case '6':
        case '8':
        case 'v':
            return 4;
        case '4':
        case 'm':
        case 'h':
        case 'i':
            return 3;
        case 'j':
        case 'b':
        case 'd':
        case 'g':
        case 'k':
            return 2;
        case 'c':
        case 'e':
        case 'l':
        case '5':
            return 1;
        default:
            return 0;
    }
}

} // namespace

std::string MultiplayMessage::toBatchText() const {
    if (code.size() != 1) return "";
    switch (code[0]) {
        case 'a':
            return code + subject;
        case '3':
        case '2':
        case 'q':
        case 'o':
        case 'p':
            return code;
        case '9':
        case '6':
        case '8':
        case 'v':
            return code + subject + field(value1) + field(value2) + field(value3) + field(frameStamp);
        case '4':
        case 'm':
            return code + subject + field(value1) + field(value2) + field(frameStamp);
        case 'j':
        case 'b':
        case 'd':
            return code + subject + field(value0) + field(frameStamp);
        case 't':
            return code + subject + field(value1) + field(value2) + field(value3) + field(value4) + field(frameStamp);
        default:
            return "";
    }
}

std::string MultiplayMessage::writeBatch(const std::vector<MultiplayMessage>& messages) {
    std::string batch;
    for (const MultiplayMessage& message : messages) {
        std::string text = message.toBatchText();
        if (text.empty()) continue;
        batch += text;
        batch += '/';
    }
    if (!batch.empty()) batch.pop_back();
    return batch;
}

bool MultiplayMessage::parse(const std::string& part, MultiplayMessage& message) {
    message = MultiplayMessage();
    if (part.empty()) return false;
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t end = part.find('_', start);
        fields.push_back(part.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    char code = part[0];
    if (fields.size() < fieldsNeeded(code) + 1) {
        ember::log("multiplay: short message dropped: %s", part.c_str());
        return false;
    }
    message.code = std::string(1, code);
    // A part that starts with "_" has a code but no subject.
    message.subject = fields[0].empty() ? "" : fields[0].substr(1);
    auto number = [&](size_t i) { return static_cast<int32_t>(atoi(fields[i].c_str())); };
    switch (code) {
        case '9':
        case '6':
        case '8':
        case 'v':
            message.value1 = number(1), message.value2 = number(2), message.value3 = number(3);
            message.frameStamp = number(4);
            break;
        case '4':
        case 'm':
        case 'h':
        case 'i':
            message.value1 = number(1), message.value2 = number(2), message.frameStamp = number(3);
            break;
        case 'j':
        case 'b':
        case 'd':
            message.value0 = number(1), message.frameStamp = number(2);
            break;
        case 't':
            message.value1 = number(1), message.value2 = number(2), message.value3 = number(3);
            message.value4 = number(4), message.frameStamp = number(5);
            break;
        case 'g':
        case 'k':
            message.value1 = number(1), message.value2 = number(2);
            break;
        case 'c':
        case 'e':
            message.value1 = number(1);
            break;
        case 'l':
            message.value0 = number(1);
            break;
        case '5':
            message.value0 = static_cast<int32_t>(atoi(message.subject.c_str()));
            message.value1 = number(1);
            break;
        default:
            break;
    }
    return true;
}

/*
 * Turns PvP messages into the text of an outgoing batch and received parts back into messages.
 * fieldsOf gives the integers of each code and their order, and both toBatchText and parse read
 * it, so a field added there changes writing and reading together. writeBatch joins the texts of
 * many messages, while parse takes one part at a time. Some codes, such as 'g' and 'l', have
 * fields here but are only read: toBatchText gives no text for them.
 */
#include "game/server/MultiplayMessage.h"
#include "game/server/SplitText.h"

#include "ember/core/Log.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// A field as the sender writes it: an optional minus and decimal digits within 32 bits.
bool readField(const std::string& text, int32_t& value) {
    // Eleven characters hold the longest 32-bit value, "-2147483648".
    if (text.empty() || text.size() > 11) return false;
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    const bool signOrDigit = text[0] == '-' || std::isdigit(static_cast<unsigned char>(text[0]));
    // strtoll alone would skip leading spaces and accept a plus, hence the test of the first
    // character. A non-zero `*end` means text was left over, as in "12x" or a lone "-".
    if (!signOrDigit || *end || errno == ERANGE || read < INT32_MIN || read > INT32_MAX) return false;
    value = static_cast<int32_t>(read);
    return true;
}

using Slot = int32_t MultiplayMessage::*;

// The integer fields each code carries after its code-and-subject part, in text order.
std::vector<Slot> fieldsOf(char code) {
    using M = MultiplayMessage;
    // The order in each list is the order in the text, so both players' games must agree on it. A
    // code not listed has no integers, and parse then accepts it with any subject.
    switch (code) {
        case 't':
            return {&M::value1, &M::value2, &M::value3, &M::value4, &M::frameStamp};
        case '9':
        case '6':
        case '8':
        case 'v':
            return {&M::value1, &M::value2, &M::value3, &M::frameStamp};
        case '4':
        case 'm':
        case 'h':
        case 'i':
            return {&M::value1, &M::value2, &M::frameStamp};
        case 'j':
        case 'b':
        case 'd':
            return {&M::value0, &M::frameStamp};
        case 'g':
        case 'k':
            return {&M::value1, &M::value2};
        case 'c':
        case 'e':
        case '5':
            return {&M::value1};
        case 'l':
            return {&M::value0};
        default:
            return {};
    }
}

} // namespace

MultiplayMessage MultiplayMessage::unitCreated(int32_t unitId, int32_t unitType, int32_t x, int32_t y,
                                               int32_t frameStamp) {
    MultiplayMessage message;
    message.code = "9";
    message.subject = std::to_string(unitId);
    message.value1 = unitType;
    message.value2 = x;
    message.value3 = y;
    message.frameStamp = frameStamp;
    return message;
}

std::string MultiplayMessage::toBatchText() const {
    // The switch looks at one character only, so an empty or longer code is turned away first.
    if (code.size() != 1) return "";
    switch (code[0]) {
        case 'a':
        case '2': // "2" quits, "2lost" has lost
            return code + subject;
        case '3':
        case 'q':
        case 'o':
        case 'p':
            return code;
        case '5':
        case '9':
        case '6':
        case '8':
        case 'v':
        case '4':
        case 'm':
        case 'j':
        case 'b':
        case 'd':
        case 't': {
            std::string text = code + subject;
            // Unit 7 of type 2 at 100, 50 for frame 300 becomes "97_2_100_50_300": code "9" and
            // subject "7" run together, then value1, value2, value3 and the stamp.
            for (Slot slot : fieldsOf(code[0])) text += "_" + std::to_string(this->*slot);
            return text;
        }
        default:
            return "";
    }
}

std::string MultiplayMessage::writeBatch(const std::vector<MultiplayMessage>& messages) {
    std::string batch;
    for (const MultiplayMessage& message : messages) {
        std::string text = message.toBatchText();
        // A message without text must not leave an empty part between two slashes.
        if (text.empty()) continue;
        batch += text;
        batch += '/';
    }
    // Takes off the slash after the last text; an empty batch has none, and pop_back on an empty
    // string is undefined.
    if (!batch.empty()) batch.pop_back();
    return batch;
}

bool MultiplayMessage::parse(const std::string& part, MultiplayMessage& message) {
    // Clears what an earlier use of the same object left, so that after a false return it holds
    // only defaults.
    message = MultiplayMessage();
    if (part.empty()) return false;
    const std::vector<std::string> fields = splitText(part, "_");
    const char code = part[0];
    const std::vector<Slot> slots = fieldsOf(code);
    // The extra one is the code-and-subject part. Surplus fields are let through and ignored.
    if (fields.size() < slots.size() + 1) {
        ember::log("multiplay: short message dropped: %s", part.c_str());
        return false;
    }
    message.code = std::string(1, code);
    // A part that starts with "_" has a code but no subject.
    message.subject = fields[0].empty() ? "" : fields[0].substr(1);
    // A field that is no 32-bit number would be read as some other number: the message is dropped.
    for (size_t i = 0; i < slots.size(); ++i)
        if (!readField(fields[i + 1], message.*slots[i])) {
            ember::log("multiplay: message with a field that is no number dropped: %.40s", part.c_str());
            message = MultiplayMessage();
            return false;
        }
    // A frame report has its number in the subject, which the loop above does not check: "5120_0"
    // gives subject "120" and value0 120.
    if (code == '5' && !readField(message.subject, message.value0)) {
        ember::log("multiplay: frame report that is no number dropped: %.40s", part.c_str());
        message = MultiplayMessage();
        return false;
    }
    return true;
}

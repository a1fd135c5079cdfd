// Makes RapidJSON trip the undefined-behaviour checks that the fuzz targets meet inside it,
// so that fuzz/ubsan.supp can be checked against what the sanitizer really prints.
// The error texts first, as the model reader has them: the stack is then reached through
// rapidjson/error/../internal/, and that is the path the sanitizer prints.
#include <rapidjson/error/en.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <vector>

int main() {
    // Its stack adds an offset to its null buffer before the first push.
    rapidjson::Document document;
    document.Parse(R"({"a": [1, 2, {"b": 3}]})");
    std::vector<char> text = {'[', '1', ']', '\0'};
    rapidjson::Document inSitu;
    inSitu.ParseInsitu<rapidjson::kParseIterativeFlag>(text.data());
    std::printf("parsed %d %d\n", int(document.HasParseError()), int(inSitu.HasParseError()));
    return 0;
}

#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "widgets/WidgetFixture.h"
#include "support/BuildPaths.h"

namespace bundle_test {

// A running scene and a fresh folder per test, with the bundle tools run on small sources
// written into that folder; what a tool makes is then loaded through the engine.
class BundleToolFixture : public widget_test::WidgetSceneFixture {
protected:
    // Writes a source file (folders made on the way) and returns its path.
    std::string source(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Runs tools/bundle/<tool> with the arguments; true when it exits with 0. Its error
    // text is kept in `toolErrors`.
    bool runTool(const std::string& tool, std::initializer_list<std::string> args) {
        std::string command =
            quote(EMBER_BUNDLE_PYTHON) + " -B " + quote(std::string(EMBER_SOURCE_DIR) + "/tools/bundle/" + tool);
        for (const std::string& arg : args) command += " " + quote(arg);
        const std::string errors = dir + "/tool-errors.txt";
        command += " 2>" + quote(errors);
        const int status = std::system(command.c_str());
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        toolErrors = text.str();
        return status == 0;
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    std::string toolErrors;

private:
    static std::string quote(const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
};

} // namespace bundle_test

#pragma once

// The build's own paths, one generated source of each test program defines those its CMake rule
// names (ember_test_paths), and the macros of the same names in capitals read them. Declared here,
// at global scope, they keep their external linkage when a macro is used in an unnamed namespace.
extern const char* const ember_path_ember_source_dir;
extern const char* const ember_path_ember_test_tmp;
extern const char* const ember_path_ember_bundle_dir;
extern const char* const ember_path_ember_layout_compiler;
extern const char* const ember_path_skirmora_server_binary;
extern const char* const ember_path_skirmora_program;
extern const char* const ember_path_skirmora_session_output;

// This program's leak check skips thread-local storage. With the GL driver, the layout and
// armature libraries loaded together, the checker's record of dynamically allocated TLS
// blocks holds a garbage range on this glibc, and scanning it crashes the checker at exit.
// Skipping TLS can only add reports (of objects held by TLS alone), never hide a leak;
// the one it adds is the loader's own scope array.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0:suppressions=" EMBER_SOURCE_DIR "/tests/editor-support/armature/leak-check.supp";
}

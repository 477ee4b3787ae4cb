// Leak checking for the GTK tests. The toolkit keeps some allocations for the life of the process
// (fontconfig's caches, the accessibility bridge's D-Bus connection, JavaScriptCore's runtime); LeakSanitizer
// would report them at exit. They are suppressed by the toolkit's own libraries and functions only, never by
// a name of ours, and with full stack unwinding, so that a suppression cannot match a stack by accident of a
// truncated walk.

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:atk_bridge_adaptor_init\n";
}

// Sanitizer settings for every test binary, built in so that a test run by
// hand behaves as it does under CTest: stop at the first report, show stacks.

extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:halt_on_error=1:strict_string_checks=1"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }
}

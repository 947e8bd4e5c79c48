# Sourced by scripts/test and scripts/test-asan for the sanitized build: leaks, memory errors and
# undefined behaviour fail the run; tests/lsan.supp lists only allocations of libraries we do not
# build. ROOT is the source folder.
# intercept_tls_get_addr=0: the leak checker of Debian 12's GCC guesses where a dlopen'd library's
# thread-local block starts from the bytes before it; when the block happens to sit 16 bytes past a
# page boundary (now and then for the embedded database engine's plugin) it takes a garbage range and
# its tracer crashes at exit ("Tracer caught signal 11"). Without that guess only the thread-local
# data of dlopen'd libraries (the engine, Qt's plugins) goes unscanned; our code is never dlopen'd.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

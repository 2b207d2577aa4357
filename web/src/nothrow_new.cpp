// Allocation without exceptions that can fail. Emscripten's C++ library,
// built without exceptions, aborts the module when the plain operator new
// finds no memory, and its nothrow forms call the plain one: a
// `new (std::nothrow)` of a large song's buffer would end the module instead
// of returning null. These definitions replace the library's weak ones, so
// the callers that check for null (the song buffer, the depacker) get to
// report the failure. The library's operator delete frees with free(), as
// these allocate with malloc().
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }

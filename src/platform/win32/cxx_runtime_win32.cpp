// Hovlark.exe links the C++ runtime statically, and the program catches no exception: a
// std::length_error or std::bad_alloc would travel to std::terminate and end the program.
// These definitions end it there directly, and in doing so keep the linker from taking the
// runtime's own versions, which bring in about 160 KB that such a crash never needs: the
// verbose terminate handler with the name demangler and printf, and the message strings of
// the standard exceptions with two whole instantiations of std::string.
//
// Linked into Hovlark.exe only. Should new code need another std::__throw_* function, the
// runtime's object that defines it comes back and the link fails on a duplicate symbol:
// then add that function here.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() {
  std::abort();
}

}  // namespace __gnu_cxx

namespace std {

[[noreturn]] void __throw_bad_alloc() {
  std::abort();
}

[[noreturn]] void __throw_bad_array_new_length() {
  std::abort();
}

[[noreturn]] void __throw_length_error(const char*) {
  std::abort();
}

[[noreturn]] void __throw_logic_error(const char*) {
  std::abort();
}

[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  std::abort();
}

}  // namespace std

// SPDX-License-Identifier: MIT
// BitCast<To>(Value): the object representation of Value read as a To, as std::bit_cast does, for
// standard libraries that lack std::bit_cast (the WebAssembly toolchain's libc++ among them). The
// compilers' builtin does the same work and is usable in constant expressions.
#pragma once

#include <type_traits>
#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace ambrevil {

template <typename To, typename From> constexpr To BitCast(const From& Value) noexcept {
    static_assert(sizeof(To) == sizeof(From), "BitCast needs types of one size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>,
                  "BitCast needs trivially copyable types");
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(Value);
#else
    return __builtin_bit_cast(To, Value);
#endif
}

} // namespace ambrevil

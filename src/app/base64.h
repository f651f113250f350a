// Base64 (RFC 4648, with padding), for binary data inside the JSON state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambrevil::app {

std::string EncodeBase64(std::string_view Data);

// The bytes Text encodes, or nothing when it is not base64.
std::optional<std::string> DecodeBase64(std::string_view Text);

} // namespace ambrevil::app

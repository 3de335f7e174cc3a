// Filling the SQL templates of the masking expressions.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// Fills a template in one pass: "{}" takes the next argument, "{n}" argument n (from 0), and
// the markers $T (the trimmed value) and $P (a pattern) take `t` and `p`; a marker without a
// value stays as written. Inserted texts are never read again, so a column named {1}
// or $T stays a name. A brace group right after \d or ) belongs to a regular expression and
// stays as written, as does any brace group that holds anything but digits.
std::string rellenar(std::string_view plantilla, std::initializer_list<std::string_view> args,
                     std::optional<std::string_view> t = {}, std::optional<std::string_view> p = {});

// Every occurrence of `buscado` in a fixed template replaced by `nuevo`.
std::string reemplazar_todo(std::string_view texto, std::string_view buscado, std::string_view nuevo);

}  // namespace hk

// The three questions asked of a column name: does it contain a text of a list, is one of its
// words in a list, and does it speak of an age.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

// True when the fully lower-cased name contains one entry as a substring (no accent folding,
// no trimming).
bool nombre_contiene(std::string_view nombre, std::span<const std::string_view> lista);

// The name's words, each fully lower-cased: words end at every character that is not a letter
// or digit, and inside a run of them before a lower-to-upper step (birthDate), a step between
// letter and digit (phone2, 2nd) and the last capital of a capital run followed by a
// lower-case letter (SSNNumber).
std::vector<std::string> palabras_de_nombre(std::string_view nombre);

// True when one of the name's words equals one entry.
bool nombre_tiene_palabra(std::string_view nombre, std::span<const std::string_view> lista);

// True when the name has an age word, or still contains "age" or "edad" once the words that
// merely end in "age" (average, page, …) are taken out.
bool nombre_es_edad(std::string_view nombre);

}  // namespace hk

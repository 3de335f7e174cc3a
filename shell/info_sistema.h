// The system information the support dialog shows and attaches to a ticket.
#pragma once

#include <string>
#include <string_view>

#include "app.h"
#include "json_lector.h"

namespace hk {

// The leading "X.Y.Z" of a kernel release ("6.1.0" of "6.1.0-18-amd64"), or "Unknown".
std::string version_de_nucleo(std::string_view release);

// The extension of a file name, lower-cased: the text after its last "."; empty when the name
// has no ".", when its only "." is its first character, or when it is "..".
std::string tipo_de_archivo(std::string_view nombre);

// The program, the system, the open files (names only when `nombres`) and the main settings,
// as one object with its keys in sorted order at every level. It has no failure: a poisoned
// engine lock lists no open files, a poisoned preferences lock gives the factory settings.
json info_sistema(App& app, bool nombres);

}  // namespace hk

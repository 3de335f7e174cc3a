// The program's package information.
#pragma once

namespace hk {

inline constexpr const char* kNombreProducto = "Halvenkit Data";
inline constexpr const char* kVersion = "0.3.10";
inline constexpr const char* kIdentificador = "com.corvessa.quillmesh";

}  // namespace hk

// The program's package information.
#pragma once

#include "hk_version.h"

namespace hk {

inline constexpr const char* kNombreProducto = "Halvenkit Data";
// The version given to the project in CMakeLists.txt.
inline constexpr const char* kVersion = HK_VERSION;
inline constexpr const char* kIdentificador = "com.corvessa.quillmesh";

// The maker's support service: the ticket goes to the path "/soporte" of this address, and the
// failure texts of a ticket name the e-mail address.
inline constexpr const char* kBaseSoporte = "https://support.corvessa.com";
inline constexpr const char* kCorreoSoporte = "support@corvessa.com";

}  // namespace hk

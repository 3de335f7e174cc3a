/*
 * Gathers a description of the program, the kernel, the preferences and the open tables into one
 * JSON object. Two text helpers reduce a kernel release to three numbers and a file name to its
 * extension; info_sistema calls both and holds the session lock only while it copies from the open
 * tables.
 */
#include "info_sistema.h"

#include <sys/utsname.h>

#include <cctype>

#include "base/unicode.h"
#include "producto.h"

namespace hk {

namespace {

// The architecture the program is built for.
constexpr const char* kArquitectura =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "x86";
#elif defined(__arm__)
    "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#elif defined(__powerpc64__)
    "powerpc64";
#elif defined(__s390x__)
    "s390x";
#else
    "unknown";
#endif

std::string caracter_texto(char32_t c) {
  std::string s;
  utf8_agregar(s, c);
  return s;
}

}  // namespace

// Exactly three runs of digits joined by dots are needed, and whatever follows the third is
// dropped: "6.1.0-18" gives "6.1.0", while "6.1" stops at the missing second dot and gives
// "Unknown".
std::string version_de_nucleo(std::string_view release) {
  std::string r;
  size_t i = 0;
  for (int parte = 0; parte < 3; ++parte) {
    if (parte > 0) {
      if (i >= release.size() || release[i] != '.') return "Unknown";
      r += '.';
      ++i;
    }
    size_t inicio = i;
    while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i]))) ++i;
    if (i == inicio) return "Unknown";
    r.append(release.substr(inicio, i - inicio));
  }
  return r;
}

// For ".." the last dot is at index 1, so the text after it is empty.
std::string tipo_de_archivo(std::string_view nombre) {
  auto punto = nombre.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return "";
  // A Linux file name can hold bytes that are not UTF-8, so it is repaired before lower-casing.
  return minusculas(utf8_reparar(nombre.substr(punto + 1)));
}

json info_sistema(App& app, bool nombres) {
  // A plain (sorted) map at every level: the keys come out in order whatever the assembly.
  using mapa = nlohmann::json;

  std::string version_so = "Unknown";
  struct utsname u {};
  if (::uname(&u) == 0) version_so = version_de_nucleo(u.release);

  // Fetched before the session lock is taken, so it is not held during this call.
  Preferencias p = preferencias_actuales(app);

  mapa abiertos = mapa::array();
  {
    // The guard ends with this block, so the object below is assembled without the lock.
    auto g = bloquear_sesion(app);
    if (g) {
      for (const Tabla& t : (*g)->abiertas) {
        mapa e = {{"columns", t.columnas.size()}, {"rows", t.filas}, {"type", tipo_de_archivo(t.nombre)}};
        if (nombres) e["name"] = t.nombre;
        abiertos.push_back(std::move(e));
      }
    }
  }

  mapa info = {
      {"app", kNombreProducto},
      {"version", kVersion},
      {"os", "Linux"},
      {"os_version", version_so},
      {"arch", kArquitectura},
      {"open_files", std::move(abiertos)},
      {"settings",
       {{"auto_updates", p.actualizar_auto},
        {"csv_separator", caracter_texto(p.csv.separador)},
        {"join_type", p.tipo_union},
        {"preview_rows", p.filas_vista},
        {"theme", p.tema}}},
  };
  // The ordered type keeps the order it is given, here the sorted one.
  return json(info);
}

}  // namespace hk

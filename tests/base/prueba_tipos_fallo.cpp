/*
 * Checks the kind of failure that different origins attach to a result, from opening files to the
 * database and the operating system, and that the kind survives being handed up. The first test
 * runs a table of failing calls; the second passes a failure through HK_PROBAR.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "base/error_so.h"
#include "leer/abrir_archivo.h"
#include "leer/vista_previa.h"

namespace hk {
namespace {

using prueba::CarpetaTemporal;

// The kind a failure carries, by where it was made; the texts stay the user's.
TEST(TiposFallo, CadaOrigenDaSuTipo) {
  CarpetaTemporal dir;
  Sesion s = prueba::nueva_sesion();
  struct Caso {
    const char* que;
    Resultado<void> r;
    TipoFallo tipo;
    std::string texto;
  };
  // The calls return different value types; keeping just success or the failure, with its kind and
  // text, lets them share one field.
  auto sin_valor = [](auto r) -> Resultado<void> {
    if (r) return exito();
    return r.fallo();
  };
  // This path is never written, so opening it finds nothing; the .xyz file does exist, so its
  // failure comes from the extension.
  const std::string falta = dir.ruta("no.csv");
  const std::string raro = dir.escribir("a.xyz", "x");
  const Caso casos[] = {
      {"archivo que falta", sin_valor(abrir_archivo(s, falta, std::nullopt)), TipoFallo::no_encontrado,
       "Can't find the file " + falta + "."},
      {"extension", sin_valor(abrir_archivo(s, raro, std::nullopt)), TipoFallo::entrada,
       "Quillmesh can't open .xyz files yet."},
      {"tabla que no esta abierta", sin_valor(vista_previa(s, "t9", 1)), TipoFallo::no_encontrado,
       "No open file with id t9."},
      {"el motor", sin_valor(vista_previa(s, "resultado", 1)), TipoFallo::motor, ""},
      {"el sistema", Resultado<void>(fallo_so(ENOENT)), TipoFallo::sistema, "No such file or directory (os error 2)"},
  };
  for (const Caso& c : casos) {
    ASSERT_FALSE(c.r.ok()) << c.que;
    EXPECT_EQ(c.r.tipo(), c.tipo) << c.que << ": " << c.r.error();
    // An empty text marks the case whose wording is the database's own: its kind is checked and
    // its message left open.
    if (!c.texto.empty()) {
      EXPECT_EQ(c.r.error(), c.texto) << c.que;
    }
  }
}

TEST(TiposFallo, ElTipoPasaPorProbar) {
  // The failure starts in a result without a value and leaves in one of int, so kind and text must
  // cross value types.
  auto interior = []() -> Resultado<void> { return fallo("x", TipoFallo::limite); };
  auto exterior = [&]() -> Resultado<int> {
    HK_PROBAR(interior());
    return 1;
  };
  auto r = exterior();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.tipo(), TipoFallo::limite);
  EXPECT_EQ(r.error(), "x");
  EXPECT_EQ(fallo("y").tipo, TipoFallo::general);
}

}  // namespace
}  // namespace hk

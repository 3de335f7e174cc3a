// windows-1252 reads the same in a dBASE table as in a text file, byte for byte.
#include <gtest/gtest.h>

#include "leer/codificacion.h"
#include "leer/dbase/pagina_codigos.h"

namespace hk {
namespace {

TEST(Windows1252, LaTablaDbaseYElCargadorDeTextoDecodificanIgual) {
  auto dbf = dbf::Decodificador::para_controlador(0x03);
  ASSERT_TRUE(dbf.ok()) << dbf.error();
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string de_tabla, de_texto;
    dbf->decodificar(byte, de_tabla);
    Decodificador texto(Codificacion::windows1252);
    texto.decodificar(byte, de_texto);
    texto.terminar(de_texto);
    EXPECT_EQ(de_tabla, de_texto) << "byte " << b;
  }
}

}  // namespace
}  // namespace hk

/*
 * Checks the wording that explains a finding: how a count becomes a percentage, and how the counts
 * found inside text are joined into one sentence. The counts are set by hand, so no database is
 * needed.
 */
#include <gtest/gtest.h>

#include "phi/motivos_phi.h"

namespace hk {
namespace {

TEST(MotivosPhi, Porcentaje) {
  struct Caso {
    uint64_t cantidad, total;
    const char* texto;
  };
  // Halves round up: 1 of 8 is 12.5 and gives 13%. Anything above zero but under one percent reads
  // <1%, as 1 of 101 does. A total of 0 is treated as 1, so 5 of 0 gives 500% instead of a
  // division by zero.
  const Caso casos[] = {{0, 50, "0%"},  {1, 200, "<1%"}, {1, 2, "50%"},   {1, 8, "13%"},
                        {0, 0, "0%"},   {3, 100, "3%"},  {1, 100, "1%"},  {199, 200, "100%"},
                        {5, 0, "500%"}, {3, 8, "38%"},   {1, 101, "<1%"}, {2, 3, "67%"}};
  for (const auto& c : casos) EXPECT_EQ(porcentaje(c.cantidad, c.total), c.texto) << c.cantidad << "/" << c.total;
}

TEST(MotivosPhi, ResumenListaEnOrdenYConUmbral) {
  ConteosPhi c;
  c.total = 100;
  EXPECT_EQ(resumen_identificadores(c, "Text", false), std::nullopt);

  c.ssn_en_texto = 3;
  EXPECT_EQ(resumen_identificadores(c, "Free text", true), "Free text contains SSNs in 3% of rows");

  c.ssn_en_texto = 0;
  c.nombre_tras_pista = 4;
  EXPECT_EQ(resumen_identificadores(c, "Free text", true), "Free text contains people\u2019s names in 4% of rows");
  EXPECT_EQ(resumen_identificadores(c, "Text", false), std::nullopt);  // names left out

  // nombre_tras_pista is still 4 from above and must stay out of the sentence, because the last
  // argument is false.
  c.ssn_en_texto = 1;
  c.tel_en_texto = 2;
  c.email_en_texto = 1;
  EXPECT_EQ(resumen_identificadores(c, "Text", false),
            "Text contains SSNs in 1% of rows, phone numbers in 2% of rows, email addresses in 1% of rows");
}

TEST(MotivosPhi, ResumenUnSoloValorSoloParaSsn) {
  ConteosPhi c;
  c.total = 500;  // 1 % is 5 values
  c.ssn_en_texto = 1;
  c.tel_en_texto = 4;
  c.email_en_texto = 5;
  // The four phones fall short of five and are dropped, the five addresses just reach it, and a
  // single Social Security number is reported whatever its share.
  EXPECT_EQ(resumen_identificadores(c, "Text", false),
            "Text contains SSNs in <1% of rows, email addresses in 1% of rows");
  ConteosPhi pocos;
  pocos.total = 20;  // 1 % is below one value: one value is enough
  pocos.tel_en_texto = 1;
  EXPECT_EQ(resumen_identificadores(pocos, "Text", false), "Text contains phone numbers in 5% of rows");
}

}  // namespace
}  // namespace hk

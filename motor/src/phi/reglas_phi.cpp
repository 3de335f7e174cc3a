/*
 * Decides which kind of identifier, if any, a column holds, from its name, its profile and the
 * pattern counts of its sample. The inputs are gathered into one set of facts, which then passes
 * through a fixed chain of rules. The first rule that matches returns its finding, so moving a
 * rule changes the verdict for columns that satisfy several. Some rules accept the name alone,
 * while others need the values to agree.
 */
#include "phi/reglas_phi.h"

#include <algorithm>

#include "phi/listas_nombres.h"
#include "phi/motivos_phi.h"
#include "phi/nombres_columna.h"

namespace hk {

namespace {

constexpr std::string_view kTelefono = "Phone or fax number";
constexpr std::string_view kSsn = "Social Security number";
constexpr std::string_view kCorreo = "Email address";
constexpr std::string_view kNombre = "Person\u2019s name";

// What the rules read of one column, worked out once.
struct Hechos {
  // References to the arguments of juzgar_columna, so a Hechos must not outlive them.
  const PerfilColumna& p;
  const ConteosPhi& c;
  double N;  // sampled values
  double D;  // distinct sampled values
  // Keeps the shares defined for an empty sample: they all become 0, so value thresholds fail and
  // just the name or type can decide.
  double M;  // max(N, 1)

  double parte(uint64_t n) const { return static_cast<double>(n) / M; }
  bool contiene(std::span<const std::string_view> l) const { return nombre_contiene(p.nombre, l); }
  bool palabra(std::span<const std::string_view> l) const { return nombre_tiene_palabra(p.nombre, l); }
  bool textual() const { return p.tipo == "text" || p.tipo == "mixed"; }
  bool hay_muestra() const { return c.total > 0; }

  // Asks for variety as well as shape, so a column repeating a few words fails. Multi-word names
  // need half the values and, in a sample of 100, 10 distinct ones. When single words count too,
  // the share rises to 0.8, and 30 values need 15 distinct ones while 100 need 20.
  bool valores_de_nombres() const {
    bool varias = parte(c.nombre_varias) >= 0.5 && D >= 2 && (D >= 10 || D >= 0.3 * N);
    bool palabras = parte(c.nombre_palabra + c.nombre_varias) >= 0.8 && D >= 2 && (D > 19 || D >= 0.5 * N) && D >= 5;
    return varias || palabras;
  }
  bool de_persona() const { return contiene(PALABRAS_PERSONA) || palabra(PALABRAS_FAMILIA); }
  // Takes the larger figure instead of adding the general count, since one value can be a
  // candidate for both forms.
  uint64_t telefonos() const { return std::max(c.tel_10 + c.tel_en_texto, c.tel_general); }
};

std::optional<Hallazgo> regla(const Hechos& h) {
  const auto& c = h.c;
  const auto& p = h.p;
  const std::string& col = p.nombre;
  auto hallazgo = [&](std::string_view cat, std::string_view etq, Accion a, std::string_view conf,
                      std::string_view motivo) { return nuevo_hallazgo(col, cat, etq, a, conf, motivo); };

  // A matching name is enough here, even with an empty sample.
  if (h.parte(c.ssn) >= 0.7 || h.contiene(PALABRAS_SSN) || h.palabra(PALABRAS_SSN_EXACTAS))
    return hallazgo("ssn", kSsn, Accion::remove, "alta", "Looks like 123-45-6789");
  // Nine bare digits are ambiguous, so the name and half the values must agree. The dashed and
  // undashed shapes exclude each other, so the sum counts no value twice.
  if ((h.palabra(PALABRAS_IMPUESTO) || h.contiene(PALABRAS_CONTRIBUYENTE)) && h.hay_muestra() &&
      h.parte(c.ssn + c.nueve_digitos) >= 0.5)
    return hallazgo("ssn", kSsn, Accion::remove, "alta",
                    porcentaje(c.ssn + c.nueve_digitos, c.total) +
                        " of the values are 9-digit numbers and the column name says tax / Social Security ID");
  if (h.parte(c.email) >= 0.7 || h.contiene(PALABRAS_CORREO))
    return hallazgo("email", kCorreo, Accion::remove, "alta", "Contains email addresses");

  double parte_tel = h.parte(h.telefonos());
  // A veto word in the name blocks this rule unless at least 30% of the values look like phones;
  // with an empty sample the veto holds.
  if ((h.contiene(PALABRAS_TELEFONO) || h.palabra(PALABRAS_TELEFONO_EXACTAS)) &&
      (parte_tel >= 0.3 || !h.palabra(VETO_TELEFONO)))
    return hallazgo("phone", kTelefono, Accion::remove, "alta", "The column name says phone");
  if (parte_tel >= 0.5 && h.contiene(PALABRAS_MOVIL) && h.hay_muestra())
    return hallazgo("phone", kTelefono, Accion::remove, "alta",
                    "Column name and values look like phone numbers (" + porcentaje(h.telefonos(), c.total) + ")");
  if (h.parte(c.tel_us) >= 0.7) return hallazgo("phone", kTelefono, Accion::remove, "alta", "Contains phone numbers");
  // No name supports this rule, so it asks for near unanimity: with 20 values all must match, and
  // with 50 one may miss.
  if (h.N > 19 && h.parte(c.tel_10) >= 0.98)
    return hallazgo("phone", kTelefono, Accion::remove, "media", "10-digit numbers that look like US phone numbers");
  if (h.parte(c.url_ip) >= 0.8)
    return hallazgo("url", "Web address or IP", Accion::remove, "alta", "Contains URLs or IP addresses");
  if (h.de_persona() && h.hay_muestra() && h.parte(c.tel_en_texto) >= 0.3)
    return hallazgo("phone", kTelefono, Accion::remove, "media",
                    "The column names a person or contact and " + porcentaje(c.tel_en_texto, c.total) +
                        " of the values contain phone numbers");
  if (h.de_persona() && h.hay_muestra() && h.parte(c.email_en_texto) >= 0.3)
    return hallazgo("email", kCorreo, Accion::remove, "media",
                    "The column names a person or contact and " + porcentaje(c.email_en_texto, c.total) +
                        " of the values contain email addresses");
  // When no identifier is listed, the column is not settled here and goes on to the later rules.
  if (h.contiene(PALABRAS_TEXTO_LIBRE) || (c.largo_medio >= 25 && h.textual() && h.parte(c.tres_palabras) >= 0.5)) {
    if (auto r = resumen_identificadores(c, "Free text", true))
      return hallazgo("text", "Free text with identifiers", Accion::remove, "media", *r);
  }
  if (h.contiene(PALABRAS_NACIMIENTO) || h.palabra(PALABRAS_NACIDO))
    return hallazgo("birth", "Date of birth", Accion::birthyear, "alta", "The column name says birth date");
  // Without a ZIP word in the name, five-digit values alone are not enough: the type, 90% of the
  // values and a PALABRAS_CP entry must all agree.
  if (h.contiene(PALABRAS_ZIP) ||
      ((p.tipo == "code" || p.tipo == "integer") && h.parte(c.zip) >= 0.9 && h.contiene(PALABRAS_CP)))
    return hallazgo("zip", "ZIP code", Accion::zip3, "alta", "ZIP codes identify small areas");
  if (h.contiene(PALABRAS_DIRECCION))
    return hallazgo("address", "Street address", Accion::remove, "alta", "The column name says address");
  if (h.contiene(PALABRAS_CIUDAD))
    return hallazgo("city", "City or county", Accion::remove, "media",
                    "Places smaller than a state can identify a person");
  // The first veto list matches substrings and the second whole words; either one skips both name
  // rules but leaves the rules below in play.
  if (!h.contiene(VETO_NOMBRE)) {
    bool veto = h.palabra(VETO_NOMBRE_EXACTO);
    if (!veto && h.textual() && (h.contiene(PALABRAS_NOMBRE) || (h.palabra(PARTES_NOMBRE) && h.valores_de_nombres())))
      return hallazgo("name", kNombre, Accion::remove, "alta", "The column name says it holds names");
    if (!veto && h.textual() && h.de_persona() && h.valores_de_nombres())
      return hallazgo("name", kNombre, Accion::remove, "media",
                      "The column is named like a person (holder, contact, recipient\u2026) and the values look like "
                      "names");
  }
  if (h.contiene(PALABRAS_REGISTRO))
    return hallazgo("id", "Record or account number", Accion::code, "alta",
                    "The column name says it identifies someone");
  // A numeric type needs no support from the sample; other types need 85% of the values to look
  // like ages.
  if (nombre_es_edad(col) &&
      (p.tipo == "integer" || p.tipo == "decimal" || (h.hay_muestra() && h.parte(c.edad) >= 0.85)))
    return hallazgo("age", "Age", Accion::age90, "media", "Ages 90 and over must be grouped");
  {
    bool dw = h.contiene(PALABRAS_FECHA) || h.palabra(PALABRAS_FECHA_EXACTAS);
    double a = h.parte(c.fecha);
    // Serial numbers count only alongside other evidence. With 55 dates and 32 serials in 100
    // values, a is 0.55 and b is 0.87, which passes under any name. With 5 dates and 56 serials, b
    // is 0.61 and passes only if the name suggests a date. Serials with no date at all need both
    // such a name and a share of 0.85.
    double b = h.parte(c.fecha + c.serial_excel);
    if (p.tipo == "date" ||
        (h.hay_muestra() && (a >= 0.85 || (a >= 0.5 && b >= 0.85) || (dw && b >= 0.6 && (c.fecha > 0 || b >= 0.85)))))
      return hallazgo("date", "Date", Accion::year, "media", "Dates linked to a person (visits, admissions) are PHI");
  }
  // Names found after a cue are left out here, so they cannot flag an ordinary text column by
  // themselves.
  if (h.textual()) {
    if (auto r = resumen_identificadores(c, "Text", false))
      return hallazgo("text", "Text with identifiers", Accion::remove, "media", *r);
  }
  // Filled values according to the profile, not the sample; the comparison keeps the unsigned
  // subtraction from wrapping around.
  uint64_t m = p.total >= p.vacias ? p.total - p.vacias : 0;
  // Tiny columns are exempt, as their values can all differ by chance. At the minimum of 11 filled
  // values, 10 must be distinct, since 0.9 * 11 is 9.9.
  if ((p.tipo == "code" || h.contiene(PALABRAS_ID)) && m >= 11 &&
      static_cast<double>(p.distintos) >= 0.9 * static_cast<double>(std::max<uint64_t>(m, 1)))
    return hallazgo("id", "Unique identifier", Accion::code, "media",
                    "Almost every value is different, so it can identify a row");
  return std::nullopt;
}

}  // namespace

std::optional<Hallazgo> juzgar_columna(const PerfilColumna& perfil, const ConteosPhi& conteos) {
  double n = static_cast<double>(conteos.total);
  Hechos h{perfil, conteos, n, static_cast<double>(conteos.distintos), std::max(n, 1.0)};
  return regla(h);
}

}  // namespace hk

#include "leer/libro/xlsx_partes.h"

#include <charconv>
#include <cstring>
#include <map>
#include <unordered_map>

#include "base/unicode.h"
#include "leer/libro/inflar_adelantado.h"
#include "leer/libro/marcas_xml.h"
#include "leer/libro/nombre_parte.h"
#include "leer/libro/relaciones.h"

namespace hk {

namespace {

class LectorRelaciones : public ManejadorXml {
 public:
  std::unordered_map<std::string, Relacion> por_id;
  std::vector<Relacion> en_orden;
  void inicio(std::string_view nombre, const char** a) override {
    // Relationships written without a namespace are read too.
    if (nombre != "Relationship" || (espacio() != kEspacioRelaciones && !espacio().empty())) return;
    auto r = relacion_de(a);
    if (!r) return;
    if (!r->id.empty()) por_id.emplace(r->id, *r);
    en_orden.push_back(std::move(*r));
  }
  void fin(std::string_view) override {}
};

// The relationships of a part (none when it has no relationship part).
Resultado<LectorRelaciones> relaciones(const ArchivoZip& zip, const std::string& parte) {
  std::string rels = parte_de_relaciones(parte);
  LectorRelaciones l;
  if (auto e = zip.buscar(rels)) HK_PROBAR(zip.leer_xml(*e, l, kLimiteParteMenor));
  return l;
}

class LectorLibroXml : public ManejadorXml {
 public:
  struct Hoja {
    std::string nombre, id;
  };
  std::vector<Hoja> hojas;
  bool de_1904 = false;
  // The namespace of the root element.
  std::optional<std::string> espacio_raiz;
  void inicio(std::string_view nombre, const char** a) override {
    if (!espacio_raiz) espacio_raiz = std::string(espacio());
    if (!es_espacio_hoja(espacio())) return;
    if (nombre == "sheet") {
      const char* n = atributo_en(a, "", "name");
      const char* id = atributo_en(a, kEspacioRelacionesDoc, "id");
      if (!id) id = atributo_en(a, kEspacioRelacionesDocEstricto, "id");
      hojas.push_back({n ? n : "", id ? id : ""});
    } else if (nombre == "workbookPr") {
      const char* d = atributo_en(a, "", "date1904");
      de_1904 = d && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
    }
  }
  void fin(std::string_view) override {}
};

class LectorEstilos : public ManejadorXml {
 public:
  std::map<uint32_t, std::string> formatos;
  std::vector<uint32_t> id_por_estilo;
  void inicio(std::string_view nombre, const char** a) override {
    if (!es_espacio_hoja(espacio())) return;
    if (nombre == "cellXfs") {
      en_xfs_ = true;
    } else if (nombre == "xf" && en_xfs_) {
      id_por_estilo.push_back(numero(atributo_en(a, "", "numFmtId")));
    } else if (nombre == "numFmt") {
      const char* codigo = atributo_en(a, "", "formatCode");
      formatos[numero(atributo_en(a, "", "numFmtId"))] = codigo ? codigo : "";
    }
  }
  void fin(std::string_view nombre) override {
    if (nombre == "cellXfs" && es_espacio_hoja(espacio())) en_xfs_ = false;
  }

 private:
  static uint32_t numero(const char* t) {
    uint32_t v = 0;
    if (t) std::from_chars(t, t + std::strlen(t), v);
    return v;
  }
  bool en_xfs_ = false;
};

}  // namespace

class LectorCadenas : public ManejadorXml {
 public:
  // With `solo_ascii` an element or attribute name with a byte beyond ASCII stops the parse, for
  // the fast reader, whose rules for such names are looser than the general parser's.
  explicit LectorCadenas(bool solo_ascii = false) : solo_ascii_(solo_ascii) {}
  CadenasCompartidas c;
  void inicio(std::string_view nombre, const char** a) override {
    if (solo_ascii_ && !nombres_ascii(nombre, a)) {
      error = "holds a name beyond ASCII";
      return;
    }
    if (!en_espacio_hoja()) return;
    if (nombre == "si") {
      en_si_ = true;
      inicio_ = c.datos_.size();
    } else if (nombre == "rPh") {
      ++en_fonetica_;
    } else if (nombre == "t" && en_si_ && en_fonetica_ == 0) {
      en_t_ = true;
    } else if (nombre == "sst") {
      uint64_t n = 0;
      if (const char* u = atributo_en(a, "", "uniqueCount")) std::from_chars(u, u + std::strlen(u), n);
      c.inicios_.reserve(std::min<uint64_t>(n, 1u << 20) + 1);
    }
  }
  void fin(std::string_view nombre) override {
    if (!en_espacio_hoja()) return;
    if (nombre == "t") {
      en_t_ = false;
    } else if (nombre == "rPh") {
      if (en_fonetica_) --en_fonetica_;
    } else if (nombre == "si" && en_si_) {
      en_si_ = false;
      descifrar_escapes(c.datos_, inicio_);
      if (c.inicios_.empty()) c.inicios_.push_back(0);
      c.inicios_.push_back(c.datos_.size());
    }
  }
  void texto(std::string_view t) override {
    if (en_t_) c.datos_.append(t);
  }

 private:
  static bool ascii(std::string_view s) {
    for (char ch : s)
      if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
  }
  bool nombres_ascii(std::string_view nombre, const char** a) const {
    if (!ascii(nombre) || !ascii(prefijo_elemento())) return false;
    for (size_t i = 0; a[i]; i += 2)
      if (!ascii(a[i])) return false;
    return true;
  }

  bool solo_ascii_;
  bool en_si_ = false, en_t_ = false;
  int en_fonetica_ = 0;
  size_t inicio_ = 0;
};

void descifrar_escapes(std::string& s, size_t desde) {
  size_t i = s.find("_x", desde);
  if (i == std::string::npos) return;
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  // The value of the escape "_xHHHH_" that begins at j, or -1 when none begins there.
  auto escape = [&s, &hex](size_t j) -> int {
    if (j + 7 > s.size() || s[j] != '_' || s[j + 1] != 'x' || s[j + 6] != '_') return -1;
    int v = 0;
    for (size_t k = j + 2; k < j + 6; ++k) {
      int h = hex(s[k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  };
  // A character written never takes more bytes than its escape, so the text is rewritten in
  // place from the first escape on, and only the text after `desde` is touched.
  size_t o = i;
  auto poner = [&s, &o](char32_t cp) {
    std::string u;
    utf8_agregar(u, cp);
    for (char ch : u) s[o++] = ch;
  };
  while (i < s.size()) {
    if (int v = escape(i); v >= 0) {
      char32_t cp = static_cast<char32_t>(v);
      // A surrogate pair comes as two escapes.
      if (cp >= 0xD800 && cp < 0xDC00) {
        int w = escape(i + 7);
        if (w >= 0xDC00 && w < 0xE000) {
          poner(0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(w) - 0xDC00));
          i += 14;
          continue;
        }
      }
      poner((cp >= 0xD800 && cp < 0xE000) ? U'\uFFFD' : cp);
      i += 7;
      continue;
    }
    s[o++] = s[i++];
  }
  s.resize(o);
}

namespace {

// Whether the part begins, after any byte order mark, without an XML declaration or with one the
// fast reader reads exactly as the general parser does: version 1.0, UTF-8 if an encoding is
// named, standalone yes or no. `inicio` is the first bytes of the part.
bool declaracion_sencilla(std::string_view inicio) {
  if (inicio.substr(0, 3) == "\xEF\xBB\xBF") inicio.remove_prefix(3);
  if (inicio.size() < 6) return false;
  if (inicio.substr(0, 5) != "<?xml") return inicio[0] == '<' && inicio[1] != '?';
  std::string_view r = inicio.substr(5);
  auto blanco = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  auto blancos = [&] {
    size_t n = 0;
    while (n < r.size() && blanco(r[n])) ++n;
    r.remove_prefix(n);
    return n;
  };
  // name = "value" or 'value'; the value among `valores`, compared ignoring case when asked.
  auto par = [&](std::string_view nombre, std::initializer_list<std::string_view> valores, bool sin_caja) {
    if (r.substr(0, nombre.size()) != nombre) return false;
    r.remove_prefix(nombre.size());
    blancos();
    if (r.empty() || r[0] != '=') return false;
    r.remove_prefix(1);
    blancos();
    if (r.empty() || (r[0] != '"' && r[0] != '\'')) return false;
    const char comilla = r[0];
    r.remove_prefix(1);
    const size_t fin = r.find(comilla);
    if (fin == std::string_view::npos) return false;
    std::string_view v = r.substr(0, fin);
    r.remove_prefix(fin + 1);
    for (std::string_view bueno : valores) {
      if (v.size() != bueno.size()) continue;
      bool igual = true;
      for (size_t k = 0; k < v.size(); ++k) {
        char x = v[k], y = bueno[k];
        if (sin_caja && x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        igual = igual && x == y;
      }
      if (igual) return true;
    }
    return false;
  };
  if (blancos() == 0 || !par("version", {"1.0"}, false)) return false;
  size_t b = blancos();
  if (b > 0 && r.substr(0, 8) == "encoding") {
    if (!par("encoding", {"UTF-8"}, true)) return false;
    b = blancos();
  }
  if (b > 0 && r.substr(0, 10) == "standalone") {
    if (!par("standalone", {"yes", "no"}, false)) return false;
    blancos();
  }
  return r.substr(0, 2) == "?>";
}

// The shared strings read by the fast XML reader, or nothing on any failure or any doubt.
std::optional<CadenasCompartidas> leer_cadenas_rapido(const ArchivoZip& zip, uint64_t entrada) {
  auto flujo = zip.abrir_entrada(entrada, kLimiteCadenas);
  if (!flujo) return std::nullopt;
  InflarAdelantado adelanto(*flujo);
  LectorCadenas l(true);
  bool primero = true;
  auto r = analizar_marcas(
      [&](char* destino, size_t n) -> Resultado<size_t> {
        auto k = adelanto.leer(destino, n);
        if (k && primero) {
          primero = false;
          if (!declaracion_sencilla(std::string_view(destino, *k))) return fallo("not a plain declaration");
        }
        return k;
      },
      l, flujo->nombre());
  if (!r) return std::nullopt;
  return std::move(l.c);
}

}  // namespace

Resultado<EstructuraXlsx> leer_estructura_xlsx(const ArchivoZip& zip) {
  std::string parte_libro = "xl/workbook.xml";
  {
    LectorRelaciones raiz;
    if (auto e = zip.buscar(parte_de_relaciones(""))) HK_PROBAR(zip.leer_xml(*e, raiz, kLimiteParteMenor));
    for (const auto& r : raiz.en_orden)
      if (tipo_corto(r) == "officeDocument") {
        parte_libro = resolver_parte("", r.destino);
        break;
      }
  }
  auto entrada = zip.buscar(parte_libro);
  if (!entrada) return fallo("The file is not a valid xlsx workbook (it has no workbook part).");
  LectorLibroXml libro;
  HK_PROBAR(zip.leer_xml(*entrada, libro, kLimiteParteMenor));
  if (!libro.espacio_raiz || !es_espacio_hoja(*libro.espacio_raiz))
    return fallo(
        "The workbook is written in an early or unknown variant of the xlsx format, which cannot be read. Open it in "
        "a spreadsheet program and save it again as an Excel workbook (.xlsx).");
  auto rels = relaciones(zip, parte_libro);
  if (!rels) return rels.fallo();

  EstructuraXlsx e;
  e.de_1904 = libro.de_1904;
  const std::string base = carpeta_de_parte(parte_libro);
  for (auto& h : libro.hojas) {
    auto it = rels->por_id.find(h.id);
    e.hojas.push_back(
        {std::move(h.nombre), it == rels->por_id.end() ? std::string() : resolver_parte(base, it->second.destino)});
  }
  for (const auto& r : rels->en_orden) {
    if (tipo_corto(r) == "styles" && e.parte_estilos.empty()) e.parte_estilos = resolver_parte(base, r.destino);
    if (tipo_corto(r) == "sharedStrings" && e.parte_cadenas.empty()) e.parte_cadenas = resolver_parte(base, r.destino);
  }
  return e;
}

Resultado<std::vector<ClaseFormato>> leer_estilos_xlsx(const ArchivoZip& zip, const std::string& parte) {
  std::vector<ClaseFormato> clases;
  auto entrada = parte.empty() ? std::nullopt : zip.buscar(parte);
  if (!entrada) return clases;
  LectorEstilos l;
  HK_PROBAR(zip.leer_xml(*entrada, l, kLimiteParteMenor));
  clases.reserve(l.id_por_estilo.size());
  for (uint32_t id : l.id_por_estilo) {
    auto it = l.formatos.find(id);
    clases.push_back(it != l.formatos.end() ? clasificar_formato(it->second) : clasificar_formato_id(id));
  }
  return clases;
}

Resultado<CadenasCompartidas> leer_cadenas_xlsx(const ArchivoZip& zip, const std::string& parte, bool solo_general) {
  auto entrada = parte.empty() ? std::nullopt : zip.buscar(parte);
  if (!entrada) return CadenasCompartidas{};
  if (!solo_general) {
    if (auto c = leer_cadenas_rapido(zip, *entrada)) return std::move(*c);
  }
  LectorCadenas l;
  HK_PROBAR(zip.leer_xml(*entrada, l, kLimiteCadenas));
  return std::move(l.c);
}

}  // namespace hk

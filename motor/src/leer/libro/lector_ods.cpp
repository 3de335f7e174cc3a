/*
 * Reads OpenDocument spreadsheets by streaming content.xml through one handler, ContenidoSax,
 * which measures the rectangle of valued cells in the tables or hands one table's rows to a visit.
 * A normal opening measures every table, and each later walk parses the content again with the
 * measured rectangle. A third way joins both: `prever_hoja_ods` guesses the rectangle from the
 * first rows, and `abrir_ods_leyendo` measures everything while reading one table under that
 * guess. Rows already handed over cannot be taken back, so its caller must check `leida` before
 * keeping them.
 */
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "leer/libro.h"
#include "leer/libro/entrega_filas.h"
#include "leer/libro/error_celda.h"
#include "leer/libro/filas_blancas.h"
#include "leer/libro/marcas_xml.h"
#include "leer/libro/zip_xml.h"

namespace hk {

namespace {

// The largest sheet of the OpenDocument programs: nothing lies beyond, so repeats that reach
// past these are cut here.
constexpr uint64_t kFilasMaximas = 16'777'216;
constexpr uint64_t kColumnasMaximas = 16'384;
constexpr uint64_t kLimiteContenido = 8ull << 30;
constexpr uint64_t kLimiteMenor = 64ull << 20;
// Cells that repeats may add to a sheet beyond those written out: a few bytes of the file
// must not become billions of cells.
constexpr uint64_t kCeldasRepetidasMaximas = 1ull << 27;

// Both helpers saturate at 2^62, so huge repeat counts stay huge instead of wrapping to something
// small. `b` in `sumar` must not exceed 2^62, or the subtraction itself would wrap.
uint64_t sumar(uint64_t a, uint64_t b) { return a > (1ull << 62) - b ? (1ull << 62) : a + b; }
uint64_t multiplicar(uint64_t a, uint64_t b) { return (b != 0 && a > (1ull << 62) / b) ? (1ull << 62) : a * b; }

// A missing, zero or unreadable count gives 1. from_chars leaves `n` untouched when the number
// does not fit, so a count too long for 64 bits is also 1.
uint64_t repeticion(const char* t) {
  uint64_t n = 1;
  if (t) std::from_chars(t, t + std::strlen(t), n);
  return n == 0 ? 1 : n;
}

using Extension = ExtensionHoja;

// One pass over content.xml. Measuring collects every table's name and rectangle of cells
// with values; reading hands the rows of one table on, runs of blank rows as counts.
class ContenidoSax : public ManejadorXml {
 public:
  struct Tabla {
    std::string nombre;
    Extension ext;
    uint64_t repetidas = 0;  // cells added by repeats
  };
  // In the measuring modes a table's place here is its index in the document; plain reading leaves
  // this empty.
  std::vector<Tabla> tablas;
  std::optional<std::string> error_visita;

  void preparar_lectura(size_t tabla, const Extension& ext, const VisitaFila* visita, const VisitaBlancas* blancas) {
    leyendo_ = true;
    objetivo_ = tabla;
    entrega_.preparar(ext, visita, blancas);
  }

  // Measuring mode that stops after this many rows of the table at index `tabla`, or else the
  // first table named `nombre` when one is given, for a guess from its first rows alone.
  void medir_primeras(size_t tabla, const std::optional<std::string>& nombre, uint64_t filas) {
    objetivo_ = tabla;
    nombre_objetivo_ = nombre;
    filas_a_medir_ = filas;
  }
  // The table whose first rows were measured (nothing when it was not found).
  std::optional<size_t> medida_primeras() const { return hallada_; }

  // Measuring mode (every table, as when opening) that also reads the rows of the table at
  // index `tabla` under a guessed rectangle (its last row the last of a sheet). The reading
  // stops, while the measuring goes on, at the first row or cell that strays from the guess or
  // that the reading road would refuse; leida() tells whether it held to the end.
  void preparar_prevista(size_t tabla, const Extension& ext, const VisitaFila* visita, const VisitaBlancas* blancas) {
    entrega_.preparar(ext, visita, blancas);
    objetivo_ = tabla;
    previsto_ = true;
    leyendo_previsto_ = true;
  }
  // This stays true when the target table never appears, so the caller must also check the index
  // against `tablas`.
  bool leida() const { return previsto_ && leyendo_previsto_ && !desvio_; }

  // The order of the checks matters: skipped content comes first, then anything inside a cell, and
  // the table structure last. A table nested in a cell therefore never reaches the table branch
  // and cannot shift the sheet indices.
  void inicio(std::string_view nombre, const char** a) override {
    ++prof_;
    if (ignorar_ > 0) {
      // Counts the open elements within the skipped one, so that `fin` knows when it closes: an
      // annotation with a paragraph inside goes 1, 2, 1, 0.
      ++ignorar_;
      return;
    }
    if (en_celda_) return inicio_en_celda(nombre, a);
    if (espacio() != kEspacioOdsTabla) return;
    if (nombre == "table") {
      // Only outermost tables are sheets. Rows of an inner table are passed over by the level test
      // below.
      if (nivel_tabla_++ > 0) return;
      ++indice_tabla_;
      const char* n = atributo_en(a, kEspacioOdsTabla, "name");
      if (!leyendo_) tablas.push_back({n ? n : "", Extension{}});
      fila_num_ = 1;
      // Measuring follows every table, while reading follows just the target.
      activa_ = !leyendo_ || indice_tabla_ == objetivo_;
      leyendo_tabla_ = previsto_ && leyendo_previsto_ && indice_tabla_ == objetivo_;
      if (filas_a_medir_ > 0 && !hallada_ &&
          (nombre_objetivo_ ? std::string_view(n ? n : "") == *nombre_objetivo_ : indice_tabla_ == objetivo_))
        hallada_ = indice_tabla_;
    } else if (!activa_ || nivel_tabla_ != 1) {
      return;
    } else if (nombre == "table-row") {
      en_fila_ = true;
      rep_fila_ = repeticion(atributo_en(a, kEspacioOdsTabla, "number-rows-repeated"));
      col_ = 1;
      fila_con_valor_ = false;
      bytes_fila_ = 0;
      fila_col0_ = fila_col1_ = celdas_fila_ = celdas_repetidas_ = 0;
    } else if (en_fila_ && (nombre == "table-cell" || nombre == "covered-table-cell")) {
      empezar_celda(nombre == "covered-table-cell", a);
    }
  }

  void fin(std::string_view nombre) override {
    // Lowered first, so at an end tag `prof_` equals the depth noted when that element began. That
    // is how the ends of the cell and of the paragraph are recognised.
    --prof_;
    if (ignorar_ > 0) {
      --ignorar_;
      return;
    }
    if (en_celda_) {
      if (prof_ == prof_celda_) return terminar_celda();
      if (en_parrafo_ && prof_ == prof_parrafo_) en_parrafo_ = false;
      return;
    }
    if (espacio() != kEspacioOdsTabla) return;
    if (nombre == "table") {
      if (--nivel_tabla_ > 0) return;
      if (leyendo_ && activa_) terminado = true;
      if (hallada_ && *hallada_ == indice_tabla_ && filas_a_medir_ > 0) terminado = true;
      activa_ = false;
      leyendo_tabla_ = false;
    } else if (nombre == "table-row" && en_fila_ && activa_ && nivel_tabla_ == 1) {
      terminar_fila();
    }
  }

  void texto(std::string_view t) override {
    if (en_parrafo_ && ignorar_ == 0) agregar(t);
  }

 private:
  void falla(std::string t) {
    // The first failure is kept; later ones would hide its cause.
    if (!error) error = std::move(t);
  }

  void agregar(std::string_view t) {
    if (texto_.size() + t.size() > kBytesFilaMaximos) return falla("holds a cell with too much text");
    texto_.append(t);
  }

  void empezar_celda(bool cubierta, const char** a) {
    en_celda_ = true;
    prof_celda_ = prof_ - 1;
    cubierta_ = cubierta;
    rep_col_ = 1;
    tipo_.clear();
    valores_.clear();
    error_ = false;
    con_parrafo_ = false;
    texto_.clear();
    // One pass over the attributes, each matched by its namespace and local name.
    for (size_t i = 0; a[i]; i += 2) {
      std::string_view n(a[i]);
      auto dos_puntos = n.find(':');
      if (dos_puntos == std::string_view::npos) continue;
      std::string_view clave = n.substr(dos_puntos + 1);
      // The prefix is resolved to its namespace because a document may bind any prefix to it.
      std::string_view uri = espacio_de(n.substr(0, dos_puntos));
      if (uri == kEspacioOdsOficina) {
        if (clave == "value-type")
          tipo_ = a[i + 1];
        else if (clave == "value" || clave == "date-value" || clave == "time-value" || clave == "boolean-value" ||
                 clave == "string-value")
          valores_.push_back({std::string(clave), a[i + 1]});
      } else if (uri == kEspacioOdsTabla) {
        if (clave == "number-columns-repeated") rep_col_ = repeticion(a[i + 1]);
      } else if (uri == kEspacioOdsCalc) {
        if (clave == "value-type") error_ = std::strcmp(a[i + 1], "error") == 0;
      }
    }
  }

  void inicio_en_celda(std::string_view nombre, const char** a) {
    // Comments and drawings carry paragraphs of their own, which must not mix with the cell's
    // text.
    if (nombre == "annotation" || nombre == "note" || nombre == "frame" || nombre == "custom-shape") {
      ignorar_ = 1;
      return;
    }
    if (!en_parrafo_) {
      // `prof_celda_` is the depth outside the cell. If that is 5, the cell's own start makes 6
      // and a direct child 7, so the +2 accepts only paragraphs directly under the cell.
      if ((nombre == "p" || nombre == "h") && prof_ == prof_celda_ + 2 && espacio() == kEspacioOdsTexto) {
        // Paragraphs after the first start on a new line: "a" and "b" become "a\nb". The flag also
        // tells an empty paragraph from none at all.
        if (con_parrafo_) agregar("\n");
        con_parrafo_ = true;
        en_parrafo_ = true;
        prof_parrafo_ = prof_ - 1;
      }
      return;
    }
    if (espacio() != kEspacioOdsTexto) return;
    if (nombre == "s") {
      uint64_t c = repeticion(atributo_en(a, kEspacioOdsTexto, "c"));
      // Checked before the string is built, so a huge count fails without allocating its spaces.
      if (c > kBytesFilaMaximos) return falla("holds a cell with too much text");
      agregar(std::string(static_cast<size_t>(c), ' '));
    } else if (nombre == "tab") {
      agregar("\t");
    } else if (nombre == "line-break") {
      agregar("\n");
    }
  }

  const char* valor(std::string_view clave) const {
    for (const auto& [k, v] : valores_)
      if (k == clave) return v.c_str();
    return nullptr;
  }

  // The cell's value into `c`; false when it holds none.
  bool leer_valor(Celda& c) {
    c.duracion = c.de_1904 = false;
    // A covered cell, hidden under a merged one, gives no value whatever it contains, but it still
    // takes up its columns.
    if (cubierta_) return false;
    if (error_) {
      // The kind of error comes from the shown text. A text that is not among the known ones falls
      // through and is read by the cell's value type.
      if (auto e = error_de_texto(texto_)) {
        c.tipo = Celda::Tipo::error;
        c.error = *e;
        return true;
      }
    }
    auto como_texto = [&](std::string_view t) {
      c.tipo = Celda::Tipo::texto;
      c.texto.assign(t);
      return true;
    };
    if (tipo_ == "float" || tipo_ == "percentage" || tipo_ == "currency") {
      const char* v = valor("value");
      double d = 0;
      if (v) {
        auto r = std::from_chars(v, v + std::strlen(v), d);
        // The whole attribute must be a number: "12.5" is taken, while "12.5x" stops at the "x"
        // and the cell falls back to its shown text.
        if (r.ec == std::errc() && *r.ptr == '\0') {
          c.tipo = Celda::Tipo::numero;
          c.numero = d;
          return true;
        }
      }
      return como_texto(texto_);
    }
    if (tipo_ == "date" || tipo_ == "time") {
      const char* v = valor(tipo_ == "date" ? "date-value" : "time-value");
      // Without the attribute, the date or time is kept as the text the cell shows.
      if (!v) return como_texto(texto_);
      c.tipo = tipo_ == "date" ? Celda::Tipo::texto_fecha_iso : Celda::Tipo::texto_duracion_iso;
      c.texto.assign(v);
      return true;
    }
    if (tipo_ == "boolean") {
      const char* v = valor("boolean-value");
      c.tipo = Celda::Tipo::booleano;
      c.booleano = v && (std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0);
      return true;
    }
    if (tipo_ == "string") {
      const char* v = valor("string-value");
      return como_texto(v ? std::string_view(v) : std::string_view(texto_));
    }
    // An untyped cell with a paragraph is text, even when that paragraph is empty. Without one it
    // is blank and does not widen the rectangle.
    if (con_parrafo_) return como_texto(texto_);
    return false;
  }

  void terminar_celda() {
    en_celda_ = en_parrafo_ = false;
    const uint64_t desde = col_;
    // The column moves on before the value is looked at, so blank and covered cells still push
    // later ones to the right. A cell in column 3 repeated 5 times covers 3 to 7 and leaves `col_`
    // at 8.
    col_ = desde + std::min(rep_col_, kColumnasMaximas + 1);
    Celda& c = celda_;
    const bool con_valor = leer_valor(c);
    valores_.clear();
    if (!con_valor || desde > kColumnasMaximas) return;
    const uint64_t hasta = std::min(col_ - 1, kColumnasMaximas);
    fila_con_valor_ = true;
    if (!leyendo_) {
      if (fila_col0_ == 0 || desde < fila_col0_) fila_col0_ = desde;
      if (hasta > fila_col1_) fila_col1_ = hasta;
      celdas_fila_ += hasta - desde + 1;
      // The written cell itself is not a repeat: columns 3 to 7 add 5 to the row's cells and 4 to
      // its repeats.
      celdas_repetidas_ += hasta - desde;
      if (!leyendo_tabla_) return;
      // A value outside the guessed columns, or more text than a row may hold: the guess fails.
      const ExtensionHoja& ext = entrega_.extension();
      if (desde < ext.col0 || hasta > ext.col1) return desviar();
      for (uint64_t k = desde; k <= hasta; ++k) {
        bytes_fila_ += c.texto.size();
        if (bytes_fila_ > kBytesFilaMaximos) return desviar();
        entrega_.fila()[k - ext.col0] = c;
      }
      return;
    }
    const ExtensionHoja& ext = entrega_.extension();
    for (uint64_t k = std::max(desde, ext.col0); k <= std::min(hasta, ext.col1); ++k) {
      // Each repeat stores its own copy of the text, so each is counted: 1,000 bytes repeated
      // 1,000 times weigh 1,000,000.
      bytes_fila_ += c.texto.size();
      if (bytes_fila_ > kBytesFilaMaximos) return falla("holds a row with too much text");
      entrega_.fila()[k - ext.col0] = c;
    }
  }

  void terminar_fila() {
    en_fila_ = false;
    const uint64_t desde = fila_num_;
    // Row 10 repeated 3 times covers 10 to 12 and leaves `fila_num_` at 13. A row without values
    // returns just below, and the gap shows in the starting number of the next valued row.
    fila_num_ = desde + std::min(rep_fila_, kFilasMaximas + 1);
    if (!fila_con_valor_ || desde > kFilasMaximas) return;
    const uint64_t hasta = std::min(fila_num_ - 1, kFilasMaximas);
    if (!leyendo_) {
      Extension& e = tablas.back().ext;
      // Rows come in document order, so the first valued row sets the top and each later one moves
      // the bottom.
      if (e.fila0 == 0) e.fila0 = desde;
      e.fila1 = hasta;
      if (e.col0 == 0 || fila_col0_ < e.col0) e.col0 = fila_col0_;
      if (fila_col1_ > e.col1) e.col1 = fila_col1_;
      Tabla& t = tablas.back();
      // A row of one plain cell and one repeated 4 times has 5 cells, 3 of them repeats. Repeated
      // 10 times, it adds 3 + 9 × 5 = 48, which is its 50 cells less the 2 written out.
      t.repetidas = sumar(t.repetidas, sumar(celdas_repetidas_, multiplicar(hasta - desde, celdas_fila_)));
      // Counts the span from the first valued row, blank rows included: with the first at row 5, a
      // limit of 4,096 is reached at row 4,100.
      if (filas_a_medir_ > 0 && hallada_ && *hallada_ == indice_tabla_ && hasta - e.fila0 + 1 >= filas_a_medir_)
        terminado = true;
      if (!leyendo_tabla_) return;
      // Rows of a sheet that repeats its cells past the limit are refused by the reading road.
      if (t.repetidas > kCeldasRepetidasMaximas) return desviar();
      auto r = entrega_.entregar(desde, hasta - desde + 1);
      // A visit that fails or asks to stop also ends the guessed reading. Its error text is
      // dropped here, and `leida` comes out false.
      if (!r || !*r) return desviar();
      return;
    }
    const uint64_t ultima = std::min(hasta, entrega_.extension().fila1);
    // A row that starts below the rectangle gives 0 rows; the plain subtraction would wrap, being
    // unsigned.
    auto r = entrega_.entregar(desde, ultima >= desde ? ultima - desde + 1 : 0);
    if (!r) return falla_visita(r.error());
    // Past the last valued row there is nothing more to hand over, so the remaining content need
    // not be parsed.
    if (!*r || hasta >= entrega_.extension().fila1) parar();
  }

  void parar() { terminado = true; }

  // The guessed reading stops; the measuring goes on.
  void desviar() {
    desvio_ = true;
    leyendo_tabla_ = false;
    leyendo_previsto_ = false;
  }

  void falla_visita(const std::string& t) {
    // The visit's own words are kept apart from the parse error, which just ends the pass, so that
    // `recorrer_filas` can return them unchanged.
    error_visita = t;
    falla("could not be loaded");
  }

  bool leyendo_ = false;
  size_t objetivo_ = 0;
  EntregaFilas entrega_;
  std::optional<std::string> nombre_objetivo_;
  uint64_t filas_a_medir_ = 0;
  std::optional<size_t> hallada_;
  bool previsto_ = false, leyendo_previsto_ = false, leyendo_tabla_ = false, desvio_ = false;

  int64_t prof_ = 0, prof_celda_ = 0, prof_parrafo_ = 0;
  int ignorar_ = 0, nivel_tabla_ = 0;
  // Starts one below zero in unsigned arithmetic, so the first table's increment wraps it to 0.
  size_t indice_tabla_ = static_cast<size_t>(-1);
  bool activa_ = false, en_fila_ = false, en_celda_ = false, en_parrafo_ = false, con_parrafo_ = false;
  bool cubierta_ = false, error_ = false, fila_con_valor_ = false;
  uint64_t fila_num_ = 1, rep_fila_ = 1, col_ = 1, rep_col_ = 1, fila_col0_ = 0, fila_col1_ = 0, bytes_fila_ = 0;
  uint64_t celdas_fila_ = 0, celdas_repetidas_ = 0;
  std::string tipo_, texto_;
  std::vector<std::pair<std::string, std::string>> valores_;
  Celda celda_;
};

bool manifiesto_cifrado(const ArchivoZip& zip) {
  class Manifiesto : public ManejadorXml {
   public:
    bool cifrado = false;
    void inicio(std::string_view nombre, const char**) override {
      if (nombre == "encryption-data") cifrado = true;
    }
    void fin(std::string_view) override {}
  } m;
  auto e = zip.buscar("META-INF/manifest.xml");
  // A manifest that is missing or cannot be read counts as not encrypted, and the opening goes on
  // to the content.
  return e && zip.leer_xml(*e, m, kLimiteMenor).ok() && m.cifrado;
}

// Owns the package and the rectangles measured at opening. Each walk builds a new ContenidoSax and
// parses from the start, so reading a later sheet passes over the earlier ones again.
class LectorOds : public LectorLibro {
 public:
  LectorOds(ArchivoZip zip, uint64_t contenido, std::vector<ContenidoSax::Tabla> tablas)
      : zip_(std::move(zip)), contenido_(contenido), tablas_(std::move(tablas)) {
    for (const auto& t : tablas_) nombres_.push_back(t.nombre);
  }

  const std::vector<std::string>& hojas() const override { return nombres_; }

  Resultado<RangoHoja> rango(size_t hoja) override {
    if (hoja >= tablas_.size()) return fallo("The workbook has no sheet number " + std::to_string(hoja + 1) + ".");
    const Extension& e = tablas_[hoja].ext;
    if (e.vacia()) return RangoHoja{};
    if (tablas_[hoja].repetidas > kCeldasRepetidasMaximas)
      return fallo("The sheet \u201c" + tablas_[hoja].nombre +
                   "\u201d cannot be read: it repeats its cells more than " + std::to_string(kCeldasRepetidasMaximas) +
                   " times.");
    return e.rango();
  }

  Resultado<void> recorrer(size_t hoja, const VisitaFila& visita) override {
    return recorrer_con_blancas(*this, hoja, visita);
  }

  Resultado<void> recorrer_filas(size_t hoja, const VisitaFila& visita, const VisitaBlancas& blancas) override {
    auto r = rango(hoja);
    // Asking for the range first applies the index check and the repeat limit to the walk as well.
    // An empty sheet then ends without parsing or calling the visit.
    if (!r) return r.fallo();
    if (r->filas == 0) return exito();
    ContenidoSax sax;
    sax.preparar_lectura(hoja, tablas_[hoja].ext, &visita, &blancas);
    auto leido = leer_marcas(zip_, contenido_, sax, kLimiteContenido);
    if (sax.error_visita) return fallo(*sax.error_visita);
    return leido;
  }

 private:
  ArchivoZip zip_;
  uint64_t contenido_;
  std::vector<ContenidoSax::Tabla> tablas_;
  std::vector<std::string> nombres_;
};

}  // namespace

namespace {

// The package and its content part, after the checks every opening makes.
Resultado<std::pair<ArchivoZip, uint64_t>> abrir_paquete_ods(const std::string& ruta) {
  if (es_archivo_compuesto(ruta))
    return fallo("The file is not an ods workbook: it is a compound file (an older or an encrypted Office file).");
  auto zip = ArchivoZip::abrir(ruta, "ods workbook");
  if (!zip) return zip.fallo();
  if (manifiesto_cifrado(*zip))
    return fallo(
        "The workbook is encrypted (protected by a password). Remove the password in the program that made it, save it "
        "and open it again.");
  auto contenido = zip->buscar("content.xml");
  if (!contenido) return fallo("The file is not a valid ods workbook (it has no content.xml).");
  return std::pair<ArchivoZip, uint64_t>(std::move(*zip), *contenido);
}

// The first rows of the sheet a one-pass opening guesses from.
constexpr uint64_t kFilasPrevistas = 4096;
// The last row of an OpenDocument sheet.
constexpr uint64_t kUltimaFilaOds = kFilasMaximas;

}  // namespace

Resultado<std::unique_ptr<LectorLibro>> abrir_ods(const std::string& ruta) {
  auto p = abrir_paquete_ods(ruta);
  if (!p) return p.fallo();
  auto& [zip, contenido] = *p;
  ContenidoSax sax;
  HK_PROBAR(leer_marcas(zip, contenido, sax, kLimiteContenido));
  // The package moves into the reader only now, once the parse is done with it.
  return std::unique_ptr<LectorLibro>(new LectorOds(std::move(zip), contenido, std::move(sax.tablas)));
}

// Gives nothing on any failure, without saying why. With no name asked for, it measures the first
// table. The result leaves out the last row, which the first rows cannot tell.
std::optional<PrevisionOds> prever_hoja_ods(const std::string& ruta, const std::optional<std::string>& hoja) {
  auto p = abrir_paquete_ods(ruta);
  if (!p) return std::nullopt;
  ContenidoSax sax;
  sax.medir_primeras(0, hoja, kFilasPrevistas);
  if (!leer_marcas(p->first, p->second, sax, kLimiteContenido)) return std::nullopt;
  auto i = sax.medida_primeras();
  if (!i || *i >= sax.tablas.size()) return std::nullopt;
  const Extension& e = sax.tablas[*i].ext;
  if (e.vacia() || sax.tablas[*i].repetidas > kCeldasRepetidasMaximas) return std::nullopt;
  return PrevisionOds{*i, e.fila0, e.col0, e.col1};
}

Resultado<std::unique_ptr<LectorLibro>> abrir_ods_leyendo(const std::string& ruta, const PrevisionOds& prevision,
                                                          const VisitaFila& visita, const VisitaBlancas& blancas,
                                                          bool& leida) {
  leida = false;
  auto p = abrir_paquete_ods(ruta);
  if (!p) return p.fallo();
  auto& [zip, contenido] = *p;
  Extension ext;
  ext.fila0 = prevision.fila0;
  // The true last row is still unknown, so the guess runs to the sheet's limit.
  ext.fila1 = kUltimaFilaOds;
  ext.col0 = prevision.col0;
  ext.col1 = prevision.col1;
  ContenidoSax sax;
  sax.preparar_prevista(prevision.hoja, ext, &visita, &blancas);
  HK_PROBAR(leer_marcas(zip, contenido, sax, kLimiteContenido));
  if (sax.leida() && prevision.hoja < sax.tablas.size()) {
    const Extension& m = sax.tablas[prevision.hoja].ext;
    // The first row and both column bounds must match the full measure exactly, since a different
    // width would mean rows of another shape. The last row is not compared because it was never
    // guessed.
    leida = m.fila0 == ext.fila0 && m.col0 == ext.col0 && m.col1 == ext.col1;
  }
  return std::unique_ptr<LectorLibro>(new LectorOds(std::move(zip), contenido, std::move(sax.tablas)));
}

}  // namespace hk

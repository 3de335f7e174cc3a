#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "leer/libro.h"
#include "leer/libro/bloques_hoja.h"
#include "leer/libro/entrega_filas.h"
#include "leer/libro/error_celda.h"
#include "leer/libro/filas_blancas.h"
#include "leer/libro/filas_hoja.h"
#include "leer/libro/inflar_adelantado.h"
#include "leer/libro/marcas_xml.h"
#include "leer/libro/numero_natural.h"
#include "leer/libro/xlsx_partes.h"
#include "leer/libro/zip_xml.h"
#include "leer/presupuesto_carga.h"

namespace hk {

namespace {

constexpr uint64_t kFilasMaximas = 1'048'576;
constexpr uint64_t kColumnasMaximas = 16'384;
// The first rows a one-pass reading guesses the used range from.
constexpr uint64_t kFilasPrevistas = 4096;

// The rectangle of cells holding values (rows and columns from 1).
using Extension = ExtensionHoja;

std::string_view recortar(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// One pass over a sheet part. Measuring finds the rectangle of cells with values; reading
// fills one row at a time and hands it on, with runs of blank rows given as counts.
class HojaSax : public ManejadorXml {
 public:
  enum class Tipo : uint8_t { n, s, str, inline_str, b, e, d };

  HojaSax(const CadenasCompartidas& cadenas, const std::vector<ClaseFormato>& estilos, bool de_1904)
      : cadenas_(cadenas), estilos_(estilos), de_1904_(de_1904) {}

  // Reading mode: the rectangle found by measuring and the receivers.
  void preparar_lectura(const Extension& ext, const VisitaFila* visita, const VisitaBlancas* blancas) {
    leyendo_ = true;
    ext_ = ext;
    entrega_.preparar(ext, visita, blancas);
  }
  const Extension& extension() const { return ext_; }
  // Rows kept to be put in order count against this allowance until they are handed on.
  void contar_en(PresupuestoCarga* p) { guardado_.usar(p); }

  // Measuring mode: stops after this many rows, for a guess from the first rows alone.
  void medir_primeras(uint64_t filas) { filas_a_medir_ = filas; }
  // Reading mode under a guessed rectangle (its last row the last of a sheet): the sheet is
  // measured while it is read, and the reading stops at the first row or cell that strays from
  // the guess (rows out of order, a value outside the guessed columns).
  void preparar_prevista(const Extension& ext, const VisitaFila* visita, const VisitaBlancas* blancas) {
    preparar_lectura(ext, visita, blancas);
    previsto_ = true;
  }
  // Whether the guessed reading strayed; the rectangle it measured.
  bool desvio() const { return desvio_; }
  const Extension& medida() const { return medida_; }
  // The number of the row being read; the number of the first row met (0: none); whether a
  // row without its number was met.
  uint64_t fila_actual() const { return fila_num_; }
  uint64_t primera_fila() const { return primera_fila_; }
  bool filas_sin_numero() const { return filas_sin_numero_; }

  void inicio(std::string_view nombre, const char** a) override {
    if (!raiz_vista_) {
      raiz_vista_ = true;
      // A macro sheet's or a dialog sheet's root may be in Excel's namespace; their cells are in
      // the spreadsheet namespace, read as a worksheet's.
      const bool de_excel = (nombre == "macrosheet" || nombre == "dialogsheet") && espacio() == kEspacioExcel;
      if (!en_espacio_hoja() && !de_excel) return falla("is written in an unknown variant of the xlsx format");
    }
    if (!en_espacio_hoja()) return;
    switch (nombre.size()) {
      case 1:
        if (nombre[0] == 'c' && en_fila_)
          empezar_celda(a);
        else if (nombre[0] == 'v' && en_celda_)
          empezar_captura(true);
        else if (nombre[0] == 't' && en_is_ && fonetica_ == 0)
          en_t_ = true;
        return;
      case 2:
        if (nombre == "is" && en_celda_) {
          en_is_ = true;
          is_presente_ = true;
          // An inline string's value is the text of its <is>, whatever a <v> beside it holds.
          if (!v_presente_ || tipo_ == Tipo::inline_str) valor_.clear();
        }
        return;
      case 3:
        if (nombre == "row")
          empezar_fila(a);
        else if (nombre == "rPh")
          ++fonetica_;
        return;
      default: return;
    }
  }

  void fin(std::string_view nombre) override {
    if (!en_espacio_hoja()) return;
    switch (nombre.size()) {
      case 1:
        if (nombre[0] == 'c' && en_celda_)
          terminar_celda();
        else if (nombre[0] == 'v')
          capturando_ = false;
        else if (nombre[0] == 't')
          en_t_ = false;
        return;
      case 2:
        if (nombre == "is") en_is_ = false;
        return;
      case 3:
        if (nombre == "row" && en_fila_)
          terminar_fila();
        else if (nombre == "rPh" && fonetica_)
          --fonetica_;
        return;
      default: return;
    }
  }

  void texto(std::string_view t) override {
    if (!capturando_ && !(en_t_ && (!v_presente_ || tipo_ == Tipo::inline_str))) return;
    if (valor_.size() + t.size() > kBytesFilaMaximos) return falla("holds a cell with too much text");
    valor_.append(t);
  }

 private:
  void falla(std::string texto) {
    if (!error) error = std::move(texto);
  }

  void empezar_fila(const char** a) {
    en_fila_ = true;
    col_ = 0;
    fila_con_valor_ = false;
    bytes_fila_ = 0;
    const char* r = atributo_en(a, "", "r");
    uint64_t n = 0;
    if (r && leer_natural(r, nullptr, n) && n > 0) {
      if (n <= fila_num_) {
        if (previsto_) return desviar();
        ext_.desordenada = true;
      }
      fila_num_ = n;
      fila_sin_numero_ = false;
    } else {
      fila_num_ = fila_num_ + 1;
      fila_sin_numero_ = true;
      filas_sin_numero_ = true;
    }
    if (primera_fila_ == 0) primera_fila_ = fila_num_;
    if (fila_num_ > kFilasMaximas) falla("holds a row beyond the last row of a sheet");
  }

  void empezar_celda(const char** a) {
    en_celda_ = true;
    v_presente_ = is_presente_ = capturando_ = en_t_ = en_is_ = false;
    fonetica_ = 0;
    tipo_ = Tipo::n;
    estilo_ = 0;
    valor_.clear();
    uint64_t col = col_ + 1;
    for (size_t i = 0; a[i]; i += 2) {
      const char* k = a[i];
      // The attributes read here have one-letter names and no namespace.
      if (!k[0] || k[1]) continue;
      std::string_view clave(k, 1);
      const char* v = a[i + 1];
      if (clave == "r") {
        uint64_t c = 0, f = 0;
        const char* p = v;
        for (; *p; ++p) {
          char ch = *p;
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
          if (ch < 'A' || ch > 'Z') break;
          c = c * 26 + static_cast<uint64_t>(ch - 'A' + 1);
          if (c > kColumnasMaximas) return falla("holds a cell beyond the last column of a sheet");
        }
        leer_natural(p, nullptr, f);
        if (c > 0) col = c;
        if (fila_sin_numero_ && f > fila_num_) {
          fila_num_ = f;
          if (fila_num_ > kFilasMaximas) return falla("holds a row beyond the last row of a sheet");
        }
      } else if (clave == "t") {
        std::string_view t(v);
        if (t == "s")
          tipo_ = Tipo::s;
        else if (t == "str")
          tipo_ = Tipo::str;
        else if (t == "inlineStr")
          tipo_ = Tipo::inline_str;
        else if (t == "b")
          tipo_ = Tipo::b;
        else if (t == "e")
          tipo_ = Tipo::e;
        else if (t == "d")
          tipo_ = Tipo::d;
        else
          tipo_ = Tipo::n;
      } else if (clave == "s") {
        leer_natural(v, nullptr, estilo_);
      }
    }
    fila_sin_numero_ = false;
    if (col > kColumnasMaximas) return falla("holds a cell beyond the last column of a sheet");
    col_ = col;
  }

  void empezar_captura(bool v) {
    v_presente_ = v;
    if (tipo_ == Tipo::inline_str && is_presente_) return;  // its <is> gave the value
    valor_.clear();
    // Measuring needs the text only where an empty one means no value.
    capturando_ = leyendo_ || tipo_ == Tipo::n || tipo_ == Tipo::d || tipo_ == Tipo::s;
  }

  // Whether the cell holds a value, by the same rule in both passes.
  bool tiene_valor() const {
    switch (tipo_) {
      case Tipo::inline_str: return is_presente_ || v_presente_;
      case Tipo::s: return v_presente_ && !recortar(valor_).empty();  // no index: an empty cell
      case Tipo::str:
      case Tipo::b:
      case Tipo::e: return v_presente_;
      case Tipo::n:
      case Tipo::d: return v_presente_ && !recortar(valor_).empty();
    }
    return false;
  }

  void terminar_celda() {
    en_celda_ = capturando_ = en_t_ = en_is_ = false;
    if (!tiene_valor()) return;
    fila_con_valor_ = true;
    if (!leyendo_) {
      if (ext_.col0 == 0 || col_ < ext_.col0) ext_.col0 = col_;
      if (col_ > ext_.col1) ext_.col1 = col_;
      return;
    }
    if (previsto_) {
      if (col_ < ext_.col0 || col_ > ext_.col1) return desviar();
      if (medida_.col0 == 0 || col_ < medida_.col0) medida_.col0 = col_;
      if (col_ > medida_.col1) medida_.col1 = col_;
    }
    if (col_ < ext_.col0 || col_ > ext_.col1) return;
    Celda& c = entrega_.fila()[col_ - ext_.col0];
    c.duracion = false;
    c.de_1904 = false;
    switch (tipo_) {
      case Tipo::s: {
        uint64_t i = 0;
        std::string_view t = recortar(valor_);
        const bool leido = leer_natural(t.data(), t.data() + t.size(), i);
        c.tipo = Celda::Tipo::texto;
        if (!leido || i >= cadenas_.size()) return falla("refers to a shared string that does not exist");
        c.texto.assign(cadenas_[i]);
        break;
      }
      case Tipo::str:
      case Tipo::inline_str:
        c.tipo = Celda::Tipo::texto;
        c.texto.assign(valor_);
        descifrar_escapes(c.texto);
        break;
      case Tipo::b: {
        std::string_view t = recortar(valor_);
        c.tipo = Celda::Tipo::booleano;
        c.booleano = t == "1" || t == "true" || t == "TRUE";
        break;
      }
      case Tipo::e: {
        std::string_view t = recortar(valor_);
        if (auto e = error_de_texto(t)) {
          c.tipo = Celda::Tipo::error;
          c.error = *e;
        } else {
          c.tipo = Celda::Tipo::texto;
          c.texto.assign(t);
        }
        break;
      }
      case Tipo::d:
        c.tipo = Celda::Tipo::texto_fecha_iso;
        c.texto.assign(recortar(valor_));
        break;
      case Tipo::n: {
        std::string_view t = recortar(valor_);
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
          c.tipo = Celda::Tipo::texto;
          c.texto.assign(t);
          break;
        }
        c.numero = v;
        ClaseFormato clase = estilo_ < estilos_.size() ? estilos_[estilo_] : ClaseFormato::numero;
        if (clase == ClaseFormato::numero) {
          c.tipo = Celda::Tipo::numero;
        } else {
          c.tipo = Celda::Tipo::fecha_hora;
          c.duracion = clase == ClaseFormato::duracion;
          c.de_1904 = de_1904_;
        }
        break;
      }
    }
    if (c.tipo == Celda::Tipo::texto || c.tipo == Celda::Tipo::texto_fecha_iso) {
      bytes_fila_ += c.texto.size();
      if (bytes_fila_ > kBytesFilaMaximos) falla("holds a row with too much text");
    }
  }

  void terminar_fila() {
    en_fila_ = false;
    if (filas_a_medir_ > 0 && --filas_a_medir_ == 0) terminado = true;
    if (!fila_con_valor_) return;
    if (!leyendo_) {
      if (ext_.fila0 == 0 || fila_num_ < ext_.fila0) ext_.fila0 = fila_num_;
      if (fila_num_ > ext_.fila1) ext_.fila1 = fila_num_;
      return;
    }
    if (previsto_) {
      if (medida_.fila0 == 0) medida_.fila0 = fila_num_;
      medida_.fila1 = fila_num_;
    }
    if (ext_.desordenada) return guardar_fila();
    if (fila_num_ > ext_.fila1) {
      terminado = true;
      return;
    }
    auto r = entrega_.entregar(fila_num_);
    if (!r) return falla_visita(r.error());
    if (!*r) {
      // A walk stopped early cannot tell whether the rest held to the guess.
      if (previsto_) desvio_ = true;
      terminado = true;
    }
  }

  void desviar() {
    desvio_ = true;
    terminado = true;
  }

  void falla_visita(const std::string& texto) {
    error_visita = texto;
    falla("could not be loaded");
  }

  // Keeps the cells of a row of a sheet whose rows are out of order; a row given twice adds
  // its cells to the first, unless both give a value to the same cell.
  void guardar_fila() {
    auto& guardada = guardadas_[fila_num_];
    const size_t previas = guardada.size();  // cells of an earlier piece of the same row
    FilaCeldas& fila = entrega_.fila();
    uint64_t texto = 0;
    for (const Celda& c : fila)
      if (c.tipo != Celda::Tipo::vacia && escrita_de_su_texto(c)) texto += c.texto.size();
    if (auto r = guardado_.sumar(texto); !r) return falla_visita(r.error());
    for (size_t i = 0; i < fila.size(); ++i) {
      if (fila[i].tipo == Celda::Tipo::vacia) continue;
      for (size_t k = 0; k < previas; ++k)
        if (guardada[k].first == i) return falla("holds two values for the same cell");
      if (++celdas_guardadas_ > kCeldasDesordenadasMaximas)
        return falla("holds its rows out of order and too many cells (more than 16,777,216) to put them in order");
      guardada.emplace_back(static_cast<uint32_t>(i), std::move(fila[i]));
      fila[i] = Celda{};
    }
  }

 public:
  // Hands on the rows kept from a sheet whose rows are out of order, in order.
  Resultado<void> entregar_guardadas() {
    guardado_.devolver();
    for (auto& [n, celdas] : guardadas_) {
      for (auto& [col, celda] : celdas) entrega_.fila()[col] = std::move(celda);
      auto r = entrega_.entregar(n);
      if (!r) return r.fallo();
      if (!*r) return exito();
      for (auto& c : entrega_.fila()) c = Celda{};
    }
    return exito();
  }
  // A failure of the receivers, answered unchanged.
  std::optional<std::string> error_visita;

 private:
  const CadenasCompartidas& cadenas_;
  const std::vector<ClaseFormato>& estilos_;
  bool de_1904_;

  bool leyendo_ = false;
  Extension ext_;
  uint64_t filas_a_medir_ = 0;
  bool previsto_ = false, desvio_ = false;
  Extension medida_;
  EntregaFilas entrega_;
  std::map<uint64_t, std::vector<std::pair<uint32_t, Celda>>> guardadas_;
  uint64_t celdas_guardadas_ = 0;
  TextoAdelantado guardado_;

  bool raiz_vista_ = false;
  bool en_fila_ = false, en_celda_ = false, fila_con_valor_ = false, fila_sin_numero_ = false;
  uint64_t fila_num_ = 0, col_ = 0, bytes_fila_ = 0;
  uint64_t primera_fila_ = 0;
  bool filas_sin_numero_ = false;
  Tipo tipo_ = Tipo::n;
  uint32_t estilo_ = 0;
  bool v_presente_ = false, is_presente_ = false, capturando_ = false, en_t_ = false, en_is_ = false;
  int fonetica_ = 0;
  std::string valor_;
};

// ---- A sheet read in blocks on several threads ----
//
// The rows of <sheetData> are cut into blocks right after a "</row>" end tag. Each block is
// read by a reader of its own over the same bytes the whole part gives up to the <sheetData>
// start tag (the part's head), the block, and the end tags that close what the head opened;
// the rows read are handed on in block order. A cut is sound where no comment, CDATA section
// or processing instruction can be open: a block that holds "<!" or "<?" is not cut after, and
// the road is left (the sheet read again the plain way).

std::atomic<size_t> g_bloque_hoja{kBloqueHojaPorDefecto};
std::atomic<size_t> g_leidas_en_bloques{0};
// No block grows past this while looking for a row end: such a sheet is read the usual way.
constexpr size_t kBloqueMaximo = 64u << 20;
// The largest head taken (its bytes are read again with every block).
constexpr size_t kCabezaMaxima = 256u << 10;
// Bytes read at a time for the head, and past a block's size while looking for a row end.
constexpr size_t kLecturaCabeza = 16u << 10;
constexpr size_t kLecturaFinal = 16u << 10;

// What one block gave: its rows (number and cells), what it measured, and whether it held.
struct BloqueLeido {
  std::vector<uint64_t> numeros;
  std::vector<Celda> celdas;
  Extension medida;
  uint64_t primera = 0, ultima = 0;
  bool sin_numero = false;
  bool bien = false;
  // The text of its rows, counted against the load's allowance until they are handed on.
  TextoAdelantado adelantado;
};

// Reads the head of a part up to the end of its <sheetData> start tag; keeps the qualified
// names of the elements still open there, and refuses a head holding any element of the rows.
class CabezaHoja : public ManejadorXml {
 public:
  void inicio(std::string_view nombre, const char**) override {
    if (nombre == "row" || nombre == "c" || nombre == "v" || nombre == "is" || nombre == "t" || nombre == "rPh")
      dudosa = true;
    std::string q(prefijo_elemento());
    if (!q.empty()) q += ':';
    q += nombre;
    abiertos.push_back(std::move(q));
    if (abiertos.back() == "sheetData") terminado = true;
  }
  void fin(std::string_view) override {
    if (!abiertos.empty()) abiertos.pop_back();
  }
  std::vector<std::string> abiertos;
  bool dudosa = false;
};

// Gives the bytes of a few pieces one after another.
class Piezas {
 public:
  explicit Piezas(std::initializer_list<std::string_view> p) : p_(p) {}
  size_t leer(char* d, size_t n) {
    size_t dado = 0;
    while (dado < n && i_ < p_.size()) {
      const size_t k = std::min(n - dado, p_[i_].size() - en_);
      if (k > 0) std::memcpy(d + dado, p_[i_].data() + en_, k);
      dado += k;
      en_ += k;
      if (en_ == p_[i_].size()) ++i_, en_ = 0;
    }
    return dado;
  }

 private:
  std::vector<std::string_view> p_;
  size_t i_ = 0, en_ = 0;
};

bool contiene(std::string_view s, std::string_view t) { return s.find(t) != std::string_view::npos; }

// Reads one block: the head, the block, and (unless the block ends the part) the end tags.
void leer_bloque(const std::string& cabeza, const std::string& bloque, const std::string& cierre, bool ultimo,
                 const Extension& ext, const CadenasCompartidas& cadenas, const std::vector<ClaseFormato>& estilos,
                 bool de_1904, const std::string& nombre, PresupuestoCarga* presupuesto, BloqueLeido& out) {
  out.bien = false;
  out.adelantado.usar(presupuesto);
  if (!ultimo && (contiene(bloque, "<!") || contiene(bloque, "<?") || contiene(bloque, "sheetData"))) return;
  HojaSax sax(cadenas, estilos, de_1904);
  const size_t ancho = ext.col1 - ext.col0 + 1;
  VisitaFila visita = [&](const FilaCeldas& f) -> Resultado<bool> {
    // A row's text counts before it is copied: a block of rows that share one long text is
    // refused at the allowance, not once every copy has been made.
    uint64_t texto = 0;
    for (size_t i = 0; i < ancho; ++i)
      if (escrita_de_su_texto(f[i])) texto += f[i].texto.size();
    HK_PROBAR(out.adelantado.sumar(texto));
    out.numeros.push_back(sax.fila_actual());
    for (size_t i = 0; i < ancho; ++i) copiar_celda(f[i], out.celdas.emplace_back());
    return true;
  };
  VisitaBlancas blancas = [](uint64_t) -> Resultado<bool> { return true; };
  sax.preparar_prevista(ext, &visita, &blancas);
  Piezas piezas{cabeza, bloque, ultimo ? std::string_view() : std::string_view(cierre)};
  auto r = analizar_marcas([&](char* d, size_t n) -> Resultado<size_t> { return piezas.leer(d, n); }, sax, nombre);
  if (!r || sax.error || sax.error_visita || sax.desvio()) return;
  out.medida = sax.medida();
  out.primera = sax.primera_fila();
  out.ultima = sax.fila_actual();
  out.sin_numero = sax.filas_sin_numero();
  out.bien = true;
}

// How a reading in blocks ended.
enum class FinBloques : uint8_t {
  leida,     // every row handed on, the sheet held to its guess
  apartada,  // it did not hold, or failed: nothing more to try on this road
  no_cabe,   // the sheet cannot be cut: nothing was handed on, read it the usual way
};

class LectorXlsx : public LectorLibro {
 public:
  LectorXlsx(ArchivoZip zip, EstructuraXlsx e, std::vector<ClaseFormato> estilos, CadenasCompartidas cadenas)
      : zip_(std::move(zip)), e_(std::move(e)), estilos_(std::move(estilos)), cadenas_(std::move(cadenas)) {
    for (const auto& h : e_.hojas) nombres_.push_back(h.nombre);
    extensiones_.resize(nombres_.size());
  }

  const std::vector<std::string>& hojas() const override { return nombres_; }

  Resultado<RangoHoja> rango(size_t hoja) override {
    auto ext = medir(hoja);
    if (!ext) return ext.fallo();
    return ext->rango();
  }

  Resultado<void> recorrer(size_t hoja, const VisitaFila& visita) override {
    return recorrer_con_blancas(*this, hoja, visita);
  }

  Resultado<void> recorrer_filas(size_t hoja, const VisitaFila& visita, const VisitaBlancas& blancas) override {
    auto ext = medir(hoja);
    if (!ext) return ext.fallo();
    if (ext->vacia()) return exito();
    HojaSax sax(cadenas_, estilos_, e_.de_1904);
    sax.preparar_lectura(*ext, &visita, &blancas);
    sax.contar_en(presupuesto_);
    auto r = leer(hoja, sax);
    if (sax.error_visita) return fallo(*sax.error_visita);
    if (!r || !ext->desordenada) return r;
    return sax.entregar_guardadas();
  }

  std::optional<RangoHoja> rango_previsto(size_t hoja) override {
    if (hoja >= nombres_.size() || medida_guardada(hoja)) return std::nullopt;
    HojaSax sax(cadenas_, estilos_, e_.de_1904);
    sax.medir_primeras(kFilasPrevistas);
    if (!leer(hoja, sax)) return std::nullopt;
    const Extension& ext = sax.extension();
    if (ext.vacia() || ext.desordenada) return std::nullopt;
    previstas_.resize(nombres_.size());
    previstas_[hoja] = ext;
    sin_numero_.resize(nombres_.size());
    sin_numero_[hoja] = sax.filas_sin_numero();
    return ext.rango();
  }

  bool recorrer_previsto(size_t hoja, const VisitaFila& visita, const VisitaBlancas& blancas) override {
    if (hoja >= previstas_.size() || !previstas_[hoja]) return false;
    const Extension prevista = *previstas_[hoja];
    previstas_[hoja].reset();
    if (hoja < sin_numero_.size() && !sin_numero_[hoja]) {
      const FinBloques fin = recorrer_en_bloques(hoja, prevista, visita, blancas);
      if (fin == FinBloques::leida) return true;
      if (fin == FinBloques::apartada) return false;
    }
    Extension ext = prevista;
    ext.fila1 = kFilasMaximas;
    HojaSax sax(cadenas_, estilos_, e_.de_1904);
    sax.preparar_prevista(ext, &visita, &blancas);
    auto r = leer(hoja, sax);
    if (!r || sax.error_visita || sax.desvio()) return false;
    const Extension& m = sax.medida();
    if (m.fila0 != prevista.fila0 || m.col0 != prevista.col0 || m.col1 != prevista.col1) return false;
    extensiones_[hoja] = m;
    return true;
  }

 private:
  // The guessed reading with the rows of the sheet cut into blocks read on several threads.
  FinBloques recorrer_en_bloques(size_t hoja, const Extension& prevista, const VisitaFila& visita,
                                 const VisitaBlancas& blancas) {
    const size_t objetivo = bloque_hoja();
    if (objetivo == 0) return FinBloques::no_cabe;
    const auto& h = e_.hojas.at(hoja);
    auto entrada = h.parte.empty() ? std::nullopt : zip_.buscar(h.parte);
    if (!entrada) return FinBloques::no_cabe;
    auto flujo = zip_.abrir_entrada(*entrada, kLimiteHoja);
    if (!flujo) return FinBloques::no_cabe;
    InflarAdelantado adelanto(*flujo);
    const std::string nombre = flujo->nombre();

    // The bytes read and not yet cut into a block.
    std::string resto;
    bool fin_parte = false;
    auto leer_mas = [&](size_t n) -> bool {
      const size_t antes = resto.size();
      resto.resize(antes + n);
      auto r = adelanto.leer(resto.data() + antes, n);
      if (!r) return false;
      resto.resize(antes + *r);
      if (*r == 0) fin_parte = true;
      return true;
    };

    // The head, up to the end of the <sheetData> start tag: no comment, no processing
    // instruction but the declaration, no element of the rows.
    size_t fin_cabeza = 0;
    for (;;) {
      const size_t p = resto.find("<sheetData");
      if (p != std::string::npos && p + 10 < resto.size()) {
        const char sig = resto[p + 10];
        if (sig != '>' && sig != ' ' && sig != '\t' && sig != '\n' && sig != '\r') return FinBloques::no_cabe;
        const size_t q = resto.find('>', p);
        if (q != std::string::npos) {
          if (resto[q - 1] == '/') return FinBloques::no_cabe;
          fin_cabeza = q + 1;
          break;
        }
      }
      if (fin_parte || resto.size() > kCabezaMaxima || !leer_mas(kLecturaCabeza)) return FinBloques::no_cabe;
    }
    std::string cabeza = resto.substr(0, fin_cabeza);
    resto.erase(0, fin_cabeza);
    {
      const size_t bom = cabeza.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
      if (contiene(cabeza, "<!")) return FinBloques::no_cabe;
      size_t decl_fin = bom;
      if (cabeza.compare(bom, 2, "<?") == 0) {
        decl_fin = cabeza.find("?>", bom);
        if (decl_fin == std::string::npos) return FinBloques::no_cabe;
      }
      if (cabeza.find("<?", bom + 1) != std::string::npos) return FinBloques::no_cabe;
      if (cabeza.find("<sheetData") < decl_fin) return FinBloques::no_cabe;
    }
    CabezaHoja leida_cabeza;
    {
      Piezas piezas{cabeza};
      auto r = analizar_marcas([&](char* d, size_t n) -> Resultado<size_t> { return piezas.leer(d, n); }, leida_cabeza,
                               nombre);
      if (!r || leida_cabeza.error || leida_cabeza.dudosa || !leida_cabeza.terminado ||
          leida_cabeza.abiertos.size() < 2 || leida_cabeza.abiertos.back() != "sheetData")
        return FinBloques::no_cabe;
    }
    std::string cierre;
    for (auto it = leida_cabeza.abiertos.rbegin(); it != leida_cabeza.abiertos.rend(); ++it) cierre += "</" + *it + ">";

    Extension ext = prevista;
    ext.fila1 = kFilasMaximas;
    const size_t ancho = ext.col1 - ext.col0 + 1;

    struct Tarea {
      std::string bloque;
      bool ultimo = false;
      BloqueLeido leido;
      bool hecho = false;
    };
    // The next block: the shortest run of at least `objetivo` bytes that ends a row, or the
    // rest of the part; null when the part cannot be read or no row ends soon enough.
    size_t buscado = 0;  // bytes of the rest already searched for a row end
    bool todo_cortado = false;
    // Each byte is read straight into the block that takes it; only the start of the next row
    // is moved on to the next block.
    auto cortar = [&]() -> std::shared_ptr<Tarea> {
      auto t = std::make_shared<Tarea>();
      resto.reserve(objetivo + kLecturaFinal);
      for (;;) {
        const size_t hay = resto.size();
        if (hay >= objetivo) {
          const size_t desde = std::max(objetivo, buscado) - std::min<size_t>(std::max(objetivo, buscado), 5);
          const size_t p = resto.find("</row>", desde);
          if (p != std::string::npos) {
            const size_t corte = p + 6;
            t->bloque = std::move(resto);
            resto.assign(t->bloque, corte, std::string::npos);
            t->bloque.resize(corte);
            buscado = 0;
            return t;
          }
          buscado = hay;
          if (hay > kBloqueMaximo) return nullptr;
        }
        if (fin_parte) {
          t->bloque = std::move(resto);
          t->ultimo = true;
          todo_cortado = true;
          return t;
        }
        if (!leer_mas(hay < objetivo ? std::min(objetivo - hay, InflarAdelantado::kTrozo) : kLecturaFinal))
          return nullptr;
      }
    };

    // The readers of the blocks.
    std::mutex m;
    std::condition_variable hay_trabajo, hay_hecho;
    std::deque<std::shared_ptr<Tarea>> cola;
    bool cerrar = false;
    auto trabajar = [&] {
      for (;;) {
        std::shared_ptr<Tarea> t;
        {
          std::unique_lock l(m);
          hay_trabajo.wait(l, [&] { return cerrar || !cola.empty(); });
          if (cerrar) return;
          t = std::move(cola.front());
          cola.pop_front();
        }
        try {
          leer_bloque(cabeza, t->bloque, cierre, t->ultimo, ext, cadenas_, estilos_, e_.de_1904, nombre, presupuesto_,
                      t->leido);
        } catch (...) {
          t->leido.bien = false;
        }
        {
          std::lock_guard l(m);
          t->hecho = true;
        }
        hay_hecho.notify_all();
      }
    };
    struct Hilos {
      std::vector<std::thread> hilos;
      std::mutex& m;
      std::condition_variable& cv;
      bool& cerrar;
      ~Hilos() {
        {
          std::lock_guard l(m);
          cerrar = true;
        }
        cv.notify_all();
        for (auto& h : hilos) h.join();
      }
    } hilos{{}, m, hay_trabajo, cerrar};
    const unsigned lectores = std::clamp(std::thread::hardware_concurrency() / 4, 2u, 6u);
    try {
      for (unsigned i = 0; i < lectores; ++i) hilos.hilos.emplace_back(trabajar);
    } catch (...) {
      if (hilos.hilos.empty()) return FinBloques::no_cabe;
    }
    const size_t en_vuelo_max = 2 * hilos.hilos.size();

    EntregaFilas entrega;
    entrega.preparar(ext, &visita, &blancas);
    std::deque<std::shared_ptr<Tarea>> en_vuelo;
    bool entregado = false;
    const auto sin_salida = [&] { return entregado ? FinBloques::apartada : FinBloques::no_cabe; };
    Extension medida;
    uint64_t ultima = 0;
    size_t indice = 0;
    for (;;) {
      while (!todo_cortado && en_vuelo.size() < en_vuelo_max) {
        auto t = cortar();
        if (!t) return sin_salida();
        {
          std::lock_guard l(m);
          cola.push_back(t);
        }
        hay_trabajo.notify_one();
        en_vuelo.push_back(std::move(t));
      }
      if (en_vuelo.empty()) break;
      std::shared_ptr<Tarea> t = std::move(en_vuelo.front());
      en_vuelo.pop_front();
      {
        std::unique_lock l(m);
        hay_hecho.wait(l, [&] { return t->hecho; });
      }
      BloqueLeido& b = t->leido;
      // A block after the first cannot tell the number of a row written without one.
      if (!b.bien || (indice++ > 0 && b.sin_numero)) return sin_salida();
      if (b.primera != 0) {
        if (b.primera <= ultima) return sin_salida();
        ultima = b.ultima;
      }
      if (b.medida.fila0 != 0) {
        if (medida.fila0 == 0) medida.fila0 = b.medida.fila0;
        medida.fila1 = b.medida.fila1;
      }
      if (b.medida.col0 != 0 && (medida.col0 == 0 || b.medida.col0 < medida.col0)) medida.col0 = b.medida.col0;
      if (b.medida.col1 > medida.col1) medida.col1 = b.medida.col1;
      // Its rows are counted from here as they are handed on.
      b.adelantado.devolver();
      for (size_t k = 0; k < b.numeros.size(); ++k) {
        FilaCeldas& f = entrega.fila();
        for (size_t i = 0; i < ancho; ++i) {
          // A cell keeps the text the row before left in it unless it was given a new one,
          // as on the plain road (the load budget counts it).
          Celda& nueva = b.celdas[k * ancho + i];
          if (!escrita_de_su_texto(nueva)) std::swap(f[i].texto, nueva.texto);
          std::swap(f[i], nueva);
        }
        entregado = true;
        auto r = entrega.entregar(b.numeros[k]);
        if (!r || !*r) return FinBloques::apartada;
      }
    }
    if (medida.fila0 != prevista.fila0 || medida.col0 != prevista.col0 || medida.col1 != prevista.col1)
      return sin_salida();
    extensiones_[hoja] = medida;
    g_leidas_en_bloques.fetch_add(1, std::memory_order_relaxed);
    return FinBloques::leida;
  }

  Resultado<void> leer(size_t hoja, HojaSax& sax) {
    const auto& h = e_.hojas.at(hoja);
    auto entrada = h.parte.empty() ? std::nullopt : zip_.buscar(h.parte);
    if (!entrada)
      return fallo("The sheet \u201c" + h.nombre + "\u201d cannot be read: its part is missing from the workbook.");
    return leer_marcas(zip_, *entrada, sax, kLimiteHoja);
  }

  // Whether this sheet's part has been measured already.
  bool medida_guardada(size_t hoja) const {
    for (size_t j = 0; j < nombres_.size(); ++j)
      if (extensiones_[j] && e_.hojas[j].parte == e_.hojas[hoja].parte) return true;
    return false;
  }

  Resultado<Extension> medir(size_t hoja) {
    if (hoja >= nombres_.size()) return fallo("The workbook has no sheet number " + std::to_string(hoja + 1) + ".");
    if (extensiones_[hoja]) return *extensiones_[hoja];
    // Several sheet entries may name one part: it is measured once.
    for (size_t j = 0; j < nombres_.size(); ++j) {
      if (extensiones_[j] && e_.hojas[j].parte == e_.hojas[hoja].parte) {
        extensiones_[hoja] = extensiones_[j];
        return *extensiones_[hoja];
      }
    }
    HojaSax sax(cadenas_, estilos_, e_.de_1904);
    HK_PROBAR(leer(hoja, sax));
    extensiones_[hoja] = sax.extension();
    return sax.extension();
  }

  ArchivoZip zip_;
  EstructuraXlsx e_;
  std::vector<ClaseFormato> estilos_;
  CadenasCompartidas cadenas_;
  std::vector<std::string> nombres_;
  std::vector<std::optional<Extension>> extensiones_;
  std::vector<std::optional<Extension>> previstas_;
  // Whether the first rows of a guessed sheet held a row written without its number.
  std::vector<bool> sin_numero_;
};

}  // namespace

size_t bloque_hoja() { return g_bloque_hoja.load(std::memory_order_relaxed); }
void fijar_bloque_hoja(size_t bytes) { g_bloque_hoja.store(bytes, std::memory_order_relaxed); }
size_t hojas_leidas_en_bloques() { return g_leidas_en_bloques.load(std::memory_order_relaxed); }

Resultado<std::unique_ptr<LectorLibro>> abrir_xlsx(const std::string& ruta) {
  if (es_archivo_compuesto(ruta)) {
    if (compuesto_cifrado(ruta))
      return fallo(
          "The workbook is encrypted (protected by a password). Remove the password in the program that made it, save "
          "it and open it again.");
    return fallo(
        "The file is not an xlsx workbook: it is in the older binary format. Open it with the .xls extension.");
  }
  auto zip = ArchivoZip::abrir(ruta, "xlsx workbook");
  if (!zip) return zip.fallo();
  auto e = leer_estructura_xlsx(*zip);
  if (!e) return e.fallo();
  auto estilos = leer_estilos_xlsx(*zip, e->parte_estilos);
  if (!estilos) return estilos.fallo();
  auto cadenas = leer_cadenas_xlsx(*zip, e->parte_cadenas);
  if (!cadenas) return cadenas.fallo();
  return std::unique_ptr<LectorLibro>(
      new LectorXlsx(std::move(*zip), std::move(*e), std::move(*estilos), std::move(*cadenas)));
}

}  // namespace hk

#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include "leer/libro.h"
#include "leer/libro/entrega_filas.h"
#include "leer/libro/error_celda.h"
#include "leer/libro/filas_hoja.h"
#include "leer/libro/filas_blancas.h"
#include "leer/libro/marcas_xml.h"
#include "leer/libro/numero_natural.h"
#include "leer/libro/xlsx_partes.h"
#include "leer/libro/zip_xml.h"

namespace hk {

namespace {

constexpr uint64_t kFilasMaximas = 1'048'576;
constexpr uint64_t kColumnasMaximas = 16'384;
// The first rows a one-pass reading guesses the used range from.
constexpr uint64_t kFilasPrevistas = 4096;

// The rectangle of cells holding values (rows and columns from 1).
using Extension = ExtensionHoja;

std::string_view recortar(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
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

  void inicio(std::string_view nombre, const char** a) override {
    if (!raiz_vista_) {
      raiz_vista_ = true;
      if (!en_espacio_hoja()) return falla("is written in an unknown variant of the xlsx format");
    }
    if (!en_espacio_hoja()) return;
    switch (nombre.size()) {
      case 1:
        if (nombre[0] == 'c' && en_fila_) empezar_celda(a);
        else if (nombre[0] == 'v' && en_celda_) empezar_captura(true);
        else if (nombre[0] == 't' && en_is_ && fonetica_ == 0) en_t_ = true;
        return;
      case 2:
        if (nombre == "is" && en_celda_) {
          en_is_ = true;
          is_presente_ = true;
          if (!v_presente_) valor_.clear();
        }
        return;
      case 3:
        if (nombre == "row") empezar_fila(a);
        else if (nombre == "rPh") ++fonetica_;
        return;
      default:
        return;
    }
  }

  void fin(std::string_view nombre) override {
    if (!en_espacio_hoja()) return;
    switch (nombre.size()) {
      case 1:
        if (nombre[0] == 'c' && en_celda_) terminar_celda();
        else if (nombre[0] == 'v') capturando_ = false;
        else if (nombre[0] == 't') en_t_ = false;
        return;
      case 2:
        if (nombre == "is") en_is_ = false;
        return;
      case 3:
        if (nombre == "row" && en_fila_) terminar_fila();
        else if (nombre == "rPh" && fonetica_) --fonetica_;
        return;
      default:
        return;
    }
  }

  void texto(std::string_view t) override {
    if (!capturando_ && !(en_t_ && !v_presente_)) return;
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
    }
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
        if (t == "s") tipo_ = Tipo::s;
        else if (t == "str") tipo_ = Tipo::str;
        else if (t == "inlineStr") tipo_ = Tipo::inline_str;
        else if (t == "b") tipo_ = Tipo::b;
        else if (t == "e") tipo_ = Tipo::e;
        else if (t == "d") tipo_ = Tipo::d;
        else tipo_ = Tipo::n;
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
    valor_.clear();
    // Measuring needs the text only where an empty one means no value.
    capturando_ = leyendo_ || tipo_ == Tipo::n || tipo_ == Tipo::d;
  }

  // Whether the cell holds a value, by the same rule in both passes.
  bool tiene_valor() const {
    switch (tipo_) {
      case Tipo::inline_str: return is_presente_ || v_presente_;
      case Tipo::s:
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

  bool raiz_vista_ = false;
  bool en_fila_ = false, en_celda_ = false, fila_con_valor_ = false, fila_sin_numero_ = false;
  uint64_t fila_num_ = 0, col_ = 0, bytes_fila_ = 0;
  Tipo tipo_ = Tipo::n;
  uint32_t estilo_ = 0;
  bool v_presente_ = false, is_presente_ = false, capturando_ = false, en_t_ = false, en_is_ = false;
  int fonetica_ = 0;
  std::string valor_;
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
    return ext.rango();
  }

  bool recorrer_previsto(size_t hoja, const VisitaFila& visita, const VisitaBlancas& blancas) override {
    if (hoja >= previstas_.size() || !previstas_[hoja]) return false;
    const Extension prevista = *previstas_[hoja];
    previstas_[hoja].reset();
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
  Resultado<void> leer(size_t hoja, HojaSax& sax) {
    const auto& h = e_.hojas.at(hoja);
    auto entrada = h.parte.empty() ? std::nullopt : zip_.buscar(h.parte);
    if (!entrada) return fallo("The sheet \u201c" + h.nombre + "\u201d cannot be read: its part is missing from the workbook.");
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
};

}  // namespace

Resultado<std::unique_ptr<LectorLibro>> abrir_xlsx(const std::string& ruta) {
  if (es_archivo_compuesto(ruta)) {
    if (compuesto_cifrado(ruta))
      return fallo("The workbook is encrypted (protected by a password). Remove the password in the program that made it, save it and open it again.");
    return fallo("The file is not an xlsx workbook: it is in the older binary format. Open it with the .xls extension.");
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
